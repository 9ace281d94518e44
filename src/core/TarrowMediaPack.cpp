/*
 * Loads a pack's directory into memory and then answers lookups by moving the open stream to an
 * entry's data. The file starts with the magic and a record count, followed by records of a 16-bit
 * name length, the name bytes and a 32-bit offset. Open fills the entry list that Find and
 * FindExact scan in order, and both end in SeekData, which checks the block and positions the
 * stream. That stream is shared, so each successful lookup moves the position the previous one
 * left.
 */
#include "core/TarrowMediaPack.h"

#include <new>
#include <string.h>

#include "core/TarrowFile.h"

namespace {

const int NAME_MAX_BYTES = 511;
// Smallest directory record: length, one name byte, offset.
const int MIN_RECORD = 2 + 1 + 4;

bool ReadU32(CTarrowFile* f, uint32_t* out)
{
    uint8_t b[4];
    // A short read returns false and leaves out unset, so callers must test the result before
    // using the value.
    if (f->Read(b, 4) != 4) return false;
    *out = TE_ReadU32LE(b);
    return true;
}

bool ReadU16(CTarrowFile* f, uint32_t* out)
{
    uint8_t b[2];
    if (f->Read(b, 2) != 2) return false;
    *out = TE_ReadU16LE(b);
    return true;
}

}  // namespace

CTarrowMediaPack::CTarrowMediaPack() : stream(nullptr), key(nullptr) {}

CTarrowMediaPack::~CTarrowMediaPack()
{
    Close();
}

TarrowResult CTarrowMediaPack::Open(const CTarrowString& path, const CTarrowString& newKey)
{
    CTarrowFile* file = new (std::nothrow) CTarrowFile;
    if (!file) return TARROW_ERR_MEMORY;
    TarrowResult r = file->Open(path, TARROW_FILE_READ);
    if (r != TARROW_OK) {
        delete file;
        return r;
    }
    char magic[4];
    if (file->Read(magic, 4) != 4 || memcmp(magic, "TPK2", 4) != 0) {
        delete file;
        return TARROW_ERR_FORMAT;
    }

    // The old pack is given up only once the new file has opened and shown the right magic. From
    // here on a failure leaves the pack closed.
    Close();
    stream = file;

    uint32_t count = 0;
    // Every record takes at least MIN_RECORD bytes: a larger count cannot fit.
    if (!ReadU32(stream, &count) || count == 0 ||
        count > (uint32_t)((stream->GetSize() - 8) / MIN_RECORD)) {
        Close();
        return TARROW_ERR_FORMAT;
    }
    uint8_t name[NAME_MAX_BYTES];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0, offset = 0;
        // The length is checked before the name is read, which keeps the read inside the fixed
        // buffer.
        if (!ReadU16(stream, &length) || length == 0 || length > NAME_MAX_BYTES ||
            stream->Read(name, (int)length) != (int)length || !ReadU32(stream, &offset)) {
            Close();
            return TARROW_ERR_FORMAT;
        }
        CTarrowMediaPackEntry* entry = new (std::nothrow) CTarrowMediaPackEntry;
        // Every byte becomes one unit, a 0 byte too (it is not a terminator).
        TarrowChar* units = entry ? entry->name.AllocBuffer((int)length + 1) : nullptr;
        if (!units) {
            delete entry;
            Close();
            return TARROW_ERR_MEMORY;
        }
        for (uint32_t k = 0; k < length; ++k) units[k] = name[k];
        entry->offset = offset;
        int before = entries.count;
        // Add returns the unchanged count when it cannot grow. The list does not hold the entry
        // then, so Close would miss it and it is deleted here.
        if (entries.Add(entry) != before + 1) {
            delete entry;
            Close();
            return TARROW_ERR_MEMORY;
        }
    }

    if (!newKey.IsEmpty()) {
        CTarrowString* copy = new (std::nothrow) CTarrowString(newKey);
        if (!copy) {
            Close();
            return TARROW_ERR_MEMORY;
        }
        delete key;
        key = copy;
    }
    return TARROW_OK;
}

// Puts the stream at the entry's first data byte and returns the data size;
// 0, with the stream where it was, when the block does not lie in the file.
int CTarrowMediaPack::SeekData(const CTarrowMediaPackEntry* entry)
{
    const int64_t fileSize = stream->GetSize();
    // The block has 4 bytes that are skipped, a 32-bit size, then the data. The sum is 64-bit so
    // that an offset near 0xFFFFFFFF cannot wrap. In a 100-byte file, offset 60 puts the data at
    // 68 and allows a size up to 32.
    const int64_t start = (int64_t)entry->offset + 8;
    if (start > fileSize) return 0;
    const int before = stream->Tell();
    uint32_t dataSize = 0;
    stream->Seek((int)entry->offset + 4, 0);
    if (!ReadU32(stream, &dataSize) || (int64_t)dataSize > fileSize - start) {
        stream->Seek(before, 0);
        return 0;
    }
    return (int)dataSize;
}

int CTarrowMediaPack::Find(const CTarrowString& name, int index)
{
    if (!stream || index >= entries.count) return 0;
    if (name.IsEmpty()) {
        return index >= 0 ? SeekData(static_cast<CTarrowMediaPackEntry*>(entries.items[index])) : 0;
    }
    for (int i = 0; i < entries.count; ++i) {
        CTarrowMediaPackEntry* entry = static_cast<CTarrowMediaPackEntry*>(entries.items[i]);
        // The first matching name decides: if its block does not fit the file, the result is 0 and
        // later matches are not tried.
        if (entry->name.Find(name, 0) >= 0) return SeekData(entry);
    }
    return 0;
}

int CTarrowMediaPack::FindExact(const CTarrowString& name)
{
    if (!stream || name.IsEmpty()) return 0;
    const int n = name.GetLength();
    for (int i = 0; i < entries.count; ++i) {
        CTarrowMediaPackEntry* entry = static_cast<CTarrowMediaPackEntry*>(entries.items[i]);
        const int length = entry->name.GetLength();
        const int start = entry->name.ReverseFindChar('/') + 1;
        // Equal lengths are required first, so memcmp stays within both names. For "img/a.png",
        // start is 4 and 9 - 4 = 5 units are compared.
        if (length - start == n &&
            memcmp(entry->name.GetBuffer() + start, name.GetBuffer(), n * sizeof(TarrowChar)) == 0)
            return SeekData(entry);
    }
    return 0;
}

CTarrowMediaPackEntry* CTarrowMediaPack::GetEntry(int index) const
{
    if (index < 0 || index >= entries.count) return nullptr;
    return static_cast<CTarrowMediaPackEntry*>(entries.items[index]);
}

void CTarrowMediaPack::Close()
{
    delete stream;
    stream = nullptr;
    // The list holds untyped pointers and never deletes them, so each is cast back to its type to
    // run its destructor before the slots go. Pointers obtained from GetEntry, GetStream or GetKey
    // dangle after this.
    for (int i = 0; i < entries.count; ++i) delete static_cast<CTarrowMediaPackEntry*>(entries.items[i]);
    entries.RemoveAll();
    delete key;
    key = nullptr;
}
