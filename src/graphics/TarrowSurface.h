#ifndef TARROW_GRAPHICS_TARROWSURFACE_H
#define TARROW_GRAPHICS_TARROWSURFACE_H

#include <stdint.h>
#include "core/TarrowTypes.h"
#include "graphics/TarrowGraphicsContext.h"
#include "graphics/TarrowSurfaceDesc.h"

class ITarrowSurfaceOwner;
class CTarrowString;
class CTarrowFile;
class CTarrowMediaPack;

enum {
    TARROW_ERR_PIXMAP_LOCKED = 1000,   // LockPixmap: pixmap already made
    TARROW_ERR_PIXMAP_FAILED = 1001    // LockPixmap: pixmap or GC not made
};

// The most pixels that LoadUntrusted takes for the program's screens: 2048 x 2048;
// the most bytes: the largest picture the program takes from a message.
enum { TARROW_PICTURE_MAX_PIXELS = 2048 * 2048, TARROW_PICTURE_MAX_BYTES = 4 << 20 };

// An image in memory: pixels in one of the pixel formats, an optional alpha plane
// (formats 1..5), an optional OpenGL ES texture, a tile grid and a colour key.
// The destructor frees nothing: owners call Release (or Destroy) first.
class CTarrowSurface : public ITarrowGraphicsContext {
public:
    uint8_t* pixels;             // rows `desc.pitch` bytes apart; null when empty
    void* xGC;                   // X paths only
    unsigned long xPixmap;
    void** xLockHandle;
    CTarrowSurfaceDesc desc;
    uint32_t colorKey;           // in the surface's own pixel value
    int32_t byteSize;
    int32_t ownsPixels;          // 1: Release frees `pixels`
    int32_t lockMode;            // bit 0: last lock was read-only
    uint8_t* alphaPlane;         // width * height bytes, or null
    int32_t tileWidth;
    int32_t tileHeight;
    int32_t tileColumns;
    int32_t tileRows;
    ITarrowSurfaceOwner* owner;
    uint32_t texture;            // GL texture name, 0 when none
    int32_t mipmapped;           // 1 when the texture has mipmap levels

    CTarrowSurface();
    virtual ~CTarrowSurface();
    static CTarrowSurface* New();

    // Life cycle
    // Frees the pixels and the texture; a surface without a texture makes no GL
    // call, so one that never had a texture may live on any thread.
    void Release();
    void Destroy() { Release(); }
    // Allocates uncleared pixels. With TARROW_SURFACE_POW2 the rounded size is
    // written back into `d`. 2 zero size, 11 bad format, 7 out of memory.
    int Create(ITarrowSurfaceOwner* owner, CTarrowSurfaceDesc* d);
    // Uses memory the caller keeps; what the surface held is released first.
    int Wrap(ITarrowSurfaceOwner* owner, const CTarrowSurfaceDesc* d, void* memory);
    int CreateFromDrawable(ITarrowSurfaceOwner* owner, CTarrowSurfaceDesc* d, unsigned long drawable);

    // Pixel access
    void* Lock(CTarrowSurfaceDesc* out, int mode);
    void Unlock();                                 // refreshes the texture unless read-only
    uint32_t GetPixel(int x, int y);               // 0xAARRGGBB, 0 outside
    uint32_t MapColor(uint32_t argb);              // 0xAARRGGBB to a pixel value
    int SetColorKeyFromPixel(int x, int y);

    // Software rasteriser pixel access (the TE_Surface... functions of TarrowSurfacePixels.h).
    uint32_t GetPixelRaw(int x, int y) const;      // stored value; 0 outside, 0xFFFFFFFF bad format
    int SetPixelRaw(int x, int y, uint32_t value); // 1; 2 outside; 3 no pixels; 11 bad format
    // Packs and writes the colour (no clip test), then refreshes the texture as Unlock
    // does; lock mode 0. Nothing is written outside the surface.
    void SetPixel(int x, int y, uint32_t argb);
    uint32_t PackRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a);   // 0xFFFFFFFF for 2, 3, 5
    uint32_t GetHalfMask() const;
    int GetBitsPerPixel() const;                   // 8, 16, 24, 32; 0 for a bad format
    void SetColorKey(uint32_t key);                // low 24 bits
    uint8_t* GetAlphaPlane();
    // The pixel and its neighbours of the mask (0x01 right, clockwise to 0x80 above right)
    // when the 3 x 3 block lies inside; then the texture refresh. 1; 3 no pixels; 11.
    int PlotPixel(int x, int y, uint32_t argb, uint32_t neighbours);
    // Clips a blit at (x, y) of `srcRect` to `clipRect` (null: the whole surface), in place.
    void ClipBlit(int* x, int* y, const CTarrowRect* clipRect, CTarrowRect* srcRect, int flags) const;

    // Alpha plane
    int CreateAlphaPlane();
    void FreeAlphaPlane();
    // Merges an 8-bit alpha image (planeDesc->format must be 1, same size).
    int SetAlpha(const CTarrowSurfaceDesc* planeDesc, const uint8_t* bytes);
    int SetAlphaFromSurface(CTarrowSurface* other);

    void Invert();

    // Tile grid
    void SetTileSize(int w, int h);
    void GetTileRect(int index, CTarrowRect* out);
    void GetTileRectRelative(int index, CTarrowFloatRect* out);

    // Textures (the renderer's context must be current)
    int MakeTexture(uint32_t glFormat, uint32_t glType, int mipmaps);
    int RestoreTexture();                          // after a context loss
    // Deletes the texture (the renderer's queue drawn first); none: nothing.
    void DeleteTexture();
    // The upload Unlock uses: RGBA bytes for formats 6 and 7 and for surfaces with an
    // alpha plane, 5:6:5 otherwise.
    int MakeDefaultTexture(int mipmaps);
    int RefreshTexture();                          // as Unlock: remakes an existing texture

    // X server paths
    int LockPixmap(void** handle);
    void UnlockPixmap();
    int DrawSystemText(CTarrowRect* rect, const CTarrowString& fontName, int fontSize,
                       const CTarrowString& text, uint32_t color, int flags);

    // Loading and saving
    int LoadFromPack(ITarrowSurfaceOwner* owner, CTarrowMediaPack* pack, const CTarrowString& name, int index,
                     const CTarrowSurfaceDesc* d);
    int LoadFromFile(ITarrowSurfaceOwner* owner, const CTarrowString& path, const CTarrowSurfaceDesc* d);
    int LoadFromMemory(ITarrowSurfaceOwner* owner, const void* bytes, int size, const CTarrowSurfaceDesc* d);
    // A picture from outside the program (network): decoded into the owner's format
    // only when its first bytes are PNG or JPEG, it has at most TARROW_PICTURE_MAX_BYTES
    // bytes and its header claims at most maxPixels pixels, which is checked before any
    // pixels are allocated, and a JPEG has at most 2 + 6 scans per component of its
    // frame (more than any encoder's progressive script), or more while scans times
    // pixels stay within 16 passes over the largest picture (100 scans at most):
    // each scan is a pass over its components' blocks. Work beyond the pixels is skipped: a PNG's ancillary chunks other
    // than tRNS are never read. A picture cut short (a PNG without IEND, a JPEG
    // without its end marker) does not decode, nor does a JPEG that its decoder
    // warns of as cut short or corrupt. It may run on any thread. With fitWidth and fitHeight above 0 a
    // larger picture is scaled down into that box (aspect kept) as it is decoded, so
    // its full size is never held; 0 and 0 decode it at its own size.
    // 1 decoded; 2 no bytes; 6 not PNG or JPEG; 11 more bytes, more pixels than
    // maxPixels (or none) or more scans; 4 data that does not decode (truncated,
    // corrupt); 7 out of memory.
    // Its pixels are unchanged on 2, 6 and 11, and released or as before on 4 and 7.
    int LoadUntrusted(ITarrowSurfaceOwner* owner, const void* bytes, int size, int64_t maxPixels, int fitWidth = 0,
                      int fitHeight = 0);
    int Decode(CTarrowFile* stream, int size, const CTarrowSurfaceDesc* d);
    int LoadAlphaCompanion(const CTarrowString& name, CTarrowMediaPack* pack);
    int SaveToFile(const CTarrowString& path);

    // ITarrowGraphicsContext
    int GetRendererType() override { return 0; }
    int GetWidth() override { return desc.width; }
    int GetHeight() override { return desc.height; }
    TarrowPixelFormat GetPixelFormat() override { return desc.format; }

    int Clear(uint32_t color, CTarrowRect* rect) override;
    int ClearRelative(uint32_t color, const CTarrowFloatRect* rect) override;
    int Blit(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int flags) override;
    int BlitRelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect,
                     int flags) override;
    int StretchBlit(const CTarrowRect* dst, CTarrowSurface* src, const CTarrowRect* srcRect,
                    int flags) override;
    int StretchBlitRelative(const CTarrowFloatRect* dst, CTarrowSurface* src, const CTarrowFloatRect* srcRect,
                            int flags) override;
    int BlitRotated(int x, int y, CTarrowSurface* src, float angle, int size, int flags) override;
    int BlitRotatedRelative(const float pos[2], CTarrowSurface* src, float angle, float size,
                            int flags) override;
    int BlitRasterOp(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int op,
                     int flags) override;
    int BlitRasterOpRelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect, int op,
                             int flags) override;
    int FillGradient(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, const CTarrowRect* rect) override;
    int FillGradientRelative(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                             const CTarrowFloatRect* rect) override;
    int FillGrey(const CTarrowRect* rect, int grey) override;
    int FillGreyRelative(const CTarrowFloatRect* rect, float grey) override;
    int FillRGB(const CTarrowRect* rect, int r, int g, int b) override;
    int FillRGBRelative(const CTarrowFloatRect* rect, float r, float g, float b) override;
    int BlitTintedGrey(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int grey,
                       int flags) override;
    int BlitTintedGreyRelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect,
                               float grey, int flags) override;
    int BlitTinted(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int r, int g, int b,
                   int flags) override;
    int BlitTintedRelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect, float r,
                           float g, float b, int flags) override;
    int DrawLine(int x1, int y1, int x2, int y2, uint32_t color1, uint32_t color2) override;
    int DrawLineRelative(const float p1[2], const float p2[2], uint32_t color1, uint32_t color2) override;
    int StretchBlitTransformed(const CTarrowFloatRect* dst, const CTarrowMatrix4* transform,
                               CTarrowSurface* src, const CTarrowFloatRect* srcRect, int flags) override;
    int ToPixelX(float u) override;
    int ToPixelY(float v) override;
    float ToRelativeX(int x) override;
    float ToRelativeY(int y) override;
    void SetClip(const CTarrowRect* rect) override;

private:
    // Relative rectangle of this surface (or null) to pixels.
    const CTarrowRect* ToPixelRect(const CTarrowFloatRect* in, CTarrowRect* out);
};

#endif
