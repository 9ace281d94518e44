#include "graphics/TarrowGraphicsExt_GLES2.h"

#include <math.h>

#include <GLES2/gl2.h>

#include "graphics/TarrowSurface.h"

namespace {

inline float Channel(uint32_t color, int shift) { return (float)((color >> shift) & 0xFF) / 255.0f; }

// r, g, b, a of an 0xAARRGGBB colour into out[0..3].
void ToFloats(uint32_t color, float* out)
{
    out[0] = Channel(color, 16);
    out[1] = Channel(color, 8);
    out[2] = Channel(color, 0);
    out[3] = Channel(color, 24);
}

// A W x H quad from its top left (x, y) in device coordinates, in fan order.
void QuadCorners(float x, float y, float W, float H, float corners[8])
{
    const float c[8] = { x, y, x, y - H, x + W, y - H, x + W, y };
    for (int i = 0; i < 8; i++) corners[i] = c[i];
}

// The source rectangle's texture coordinates in fan order, mirrored by flags.
void MirroredUV(const CTarrowFloatRect& s, int flags, float uv[8])
{
    const float sl = (flags & TARROW_BLIT_MIRROR_X) ? s.right : s.left;
    const float sr = (flags & TARROW_BLIT_MIRROR_X) ? s.left : s.right;
    const float tt = (flags & TARROW_BLIT_MIRROR_Y) ? s.bottom : s.top;
    const float tb = (flags & TARROW_BLIT_MIRROR_Y) ? s.top : s.bottom;
    const float c[8] = { sl, tt, sl, tb, sr, tb, sr, tt };
    for (int i = 0; i < 8; i++) uv[i] = c[i];
}

}

// Helpers

int CTarrowGraphicsExt_GLES2::IsDrawableSource(CTarrowSurface* src)
{
    return src && src->GetRendererType() == 0 && src->texture != 0;
}

const CTarrowFloatRect* CTarrowGraphicsExt_GLES2::ToRelativeRect(const CTarrowRect* in, CTarrowFloatRect* out)
{
    if (!in) return nullptr;
    out->left = ToRelativeX(in->left);
    out->top = ToRelativeY(in->top);
    out->right = ToRelativeX(in->right);
    out->bottom = ToRelativeY(in->bottom);
    return out;
}

const CTarrowFloatRect* CTarrowGraphicsExt_GLES2::ToSourceRect(CTarrowSurface* src, const CTarrowRect* in,
                                                              CTarrowFloatRect* out)
{
    if (!in || !src) return nullptr;
    out->left = src->ToRelativeX(in->left);
    out->top = src->ToRelativeY(in->top);
    out->right = src->ToRelativeX(in->right);
    out->bottom = src->ToRelativeY(in->bottom);
    return out;
}

void CTarrowGraphicsExt_GLES2::SetBlendForFlags(int flags)
{
    if (flags & TARROW_BLIT_HALF) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
    } else if (flags & TARROW_BLIT_PREMULTIPLIED) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
}

void CTarrowGraphicsExt_GLES2::BeginDraw(uint32_t program)
{
    glUseProgram(program);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
}

void CTarrowGraphicsExt_GLES2::EndDraw()
{
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

// Centring works in whole pixels, so that an odd-sized image still lands on
// pixel boundaries: left = (viewport width >> 1) - (width >> 1).
float CTarrowGraphicsExt_GLES2::CentredX(float deviceWidth)
{
    const int w = (int)lroundf(deviceWidth * (float)viewportWidth * 0.5f);
    return 2.0f * ToRelativeX((viewportWidth >> 1) - (w >> 1)) - 1.0f;
}

float CTarrowGraphicsExt_GLES2::CentredY(float deviceHeight)
{
    const int h = (int)lroundf(deviceHeight * (float)viewportHeight * 0.5f);
    return 1.0f - 2.0f * ToRelativeY((viewportHeight >> 1) - (h >> 1));
}

void CTarrowGraphicsExt_GLES2::PlaceQuad(float x, float y, float W, float H, const CTarrowFloatRect& s, int flags,
                                         float corners[8], float uv[8])
{
    if (flags & TARROW_BLIT_CENTER_X) x = CentredX(W);
    if (flags & TARROW_BLIT_CENTER_Y) y = CentredY(H);
    QuadCorners(x, y, W, H, corners);
    MirroredUV(s, flags, uv);
}

void CTarrowGraphicsExt_GLES2::PlaceSourceQuad(const float pos[2], CTarrowSurface* src,
                                               const CTarrowFloatRect* srcRect, int flags, float corners[8],
                                               float uv[8])
{
    const float w = 2.0f * ToRelativeX(src->desc.width);
    const float h = 2.0f * ToRelativeY(src->desc.height);
    const CTarrowFloatRect s = srcRect ? *srcRect : CTarrowFloatRect{ 0.0f, 0.0f, 1.0f, 1.0f };
    PlaceQuad(2.0f * pos[0] - 1.0f, 1.0f - 2.0f * pos[1], w * (s.right - s.left), h * (s.bottom - s.top), s, flags,
              corners, uv);
}

// corners and uv: top left, bottom left, bottom right, top right (a fan).
void CTarrowGraphicsExt_GLES2::DrawTexturedQuad(uint32_t texture, const float corners[8], const float uv[8],
                                                int flags)
{
    float* v = (float*)quadBuffer.Lock(0);
    if (!v) return;   // no quad buffer: not initialised, or shut down
    for (int i = 0; i < 4; i++) {
        v[i * 5 + 0] = corners[i * 2];
        v[i * 5 + 1] = corners[i * 2 + 1];
        v[i * 5 + 2] = 0.0f;
        v[i * 5 + 3] = uv[i * 2];
        v[i * 5 + 4] = uv[i * 2 + 1];
    }
    quadBuffer.Unlock();

    BeginDraw(quadProgram);
    SetBlendForFlags(flags);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    quadBuffer.Bind();
    glEnableVertexAttribArray(quadPosition);
    glVertexAttribPointer(quadPosition, 3, GL_FLOAT, GL_FALSE, quadBuffer.stride, (const void*)0);
    glEnableVertexAttribArray(quadUV);
    glVertexAttribPointer(quadUV, 2, GL_FLOAT, GL_FALSE, quadBuffer.stride, (const void*)12);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableVertexAttribArray(quadPosition);
    glDisableVertexAttribArray(quadUV);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EndDraw();
}

// The rectangle's quad (null: the viewport) with a colour per corner:
// colors holds r, g, b, a for top left, bottom left, bottom right, top right.
void CTarrowGraphicsExt_GLES2::DrawFlatQuad(const CTarrowFloatRect* rect, const float colors[16])
{
    const CTarrowFloatRect r = rect ? *rect : CTarrowFloatRect{ 0.0f, 0.0f, 1.0f, 1.0f };
    const float x0 = 2.0f * r.left - 1.0f, x1 = 2.0f * r.right - 1.0f;
    const float y0 = 1.0f - 2.0f * r.top, y1 = 1.0f - 2.0f * r.bottom;
    const float xy[8] = { x0, y0, x0, y1, x1, y1, x1, y0 };
    float v[4 * 7];
    for (int i = 0; i < 4; i++) {
        v[i * 7 + 0] = xy[i * 2];
        v[i * 7 + 1] = xy[i * 2 + 1];
        v[i * 7 + 2] = 0.0f;
        for (int c = 0; c < 4; c++) v[i * 7 + 3 + c] = colors[i * 4 + c];
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(flatPosition);
    glVertexAttribPointer(flatPosition, 3, GL_FLOAT, GL_FALSE, 28, v);
    glEnableVertexAttribArray(flatColor);
    glVertexAttribPointer(flatColor, 4, GL_FLOAT, GL_FALSE, 28, v + 3);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableVertexAttribArray(flatPosition);
    glDisableVertexAttribArray(flatColor);
}

// Clear

int CTarrowGraphicsExt_GLES2::Clear(uint32_t color, CTarrowRect* rect)
{
    if (rect && (rect->left >= rect->right || rect->top >= rect->bottom)) return TARROW_OK;
    glClearColor(Channel(color, 16), Channel(color, 8), Channel(color, 0), Channel(color, 24));
    if (!rect) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return TARROW_OK;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect->left, viewportHeight - rect->bottom, rect->right - rect->left, rect->bottom - rect->top);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RestoreScissor();
    return TARROW_OK;
}

int CTarrowGraphicsExt_GLES2::ClearRelative(uint32_t color, const CTarrowFloatRect* rect)
{
    if (!rect) return Clear(color, nullptr);
    CTarrowRect r = { (int)((float)viewportWidth * rect->left), (int)((float)viewportHeight * rect->top),
                            (int)((float)viewportWidth * rect->right),
                            (int)((float)viewportHeight * rect->bottom) };
    return Clear(color, &r);
}

// Blits

int CTarrowGraphicsExt_GLES2::Blit(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int flags)
{
    if (!src) return TARROW_ERR_ARGUMENT;
    const float pos[2] = { ToRelativeX(x), ToRelativeY(y) };
    CTarrowFloatRect s;
    return BlitRelative(pos, src, ToSourceRect(src, srcRect, &s), flags);
}

int CTarrowGraphicsExt_GLES2::BlitRelative(const float pos[2], CTarrowSurface* src,
                                           const CTarrowFloatRect* srcRect, int flags)
{
    if (!IsDrawableSource(src)) return TARROW_ERR_ARGUMENT;
    float corners[8], uv[8];
    PlaceSourceQuad(pos, src, srcRect, flags, corners, uv);
    DrawTexturedQuad(src->texture, corners, uv, flags);
    return TARROW_OK;
}

int CTarrowGraphicsExt_GLES2::StretchBlit(const CTarrowRect* dst, CTarrowSurface* src, const CTarrowRect* srcRect,
                                          int flags)
{
    if (!src) return TARROW_ERR_ARGUMENT;
    CTarrowFloatRect d, s;
    return StretchBlitRelative(ToRelativeRect(dst, &d), src, ToSourceRect(src, srcRect, &s), flags);
}

int CTarrowGraphicsExt_GLES2::StretchBlitRelative(const CTarrowFloatRect* dst, CTarrowSurface* src,
                                                  const CTarrowFloatRect* srcRect, int flags)
{
    if (!IsDrawableSource(src)) return TARROW_ERR_ARGUMENT;
    const CTarrowFloatRect d = dst ? *dst : CTarrowFloatRect{ 0.0f, 0.0f, 1.0f, 1.0f };
    const CTarrowFloatRect s = srcRect ? *srcRect : CTarrowFloatRect{ 0.0f, 0.0f, 1.0f, 1.0f };
    float corners[8], uv[8];
    PlaceQuad(2.0f * d.left - 1.0f, 1.0f - 2.0f * d.top, 2.0f * (d.right - d.left), 2.0f * (d.bottom - d.top), s,
              flags, corners, uv);
    DrawTexturedQuad(src->texture, corners, uv, flags);
    return TARROW_OK;
}

int CTarrowGraphicsExt_GLES2::StretchBlitTransformed(const CTarrowFloatRect* dst, const CTarrowMatrix4* transform,
                                                     CTarrowSurface* src, const CTarrowFloatRect* srcRect,
                                                     int flags)
{
    const CTarrowFloatRect d = TransformedRect(dst, transform);
    return StretchBlitRelative(&d, src, srcRect, flags);
}

int CTarrowGraphicsExt_GLES2::BlitRotated(int x, int y, CTarrowSurface* src, float angle, int size, int flags)
{
    if (!src) return TARROW_ERR_ARGUMENT;
    const int larger = src->desc.width > src->desc.height ? src->desc.width : src->desc.height;
    const float scale = larger > 0 ? (float)size / (float)larger : 0.0f;
    const float pos[2] = { ToRelativeX(x), ToRelativeY(y) };
    return BlitRotatedRelative(pos, src, angle, scale, flags);
}

int CTarrowGraphicsExt_GLES2::BlitRotatedRelative(const float pos[2], CTarrowSurface* src, float angle,
                                                  float size, int flags)
{
    if (!IsDrawableSource(src)) return TARROW_ERR_ARGUMENT;
    // Half extents in pixels, rotated about the centre with y pointing up
    // (a positive angle turns counter-clockwise on the screen).
    const float a = (float)src->desc.width * size * 0.5f;
    const float b = (float)src->desc.height * size * 0.5f;
    const float c = cosf(angle), s = sinf(angle);
    const float sx = 2.0f / (float)viewportWidth, sy = 2.0f / (float)viewportHeight;
    float cx = 2.0f * pos[0] - 1.0f + a * sx;
    float cy = 1.0f - 2.0f * pos[1] - b * sy;
    if (flags & TARROW_BLIT_CENTER_X) cx = 2.0f * pos[0] - 1.0f;
    if (flags & TARROW_BLIT_CENTER_Y) cy = 1.0f - 2.0f * pos[1];
    const float local[8] = { -a, b, -a, -b, a, -b, a, b };
    float corners[8];
    for (int i = 0; i < 4; i++) {
        const float px = local[i * 2], py = local[i * 2 + 1];
        corners[i * 2] = cx + (px * c - py * s) * sx;
        corners[i * 2 + 1] = cy + (px * s + py * c) * sy;
    }
    float uv[8];
    MirroredUV(CTarrowFloatRect{ 0.0f, 0.0f, 1.0f, 1.0f }, flags, uv);
    DrawTexturedQuad(src->texture, corners, uv, flags);
    glDisable(GL_BLEND);
    return TARROW_OK;
}

int CTarrowGraphicsExt_GLES2::BlitRasterOp(int, int, CTarrowSurface*, const CTarrowRect*, int, int)
{
    return TARROW_ERR_UNSUPPORTED;
}

int CTarrowGraphicsExt_GLES2::BlitRasterOpRelative(const float*, CTarrowSurface*, const CTarrowFloatRect*, int,
                                                   int)
{
    return TARROW_ERR_UNSUPPORTED;
}

// Tinted blits

int CTarrowGraphicsExt_GLES2::BlitTintedRGBARelative(const float pos[2], CTarrowSurface* src,
                                                     const CTarrowFloatRect* srcRect, float r, float g, float b,
                                                     float a, int flags)
{
    if (!IsDrawableSource(src)) return TARROW_ERR_ARGUMENT;
    float corners[8], uv[8];
    PlaceSourceQuad(pos, src, srcRect, flags, corners, uv);
    const float color[4] = { r, g, b, a };
    float v[4 * 8];
    for (int i = 0; i < 4; i++) {
        v[i * 8 + 0] = corners[i * 2];
        v[i * 8 + 1] = corners[i * 2 + 1];
        v[i * 8 + 2] = uv[i * 2];
        v[i * 8 + 3] = uv[i * 2 + 1];
        for (int c = 0; c < 4; c++) v[i * 8 + 4 + c] = color[c];
    }
    BeginDraw(tintProgram);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, src->texture);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(tintPosition);
    glVertexAttribPointer(tintPosition, 2, GL_FLOAT, GL_FALSE, 32, v);
    glEnableVertexAttribArray(tintUV);
    glVertexAttribPointer(tintUV, 2, GL_FLOAT, GL_FALSE, 32, v + 2);
    glEnableVertexAttribArray(tintColor);
    glVertexAttribPointer(tintColor, 4, GL_FLOAT, GL_FALSE, 32, v + 4);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableVertexAttribArray(tintPosition);
    glDisableVertexAttribArray(tintUV);
    glDisableVertexAttribArray(tintColor);
    glDisable(GL_BLEND);
    EndDraw();
    return TARROW_OK;
}

int CTarrowGraphicsExt_GLES2::BlitTintedRGBA(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int r,
                                             int g, int b, int a, int flags)
{
    if (!src) return TARROW_ERR_ARGUMENT;
    const float pos[2] = { ToRelativeX(x), ToRelativeY(y) };
    CTarrowFloatRect s;
    return BlitTintedRGBARelative(pos, src, ToSourceRect(src, srcRect, &s), (float)r / 255.0f,
                                  (float)g / 255.0f, (float)b / 255.0f, (float)a / 255.0f, flags);
}

int CTarrowGraphicsExt_GLES2::BlitTinted(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int r,
                                         int g, int b, int flags)
{
    return BlitTintedRGBA(x, y, src, srcRect, r, g, b, 255, flags);
}

int CTarrowGraphicsExt_GLES2::BlitTintedRelative(const float pos[2], CTarrowSurface* src,
                                                 const CTarrowFloatRect* srcRect, float r, float g, float b,
                                                 int flags)
{
    return BlitTintedRGBARelative(pos, src, srcRect, r, g, b, 1.0f, flags);
}

int CTarrowGraphicsExt_GLES2::BlitTintedGrey(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect,
                                             int grey, int flags)
{
    return BlitTintedRGBA(x, y, src, srcRect, grey, grey, grey, grey, flags);
}

int CTarrowGraphicsExt_GLES2::BlitTintedGreyRelative(const float pos[2], CTarrowSurface* src,
                                                     const CTarrowFloatRect* srcRect, float grey, int flags)
{
    return BlitTintedRGBARelative(pos, src, srcRect, grey, grey, grey, grey, flags);
}

// Fills

// Target x alpha (byColor 0) or target x colour (byColor 1); blending stays on.
int CTarrowGraphicsExt_GLES2::FillMultiply(const CTarrowFloatRect* rect, float r, float g, float b, float a,
                                           int byColor)
{
    const float colors[16] = { r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a };
    BeginDraw(flatProgram);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, byColor ? GL_SRC_COLOR : GL_SRC_ALPHA);
    DrawFlatQuad(rect, colors);
    EndDraw();
    return TARROW_OK;
}

int CTarrowGraphicsExt_GLES2::FillRGBARelative(const CTarrowFloatRect* rect, float r, float g, float b, float a)
{
    return FillMultiply(rect, r, g, b, a, 0);
}

int CTarrowGraphicsExt_GLES2::FillRGBA(const CTarrowRect* rect, int r, int g, int b, int a)
{
    CTarrowFloatRect f;
    return FillRGBARelative(ToRelativeRect(rect, &f), (float)r / 255.0f, (float)g / 255.0f, (float)b / 255.0f,
                            (float)a / 255.0f);
}

int CTarrowGraphicsExt_GLES2::FillRGBRelative(const CTarrowFloatRect* rect, float r, float g, float b)
{
    return FillMultiply(rect, r, g, b, 1.0f, 1);
}

int CTarrowGraphicsExt_GLES2::FillRGB(const CTarrowRect* rect, int r, int g, int b)
{
    CTarrowFloatRect f;
    return FillRGBRelative(ToRelativeRect(rect, &f), (float)r / 255.0f, (float)g / 255.0f, (float)b / 255.0f);
}

int CTarrowGraphicsExt_GLES2::FillGreyRelative(const CTarrowFloatRect* rect, float grey)
{
    return FillRGBARelative(rect, grey, grey, grey, grey);
}

int CTarrowGraphicsExt_GLES2::FillGrey(const CTarrowRect* rect, int grey)
{
    return FillRGBA(rect, grey, grey, grey, grey);
}

int CTarrowGraphicsExt_GLES2::FillGradientRelative(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                                   const CTarrowFloatRect* rect)
{
    float colors[16];
    ToFloats(c1, colors);        // top left
    ToFloats(c4, colors + 4);    // bottom left
    ToFloats(c3, colors + 8);    // bottom right
    ToFloats(c2, colors + 12);   // top right
    BeginDraw(flatProgram);
    glDisable(GL_BLEND);
    DrawFlatQuad(rect, colors);
    EndDraw();
    return TARROW_OK;
}

int CTarrowGraphicsExt_GLES2::FillGradient(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                           const CTarrowRect* rect)
{
    CTarrowFloatRect f;
    return FillGradientRelative(c1, c2, c3, c4, ToRelativeRect(rect, &f));
}

// Lines

int CTarrowGraphicsExt_GLES2::DrawLine(int x1, int y1, int x2, int y2, uint32_t color1, uint32_t color2)
{
    const float p1[2] = { ToRelativeX(x1), ToRelativeY(y1) };
    const float p2[2] = { ToRelativeX(x2), ToRelativeY(y2) };
    return DrawLineRelative(p1, p2, color1, color2);
}

// The ends sit on pixel centres, so a line along a row or column covers that
// row or column (on pixel edges the rasteriser may drop or shift it).
int CTarrowGraphicsExt_GLES2::DrawLineRelative(const float p1[2], const float p2[2], uint32_t color1,
                                               uint32_t color2)
{
    const float hx = 1.0f / (float)viewportWidth, hy = 1.0f / (float)viewportHeight;
    float v[2 * 7];
    v[0] = 2.0f * p1[0] - 1.0f + hx;
    v[1] = 1.0f - 2.0f * p1[1] - hy;
    v[2] = 0.0f;
    ToFloats(color1, v + 3);
    v[7] = 2.0f * p2[0] - 1.0f + hx;
    v[8] = 1.0f - 2.0f * p2[1] - hy;
    v[9] = 0.0f;
    ToFloats(color2, v + 10);
    BeginDraw(flatProgram);
    glDisable(GL_BLEND);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (flatPosition >= 0) {
        glEnableVertexAttribArray(flatPosition);
        glVertexAttribPointer(flatPosition, 3, GL_FLOAT, GL_FALSE, 28, v);
    }
    if (flatColor >= 0) {
        glEnableVertexAttribArray(flatColor);
        glVertexAttribPointer(flatColor, 4, GL_FLOAT, GL_FALSE, 28, v + 3);
    }
    glDrawArrays(GL_LINES, 0, 2);
    if (flatPosition >= 0) glDisableVertexAttribArray(flatPosition);
    if (flatColor >= 0) glDisableVertexAttribArray(flatColor);
    EndDraw();
    return TARROW_OK;
}
