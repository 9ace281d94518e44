#ifndef TARROW_SCENE3D_TARROW3DFACEMESH_H
#define TARROW_SCENE3D_TARROW3DFACEMESH_H

#include <stdint.h>
#include "core/TarrowID.h"

class CTarrow3DDevice;
class CTarrow3DIndexBuffer;
class CTarrow3DMaterial;
class CTarrow3DVertexBuffer;
class CTarrowMatrix4;

// One draw call of an object: a vertex buffer, an optional index buffer and
// material, the object's world matrix and a primitive kind (4 triangles by
// default). It refers to the scene's elements and owns none of them.
class CTarrow3DFaceMesh : public CTarrowID {
public:
    CTarrow3DVertexBuffer* vertexBuffer;
    CTarrow3DIndexBuffer* indexBuffer;
    CTarrow3DMaterial* material;
    const CTarrowMatrix4* matrix;
    int32_t primitiveKind;

    CTarrow3DFaceMesh();
    ~CTarrow3DFaceMesh() override;
    static CTarrow3DFaceMesh* New();

    void Init(CTarrow3DIndexBuffer* indexBuffer, CTarrow3DVertexBuffer* vertexBuffer, CTarrow3DMaterial* material,
              const CTarrowMatrix4* matrix, int kind);
    void Detach();
    // The four references and the kind, not the name.
    void Assign(const CTarrow3DFaceMesh* other);
    // Material, world transform, then the draw. 3 without vertex buffer; the
    // material's failure (2 without device) or the device's result.
    int Render(CTarrow3DDevice* device);
};

#endif
