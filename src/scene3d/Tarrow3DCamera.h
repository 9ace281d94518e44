#ifndef TARROW_SCENE3D_TARROW3DCAMERA_H
#define TARROW_SCENE3D_TARROW3DCAMERA_H

#include "core/TarrowTypes.h"
#include "scene3d/ITarrow3DObject.h"

class CTarrowString;

// A scene-graph node with a perspective projection that can follow a target,
// keeping its distance between a minimum and a maximum. Its world matrix is
// what the scene hands the device as the camera (the view is its inverse);
// like a GL camera it looks down its own -z axis. A camera draws nothing and
// its ReleaseChildren keeps everything.
class CTarrow3DCamera : public ITarrow3DObject {
public:
    CTarrowMatrix4 projection;
    float fov;                  // vertical, radians; pi / 2
    float aspect;               // 1
    float nearPlane;            // 1
    float farPlane;             // 500
    ITarrow3DObject* target;    // not owned
    float minDistance;
    float maxDistance;

    CTarrow3DCamera();
    ~CTarrow3DCamera() override;
    static CTarrow3DCamera* New();

    void ReleaseChildren() override {}
    int Render(CTarrow3DDevice* device, int flags) override;
    // The node's update, then, while visible and with a target, turns towards
    // the target and moves to stay within [minDistance, maxDistance x 0.99].
    void Update(float dt, int flags) override;
    int Reserved(int value) override { (void)value; return 1; }
    // The "CAM1" chunk. 3 when a write fails.
    int Write(CTarrowFile* file) override;

    void SetPerspective(float fov, float aspect, float nearPlane, float farPlane);
    void SetTarget(ITarrow3DObject* object, float minDistance, float maxDistance);
    void GetProjectionParams(float* fov, float* aspect, float* nearPlane, float* farPlane) const;
    // World matrix, projection, its four values and the name.
    void CopyViewTo(CTarrow3DCamera* other) const;
    // 4 for a foreign tag or a short chunk; a non-empty parent name is handed out.
    TarrowResult Read(CTarrowFile* file, CTarrowString& parentName);
};

#endif
