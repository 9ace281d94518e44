// Rotated software blit of the surface.
#include "graphics/TarrowSurface.h"

#include <math.h>

#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowSurfacePixels.h"

namespace {

// Draws a source surface turned by an angle around a point of the target. BlitRotated checks the
// input, works out fixed-point steps from the angle and size, fills one RotateJob and picks the
// Rotate instance for the pixel's byte count. Rotate then walks the target pixels in the clipped
// box and maps each one back into the source, so the result has no holes. Source and target must
// share one format, since pixels are copied raw.
struct RotateJob {
    CTarrowSurface* dst;
    CTarrowSurface* src;
    int x, y, size;
    int64_t stepS, stepC;
    CTarrowRect area;
    int keyed, half;
    uint32_t key, mask;
};

template <int BPP>
inline uint32_t Read(const uint8_t* p)
{
    if (BPP == 1) return p[0];
    if (BPP == 2) return *(const uint16_t*)p;
    if (BPP == 3) return ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
    return *(const uint32_t*)p;
}

template <int BPP>
inline void Write(uint8_t* p, uint32_t v)
{
    if (BPP == 1) {
        p[0] = (uint8_t)v;
    } else if (BPP == 2) {
        *(uint16_t*)p = (uint16_t)v;
    } else if (BPP == 3) {
        p[0] = (uint8_t)(v >> 16);
        p[1] = (uint8_t)(v >> 8);
        p[2] = (uint8_t)v;
    } else {
        *(uint32_t*)p = v;
    }
}

template <int BPP>
void Rotate(const RotateJob& j)
{
    const int srcW = j.src->desc.width, srcH = j.src->desc.height;
    const int half = srcW >> 1;
    const int64_t x = j.x, y = j.y, size = j.size;
    // The box reaches size pixels either way from the centre and is clipped to the draw area;
    // 64-bit values keep x - size and y + size from overflowing.
    const int64_t ty0 = y - size > j.area.top ? y - size : j.area.top;
    const int64_t ty1 = y + size < j.area.bottom ? y + size : j.area.bottom;
    const int64_t tx0 = x - size > j.area.left ? x - size : j.area.left;
    const int64_t tx1 = x + size < j.area.right ? x + size : j.area.right;
    // In 32-bit pixels the top byte is left out of the key comparison.
    const uint32_t keyMask = BPP == 4 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    for (int64_t ty = ty0; ty < ty1; ty++) {
        const int64_t i = ty - j.y;
        // The source position starts at the clipped left column, so clipping does not shift the
        // picture. At angle 0 with stepC 65535, ten columns right of the centre u is 655350, which
        // is 9 whole source pixels.
        int64_t u = i * j.stepS + (tx0 - j.x) * j.stepC;
        int64_t v = i * j.stepC - (tx0 - j.x) * j.stepS;
        uint8_t* row = j.dst->pixels + (size_t)ty * j.dst->desc.pitch;
        for (int64_t tx = tx0; tx < tx1; tx++, u += j.stepC, v -= j.stepS) {
            const int64_t sx = half + (u >> 16), sy = half + (v >> 16);
            // The box is larger than the turned picture; pixels that map outside the source leave
            // the target as it was.
            if (sx < 0 || sy < 0 || sx >= srcW || sy >= srcH) {
                continue;
            }
            const uint32_t s = Read<BPP>(j.src->pixels + (size_t)sy * j.src->desc.pitch + (size_t)sx * BPP);
            if (j.keyed && (s & keyMask) == j.key) {
                continue;
            }
            uint8_t* p = row + (size_t)tx * BPP;
            if (!j.half) {
                Write<BPP>(p, s);
            } else if (BPP == 1) {
                // Palette indices cannot be averaged, so half mode writes every second pixel in a
                // checkerboard fixed to target coordinates.
                if (((tx ^ ty) & 1) == 0) Write<BPP>(p, s);
            } else {
                // Both operands are masked and halved before the add, so the sum cannot exceed the
                // mask.
                Write<BPP>(p, ((j.mask & s) >> 1) + ((j.mask & Read<BPP>(p)) >> 1));
            }
        }
    }
}

}

int CTarrowSurface::BlitRotated(int x, int y, CTarrowSurface* src, float angle, int size, int flags)
{
    if (!src) {
        return TARROW_ERR_ARGUMENT;
    }
    if (flags & TARROW_BLIT_CENTER_X) {
        x = (desc.width >> 1) - (src->desc.width >> 1);
    }
    if (flags & TARROW_BLIT_CENTER_Y) {
        y = (desc.height >> 1) - (src->desc.height >> 1);
    }
    if (size <= 0 || x < -size || y < -size || (int64_t)x > (int64_t)desc.width + size ||
        (int64_t)y > (int64_t)desc.height + size) {
        return TARROW_OK;
    }
    const TarrowPixelFormat f = desc.format;
    if (!TE_IsPixelFormat(f) || src->desc.format != f) {
        return TARROW_ERR_BAD_FORMAT;
    }
    // K is the target length that the source width covers: size 70 gives 100, whose square has a
    // half diagonal of about 70. A size of at least 1 keeps K above 0 for the divisions below.
    const int64_t K = (int64_t)size * 10 / 7;
    if (K <= 0 || src->desc.width <= 0 || src->desc.height <= 0) {
        return TARROW_OK;
    }
    if (!pixels || !src->pixels) {
        return TARROW_ERR_EMPTY;
    }
    lockMode = 0;
    src->lockMode = 0;
    RotateJob j;
    j.dst = this;
    j.src = src;
    j.x = x;
    j.y = y;
    j.size = size;
    const int srcW = src->desc.width;
    // Source pixels moved per target pixel, in 16.16 fixed point; the product is 64-bit so a wide
    // source does not overflow it.
    j.stepS = (int64_t)srcW * (int)(sinf(angle) * 65535.0) / K;
    j.stepC = (int64_t)srcW * (int)(cosf(angle) * 65535.0) / K;
    j.area = TE_SurfaceDrawArea(this);
    j.keyed = flags & TARROW_BLIT_COLORKEY;
    j.half = (flags & TARROW_BLIT_HALF) ? 1 : 0;
    // The key is cut to the width of the pixel value, because leftover high bits would stop the
    // comparison in Rotate from ever matching.
    j.key = src->colorKey & (f == 1 ? 0xFFu : (f <= 4 ? 0xFFFFu : 0xFFFFFFu));
    j.mask = TE_PixelFormatHalfMask(f);
    switch (TE_PixelFormatBytes(f)) {
    case 1: Rotate<1>(j); break;
    case 2: Rotate<2>(j); break;
    case 3: Rotate<3>(j); break;
    default: Rotate<4>(j); break;
    }
    Unlock();
    return TARROW_OK;
}
