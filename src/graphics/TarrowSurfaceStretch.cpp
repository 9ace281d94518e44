// StretchBlit of the software surface: the box-filtered stretch and the row stretch.
#include "graphics/TarrowSurface.h"

#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowSurfaceOwner.h"

namespace {

bool IsEmpty(const CTarrowRect& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

CTarrowRect Intersect(const CTarrowRect& a, const CTarrowRect& b)
{
    CTarrowRect r;
    r.left = a.left > b.left ? a.left : b.left;
    r.top = a.top > b.top ? a.top : b.top;
    r.right = a.right < b.right ? a.right : b.right;
    r.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    return r;
}

// One row of the row stretch.
struct StretchRow {
    const uint8_t* src;        // source row at column L
    uint8_t* dst;              // target row at column left
    int srcWidth;              // negative: write the row mirrored
    int count;
    uint32_t key;
    const uint8_t* srcAlpha;   // source alpha-plane row at column L, or null
    uint8_t* dstAlpha;         // target alpha-plane row at column left, or null
};

enum RowOp { ROW_COPY, ROW_KEYED, ROW_ALPHA_PLANE, ROW_ALPHA_BYTE, ROW_BLEND32, ROW_BLEND565, ROW_BLEND8, ROW_NONE };

uint32_t KeyOf(TarrowPixelFormat f, uint32_t v)
{
    return (f == 6 || f == 7) ? (v & 0xFFFFFFu) : v;
}

void RunRow(RowOp op, TarrowPixelFormat f, const StretchRow& row, const uint32_t* palette, const uint8_t* inverse)
{
    const int bpp = TE_PixelFormatBytes(f);
    const bool mirror = row.srcWidth < 0;
    const int64_t w = mirror ? -(int64_t)row.srcWidth : row.srcWidth;
    const int64_t step = (w << 16) / row.count;
    for (int i = 0; i < row.count; i++) {
        const int index = (int)(((int64_t)i * step) >> 16);
        const int t = mirror ? row.count - 1 - i : i;
        const uint8_t* sp = row.src + (size_t)index * bpp;
        uint8_t* dp = row.dst + (size_t)t * bpp;
        const uint32_t s = TE_ReadPixelValue(f, sp);
        switch (op) {
        case ROW_COPY:
            TE_WritePixelValue(f, dp, s);
            break;
        case ROW_KEYED:
            if (KeyOf(f, s) != row.key) {
                TE_WritePixelValue(f, dp, s);
            }
            break;
        case ROW_ALPHA_PLANE:
            row.dstAlpha[t] = row.srcAlpha[index];
            break;
        case ROW_ALPHA_BYTE: {
            const uint32_t d = TE_ReadPixelValue(f, dp);
            TE_WritePixelValue(f, dp, (s & 0xFF000000u) | (d & 0x00FFFFFFu));
            break;
        }
        case ROW_BLEND32: {
            const uint32_t a = s >> 24;
            if (a == 0) {
                break;
            }
            const uint32_t d = TE_ReadPixelValue(f, dp);
            if (a == 255) {
                TE_WritePixelValue(f, dp, (s & 0x00FFFFFFu) | (d & 0xFF000000u));
                break;
            }
            uint32_t out = d & 0xFF000000u;
            for (int c = 0; c < 24; c += 8) {
                uint32_t v = ((s >> c) & 0xFF) + ((((d >> c) & 0xFF) * (255 - a)) >> 8);
                out |= (v > 255 ? 255 : v) << c;
            }
            TE_WritePixelValue(f, dp, out);
            break;
        }
        case ROW_BLEND565: {
            const uint32_t a = row.srcAlpha[index];
            if (a == 0) {
                break;
            }
            if (a == 255) {
                TE_WritePixelValue(f, dp, s);
                break;
            }
            const uint32_t d = TE_ReadPixelValue(f, dp);
            const uint32_t r5 = (s >> 11) + (((d >> 11) * (255 - a)) >> 8);
            const uint32_t g6 = ((s >> 5) & 0x3F) + ((((d >> 5) & 0x3F) * (255 - a)) >> 8);
            const uint32_t b5 = (s & 0x1F) + (((d & 0x1F) * (255 - a)) >> 8);
            TE_WritePixelValue(f, dp, ((r5 << 11) | (g6 << 5) | b5) & 0xFFFFu);
            break;
        }
        case ROW_BLEND8: {
            const uint32_t a = row.srcAlpha[index];
            if (a == 0) {
                break;
            }
            if (a == 255) {
                TE_WritePixelValue(f, dp, s);
                break;
            }
            const uint32_t S = palette ? palette[s & 0xFF] : 0, D = palette ? palette[*dp] : 0;
            uint32_t x[3];
            for (int c = 0; c < 3; c++) {
                const int shift = 16 - 8 * c;
                const uint32_t s4 = ((S >> shift) & 0xFF) >> 4, d4 = ((D >> shift) & 0xFF) >> 4;
                x[c] = s4 + ((d4 * (255 - a)) >> 8);
            }
            const uint32_t idx = ((x[0] << 8) | (x[1] << 4) | x[2]) & 0xFFF;
            *dp = inverse ? inverse[idx] : 0;
            break;
        }
        case ROW_NONE:
            return;
        }
    }
}

RowOp ChooseRowOp(TarrowPixelFormat f, int flags, const CTarrowSurface* src, const CTarrowSurface* dst)
{
    const bool srcPlane = src->alphaPlane != nullptr;
    const bool bothPlanes = srcPlane && dst->alphaPlane != nullptr;
    switch (f) {
    case 1: case 2: case 3: case 4:
        if (flags & TARROW_BLIT_COLORKEY) return ROW_KEYED;
        if ((flags & TARROW_BLIT_PREMULTIPLIED) && srcPlane) {
            return f == 1 ? ROW_BLEND8 : (f == 4 ? ROW_BLEND565 : ROW_NONE);
        }
        if ((flags & TARROW_BLIT_ALPHA_ONLY) && bothPlanes) return ROW_ALPHA_PLANE;
        return ROW_COPY;
    case 6: case 7:
        if (flags & TARROW_BLIT_COLORKEY) return ROW_KEYED;
        if (flags & TARROW_BLIT_PREMULTIPLIED) return ROW_BLEND32;
        if (flags & TARROW_BLIT_ALPHA_ONLY) return ROW_ALPHA_BYTE;
        return ROW_COPY;
    default:
        return ROW_NONE;
    }
}

}

int CTarrowSurface::StretchBlit(const CTarrowRect* dstRect, CTarrowSurface* src, const CTarrowRect* srcRect, int flags)
{
    if (!src) {
        return TARROW_ERR_ARGUMENT;
    }
    const CTarrowRect srcBounds = { 0, 0, src->desc.width, src->desc.height };
    CTarrowRect s = Intersect(srcRect ? *srcRect : srcBounds, srcBounds);
    CTarrowRect d = dstRect ? *dstRect : CTarrowRect{ 0, 0, desc.width, desc.height };
    if (IsEmpty(s) || IsEmpty(d)) {
        return TARROW_OK;
    }
    const int sw = s.right - s.left, sh = s.bottom - s.top;
    const int tw = d.right - d.left, th = d.bottom - d.top;
    if (sw == tw && sh == th) {
        return Blit(d.left, d.top, src, &s, flags);
    }
    const TarrowPixelFormat f = desc.format;
    if (!TE_IsPixelFormat(f)) {
        return TARROW_ERR_BAD_FORMAT;
    }
    lockMode = 0;
    src->lockMode = 0;

    // The area that may be written: the clip (or, with NOCLIP, the whole target).
    const CTarrowRect bounds = { 0, 0, desc.width, desc.height };
    const CTarrowRect area = (flags & TARROW_BLIT_NOCLIP) ? bounds : Intersect(clip, bounds);

    if ((flags & TARROW_BLIT_FILTER) && f != TARROW_FORMAT_PAL8) {
        // Each target pixel averages exactly the source pixels that its area covers.
        const CTarrowRect v = Intersect(d, area);
        if (IsEmpty(v) || !pixels) {
            return TARROW_OK;
        }
        const int bpp = TE_PixelFormatBytes(f);
        const bool ownAlpha = TE_PixelFormatHasAlpha(f);
        const uint8_t* inverse = f == 1 ? TE_OwnerInversePalette(owner) : nullptr;
        for (int y = v.top; y < v.bottom; y++) {
            const int64_t ry = y - d.top;
            const int j0 = s.top + (int)(ry * sh / th);
            const int j1 = s.top + (int)(((ry + 1) * sh + th - 1) / th);
            for (int x = v.left; x < v.right; x++) {
                const int64_t rx = x - d.left;
                const int k0 = s.left + (int)(rx * sw / tw);
                const int k1 = s.left + (int)(((rx + 1) * sw + tw - 1) / tw);
                uint32_t sum[4] = { 0, 0, 0, 0 };
                uint32_t n = 0;
                for (int j = j0; j < j1; j++) {
                    for (int k = k0; k < k1; k++) {
                        const uint32_t c = src->GetPixel(k, j);
                        sum[0] += c >> 24;
                        sum[1] += (c >> 16) & 0xFF;
                        sum[2] += (c >> 8) & 0xFF;
                        sum[3] += c & 0xFF;
                        n++;
                    }
                }
                uint32_t c = 0;
                if (n) {
                    for (int i = 0; i < 4; i++) {
                        const uint32_t avg = sum[i] / n;
                        c = (c << 8) | (avg > 255 ? 255 : avg);
                    }
                }
                uint8_t* p = pixels + (size_t)y * desc.pitch + (size_t)x * bpp;
                TE_WritePixelValue(f, p, TE_ARGBToPixelValue(f, c, inverse));
                if (!ownAlpha && alphaPlane) {
                    alphaPlane[(size_t)y * desc.width + x] = (uint8_t)(c >> 24);
                }
            }
        }
        lockMode = 0;
        Unlock();
        return TARROW_OK;
    }

    // Row stretch: the source is read in the target's format. 24-bit targets
    // have no row operation and take nothing.
    if (f == TARROW_FORMAT_RGB888) {
        return TARROW_OK;
    }
    if (src->desc.format != f) {
        return TARROW_ERR_BAD_FORMAT;
    }
    const float sx = (float)sw / (float)tw, sy = (float)sh / (float)th;
    const bool mx = (flags & TARROW_BLIT_MIRROR_X) != 0, my = (flags & TARROW_BLIT_MIRROR_Y) != 0;
    if (d.left < area.left) {
        const int cut = (int)((float)(area.left - d.left) * sx);
        if (mx) s.right -= cut; else s.left += cut;
        d.left = area.left;
    }
    if (d.right > area.right) {
        const int cut = (int)((float)(d.right - area.right) * sx);
        if (mx) s.left += cut; else s.right -= cut;
        d.right = area.right;
    }
    if (d.top < area.top) {
        const int cut = (int)((float)(area.top - d.top) * sy);
        if (my) s.bottom -= cut; else s.top += cut;
        d.top = area.top;
    }
    if (d.bottom > area.bottom) {
        const int cut = (int)((float)(d.bottom - area.bottom) * sy);
        if (my) s.top += cut; else s.bottom -= cut;
        d.bottom = area.bottom;
    }
    if (IsEmpty(s) || IsEmpty(d) || !pixels || !src->pixels) {
        return TARROW_OK;
    }
    const RowOp op = ChooseRowOp(f, flags, src, this);
    if (op == ROW_NONE) {
        return TARROW_OK;
    }
    const int bpp = TE_PixelFormatBytes(f);
    const uint32_t* palette = f == 1 ? TE_OwnerPalette(owner) : nullptr;
    const uint8_t* inverse = f == 1 ? TE_OwnerInversePalette(owner) : nullptr;
    const int rows = d.bottom - d.top;
    const int64_t stepY = ((int64_t)(s.bottom - s.top) << 16) / rows;
    StretchRow row;
    row.srcWidth = mx ? -(s.right - s.left) : (s.right - s.left);
    row.count = d.right - d.left;
    row.key = KeyOf(f, src->colorKey);
    for (int i = 0; i < rows; i++) {
        const int sy0 = (int)((((int64_t)s.top << 16) + i * stepY) >> 16);
        const int ty = my ? d.bottom - 1 - i : d.top + i;
        row.src = src->pixels + (size_t)sy0 * src->desc.pitch + (size_t)s.left * bpp;
        row.dst = pixels + (size_t)ty * desc.pitch + (size_t)d.left * bpp;
        row.srcAlpha = src->alphaPlane ? src->alphaPlane + (size_t)sy0 * src->desc.width + s.left : nullptr;
        row.dstAlpha = alphaPlane ? alphaPlane + (size_t)ty * desc.width + d.left : nullptr;
        RunRow(op, f, row, palette, inverse);
    }
    lockMode = 0;
    Unlock();
    if (src != this) {
        src->lockMode = 0;
        src->Unlock();
    }
    return TARROW_OK;
}
