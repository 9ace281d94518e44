#ifndef TARROW_SCENE3D_TARROW3DOBJECT_H
#define TARROW_SCENE3D_TARROW3DOBJECT_H

#include "core/TarrowPtrList.h"
#include "scene3d/ITarrow3DObject.h"

class CTarrow3DFaceMesh;
class CTarrowBoundingBox;

// The scene-graph node that draws: owned face meshes, a bounding radius (the
// largest half extent of its vertices) and an owned bounding box.
class CTarrow3DObject : public ITarrow3DObject {
public:
    CTarrowPtrList faceMeshes;   // of CTarrow3DFaceMesh, owned
    float radius;
    CTarrowBoundingBox* box;     // owned, null until computed

    CTarrow3DObject();
    ~CTarrow3DObject() override;
    static CTarrow3DObject* New();

    // Owns the mesh and points its matrix at this object's world matrix.
    void AddFaceMesh(CTarrow3DFaceMesh* mesh);
    CTarrow3DFaceMesh* GetFaceMesh(int index) const { return (CTarrow3DFaceMesh*)faceMeshes.items[index]; }

    void ReleaseChildren() override;
    // The meshes while visible, then every child. 1.
    int Render(CTarrow3DDevice* device, int flags) override;
    // The base copy, then new meshes with the other's references, the radius and a copy of its box.
    void CopyFrom(const ITarrow3DObject* other) override;
    int Reserved(int value) override { (void)value; return 1; }
    // The "OBJ0" chunk, then the children's chunks depth first. 3 when a write fails.
    int Write(CTarrowFile* file) override;

    // Extremes of the meshes' vertex positions; without meshes min and max stay.
    void ComputeExtents(CTarrowVector3& min, CTarrowVector3& max);
    void ComputeRadius();
    void ComputeBoundingBox();
    void ComputeBounds();
    // 7 when the box cannot be made.
    int SetBoundingBox(const CTarrowBoundingBox* box);
    CTarrowBoundingBox* GetBoundingBox() const { return box; }
    float GetRadius() const { return radius; }
    void SetRadius(float r) { radius = r; }

private:
    void SetBox(const CTarrowVector3& min, const CTarrowVector3& max);
};

#endif
