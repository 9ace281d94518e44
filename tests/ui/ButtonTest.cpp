/*
 * Drives buttons and an expandable panel through pointer events, clock steps and recorded drawing,
 * and compares exact numbers. Many tests build a Screen, whose root routes presses to the widget,
 * advances it with Update and draws it into a RecordingGraphicsContext. Pointer capture is static
 * state shared by the tests, so it has to be cleared when a test ends. Timed checks depend on the
 * number and length of the Update calls, since the zoom of a step comes from the timer as it stood
 * before that step.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <vector>

#include "WidgetFixtures.h"
#include "support/RecordingGraphicsContext.h"
#include "support/TestWidgetResources.h"
#include "ui/Button.h"
#include "ui/Expandable.h"
#include "ui/ToggleButton.h"
#include "ui/ZoomButton.h"

namespace {

// A root of 800 x 480 holding one widget of type T at `r`; both released at the end.
template <class T> struct Screen {
    CWidget root;
    T* w;
    // The resources pointer may be null; the widget then works without a manager for its surfaces.
    explicit Screen(CTarrowRect r, IWidgetResources* res = nullptr)
    {
        CTarrowRect full = R(0, 0, 800, 480);
        root.Create(nullptr, res, &full);
        w = new T();
        w->Create(nullptr, res, &r);
        root.AddChild(w);
    }
    ~Screen()
    {
        // The widget hangs under the root, so releasing the root takes it along; a test must not
        // free w itself.
        root.Release();
        // A test that stops in the middle of a press would otherwise leave the static capture
        // pointing at a dead widget.
        CWidget::SetCapture(nullptr);
    }
};

TEST(Button, HitRectGrowsWhilePressed)
{
    // The press at (50, 20) scales the 100 x 40 hit area by 1.25 about its centre: 12.5 more on
    // the left and right, 5 more above and below. The halves round outwards, which gives -13 and
    // 113. The point (113, 45) still clicks, so the right and bottom edges count as inside, unlike
    // 114 or 46.
    const struct {
        int upX, upY;
        int clickOnlyInside;
        int clicks, cancels;
    } cases[] = {
        { 110, 20, 1, 1, 0 },   // inside the grown rect {-13, -5, 113, 45}
        { 113, 45, 1, 1, 0 },   // its corner
        { 114, 20, 1, 0, 1 },
        { 50, 46, 1, 0, 1 },
        { 700, 400, 1, 0, 1 },  // far away: the capture still brings it here
        { 700, 400, 0, 1, 0 },  // any release clicks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.upX);
        Screen<CZoomButton> s(R(0, 0, 100, 40));
        int clicks = 0;
        s.w->SetOnClick(Counter(&clicks));
        s.w->SetClickOnlyInside(c.clickOnlyInside);
        s.root.RoutePointerDown(0, 50, 20);
        EXPECT_FLOAT_EQ(s.w->GetHitScale(), 1.25f);
        EXPECT_EQ(Str(*s.w->GetHitRect()), "{-13,-5,113,45}");
        EXPECT_EQ(CWidget::GetCapture(), s.w);
        s.root.RoutePointerDown(0, 50, 20);   // a second press does not grow it again
        EXPECT_FLOAT_EQ(s.w->GetHitScale(), 1.25f);
        s.root.RoutePointerUp(0, c.upX, c.upY);
        EXPECT_EQ(clicks, c.clicks);
        // A cancel puts timer and zoom back at once, while a click leaves the spring-back timer
        // running. Testing both values together therefore tells the two outcomes apart.
        EXPECT_EQ(s.w->GetTimer() == 0.0f && s.w->GetZoom() == 1.0f, c.cancels == 1);
        EXPECT_FLOAT_EQ(s.w->GetHitScale(), 1.0f);
        EXPECT_EQ(s.w->IsPressed(), 0);
        EXPECT_EQ(CWidget::GetCapture(), nullptr);
    }
}

TEST(Button, OtherPointersAndCancels)
{
    Screen<CZoomButton> s(R(0, 0, 100, 40));
    int clicks = 0;
    s.w->SetOnClick(Counter(&clicks));
    // Only pointer 0 presses here: pointer 1 neither takes the capture nor clicks on release.
    s.root.RoutePointerDown(1, 50, 20);
    EXPECT_EQ(s.w->IsPressed(), 0);
    EXPECT_EQ(CWidget::GetCapture(), nullptr);
    s.root.RoutePointerUp(1, 50, 20);
    EXPECT_EQ(clicks, 0);
    // A cancel of an idle zoom button still resets its zoom.
    s.w->StartAnimation();
    s.w->OnPointerCancel();
    EXPECT_EQ(s.w->GetTimer(), 0.0f);
    // A cancelled press: no click, hit scale back.
    s.root.RoutePointerDown(0, 50, 20);
    s.root.RouteCancel();
    EXPECT_EQ(s.w->IsPressed(), 0);
    EXPECT_FLOAT_EQ(s.w->GetHitScale(), 1.0f);
    EXPECT_EQ(clicks, 0);
    // Hit scales below 1 shrink where a press can start; at or below 0 is 0.
    s.w->SetHitScale(0.5f);
    // Half of 100 x 40 about the centre (50, 20) leaves 50 x 20.
    EXPECT_EQ(Str(*s.w->GetHitRect()), "{25,10,75,30}");
    s.w->SetHitScale(-3.0f);
    EXPECT_EQ(s.w->GetHitScale(), 0.0f);
}

TEST(ZoomButton, SpringBackCurve)
{
    Screen<CZoomButton> s(R(0, 0, 100, 40));
    s.root.RoutePointerDown(0, 50, 20);
    s.root.Update(0.1f);
    EXPECT_FLOAT_EQ(s.w->GetZoom(), 0.9f);   // held
    s.root.RoutePointerUp(0, 50, 20);
    EXPECT_FLOAT_EQ(s.w->GetTimer(), 0.2f);
    s.root.Update(0.1f);
    // The timer was 0.2 before this step, so the zoom is 0.75 + 0.25 cos^2(0.48 pi), about 0.751.
    EXPECT_NEAR(s.w->GetZoom(), 0.751f, 0.0005f);
    // This step uses up the timer, and the zoom lands on exactly 1 instead of a point on the
    // curve.
    s.root.Update(0.1f);
    EXPECT_EQ(s.w->GetZoom(), 1.0f);
    EXPECT_EQ(s.w->GetTimer(), 0.0f);
    // Finer steps follow 0.75 + 0.25 cos^2(2.4 pi t) with t the timer before the step.
    s.w->StartAnimation();
    // The first step takes the timer from 0.2 to 0.1, which is the t of the second step; the 0.05
    // passed next does not enter the expected zoom.
    s.root.Update(0.1f);
    s.root.Update(0.05f);
    EXPECT_NEAR(s.w->GetZoom(), 0.75f + 0.25f * powf(cosf(2.4f * (float)M_PI * 0.1f), 2.0f), 1e-5f);
}

TEST(ZoomButton, DrawsFittedAndScaledAboutTheAnchor)
{
    RecordingGraphicsContext gc;
    ASSERT_TRUE(gc.Init(800, 480));
    CTarrowSurface* square = Solid(32, 32, 0xFF00FF00);
    Screen<CZoomButton> s(R(0, 0, 100, 40));
    s.w->SetSurface(square);
    // These flags keep the proportions: the 32 x 32 picture grows by 40 / 32 to 40 x 40 and is
    // centred, from x = 30 to 70.
    s.w->SetFlags(9);
    s.root.DrawRoot(&gc);
    ASSERT_EQ(gc.Of("stretch").size(), 1u);
    EXPECT_EQ(Str(gc.Of("stretch")[0].dst), "{30,0,70,40}");
    EXPECT_EQ(gc.Of("stretch")[0].flags, 0x80);
    // Held: 0.9 about the centre of the fitted square.
    s.root.RoutePointerDown(0, 50, 20);
    s.root.Update(0.01f);
    // Without clearing, index 0 would still be the first drawing. The held square is 40 * 0.9 = 36
    // wide about (50, 20), so it runs from 32 to 68 and from 2 to 38.
    gc.ops.clear();
    s.root.DrawRoot(&gc);
    EXPECT_EQ(Str(gc.Of("stretch")[0].dst), "{32,2,68,38}");
    s.root.RoutePointerUp(0, 50, 20);
}

TEST(ZoomButton, CloneKeepsTimingButNotTheAnchor)
{
    Screen<CZoomButton> s(R(5, 6, 105, 46));
    // Both anchors are moved off 0.5 so that a copy carrying them over would show up below.
    s.w->SetAnchorX(0.0f);
    s.w->SetAnchorY(1.0f);
    s.w->SetSpeed(2.0f);
    s.w->SetDuration(0.5f);
    s.w->SetChecked(1);
    s.w->SetHitScale(1.5f);
    CZoomButton* copy = (CZoomButton*)s.w->Clone();
    EXPECT_TRUE(copy->IsKindOf(CZoomButton::GetClassType()));
    EXPECT_EQ(copy->GetAnchorX(), 0.5f);
    EXPECT_EQ(copy->GetAnchorY(), 0.5f);
    EXPECT_EQ(copy->GetSpeed(), 2.0f);
    EXPECT_EQ(copy->GetDuration(), 0.5f);
    EXPECT_EQ(copy->IsChecked(), 1);
    EXPECT_EQ(Str(*copy->GetHitRect()), Str(*s.w->GetHitRect()));
    // The copy has no parent that would release it.
    copy->Release();
    delete copy;
}

TEST(ToggleButton, FlipsBeforeTheCallbackAndShowsFrames)
{
    RecordingGraphicsContext gc;
    ASSERT_TRUE(gc.Init(800, 480));
    Screen<CToggleButton> s(R(0, 0, 100, 40));
    CTarrowSurface* strip = Solid(64, 32, 0xFFFFFFFF);
    // Two tiles of 32 make two frames, so the left source edge divided by 32 is the frame drawn.
    strip->SetTileSize(32, 32);
    s.w->SetSurface(strip);
    // The handler is a plain function pointer and cannot capture, hence a static. It is reset
    // separately because a static keeps its value when the test is repeated in one process.
    static int seen;
    seen = -1;
    s.w->SetOnClick(CActionCallback(
        [](CWidget* w, void*) {
            seen = ((CButton*)w)->IsChecked();
            return 1;
        },
        nullptr));
    auto drawnTile = [&]() {
        gc.ops.clear();
        s.root.DrawRoot(&gc);
        return gc.Of("stretch").at(0).src.left / 32;
    };
    EXPECT_EQ(drawnTile(), 0);
    s.root.RoutePointerDown(0, 50, 20);
    EXPECT_EQ(drawnTile(), 0);   // held, unchecked: frame 0
    s.root.RoutePointerUp(0, 50, 20);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(drawnTile(), 0);   // spring-back shows frame 0 for a now checked button
    s.root.Update(0.1f);
    s.root.Update(0.2f);
    EXPECT_EQ(drawnTile(), 1);   // at rest, checked: frame 1
    // Any nonzero value counts as checked, so one click takes 7 to 0.
    s.w->SetChecked(7);
    s.w->OnClick();
    EXPECT_EQ(s.w->IsChecked(), 0);
}

TEST(Expandable, GrowsAlongTheEaseAndEndsOnce)
{
    Screen<CWidget> s(R(0, 0, 10, 10));
    CExpandable* e = new CExpandable();
    // The lists differ in length on purpose: two heights give two states, and the single width
    // stays 300 in both.
    CTarrowArray<int> widths, heights;
    widths.Add(300);
    heights.Add(80);
    heights.Add(200);
    CTarrowRect r = R(10, 20, 310, 100);
    ASSERT_EQ(e->CreateWithLists(nullptr, nullptr, &r, &widths, &heights), 1);
    s.root.AddChild(e);
    CWidget* child = new CWidget();
    CTarrowRect cr = R(5, 5, 6, 6);
    child->Create(nullptr, nullptr, &cr);
    e->AddChild(child);
    EXPECT_EQ(Str(*child->GetRect()), "{0,0,300,80}");   // children fill it at once
    int begins = 0, ends = 0;
    e->SetOnBeginExpand(Counter(&begins));
    e->SetOnEndExpand(Counter(&ends));
    EXPECT_EQ(e->GetStateCount(), 2);
    EXPECT_EQ(e->GetStateHeight(), 80);
    e->SetState(3);   // modulo the count: state 1
    EXPECT_EQ(e->GetState(), 1);
    EXPECT_EQ(e->GetStateHeight(), 200);
    EXPECT_EQ(begins, 1);
    // Asking for the current state starts no new transition, so the begin callback stays at one
    // call.
    e->SetState(1);
    EXPECT_EQ(begins, 1);
    // Heights follow 80 + 120 t^2, cut to whole pixels, with t = 0.25, 0.5, 0.75 and 1: 87.5 gives
    // 87, then 110, 147.5 gives 147, then 200. The step 0.0625 is exact in binary, so the fourth
    // one ends the transition without rounding error.
    const int expect[4] = { 87, 110, 147, 200 };
    for (int i = 0; i < 4; i++) {
        s.root.Update(0.0625f);
        EXPECT_EQ(e->GetHeight(), expect[i]) << i;
        EXPECT_EQ(e->GetWidth(), 300);
        EXPECT_EQ(ends, i == 3 ? 1 : 0);
    }
    s.root.Update(0.0625f);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(Str(*e->GetRect()), "{10,20,310,220}");
    EXPECT_EQ(Str(*child->GetRect()), "{0,0,300,200}");

    // A copy made mid-transition keeps the size of that moment and does not move.
    e->SetState(0);
    s.root.Update(0.0625f);
    CExpandable* copy = (CExpandable*)e->Clone();
    EXPECT_EQ(copy->GetState(), 0);
    EXPECT_EQ(copy->GetHeight(), e->GetHeight());
    const int h = copy->GetHeight();
    // Half a second is longer than the whole transition, so a copy that was still moving would
    // change height here.
    copy->Update(0.5f);
    EXPECT_EQ(copy->GetHeight(), h);
    copy->Release();
    delete copy;
}

TEST(Expandable, TransitionTimeZeroJumpsOnTheNextUpdate)
{
    // A negative time behaves like zero. Without lists there are no states to switch to, so
    // SetState must neither call back nor resize.
    const struct {
        float time;
        int emptyLists;
    } cases[] = { { 0.0f, 0 }, { -1.0f, 0 }, { 0.0f, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        CExpandable e;
        CTarrowArray<int> heights;
        heights.Add(80);
        heights.Add(200);
        CTarrowRect r = R(0, 0, 300, 80);
        e.CreateWithLists(nullptr, nullptr, &r, nullptr, c.emptyLists ? nullptr : &heights);
        e.SetTransitionTime(c.time);
        int begins = 0, ends = 0;
        e.SetOnBeginExpand(Counter(&begins));
        e.SetOnEndExpand(Counter(&ends));
        e.SetState(1);
        e.Update(0.016f);
        // The second update shows that the end callback does not fire again.
        e.Update(0.016f);
        EXPECT_EQ(begins, c.emptyLists ? 0 : 1);
        EXPECT_EQ(ends, c.emptyLists ? 0 : 1);
        EXPECT_EQ(e.GetHeight(), c.emptyLists ? 80 : 200);
        EXPECT_EQ(e.GetWidth(), 300);   // an empty widths list keeps the width
        e.Release();
    }
}

TEST(Expandable, ClipsWhatItDraws)
{
    RecordingGraphicsContext gc;
    ASSERT_TRUE(gc.Init(800, 480));
    CWidget root;
    CTarrowRect full = R(0, 0, 800, 480);
    root.Create(nullptr, nullptr, &full);
    CExpandable* e = new CExpandable();
    CTarrowRect r = R(100, 100, 200, 150);
    e->CreateWithLists(nullptr, nullptr, &r, nullptr, nullptr);
    root.AddChild(e);
    CImageWidget* img = new CImageWidget();
    CTarrowRect ir = R(0, 0, 10, 10);
    img->Create(nullptr, nullptr, &ir);
    img->SetSurface(Solid(4, 4, 0xFFFF0000));
    e->AddChild(img);
    root.DrawRoot(&gc);
    std::vector<RecordingGraphicsContext::Op> blits = gc.Of("stretch");
    ASSERT_EQ(blits.size(), 1u);
    // The clip is the expandable's rectangle in root coordinates, and the full clip is back once
    // drawing is done.
    EXPECT_EQ(Str(blits[0].clip), "{100,100,200,150}");
    EXPECT_EQ(Str(gc.clip), "{0,0,800,480}");
    root.Release();
}

}
