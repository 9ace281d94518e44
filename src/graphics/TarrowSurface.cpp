/*
 * Gives an image its pixel memory, either allocated or lent by the caller, and handles pixel
 * reads, alpha merging, the colour key, the tile grid and clipping on it. Create and Wrap both
 * start with Release and then fill desc, from which pixel offsets, tiles, clip and relative
 * coordinates are worked out. Code here that changes pixels sets lockMode to 0 and ends in Unlock,
 * so that an existing texture follows the memory. Colours are exchanged as 0xAARRGGBB, while
 * memory and colour key hold the format's own values; format 1 needs the owner's palette tables to
 * convert.
 */
#include "graphics/TarrowSurface.h"

#include <stdlib.h>
#include <string.h>

#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowSurfaceOwner.h"

CTarrowSurface::CTarrowSurface()
    : pixels(nullptr), xGC(nullptr), xPixmap(0), xLockHandle(nullptr), colorKey(0), byteSize(0), ownsPixels(0),
      lockMode(0), alphaPlane(nullptr), tileWidth(0), tileHeight(0), tileColumns(0), tileRows(0), owner(nullptr),
      texture(0), mipmapped(0)
{
    memset(&desc, 0, sizeof(desc));
    // Release tests and frees the pointers, so the initialiser list must have nulled them first.
    Release();
}

CTarrowSurface::~CTarrowSurface() {}

CTarrowSurface* CTarrowSurface::New()
{
    return new CTarrowSurface();
}

// Can be called repeatedly, since freed pointers are nulled. The owner is cleared only after
// DeleteTexture has run.
void CTarrowSurface::Release()
{
    DeleteTexture();
    // Memory taken by Wrap has ownsPixels 0 and stays with the caller.
    if (ownsPixels && pixels) {
        free(pixels);
    }
    FreeAlphaPlane();
    clip = { 0, 0, 0, 0 };
    byteSize = 0;
    colorKey = 0;
    tileWidth = tileHeight = tileColumns = tileRows = 0;
    pixels = nullptr;
    ownsPixels = 0;
    owner = nullptr;
    memset(&desc, 0, sizeof(desc));
}

// 100 gives 128, 64 stays 64 and 0 gives 1. The bound at 2^30 keeps the shift from overflowing.
static int32_t RoundUpPow2(int32_t v)
{
    int32_t p = 1;
    while (p < v && p < (1 << 30)) {
        p <<= 1;
    }
    return p;
}

int CTarrowSurface::Create(ITarrowSurfaceOwner* app, CTarrowSurfaceDesc* d)
{
    // Clears desc, so `d` must not point to this surface's own desc.
    Release();
    owner = app;
    if (!d || d->width < 0 || d->height < 0) {
        return TARROW_ERR_ARGUMENT;
    }
    // Runs before the zero test, so a zero side becomes 1 here and is accepted.
    if (d->flags & TARROW_SURFACE_POW2) {
        d->width = RoundUpPow2(d->width);
        d->height = RoundUpPow2(d->height);
    }
    if (d->width == 0 || d->height == 0) {
        return TARROW_ERR_ARGUMENT;
    }
    // A failure after this leaves the requested size in desc with pixels null, so a size alone
    // does not prove that there are pixels.
    desc = *d;
    if (desc.format == TARROW_FORMAT_DEFAULT) {
        desc.format = TE_OwnerPixelFormat(owner);
    }
    if (!TE_IsPixelFormat(desc.format)) {
        return TARROW_ERR_BAD_FORMAT;
    }
    // Worked out in 64 bits: 40000 x 40000 at 4 bytes is 6,400,000,000, which 32 bits would wrap
    // instead of rejecting. The limit is what byteSize can hold.
    const int64_t pitch = (int64_t)desc.width * TE_PixelFormatBytes(desc.format);
    const int64_t size = pitch * desc.height;
    if (size > 0x7FFFFFFF) {
        return TARROW_ERR_MEMORY;
    }
    pixels = (uint8_t*)malloc((size_t)size);
    if (!pixels) {
        return TARROW_ERR_MEMORY;
    }
    desc.pitch = (int32_t)pitch;
    byteSize = (int32_t)size;
    // Both calls read desc, so they follow its filling. The whole surface starts as the clip and
    // as a single tile.
    SetClip(nullptr);
    SetTileSize(desc.width, desc.height);
    ownsPixels = 1;
    return TARROW_OK;
}

// Size, pitch and format are taken from `d` as given, with no default format resolved, so the
// caller must fill in all of them.
int CTarrowSurface::Wrap(ITarrowSurfaceOwner* app, const CTarrowSurfaceDesc* d, void* memory)
{
    Release();
    if (!d) {
        return TARROW_ERR_ARGUMENT;
    }
    owner = app;
    desc = *d;
    pixels = (uint8_t*)memory;
    byteSize = (int32_t)((int64_t)desc.width * desc.height * TE_PixelFormatBytes(desc.format));
    SetClip(nullptr);
    SetTileSize(desc.width, desc.height);
    ownsPixels = 0;
    return TARROW_OK;
}

void* CTarrowSurface::Lock(CTarrowSurfaceDesc* out, int mode)
{
    // Locks are not counted; only the latest mode is kept, and Unlock decides by it.
    lockMode = mode;
    if (out) {
        *out = desc;
    }
    return pixels;
}

void CTarrowSurface::Unlock()
{
    if (!(lockMode & 1) && texture) {
        RefreshTexture();
    }
}

uint32_t CTarrowSurface::GetPixel(int x, int y)
{
    // Marks the access as read-only, so an Unlock after this skips the texture refresh, even if an
    // earlier Lock was for writing.
    lockMode = 1;
    if (!pixels || x < 0 || y < 0 || x >= desc.width || y >= desc.height) {
        return 0;
    }
    const TarrowPixelFormat f = desc.format;
    if (!TE_IsPixelFormat(f)) {
        return 0xFFFFFFFFu;
    }
    const uint8_t* p = pixels + (size_t)y * desc.pitch + (size_t)x * TE_PixelFormatBytes(f);
    uint32_t c = TE_PixelValueToARGB(f, TE_ReadPixelValue(f, p), f == 1 ? TE_OwnerPalette(owner) : nullptr);
    // The plane's rows are width bytes apart, not pitch. A plane byte of 0x80 turns 0xFF102030
    // into 0x80102030.
    if (!TE_PixelFormatHasAlpha(f) && alphaPlane) {
        c = (c & 0x00FFFFFFu) | ((uint32_t)alphaPlane[(size_t)y * desc.width + x] << 24);
    }
    return c;
}

uint32_t CTarrowSurface::MapColor(uint32_t argb)
{
    const TarrowPixelFormat f = desc.format;
    return TE_ARGBToPixelValue(f, argb, f == 1 ? TE_OwnerInversePalette(owner) : nullptr);
}

// A position outside the surface still returns TARROW_OK, with the key set to 0.
int CTarrowSurface::SetColorKeyFromPixel(int x, int y)
{
    if (!pixels || x < 0 || y < 0 || x >= desc.width || y >= desc.height) {
        colorKey = 0;
        return TARROW_OK;
    }
    const TarrowPixelFormat f = desc.format;
    if (!TE_IsPixelFormat(f)) {
        colorKey = 0xFFFFFF;
        return TARROW_OK;
    }
    const uint8_t* p = pixels + (size_t)y * desc.pitch + (size_t)x * TE_PixelFormatBytes(f);
    colorKey = TE_ReadPixelValue(f, p);
    // The blits compare keys in these formats without the alpha byte, so a pixel 0x80FF00FF gives
    // the key 0x00FF00FF.
    if (f == 6 || f == 7) {
        colorKey &= 0xFFFFFFu;
    }
    return TARROW_OK;
}

int CTarrowSurface::CreateAlphaPlane()
{
    if (TE_PixelFormatHasAlpha(desc.format)) {
        return TARROW_ERR_BAD_FORMAT;
    }
    if (desc.width <= 0 || desc.height <= 0) {
        return TARROW_ERR_EMPTY;
    }
    // The old plane goes first, so a failed allocation leaves none. The new bytes are uncleared
    // and must be filled before use.
    FreeAlphaPlane();
    alphaPlane = (uint8_t*)malloc((size_t)desc.width * desc.height);
    return alphaPlane ? TARROW_OK : TARROW_ERR_MEMORY;
}

void CTarrowSurface::FreeAlphaPlane()
{
    free(alphaPlane);
    alphaPlane = nullptr;
}

// Formats with their own alpha get it written into the pixels, with colours multiplied by it; the
// others get a new plane, and only RGB565 colours are multiplied as well. Multiplying changes the
// stored colours, so a second call darkens them further.
int CTarrowSurface::SetAlpha(const CTarrowSurfaceDesc* planeDesc, const uint8_t* bytes)
{
    if (!planeDesc || !bytes) {
        return TARROW_ERR_ARGUMENT;
    }
    if (planeDesc->format != TARROW_FORMAT_PAL8) {
        return TARROW_ERR_BAD_FORMAT;
    }
    if (planeDesc->width != desc.width || planeDesc->height != desc.height) {
        return TARROW_ERR_FORMAT;
    }
    if (planeDesc->pitch < planeDesc->width) {
        return TARROW_ERR_ARGUMENT;
    }
    // Set to writing so that the Unlock at the end refreshes the texture.
    lockMode = 0;
    const int w = desc.width, h = desc.height;
    if (!pixels || w <= 0 || h <= 0) {
        return TARROW_ERR_EMPTY;
    }
    if (TE_PixelFormatHasAlpha(desc.format)) {
        for (int y = 0; y < h; y++) {
            const uint8_t* src = bytes + (size_t)y * planeDesc->pitch;
            uint8_t* p = pixels + (size_t)y * desc.pitch;
            for (int x = 0; x < w; x++, p += 4) {
                const uint32_t a = src[x];
                // Full alpha leaves the pixel whole, since (255 * 255) >> 8 is 254 and would
                // darken it. With alpha 128 a channel of 200 becomes 25600 >> 8 = 100.
                if (a == 255) {
                    continue;
                }
                // format 6 in memory: b, g, r, a; format 7: r, g, b, a
                p[0] = (uint8_t)((p[0] * a) >> 8);
                p[1] = (uint8_t)((p[1] * a) >> 8);
                p[2] = (uint8_t)((p[2] * a) >> 8);
                p[3] = (uint8_t)a;
            }
        }
    } else {
        // Filled before the old plane is freed, so running out of memory keeps the old one, and
        // `bytes` may even be the current plane.
        uint8_t* plane = (uint8_t*)malloc((size_t)w * h);
        if (!plane) {
            return TARROW_ERR_MEMORY;
        }
        for (int y = 0; y < h; y++) {
            memcpy(plane + (size_t)y * w, bytes + (size_t)y * planeDesc->pitch, (size_t)w);
        }
        FreeAlphaPlane();
        alphaPlane = plane;
        if (desc.format == TARROW_FORMAT_RGB565) {
            for (int y = 0; y < h; y++) {
                uint8_t* p = pixels + (size_t)y * desc.pitch;
                for (int x = 0; x < w; x++, p += 2) {
                    const uint32_t a = plane[(size_t)y * w + x];
                    if (a == 255) {
                        continue;
                    }
                    const uint32_t v = TE_ReadPixelValue(4, p);
                    // Each field is widened to 8 bits, scaled by a / 256 and narrowed again in one
                    // shift. For red 31 and alpha 128: 248 * 128 = 31744, >> 11 = 15.
                    const uint32_t r5 = (a * (((v >> 11) & 0x1F) << 3)) >> 11;
                    const uint32_t g6 = (a * (((v >> 5) & 0x3F) << 2)) >> 10;
                    const uint32_t b5 = (a * ((v & 0x1F) << 3)) >> 11;
                    TE_WritePixelValue(4, p, (r5 << 11) | (g6 << 5) | b5);
                }
            }
        }
    }
    Unlock();
    return TARROW_OK;
}

int CTarrowSurface::SetAlphaFromSurface(CTarrowSurface* other)
{
    if (!other || other->desc.width != desc.width || other->desc.height != desc.height) {
        return TARROW_ERR_ARGUMENT;
    }
    const int w = desc.width, h = desc.height;
    if (w <= 0 || h <= 0) {
        return TARROW_ERR_EMPTY;
    }
    uint8_t* bytes = (uint8_t*)malloc((size_t)w * h);
    if (!bytes) {
        return TARROW_ERR_MEMORY;
    }
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // The cast keeps the low byte of 0xAARRGGBB, which is blue, so a grey picture serves
            // as the mask.
            bytes[(size_t)y * w + x] = (uint8_t)other->GetPixel(x, y);
        }
    }
    CTarrowSurfaceDesc planeDesc = { w, h, w, TARROW_FORMAT_PAL8, 0 };
    const int result = SetAlpha(&planeDesc, bytes);
    // SetAlpha has copied or merged the bytes by now, so the buffer can go whatever the result.
    free(bytes);
    return result;
}

void CTarrowSurface::Invert()
{
    // Format 1 bytes are palette indices, whose complement would be an unrelated colour.
    if (!pixels || desc.format == TARROW_FORMAT_PAL8) {
        return;
    }
    // Covers whole rows by pitch, including padding and any alpha stored in the pixels; the
    // separate alpha plane is untouched.
    const size_t n = (size_t)desc.height * desc.pitch;
    for (size_t i = 0; i < n; i++) {
        pixels[i] = (uint8_t)~pixels[i];
    }
    lockMode = 0;
    Unlock();
}

void CTarrowSurface::SetTileSize(int w, int h)
{
    // A size below 1 keeps the previous grid and avoids a division by zero.
    if (w < 1 || h < 1) {
        return;
    }
    tileWidth = w;
    tileHeight = h;
    // Division drops the remainder: a width of 100 with 32-pixel tiles gives 3 columns, and the
    // last 4 pixels belong to no tile.
    tileColumns = desc.width / w;
    tileRows = desc.height / h;
}

void CTarrowSurface::GetTileRect(int index, CTarrowRect* out)
{
    if (!out) {
        return;
    }
    const int count = tileColumns * tileRows;
    // A tile larger than the surface gives 0 columns or rows; that, a single tile and an index out
    // of range all yield the whole surface.
    if (tileColumns == 0 || tileRows == 0 || count == 1 || index < 0 || index >= count) {
        *out = { 0, 0, desc.width, desc.height };
        return;
    }
    // Tiles are numbered row by row. With 4 columns of 32 x 32 tiles, index 5 is column 1, row 1:
    // 32, 32, 64, 64.
    const int column = index % tileColumns, row = index / tileColumns;
    *out = { tileWidth * column, tileHeight * row, tileWidth * column + tileWidth, tileHeight * row + tileHeight };
}

void CTarrowSurface::GetTileRectRelative(int index, CTarrowFloatRect* out)
{
    if (!out) {
        return;
    }
    CTarrowRect r;
    GetTileRect(index, &r);
    *out = { ToRelativeX(r.left), ToRelativeY(r.top), ToRelativeX(r.right), ToRelativeY(r.bottom) };
}

int CTarrowSurface::ToPixelX(float u)
{
    // The cast truncates towards zero: 0.5 of a width of 101 gives 50.
    return (int)((float)desc.width * u);
}

int CTarrowSurface::ToPixelY(float v)
{
    return (int)((float)desc.height * v);
}

float CTarrowSurface::ToRelativeX(int x)
{
    // An empty surface has width 0, and gives 0 instead of dividing by it.
    return desc.width ? (float)x / (float)desc.width : 0.0f;
}

float CTarrowSurface::ToRelativeY(int y)
{
    return desc.height ? (float)y / (float)desc.height : 0.0f;
}

static int32_t Clamp(int32_t v, int32_t hi)
{
    return v < 0 ? 0 : (v > hi ? hi : v);
}

void CTarrowSurface::SetClip(const CTarrowRect* rect)
{
    const int32_t w = desc.width, h = desc.height;
    if (!rect) {
        clip = { 0, 0, w, h };
        return;
    }
    // Edges are clamped one by one, up to and including the size because right and bottom are
    // exclusive. On a width of 100, -10 to 150 becomes 0 to 100, and 120 to 150 becomes the empty
    // 100 to 100.
    clip = { Clamp(rect->left, w), Clamp(rect->top, h), Clamp(rect->right, w), Clamp(rect->bottom, h) };
}
