// Software fills, gradients and lines of the surface.
#include "graphics/TarrowSurface.h"

#include <string.h>

#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowSurfacePixels.h"
#include "graphics/TarrowSurfaceSpans.h"

namespace {

// These work in 64 bits because the line code compares row and column numbers that may lie far
// outside int range before clipping.
inline int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }
inline int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }
// Turns 16.16 fixed point into a whole column, rounding down. Plain division rounds toward zero
// and would fold the column left of the surface into column 0. Here -1 gives -((1 + 65535) /
// 65536) = -1, and -65536 also gives -1.
inline int64_t FloorShift16(int64_t v) { return v >= 0 ? v / 65536 : -((-v + 65535) / 65536); }

// Writes n pixels, not bytes, of the already packed value v. The default case takes whatever is
// not 1 to 5 as 32-bit, so callers must have checked the format first.
void FillRow(TarrowPixelFormat f, uint8_t* row, int n, uint32_t v)
{
    switch (f) {
    case 1: memset(row, (int)(v & 0xFF), (size_t)n); break;
    case 2: case 3: case 4: TE_SpanFill16((uint16_t*)row, n, (uint16_t)v); break;
    case 5: TE_SpanFill24(row, n, v); break;
    default: TE_SpanFill32((uint32_t*)row, n, v); break;
    }
}

// Exchanges bits 16-23 with bits 0-7 and keeps the other two bytes: 0x11223344 becomes 0x11443322.
uint32_t SwapRedBlue(uint32_t c)
{
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16);
}

// Readies s for drawing through the span operations (palette, 565 and the two
// 32-bit orders): 0 when it may draw, the surface marked written; otherwise
// the result to return, TARROW_ERR_EMPTY without pixels or badFormat.
int BeginSpanDraw(CTarrowSurface* s, int badFormat)
{
    if (!s->pixels) {
        return TARROW_ERR_EMPTY;
    }
    const TarrowPixelFormat f = s->desc.format;
    if (!TE_SpanChannelFormat(f)) {
        return badFormat;
    }
    // This comes after both tests, so a refused draw leaves lockMode as it was. A caller that gets
    // 0 goes on to write and must finish with Unlock.
    s->lockMode = 0;
    return 0;
}

}

// Paints the whole surface or rect with one colour, ignoring the surface's clip, unlike the other
// drawing methods here. The rect is handled before the pixel and format tests, so one that misses
// gives TARROW_OK even on a surface without pixels.
int CTarrowSurface::Clear(uint32_t color, CTarrowRect* rect)
{
    const int w = desc.width, h = desc.height;
    CTarrowRect r = { 0, 0, w, h };
    if (rect) {
        // A rect wholly past an edge returns with its values unchanged. One that just touches an
        // edge, such as left == w, gets through, is clamped to zero width and is then dropped by
        // the IsEmpty test.
        if (rect->left > w || rect->top > h || rect->bottom < 0 || rect->right < 0) {
            return TARROW_OK;
        }
        // Clamped in place: the caller reads back what was cleared.
        rect->left = rect->left > 0 ? rect->left : 0;
        rect->top = rect->top > 0 ? rect->top : 0;
        rect->right = rect->right < w ? rect->right : w;
        rect->bottom = rect->bottom < h ? rect->bottom : h;
        r = *rect;
        if (r.IsEmpty()) {
            return TARROW_OK;
        }
    }
    if (!pixels) {
        return TARROW_ERR_EMPTY;
    }
    const TarrowPixelFormat f = desc.format;
    if (!TE_IsPixelFormat(f)) {
        return TARROW_ERR_BAD_FORMAT;
    }
    lockMode = 0;
    const int bpp = TE_PixelFormatBytes(f);
    const uint8_t a = (uint8_t)(color >> 24);
    // Colour 0 on the whole surface writes zero bytes without packing, so format 1 stores index 0
    // whatever the inverse table holds. It goes row by row, leaving any padding between w * bpp
    // and the pitch alone.
    if (!rect && color == 0) {
        for (int y = 0; y < h; y++) {
            memset(pixels + (size_t)y * desc.pitch, 0, (size_t)w * bpp);
        }
        if (alphaPlane) {
            memset(alphaPlane, 0, (size_t)w * h);
        }
    } else {
        const uint32_t v = TE_SurfacePack(this, color);
        int n = r.right - r.left;
        int rows = r.bottom - r.top;
        // With no padding, consecutive rows are contiguous: 640 x 480 becomes one span of 307200
        // pixels. The product is tested in 64 bits because n must still fit an int. The alpha
        // plane has w bytes per row, so the merged n is right for it too.
        if (n == w && desc.pitch == w * bpp && (int64_t)n * rows <= INT32_MAX) {
            // Whole rows of a tight surface: one span.
            n *= rows;
            rows = 1;
        }
        for (int y = r.top; y < r.top + rows; y++) {
            FillRow(f, pixels + (size_t)y * desc.pitch + (size_t)r.left * bpp, n, v);
            if (alphaPlane) {
                // The alpha plane holds one byte per pixel and is addressed by width, not pitch.
                // It takes the colour's top byte, which not all pixel formats can store.
                memset(alphaPlane + (size_t)y * w + r.left, a, (size_t)n);
            }
        }
    }
    Unlock();
    return TARROW_OK;
}

// Despite the name, this scales the existing pixels by the three factors instead of painting over
// them. Factors are clamped to 0-255, and 255 for all three means no change, so that case returns
// before the surface is touched.
int CTarrowSurface::FillRGB(const CTarrowRect* rect, int r, int g, int b)
{
    r = TE_Clamp255(r);
    g = TE_Clamp255(g);
    b = TE_Clamp255(b);
    if (r == 255 && g == 255 && b == 255) {
        return TARROW_OK;
    }
    const CTarrowRect whole = { 0, 0, desc.width, desc.height };
    // The clipped area is a copy, so the caller's rect stays as it was, unlike in Clear.
    const CTarrowRect a = (rect ? *rect : whole).Intersect(TE_SurfaceDrawArea(this));
    if (a.IsEmpty()) {
        return TARROW_OK;
    }
    if (const int result = BeginSpanDraw(this, TARROW_ERR_BAD_FORMAT)) {
        return result;
    }
    const TarrowPixelFormat f = desc.format;
    const int bpp = TE_PixelFormatBytes(f);
    const int n = a.right - a.left;
    // A palette pixel has to be looked up as a colour, scaled, and mapped back to an index, hence
    // both tables; the other formats need neither.
    const uint32_t* palette = f == 1 ? TE_SurfacePalette(this) : nullptr;
    const uint8_t* inverse = f == 1 ? TE_SurfaceInverse(this) : nullptr;
    for (int y = a.top; y < a.bottom; y++) {
        uint8_t* row = pixels + (size_t)y * desc.pitch + (size_t)a.left * bpp;
        switch (f) {
        case 1: TE_SpanMultiply8(row, n, r, g, b, palette, inverse); break;
        case 4: TE_SpanMultiply565((uint16_t*)row, n, r, g, b); break;
        // Format 6 stores red and blue the other way round from format 7, so swapping the factors
        // lets one span function serve both: r, g, b of 255, 128, 0 are passed as 0, 128, 255.
        case 6: TE_SpanMultiply32((uint32_t*)row, n, b, g, r); break;
        default: TE_SpanMultiply32((uint32_t*)row, n, r, g, b); break;
        }
    }
    Unlock();
    return TARROW_OK;
}

int CTarrowSurface::FillGrey(const CTarrowRect* rect, int grey)
{
    return FillRGB(rect, grey, grey, grey);
}

// The corners run clockwise from the top left: c1 top left, c2 top right, c3 bottom right, c4
// bottom left. Each row takes its left colour from the c1 to c4 edge and its right colour from c2
// to c3, then blends across.
int CTarrowSurface::FillGradient(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, const CTarrowRect* rect)
{
    // Both 32-bit orders go through TE_SpanGradient32 below, so the difference between them is
    // settled here by exchanging red and blue in the corners.
    if (desc.format == TARROW_FORMAT_RGBA8888) {
        c1 = SwapRedBlue(c1);
        c2 = SwapRedBlue(c2);
        c3 = SwapRedBlue(c3);
        c4 = SwapRedBlue(c4);
    }
    const CTarrowRect g = rect ? *rect : CTarrowRect{ 0, 0, desc.width, desc.height };
    // Widened before subtracting, since right - left of extreme int coordinates would overflow.
    // The test below also guards the divisions by W and H.
    const int64_t W = (int64_t)g.right - g.left, H = (int64_t)g.bottom - g.top;
    if (W < 1 || H < 1) {
        return TARROW_OK;
    }
    // Only the clip's right and bottom edges bound the fill; columns and rows
    // from 0 up to its left and top edges are drawn too. (The clip is kept
    // inside the surface, so no write leaves the pixels.)
    const CTarrowRect area = TE_SurfaceDrawArea(this);
    const int64_t x0 = g.left > 0 ? g.left : 0;
    const int64_t n = (g.right < area.right ? g.right : area.right) - x0;
    if (n < 1 || area.bottom < g.top) {
        return TARROW_OK;
    }
    if (const int result = BeginSpanDraw(this, TARROW_ERR_BAD_FORMAT)) {
        return result;
    }
    const TarrowPixelFormat f = desc.format;
    // Channels in fixed point as c x 65535, written as value >> 16 (so 255
    // comes out as 254); the row steps are computed once.
    int64_t left[3], right[3], stepLeft[3], stepRight[3];
    for (int c = 0; c < 3; c++) {
        const int shift = 16 - 8 * c;
        const int64_t a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF, cc = (c3 >> shift) & 0xFF,
                      d = (c4 >> shift) & 0xFF;
        left[c] = a * 65535;
        right[c] = b * 65535;
        // Dividing by H, not H - 1, leaves the last row one step short of the bottom colour. From
        // 0 to 255 over 100 rows the step is 167114, so row 50 gives 127 and row 99 gives 252.
        stepLeft[c] = (d - a) * 65535 / H;
        stepRight[c] = (cc - b) * 65535 / H;
    }
    const int bpp = TE_PixelFormatBytes(f);
    const uint8_t* inverse = f == 1 ? TE_SurfaceInverse(this) : nullptr;
    // Rows above 0 are skipped, their colours advanced all at once.
    const int64_t skipped = g.top < 0 ? (-(int64_t)g.top < H ? -(int64_t)g.top : H) : 0;
    for (int c = 0; c < 3; c++) {
        left[c] += skipped * stepLeft[c];
        right[c] += skipped * stepRight[c];
    }
    // Starting at skipped keeps g.top + k at 0 or above. If the whole rect lies above the surface,
    // skipped equals H and no row is drawn.
    for (int64_t k = skipped; k < H && g.top + k < area.bottom; k++) {
        // The row starts at the left colour in column x0, stepping by the
        // difference over the full width W.
        int64_t step[3];
        for (int c = 0; c < 3; c++) {
            step[c] = (right[c] - left[c]) / W;
        }
        uint8_t* row = pixels + (size_t)(g.top + k) * desc.pitch + (size_t)x0 * bpp;
        switch (f) {
        case 1: TE_SpanGradient8(row, (int)n, left[0], left[1], left[2], step[0], step[1], step[2], inverse); break;
        case 4:
            TE_SpanGradient565((uint16_t*)row, (int)n, left[0], left[1], left[2], step[0], step[1], step[2]);
            break;
        default: TE_SpanGradient32(row, (int)n, left[0], left[1], left[2], step[0], step[1], step[2]); break;
        }
        for (int c = 0; c < 3; c++) {
            left[c] += stepLeft[c];
            right[c] += stepRight[c];
        }
    }
    Unlock();
    return TARROW_OK;
}

// Walks the line by rows. Row k covers the columns from x to x + stepX, so a flat line is one long
// run and a steep one has a pixel per row. From (0,0) to (3,1) there are 2 rows and stepX is
// 98304: row 0 fills column 0, row 1 columns 1 and 2.
int CTarrowSurface::DrawLine(int x1, int y1, int x2, int y2, uint32_t color1, uint32_t color2)
{
    const CTarrowRect area = TE_SurfaceDrawArea(this);
    if ((x1 < area.left && x2 < area.left) || (y1 < area.top && y2 < area.top) ||
        (x1 > area.right && x2 > area.right) || (y1 > area.bottom && y2 > area.bottom)) {
        return TARROW_OK;
    }
    // Passing TARROW_OK as the format result makes a line on an unsupported format a silent no-op,
    // where the fills report TARROW_ERR_BAD_FORMAT.
    if (const int result = BeginSpanDraw(this, TARROW_OK)) {
        return result;
    }
    const TarrowPixelFormat f = desc.format;
    // Counts both end rows, so it is at least 1 and the divisions by count below cannot divide by
    // zero.
    const int64_t count = (y2 >= y1 ? (int64_t)y2 - y1 : (int64_t)y1 - y2) + 1;
    const int dir = y2 >= y1 ? 1 : -1;
    const int64_t stepX = ((int64_t)x2 - x1) * 65536 / count;
    // Only the rows inside the clip are walked.
    int64_t k0, k1;
    if (dir > 0) {
        k0 = Max64(0, (int64_t)area.top - y1);
        k1 = Min64(count - 1, (int64_t)area.bottom - 1 - y1);
    } else {
        // For an upward line k grows as y falls, so the bottom edge sets the first row. With y1 =
        // 10 and area.bottom = 8, k0 is 3 and drawing starts at y = 7.
        k0 = Max64(0, (int64_t)y1 - (area.bottom - 1));
        k1 = Min64(count - 1, (int64_t)y1 - area.top);
    }
    const int bpp = TE_PixelFormatBytes(f);
    const bool solid = color1 == color2;
    const uint32_t packed = TE_SurfacePack(this, color1);
    const uint8_t* inverse = f == 1 ? TE_SurfaceInverse(this) : nullptr;
    int64_t ch[3], chStep[3];
    for (int c = 0; c < 3; c++) {
        const int shift = 16 - 8 * c;
        const int64_t a = (color1 >> shift) & 0xFF, b = (color2 >> shift) & 0xFF;
        ch[c] = a << 16;
        chStep[c] = (b - a) * 65536 / count;
    }
    for (int64_t k = k0; k <= k1; k++) {
        const int64_t y = (int64_t)y1 + dir * k;
        // Computed from k instead of accumulated, so rows cut off by the clip do not shift the
        // remaining ones.
        const int64_t x = (int64_t)x1 * 65536 + k * stepX;
        int64_t xa = FloorShift16(x), xb = FloorShift16(x + stepX);
        if (xa > xb) {
            const int64_t t = xa;
            xa = xb;
            xb = t;
        }
        // A step that stays within one column still draws that pixel, which keeps steep lines
        // unbroken and makes len below at least 1.
        if (xa == xb) {
            xb = xa + 1;
        }
        const int64_t ca = Max64(xa, area.left), cb = Min64(xb, area.right);
        if (ca >= cb) {
            continue;
        }
        uint8_t* row = pixels + (size_t)y * desc.pitch;
        if (solid) {
            FillRow(f, row + (size_t)ca * bpp, (int)(cb - ca), packed);
            continue;
        }
        const int64_t len = xb - xa;
        int64_t runStart[3], runStep[3];
        for (int c = 0; c < 3; c++) {
            runStep[c] = chStep[c] / len;
            // Columns cut off on the left still advance the colour: with xa = -5 and ca = 0 the
            // run starts five steps in, so clipping does not move the gradient.
            runStart[c] = ch[c] + k * chStep[c] + (ca - xa) * runStep[c];
        }
        for (int64_t cx = ca; cx < cb; cx++) {
            uint32_t v[3];
            for (int c = 0; c < 3; c++) {
                v[c] = (uint32_t)(runStart[c] + (cx - ca) * runStep[c]);
            }
            uint8_t* p = row + (size_t)cx * bpp;
            switch (f) {
            case 1: {
                // Shifting the 16.16 value by 20 leaves the top 4 bits of the channel. Colour 255,
                // 128, 0 gives 15, 8, 0 and index 0xF80. The cap at 15 keeps the index inside the
                // 4096-entry table.
                const uint32_t r4 = (v[0] >> 20) > 15 ? 15 : v[0] >> 20;
                const uint32_t g4 = (v[1] >> 20) > 15 ? 15 : v[1] >> 20;
                const uint32_t b4 = (v[2] >> 20) > 15 ? 15 : v[2] >> 20;
                *p = inverse[(r4 << 8) | (g4 << 4) | b4];
                break;
            }
            case 4: {
                // Five bits for red and blue, six for green: 255, 128, 0 gives 31, 32, 0, stored
                // as 0xFC00.
                const uint32_t r5 = (v[0] >> 19) > 31 ? 31 : v[0] >> 19;
                const uint32_t g6 = (v[1] >> 18) > 63 ? 63 : v[1] >> 18;
                const uint32_t b5 = (v[2] >> 19) > 31 ? 31 : v[2] >> 19;
                TE_WritePixelValue(4, p, (r5 << 11) | (g6 << 5) | b5);
                break;
            }
            case 6:
                // The alpha of the colours is not interpolated: a gradient pixel's alpha byte is 0.
                TE_WritePixelValue(6, p, ((v[0] >> 16) << 16) | ((v[1] >> 16) << 8) | (v[2] >> 16));
                break;
            default:
                // Written byte by byte, so red comes first in memory on any processor.
                p[0] = (uint8_t)(v[0] >> 16);
                p[1] = (uint8_t)(v[1] >> 16);
                p[2] = (uint8_t)(v[2] >> 16);
                p[3] = 0;
                break;
            }
        }
    }
    Unlock();
    return TARROW_OK;
}
