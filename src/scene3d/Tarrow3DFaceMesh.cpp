/*
 * Turns borrowed pointers to buffers, a material and a world matrix into one draw on a device; the
 * targets have to stay alive until Detach or a new Init, as Render follows the pointers with no
 * check beyond null.
 */
#include "scene3d/Tarrow3DFaceMesh.h"

#include <new>

#include "scene3d/Tarrow3DDevice.h"
#include "scene3d/Tarrow3DMaterial.h"

CTarrow3DFaceMesh::CTarrow3DFaceMesh()
    : vertexBuffer(nullptr), indexBuffer(nullptr), material(nullptr), matrix(nullptr),
      primitiveKind(TARROW_PRIM_TRIANGLES)
{
}

CTarrow3DFaceMesh::~CTarrow3DFaceMesh()
{
    Detach();
}

CTarrow3DFaceMesh* CTarrow3DFaceMesh::New()
{
    return new (std::nothrow) CTarrow3DFaceMesh();
}

void CTarrow3DFaceMesh::Init(CTarrow3DIndexBuffer* ib, CTarrow3DVertexBuffer* vb, CTarrow3DMaterial* m,
                             const CTarrowMatrix4* world, int kind)
{
    indexBuffer = ib;
    vertexBuffer = vb;
    material = m;
    matrix = world;
    primitiveKind = kind;
}

void CTarrow3DFaceMesh::Detach()
{
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    material = nullptr;
    matrix = nullptr;
}

void CTarrow3DFaceMesh::Assign(const CTarrow3DFaceMesh* other)
{
    if (!other) return;
    Init(other->indexBuffer, other->vertexBuffer, other->material, other->matrix, other->primitiveKind);
}

int CTarrow3DFaceMesh::Render(CTarrow3DDevice* device)
{
    if (!vertexBuffer) return TARROW_ERR_EMPTY;
    if (material) {
        int result = material->Apply(device);
        if (result != TARROW_OK) return result;
    }
    // A null device gets this far only when the mesh has no material, because Apply rejects null
    // itself.
    if (!device) return TARROW_ERR_ARGUMENT;
    // Without a matrix the device keeps the world transform set by an earlier call, so that one
    // places this mesh.
    if (matrix) device->SetTransform(TARROW_TRANSFORM_WORLD, matrix);
    if (indexBuffer) return device->DrawIndexedPrimitives(primitiveKind, vertexBuffer, indexBuffer, 0);
    return device->DrawPrimitives(primitiveKind, vertexBuffer);
}
