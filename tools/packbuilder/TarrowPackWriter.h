#ifndef TARROW_TOOLS_TARROWPACKWRITER_H
#define TARROW_TOOLS_TARROWPACKWRITER_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "core/TarrowTypes.h"

// Longest entry name the pack reader takes, in bytes.
const int TARROW_PACK_MAX_NAME = 511;

// Builds a "TPK2" media pack: the magic, the entry count, the directory
// (u16 name length, the name, u32 data offset per entry) and then one data
// block per entry (4 zero bytes, u32 size, the bytes), in the order added.
// Names are stored as given; files added from a folder are named "/" and
// their path inside the folder, so that a lookup of "/" + name finds them.
// Every failure leaves a message in GetError.
class CTarrowPackWriter {
public:
    // 2 for an empty name, one over 511 bytes, one holding a 0 byte, a name
    // already added, a name that an earlier name contains (the reader's
    // lookup would find the earlier entry instead), or null data with a size.
    TarrowResult AddEntry(const std::string& name, const void* data, size_t size);
    // 10 when the file cannot be read, 2 for a path holding a 0 byte.
    TarrowResult AddFile(const std::string& name, const std::string& path);
    // Every regular file under root, in byte order of the paths, except
    // skip (the pack being written, when it lies under root) and skip + ".part".
    TarrowResult AddFolder(const std::string& root, const std::string& skip = std::string());
    // The given files, in that order: paths relative to root, or absolute
    // paths inside it (2 for a file outside root or a path holding a 0 byte).
    TarrowResult AddFiles(const std::string& root, const std::vector<std::string>& files);

    int GetEntryCount() const { return (int)entries.size(); }
    const std::string& GetError() const { return error; }

    // The pack's bytes. 3 for a pack without entries, 4 for one too large
    // for the reader (over 2 GiB).
    TarrowResult Build(std::vector<uint8_t>& out);
    // Build, then write the file (10 when it cannot be written).
    TarrowResult Write(const std::string& path);

private:
    struct Entry {
        std::string name;
        std::vector<uint8_t> data;
    };

    TarrowResult Fail(TarrowResult code, const std::string& message);

    std::vector<Entry> entries;
    std::string error;
};

// Writes every entry of the pack as a file under folder, named by the entry
// name without its leading "/". Refuses (2) names that would leave the
// folder ("..", or a path through a link that points outside), names holding
// a 0 byte or a part longer than the folder's file names may be, and two
// names that would write one file ("/a" and "a"); 4, 8 or 10 for packs that
// cannot be read. Nothing is written before every name is checked. A message
// saying what is wrong goes to error.
TarrowResult TE_ExtractPack(const std::string& pack, const std::string& folder, std::string& error);

// The name with each 0 byte shown as "\0", for messages.
std::string TE_PrintableName(const std::string& name);

// Name and data size of every entry, in directory order.
TarrowResult TE_ListPack(const std::string& pack, std::vector<std::pair<std::string, int>>& entries,
                      std::string& error);

#endif
