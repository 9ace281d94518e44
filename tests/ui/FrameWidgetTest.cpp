#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <vector>

#include <GLES2/gl2.h>
#include <X11/Xlib.h>

#include "WidgetFixtures.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "graphics/TarrowShaderProgram.h"
#include "support/RecordingGraphicsContext.h"
#include "support/TestDisplay.h"
#include "support/TestGLContext.h"
#include "support/TestWidgetHost.h"
#include "support/TestWidgetResources.h"
#include "ui/FrameWidget.h"

namespace {

TEST(FrameWidget, MeshOfTheNinePatch)
{
    float pos[32], uv[64];
    // 200 x 100 at (100, 100) on 800 x 480, border tiles 16 x 16 of a 48 x 48 border, picture 64 x 32.
    CFrameWidget::BuildMesh(R(100, 100, 300, 200), 800, 480, 64, 32, 16, 16, 48, 48, pos, uv);
    EXPECT_FLOAT_EQ(pos[0], -0.75f);
    EXPECT_NEAR(pos[1], 0.5833333f, 1e-5f);
    // Inner rectangle {116, 116, 284, 184}: vertex 5 is its top-left, 10 its bottom-right.
    EXPECT_FLOAT_EQ(pos[10], 2.0f * 116 / 800 - 1);
    EXPECT_FLOAT_EQ(pos[11], 1 - 2.0f * 116 / 480);
    EXPECT_FLOAT_EQ(pos[20], 2.0f * 284 / 800 - 1);
    EXPECT_FLOAT_EQ(pos[21], 1 - 2.0f * 184 / 480);
    // Picture insets 5 and 5; border coordinates a third in.
    EXPECT_FLOAT_EQ(uv[4 * 5 + 0], 5.0f / 64);
    EXPECT_FLOAT_EQ(uv[4 * 5 + 1], 5.0f / 32);
    EXPECT_FLOAT_EQ(uv[4 * 10 + 0], 59.0f / 64);
    EXPECT_FLOAT_EQ(uv[4 * 10 + 1], 27.0f / 32);
    EXPECT_FLOAT_EQ(uv[4 * 5 + 2], 1.0f / 3);
    EXPECT_FLOAT_EQ(uv[4 * 10 + 3], 2.0f / 3);
    EXPECT_FLOAT_EQ(uv[4 * 15 + 2], 1.0f);
    // Cells in row order, two triangles each.
    EXPECT_EQ(CFrameWidget::kIndices[0], 0);
    EXPECT_EQ(CFrameWidget::kIndices[2], 5);
    EXPECT_EQ(CFrameWidget::kIndices[53], 10);
}

TEST(FrameWidget, NeedsApplicationAndResourcesAndFallsBackToAnImage)
{
    TestWidgetHost host;
    TestWidgetResources res;
    host.resources = &res;
    CTarrowRect r = R(10, 10, 110, 60);
    CFrameWidget lone;
    EXPECT_EQ(lone.Create(nullptr, &res, &r), 0);
    EXPECT_EQ(lone.Create(&host, nullptr, &r), 0);

    // Picture and border but no mask: drawn as a plain image widget.
    RecordingGraphicsContext gc;
    ASSERT_TRUE(gc.Init(200, 100));
    CFrameWidget* f = new CFrameWidget();
    ASSERT_EQ(f->Create(&host, &res, &r), 1);
    EXPECT_FALSE(f->IsTransparent());
    CTarrowSurface* picture = Solid(8, 8, 0xFFFF0000);
    f->SetSurface(picture);
    f->SetBorder(Solid(12, 12, 0xFF00FF00));
    EXPECT_EQ(f->Draw(&gc, f->GetRect()), 1);
    ASSERT_EQ(gc.Of("stretch").size(), 1u);
    EXPECT_EQ(gc.Of("stretch")[0].surface, picture);

    // A copy shares the mask and border instead of taking them over.
    f->SetMask(Solid(12, 12, 0xFFFFFFFF));
    CFrameWidget* copy = (CFrameWidget*)f->Clone();
    EXPECT_EQ(copy->GetMask(), f->GetMask());
    EXPECT_EQ(copy->GetBorder(), f->GetBorder());
    f->Release();
    delete f;
    EXPECT_EQ(copy->GetMask()->GetWidth(), 12);
    copy->Release();
    delete copy;
}

// The renderer on an 800 x 480 window; frames drawn through a widget tree.
class FrameGL : public ::testing::Test {
protected:
    Display* xDisplay = nullptr;
    Window window = 0;
    CTarrowGraphicsExt_GLES2* gl = nullptr;
    TestWidgetHost host;
    TestWidgetResources* res = nullptr;

    void SetUp() override
    {
        ASSERT_FALSE(TestDisplay::Start().empty());
        xDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(xDisplay, nullptr);
        window = XCreateSimpleWindow(xDisplay, DefaultRootWindow(xDisplay), 0, 0, 800, 480, 0, 0, 0);
        XMapWindow(xDisplay, window);
        XSync(xDisplay, False);
        gl = new CTarrowGraphicsExt_GLES2();
        ASSERT_EQ(gl->Init(window), 1);
        TestGLContext::PinDriver();
        ASSERT_EQ(gl->SetViewport(800, 480), 1);
        res = new TestWidgetResources();
        res->makeTextures = true;
        host.resources = res;
    }
    void TearDown() override
    {
        delete res;
        if (gl) {
            gl->Shutdown();
            delete gl;
        }
        if (xDisplay) {
            XDestroyWindow(xDisplay, window);
            XCloseDisplay(xDisplay);
        }
    }

    CTarrowSurface* Textured(CTarrowSurface* s)
    {
        s->MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0);
        return s;
    }
    uint32_t ReadPixel(int x, int y)
    {
        uint8_t p[4] = { 0, 0, 0, 0 };
        CTarrowGraphicsExt_GLES2::InvalidateCurrentState();   // draws the renderer's queue
        glReadPixels(x, 480 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    }
    // A pack with border.png, mask.png and picture.png (described at the first test below).
    bool AddFrameImages()
    {
        const std::string pack = MakeImagePack(
            "frame.tpk",
            { { "border.png", 48, 48,
                [](int x, int y) -> uint32_t {
                    const int cx = x / 16, cy = y / 16;
                    if (cx == 1 && cy == 1) return 0x00000000;
                    if (cx == 0 && cy == 0) return 0xFFFF0000;
                    if (cx == 2 && cy == 0) return 0xFF00FF00;
                    if (cx == 0 && cy == 2) return 0xFF0000FF;
                    if (cx == 2 && cy == 2) return 0xFFFFFF00;
                    return 0xFFFFFFFF;
                } },
              { "mask.png", 48, 48,
                [](int x, int y) -> uint32_t {
                    const bool cornerX = x < 4 || x >= 44, cornerY = y < 4 || y >= 44;
                    return cornerX && cornerY ? 0x00000000 : 0xFFFFFFFF;
                } },
              { "picture.png", 64, 32, [](int, int) -> uint32_t { return 0xFF808080; } } });
        return !pack.empty() && res->AddPack(pack) == 1;
    }
    void DressFrame(CFrameWidget* f)
    {
        CTarrowSurface* border = res->GetSurface(CTarrowString("border.png"), nullptr);
        ASSERT_NE(border, nullptr);
        border->SetTileSize(16, 16);
        f->SetBorder(border);
        res->ReleaseSurface(border);
        CTarrowSurface* mask = res->GetSurface(CTarrowString("mask.png"), nullptr);
        f->SetMask(mask);
        res->ReleaseSurface(mask);
        CTarrowSurface* picture = res->GetSurface(CTarrowString("picture.png"), nullptr);
        f->SetSurface(picture);
        res->ReleaseSurface(picture);
    }
    CFrameWidget* MakeFrame(CTarrowRect r)
    {
        CFrameWidget* f = new CFrameWidget();
        f->Create(&host, res, &r);
        return f;
    }
};

// A 48 x 48 border cut in 3 x 3 tiles of 16: its corner tiles are each one
// colour (top-left red, top-right green, bottom-left blue, bottom-right yellow),
// its edges white, its centre transparent. The mask is opaque except for the
// outer 4 x 4 pixels of each corner tile. The picture is grey.
TEST_F(FrameGL, CornersUnscaledMaskedCornersTransparentOneSharedProgram)
{
    ASSERT_TRUE(AddFrameImages());

    CWidget root;
    CTarrowRect full = R(0, 0, 800, 480);
    root.Create(&host, res, &full);
    CFrameWidget* a = MakeFrame(R(100, 100, 300, 200));
    CFrameWidget* b = MakeFrame(R(400, 100, 700, 400));
    for (CFrameWidget* f : { a, b }) {
        ASSERT_NO_FATAL_FAILURE(DressFrame(f));
        root.AddChild(f);
    }
    EXPECT_EQ(res->surfaceLoads, 3);
    root.Update(0.016f);
    ASSERT_NE(a->GetProgram(), nullptr);
    EXPECT_EQ(a->GetProgram(), b->GetProgram());
    EXPECT_EQ(res->shaderAdds, 1);
    EXPECT_EQ(res->Count(a->GetProgram()), 2);
    EXPECT_TRUE(a->GetProgram()->IsCompiled());

    gl->SetClip(nullptr);
    gl->Clear(0xFF000000, nullptr);
    EXPECT_EQ(root.DrawRoot(gl), 1);
    struct Probe {
        int x, y;
        uint32_t rgb;
        const char* what;
    };
    const Probe probes[] = {
        // Frame a at (100,100)-(300,200): corner tiles stay 16 x 16.
        { 108, 108, 0xFF0000, "top-left tile" },
        { 115, 115, 0xFF0000, "last pixel of the top-left tile" },
        { 292, 108, 0x00FF00, "top-right tile" },
        { 108, 192, 0x0000FF, "bottom-left tile" },
        { 292, 192, 0xFFFF00, "bottom-right tile" },
        { 200, 108, 0xFFFFFF, "top edge" },
        { 200, 150, 0x808080, "centre shows the picture" },
        { 101, 101, 0x000000, "masked corner adds nothing" },
        { 298, 198, 0x000000, "masked corner adds nothing" },
        // Frame b, larger: the corners keep their size.
        { 415, 115, 0xFF0000, "b: top-left tile" },
        { 430, 130, 0x808080, "b: inside the corner tile's reach" },
        { 401, 101, 0x000000, "b: masked corner" },
        { 550, 250, 0x808080, "b: centre" },
    };
    for (const Probe& p : probes) {
        const uint32_t got = ReadPixel(p.x, p.y);
        int d = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
            const int e = abs((int)((got >> sh) & 0xFF) - (int)((p.rgb >> sh) & 0xFF));
            if (e > d) d = e;
        }
        EXPECT_LE(d, 8) << p.what << " at " << p.x << "," << p.y << std::hex << " got 0x" << got;
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // The renderer draws normally after a frame.
    CTarrowSurface* after = Textured(Solid(4, 4, 0xFF00FFFF));
    CTarrowRect dst = R(10, 10, 20, 20);
    gl->StretchBlit(&dst, after, nullptr, 0x80);
    EXPECT_LE(abs((int)(ReadPixel(15, 15) & 0xFF) - 0xFF), 8);
    after->Release();
    delete after;

    root.Release();
    EXPECT_EQ(res->shadersDeleted, 1);
}

// The renderer's blits around a frame: the first blit is drawn before the
// frame's shader, the second after it with the texture unit, texture, program
// and vertex arrays set again, exactly as when the renderer is told by hand
// that the state changed.
TEST_F(FrameGL, RendererBlitsAroundAFrameKeepTheirOrderAndState)
{
    ASSERT_TRUE(AddFrameImages());
    CWidget root;
    CTarrowRect full = R(0, 0, 800, 480);
    root.Create(&host, res, &full);
    CFrameWidget* frame = MakeFrame(R(100, 100, 300, 200));
    ASSERT_NO_FATAL_FAILURE(DressFrame(frame));
    root.AddChild(frame);
    root.Update(0.016f);
    ASSERT_NE(frame->GetProgram(), nullptr);
    CTarrowSurface* image = Textured(Solid(64, 64, 0xFF00FFFF));

    auto draw = [&](bool byHand) {
        gl->SetClip(nullptr);
        gl->Clear(0xFF000000, nullptr);
        gl->Blit(60, 60, image, nullptr, TARROW_BLIT_PREMULTIPLIED);
        if (byHand) gl->InvalidateState();
        EXPECT_EQ(root.DrawRoot(gl), 1);
        if (byHand) gl->InvalidateState();
        gl->Blit(260, 160, image, nullptr, TARROW_BLIT_PREMULTIPLIED);
        gl->InvalidateState();
        return TestGLContext::ReadPixels(0, 0, 800, 480);
    };
    const std::vector<uint8_t> want = draw(true);
    const std::vector<uint8_t> got = draw(false);
    EXPECT_EQ(TestGLContext::CountDifferentColours(want, got), 0u);
    // The frame's red corner tile over the first blit, the second blit over the yellow one.
    EXPECT_EQ(ReadPixel(70, 70), 0x00FFFFu);
    EXPECT_LE(abs((int)(ReadPixel(110, 110) >> 16) - 0xFF), 8);
    EXPECT_LE((int)(ReadPixel(110, 110) & 0xFF), 8);
    EXPECT_EQ(ReadPixel(292, 192), 0x00FFFFu);
    image->Release();
    delete image;
    root.Release();
}

TEST_F(FrameGL, AFailedProgramIsHandedBackNotDeletedUnderOthers)
{
    // A program registered under the name that cannot build.
    CTarrowShaderProgram* broken = new CTarrowShaderProgram();
    broken->Init(nullptr);
    broken->SetVertexSource(CTarrowString("not glsl"));
    broken->SetFragmentSource(CTarrowString("not glsl either"));
    res->AddShader(CTarrowString(CFrameWidget::kShaderName), broken);

    CWidget root;
    CTarrowRect full = R(0, 0, 800, 480);
    root.Create(&host, res, &full);
    CFrameWidget* a = MakeFrame(R(0, 0, 100, 100));
    CFrameWidget* b = MakeFrame(R(0, 0, 100, 100));
    root.AddChild(a);
    root.AddChild(b);
    testing::internal::CaptureStderr();
    root.Update(0.016f);
    testing::internal::GetCapturedStderr();
    // Each frame took a reference, failed and gave it back; the registry still
    // holds the program (count 1), nobody deleted it under the other.
    EXPECT_EQ(a->GetProgram(), nullptr);
    EXPECT_EQ(b->GetProgram(), nullptr);
    EXPECT_EQ(res->Shader(CFrameWidget::kShaderName), broken);
    EXPECT_EQ(res->Count(broken), 1);
    EXPECT_EQ(res->shadersDeleted, 0);
    root.Release();
}

}
