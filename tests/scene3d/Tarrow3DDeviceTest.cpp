// The 3D device on Xvfb + Mesa: a lit quad lands where ProjectPoints says;
// patches, viewports and the fixed-point projection.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <vector>

#include <GLES2/gl2.h>
#include <X11/Xlib.h>

#include "SampleScene.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "graphics/Tarrow3DVertexBuffer.h"
#include "graphics/TarrowSurface.h"
#include "scene3d/Tarrow3DDevice.h"
#include "scene3d/Tarrow3DFaceMesh.h"
#include "scene3d/Tarrow3DIndexBuffer.h"
#include "scene3d/Tarrow3DMaterial.h"
#include "support/TestDisplay.h"
#include "support/TestGLContext.h"

namespace {

// The renderer viewport, the aspect ratio and the literal pixel positions in the tests below all
// build on this size; the screen centre is (160, 120).
const int W = 320, H = 240;

// Gives each test its own window, renderer, host and device. The pointers start null because
// googletest runs TearDown even after an ASSERT has stopped SetUp half way, so TearDown can tell
// what was created.
class DeviceTest : public ::testing::Test {
protected:
    Display* x = nullptr;
    Window window = 0;
    CTarrowGraphicsExt_GLES2* gl = nullptr;
    CSampleDeviceHost* host = nullptr;
    CTarrow3DDevice device;

    void SetUp() override
    {
        // The display server has to be running first: XOpenDisplay(nullptr) takes the display name
        // from the environment.
        ASSERT_FALSE(TestDisplay::Start().empty());
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, W, H, 0, 0, 0);
        XMapWindow(x, window);
        // Waits until the server has handled the create and map requests, so that the window
        // exists before the renderer is given its id.
        XSync(x, False);
        gl = new CTarrowGraphicsExt_GLES2();
        ASSERT_EQ(gl->Init(window), 1);
        TestGLContext::PinDriver();
        ASSERT_EQ(gl->SetViewport(W, H), 1);
        host = new CSampleDeviceHost(gl);
        // Flags of 0 select the floating-point device; FixedAndFloatProjectionsAgree builds its
        // counterpart with TARROW_3D_FIXED_POINT.
        ASSERT_EQ(device.Init(host, 0), TARROW_OK);
        device.SetRenderTarget(gl);
    }
    void TearDown() override
    {
        // The renderer goes before the window it draws into, and the window before the connection
        // that owns it.
        if (gl) {
            gl->Shutdown();
            delete gl;
        }
        delete host;
        if (x) {
            XDestroyWindow(x, window);
            XCloseDisplay(x);
        }
    }
    // The square (-1, -1)-(1, 1) at z = 0 facing +z, as two indexed triangles.
    void MakeUnitQuad(CTarrow3DVertexBuffer& vb, CTarrow3DIndexBuffer& ib)
    {
        // Eight floats per vertex: position, normal, texture coordinates. The second vertex, for
        // example, is (1, -1, 0) with normal (0, 0, 1) and coordinates (1, 0).
        const float v[32] = { -1, -1, 0, 0, 0, 1, 0, 0, 1, -1, 0, 0, 0, 1, 1, 0,
                              1,  1,  0, 0, 0, 1, 1, 1, -1, 1, 0, 0, 0, 1, 0, 1 };
        // Both triangles run counter-clockwise seen from +z and share the diagonal from vertex 0
        // to vertex 2.
        const uint16_t idx[6] = { 0, 1, 2, 0, 2, 3 };
        // A failing ASSERT returns from this helper but not from the test, which is why callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(vb.Create(&device, v, 4, TARROW_VERTEX_XYZ_N_UV), TARROW_OK);
        ASSERT_EQ(ib.Create(&device, idx, 6, 0), TARROW_OK);
    }
    // The camera 4 units back on the z axis looking down -z, a 1-radian perspective.
    void LookFromFourUnitsBack()
    {
        CTarrowMatrix4 camera, projection;
        camera.SetIdentity();
        // Translation sits in elements 3, 7 and 11 of the float matrix, so this is z = 4.
        camera.m[11] = 4.0f;
        projection.SetPerspective(1.0f, (float)W / H, 1.0f, 100.0f);
        device.SetTransform(TARROW_TRANSFORM_CAMERA, &camera);
        device.SetTransform(TARROW_TRANSFORM_PROJECTION, &projection);
    }
    // 0xRRGGBB of a pixel counted from the top left.
    uint32_t Pixel(int px, int py)
    {
        uint8_t p[4];
        CTarrowGraphicsExt_GLES2::InvalidateCurrentState();   // draws the renderer's queue
        // GL counts rows from the bottom: py 0 reads row 239.
        glReadPixels(px, H - 1 - py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        // Alpha is dropped, so a clear with 0xFF102030 reads back as 0x102030.
        return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    }
};

}  // namespace

TEST_F(DeviceTest, LitQuadIsDrawnWhereProjectPointsSays)
{
    CTarrow3DVertexBuffer vb;
    CTarrow3DIndexBuffer ib;
    ASSERT_NO_FATAL_FAILURE(MakeUnitQuad(vb, ib));
    CTarrow3DMaterial green;
    green.diffuse.Set(0, 0.8f, 0, 1);
    CTarrowMatrix4 world;
    world.SetIdentity();
    world.m[3] = 0.5f;   // the quad moved right of the axis
    LookFromFourUnitsBack();
    CTarrow3DFaceMesh mesh;
    mesh.Init(&ib, &vb, &green, &world, TARROW_PRIM_TRIANGLES);

    ASSERT_EQ(device.Clear(0xFF102030), TARROW_OK);
    ASSERT_EQ(mesh.Render(&device), TARROW_OK);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    const CTarrowVector3 points[3] = { { 0, 0, 0 }, { -1, -1, 0 }, { 1, 1, 0 } };
    CTarrowVector3 at[3];
    // Has to follow the Render call: this test never sets the world transform on the device
    // itself, and the projected centre lies right of the middle because drawing the mesh left its
    // world matrix there.
    ASSERT_EQ(device.ProjectPoints(points, at, 3), TARROW_OK);
    EXPECT_GT(at[0].x, W / 2.0f);   // moved right
    EXPECT_NEAR(at[0].y, H / 2.0f, 0.01f);
    EXPECT_GT(at[0].z, 0.0f);
    uint32_t centre = Pixel((int)at[0].x, (int)at[0].y);
    // 0.8 * 255 = 204, with a tolerance of 2 for rounding in the driver.
    EXPECT_NEAR((int)((centre >> 8) & 0xFF), 204, 2);   // diffuse x (normal . light) = 0.8
    EXPECT_LE((int)(centre >> 16), 2);
    EXPECT_EQ(Pixel(0, 0), 0x102030u);
    // Just inside and just outside the projected corners.
    EXPECT_EQ(Pixel((int)at[1].x + 2, (int)at[1].y - 2) & 0xFF00FF, 0u);
    // Screen y grows downwards. Point 1 is the bottom left corner, so inside means +x and -y;
    // point 2 is the top right corner, where inside means -x and +y. The masked check tests red
    // and blue, which are zero in the quad but 0x10 and 0x30 in the background.
    EXPECT_EQ(Pixel((int)at[1].x - 3, (int)at[1].y + 3), 0x102030u);
    EXPECT_EQ(Pixel((int)at[2].x + 3, (int)at[2].y - 3), 0x102030u);
    EXPECT_NE(Pixel((int)at[2].x - 2, (int)at[2].y + 2), 0x102030u);

    // Blending follows the material: half-transparent red over the green.
    CTarrow3DMaterial glass;
    glass.diffuse.Set(1, 0, 0, 0.5f);
    mesh.material = &glass;
    // Brings the quad from distance 4 to 3.5, in front of the green one instead of at equal depth
    // with it.
    world.m[11] = 0.5f;
    ASSERT_EQ(mesh.Render(&device), TARROW_OK);
    uint32_t mixed = Pixel((int)at[0].x, (int)at[0].y);
    // An even mix gives about 127 red and 204 / 2 = 102 green. The bounds are loose but still fail
    // if the red replaces the green or is not drawn.
    EXPECT_GT((int)(mixed >> 16), 100);
    EXPECT_GT((int)((mixed >> 8) & 0xFF), 60);

    // Lines are drawn as lines: a line list over the diagonal leaves the corners clear.
    device.Clear(0xFF000000);
    mesh.material = &green;
    mesh.primitiveKind = TARROW_PRIM_LINES;
    // Without indices the vertices pair up in order: 0-1 is the bottom edge and 2-3 the top edge.
    // The centre stays black, whereas filled triangles would cover it.
    mesh.indexBuffer = nullptr;
    ASSERT_EQ(mesh.Render(&device), TARROW_OK);
    EXPECT_EQ(Pixel((int)at[0].x, (int)at[0].y), 0u);

    // Indices past the vertices are refused rather than read from outside the buffer.
    const uint16_t bad[3] = { 0, 1, 9 };
    CTarrow3DIndexBuffer wrong;
    // Creation succeeds because an index buffer knows nothing of the vertices it will be used
    // with. The range check belongs to the draw, where index 9 meets a buffer of 4 vertices.
    ASSERT_EQ(wrong.Create(&device, bad, 3, 0), TARROW_OK);
    EXPECT_EQ(device.DrawIndexedPrimitives(4, &vb, &wrong, 0), TARROW_ERR_FORMAT);
    wrong.Release();
    ib.Release();
    vb.Release();
}

TEST_F(DeviceTest, PatchesViewportsAndCounts)
{
    CTarrowVector3 flat[16];
    // A flat 4 x 4 grid of control points, row by row: i = 6 gives (2, 1, 0).
    for (int i = 0; i < 16; i++) flat[i].Set((float)(i % 4), (float)(i / 4), 0);
    // The draw reports unsupported, yet the patch has been tessellated into the scratch arrays by
    // then, and the checks below read it from there.
    EXPECT_EQ(device.DrawBezierPatch(flat, 2, 2), TARROW_ERR_UNSUPPORTED);
    ASSERT_NE(device.scratchIndices, nullptr);
    // 2 x 2 samples make one cell of two triangles that share the diagonal from 0 to 3.
    const uint16_t expect[6] = { 0, 3, 1, 0, 2, 3 };
    for (int i = 0; i < 6; i++) EXPECT_EQ(device.scratchIndices[i], expect[i]);
    // The patch lies in the plane z = 0, so its normals are parallel to z; either sign is
    // accepted.
    for (int i = 0; i < 4; i++) EXPECT_NEAR(fabsf(device.scratchVertices[i].normal.z), 1.0f, 1e-5f);
    // A patch needs at least two samples each way. 256 x 256 = 65536 vertices is the most that
    // 16-bit indices can number, so it gets as far as the 2 x 2 patch did, while 300 x 300 = 90000
    // is refused as an argument.
    const struct { int columns, rows, result; } table[] = {
        { 1, 4, TARROW_ERR_ARGUMENT }, { 4, 0, TARROW_ERR_ARGUMENT }, { 300, 300, TARROW_ERR_ARGUMENT },
        { 256, 256, TARROW_ERR_UNSUPPORTED },
    };
    for (const auto& row : table) EXPECT_EQ(device.DrawBezierPatch(flat, row.columns, row.rows), row.result);
    EXPECT_EQ(device.DrawBezierPatch(nullptr, 2, 2), TARROW_ERR_ARGUMENT);

    // Nine vertices per kind: kind 2 takes pairs and drops the odd one (4), kind 3 gives n - 1,
    // kind 4 gives n / 3, kinds 5 and 6 give n - 2, and kind 1 counts as 0.
    const struct { int kind; uint32_t n, count; } counts[] = {
        { 1, 9, 0 }, { 2, 9, 4 }, { 3, 9, 8 }, { 4, 9, 3 }, { 5, 9, 7 }, { 6, 9, 7 },
    };
    for (const auto& c : counts) EXPECT_EQ(CTarrow3DDevice::PrimitiveCount(c.kind, c.n), c.count);

    CTarrowRect odd = { 0, 0, 801, 480 };
    device.SetViewport(&odd);
    // The odd width must keep its half pixel; integer division would give 400.
    EXPECT_EQ(device.halfWidth, 400.5f);
    // Stages run from 0 to 3, so 4 is the first one out of range.
    EXPECT_EQ(device.GetTextureStageOp(4), -1);
    EXPECT_EQ(device.GetTexture(4), nullptr);
    CTarrowFixedVector3 p(0, 0, 0);
    // The fixed-point call is refused on a device that was initialised for floats.
    EXPECT_EQ(device.ProjectPointsFixed(&p, &p, 1), TARROW_ERR_PLATFORM);
}

TEST_F(DeviceTest, FixedAndFloatProjectionsAgree)
{
    CTarrow3DDevice fixed;
    ASSERT_EQ(fixed.Init(host, TARROW_3D_FIXED_POINT), TARROW_OK);
    fixed.SetRenderTarget(gl);
    CTarrowMatrix4 camera, world;
    camera.SetIdentity();
    camera.m[11] = 10.0f;
    world.SetIdentity();
    world.m[7] = 1.0f;
    // No projection is set on either device, so both work with the one they have after Init.
    for (CTarrow3DDevice* d : { &device, &fixed }) {
        d->SetTransform(TARROW_TRANSFORM_CAMERA, &camera);
        d->SetTransform(TARROW_TRANSFORM_WORLD, &world);
    }
    const CTarrowVector3 in[2] = { { 1, 0, 0 }, { -2, 1, 3 } };
    CTarrowVector3 a[2], b[2];
    ASSERT_EQ(device.ProjectPoints(in, a, 2), TARROW_OK);
    ASSERT_EQ(fixed.ProjectPoints(in, b, 2), TARROW_OK);
    for (int i = 0; i < 2; i++) {
        // Fixed point moves in steps of 1/256, so the results may drift apart by up to a pixel on
        // screen and 0.01 in depth.
        EXPECT_NEAR(a[i].x, b[i].x, 1.0f);
        EXPECT_NEAR(a[i].y, b[i].y, 1.0f);
        EXPECT_NEAR(a[i].z, b[i].z, 0.01f);
    }
    EXPECT_EQ(device.TestProjectedSize(&in[0], 1.0f), TARROW_ERR_FORMAT);   // no texture in stage 0
}

TEST_F(DeviceTest, DrawsSetTheirOwnDepthAndCullState)
{
    // Clockwise as seen from the camera: drawn, whatever culling the renderer left on.
    const float cw[24] = { -1, -1, 0, 0, 0, 1, 0, 0, -1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1 };
    // Behind the near triangle and larger. Seen from z = 4, the sampled point (-0.5, 0.5) falls on
    // (-0.75, 0.75) at z = -2, where this triangle reaches 1.125 to each side, so it would
    // overpaint the pixel without a depth test.
    const float far[24] = { -3, -3, -2, 0, 0, 1, 0, 0, 3, -3, -2, 0, 0, 1, 0, 0, 0, 3, -2, 0, 0, 1, 0, 0 };
    CTarrow3DVertexBuffer near, back;
    ASSERT_EQ(near.Create(&device, cw, 3, TARROW_VERTEX_XYZ_N_UV), TARROW_OK);
    ASSERT_EQ(back.Create(&device, far, 3, TARROW_VERTEX_XYZ_N_UV), TARROW_OK);
    CTarrowMatrix4 camera, projection;
    camera.SetIdentity();
    camera.m[11] = 4.0f;
    projection.SetPerspective(1.2f, (float)W / H, 1.0f, 100.0f);
    device.SetTransform(TARROW_TRANSFORM_CAMERA, &camera);
    device.SetTransform(TARROW_TRANSFORM_PROJECTION, &projection);
    CTarrow3DMaterial blue, white;
    blue.diffuse.Set(0, 0, 1, 1);
    white.diffuse.Set(1, 1, 1, 1);
    // Stands in for state left by earlier drawing. With GL's default front face and cull mode, the
    // clockwise triangle would vanish if the draw did not set its own culling.
    glEnable(GL_CULL_FACE);
    device.Clear(0xFF000000);
    blue.Apply(&device);
    ASSERT_EQ(device.DrawPrimitives(TARROW_PRIM_TRIANGLES, &near), TARROW_OK);
    const CTarrowVector3 inside(-0.5f, 0.5f, 0);
    CTarrowVector3 at;
    device.ProjectPoints(&inside, &at, 1);
    EXPECT_GT((int)(Pixel((int)at.x, (int)at.y) & 0xFF), 200);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    // Without a depth buffer the later triangle would win, so the order can be checked only when
    // the context has one.
    if (depthBits > 0) {
        // The farther triangle drawn later stays behind.
        white.Apply(&device);
        ASSERT_EQ(device.DrawPrimitives(TARROW_PRIM_TRIANGLES, &back), TARROW_OK);
        // Red tells the two apart: blue is high for both materials, but red is high for the white
        // one alone.
        EXPECT_LE((int)(Pixel((int)at.x, (int)at.y) >> 16), 2);
    }
    near.Release();
    back.Release();
}

// The renderer's blits around a 3D draw: the first blit is drawn before the
// mesh, the second after it with the texture, program and vertex arrays set
// again, exactly as when the renderer is told by hand that the state changed.
TEST_F(DeviceTest, RendererBlitsAroundA3DDrawKeepTheirOrderAndState)
{
    CTarrowSurface image;
    CTarrowSurfaceDesc d = { 64, 48, 0, TARROW_FORMAT_RGBA8888, 0 };
    ASSERT_EQ(image.Create(nullptr, &d), TARROW_OK);
    for (int y = 0; y < 48; y++)
        for (int i = 0; i < 64; i++) {
            // Rows are stepped by the pitch the surface reports after Create, not by an assumed 64
            // * 4.
            uint8_t* p = image.pixels + y * image.desc.pitch + i * 4;
            // Red and green together differ for each texel, so a blit shifted by one pixel shows
            // up. Alpha 255 makes premultiplied and plain colours equal.
            const uint8_t px[4] = { (uint8_t)(i * 4), (uint8_t)(y * 5), (uint8_t)((i ^ y) * 3), 255 };
            memcpy(p, px, 4);
        }
    ASSERT_EQ(image.MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), TARROW_OK);
    CTarrow3DVertexBuffer vb;
    CTarrow3DIndexBuffer ib;
    ASSERT_NO_FATAL_FAILURE(MakeUnitQuad(vb, ib));
    CTarrow3DMaterial green;
    green.diffuse.Set(0, 0.8f, 0, 1);
    CTarrowMatrix4 world;
    world.SetIdentity();
    LookFromFourUnitsBack();
    CTarrow3DFaceMesh mesh;
    mesh.Init(&ib, &vb, &green, &world, TARROW_PRIM_TRIANGLES);

    // The mesh covers the centre; each blit overlaps it.
    auto frame = [&](bool byHand) {
        gl->SetClip(nullptr);
        gl->Clear(0xFF102030, nullptr);
        gl->Blit(60, 40, &image, nullptr, TARROW_BLIT_PREMULTIPLIED);
        if (byHand) gl->InvalidateState();
        EXPECT_EQ(mesh.Render(&device), TARROW_OK);
        if (byHand) gl->InvalidateState();
        gl->Blit(150, 110, &image, nullptr, TARROW_BLIT_PREMULTIPLIED);
        // Done in both modes, so that the second blit has left the renderer's queue before the
        // pixels are read.
        gl->InvalidateState();
        return TestGLContext::ReadPixels(0, 0, W, H);
    };
    // The frame with the hand-made calls is the reference; the one without them must match it in
    // each pixel.
    const std::vector<uint8_t> want = frame(true);
    const std::vector<uint8_t> got = frame(false);
    EXPECT_EQ(TestGLContext::CountDifferentColours(want, got), 0u);
    // The mesh over the first blit, the second blit over the mesh.
    EXPECT_EQ(Pixel(60, 40), 0x000000u);
    // The first blit spans (60, 40) to (123, 87), so this pixel lies in both it and the mesh, and
    // green shows that the mesh came later. (140, 150) is left of the second blit and shows the
    // mesh alone.
    EXPECT_EQ(Pixel(120, 85), 0x00CC00u);
    EXPECT_EQ(Pixel(150, 110), 0x000000u);
    EXPECT_EQ(Pixel(140, 150), 0x00CC00u);
    // 213 - 150 = 63 and 157 - 110 = 47: the last texel of the image, hence (252, 235, 48).
    EXPECT_EQ(Pixel(213, 157), (uint32_t)(63 * 4) << 16 | (uint32_t)(47 * 5) << 8 | (uint32_t)((63 ^ 47) * 3));
    ib.Release();
    vb.Release();
    image.Release();
}

TEST_F(DeviceTest, ProjectedSizeSamples)
{
    CTarrowSurface stand;   // only its presence in stage 0 is read
    device.SetTexture(0, &stand);
    CTarrowMatrix4 camera;
    camera.SetIdentity();
    device.SetTransform(TARROW_TRANSFORM_CAMERA, &camera);
    // The camera sits at the origin looking down -z. Radius 5 at distance 10 is the one row that
    // gets past the early exits; a tiny sphere, one centred behind the camera, one very close and
    // one very far return TARROW_OK before that.
    const struct { float z, radius; int result; } table[] = {
        { -10, 5, TARROW_ERR_UNSUPPORTED }, { -10, 0.001f, TARROW_OK }, { 10, 5, TARROW_OK }, { -0.5f, 5, TARROW_OK },
        { -2000, 5, TARROW_OK },
    };
    for (const auto& row : table) {
        CTarrowVector3 c(0, 0, row.z);
        EXPECT_EQ(device.TestProjectedSize(&c, row.radius), row.result) << row.z << " " << row.radius;
    }
    // The surface is a local that dies before the device, so the stage must not keep pointing at
    // it.
    device.SetTexture(0, nullptr);
}

TEST_F(DeviceTest, InitTargetsAndMaterials)
{
    CTarrow3DDevice lone;
    EXPECT_EQ(lone.Init(nullptr, 0), TARROW_ERR_EMPTY);
    EXPECT_EQ(lone.application, nullptr);
    CTarrowSurface empty;   // width 0: the target stays
    device.SetRenderTarget(&empty);
    EXPECT_EQ(device.renderTarget, gl);
    CTarrowRect vp;
    device.GetViewport(&vp);
    // Still the size taken from the window target in SetUp; the refused surface changed neither
    // target nor viewport.
    EXPECT_EQ(vp.right, W);
    EXPECT_EQ(vp.bottom, H);
    CTarrow3DMaterial plain;
    // Switched on first, so the 0 expected below proves that an opaque material turns blending
    // off.
    device.SetBlending(1);
    EXPECT_EQ(plain.Apply(&device), TARROW_OK);
    EXPECT_EQ(device.blending, 0);
    // Applying a material without textures leaves each of the four stages with no operation, no
    // texture and its own number as coordinate set.
    for (int s = 0; s < 4; s++) {
        EXPECT_EQ(device.GetTextureStageOp(s), 0);
        EXPECT_EQ(device.stageCoordSet[s], s);
        EXPECT_EQ(device.GetTexture(s), nullptr);
    }
    plain.diffuse.a = 0.5f;
    plain.Apply(&device);
    EXPECT_EQ(device.blending, 1);
    EXPECT_EQ(plain.Apply(nullptr), TARROW_ERR_ARGUMENT);
}
