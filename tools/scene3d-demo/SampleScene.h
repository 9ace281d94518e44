#ifndef TARROW_TOOLS_SAMPLESCENE_H
#define TARROW_TOOLS_SAMPLESCENE_H

#include "core/TarrowTypes.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "scene3d/ITarrow3DDeviceHost.h"

class CTarrow3DDevice;
class CTarrow3DScene;

// A scene with something of every kind: two index buffers (16- and 32-bit),
// two vertex buffers, two materials, a light of each kind, the tree
// body > arm > hand with the camera "eye" under arm, and the animator "play"
// on body with a linear position, a TCB scale and a smooth rotation track and
// two morph frames. Calls SetDevice; needs a current GL context. 1 or 7.
TarrowResult TE_BuildSampleScene(CTarrow3DScene& scene, CTarrow3DDevice* device);

// A device host over a bare renderer: no textures, resources in the working folder.
class CSampleDeviceHost final : public ITarrow3DDeviceHost {
public:
    explicit CSampleDeviceHost(CTarrowGraphicsExt_GLES2* ext) : renderer(ext) {}
    CTarrowGraphicsExt_GLES2* GetGraphicsExt3D() override { return renderer; }
    int LoadTexture(CTarrowSurface* surface, const CTarrowString& path) override;
    void GetResourcePath(CTarrowString& out, const CTarrowString& name) override { out = name; }

    CTarrowGraphicsExt_GLES2* renderer;
};

#endif
