#ifndef TARROW_SCENE3D_TARROW3DDEVICE_H
#define TARROW_SCENE3D_TARROW3DDEVICE_H

#include <stdint.h>
#include "core/TarrowTypes.h"
#include "core/TarrowVector3.h"
#include "graphics/Tarrow3DDeviceMode.h"
#include "graphics/TarrowMatrix4.h"
#include "graphics/TarrowRect.h"
#include "scene3d/Tarrow3DLight.h"
#include "scene3d/Tarrow3DMaterial.h"
#include "scene3d/TarrowFixedMatrix4.h"

class CTarrow3DIndexBuffer;
class CTarrow3DVertexBuffer;
class CTarrowSurface;
class ITarrow3DDeviceHost;
class ITarrowGraphicsContext;

// Primitive kinds of the draw operations and face meshes.
enum {
    TARROW_PRIM_LINES = 2,
    TARROW_PRIM_LINE_STRIP = 3,
    TARROW_PRIM_TRIANGLES = 4,
    TARROW_PRIM_TRIANGLE_STRIP = 5,
    TARROW_PRIM_TRIANGLE_FAN = 6
};

// SetTransform kinds.
enum {
    TARROW_TRANSFORM_WORLD = 0,
    TARROW_TRANSFORM_CAMERA = 1,       // the camera's world matrix; the view is its rigid inverse
    TARROW_TRANSFORM_PROJECTION = 2
};

// One vertex of the patch tessellation, laid out as vertex format 7.
struct TarrowScratchVertex {
    CTarrowVector3 position;
    CTarrowVector3 normal;
    float u;
    float v;

    TarrowScratchVertex() {}
    TarrowScratchVertex(const CTarrowVector3& p, const CTarrowVector3& n, float au, float av)
        : position(p), normal(n), u(au), v(av) {}
};

// The render device of the 3D scene module. It keeps the world transform,
// hands view and projection to its application's OpenGL ES 2.0 renderer and
// draws format-7 vertex buffers with the renderer's lit programs (uniforms
// "transMatrix" = view x world, "projMatrix", "lightDirection" from light 0,
// "materialColor" the material's diffuse colour). Each draw sets its own GL
// state: depth test (LEQUAL) and depth writes on, no culling, blending
// (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) as SetBlending chose.
//
// View space follows the engine's GL convention: the camera looks down its
// -z axis, so a point in front of it has a negative view z. The projection
// operations measure depth as -z.
//
// Flag TARROW_3D_FIXED_POINT selects 24.8 fixed point for the projection and
// size tests; drawing always goes through the float path.
//
// Main thread only, with the renderer's context current.
class CTarrow3DDevice : public ITarrow3DDeviceMode {
public:
    ITarrowGraphicsContext* secondaryContext;   // unused
    ITarrowGraphicsContext* renderTarget;
    CTarrowSurface* textures[4];
    int32_t stageOp[4];
    int32_t stageCoordSet[4];
    int32_t vertexFormat;
    uint32_t flags;                 // TARROW_3D_*
    ITarrow3DDeviceHost* application;
    int32_t scratchVertexCapacity;
    uint16_t* scratchIndices;
    int32_t scratchIndexCapacity;
    TarrowScratchVertex* scratchVertices;
    int32_t fixedNear, fixedFar;
    int32_t fixedHalfWidth, fixedHalfHeight;
    CTarrowFixedMatrix4 fixedWorld;          // row vectors: the float world transposed
    CTarrowFixedMatrix4 fixedProjection;
    CTarrowFixedMatrix4 fixedViewRotation;
    CTarrowFixedVector3 fixedViewTranslation;
    float nearPlane, farPlane;
    float halfWidth, halfHeight;
    CTarrowMatrix4 world;
    CTarrowMatrix4 projection;
    CTarrowMatrix4 viewRotation;             // elements 0-2, 4-6, 8-10 used
    CTarrowVector3 viewTranslation;
    CTarrow3DLight lights[8];
    CTarrow3DMaterial material;
    int32_t settings[3];
    int32_t blending;
    int32_t viewportTop, viewportBottom, viewportLeft, viewportRight;

    CTarrow3DDevice();
    virtual ~CTarrow3DDevice();
    static CTarrow3DDevice* New();

    uint32_t GetFlags() const override { return flags; }

    virtual int UnsupportedOperation() { return TARROW_ERR_UNSUPPORTED; }
    // Draws the buffer's vertices in order. 1; 3 without a renderer.
    virtual int DrawPrimitives(int kind, CTarrow3DVertexBuffer* buffer);
    // Records the format and returns 6: this device draws from buffers only.
    virtual int DrawIndexedPrimitivesFromMemory(int kind, const void* vertices, int format, int vertexCount,
                                                const uint16_t* indices, int indexCount, int extra);
    virtual int DrawIndexedPrimitives(int kind, CTarrow3DVertexBuffer* vertices, CTarrow3DIndexBuffer* indices,
                                      int extra);
    // Bicubic Bezier patch of four curves of four control points, tessellated
    // into columns x rows vertices. 2 for null points, fewer than 2 columns or
    // rows, or more than 65536 vertices; 7 out of memory; else the draw's result.
    virtual int DrawBezierPatch(const CTarrowVector3 points[16], int columns, int rows);
    virtual int DrawIndexedBezierPatch(const CTarrowVector3* points, const uint16_t indices[16], int columns, int rows);
    // 4 without a stage-0 texture; 1 when the centre lies outside the depth
    // range or the sphere is under one pixel; 6 otherwise.
    virtual int TestProjectedSize(const CTarrowVector3* centre, float radius);
    virtual int CheckRenderTarget() { return renderTarget ? TARROW_ERR_UNSUPPORTED : TARROW_ERR_EMPTY; }

    // 3 for a null application (stored all the same), else 1.
    int Init(ITarrow3DDeviceHost* application, uint32_t flags);
    void SetRenderTarget(ITarrowGraphicsContext* target);
    int SetViewport(const CTarrowRect* rect);
    void GetViewport(CTarrowRect* out) const;
    void SetTransform(int kind, const CTarrowMatrix4* matrix);
    void SetMaterial(const CTarrow3DMaterial* material);
    void SetTexture(int stage, CTarrowSurface* texture);
    CTarrowSurface* GetTexture(int stage) const;
    void SetTextureStageOp(int stage, int value);
    int GetTextureStageOp(int stage) const;
    void SetTextureStageCoordSet(int stage, int value);
    void SetBlending(int enable);
    void SetVertexFormat(int format);
    int Clear(uint32_t colour);   // 0xAARRGGBB; colour and depth
    int ReserveScratch(int columns, int rows);
    void ReleaseScratch();
    // Copies a light into slot 0..7; light 0's direction lights the meshes.
    void SetLight(int index, const CTarrow3DLight* light);
    void SetSetting(int index, int value);   // the first two settings
    int GetSetting() const { return settings[1]; }

    static void EvalBezier(const CTarrowVector3& p0, const CTarrowVector3& p1, const CTarrowVector3& p2,
                           const CTarrowVector3& p3, float t, CTarrowVector3* out);
    static void EvalBezierPacked(const CTarrowVector3 q[4], float t, CTarrowVector3* out);

    // World points to viewport pixels (x right, y down) and normalised depth
    // (0 at the near plane, 1 at the far plane). A point at or behind the eye
    // is output as (half width + v.x, half height - v.y, v.z). 1.
    int ProjectPoints(const CTarrowVector3* in, CTarrowVector3* out, int count);
    // The same in 24.8. 9 unless the device is in fixed-point mode.
    int ProjectPointsFixed(const CTarrowFixedVector3* in, CTarrowFixedVector3* out, int count);
    static uint32_t PrimitiveCount(int kind, uint32_t n);
    // The perspective step alone on a view-space point.
    void ProjectStep(CTarrowVector3* v) const;
    void ProjectStepFixed(CTarrowFixedVector3* v) const;

private:
    CTarrow3DDevice(const CTarrow3DDevice&) = delete;
    CTarrow3DDevice& operator=(const CTarrow3DDevice&) = delete;

    bool IsFixed() const { return (flags & TARROW_3D_FIXED_POINT) != 0; }
    void UpdateHalfExtents();
    // Selects and fills the program, binds the buffer; false without a renderer.
    bool BeginDraw(CTarrow3DVertexBuffer* buffer);
    int TessellatePatch(const CTarrowVector3* const curves[16], int columns, int rows);
};

#endif
