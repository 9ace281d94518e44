// Sampling tables for fixed point, bounding boxes, cameras and key tracks.
#include "Scene3DTestSupport.h"

#include <math.h>

#include "scene3d/ITarrow3DAnimationListener.h"
#include "scene3d/Tarrow3DAnimator.h"
#include "scene3d/Tarrow3DCamera.h"
#include "scene3d/Tarrow3DObject.h"
#include "scene3d/TarrowBoundingBox.h"
#include "scene3d/TarrowFixedMatrix4.h"

TEST(FixedPoint, ConversionRoundsToTheNearestStep)
{
    // 1.0 is 256 steps. 0.3 * 256 = 76.8 becomes 77, and half a step rounds up to 1. Values beyond
    // the integer range stop at its limits, since converting them directly would be undefined.
    const struct { float in; int32_t out; } table[] = {
        { 1.0f, 256 }, { -1.0f, -256 }, { 0.3f, 77 }, { -0.3f, -77 }, { 0.5f / 256, 1 }, { -0.4f / 256, 0 },
        { -0.6f / 256, -1 }, { 1e20f, INT32_MAX }, { -1e20f, INT32_MIN },
    };
    for (const auto& row : table) EXPECT_EQ(TE_FloatToFixed(row.in), row.out) << row.in;
    CTarrowMatrix4 f;
    f.SetIdentity();
    // The conversion goes element by element: element 3 stays element 3. The fixed-point
    // TransformPoint takes its x translation from element 12 instead, as the next test shows.
    f.m[3] = -1.0f;
    CTarrowFixedMatrix4 m;
    m.FromFloat(f);
    EXPECT_EQ(m.m[0], 256);
    EXPECT_EQ(m.m[3], -256);
}

TEST(FixedPoint, VectorLengthsAndTransforms)
{
    // In steps of 1/256: (768, 1024) is the 3-4-5 triangle, so 1280. 51200 is past the bound of
    // the coarse branch, but as 200 whole units it has no fraction to lose. The tolerance of 16 is
    // 1/16 of a unit.
    const struct { int32_t x, y, z, length; } table[] = {
        { 256, 0, 0, 256 }, { 768, 1024, 0, 1280 }, { 51200, 0, 0, 51200 }, { 32767, 0, 0, 32767 },
        { 0, 0, 0, 0 },
    };
    for (const auto& row : table) {
        CTarrowFixedVector3 v(row.x, row.y, row.z);
        EXPECT_NEAR(v.Length(), row.length, 16) << row.x;
    }
    // 32768 takes the coarse branch: whole parts only.
    EXPECT_EQ(CTarrowFixedVector3(32768 + 255, 0, 0).Length(), 32768);
    CTarrowFixedVector3 n(256, 0, 0);
    n.Normalize();
    EXPECT_EQ(n.x, 256);
    CTarrowFixedVector3 c;
    // The result goes into the first argument. x cross y is +z, and the product 256 * 256 is
    // scaled back to 256.
    CTarrowFixedVector3::Cross(c, CTarrowFixedVector3(256, 0, 0), CTarrowFixedVector3(0, 256, 0));
    EXPECT_EQ(c.z, 256);
    CTarrowFixedMatrix4 m;
    m.SetIdentity();
    m.m[12] = 256;
    CTarrowFixedVector3 p(10, 20, 30);
    m.TransformPoint(p);
    // 10 + 256 = 266. The point is changed in place, so the inverse below starts from 266 and has
    // to return to 10.
    EXPECT_EQ(p.x, 266);
    m.InverseTransformPoint(p);
    EXPECT_EQ(p.x, 10);
    // The raw product -1 shifted right by 8 stays -1, where a division by 256 would give 0.
    EXPECT_EQ(TE_FixedMul(-1, 1), -1);   // toward minus infinity
}

TEST(BoundingBox, ContainsCornersAndLerp)
{
    // The arguments are the centre and the half extents, so this box runs from (-1, -2, -3) to (1,
    // 2, 3). The faces count as inside, and a NaN coordinate counts as outside.
    CTarrowBoundingBox box(CTarrowVector3(0, 0, 0), CTarrowVector3(1, 2, 3));
    const struct { float x, y, z; int in; } points[] = {
        { 0, 0, 0, 1 }, { 1, 2, 3, 1 }, { -1, -2, -3, 1 }, { 1.001f, 0, 0, 0 }, { 0, 0, NAN, 0 },
    };
    for (const auto& p : points) EXPECT_EQ(box.Contains(CTarrowVector3(p.x, p.y, p.z)), p.in) << p.x << p.z;
    CTarrowBoundingBox negative(CTarrowVector3(0, 0, 0), CTarrowVector3(-1, 1, 1));
    // A negative half extent makes an empty box that does not hold even its own centre.
    EXPECT_EQ(negative.Contains(CTarrowVector3(0, 0, 0)), 0);
    CTarrowVector3 c[8];
    box.GetCorners(c);
    // The order matters to whoever joins the corners by index: once around the face at z = -3,
    // then the same way around z = 3.
    const float expect[8][3] = { { -1, -2, -3 }, { -1, 2, -3 }, { 1, 2, -3 }, { 1, -2, -3 },
                                 { -1, -2, 3 },  { -1, 2, 3 },  { 1, 2, 3 },  { 1, -2, 3 } };
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(c[i].x, expect[i][0]) << i;
        EXPECT_EQ(c[i].y, expect[i][1]) << i;
        EXPECT_EQ(c[i].z, expect[i][2]) << i;
    }
    CTarrowBoundingBox other(CTarrowVector3(2, 0, 0), CTarrowVector3(3, 2, 3)), mix;
    // The factor is not clamped: t = 2 gives centre 0 + 2 * 2 = 4 and half extent 1 + 2 * (3 - 1)
    // = 5.
    const struct { float t, cx, hx; } lerps[] = { { 0, 0, 1 }, { 1, 2, 3 }, { 2, 4, 5 } };
    for (const auto& l : lerps) {
        mix.Lerp(box, other, l.t);
        EXPECT_EQ(mix.centre.x, l.cx);
        EXPECT_EQ(mix.half.x, l.hx);
    }
}

namespace {

// A camera and its target as children of one root, with all three held as members instead of on
// the heap.
struct Rig {
    CTarrow3DObject root, target;
    CTarrow3DCamera camera;
    Rig()
    {
        root.AddChild(&target);
        root.AddChild(&camera);
    }
    // Members are destroyed in reverse order, camera and target before root, so the root's list is
    // emptied while its entries still exist.
    ~Rig() { root.children.RemoveAll(); }
    void Step()
    {
        // The target goes first, so that the camera follows its position of this step and not of
        // the one before.
        target.Update(0, 0);
        camera.Update(0, 0);
    }
    CTarrowVector3 Eye() const { return CTarrowVector3(camera.world.m[3], camera.world.m[7], camera.world.m[11]); }
};

}  // namespace

TEST(Camera, FollowingSamples)
{
    // The target stays at the origin, so the eye's length is the distance kept. Beyond the maximum
    // the camera comes in to 49.5, which is 0.99 * 50; below the minimum it backs off to exactly
    // 5; within the range it stays; and a range of 0 to 0 puts it on the target.
    const struct { float start, minD, maxD, end; } table[] = {
        { 100, 0, 50, 49.5f }, { 2, 5, 50, 5 }, { 20, 5, 50, 20 }, { 10, 0, 0, 0 },
    };
    for (const auto& row : table) {
        Rig rig;
        rig.camera.SetPosition(CTarrowVector3(0, 0, row.start));
        rig.camera.SetTarget(&rig.target, row.minD, row.maxD);
        rig.Step();
        CTarrowVector3 eye = rig.Eye();
        EXPECT_NEAR(eye.Length(), row.end, 1e-4f) << row.start;
        EXPECT_NEAR(eye.x, 0, 1e-5f);
        // At distance 0 there is no viewing direction to check.
        if (row.end > 0) {
            // A GL camera looks down its -z axis: the target lies there.
            CTarrowMatrix4 view = rig.camera.world;
            // The inverse of the camera's world matrix takes the target into view space, where it
            // must lie on the axis at -distance.
            view.InvertRigid();
            CTarrowVector3 aim(0, 0, 0);
            view.TransformPoint(aim);
            EXPECT_NEAR(aim.z, -row.end, 1e-3f);
            EXPECT_NEAR(aim.x, 0, 1e-4f);
            EXPECT_NEAR(aim.y, 0, 1e-4f);
        }
    }
}

TEST(Camera, OnItsTargetOrInvisibleKeepsAFiniteView)
{
    Rig rig;
    // A range of 0 to 0 puts the camera on its target, so the direction between them has no
    // length. Normalising it blindly would fill the matrix with NaN.
    rig.camera.SetTarget(&rig.target, 0, 0);
    rig.Step();
    for (float v : rig.camera.world.m) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(rig.camera.world.m[0], 1.0f);
    Rig hidden;
    hidden.camera.SetPosition(CTarrowVector3(0, 0, 100));
    hidden.camera.SetTarget(&hidden.target, 0, 50);
    hidden.camera.visible = 0;
    hidden.Step();
    // An invisible camera does not follow: it stays at 100, where a visible one would have moved
    // to 49.5.
    EXPECT_EQ(hidden.Eye().z, 100.0f);
    CTarrow3DCamera fresh;
    EXPECT_EQ(fresh.GetID(), CTarrowString("CAMERA"));
    EXPECT_EQ(fresh.world.m[11], -200.0f);
}

namespace {

// An animator on an object with one position track of the given kind.
struct Track {
    CTarrow3DObject object;
    CTarrow3DAnimator animator;
    // The pairs are (time, x), while the key stores its time last. EXPECT is used because
    // googletest's ASSERT macros return from the function, which a constructor does not allow.
    Track(int kind, std::vector<std::pair<uint32_t, float>> keys, const float* extras = nullptr)
    {
        animator.SetTarget(&object);
        for (auto& k : keys) {
            TarrowVectorKey key = { k.second, 0, 0, k.first };
            EXPECT_EQ(animator.AddPositionKey(key, kind, extras), TARROW_OK);
        }
    }
    // Runs before the members are destroyed, so the animator lets go while its target object still
    // exists.
    ~Track() { animator.Release(); }
    // Evaluates the tracks directly, past the playhead and its range, so any time can be asked
    // for. When the evaluation leaves a track alone, the value of the previous call comes back.
    float At(uint32_t t)
    {
        animator.tracks.Evaluate(t);
        return animator.tracks.GetTrack(0)->value[0];
    }
};

}  // namespace

TEST(KeyTracks, SamplingTable)
{
    const float zeros[5] = { 0, 0, 0, 0, 0 };
    Track linear(TARROW_KEY_LINEAR, { { 0, 0 }, { 1000, 10 } });
    // With zero extras the curve is flat at both keys: at t = 0.25 it gives 3t^2 - 2t^3 = 0.15625,
    // hence 1.5625 instead of the linear 2.5.
    Track tcb(TARROW_KEY_TCB, { { 0, 0 }, { 1000, 10 } }, zeros);
    // The value 6.25 at 500 is that of a cubic with slope 10 at the first key and 0 at the middle
    // one: the midpoint 5 plus 10 / 8.
    Track smooth(TARROW_KEY_SMOOTH, { { 0, 0 }, { 1000, 10 }, { 2000, 0 } });
    Track single(TARROW_KEY_LINEAR, { { 300, 7 } });
    // Two keys at one time leave a segment of no length; the later key's value is expected, not a
    // division by zero.
    Track same(TARROW_KEY_LINEAR, { { 500, 1 }, { 500, 2 } });
    Track tcb3(TARROW_KEY_TCB, { { 0, 0 }, { 1000, 10 }, { 2000, 0 } }, zeros);
    // Past its end the search wraps round to the first segment, which rises by 10 a second: 30 at
    // 3000, though the last key holds 0.
    Track linear3(TARROW_KEY_LINEAR, { { 0, 0 }, { 1000, 10 }, { 2000, 0 } });
    // Time 50 lies before the first key and keeps the 2 from the row before it, so this row
    // depends on the order. Time 300 extends the segment: 1 + 2 * 2 = 5.
    Track late(TARROW_KEY_LINEAR, { { 100, 1 }, { 200, 3 } });
    // Rows of one track run in order: each search starts from the segment the last one found.
    const struct { Track* track; uint32_t t; float value; } table[] = {
        { &linear, 250, 2.5f }, { &linear, 1000, 10 }, { &linear, 1500, 15 },   // the first segment extrapolated
        { &linear, 500, 5 },    { &tcb, 500, 5 },      { &tcb, 250, 1.5625f },  { &smooth, 500, 6.25f },
        { &single, 0, 7 },      { &single, 9999, 7 },  { &same, 500, 2 },      { &tcb3, 500, 5 },
        { &tcb3, 1500, 5.625f }, { &tcb3, 2000, 0 },
        { &linear3, 1500, 5 },  { &linear3, 2000, 0 }, { &linear3, 3000, 30 },  // wraps from the last segment
        { &linear3, 1500, 5 },  { &linear3, 500, 5 },
        { &late, 150, 2 },      { &late, 50, 2 },      { &late, 300, 5 },       // before the first key: kept
    };
    for (const auto& row : table) EXPECT_NEAR(row.track->At(row.t), row.value, 1e-4f) << row.t;
    // Both halves of the span are eased: 2 * 0.25^2 = 0.125 on the way in, and 1 - 2 * 0.25^2 =
    // 0.875 on the way out.
    EXPECT_EQ(TarrowKeyTrackSet::Ease(0.25f, 0.5f, 0.5f), 0.125f);
    EXPECT_EQ(TarrowKeyTrackSet::Ease(0.5f, 0.5f, 0.5f), 0.5f);
    EXPECT_EQ(TarrowKeyTrackSet::Ease(0.75f, 0.5f, 0.5f), 0.875f);
    // With no ease-out span, t = 1 lies right on its edge, where a division by the zero span must
    // not happen.
    EXPECT_TRUE(std::isfinite(TarrowKeyTrackSet::Ease(1.0f, 0.5f, 0.0f)));
}

// A key of another kind is not added, but the track takes its kind and no
// longer evaluates, and the length still grows to its time; a key of a known
// kind brings the track back.
TEST(KeyTracks, BadKindIsRefusedAndTheTrackStopsEvaluating)
{
    Track linear(TARROW_KEY_LINEAR, { { 0, 0 }, { 1000, 10 } });
    EXPECT_NEAR(linear.At(500), 5.0f, 1e-5f);
    TarrowVectorKey key = { 5, 0, 0, 2000 };
    EXPECT_EQ(linear.animator.AddPositionKey(key, 9, nullptr), TARROW_ERR_ARGUMENT);
    const TarrowKeyTrack* track = linear.animator.tracks.GetTrack(0);
    EXPECT_EQ(track->kind, 9);
    EXPECT_EQ(track->keys.count, 2);
    EXPECT_EQ(linear.animator.length, 2000.0f);
    // The 5 comes from the sample at 500; a track still evaluating would give 2.5 here.
    EXPECT_EQ(linear.At(250), 5.0f);   // the last value stays
    key.time = 1500;
    EXPECT_EQ(linear.animator.AddPositionKey(key, TARROW_KEY_LINEAR, nullptr), TARROW_OK);
    // Read through the pointer fetched before the key was added. The refused key was never stored,
    // so the count goes from 2 to 3.
    EXPECT_EQ(track->keys.count, 3);
    EXPECT_NEAR(linear.At(250), 2.5f, 1e-5f);
}

TEST(Animator, PlayheadLoopModes)
{
    // Steps are in seconds and the playhead in milliseconds, so 1.2 overshoots the end at 1000.
    // Wrapping restarts at 0 and drops the extra 200; bouncing holds at the end and turns the
    // direction to 0; stopping holds and pauses; an unknown mode runs on to 1200.
    const struct { int mode; float step; float playhead; int direction; int paused; } table[] = {
        { TARROW_LOOP_WRAP, 1.2f, 0, 1, 0 },
        { TARROW_LOOP_BOUNCE, 1.2f, 1000, 0, 0 },
        { TARROW_LOOP_STOP, 1.2f, 1000, 1, 1 },
        { 7, 1.2f, 1200, 1, 0 },
        { TARROW_LOOP_WRAP, 0.5f, 500, 1, 0 },
    };
    for (const auto& row : table) {
        Track t(TARROW_KEY_LINEAR, { { 0, 0 }, { 1000, 10 } });
        t.animator.SetRange(0, 1000, row.mode);
        t.animator.Update(row.step);
        EXPECT_EQ(t.animator.playhead, row.playhead) << row.mode;
        EXPECT_EQ(t.animator.direction, row.direction) << row.mode;
        EXPECT_EQ(t.animator.paused, row.paused) << row.mode;
    }
}

// Each update multiplies the target's diagonal by the scale; only a rotation
// track, which rebuilds the matrix, keeps the factors from compounding.
TEST(Animator, ScaleCompoundsWithoutARotationTrack)
{
    // Three updates without a rotation track give 2^3, 3^3 and 4^3. A position track does not
    // help, as it leaves the diagonal alone.
    const struct { bool rotation, position; int updates; float x, y, z; } table[] = {
        { false, false, 1, 2, 3, 4 },  { false, false, 2, 4, 9, 16 }, { false, false, 3, 8, 27, 64 },
        { false, true, 3, 8, 27, 64 }, { true, false, 3, 2, 3, 4 },   { true, true, 2, 2, 3, 4 },
    };
    for (const auto& row : table) {
        CTarrow3DObject object;
        CTarrow3DAnimator animator;
        animator.SetTarget(&object);
        ASSERT_EQ(animator.AddScaleKey({ 2, 3, 4, 0 }, TARROW_KEY_LINEAR, nullptr), TARROW_OK);
        if (row.rotation) ASSERT_EQ(animator.AddRotationKey({ 0, 1, 0, 0, 0 }, TARROW_KEY_LINEAR, nullptr), TARROW_OK);
        if (row.position) ASSERT_EQ(animator.AddPositionKey({ 5, 6, 7, 0 }, TARROW_KEY_LINEAR, nullptr), TARROW_OK);
        for (int i = 0; i < row.updates; i++) animator.Update(0.01f);
        EXPECT_EQ(object.local.m[0], row.x) << row.rotation << row.position << row.updates;
        EXPECT_EQ(object.local.m[5], row.y) << row.rotation << row.position << row.updates;
        EXPECT_EQ(object.local.m[10], row.z) << row.rotation << row.position << row.updates;
        // The translation is assigned, not accumulated, so it stays 5 after any of these update
        // counts.
        EXPECT_EQ(object.local.m[3], row.position ? 5.0f : 0.0f);
        animator.Release();
    }
}

// A track whose last key is earlier than the animator's length extrapolates
// its first segment while the playhead runs on.
TEST(Animator, TrackEndingBeforeTheLengthExtrapolates)
{
    // The steps add up to 500, 1500 and 2000 ms, and x follows at 10 a second past its last key at
    // 1000.
    const struct { float step; float x; } table[] = { { 0.5f, 5 }, { 1.0f, 15 }, { 0.5f, 20 } };
    Track t(TARROW_KEY_LINEAR, { { 0, 0 }, { 1000, 10 } });
    // Makes the animator 2000 long, so the playhead does not wrap at 1000. A scale of 1 leaves the
    // matrix as it is.
    ASSERT_EQ(t.animator.AddScaleKey({ 1, 1, 1, 2000 }, TARROW_KEY_LINEAR, nullptr), TARROW_OK);
    for (const auto& row : table) {
        t.animator.Update(row.step);
        EXPECT_NEAR(t.object.local.m[3], row.x, 1e-4f) << t.animator.playhead;
    }
}

namespace {

// Counts the calls and ignores their arguments; the tests look at how often an event fires.
struct Counter : ITarrow3DAnimationListener {
    int calls = 0;
    void OnAnimationEvent(CTarrow3DAnimator*, uint32_t, uint32_t, uint32_t, int) override { calls++; }
};

}  // namespace

TEST(Animator, EventsFireOncePerRange)
{
    Track t(TARROW_KEY_LINEAR, { { 0, 0 }, { 1000, 10 } });
    Counter counter;
    t.animator.AddEvent({ &counter, 0, 0, 5 });
    t.animator.AddEvent({ &counter, 0, 5000, 5 });   // outside the range
    t.animator.Update(0.1f);
    t.animator.Update(0.1f);
    // The second update stays in the same pass, so the event at 0 does not fire again, and the one
    // at 5000 is never reached.
    EXPECT_EQ(counter.calls, 1);
    // From 200 the playhead passes 1000 and goes back to 0. The count is checked after one more
    // update, when the new pass has certainly gone over the event.
    t.animator.Update(1.0f);   // wraps: the range restarts and the event re-arms
    t.animator.Update(0.1f);
    EXPECT_EQ(counter.calls, 2);
}
