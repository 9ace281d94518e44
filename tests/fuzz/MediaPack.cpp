// Opens arbitrary bytes as a media pack and walks every entry: by index, by
// name, by the exact last part of the name, reading each through the pack's
// stream and through a shared stream.
#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowString.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace {

const char* PackPath()
{
    static char path[64] = "";
    if (!path[0]) {
        snprintf(path, sizeof(path), "/tmp/tarrow-fuzz-pack-%d.tpk", (int)getpid());
        atexit([] { unlink(PackPath()); });
    }
    return path;
}

int ReadAll(CTarrowFile* f, int size)
{
    static std::vector<uint8_t> buffer;
    if (size <= 0) return 0;
    buffer.resize((size_t)size);
    return f->Read(buffer.data(), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fopen(PackPath(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    CTarrowMediaPack pack;
    if (pack.Open(CTarrowString(PackPath()), CTarrowString()) != TARROW_OK) return 0;
    const int fileSize = pack.GetStream()->GetSize();
    for (int i = 0; i < pack.GetEntryCount(); ++i) {
        CTarrowMediaPackEntry* entry = pack.GetEntry(i);
        int n = pack.Find(CTarrowString(), i);
        if (n < 0 || n > fileSize) abort();
        CTarrowFile share;
        share.Share(pack.GetStream());
        if (ReadAll(&share, n) != n) abort();
        if (pack.Find(entry->name, 0) > fileSize) abort();
        ReadAll(pack.GetStream(), n);
        int slash = entry->name.ReverseFindChar('/');
        if (slash + 1 < entry->name.GetLength())
            pack.FindExact(CTarrowString(entry->name, slash + 1, -1));
    }
    pack.Find(CTarrowString(), pack.GetEntryCount());
    pack.Close();
    return 0;
}
