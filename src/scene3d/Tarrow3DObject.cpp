/*
 * Draws a node's face meshes and then its children, copies and writes the node, and measures its
 * vertices for culling values. Meshes are owned, but the buffers and materials they refer to are
 * merely pointed at, so a copied object shares them with its source. ComputeExtents gathers the
 * vertex range, from which the radius and the box are derived; neither follows later vertex
 * changes by itself. Write produces the chunk that CTarrow3DScene::ReadObject takes apart again,
 * so the two must keep the same field order.
 */
#include "scene3d/Tarrow3DObject.h"

#include <new>
#include <string.h>

#include "core/TarrowFile.h"
#include "graphics/Tarrow3DVertexBuffer.h"
#include "scene3d/Tarrow3DChunkIO.h"
#include "scene3d/Tarrow3DFaceMesh.h"
#include "scene3d/TarrowBoundingBox.h"

CTarrow3DObject::CTarrow3DObject() : radius(0), box(nullptr)
{
}

// Deletes neither meshes nor box. ReleaseChildren does that and has to run before the delete, as
// CTarrow3DScene::Clear does for the root.
CTarrow3DObject::~CTarrow3DObject()
{
}

CTarrow3DObject* CTarrow3DObject::New()
{
    return new (std::nothrow) CTarrow3DObject();
}

void CTarrow3DObject::AddFaceMesh(CTarrow3DFaceMesh* mesh)
{
    if (!mesh) return;
    faceMeshes.Add(mesh);
    // The mesh keeps the address, not a copy: it sees later changes of world and must not outlive
    // this object.
    mesh->matrix = &world;
}

void CTarrow3DObject::ReleaseChildren()
{
    ITarrow3DObject::ReleaseChildren();
    for (int i = 0; i < faceMeshes.count; i++) {
        CTarrow3DFaceMesh* mesh = GetFaceMesh(i);
        if (!mesh) continue;
        mesh->Detach();
        delete mesh;
    }
    // The items now point at deleted meshes, so the list has to be emptied before anything walks
    // it again.
    faceMeshes.RemoveAll();
    delete box;
    box = nullptr;
    radius = 0;
}

// The visible flag covers this node's own meshes only; children are still called and decide for
// themselves. Results of the calls are ignored.
int CTarrow3DObject::Render(CTarrow3DDevice* device, int flags)
{
    if (visible) {
        for (int i = 0; i < faceMeshes.count; i++)
            if (GetFaceMesh(i)) GetFaceMesh(i)->Render(device);
    }
    for (int i = 0; i < children.count; i++)
        if (GetChild(i)) GetChild(i)->Render(device, flags);
    return TARROW_OK;
}

void CTarrow3DObject::CopyFrom(const ITarrow3DObject* source)
{
    if (!source) return;
    ITarrow3DObject::CopyFrom(source);
    // A source of another node type is valid: it gets the base copy and nothing more.
    const CTarrow3DObject* other = dynamic_cast<const CTarrow3DObject*>(source);
    if (!other) return;
    for (int i = 0; i < other->faceMeshes.count; i++) {
        const CTarrow3DFaceMesh* from = other->GetFaceMesh(i);
        CTarrow3DFaceMesh* mesh = from ? CTarrow3DFaceMesh::New() : nullptr;
        if (!mesh) continue;
        // Buffers and material are shared by pointer, but the matrix is this object's own. With
        // the source's matrix the copy would follow the source and dangle once that is deleted.
        mesh->Init(from->indexBuffer, from->vertexBuffer, from->material, &world, from->primitiveKind);
        faceMeshes.Add(mesh);
    }
    radius = other->radius;
    delete box;
    box = nullptr;
    if (other->box) box = new (std::nothrow) CTarrowBoundingBox(*other->box);
}

int CTarrow3DObject::Write(CTarrowFile* file)
{
    if (!file) return TARROW_ERR_ARGUMENT;
    CTarrow3DChunkWriter out(file);
    out.Raw("OBJ0", 4);
    if (out.failed) return TARROW_ERR_EMPTY;
    out.Name(this);
    // The chunk length depends on the names, so a zero is written here and overwritten at the end.
    // The size counts from the matrix on, without tag, name and the size field itself.
    int sizeAt = file->Tell();
    out.U32(0);
    uint32_t start = out.bytes;
    out.Matrix(local);
    out.Name(parent);
    out.U32((uint32_t)faceMeshes.count);
    for (int i = 0; i < faceMeshes.count; i++) {
        const CTarrow3DFaceMesh* mesh = GetFaceMesh(i);
        // A null entry still writes a full record, with kind 4, so the number of records matches
        // the count above.
        out.U32(mesh ? (uint32_t)mesh->primitiveKind : 4u);
        out.Name(mesh ? (const CTarrowID*)mesh->vertexBuffer : nullptr);
        out.Name(mesh ? (const CTarrowID*)mesh->indexBuffer : nullptr);
        out.Name(mesh ? (const CTarrowID*)mesh->material : nullptr);
    }
    if (out.failed) return TARROW_ERR_EMPTY;
    int end = file->Tell();
    file->Seek(sizeAt, 0);
    // The patch uses a writer of its own, and its failure is tested only after the position is
    // back at the end of the chunk.
    CTarrow3DChunkWriter size(file);
    size.U32(out.bytes - start);
    file->Seek(end, 0);
    if (size.failed) return TARROW_ERR_EMPTY;
    int result = TARROW_OK;
    // Children follow their parent because the reader looks the parent up by name at once. A
    // failing child does not stop its siblings; the first failure is returned.
    for (int i = 0; i < children.count; i++) {
        int r = GetChild(i) ? GetChild(i)->Write(file) : TARROW_OK;
        if (r != TARROW_OK && result == TARROW_OK) result = r;
    }
    return result;
}

// Works on raw vertex positions without applying the mesh matrix. Each position is three 32-bit
// values at the start of the vertex, hence the minimum stride of 12. Formats 100 to 104 store
// 1/256 steps: 384 is read as 1.5.
void CTarrow3DObject::ComputeExtents(CTarrowVector3& min, CTarrowVector3& max)
{
    if (faceMeshes.count == 0) return;
    // Starts inside out, so the first vertex sets both ends of each axis.
    min.Set(1e9f, 1e9f, 1e9f);
    max.Set(-1e9f, -1e9f, -1e9f);
    for (int i = 0; i < faceMeshes.count; i++) {
        CTarrow3DFaceMesh* mesh = GetFaceMesh(i);
        CTarrow3DVertexBuffer* vb = mesh ? mesh->vertexBuffer : nullptr;
        if (!vb || !vb->data || vb->count == 0 || vb->stride < 12) continue;
        // Saved so that the buffer leaves with the lock flags it came with.
        int keep = vb->lockFlags;
        const uint8_t* p = (const uint8_t*)vb->Lock(TARROW_VERTEX_LOCK_READONLY);
        bool fixed = vb->format >= 100 && vb->format <= 104;
        for (uint32_t v = 0; v < vb->count; v++) {
            const uint8_t* q = p + (size_t)v * vb->stride;
            float c[3];
            for (int k = 0; k < 3; k++) {
                if (fixed) {
                    int32_t n;
                    memcpy(&n, q + 4 * k, 4);
                    c[k] = (float)n * (1.0f / 256.0f);
                } else {
                    memcpy(&c[k], q + 4 * k, 4);
                }
            }
            if (c[0] < min.x) min.x = c[0];
            if (c[1] < min.y) min.y = c[1];
            if (c[2] < min.z) min.z = c[2];
            if (c[0] > max.x) max.x = c[0];
            if (c[1] > max.y) max.y = c[1];
            if (c[2] > max.z) max.z = c[2];
        }
        vb->Unlock();
        vb->lockFlags = keep;
    }
}

// Turns the range into centre and half extents: x from -2 to 4 gives centre 1 and half extent 3.
void CTarrow3DObject::SetBox(const CTarrowVector3& min, const CTarrowVector3& max)
{
    if (!box) box = CTarrowBoundingBox::New();
    if (!box) return;
    box->Set(CTarrowVector3((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f),
             CTarrowVector3((max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f));
}

// Half the longest side, not the distance to a corner: sides 2, 4 and 6 give 3.
static float LargestHalfExtent(const CTarrowVector3& min, const CTarrowVector3& max)
{
    float r = (max.x - min.x) * 0.5f;
    if ((max.y - min.y) * 0.5f > r) r = (max.y - min.y) * 0.5f;
    if ((max.z - min.z) * 0.5f > r) r = (max.z - min.z) * 0.5f;
    return r;
}

void CTarrow3DObject::ComputeRadius()
{
    // The zeros matter: without meshes ComputeExtents leaves them alone and the radius becomes 0.
    CTarrowVector3 min(0, 0, 0), max(0, 0, 0);
    ComputeExtents(min, max);
    radius = LargestHalfExtent(min, max);
}

void CTarrow3DObject::ComputeBoundingBox()
{
    CTarrowVector3 min(0, 0, 0), max(0, 0, 0);
    ComputeExtents(min, max);
    SetBox(min, max);
}

// Gets radius and box from one pass over the vertices, where calling the two methods above would
// take two.
void CTarrow3DObject::ComputeBounds()
{
    CTarrowVector3 min(0, 0, 0), max(0, 0, 0);
    ComputeExtents(min, max);
    radius = LargestHalfExtent(min, max);
    SetBox(min, max);
}

// Copies the values into the object's own box, so the source stays with the caller.
int CTarrow3DObject::SetBoundingBox(const CTarrowBoundingBox* source)
{
    if (!source) return TARROW_ERR_ARGUMENT;
    if (!box) box = CTarrowBoundingBox::New();
    if (!box) return TARROW_ERR_MEMORY;
    *box = *source;
    return TARROW_OK;
}
