/*
 * Draws the 2D operations: clears, blits, tinted blits, fills, gradients and lines. Pixel
 * coordinates become relative ones (0 to 1, y down), and these become device coordinates (-1 to 1,
 * y up). Plain, stretched and rotated blits go to QueueQuad and reach GL in Flush; the other
 * drawing operations call BeginDraw, which flushes the queue first, and then draw from arrays on
 * the stack. Both paths set GL through the cached setters, so a direct GL call on cached state
 * must also update `state`. Operations record in leaveBlend the blending that InvalidateState
 * later hands over.
 */
#include "graphics/TarrowGraphicsExt_GLES2.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <GLES2/gl2.h>

#include "graphics/TarrowSurface.h"

namespace {

inline float Channel(uint32_t color, int shift) { return (float)((color >> shift) & 0xFF) / 255.0f; }

// r, g, b, a of an 0xAARRGGBB colour into out[0..3].
void ToFloats(uint32_t color, float* out)
{
    // For example 0xFF800040 gives about 0.502, 0, 0.251, 1: alpha sits in the top byte but goes
    // last.
    out[0] = Channel(color, 16);
    out[1] = Channel(color, 8);
    out[2] = Channel(color, 0);
    out[3] = Channel(color, 24);
}

// A W x H quad from its top left (x, y) in device coordinates, in fan order.
void QuadCorners(float x, float y, float W, float H, float corners[8])
{
    // Top left, bottom left, bottom right, top right runs counter-clockwise with y up, which makes
    // the quad front-facing. If just one of W and H is negative, the winding turns round and
    // culling drops the quad.
    const float c[8] = { x, y, x, y - H, x + W, y - H, x + W, y };
    for (int i = 0; i < 8; i++) corners[i] = c[i];
}

// The source rectangle's texture coordinates in fan order, mirrored by flags.
void MirroredUV(const CTarrowFloatRect& s, int flags, float uv[8])
{
    // Mirroring swaps texture edges and leaves the corners alone, since swapping corners would
    // reverse the winding. With u from 0.25 to 0.5 and MIRROR_X, the left corners get 0.5 and the
    // right ones 0.25.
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
    // The null test comes first because the others dereference src. Texture 0 is GL's name for no
    // texture.
    return src && src->GetRendererType() == 0 && src->texture != 0;
}

// Null passes through as null, which the relative forms take as the whole viewport. Otherwise the
// result is `out` itself and lives as long as the caller's variable.
const CTarrowFloatRect* CTarrowGraphicsExt_GLES2::ToRelativeRect(const CTarrowRect* in, CTarrowFloatRect* out)
{
    if (!in) return nullptr;
    out->left = ToRelativeX(in->left);
    out->top = ToRelativeY(in->top);
    out->right = ToRelativeX(in->right);
    out->bottom = ToRelativeY(in->bottom);
    return out;
}

// Divides by the source's size, not the viewport's, so the result can serve as texture
// coordinates. Null stands for the whole source.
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

int CTarrowGraphicsExt_GLES2::BlendForFlags(int flags)
{
    // HALF is tested first and wins when both flags are given.
    if (flags & TARROW_BLIT_HALF) return BLEND_MULTIPLY;
    if (flags & TARROW_BLIT_PREMULTIPLIED) return BLEND_PREMULTIPLIED;
    return BLEND_OFF;
}

void CTarrowGraphicsExt_GLES2::BlendFactors(int blend, uint32_t* source, uint32_t* destination)
{
    // GL computes source x first factor + target x second factor. Premultiplied: colour 0.3 with
    // alpha 0.5 over 0.8 gives 0.3 + 0.8 x 0.5 = 0.7. Multiply: 0.5 over 0.8 gives 0.4. The
    // default serves BLEND_FILL_COLOR, so BLEND_OFF must not be passed.
    switch (blend) {
    case BLEND_MULTIPLY: *source = GL_DST_COLOR; *destination = GL_ZERO; break;
    case BLEND_PREMULTIPLIED: *source = GL_ONE; *destination = GL_ONE_MINUS_SRC_ALPHA; break;
    case BLEND_FILL_ALPHA: *source = GL_ZERO; *destination = GL_SRC_ALPHA; break;
    default: *source = GL_ZERO; *destination = GL_SRC_COLOR; break;
    }
}

// Cached state

void CTarrowGraphicsExt_GLES2::ForgetState()
{
    // Makes no GL calls; it just sets values that match no request, so the next setter of each
    // kind goes through to GL. The enabled arrays are forgotten too, so any that should be off
    // must be disabled beforehand.
    state.program = ~0u;
    state.texture = ~0u;
    state.arrayBuffer = ~0u;
    state.elementBuffer = ~0u;
    state.attributes = 0;
    state.attributesKnown = 0;
    state.batchPointers = 0;
    state.blend = -1;
    state.blendFunction = -1;
    state.depthForDrawing = -1;
    state.unitZero = 0;
    state.culling = 0;
    dirty = 0;
}

void CTarrowGraphicsExt_GLES2::SetBlend(int blend)
{
    dirty = 1;
    // Turning blending off keeps blendFunction, as GL keeps the factors: premultiplied, off,
    // premultiplied again costs a disable and an enable but no second glBlendFunc.
    if (blend == BLEND_OFF) {
        if (state.blend != BLEND_OFF) glDisable(GL_BLEND);
        state.blend = BLEND_OFF;
        return;
    }
    // From one blending to another GL_BLEND is already on, so just the factors change.
    if (state.blend < 0 || state.blend == BLEND_OFF) glEnable(GL_BLEND);
    state.blend = blend;
    if (state.blendFunction == blend) return;
    uint32_t source, destination;
    BlendFactors(blend, &source, &destination);
    glBlendFunc(source, destination);
    state.blendFunction = blend;
}

void CTarrowGraphicsExt_GLES2::SetDepthForDrawing(int drawing)
{
    dirty = 1;
    // The unknown value -1 equals neither 0 nor 1, so the first call after ForgetState sets both
    // the test and the mask.
    if (state.depthForDrawing == drawing) return;
    if (drawing) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
    state.depthForDrawing = drawing;
}

void CTarrowGraphicsExt_GLES2::UseProgram(uint32_t program)
{
    dirty = 1;
    if (state.program == program) return;
    glUseProgram(program);
    state.program = program;
}

void CTarrowGraphicsExt_GLES2::BindTexture(uint32_t texture)
{
    dirty = 1;
    // The unit is settled before the early return: glBindTexture acts on the active unit, and
    // state.texture describes unit 0.
    if (!state.unitZero) {
        glActiveTexture(GL_TEXTURE0);
        state.unitZero = 1;
    }
    if (state.texture == texture) return;
    glBindTexture(GL_TEXTURE_2D, texture);
    state.texture = texture;
}

void CTarrowGraphicsExt_GLES2::BindArrayBuffer(uint32_t buffer)
{
    dirty = 1;
    if (state.arrayBuffer == buffer) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    state.arrayBuffer = buffer;
}

void CTarrowGraphicsExt_GLES2::BindElementBuffer(uint32_t buffer)
{
    dirty = 1;
    if (state.elementBuffer == buffer) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    state.elementBuffer = buffer;
}

uint32_t CTarrowGraphicsExt_GLES2::AttributeBit(int location)
{
    // An attribute the linked program lacks has location -1. It yields an empty mask here instead
    // of an undefined negative shift.
    return location >= 0 && location < MAX_ATTRIBUTES ? 1u << location : 0u;
}

// Enables the arrays of `mask` and disables those the renderer enabled for
// other programs. Arrays that other code left on are not the renderer's to
// change: they stay as they are unless a program of the renderer uses them.
void CTarrowGraphicsExt_GLES2::EnableAttributes(uint32_t mask)
{
    dirty = 1;
    // With arrays 0 and 1 on and a mask for 0 and 2, array 0 is left alone, 1 is disabled and 2
    // enabled. An unknown array in the mask is enabled regardless, and from then on counts as the
    // renderer's.
    for (int i = 0; i < MAX_ATTRIBUTES; i++) {
        const uint32_t bit = 1u << i;
        const int known = (state.attributesKnown & bit) != 0;
        const int on = (state.attributes & bit) != 0;
        if (mask & bit) {
            if (!known || !on) glEnableVertexAttribArray((GLuint)i);
            state.attributes |= bit;
            state.attributesKnown |= bit;
        } else if (known && on) {
            glDisableVertexAttribArray((GLuint)i);
            state.attributes &= ~bit;
        }
    }
}

void CTarrowGraphicsExt_GLES2::SetClientPointer(int location, int size, int stride, const float* data)
{
    if (location < 0) return;
    // With buffer 0 bound GL takes `data` as an address in client memory; with a buffer bound it
    // would be an offset into it. The memory has to stay valid until the draw call, which is what
    // reads it.
    BindArrayBuffer(0);
    glVertexAttribPointer((GLuint)location, size, GL_FLOAT, GL_FALSE, stride, data);
    // This location no longer points into the queue's buffer, so Flush has to specify it again.
    state.batchPointers &= ~AttributeBit(location);
}

// The frame of every drawing operation: the queued blits drawn first (Flush
// empties the queue before it comes here), its program, depth test and writes
// off, its blending, exactly its vertex arrays on, culling as Init set it.
void CTarrowGraphicsExt_GLES2::BeginDraw(uint32_t program, int blend, uint32_t attributes)
{
    Flush();
    // Nothing here turns culling off again, so the flag holds until ForgetState.
    if (!state.culling) {
        glEnable(GL_CULL_FACE);
        state.culling = 1;
    }
    UseProgram(program);
    SetDepthForDrawing(1);
    SetBlend(blend);
    EnableAttributes(attributes);
}

void CTarrowGraphicsExt_GLES2::InvalidateState()
{
    // Comes first because queued blits belong before whatever the caller is about to do, and
    // because drawing them may itself set `dirty`.
    Flush();
    // When nothing was set since the last call, GL is already as it was handed over, and a
    // repeated call costs no state changes.
    if (dirty && programIds.count > 0) {
        SetBlend(leaveBlend);
        SetDepthForDrawing(0);
        BindTexture(0);
        // Has to precede ForgetState: afterwards the renderer would not know which arrays it had
        // enabled and would leave them on.
        EnableAttributes(0);
        BindArrayBuffer(0);
        BindElementBuffer(0);
    }
    ForgetState();
}

// The queue

int CTarrowGraphicsExt_GLES2::CreateBatchBuffers()
{
    // Makes a repeated call replace the old buffers instead of leaking them.
    ReleaseBatchBuffers();
    GLuint names[2] = { 0, 0 };
    glGenBuffers(2, names);
    batchBuffer = names[0];
    indexBuffer = names[1];
    if (!batchBuffer || !indexBuffer) {
        ReleaseBatchBuffers();
        return TARROW_ERR_MEMORY;
    }
    // Each quad as the fan's two triangles: (0, 1, 2) and (0, 2, 3).
    uint16_t indices[BATCH_QUADS * 6];
    // Quad 2 starts at vertex 8 and gets 8, 9, 10 and 8, 10, 11. The 256 quads use 1024 vertices,
    // so the highest index, 1023, fits in 16 bits. The pattern does not depend on the quads'
    // contents, so it is uploaded once.
    for (int q = 0; q < BATCH_QUADS; q++) {
        const uint16_t b = (uint16_t)(q * 4);
        const uint16_t t[6] = { b, (uint16_t)(b + 1), (uint16_t)(b + 2), b, (uint16_t)(b + 2), (uint16_t)(b + 3) };
        memcpy(indices + q * 6, t, sizeof t);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // The binds above bypass BindElementBuffer, so the cache is told the result by hand.
    state.elementBuffer = 0;
    return TARROW_OK;
}

void CTarrowGraphicsExt_GLES2::ReleaseBatchBuffers()
{
    // Blits still queued are dropped, not drawn.
    batchQuads = runCount = 0;
    // Deleting a bound buffer unbinds it, and GL may hand out the same name again. A stale cache
    // entry would then match the new buffer and its bind would be skipped. The names are compared
    // here, before they are zeroed below.
    if (state.arrayBuffer == batchBuffer) state.arrayBuffer = ~0u;
    if (state.elementBuffer == indexBuffer) state.elementBuffer = ~0u;
    state.batchPointers = 0;
    GLuint names[2] = { batchBuffer, indexBuffer };
    if (names[0] || names[1]) glDeleteBuffers(2, names);
    batchBuffer = indexBuffer = 0;
}

// corners and uv: top left, bottom left, bottom right, top right (a fan).
// `leave`: the blending the blit leaves for whatever follows it.
void CTarrowGraphicsExt_GLES2::QueueQuad(uint32_t texture, const float corners[8], const float uv[8], int blend,
                                         int leave)
{
    if (!batchBuffer) return;   // not initialised, or shut down
    // Has to come before `last` is taken, since Flush empties the runs. A run holds at least one
    // quad, so this limit also keeps `runs` from overflowing.
    if (batchQuads == BATCH_QUADS) Flush();
    SRun* last = runCount > 0 ? &runs[runCount - 1] : nullptr;
    // Just the newest run can grow, which keeps the drawing order: textures A, A, B, A make runs
    // of 2, 1 and 1 quads. Joining the last A to the first run would draw it beneath B.
    if (last && last->texture == texture && last->blend == blend) {
        last->quads++;
    } else {
        // Only the texture's name is stored; its pixels are read at the flush, so an upload made
        // before then would change this blit.
        runs[runCount++] = SRun{ texture, blend, batchQuads, 1 };
    }
    float* v = batch + batchQuads * 16;
    for (int i = 0; i < 4; i++) {
        v[i * 4 + 0] = corners[i * 2];
        v[i * 4 + 1] = corners[i * 2 + 1];
        v[i * 4 + 2] = uv[i * 2];
        v[i * 4 + 3] = uv[i * 2 + 1];
    }
    batchQuads++;
    leaveBlend = leave;
}

// One upload for the queue, then one draw per run, in order.
void CTarrowGraphicsExt_GLES2::Flush()
{
    // Runs even when the queue is empty, so operations that queue nothing are checked too.
    if (stateCheck) (this->*stateCheck)();
    if (batchQuads == 0) return;
    // The counts are copied and zeroed before BeginDraw, because BeginDraw calls Flush: the inner
    // call then finds an empty queue and returns instead of recursing without end.
    const int quads = batchQuads;
    batchQuads = 0;
    const int count = runCount;
    runCount = 0;
    const uint32_t attributes = AttributeBit(quadPosition) | AttributeBit(quadUV);
    BeginDraw(quadProgram, runs[0].blend, attributes);
    BindArrayBuffer(batchBuffer);
    // Replaces the buffer's storage, at 64 bytes a quad, so the driver need not wait for draws
    // still using the old contents. The buffer's name stays, so pointers set earlier remain valid.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(quads * 16 * sizeof(float)), batch, GL_STREAM_DRAW);
    // Must follow BindArrayBuffer, as glVertexAttribPointer captures the buffer bound at that
    // moment. Skipped while both arrays still point into the queue's buffer.
    if ((state.batchPointers & attributes) != attributes) {
        // The position attribute takes (x, y); GL fills in z = 0.
        glVertexAttribPointer((GLuint)quadPosition, 2, GL_FLOAT, GL_FALSE, 16, (const void*)0);
        glVertexAttribPointer((GLuint)quadUV, 2, GL_FLOAT, GL_FALSE, 16, (const void*)8);
        state.batchPointers |= attributes;
    }
    BindElementBuffer(indexBuffer);
    for (int r = 0; r < count; r++) {
        SetBlend(runs[r].blend);
        BindTexture(runs[r].texture);
        // The last argument is a byte offset into the index buffer: a run starting at quad 3
        // begins at 3 x 6 x 2 = 36. Its indices already name the right vertices, so the pointers
        // stay put between runs.
        glDrawElements(GL_TRIANGLES, runs[r].quads * 6, GL_UNSIGNED_SHORT,
                       (const void*)(uintptr_t)(runs[r].first * 6 * sizeof(uint16_t)));
    }
}

// Centring works in whole pixels, so that an odd-sized image still lands on
// pixel boundaries: left = (viewport width >> 1) - (width >> 1).
float CTarrowGraphicsExt_GLES2::CentredX(float deviceWidth)
{
    // Converts back to pixels, rounding because the product may fall just below a whole number. A
    // 101 pixel image in a viewport of 800 starts at 400 - 50 = 350.
    const int w = (int)lroundf(deviceWidth * (float)viewportWidth * 0.5f);
    return 2.0f * ToRelativeX((viewportWidth >> 1) - (w >> 1)) - 1.0f;
}

float CTarrowGraphicsExt_GLES2::CentredY(float deviceHeight)
{
    // As in CentredX, but the result is the top edge, so y is flipped: 51 rows in a viewport of
    // 480 start at row 240 - 25 = 215.
    const int h = (int)lroundf(deviceHeight * (float)viewportHeight * 0.5f);
    return 1.0f - 2.0f * ToRelativeY((viewportHeight >> 1) - (h >> 1));
}

void CTarrowGraphicsExt_GLES2::PlaceQuad(float x, float y, float W, float H, const CTarrowFloatRect& s, int flags,
                                         float corners[8], float uv[8])
{
    // Centring replaces the given coordinate entirely, so the caller's position along that axis
    // has no effect.
    if (flags & TARROW_BLIT_CENTER_X) x = CentredX(W);
    if (flags & TARROW_BLIT_CENTER_Y) y = CentredY(H);
    QuadCorners(x, y, W, H, corners);
    MirroredUV(s, flags, uv);
}

void CTarrowGraphicsExt_GLES2::PlaceSourceQuad(const float pos[2], CTarrowSurface* src,
                                               const CTarrowFloatRect* srcRect, int flags, float corners[8],
                                               float uv[8])
{
    // The device size of the whole source at one texel per pixel, then scaled by the part shown:
    // 64 pixels in a viewport of 640 give 0.2, and the left half of them 0.1. src is dereferenced,
    // so callers check it first.
    const float w = 2.0f * ToRelativeX(src->desc.width);
    const float h = 2.0f * ToRelativeY(src->desc.height);
    const CTarrowFloatRect s = srcRect ? *srcRect : CTarrowFloatRect{ 0.0f, 0.0f, 1.0f, 1.0f };
    PlaceQuad(2.0f * pos[0] - 1.0f, 1.0f - 2.0f * pos[1], w * (s.right - s.left), h * (s.bottom - s.top), s, flags,
              corners, uv);
}

// The rectangle's quad (null: the viewport) with a colour per corner:
// colors holds r, g, b, a for top left, bottom left, bottom right, top right.
void CTarrowGraphicsExt_GLES2::DrawFlatQuad(const CTarrowFloatRect* rect, const float colors[16], int blend)
{
    if (!batchBuffer) return;   // not initialised, or shut down
    BeginDraw(flatProgram, blend, AttributeBit(flatPosition) | AttributeBit(flatColor));
    const CTarrowFloatRect r = rect ? *rect : CTarrowFloatRect{ 0.0f, 0.0f, 1.0f, 1.0f };
    const float x0 = 2.0f * r.left - 1.0f, x1 = 2.0f * r.right - 1.0f;
    // Relative y runs down and device y up: a top of 0.25 becomes 0.5.
    const float y0 = 1.0f - 2.0f * r.top, y1 = 1.0f - 2.0f * r.bottom;
    const float xy[8] = { x0, y0, x0, y1, x1, y1, x1, y0 };
    // Seven floats a vertex (x, y, z, r, g, b, a) make the stride of 28 bytes, with the colour
    // starting at float 3. The array lives on the stack, which suffices because glDrawArrays reads
    // client memory before it returns.
    float v[4 * 7];
    for (int i = 0; i < 4; i++) {
        v[i * 7 + 0] = xy[i * 2];
        v[i * 7 + 1] = xy[i * 2 + 1];
        v[i * 7 + 2] = 0.0f;
        for (int c = 0; c < 4; c++) v[i * 7 + 3 + c] = colors[i * 4 + c];
    }
    SetClientPointer(flatPosition, 3, 28, v);
    SetClientPointer(flatColor, 4, 28, v + 3);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

// Clear

int CTarrowGraphicsExt_GLES2::Clear(uint32_t color, CTarrowRect* rect)
{
    // An empty or inverted rectangle clears nothing and leaves the queue waiting.
    if (rect && (rect->left >= rect->right || rect->top >= rect->bottom)) return TARROW_OK;
    // Blits made before the clear must land beneath it; drawn later they would reappear on top.
    Flush();
    SetDepthForDrawing(0);   // the depth buffer is cleared only while depth writes are on
    glClearColor(Channel(color, 16), Channel(color, 8), Channel(color, 0), Channel(color, 24));
    if (!rect) {
        // glClear obeys the scissor, so without a rectangle a clip set by SetClip still bounds the
        // clear. A rectangle takes the clip's place for this one call.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return TARROW_OK;
    }
    // The box's edges in 64 bits, kept within +-2^30 (far past any framebuffer, so the
    // same pixels are cleared) so that its width and height fit in an int.
    const auto edge = [](int64_t v) -> GLint {
        // The upper limit is one less than the lower one's size, so the widest box is 2^30 - 1 +
        // 2^30 = 2^31 - 1, the largest int.
        const int64_t limit = 1 << 30;
        return (GLint)(v < -limit ? -limit : (v > limit - 1 ? limit - 1 : v));
    };
    const GLint x0 = edge(rect->left), x1 = edge(rect->right);
    // GL counts rows from the bottom, so the rectangle's bottom becomes the lower edge: in a
    // viewport of 480, rows 10 to 30 become 450 to 470.
    const GLint y0 = edge((int64_t)viewportHeight - rect->bottom);
    const GLint y1 = edge((int64_t)viewportHeight - rect->top);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, x1 - x0, y1 - y0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without this, later drawing would stay confined to the cleared box.
    RestoreScissor();
    return TARROW_OK;
}

int CTarrowGraphicsExt_GLES2::ClearRelative(uint32_t color, const CTarrowFloatRect* rect)
{
    if (!rect) return Clear(color, nullptr);
    // The casts drop fractions: 0.25 of 799 is 199.75 and becomes 199. A rectangle thinner than a
    // pixel can end up empty, and then nothing is cleared.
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
    // The blending used is also the one left behind, unlike the rotated and tinted blits, which
    // leave it off.
    QueueQuad(src->texture, corners, uv, BlendForFlags(flags), BlendForFlags(flags));
    return TARROW_OK;
}

int CTarrowGraphicsExt_GLES2::StretchBlit(const CTarrowRect* dst, CTarrowSurface* src, const CTarrowRect* srcRect,
                                          int flags)
{
    if (!src) return TARROW_ERR_ARGUMENT;
    CTarrowFloatRect d, s;
    // A null dst stays null through the conversion and fills the viewport.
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
    QueueQuad(src->texture, corners, uv, BlendForFlags(flags), BlendForFlags(flags));
    return TARROW_OK;
}

int CTarrowGraphicsExt_GLES2::StretchBlitTransformed(const CTarrowFloatRect* dst, const CTarrowMatrix4* transform,
                                                     CTarrowSurface* src, const CTarrowFloatRect* srcRect,
                                                     int flags)
{
    // The transform acts on the rectangle before drawing, and the result is again four edges, so
    // the image stays upright.
    const CTarrowFloatRect d = TransformedRect(dst, transform);
    return StretchBlitRelative(&d, src, srcRect, flags);
}

int CTarrowGraphicsExt_GLES2::BlitRotated(int x, int y, CTarrowSurface* src, float angle, int size, int flags)
{
    if (!src) return TARROW_ERR_ARGUMENT;
    const int larger = src->desc.width > src->desc.height ? src->desc.width : src->desc.height;
    // A source of 200 x 100 with size 50 is scaled by 0.25 to 50 x 25. A source without extent
    // gets scale 0 instead of a division by zero.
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
    // Device units per pixel. They are applied after the rotation, because device units differ in
    // x and y unless the viewport is square, and rotating in them would skew the image.
    const float sx = 2.0f / (float)viewportWidth, sy = 2.0f / (float)viewportHeight;
    // The centre is the top-left corner plus half the size. With pos (0, 0), a 40 x 20 image and a
    // viewport of 400 x 200 it is (-0.9, 0.9). A centring flag makes pos itself the centre along
    // that axis.
    float cx = 2.0f * pos[0] - 1.0f + a * sx;
    float cy = 1.0f - 2.0f * pos[1] - b * sy;
    if (flags & TARROW_BLIT_CENTER_X) cx = 2.0f * pos[0] - 1.0f;
    if (flags & TARROW_BLIT_CENTER_Y) cy = 1.0f - 2.0f * pos[1];
    const float local[8] = { -a, b, -a, -b, a, -b, a, b };
    float corners[8];
    for (int i = 0; i < 4; i++) {
        const float px = local[i * 2], py = local[i * 2 + 1];
        // At a quarter turn the top-left corner (-a, b) goes to (-b, -a), the lower left. Rotation
        // keeps the winding, so the quad stays front-facing.
        corners[i * 2] = cx + (px * c - py * s) * sx;
        corners[i * 2 + 1] = cy + (px * s + py * c) * sy;
    }
    float uv[8];
    MirroredUV(CTarrowFloatRect{ 0.0f, 0.0f, 1.0f, 1.0f }, flags, uv);
    QueueQuad(src->texture, corners, uv, BlendForFlags(flags), BLEND_OFF);
    return TARROW_OK;
}

int CTarrowGraphicsExt_GLES2::BlitRasterOp(int, int, CTarrowSurface*, const CTarrowRect*, int, int)
{
    // Refused before the arguments are looked at; nothing is drawn or queued.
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
    // Arguments are checked before this point, so a bad source is reported even when nothing can
    // be drawn.
    if (!batchBuffer) return TARROW_OK;   // not initialised, or shut down
    // BeginDraw puts the queued blits on screen first, so this one lands over them. Blending is
    // premultiplied whatever the flags say; here they just centre and mirror.
    BeginDraw(tintProgram, BLEND_PREMULTIPLIED,
              AttributeBit(tintPosition) | AttributeBit(tintUV) | AttributeBit(tintColor));
    BindTexture(src->texture);
    // The vertex is x, y, u, v, r, g, b, a, or 32 bytes, hence the starts at floats 0, 2 and 4.
    // These pointers displace the queue's on any location the two programs share.
    SetClientPointer(tintPosition, 2, 32, v);
    SetClientPointer(tintUV, 2, 32, v + 2);
    SetClientPointer(tintColor, 4, 32, v + 4);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    leaveBlend = BLEND_OFF;
    return TARROW_OK;
}

int CTarrowGraphicsExt_GLES2::BlitTintedRGBA(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int r,
                                             int g, int b, int a, int flags)
{
    if (!src) return TARROW_ERR_ARGUMENT;
    const float pos[2] = { ToRelativeX(x), ToRelativeY(y) };
    CTarrowFloatRect s;
    // 255 maps to 1 and 128 to about 0.502; values outside 0 to 255 are passed on unclamped.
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
    // Grey goes into alpha as well, which keeps a premultiplied source consistent: 128 halves both
    // its colour and its coverage.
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
    // Both blendings have a source factor of zero, so the quad's colour is not added but scales
    // what is there: alpha 0.25 turns a target of 0.8 into 0.2.
    const int blend = byColor ? BLEND_FILL_COLOR : BLEND_FILL_ALPHA;
    DrawFlatQuad(rect, colors, blend);
    leaveBlend = blend;
    return TARROW_OK;
}

int CTarrowGraphicsExt_GLES2::FillRGBARelative(const CTarrowFloatRect* rect, float r, float g, float b, float a)
{
    // Only `a` affects the result, since the target is multiplied by source alpha; r, g and b are
    // weighted by zero.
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
    // Here the target's alpha is multiplied by the source's, so passing 1 keeps it unchanged.
    return FillMultiply(rect, r, g, b, 1.0f, 1);
}

int CTarrowGraphicsExt_GLES2::FillRGB(const CTarrowRect* rect, int r, int g, int b)
{
    CTarrowFloatRect f;
    return FillRGBRelative(ToRelativeRect(rect, &f), (float)r / 255.0f, (float)g / 255.0f, (float)b / 255.0f);
}

int CTarrowGraphicsExt_GLES2::FillGreyRelative(const CTarrowFloatRect* rect, float grey)
{
    // The grey that counts is the one passed as alpha; it scales the target's own alpha too.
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
    // The colours c1 to c4 go clockwise from the top left but the fan goes counter-clockwise, so
    // c4 and c2 change places. The fan splits along the diagonal from c1 to c3, where the other
    // two colours have no influence.
    ToFloats(c1, colors);        // top left
    ToFloats(c4, colors + 4);    // bottom left
    ToFloats(c3, colors + 8);    // bottom right
    ToFloats(c2, colors + 12);   // top right
    DrawFlatQuad(rect, colors, BLEND_OFF);
    leaveBlend = BLEND_OFF;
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
    // A pixel spans 2 / width in device units, so half of one is 1 / width: in a viewport of 640,
    // column 0 lies at -1 + 0.0015625. In y the half is subtracted because down is negative.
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
    if (!batchBuffer) return TARROW_OK;   // not initialised, or shut down
    BeginDraw(flatProgram, BLEND_OFF, AttributeBit(flatPosition) | AttributeBit(flatColor));
    SetClientPointer(flatPosition, 3, 28, v);
    SetClientPointer(flatColor, 4, 28, v + 3);
    // Culling applies to polygons only, so the line's direction does not matter to it.
    glDrawArrays(GL_LINES, 0, 2);
    leaveBlend = BLEND_OFF;
    return TARROW_OK;
}
