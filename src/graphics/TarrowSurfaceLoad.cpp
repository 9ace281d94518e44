// Loading a surface from files, memory and streams, and its "_alpha" companion image.
#include "graphics/TarrowSurface.h"

#include <stdlib.h>

#include "core/TarrowFile.h"
#include "core/TarrowString.h"
#include "graphics/TarrowImage.h"

// Reads the encoded image into a temporary buffer and decodes from there. The buffer is freed on
// success and failure alike.
int TE_DecodeImage(ITarrowSurfaceOwner* owner, const CTarrowSurfaceDesc* desc, CTarrowSurface* surface,
                   CTarrowFile* stream, int size)
{
    if (!surface || !stream || size <= 0) {
        return TARROW_ERR_ARGUMENT;
    }
    uint8_t* buffer = (uint8_t*)malloc((size_t)size);
    if (!buffer) {
        return TARROW_ERR_MEMORY;
    }
    const int got = stream->Read(buffer, size);
    // Passes the count actually read, not size, so a short read never exposes the uninitialised
    // tail of the buffer to the decoder.
    const int result = got > 0 ? TE_DecodeImageBytes(owner, desc, surface, buffer, got) : TARROW_ERR_FORMAT;
    free(buffer);
    return result;
}

// An empty source gives TARROW_ERR_BAD_FORMAT here, before TE_DecodeImage would call it
// TARROW_ERR_ARGUMENT.
int CTarrowSurface::Decode(CTarrowFile* stream, int size, const CTarrowSurfaceDesc* d)
{
    if (size <= 0) {
        return TARROW_ERR_BAD_FORMAT;
    }
    return TE_DecodeImage(owner, d, this, stream, size);
}

int CTarrowSurface::LoadFromFile(ITarrowSurfaceOwner* app, const CTarrowString& path, const CTarrowSurfaceDesc* d)
{
    // Set before the file is opened, so the new owner stays even when loading fails.
    owner = app;
    CTarrowFile file;
    if (file.Open(path, TARROW_FILE_READ) != TARROW_OK) {
        return TARROW_ERR_OPEN;
    }
    const int result = Decode(&file, file.GetSize(), d);
    file.Close();
    const int flags = d ? d->flags : 0;
    if (!(flags & TARROW_SURFACE_NO_ALPHA)) {
        if (flags & TARROW_SURFACE_LOAD_ALPHA) {
            // The companion is optional: its result is dropped and the caller gets that of the
            // main image.
            LoadAlphaCompanion(path, nullptr);
        }
        if ((flags & TARROW_SURFACE_POW2) && pixels) {
            MakeDefaultTexture(0);
        }
    }
    return result;
}

// Unlike LoadFromFile, this loads no companion and makes no texture itself, whatever the flags
// say.
int CTarrowSurface::LoadFromMemory(ITarrowSurfaceOwner* app, const void* bytes, int size, const CTarrowSurfaceDesc* d)
{
    owner = app;
    if (!bytes || size <= 0) {
        return TARROW_ERR_ARGUMENT;
    }
    CTarrowFile stream;
    int result = stream.OpenMemory(bytes, size, TARROW_FILE_READ);
    if (result == TARROW_OK) {
        result = Decode(&stream, size, d);
    }
    stream.Close();
    return result;
}

int CTarrowSurface::LoadUntrusted(ITarrowSurfaceOwner* app, const void* bytes, int size, int64_t maxPixels,
                                  int fitWidth, int fitHeight)
{
    owner = app;
    return TE_DecodeUntrustedImage(app, this, (const uint8_t*)bytes, size, maxPixels, fitWidth, fitHeight);
}

// Inserts "_alpha" before the last dot, so "hero.png" looks for "hero_alpha.png", and uses that
// image as this surface's alpha. A name without a dot has no companion.
int CTarrowSurface::LoadAlphaCompanion(const CTarrowString& name, CTarrowMediaPack* pack)
{
    const int dot = name.ReverseFindChar('.');
    if (dot < 0) {
        return TARROW_ERR_NOT_FOUND;
    }
    if (!pixels) {
        return TARROW_ERR_EMPTY;
    }
    CTarrowString companion(name, 0, dot);
    companion.Append(CTarrowString("_alpha"));
    companion.Append(CTarrowString(name, dot, name.GetLength() - dot));

    CTarrowSurface alpha;
    // TARROW_SURFACE_NO_ALPHA stops the nested load from seeking a companion of its own, which
    // would otherwise recurse. Zero width and height keep the image's own size.
    CTarrowSurfaceDesc d = { 0, 0, 0, desc.format, TARROW_SURFACE_NO_ALPHA };
    int result = pack ? alpha.LoadFromPack(owner, pack, companion, 0, &d) : alpha.LoadFromFile(owner, companion, &d);
    if (result != TARROW_OK) {
        alpha.Release();
        return result;
    }
    const int w = alpha.desc.width, h = alpha.desc.height;
    uint8_t* bytes = (uint8_t*)malloc((size_t)w * h);
    if (!bytes) {
        alpha.Release();
        return TARROW_ERR_MEMORY;
    }
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // The cast keeps the low 8 bits of the pixel value as the alpha.
            bytes[(size_t)y * w + x] = (uint8_t)alpha.GetPixel(x, y);
        }
    }
    alpha.Release();
    // The pitch equals w because the bytes were packed above without row padding.
    const CTarrowSurfaceDesc plane = { w, h, w, TARROW_FORMAT_PAL8, 0 };
    result = SetAlpha(&plane, bytes);
    free(bytes);
    return result;
}
