/*
 * Builds a small scene in code, so that the demo has something to draw or save without a scene
 * file. The shared resources and the camera and animator are allocated together and checked once,
 * before the scene holds any of them. Buffers, materials and lights are then filled and handed
 * over, and the mesh objects that point to them are made and linked into a parent chain. The
 * animator comes last, because its target and its morph frames are the object and the vertex
 * buffers made before.
 */
#include "SampleScene.h"

#include "core/TarrowString.h"
#include "graphics/Tarrow3DVertexBuffer.h"
#include "graphics/TarrowSurface.h"
#include "scene3d/Tarrow3DAnimator.h"
#include "scene3d/Tarrow3DCamera.h"
#include "scene3d/Tarrow3DDevice.h"
#include "scene3d/Tarrow3DFaceMesh.h"
#include "scene3d/Tarrow3DIndexBuffer.h"
#include "scene3d/Tarrow3DLight.h"
#include "scene3d/Tarrow3DMaterial.h"
#include "scene3d/Tarrow3DObject.h"
#include "scene3d/Tarrow3DScene.h"

// Fails for every path, so nothing drawn through this host can count on a texture; the sample's
// materials set colours only.
int CSampleDeviceHost::LoadTexture(CTarrowSurface* surface, const CTarrowString& path)
{
    (void)surface;
    (void)path;
    return TARROW_ERR_OPEN;
}

namespace {

// A quad of half size s in the plane z = 0, facing +z: position, normal, uv.
void Quad(float s, float out[32])
{
    // The corners run counter-clockwise seen from +z, so the triangles 0 1 2 and 0 2 3 wind the
    // same way.
    const float corners[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
    for (int i = 0; i < 4; i++) {
        // Eight floats a vertex: vertex 3 starts at out[24] and ends at out[31], which is why out
        // needs 32.
        float* v = out + 8 * i;
        v[0] = corners[i][0] * s;
        v[1] = corners[i][1] * s;
        v[2] = 0;
        v[3] = 0;
        v[4] = 0;
        v[5] = 1;
        // Maps -1 to 0 and 1 to 1 without using s, so quads of any size carry the same uv square.
        v[6] = (corners[i][0] + 1) * 0.5f;
        v[7] = (corners[i][1] + 1) * 0.5f;
    }
}

// Null only when the object itself cannot be made; without memory for the mesh the object comes
// back empty. ib and m may be null, as they are for "hand". The caller owns the result until it is
// added to a parent.
CTarrow3DObject* MeshObject(const char* name, CTarrow3DVertexBuffer* vb, CTarrow3DIndexBuffer* ib,
                            CTarrow3DMaterial* m, int kind, float x, float y, float z)
{
    CTarrow3DObject* o = CTarrow3DObject::New();
    if (!o) return nullptr;
    o->SetID(CTarrowString(name));
    o->SetPosition(CTarrowVector3(x, y, z));
    CTarrow3DFaceMesh* mesh = CTarrow3DFaceMesh::New();
    if (mesh) {
        mesh->Init(ib, vb, m, nullptr, kind);
        o->AddFaceMesh(mesh);
    }
    return o;
}

}  // namespace

TarrowResult TE_BuildSampleScene(CTarrow3DScene& scene, CTarrow3DDevice* device)
{
    // Any failure of SetDevice is reported as the memory error, whatever its own code was.
    if (scene.SetDevice(device) != TARROW_OK) return TARROW_ERR_MEMORY;

    CTarrow3DIndexBuffer* quadIndices = CTarrow3DIndexBuffer::New();
    CTarrow3DIndexBuffer* wideIndices = CTarrow3DIndexBuffer::New();
    CTarrow3DVertexBuffer* quad = CTarrow3DVertexBuffer::New();
    CTarrow3DVertexBuffer* big = CTarrow3DVertexBuffer::New();
    CTarrow3DMaterial* red = CTarrow3DMaterial::New();
    CTarrow3DMaterial* glass = CTarrow3DMaterial::New();
    CTarrow3DLight* lamps[3] = { CTarrow3DLight::New(), CTarrow3DLight::New(), CTarrow3DLight::New() };
    CTarrow3DCamera* eye = CTarrow3DCamera::New();
    CTarrow3DAnimator* play = CTarrow3DAnimator::New();
    // Nothing has been handed to the scene yet, so all eleven pointers still belong to this
    // function. Deleting null does nothing, so the ones that were made can be freed without
    // testing each.
    if (!quadIndices || !wideIndices || !quad || !big || !red || !glass || !lamps[0] || !lamps[1] || !lamps[2] ||
        !eye || !play) {
        delete quadIndices;
        delete wideIndices;
        delete quad;
        delete big;
        delete red;
        delete glass;
        for (CTarrow3DLight* l : lamps) delete l;
        delete eye;
        delete play;
        return TARROW_ERR_MEMORY;
    }

    const uint16_t indices16[6] = { 0, 1, 2, 0, 2, 3 };
    // The second triangle of the quad only. The last argument of Create tells the widths apart: 0
    // goes with the 16-bit array, 1 with the 32-bit one.
    const uint32_t indices32[3] = { 0, 2, 3 };
    quadIndices->SetID(CTarrowString("quad.ib"));
    quadIndices->Create(device, indices16, 6, 0);
    wideIndices->SetID(CTarrowString("wide.ib"));
    wideIndices->Create(device, indices32, 3, 1);
    scene.AddIndexBuffer(quadIndices);
    scene.AddIndexBuffer(wideIndices);

    float v[32];
    Quad(1.0f, v);
    quad->SetID(CTarrowString("quad"));
    quad->Create(device, v, 4, TARROW_VERTEX_XYZ_N_UV);
    quad->indexNames = new CTarrowString("quad.ib;");
    Quad(2.0f, v);
    big->SetID(CTarrowString("quad.big"));
    big->Create(device, v, 4, TARROW_VERTEX_XYZ_N_UV);
    scene.AddVertexBuffer(quad);
    scene.AddVertexBuffer(big);

    red->SetID(CTarrowString("red"));
    red->diffuse.Set(1, 0, 0, 1);
    glass->SetID(CTarrowString("glass"));
    glass->diffuse.Set(0.2f, 0.6f, 1.0f, 0.5f);
    glass->shininess = 20.0f;
    scene.AddMaterial(red);
    scene.AddMaterial(glass);

    const CTarrowColor warm(1, 0.9f, 0.7f, 1), dim(0.2f, 0.2f, 0.25f, 1);
    lamps[0]->SetID(CTarrowString("sun"));
    lamps[0]->SetDirectional(CTarrowVector3(0, -1, -1), warm, dim);
    lamps[1]->SetID(CTarrowString("bulb"));
    lamps[1]->SetPoint(CTarrowVector3(2, 3, 4), warm, dim, 50.0f);
    lamps[2]->SetID(CTarrowString("torch"));
    lamps[2]->SetSpot(CTarrowVector3(0, 5, 0), CTarrowVector3(0, -1, 0), warm, dim, 0.3f, 0.8f, 30.0f);
    for (CTarrow3DLight* l : lamps) scene.AddLight(l);

    CTarrow3DObject* body = MeshObject("body", quad, quadIndices, red, 4, 0, 0, -6);
    CTarrow3DObject* arm = MeshObject("arm", quad, wideIndices, glass, 4, 2, 0, 0);
    CTarrow3DObject* hand = MeshObject("hand", big, nullptr, nullptr, 6, 0, 2, 0);
    if (!body || !arm || !hand) {
        // Only what the scene has not been given is freed here: the buffers, materials and lights
        // were added to it above, while eye and play are still loose.
        delete body;
        delete arm;
        delete hand;
        delete eye;
        delete play;
        return TARROW_ERR_MEMORY;
    }
    scene.root->AddChild(body);
    body->AddChild(arm);
    arm->AddChild(hand);

    eye->SetID(CTarrowString("eye"));
    eye->SetPerspective(1.0f, 4.0f / 3.0f, 0.5f, 100.0f);
    eye->SetPosition(CTarrowVector3(-2, 0, 12));
    scene.AddCamera(eye);
    arm->AddChild(eye);

    play->SetID(CTarrowString("play"));
    play->SetTarget(body);
    // Each key is x, y, z and then its time. The first repeats the position body was created with,
    // so the animation starts without a jump; y then rises from 0 to 1 by time 1000.
    const TarrowVectorKey path[2] = { { 0, 0, -6, 0 }, { 0, 1, -6, 1000 } };
    for (const TarrowVectorKey& k : path) play->AddPositionKey(k, TARROW_KEY_LINEAR, nullptr);
    const float tcb[5] = { 0.1f, 0.2f, -0.3f, 0.25f, 0.5f };
    // Grows x and y to 1.5 at time 500 and comes back to the starting size at 1000.
    const TarrowVectorKey sizes[3] = { { 1, 1, 1, 0 }, { 1.5f, 1.5f, 1, 500 }, { 1, 1, 1, 1000 } };
    for (const TarrowVectorKey& k : sizes) play->AddScaleKey(k, TARROW_KEY_TCB, tcb);
    const float smooth[6] = { 1, 2, 3, 4, 5, 6 };
    const TarrowRotationKey turns[2] = { { 0, 1, 0, 0, 0 }, { 0, 1, 0, 1.5f, 1000 } };
    for (const TarrowRotationKey& k : turns) play->AddRotationKey(k, TARROW_KEY_SMOOTH, smooth);
    // Both buffers hold four vertices in the same layout and corner order, so each corner of quad
    // has its counterpart in big.
    const TarrowMorphFrame frames[2] = { { quad, 0 }, { big, 1000 } };
    for (const TarrowMorphFrame& f : frames) play->AddMorphFrame(f);
    scene.AddAnimator(play);
    scene.SetActiveCamera(eye);
    return TARROW_OK;
}
