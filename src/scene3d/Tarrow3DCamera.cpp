/*
 * Holds a camera's view as a world matrix plus four projection values, aims and moves it towards a
 * target on each update, and stores it in a scene-file chunk. Update works on the world matrix
 * that the node's own update leaves behind, so the follow step comes last. Write and Read share
 * one field order, which differs from the argument order of SetPerspective.
 */
#include "scene3d/Tarrow3DCamera.h"

#include <new>

#include "core/TarrowFile.h"
#include "scene3d/Tarrow3DChunkIO.h"

CTarrow3DCamera::CTarrow3DCamera()
    : fov(1.5707964f), aspect(1.0f), nearPlane(1.0f), farPlane(500.0f), target(nullptr), minDistance(0),
      maxDistance(0)
{
    projection.SetPerspective(fov, aspect, nearPlane, farPlane);
    world.SetIdentity();
    world.m[11] = -200.0f;   // 200 units back along z until the first Update
    SetID(CTarrowString("CAMERA"));
}

CTarrow3DCamera::~CTarrow3DCamera()
{
}

CTarrow3DCamera* CTarrow3DCamera::New()
{
    return new (std::nothrow) CTarrow3DCamera();
}

int CTarrow3DCamera::Render(CTarrow3DDevice* device, int flags)
{
    (void)device;
    (void)flags;
    return TARROW_OK;
}

void CTarrow3DCamera::Update(float dt, int flags)
{
    ITarrow3DObject::Update(dt, flags);
    // Translation sits in elements 3, 7 and 11 of both matrices, so the follow step works on world
    // positions.
    if (!visible || !target) return;
    CTarrowVector3 eye(world.m[3], world.m[7], world.m[11]);
    CTarrowVector3 aim(target->world.m[3], target->world.m[7], target->world.m[11]);
    CTarrowVector3 d(eye, aim);
    float length = d.Length();
    // On the target itself there is no direction to look in: the orientation stays.
    if (length > 1e-4f) {
        world.SetLookAt(eye, aim);
        // SetLookAt's forward column points at the aim; a GL camera looks down -z.
        for (int r = 0; r < 3; r++) {
            world.m[4 * r] = -world.m[4 * r];
            world.m[4 * r + 2] = -world.m[4 * r + 2];
        }
    }
    // The maximum is tested first and lands 1% inside itself, so rounding does not leave the
    // length just above it. With limits 50 and 200, a length of 300 gives 198, 20 gives 50, and
    // 120 returns unmoved.
    float keep;
    if (length > maxDistance) keep = maxDistance * 0.99f;
    else if (length < minDistance) keep = minDistance;
    else return;
    d.Normalize();
    // d runs from eye to aim, so stepping back from the aim keeps the line of sight and the
    // rotation set above still fits.
    world.m[3] = aim.x - d.x * keep;
    world.m[7] = aim.y - d.y * keep;
    world.m[11] = aim.z - d.z * keep;
}

int CTarrow3DCamera::Write(CTarrowFile* file)
{
    if (!file) return TARROW_ERR_ARGUMENT;
    CTarrow3DChunkWriter out(file);
    out.Raw("CAM1", 4);
    if (out.failed) return TARROW_ERR_EMPTY;
    out.Name(this);
    out.Name(parent);
    // Byte count of the numbers that follow: 12 matrix floats (48) and four single floats (16).
    out.U32(64);
    out.Matrix(world);
    out.Float(aspect);
    out.Float(farPlane);
    out.Float(fov);
    out.Float(nearPlane);
    return out.Result();
}

void CTarrow3DCamera::SetPerspective(float newFov, float newAspect, float newNear, float newFar)
{
    projection.SetPerspective(newFov, newAspect, newNear, newFar);
    fov = newFov;
    aspect = newAspect;
    nearPlane = newNear;
    farPlane = newFar;
}

void CTarrow3DCamera::SetTarget(ITarrow3DObject* object, float minimum, float maximum)
{
    target = object;
    minDistance = minimum;
    maxDistance = maximum;
}

void CTarrow3DCamera::GetProjectionParams(float* outFov, float* outAspect, float* outNear, float* outFar) const
{
    if (outFov) *outFov = fov;
    if (outAspect) *outAspect = aspect;
    if (outNear) *outNear = nearPlane;
    if (outFar) *outFar = farPlane;
}

void CTarrow3DCamera::CopyViewTo(CTarrow3DCamera* other) const
{
    if (!other) return;
    other->world.Copy(world);
    other->projection.Copy(projection);
    other->fov = fov;
    other->aspect = aspect;
    other->nearPlane = nearPlane;
    other->farPlane = farPlane;
    other->SetID(GetID());
}

TarrowResult CTarrow3DCamera::Read(CTarrowFile* file, CTarrowString& parentName)
{
    if (!file) return TARROW_ERR_ARGUMENT;
    CTarrow3DChunkReader in(file);
    char version;
    if (!in.Tag("CAM", &version)) return TARROW_ERR_FORMAT;
    CTarrowString name;
    if (in.Name(name)) SetID(name);
    // Only version 1 carries a parent name; for other versions the size follows the camera's name
    // directly.
    if (version == '1') {
        CTarrowString parentText;
        if (in.Name(parentText) && !parentText.IsEmpty()) parentName = parentText;
    }
    uint32_t size;
    CTarrowMatrix4 m;
    float a = aspect, f = farPlane, v = fov, n = nearPlane;
    in.U32(size);
    in.Matrix(m);
    in.Float(a);
    in.Float(f);
    in.Float(v);
    in.Float(n);
    // Matrix and projection are taken over only when all the fields arrived; the name may have
    // changed by then.
    if (in.failed) return TARROW_ERR_FORMAT;
    SetPerspective(v, a, n, f);
    local.Copy(m);
    world.Copy(m);
    return TARROW_OK;
}
