#ifndef TARROW_CORE_TARROWMEDIAPACK_H
#define TARROW_CORE_TARROWMEDIAPACK_H

#include "core/TarrowMediaPackEntry.h"
#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "core/TarrowTypes.h"

class CTarrowFile;

// Read-only media pack (".tpk", magic "TPK2"): named entries of raw bytes.
// Open reads the directory once and keeps the file open. Find positions the
// pack's stream at an entry's first data byte and returns its size; the
// caller reads the bytes from the stream, or through a stream made with
// CTarrowFile::Share (which keeps its own position and stays readable after
// the pack is closed), before the next Find.
class CTarrowMediaPack {
public:
    CTarrowMediaPack();
    virtual ~CTarrowMediaPack();

    // 1; 10 when the file cannot be opened and 4 when it is no pack (the pack
    // keeps what it held); 4 for an empty or broken directory (the pack is
    // then closed); 7 out of memory. A non-empty key is kept as the key.
    TarrowResult Open(const CTarrowString& path, const CTarrowString& key);
    // Data size of the first entry, in directory order, whose name contains
    // name; with an empty name, of the entry at index. 0 when there is none,
    // when index is not below the entry count (in both cases; a name takes
    // any index below it), or when the entry's data lies outside the file;
    // the stream then stays where it was.
    int Find(const CTarrowString& name, int index);
    // As Find, matching the part of an entry's name after its last "/"
    // exactly. 0 for an empty name.
    int FindExact(const CTarrowString& name);
    // The directory record at index, null outside 0..count-1.
    CTarrowMediaPackEntry* GetEntry(int index) const;
    int GetEntryCount() const { return entries.count; }
    CTarrowFile* GetStream() const { return stream; }
    // Null for a pack stored plain.
    const CTarrowString* GetKey() const { return key; }

    void Close();

    CTarrowFile* stream;       // owned
    CTarrowPtrList entries;    // of CTarrowMediaPackEntry, owned
    CTarrowString* key;        // owned, null without a key

private:
    CTarrowMediaPack(const CTarrowMediaPack&) = delete;
    CTarrowMediaPack& operator=(const CTarrowMediaPack&) = delete;

    int SeekData(const CTarrowMediaPackEntry* entry);
};

#endif
