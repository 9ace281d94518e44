/*
 * Lists the entries of a TPK2 pack or unpacks them into a folder. Both entry points open the pack
 * through the same helper and get sizes from EntrySize, which also moves the pack's stream, so an
 * entry's data must be read straight after its size is asked. Extraction makes two passes: the
 * first turns each entry name into a path inside the folder and refuses bad or colliding names,
 * the second reads the data and writes it to those stored paths by index. Failures come back as a
 * result code with a message in error.
 */
#include "TarrowPackWriter.h"

#include <filesystem>
#include <set>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"

namespace fs = std::filesystem;

namespace {

std::string NarrowName(const CTarrowString& name)
{
    // GetLength sizes the string, so the closing 0 falls on the string's own terminator and not
    // past its buffer.
    std::string out((size_t)name.GetLength(), '\0');
    name.ToChars(&out[0]);   // also writes the 0 after the last byte
    return out;
}

// Puts a failed open into words and hands the code on unchanged; on success error is left as it
// was.
TarrowResult OpenPack(CTarrowMediaPack& pack, const std::string& path, std::string& error)
{
    TarrowResult r = pack.Open(CTarrowString(path.c_str()), CTarrowString());
    if (r == TARROW_ERR_OPEN)
        error = "cannot open " + path;
    else if (r == TARROW_ERR_FORMAT)
        error = path + " is not a readable TPK2 pack";
    else if (r != TARROW_OK)
        error = "cannot read " + path;
    return r;
}

// Data size of entry i, or -1 when its data block does not lie in the file
// (Find gives 0 for both an empty and a broken entry).
int EntrySize(CTarrowMediaPack& pack, int i)
{
    int size = pack.Find(CTarrowString(), i);
    if (size > 0) return size;
    const int64_t offset = pack.GetEntry(i)->offset;
    // The block starts with 8 bytes, the size in the last four, and these must fit before the size
    // can be read: in a 27-byte pack offset 19 passes and offset 20 gives -1.
    if (offset + 8 > pack.GetStream()->GetSize()) return -1;
    CTarrowFile probe;
    probe.Share(pack.GetStream());
    probe.Seek((int)offset + 4, 0);
    uint8_t b[4];
    // A zero size field: Find left the stream at the (empty) data.
    if (probe.Read(b, 4) != 4 || TE_ReadU32LE(b) != 0) return -1;
    return 0;
}

// The entry's path under base in target, or what is wrong with the name.
// Links already in the folder are followed, so one pointing outside is refused.
std::string Target(const fs::path& base, const std::string& name, std::string& target)
{
    const std::string shown = TE_PrintableName(name);
    if (name.find('\0') != std::string::npos) return "entry name holds a 0 byte: " + shown;
    // pathconf gives -1 when there is no limit or it cannot be told; 255 is used then.
    long longest = pathconf(base.c_str(), _PC_NAME_MAX);
    if (longest <= 0) longest = 255;
    fs::path rel;
    // relative_path drops a leading slash, so "/ui/a.png" lands in ui under base. A ".." is
    // refused even where it would stay inside, as in "a/../b".
    for (const fs::path& part : fs::path(name).relative_path()) {
        if (part == "..") return "entry name leaves the target folder: " + shown;
        if (part.empty() || part == ".") continue;
        if (part.native().size() > (size_t)longest)
            return "entry name has a part longer than " + std::to_string(longest) +
                   " bytes, the longest file name of the target folder: " + shown;
        rel /= part;
    }
    if (rel.empty()) return "entry name leaves the target folder: " + shown;
    std::error_code ec;
    // Resolves links in the part of the path that exists and accepts a rest that is not created
    // yet. base must be canonical as well, or the comparison below would fail for a folder reached
    // through a link.
    fs::path full = fs::weakly_canonical(base / rel, ec);
    if (ec) return "cannot place entry " + shown + " in the target folder: " + ec.message();
    fs::path inside = full.lexically_relative(base);
    if (inside.empty() || *inside.begin() == "..") return "entry name leaves the target folder: " + shown;
    target = full.string();
    return std::string();
}

}  // namespace

// Entries come in directory order; when one is broken, the list keeps those before it.
TarrowResult TE_ListPack(const std::string& path, std::vector<std::pair<std::string, int>>& entries,
                         std::string& error)
{
    entries.clear();
    CTarrowMediaPack pack;
    TarrowResult r = OpenPack(pack, path, error);
    if (r != TARROW_OK) return r;
    for (int i = 0; i < pack.GetEntryCount(); ++i) {
        std::string name = NarrowName(pack.GetEntry(i)->name);
        int size = EntrySize(pack, i);
        if (size < 0) {
            error = "entry data outside the pack: " + TE_PrintableName(name);
            return TARROW_ERR_FORMAT;
        }
        entries.emplace_back(name, size);
    }
    return TARROW_OK;
}

TarrowResult TE_ExtractPack(const std::string& path, const std::string& folder, std::string& error)
{
    CTarrowMediaPack pack;
    TarrowResult r = OpenPack(pack, path, error);
    if (r != TARROW_OK) return r;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // This call overwrites the error of create_directories, so the is_directory test below decides
    // whether the folder is usable.
    fs::path base = fs::weakly_canonical(folder, ec);
    if (ec || !fs::is_directory(base, ec)) {
        error = "cannot create folder " + folder;
        return TARROW_ERR_OPEN;
    }
    // Every name is checked before anything is written.
    std::vector<std::string> targets;
    std::set<std::string> seen;
    for (int i = 0; i < pack.GetEntryCount(); ++i) {
        std::string name = NarrowName(pack.GetEntry(i)->name);
        std::string target;
        error = Target(base, name, target);
        if (!error.empty()) return TARROW_ERR_ARGUMENT;
        // Resolved paths are compared, so "/a/b" and "a/./b" collide here; otherwise the later
        // entry would overwrite the earlier one.
        if (!seen.insert(target).second) {
            error = "two entries extract to one file: " + TE_PrintableName(name);
            return TARROW_ERR_ARGUMENT;
        }
        targets.push_back(target);
    }
    std::vector<uint8_t> data;
    for (int i = 0; i < pack.GetEntryCount(); ++i) {
        // For a size above 0 the Read below starts where this call left the stream, so nothing may
        // move the stream in between.
        int size = EntrySize(pack, i);
        if (size >= 0) data.resize((size_t)size);
        if (size < 0 || (size > 0 && pack.GetStream()->Read(data.data(), size) != size)) {
            error = "cannot read entry " + NarrowName(pack.GetEntry(i)->name);
            return TARROW_ERR_FORMAT;
        }
        fs::create_directories(fs::path(targets[(size_t)i]).parent_path(), ec);
        FILE* f = fopen(targets[(size_t)i].c_str(), "wb");
        // An entry of size 0 skips fwrite and still gets its empty file.
        bool ok = f && (data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size());
        // fclose comes first in the condition so that it runs even after a failed write; buffered
        // bytes may only fail to reach the disk here.
        if (f) ok = (fclose(f) == 0) && ok;
        if (!ok) {
            error = "cannot write " + targets[(size_t)i];
            return TARROW_ERR_OPEN;
        }
    }
    return TARROW_OK;
}
