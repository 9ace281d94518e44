// Loading a surface from a media pack entry.
#include "graphics/TarrowSurface.h"

#include <stdlib.h>

#include "core/TarrowFile.h"
#include "core/TarrowString.h"

#include "core/TarrowDataScrambler.h"
#include "core/TarrowMediaPack.h"

// Decodes an entry from the pack's own stream or, for a keyed pack, from an unscrambled copy in
// memory. The surface takes the entry's name as its ID only once decoding succeeds.
int CTarrowSurface::LoadFromPack(ITarrowSurfaceOwner* app, CTarrowMediaPack* pack, const CTarrowString& name,
                                 int index, const CTarrowSurfaceDesc* d)
{
    owner = app;
    if (!pack) {
        return TARROW_ERR_ARGUMENT;
    }
    // The entry is read below with no seek in between, so nothing may move pack->stream after this
    // call.
    const int size = pack->Find(name, index);
    if (size <= 0) {
        return TARROW_ERR_NOT_FOUND;
    }
    CTarrowFile stream;
    uint8_t* buffer = nullptr;
    int result;
    if (pack->key) {
        // a keyed pack: the entry is read whole and unscrambled in place
        buffer = (uint8_t*)malloc((size_t)size);
        if (!buffer) {
            return TARROW_ERR_MEMORY;
        }
        const int got = pack->stream->Read(buffer, size);
        CTarrowDataScrambler scrambler;
        scrambler.Scramble(*pack->key, buffer, got);
        result = got > 0 ? stream.OpenMemory((const void*)buffer, got, TARROW_FILE_READ) : TARROW_ERR_FORMAT;
    } else {
        result = stream.Share(pack->stream);
    }
    if (result == TARROW_OK) {
        result = Decode(&stream, size, d);
        if (result == TARROW_OK) {
            SetID(name);
        }
    }
    // Closed before the buffer is freed, since for a keyed pack the stream was opened on that
    // memory.
    stream.Close();
    free(buffer);
    const int flags = d ? d->flags : 0;
    if ((flags & TARROW_SURFACE_LOAD_ALPHA) && !(flags & TARROW_SURFACE_NO_ALPHA)) {
        // Comes from the same pack, and its failure does not change the result returned.
        LoadAlphaCompanion(name, pack);
    }
    return result;
}
