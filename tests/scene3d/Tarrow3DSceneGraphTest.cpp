// The scene graph: motion, removal and replacement keep every list free of
// deleted nodes; the animator's morph frames and release.
#include "Scene3DTestSupport.h"

#include "SampleScene.h"
#include "graphics/Tarrow3DVertexBuffer.h"
#include "scene3d/Tarrow3DAnimator.h"
#include "scene3d/Tarrow3DCamera.h"
#include "scene3d/Tarrow3DDevice.h"
#include "scene3d/Tarrow3DFaceMesh.h"
#include "scene3d/Tarrow3DObject.h"
#include "scene3d/Tarrow3DScene.h"

namespace {

::testing::Environment* const gl = ::testing::AddGlobalTestEnvironment(new GLEnvironment);

// The constructor uses EXPECT because a fatal ASSERT contains a return statement that a
// constructor does not allow. A failed build is therefore reported, but the test body still runs.
struct Sample {
    // Has to stay above the scene: members are destroyed in reverse order, and the scene points to
    // the device.
    CTarrow3DDevice device;
    CTarrow3DScene scene;
    Sample() { EXPECT_EQ(TE_BuildSampleScene(scene, &device), TARROW_OK); }
    ~Sample() { scene.Clear(); }
    ITarrow3DObject* Find(const char* name) { return scene.FindObject(CTarrowString(name)); }
};

// Nodes that count how many of them are alive.
int g_alive = 0;
struct CountedCamera : CTarrow3DCamera {
    CountedCamera() { g_alive++; }
    // Overrides a virtual destructor, so the count also falls when the scene deletes the node
    // through a base pointer.
    ~CountedCamera() override { g_alive--; }
};
struct CountedObject : CTarrow3DObject {
    CountedObject() { g_alive++; }
    ~CountedObject() override { g_alive--; }
};

}  // namespace

// Update takes the world matrix from local before it moves the object, and moves it by the old
// velocity before adding the acceleration. After one second local x is therefore 1, not 2, while
// world x is still 0 and the velocity is already 2. The second call, with no time passing, just
// carries local over to world.
TEST(SceneGraph, MotionLagsOneFrame)
{
    CTarrow3DObject o;
    o.velocity.Set(1, 0, 0);
    o.acceleration.Set(1, 0, 0);
    o.Update(1.0f, 0);
    EXPECT_EQ(o.local.m[3], 1.0f);
    EXPECT_EQ(o.world.m[3], 0.0f);
    EXPECT_EQ(o.velocity.x, 2.0f);
    o.Update(0.0f, 0);
    EXPECT_EQ(o.world.m[3], 1.0f);
}

TEST(SceneGraph, RemovingACameraTakesItOutOfTheLists)
{
    Sample s;
    ASSERT_EQ(s.scene.cameras.count, 1);
    ASSERT_NE(s.scene.activeCamera, nullptr);
    // The 1 asks for the whole subtree to go. The camera eye hangs below arm, so it must leave the
    // camera list and the active slot as well.
    EXPECT_EQ(s.scene.RemoveObjectByName(CTarrowString("arm"), 1), 1);
    EXPECT_EQ(s.scene.cameras.count, 0);
    EXPECT_EQ(s.scene.activeCamera, nullptr);
    // Would run into a deleted camera if one of the lists still held it.
    s.scene.Update(0.1f);
    EXPECT_EQ(s.scene.RemoveObject(s.scene.root, 0), 0);
}

// A camera's own release keeps its children; whoever deletes the camera
// with its subtree still frees them.
TEST(SceneGraph, NodesBelowACameraAreFreedWithIt)
{
    for (int removeFirst = 0; removeFirst < 2; removeFirst++) {
        SCOPED_TRACE(removeFirst ? "RemoveObject" : "Clear");
        {
            // The inner block destroys the scene before the last count is taken, so nodes freed
            // that late are counted too.
            CTarrow3DDevice device;
            CTarrow3DScene scene;
            ASSERT_EQ(scene.SetDevice(&device), TARROW_OK);
            CountedCamera* a = new CountedCamera;
            CountedCamera* b = new CountedCamera;
            CountedObject* c = new CountedObject;
            a->SetID(CTarrowString("a"));
            b->SetID(CTarrowString("b"));
            scene.root->AddChild(a);
            a->AddChild(b);
            b->AddChild(c);
            ASSERT_EQ(scene.AddCamera(a), 1);
            ASSERT_EQ(scene.AddCamera(b), 1);
            if (removeFirst) {
                EXPECT_EQ(scene.RemoveObject(a, 1), 1);
                // Checked before Clear, so the removal itself must have freed the nodes. A second
                // deletion in Clear would take the count below 0 and fail the last check.
                EXPECT_EQ(g_alive, 0);
                EXPECT_EQ(scene.cameras.count, 0);
            }
            scene.Clear();
        }
        EXPECT_EQ(g_alive, 0);
    }
}

TEST(SceneGraph, RemovingTheAnimatedObjectStopsItsAnimator)
{
    Sample s;
    CTarrow3DAnimator* play = s.scene.FindAnimator(CTarrowString("play"));
    // With 0 the children are kept: arm moves up to the root while body is deleted.
    EXPECT_EQ(s.scene.RemoveObjectByName(CTarrowString("body"), 0), 1);
    EXPECT_EQ(play->target, nullptr);
    // The children moved to the root's end.
    EXPECT_EQ(s.scene.root->children.count, 1);
    EXPECT_EQ(s.scene.root->GetChild(0)->GetID(), CTarrowString("arm"));
    // The animator is still in the scene and has to cope with having no target.
    s.scene.Update(0.1f);
}

TEST(SceneGraph, SetRootForgetsTheOldTreesCameras)
{
    Sample s;
    s.scene.SetRoot(CTarrow3DObject::New());
    EXPECT_EQ(s.scene.cameras.count, 0);
    EXPECT_EQ(s.scene.activeCamera, nullptr);
    s.scene.Update(0.1f);
}

TEST(SceneGraph, ReplaceListsEveryNodeOnce)
{
    Sample s;
    CTarrow3DObject* fresh = CTarrow3DObject::New();
    ITarrow3DObject* arm = s.Find("arm");
    ASSERT_EQ(s.scene.ReplaceObject(fresh, arm), 1);
    ITarrow3DObject* body = s.Find("body");
    // The new object takes the very place of arm in the parent's list, and arm's two children move
    // below it.
    EXPECT_EQ(body->GetChild(0), fresh);
    EXPECT_EQ(fresh->children.count, 2);
    EXPECT_EQ(fresh->GetChild(0)->parent, fresh);
    // The root has no parent: its children move below the new object, which joins the root.
    CTarrow3DObject* top = CTarrow3DObject::New();
    ASSERT_EQ(s.scene.ReplaceObject(top, s.scene.root), 1);
    ASSERT_EQ(s.scene.root->children.count, 1);
    EXPECT_EQ(s.scene.root->GetChild(0), top);
    EXPECT_EQ(top->GetChild(0), body);
    EXPECT_EQ(s.scene.ReplaceObject(top, top), 0);
    // May live on the stack because eye is a camera and the replacement is refused: the object
    // does not join the tree, so the scene will not delete it.
    CTarrow3DObject refused;
    EXPECT_EQ(s.scene.ReplaceObject(&refused, s.Find("eye")), 0);
}

// Frames quad (x -1) at 0, quad.big (x -2) at 1000 and quad again at 2000;
// beyond the last frame the first pair is extrapolated.
TEST(SceneGraph, MorphPastTheLastFrameExtrapolatesTheFirstPair)
{
    Sample s;
    CTarrow3DAnimator* play = s.scene.FindAnimator(CTarrowString("play"));
    CTarrow3DVertexBuffer* quad = s.scene.FindVertexBuffer(CTarrowString("quad"));
    ASSERT_EQ(play->AddMorphFrame({ quad, 2000 }), TARROW_OK);
    // Position 0, 1, -6 at time 4000, so the animation reaches well beyond the last morph frame at
    // 2000.
    TarrowVectorKey late = { 0, 1, -6, 4000 };
    ASSERT_EQ(play->AddPositionKey(late, TARROW_KEY_LINEAR, nullptr), TARROW_OK);
    play->SetRange(0, 4000, TARROW_LOOP_STOP);
    // In order: each search starts from the pair the last one found.
    const struct { uint32_t t; float x; int index; } table[] = {
        { 500, -1.5f, 0 }, { 1500, -1.5f, 1 }, { 2000, -1, 1 }, { 2500, -3.5f, 0 }, { 3000, -4, 0 },
        { 1250, -1.75f, 1 }, { 250, -1.25f, 0 },
    };
    for (const auto& row : table) {
        play->SetPlayhead(row.t);
        // A step of no time applies the playhead just set without moving it on.
        s.scene.Update(0.0f);
        ASSERT_NE(play->morphBuffer, nullptr);
        float x;
        memcpy(&x, play->morphBuffer->data, 4);
        // At 1250 the second pair gives -2 + 0.25 * 1 = -1.75. At 2500, past the end, the first
        // pair is carried on: -1 + 2.5 * (-1) = -3.5, and the index goes back to 0.
        EXPECT_NEAR(x, row.x, 1e-5f) << row.t;
        EXPECT_EQ(play->morphIndex, row.index) << row.t;
    }
}

TEST(SceneGraph, ReleaseGivesTheMeshesTheirBufferBack)
{
    Sample s;
    CTarrow3DAnimator* play = s.scene.FindAnimator(CTarrowString("play"));
    CTarrow3DObject* body = (CTarrow3DObject*)s.Find("body");
    CTarrow3DVertexBuffer* quad = s.scene.FindVertexBuffer(CTarrowString("quad"));
    s.scene.Update(0.25f);
    ASSERT_EQ(body->GetFaceMesh(0)->vertexBuffer, play->morphBuffer);
    // Release has to put the meshes back on their source buffer, since they would otherwise keep
    // pointing at the morph buffer that goes with it.
    play->Release();
    EXPECT_EQ(body->GetFaceMesh(0)->vertexBuffer, quad);
    EXPECT_EQ(s.scene.GetTriangleCount(), 3u);
}
