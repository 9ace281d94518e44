/*
 * Checks what image widgets and progress bars draw, and who keeps the surfaces of images, bars and
 * sliders alive. Drawing tests set a surface with flags or a value, call Draw on a recording
 * context and compare rectangles and clips. Ownership tests follow counts through setters, Clone
 * and Release: CWidgetShares counts the holders of surfaces made by the test, TestWidgetResources
 * the references to those it manages. An unmanaged surface given to a widget is freed by its last
 * holder, so the tests free the widgets and not such surfaces.
 */
#include <gtest/gtest.h>

#include <vector>

#include "WidgetFixtures.h"
#include "support/RecordingGraphicsContext.h"
#include "support/TestWidgetResources.h"
#include "ui/FrameWidget.h"
#include "ui/ImageWidget.h"
#include "ui/ProgressBar.h"
#include "ui/Slider.h"
#include "ui/TextWidget.h"
#include "ui/WidgetShares.h"

namespace {

// The widget has no parent here: the caller must pass it to Free or add it to a tree that gets
// released.
template <class T> T* MakeWidget(CTarrowRect r, IWidgetResources* res = nullptr)
{
    T* w = new T();
    w->Create(nullptr, res, &r);
    return w;
}

// Release comes first, while the widget is still whole, and lets go of its surfaces.
template <class T> void Free(T* w)
{
    w->Release();
    delete w;
}

TEST(ImageWidget, AnimationFrames)
{
    CImageWidget* w = MakeWidget<CImageWidget>(R(0, 0, 10, 10));
    CTarrowSurface* strip = Solid(64, 16, 0xFFFFFFFF);
    strip->SetTileSize(16, 16);
    w->SetSurface(strip);
    w->SetFrameTime(0.25f);
    EXPECT_EQ(w->GetFrameCount(), 4);
    // Four frames of 0.25 make a cycle of one second. After 0.6 the clock is in frame 2, which
    // covers 0.5 to 0.75; five more steps reach 1.1 and wrap to 0.1.
    for (int i = 0; i < 6; i++) w->Update(0.1f);
    EXPECT_EQ(w->GetCurrentFrame(), 2);
    for (int i = 0; i < 5; i++) w->Update(0.1f);
    EXPECT_NEAR(w->GetClock(), 0.1f, 1e-5f);
    EXPECT_EQ(w->GetCurrentFrame(), 0);
    w->Update(3.0f);   // beyond two cycles: back to the start
    EXPECT_EQ(w->GetClock(), 0.0f);
    w->SetFrame(3);    // the caller's name for SetAnimationFrame
    EXPECT_EQ(w->GetCurrentFrame(), 3);
    // A step of 0.25 would normally leave frame 3, so staying there shows that the flag stops the
    // clock from choosing frames.
    w->SetFlags(CImageWidget::FLAG_STRETCH | CImageWidget::FLAG_NO_ANIMATION);
    w->Update(0.25f);
    EXPECT_EQ(w->GetCurrentFrame(), 3);
    CTarrowRect src;
    EXPECT_EQ(w->GetSourceRect(&src), 1);
    // Frame 3 starts at 3 * 16 = 48.
    EXPECT_EQ(Str(src), "{48,0,64,16}");
    CTarrowRect fixed = R(1, 2, 3, 4);
    // A fixed source rectangle takes precedence over the animation frame, even with animation
    // allowed again.
    w->SetSourceRect(&fixed);
    w->SetFlags(1);
    w->Update(0.25f);
    w->GetSourceRect(&src);
    EXPECT_EQ(Str(src), "{1,2,3,4}");
    // Setting the same surface again only restarts the animation.
    w->SetSurface(strip);
    EXPECT_EQ(w->GetClock(), 0.0f);
    EXPECT_EQ(w->GetSurface(), strip);
    Free(w);
}

TEST(ImageWidget, DrawFlags)
{
    // The surface is 20 x 20. Flags 0 draw it at its own size from the top left corner, 1 fills
    // the rectangle, and 9 keeps the proportions: 50 / 20 = 2.5 gives 50 x 50, centred from x = 25
    // to 75. With 3 the widget draws only if its rectangle lies wholly on the 800 x 480 target, so
    // a right edge of 800 passes and 801 does not.
    const struct {
        int flags;
        CTarrowRect rect;
        const char* ops;   // kind and destination of what is drawn
    } cases[] = {
        { 0, R(10, 20, 110, 70), "blit{10,20,30,40}" },
        { 1, R(10, 20, 110, 70), "stretch{10,20,110,70}" },
        { 2, R(10, 20, 110, 70), "" },
        { 9, R(0, 0, 100, 50), "stretch{25,0,75,50}" },
        { 3, R(-5, 0, 100, 50), "" },             // hangs off the left edge
        { 3, R(700, 400, 800, 480), "stretch{700,400,800,480}" },
        { 3, R(700, 400, 801, 480), "" },
        { 17, R(10, 20, 110, 70), "stretch{10,20,110,70}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        RecordingGraphicsContext gc;
        ASSERT_TRUE(gc.Init(800, 480));
        CImageWidget* w = MakeWidget<CImageWidget>(c.rect);
        w->SetSurface(Solid(20, 20, 0xFF0000FF));
        w->SetFlags(c.flags);
        // Draw reports 1 even in the rows where nothing is drawn.
        EXPECT_EQ(w->Draw(&gc, w->GetRect()), 1);
        std::string got;
        // Clip changes are recorded as operations too and are left out of the comparison.
        for (const auto& op : gc.ops)
            if (op.kind != "clip") got += op.kind + Str(op.dst);
        EXPECT_EQ(got, c.ops);
        // Clipped to the rectangle unless flag 16; the clip is restored after.
        for (const auto& op : gc.ops) {
            if (op.kind == "stretch" || op.kind == "blit") {
                EXPECT_EQ(Str(op.clip), (c.flags & 16) ? "{0,0,800,480}" : Str(c.rect.Intersect(R(0, 0, 800, 480))));
            }
        }
        EXPECT_EQ(Str(gc.clip), "{0,0,800,480}");
        Free(w);
    }
}

TEST(ImageWidget, IsNoHitTargetButItsChildrenAre)
{
    CWidget root;
    CTarrowRect full = R(0, 0, 800, 480);
    root.Create(nullptr, nullptr, &full);
    CImageWidget* img = MakeWidget<CImageWidget>(R(0, 0, 100, 100));
    root.AddChild(img);
    CWidget* kid = MakeWidget<CWidget>(R(10, 10, 20, 20));
    img->AddChild(kid);
    EXPECT_EQ(root.ChildAt(50, 50), nullptr);
    EXPECT_EQ(root.ChildAt(15, 15), kid);
    // An image widget starts out transparent to hits; clearing that makes it a target like other
    // widgets.
    img->SetTransparent(0);
    EXPECT_EQ(root.ChildAt(50, 50), img);
    root.Release();
}

// Every holder of an unmanaged surface shares it; the manager's surfaces are
// only referenced. Nothing is freed twice and nothing leaks (ASan checks both).
TEST(WidgetShares, OwnershipAcrossSettersCopiesAndReleases)
{
    TestWidgetResources res;
    // The resources keep one reference of their own to an adopted surface, so the managed counts
    // below start at 1 and must return to 1.
    CTarrowSurface* managed = res.Adopt("managed", Solid(8, 8, 0xFFFFFFFF));
    CTarrowSurface* own = Solid(8, 8, 0xFF00FF00);

    CImageWidget* a = MakeWidget<CImageWidget>(R(0, 0, 10, 10), &res);
    a->SetSurface(own);
    EXPECT_EQ(CWidgetShares::Count(own), 1);
    CImageWidget* b = (CImageWidget*)a->Clone();   // the copy shares it
    EXPECT_EQ(b->GetSurface(), own);
    EXPECT_EQ(CWidgetShares::Count(own), 2);
    // The copy still holds the surface, so freeing the first widget must not delete it.
    Free(a);
    EXPECT_EQ(CWidgetShares::Count(own), 1);
    // From here on own is only a key for the count and must not be dereferenced.
    b->SetSurface(managed);                        // the last share goes: deleted
    EXPECT_EQ(CWidgetShares::Count(own), 0);
    // One reference belongs to the resources and one to b; the copy made next brings it to 3.
    EXPECT_EQ(res.Count(managed), 2);
    CImageWidget* c = (CImageWidget*)b->Clone();
    EXPECT_EQ(res.Count(managed), 3);
    Free(b);
    Free(c);
    EXPECT_EQ(res.Count(managed), 1);

    // Progress bars and sliders hold their images the same way.
    CProgressBar* bar = MakeWidget<CProgressBar>(R(0, 0, 200, 20), &res);
    CTarrowSurface* p1 = Solid(4, 4, 0xFF000000);
    bar->SetProgressSurface(p1);
    bar->SetProgressSurface(Solid(4, 4, 0xFF000000));   // p1 is deleted here
    EXPECT_EQ(CWidgetShares::Count(p1), 0);
    // The bar and its copy each add a reference to the managed surface, which makes 3 with the one
    // the resources keep.
    bar->SetLowSurface(managed);
    CProgressBar* barCopy = (CProgressBar*)bar->Clone();
    EXPECT_EQ(barCopy->GetProgressSurface(), bar->GetProgressSurface());
    EXPECT_EQ(CWidgetShares::Count(bar->GetProgressSurface()), 2);
    EXPECT_EQ(res.Count(managed), 3);
    Free(bar);
    Free(barCopy);
    EXPECT_EQ(res.Count(managed), 1);

    CSlider* slider = MakeWidget<CSlider>(R(0, 0, 101, 20), &res);
    // The second call replaces the first track surface, which has no other holder and goes with
    // it.
    slider->SetTrackSurface(Solid(4, 4, 0xFF000000));
    slider->SetTrackSurface(Solid(4, 4, 0xFF000000));
    slider->SetKnobSurface(managed);
    const int addRefs = res.surfaceAddRefs;
    slider->SetKnobSurface(managed);   // the same surface: no count changes
    EXPECT_EQ(res.surfaceAddRefs, addRefs);
    CSlider* sliderCopy = (CSlider*)slider->Clone();
    EXPECT_TRUE(sliderCopy->IsKindOf(CSlider::GetClassType()));
    Free(slider);
    Free(sliderCopy);
    EXPECT_EQ(res.Count(managed), 1);
}

// Surfaces loaded by name from a pack: shared by reference, freed with the last one.
TEST(WidgetShares, SurfacesFromAPack)
{
    const std::string pack = MakeImagePack("images.tpk", { { "pic.png", 6, 4, [](int x, int) -> uint32_t {
                                                                 return x < 3 ? 0xFFFF0000 : 0xFF0000FF;
                                                             } } });
    ASSERT_FALSE(pack.empty());
    TestWidgetResources res;
    ASSERT_EQ(res.AddPack(pack), 1);
    uint8_t* bytes = nullptr;
    // The buffer passes to the caller, who frees it with delete[]. A PNG signature alone takes 8
    // bytes, so a real file must be longer.
    const int size = res.ReadFile(CTarrowString("pic.png"), &bytes);
    EXPECT_GT(size, 8);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[1], 'P');   // a PNG signature
    delete[] bytes;

    CTarrowSurface* pic = res.GetSurface(CTarrowString("pic.png"), nullptr);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->GetWidth(), 6);
    // Alpha is masked off to compare colour only. The picture is red for x below 3 and blue from
    // there, so the first and last pixels cover both halves.
    EXPECT_EQ((pic->GetPixel(0, 0) & 0xFFFFFF), 0xFF0000u);
    EXPECT_EQ((pic->GetPixel(5, 3) & 0xFFFFFF), 0x0000FFu);
    CImageWidget* a = MakeWidget<CImageWidget>(R(0, 0, 10, 10), &res);
    CImageWidget* b = MakeWidget<CImageWidget>(R(0, 0, 10, 10), &res);
    a->SetSurface(pic);
    b->SetSurface(res.GetSurface(CTarrowString("pic.png"), nullptr));   // the same one, loaded once
    EXPECT_EQ(b->GetSurface(), pic);
    EXPECT_EQ(res.surfaceLoads, 1);
    // Each GetSurface call took a reference, and so did each widget, which makes 4. Giving back
    // the two from the calls leaves one per widget.
    res.ReleaseSurface(pic);
    res.ReleaseSurface(pic);
    EXPECT_EQ(res.Count(pic), 2);
    Free(a);
    EXPECT_EQ(res.Count(pic), 1);
    EXPECT_EQ(res.surfacesDeleted, 0);
    // The last reference goes here, and only now is the surface deleted.
    Free(b);
    EXPECT_EQ(res.surfacesDeleted, 1);
    EXPECT_EQ(res.GetSurface(CTarrowString("missing.png"), nullptr), nullptr);
}

TEST(ProgressBar, CutsPerSide)
{
    // The value cuts the same share from the 200 x 20 bar and the 100 x 10 picture. Sides 0 to 3
    // keep the part at the left, top, right and bottom. A quarter of 10 rows is 2.5: the cut from
    // the top ends at 3 and the one from the bottom starts at 7, so the partial row is included
    // both times.
    const struct {
        float value;
        int side;
        const char* dst;
        const char* src;
    } cases[] = {
        { 0.25f, 0, "{0,0,50,20}", "{0,0,25,10}" },
        { 0.25f, 1, "{0,0,200,5}", "{0,0,100,3}" },
        { 0.25f, 2, "{150,0,200,20}", "{75,0,100,10}" },
        { 0.25f, 3, "{0,15,200,20}", "{0,7,100,10}" },
        { 1.0f, 0, "{0,0,200,20}", "{0,0,100,10}" },
    };
    for (const auto& c : cases) {
        // Each bar deletes its surface when freed, so every row needs a new one.
        CTarrowSurface* progress = Solid(100, 10, 0xFF00FF00);
        SCOPED_TRACE(c.side);
        RecordingGraphicsContext gc;
        ASSERT_TRUE(gc.Init(800, 480));
        CProgressBar* bar = MakeWidget<CProgressBar>(R(0, 0, 200, 20));
        bar->SetProgressSurface(progress);
        bar->SetValue(c.value);
        bar->SetSide(c.side);
        EXPECT_EQ(bar->Draw(&gc, bar->GetRect()), 1);
        std::vector<RecordingGraphicsContext::Op> s = gc.Of("stretch");
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(Str(s[0].dst), c.dst);
        EXPECT_EQ(Str(s[0].src), c.src);
        EXPECT_EQ(s[0].flags, 0x80);
        Free(bar);
    }
}

TEST(ProgressBar, ClampsLowSurfaceAndBackground)
{
    CProgressBar* bar = MakeWidget<CProgressBar>(R(0, 0, 200, 20));
    bar->SetValue(1.5f);
    EXPECT_EQ(bar->GetValue(), 1.0f);
    bar->SetValue(-1.0f);
    EXPECT_EQ(bar->GetValue(), 0.0f);
    // Sides outside 0 to 3 go to the nearest end instead of wrapping.
    bar->SetSide(7);
    EXPECT_EQ(bar->GetSide(), 3);
    bar->SetSide(-2);
    EXPECT_EQ(bar->GetSide(), 0);
    CTarrowSurface* back = Solid(10, 10, 0xFF000000);
    CTarrowSurface* prog = Solid(10, 10, 0xFF00FF00);
    CTarrowSurface* low = Solid(10, 10, 0xFFFF0000);
    bar->SetSurface(back);
    bar->SetProgressSurface(prog);
    // With the limit at 0.2, a value of 0.1 draws the low surface and 0.3 the normal one. Zero
    // draws the background alone, and without a low surface 0.1 falls back to the normal one.
    const struct {
        float value;
        bool withLow;
        std::vector<CTarrowSurface*> drawn;
    } cases[] = {
        { 0.0f, true, { back } },
        { 0.1f, true, { back, low } },
        { 0.3f, true, { back, prog } },
        { 0.1f, false, { back, prog } },
    };
    bar->SetLowLimit(0.2f);
    for (const auto& c : cases) {
        RecordingGraphicsContext gc;
        ASSERT_TRUE(gc.Init(800, 480));
        // Passing the same surface again changes nothing, but null gives up its last share. The
        // row without it therefore has to stay last.
        bar->SetLowSurface(c.withLow ? low : nullptr);
        if (!c.withLow) low = nullptr;   // given up: the bar deleted it
        bar->SetValue(c.value);
        bar->Draw(&gc, bar->GetRect());
        std::vector<CTarrowSurface*> drawn;
        for (const auto& op : gc.Of("stretch")) drawn.push_back(op.surface);
        // The order matters as well: the background is drawn first.
        EXPECT_EQ(drawn, c.drawn) << c.value;
    }
    Free(bar);
}

}
