/*
 * Keeps the state for drawing 3D meshes through GL ES 2 and projects points to viewport
 * coordinates on the CPU. Transforms are stored twice, as floats and as fixed point with 8
 * fractional bits, and IsFixed picks the set that the projection code uses. Both buffer draw calls
 * check their input and then pass through BeginDraw, which applies program, uniforms, depth and
 * blend state. Bezier patches are evaluated into scratch arrays that stay allocated between calls.
 * Init must come before drawing, because the GL extension is reached through the host it stores.
 */
#include "scene3d/Tarrow3DDevice.h"

#include <math.h>
#include <new>
#include <string.h>
#include <GLES2/gl2.h>

#include "core/TarrowMath.h"
#include "graphics/Tarrow3DVertexBuffer.h"
#include "graphics/TarrowGraphicsContext.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "graphics/TarrowSurface.h"
#include "scene3d/ITarrow3DDeviceHost.h"
#include "scene3d/Tarrow3DIndexBuffer.h"

namespace {

const float kHalfPi = 1.5707964f;

// The vertex-count limit of 16-bit patch indices.
const int kMaxPatchVertices = 65536;

// A kind not listed here is drawn as a triangle list.
GLenum PrimitiveMode(int kind)
{
    switch (kind) {
    case TARROW_PRIM_LINES: return GL_LINES;
    case TARROW_PRIM_LINE_STRIP: return GL_LINE_STRIP;
    case TARROW_PRIM_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    case TARROW_PRIM_TRIANGLE_FAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// 1 when every index of the buffer names one of count vertices.
bool IndicesFit(const CTarrow3DIndexBuffer* indices, uint32_t count)
{
    const uint8_t* p = indices->data;
    int width = indices->indexType == 0 ? 2 : 4;
    int32_t n = indices->indexCount;
    // Comes before the loop so that it does not read past the data: 100 bytes hold 50 16-bit
    // indices, and a count of 51 is refused.
    if (n > indices->byteSize / width) return false;
    for (int32_t i = 0; i < n; i++) {
        uint32_t v;
        if (width == 2) {
            uint16_t s;
            // memcpy reads the index from the byte array without needing alignment.
            memcpy(&s, p + (size_t)i * 2, 2);
            v = s;
        } else {
            memcpy(&v, p + (size_t)i * 4, 4);
        }
        if (v >= count) return false;
    }
    return true;
}

}  // namespace

// The fixed near and far planes are the float ones times 256: 1 gives 256 and 1000 gives 256000.
// No host is known yet, so the matrices are set directly and nothing is sent to GL.
CTarrow3DDevice::CTarrow3DDevice()
    : secondaryContext(nullptr), renderTarget(nullptr), vertexFormat(TARROW_VERTEX_NONE), flags(0),
      application(nullptr), scratchVertexCapacity(0), scratchIndices(nullptr), scratchIndexCapacity(0),
      scratchVertices(nullptr), fixedNear(256), fixedFar(256000), fixedHalfWidth(0), fixedHalfHeight(0),
      nearPlane(1.0f), farPlane(1000.0f), halfWidth(0), halfHeight(0), blending(0), viewportTop(0),
      viewportBottom(0), viewportLeft(0), viewportRight(0)
{
    for (int i = 0; i < 4; i++) {
        textures[i] = nullptr;
        stageOp[i] = i == 0 ? 1 : 0;
        stageCoordSet[i] = 0;
    }
    settings[0] = 2;
    settings[1] = 0;
    settings[2] = 4;
    world.SetIdentity();
    projection.SetPerspective(kHalfPi, 1.0f, 1.0f, 1000.0f);
    viewRotation.SetIdentity();
    viewTranslation.Set(0, 0, 0);
    fixedWorld.SetIdentity();
    fixedProjection.FromFloat(projection);
    fixedViewRotation.SetIdentity();
    fixedViewTranslation = CTarrowFixedVector3(0, 0, 0);
}

CTarrow3DDevice::~CTarrow3DDevice()
{
    ReleaseScratch();
}

CTarrow3DDevice* CTarrow3DDevice::New()
{
    return new (std::nothrow) CTarrow3DDevice();
}

int CTarrow3DDevice::Init(ITarrow3DDeviceHost* app, uint32_t newFlags)
{
    // Stored before anything else because SetTransform and SetMaterial look up the GL extension
    // through it. With a null host the other state stays as it was.
    application = app;
    if (!app) return TARROW_ERR_EMPTY;
    flags = newFlags;
    for (int i = 0; i < 4; i++) {
        textures[i] = nullptr;
        stageCoordSet[i] = 0;
        stageOp[i] = i == 0 ? 1 : 0;
    }
    CTarrowMatrix4 m;
    m.SetIdentity();
    SetTransform(TARROW_TRANSFORM_WORLD, &m);
    SetTransform(TARROW_TRANSFORM_CAMERA, &m);
    m.SetPerspective(kHalfPi, 1.0f, 1.0f, 1000.0f);
    SetTransform(TARROW_TRANSFORM_PROJECTION, &m);
    SetViewport(nullptr);
    settings[0] = 2;
    settings[1] = 0;
    // Makes GL calls when the host has an extension, so the GL context must be current during
    // Init.
    SetMaterial(nullptr);
    return TARROW_OK;
}

void CTarrow3DDevice::UpdateHalfExtents()
{
    if (IsFixed()) {
        // Only the half extents of the active mode are refreshed. A viewport 640 wide gives 320 <<
        // 8 = 81920 here and 320.0 in the float branch; a width of 641 gives the same 81920 but
        // 320.5. The shift is done unsigned because shifting a negative int left is not defined.
        fixedHalfWidth = (int32_t)((uint32_t)((viewportRight - viewportLeft) >> 1) << 8);
        fixedHalfHeight = (int32_t)((uint32_t)((viewportBottom - viewportTop) >> 1) << 8);
    } else {
        halfWidth = (float)(viewportRight - viewportLeft) * 0.5f;
        halfHeight = (float)(viewportBottom - viewportTop) * 0.5f;
    }
}

void CTarrow3DDevice::SetRenderTarget(ITarrowGraphicsContext* target)
{
    // A null or empty target is ignored and the previous one stays.
    if (!target || target->GetWidth() == 0 || target->GetHeight() == 0) return;
    renderTarget = target;
    // Resets the viewport to the whole target, so a smaller viewport has to be set after the
    // target.
    SetViewport(nullptr);
}

int CTarrow3DDevice::SetViewport(const CTarrowRect* rect)
{
    // The rectangle is stored unclipped, and no GL call is made here. Null means the whole render
    // target, or an empty viewport while there is none.
    if (rect) {
        viewportLeft = rect->left;
        viewportTop = rect->top;
        viewportRight = rect->right;
        viewportBottom = rect->bottom;
    } else {
        viewportLeft = viewportTop = 0;
        viewportRight = renderTarget ? renderTarget->GetWidth() : 0;
        viewportBottom = renderTarget ? renderTarget->GetHeight() : 0;
    }
    UpdateHalfExtents();
    return TARROW_OK;
}

void CTarrow3DDevice::GetViewport(CTarrowRect* out) const
{
    if (!out) return;
    out->left = viewportLeft;
    out->top = viewportTop;
    out->right = viewportRight;
    out->bottom = viewportBottom;
}

void CTarrow3DDevice::SetTransform(int kind, const CTarrowMatrix4* matrix)
{
    if (!matrix) return;
    CTarrowGraphicsExt_GLES2* ext = application ? application->GetGraphicsExt3D() : nullptr;
    if (kind == TARROW_TRANSFORM_WORLD) {
        world.Copy(*matrix);
        CTarrowFixedMatrix4 f;
        f.FromFloat(*matrix);
        // Stored transposed: the x translation moves from element 3 to element 12.
        // ProjectPointsFixed passes this matrix to TransformPoint, but multiplies the view, which
        // is not transposed, row by row itself.
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) fixedWorld.m[4 * r + c] = f.m[4 * c + r];
    } else if (kind == TARROW_TRANSFORM_CAMERA) {
        // The extension receives the camera's own matrix, while the device keeps the inverse,
        // which takes world points into camera space. Rotation and translation are split because
        // the projection code rotates first and then adds the translation.
        if (ext) ext->SetCameraMatrix(*matrix);
        viewRotation.Copy(*matrix);
        viewRotation.InvertRigid();
        viewTranslation.Set(viewRotation.m[3], viewRotation.m[7], viewRotation.m[11]);
        fixedViewRotation.FromFloat(viewRotation);
        fixedViewTranslation = CTarrowFixedVector3(TE_FloatToFixed(viewTranslation.x),
                                                   TE_FloatToFixed(viewTranslation.y),
                                                   TE_FloatToFixed(viewTranslation.z));
    } else if (kind == TARROW_TRANSFORM_PROJECTION) {
        if (ext) ext->SetProjectionMatrix(*matrix);
        projection.Copy(*matrix);
        fixedProjection.FromFloat(*matrix);
    }
}

void CTarrow3DDevice::SetMaterial(const CTarrow3DMaterial* source)
{
    // Lives until the end of the function, since source may point to it while the fields are
    // copied.
    CTarrow3DMaterial fallback;
    if (!source) {
        fallback.diffuse.Set(1, 1, 1, 1);
        fallback.ambient.Set(1, 1, 1, 1);
        fallback.specular.Set(0, 0, 0, 1);
        fallback.emissive.Set(0, 0, 0, 0);
        fallback.shininess = 0.0f;
        source = &fallback;
    }
    material.diffuse = source->diffuse;
    material.ambient = source->ambient;
    material.specular = source->specular;
    material.emissive = source->emissive;
    material.shininess = source->shininess;
    for (int i = 0; i < 4; i++) material.textures[i] = source->textures[i];
    if (!application || !application->GetGraphicsExt3D()) return;
    // As in Clear and BeginDraw, the extension's state is invalidated before GL is called
    // directly.
    application->GetGraphicsExt3D()->InvalidateState();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, material.textures[0] ? material.textures[0]->texture : 0);
    // Filters belong to the bound texture, so they are set after the bind. GL's default minifying
    // filter needs mipmaps, and a texture without them would not sample properly; GL_NEAREST works
    // with the base level alone.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void CTarrow3DDevice::SetTexture(int stage, CTarrowSurface* texture)
{
    // Stages outside 0 to 3 are ignored. No GL call happens here; BeginDraw looks at stage 0 to
    // choose between the textured and the untextured lit program.
    if (stage >= 0 && stage < 4) textures[stage] = texture;
}

CTarrowSurface* CTarrow3DDevice::GetTexture(int stage) const
{
    return stage >= 0 && stage < 4 ? textures[stage] : nullptr;
}

void CTarrow3DDevice::SetTextureStageOp(int stage, int value)
{
    if (stage >= 0 && stage < 4) stageOp[stage] = value;
}

int CTarrow3DDevice::GetTextureStageOp(int stage) const
{
    // -1 tells a bad stage from a stored value, as long as no one stores -1.
    return stage >= 0 && stage < 4 ? stageOp[stage] : -1;
}

void CTarrow3DDevice::SetTextureStageCoordSet(int stage, int value)
{
    if (stage >= 0 && stage < 4) stageCoordSet[stage] = value;
}

void CTarrow3DDevice::SetBlending(int enable)
{
    blending = enable ? 1 : 0;
}

void CTarrow3DDevice::SetVertexFormat(int format)
{
    if (format != vertexFormat) vertexFormat = format;
}

void CTarrow3DDevice::SetLight(int index, const CTarrow3DLight* light)
{
    // There are eight slots, but BeginDraw uses only the direction of light 0.
    if (index < 0 || index >= 8 || !light) return;
    lights[index].CopyFrom(light);
}

void CTarrow3DDevice::SetSetting(int index, int value)
{
    // Other indices are ignored, so the third setting cannot be changed through this call.
    if (index == 0 || index == 1) settings[index] = value;
}

int CTarrow3DDevice::Clear(uint32_t colour)
{
    if (CTarrowGraphicsExt_GLES2* ext = application ? application->GetGraphicsExt3D() : nullptr)
        ext->InvalidateState();
    // The colour is 0xAARRGGBB: 0x80FF0000 clears to red 1.0 with alpha 128 / 255, about 0.5.
    glClearColor((float)((colour >> 16) & 0xFF) / 255.0f, (float)((colour >> 8) & 0xFF) / 255.0f,
                 (float)(colour & 0xFF) / 255.0f, (float)(colour >> 24) / 255.0f);
    // glClear obeys the depth mask; with the mask off, the old depth values would remain.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return TARROW_OK;
}

// Prepares all GL state for one draw and leaves the vertex buffer bound for the caller, which
// unbinds it after drawing. The buffer must not be null. False means that there is no GL
// extension, and then nothing was changed.
bool CTarrow3DDevice::BeginDraw(CTarrow3DVertexBuffer* buffer)
{
    CTarrowGraphicsExt_GLES2* ext = application ? application->GetGraphicsExt3D() : nullptr;
    if (!ext) return false;
    ext->InvalidateState();
    SetVertexFormat(buffer->format);
    GLint program = 0;
    if (buffer->format == TARROW_VERTEX_XYZ_N_UV) {
        program = (GLint)(textures[0] ? ext->GetLitTexturedMeshProgram() : ext->GetLitMeshProgram());
        glUseProgram(program);
        CTarrowMatrix4 trans;
        trans.Multiply(ext->GetViewMatrix(), world);
        // GL ES 2 accepts only GL_FALSE for the transpose argument, so the elements go up in the
        // order they are stored. A uniform that the program lacks has location -1, which GL
        // ignores.
        glUniformMatrix4fv(glGetUniformLocation(program, "transMatrix"), 1, GL_FALSE, trans.m);
        glUniformMatrix4fv(glGetUniformLocation(program, "projMatrix"), 1, GL_FALSE, ext->GetProjectionMatrix().m);
        const CTarrowVector3& d = lights[0].direction;
        glUniform3f(glGetUniformLocation(program, "lightDirection"), d.x, d.y, d.z);
        const CTarrowColor& c = material.diffuse;
        glUniform4f(glGetUniformLocation(program, "materialColor"), c.r, c.g, c.b, c.a);
    } else {
        // Other vertex formats draw with whatever program is current, so the caller must have
        // chosen it and set its uniforms.
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    }
    // Attribute pointers refer to the buffer that is bound when they are set, so Bind comes first.
    buffer->Bind();
    buffer->BindAttributes((uint32_t)program);
    glEnable(GL_DEPTH_TEST);
    // Equal depth passes, so a second pass over the same geometry still shows.
    glDepthFunc(GL_LEQUAL);
    // Depth is written for blended meshes too, so what lies behind them has to be drawn earlier.
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    if (blending) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    return true;
}

int CTarrow3DDevice::DrawPrimitives(int kind, CTarrow3DVertexBuffer* buffer)
{
    if (!buffer) return TARROW_ERR_ARGUMENT;
    if (buffer->format >= 100 && buffer->format <= 104) return TARROW_ERR_UNSUPPORTED;
    // An empty buffer is a success with nothing drawn, and no GL state is touched.
    if (!buffer->data || buffer->count == 0) return TARROW_OK;
    if (!BeginDraw(buffer)) return TARROW_ERR_EMPTY;
    glDrawArrays(PrimitiveMode(kind), 0, (GLsizei)buffer->count);
    // While a buffer is bound, GL reads attribute pointers as offsets into it; unbinding keeps
    // later draws from client memory working.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return TARROW_OK;
}

int CTarrow3DDevice::DrawIndexedPrimitives(int kind, CTarrow3DVertexBuffer* vertices, CTarrow3DIndexBuffer* indices,
                                           int extra)
{
    (void)extra;
    if (!vertices || !indices) return TARROW_ERR_ARGUMENT;
    if (vertices->format >= 100 && vertices->format <= 104) return TARROW_ERR_UNSUPPORTED;
    if (!vertices->data || !indices->data || indices->indexCount <= 0) return TARROW_OK;
    // GL reads vertices by index; one past the buffer would be read from outside it.
    if (!IndicesFit(indices, vertices->count)) return TARROW_ERR_FORMAT;
    if (!BeginDraw(vertices)) return TARROW_ERR_EMPTY;
    indices->Bind();
    // With an index buffer bound, the last argument is a byte offset, here its start.
    glDrawElements(PrimitiveMode(kind), indices->indexCount, indices->GetGLType(), (const void*)0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return TARROW_OK;
}

int CTarrow3DDevice::DrawIndexedPrimitivesFromMemory(int kind, const void* vertices, int format, int vertexCount,
                                                     const uint16_t* indices, int indexCount, int extra)
{
    (void)kind;
    (void)vertices;
    (void)vertexCount;
    (void)indices;
    (void)indexCount;
    (void)extra;
    SetVertexFormat(format);
    return TARROW_ERR_UNSUPPORTED;
}

int CTarrow3DDevice::ReserveScratch(int columns, int rows)
{
    int64_t n = (int64_t)columns * rows;
    // Keeps 6 * n within the 32-bit index capacity.
    if (n < 0 || n > INT32_MAX / 6) return TARROW_ERR_MEMORY;
    // The arrays only grow and their old contents are dropped. If an allocation fails, its
    // capacity becomes 0, so the next call tries again.
    if (n > scratchVertexCapacity) {
        delete[] scratchVertices;
        scratchVertices = new (std::nothrow) TarrowScratchVertex[n];
        scratchVertexCapacity = scratchVertices ? (int32_t)n : 0;
        if (!scratchVertices) return TARROW_ERR_MEMORY;
    }
    // Six indices per vertex is more than a grid needs: 10 x 10 points reserve 600, while the 9 x
    // 9 cells use 486.
    if (6 * n > scratchIndexCapacity) {
        delete[] scratchIndices;
        scratchIndices = new (std::nothrow) uint16_t[6 * n];
        scratchIndexCapacity = scratchIndices ? (int32_t)(6 * n) : 0;
        if (!scratchIndices) return TARROW_ERR_MEMORY;
    }
    return TARROW_OK;
}

// Besides freeing the arrays, this clears the flags, the textures and the stage operations, so
// Init is needed before further use. Nulling the pointers allows repeated calls, and the
// destructor makes one too.
void CTarrow3DDevice::ReleaseScratch()
{
    delete[] scratchVertices;
    scratchVertices = nullptr;
    delete[] scratchIndices;
    scratchIndices = nullptr;
    scratchVertexCapacity = 0;
    scratchIndexCapacity = 0;
    flags = 0;
    for (int i = 0; i < 4; i++) {
        textures[i] = nullptr;
        stageOp[i] = 0;
    }
}

void CTarrow3DDevice::EvalBezier(const CTarrowVector3& p0, const CTarrowVector3& p1, const CTarrowVector3& p2,
                                 const CTarrowVector3& p3, float t, CTarrowVector3* out)
{
    if (!out) return;
    float u = 1.0f - t;
    float u3 = powf(u, 3.0f), u2 = powf(u, 2.0f), t2 = powf(t, 2.0f), t3 = powf(t, 3.0f);
    // The four weights add up to 1: t = 0 gives p0, t = 1 gives p3, and t = 0.5 weighs the points
    // 0.125, 0.375, 0.375 and 0.125.
    float w1 = 3.0f * t * u2, w2 = 3.0f * t2 * u;
    out->x = u3 * p0.x + w1 * p1.x + w2 * p2.x + t3 * p3.x;
    out->y = u3 * p0.y + w1 * p1.y + w2 * p2.y + t3 * p3.y;
    out->z = u3 * p0.z + w1 * p1.z + w2 * p2.z + t3 * p3.z;
}

void CTarrow3DDevice::EvalBezierPacked(const CTarrowVector3 q[4], float t, CTarrowVector3* out)
{
    EvalBezier(q[0], q[1], q[2], q[3], t, out);
}

int CTarrow3DDevice::TessellatePatch(const CTarrowVector3* const curves[16], int columns, int rows)
{
    // Two points per side are the least that the divisions by rows - 1 and columns - 1 allow.
    // 65536 vertices make 65535 the highest index, which still fits 16 bits.
    if (columns < 2 || rows < 2 || (int64_t)columns * rows > kMaxPatchVertices) return TARROW_ERR_ARGUMENT;
    int result = ReserveScratch(columns, rows);
    if (result != TARROW_OK) return result;
    for (int r = 0; r < rows; r++) {
        float t = (float)r / (float)(rows - 1);
        CTarrowVector3 q[4];
        // Each group of four control points is a curve evaluated at t. The four results control a
        // curve across the row, which the inner loop evaluates at s.
        for (int k = 0; k < 4; k++)
            EvalBezier(*curves[4 * k], *curves[4 * k + 1], *curves[4 * k + 2], *curves[4 * k + 3], t, &q[k]);
        for (int c = 0; c < columns; c++) {
            float s = (float)c / (float)(columns - 1);
            TarrowScratchVertex& v = scratchVertices[r * columns + c];
            EvalBezierPacked(q, s, &v.position);
            // The scratch memory is reused and normals are summed below, so they have to start at
            // zero.
            v.normal.Set(0, 0, 0);
            v.u = t;
            v.v = s;
        }
    }
    for (int r = 0; r + 1 < rows; r++)
        for (int c = 0; c + 1 < columns; c++) {
            // Corners of one cell: a and b on this row, d and cc on the next. With 4 columns, r =
            // 1 and c = 2 give a = 6, b = 7, d = 10, cc = 11, and the indices start at 6 * (1 * 3
            // + 2) = 30. The triangles are 6, 11, 7 and 6, 10, 11.
            int a = r * columns + c, b = a + 1, d = a + columns, cc = d + 1;
            uint16_t* e = scratchIndices + 6 * (r * (columns - 1) + c);
            const int order[6] = { a, cc, b, a, d, cc };
            // One normal serves both triangles and agrees with their winding. It is made unit
            // length before summing, so large cells do not outweigh small ones; a and cc occur in
            // both triangles and receive it twice.
            CTarrowVector3 n = CTarrowVector3::Cross(scratchVertices[d].position - scratchVertices[a].position,
                                                     scratchVertices[b].position - scratchVertices[a].position);
            n.Normalize();
            for (int k = 0; k < 6; k++) {
                e[k] = (uint16_t)order[k];
                scratchVertices[order[k]].normal += n;
            }
        }
    int n = columns * rows;
    // The sums become unit normals, smoothed over the cells that share a vertex.
    for (int i = 0; i < n; i++) scratchVertices[i].normal.Normalize();
    return DrawIndexedPrimitivesFromMemory(TARROW_PRIM_TRIANGLES, scratchVertices, TARROW_VERTEX_XYZ_N_UV, n,
                                           scratchIndices, 6 * (columns - 1) * (rows - 1), 0);
}

int CTarrow3DDevice::DrawBezierPatch(const CTarrowVector3 points[16], int columns, int rows)
{
    if (!points) return TARROW_ERR_ARGUMENT;
    const CTarrowVector3* curves[16];
    for (int i = 0; i < 16; i++) curves[i] = &points[i];
    return TessellatePatch(curves, columns, rows);
}

int CTarrow3DDevice::DrawIndexedBezierPatch(const CTarrowVector3* points, const uint16_t indices[16], int columns,
                                            int rows)
{
    if (!points || !indices) return TARROW_ERR_ARGUMENT;
    const CTarrowVector3* curves[16];
    // The number of points is not known here, so the caller must keep all 16 indices within the
    // array.
    for (int i = 0; i < 16; i++) curves[i] = &points[indices[i]];
    return TessellatePatch(curves, columns, rows);
}

void CTarrow3DDevice::ProjectStep(CTarrowVector3* v) const
{
    // The camera looks down -z, so points in front of it have a positive depth. Others are left as
    // they are, without the division.
    float depth = -v->z;
    if (depth > 0.0f) {
        // For x = 5, z = -10, a half width of 320 and a matrix element of 1, this gives 5 / 10 *
        // 320 = 160 pixels from the centre.
        float x = v->x / depth * (projection.m[0] * halfWidth);
        float y = v->y / depth * (projection.m[5] * halfHeight);
        // Depth is stored linearly, 0 at the near plane and 1 at the far plane, unlike the values
        // in GL's depth buffer. TestProjectedSize relies on this to recover the distance.
        v->Set(x, y, (depth - nearPlane) / (farPlane - nearPlane));
    }
}

void CTarrow3DDevice::ProjectStepFixed(CTarrowFixedVector3* v) const
{
    int32_t depth = -v->z;
    if (depth > 0) {
        // The quotient moves in steps of 1/256, so with a half width of 320 and a matrix element
        // of 1 the result moves in steps of 1.25 pixels.
        int32_t x = TE_FixedDiv(v->x, depth);
        int32_t y = TE_FixedDiv(v->y, depth);
        v->x = TE_FixedMul(fixedHalfWidth, TE_FixedMul(x, fixedProjection.m[0]));
        v->y = TE_FixedMul(fixedHalfHeight, TE_FixedMul(y, fixedProjection.m[5]));
        v->z = TE_FixedDiv(depth - fixedNear, fixedFar - fixedNear);
    }
}

int CTarrow3DDevice::ProjectPointsFixed(const CTarrowFixedVector3* in, CTarrowFixedVector3* out, int count)
{
    if (!IsFixed()) return TARROW_ERR_PLATFORM;
    if (!in || !out) return TARROW_ERR_ARGUMENT;
    const int32_t* V = fixedViewRotation.m;
    const CTarrowFixedVector3& T = fixedViewTranslation;
    for (int i = 0; i < count; i++) {
        // Copied before out is written, so in and out may be the same array, as ProjectPoints uses
        // it.
        CTarrowFixedVector3 p = in[i];
        fixedWorld.TransformPoint(p);
        CTarrowFixedVector3 v(TE_FixedMul(V[0], p.x) + TE_FixedMul(V[1], p.y) + TE_FixedMul(V[2], p.z) + T.x,
                              TE_FixedMul(V[4], p.x) + TE_FixedMul(V[5], p.y) + TE_FixedMul(V[6], p.z) + T.y,
                              TE_FixedMul(V[8], p.x) + TE_FixedMul(V[9], p.y) + TE_FixedMul(V[10], p.z) + T.z);
        ProjectStepFixed(&v);
        // The origin moves from the centre to the top left corner of the viewport and y turns
        // downwards. The viewport's own left and top are not added.
        out[i] = CTarrowFixedVector3(v.x + fixedHalfWidth, fixedHalfHeight - v.y, v.z);
    }
    return TARROW_OK;
}

int CTarrow3DDevice::ProjectPoints(const CTarrowVector3* in, CTarrowVector3* out, int count)
{
    // Comes before the pointer test, so an empty list succeeds even with null arrays.
    if (count <= 0) return TARROW_OK;
    if (!in || !out) return TARROW_ERR_ARGUMENT;
    for (int i = 0; i < count; i++) {
        if (IsFixed()) {
            // In fixed mode each point is converted, projected alone and converted back.
            CTarrowFixedVector3 p(TE_FloatToFixed(in[i].x), TE_FloatToFixed(in[i].y), TE_FloatToFixed(in[i].z));
            ProjectPointsFixed(&p, &p, 1);
            out[i].Set((float)p.x / 256.0f, (float)p.y / 256.0f, (float)p.z / 256.0f);
            continue;
        }
        CTarrowVector3 p = in[i];
        world.TransformPoint(p);
        const float* R = viewRotation.m;
        CTarrowVector3 v(R[0] * p.x + R[1] * p.y + R[2] * p.z + viewTranslation.x,
                         R[4] * p.x + R[5] * p.y + R[6] * p.z + viewTranslation.y,
                         R[8] * p.x + R[9] * p.y + R[10] * p.z + viewTranslation.z);
        ProjectStep(&v);
        out[i].Set(halfWidth + v.x, halfHeight - v.y, v.z);
    }
    return TARROW_OK;
}

// Tells by its result code whether a sphere is tiny on screen: TARROW_OK when its projected radius
// is below one pixel or its centre lies outside the depth range, TARROW_ERR_UNSUPPORTED when it is
// one pixel or more. A texture on stage 0 is required.
int CTarrow3DDevice::TestProjectedSize(const CTarrowVector3* centre, float radius)
{
    if (!textures[0]) return TARROW_ERR_FORMAT;
    if (!centre) return TARROW_ERR_ARGUMENT;
    CTarrowVector3 o;
    ProjectPoints(centre, &o, 1);
    float z = o.z;
    if (z < 0.000001f || z > 0.99999988f) return TARROW_OK;
    float size;
    if (IsFixed()) {
        int32_t q = TE_FloatToFixed(z);
        int32_t d = TE_FixedDiv(TE_FixedMul(fixedHalfWidth, fixedProjection.m[0]),
                                fixedNear + TE_FixedMul(fixedFar - fixedNear, q));
        size = (float)d / 256.0f * radius;
    } else {
        // The divisor turns linear depth back into distance. With planes 1 and 1000, z = 0.0991 is
        // about 100 units; a half width of 320 and a matrix element of 1 then give 3.2 pixels per
        // unit, so a radius of 0.25 measures 0.8 and counts as tiny.
        size = (halfWidth * projection.m[0]) / (nearPlane + z * (farPlane - nearPlane)) * radius;
    }
    return size < 1.0f ? TARROW_OK : TARROW_ERR_UNSUPPORTED;
}

// Seven vertices make 3 lines, 6 strip segments, 2 separate triangles or 5 strip or fan triangles;
// leftover vertices are dropped. The subtraction is unsigned, so a line strip needs at least 1
// vertex and a triangle strip or fan at least 2.
uint32_t CTarrow3DDevice::PrimitiveCount(int kind, uint32_t n)
{
    switch (kind) {
    case TARROW_PRIM_LINES: return n / 2;
    case TARROW_PRIM_LINE_STRIP: return n - 1;
    case TARROW_PRIM_TRIANGLES: return n / 3;
    case TARROW_PRIM_TRIANGLE_STRIP:
    case TARROW_PRIM_TRIANGLE_FAN: return n - 2;
    default: return 0;
    }
}
