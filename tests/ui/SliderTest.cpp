/*
 * Feeds a slider pointer events, elapsed time and draw calls through its root widget, and checks
 * the value, callback count, capture and stretched rectangles that result. A press takes the
 * capture, so moves outside the track still count until the release drops it. The capture is
 * shared by all widgets, so teardown clears it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "WidgetFixtures.h"
#include "support/RecordingGraphicsContext.h"
#include "support/TestWidgetResources.h"
#include "ui/Slider.h"

namespace {

// The slider gets the address of changes for its callback, so the counter has to live as long as
// the tree does.
struct SliderScreen {
    CWidget root;
    CSlider* slider;
    int changes = 0;

    explicit SliderScreen(CTarrowRect r, IWidgetResources* res = nullptr)
    {
        CTarrowRect full = R(0, 0, 800, 480);
        root.Create(nullptr, res, &full);
        slider = new CSlider();
        slider->Create(nullptr, res, &r);
        slider->SetOnValueChanged(Counter(&changes));
        root.AddChild(slider);
    }
    ~SliderScreen()
    {
        root.Release();
        CWidget::SetCapture(nullptr);
    }
};

// The value is the offset over the width less one: x = 125 gives (125 - 100) / 100 = 0.25.
// Positions past an end clamp, so 300 gives 1 and 50 gives 0.
TEST(Slider, ValuesOnA101PixelTrack)
{
    SliderScreen s(R(100, 50, 201, 70));
    EXPECT_EQ(s.slider->GetValue(), 0.5f);
    const struct {
        const char* what;
        int x;
        float value;
        int changes;
    } steps[] = {
        { "down", 125, 0.25f, 1 }, { "move", 300, 1.0f, 2 }, { "move", 50, 0.0f, 3 },
        { "move", 50, 0.0f, 3 },   { "up", 50, 0.0f, 3 },    { "move", 150, 0.0f, 3 },   // no capture: ignored
        { "down", 150, 0.5f, 4 },  { "up", 150, 0.5f, 4 },
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.what + std::to_string(st.x));
        const std::string w = st.what;
        if (w == "down") s.root.RoutePointerDown(0, st.x, 60);
        else if (w == "move") s.root.RoutePointerMove(0, st.x, 60);
        else s.root.RoutePointerUp(0, st.x, 60);
        EXPECT_FLOAT_EQ(s.slider->GetValue(), st.value);
        EXPECT_EQ(s.changes, st.changes);
    }
    EXPECT_EQ(CWidget::GetCapture(), nullptr);
    EXPECT_EQ(s.slider->GetState(), CSlider::IDLE);

    // Pointer 1 is ignored; a press at the current value calls nothing.
    s.root.RoutePointerDown(1, 110, 60);
    EXPECT_EQ(CWidget::GetCapture(), nullptr);
    s.slider->SetValue(2.0f);
    EXPECT_EQ(s.slider->GetValue(), 1.0f);
    const int n = s.changes;
    // 5 clamps to the 1 already held, so no change is reported.
    s.slider->SetValue(5.0f);
    EXPECT_EQ(s.changes, n);
}

TEST(Slider, VerticalEmptyRangeAndStepping)
{
    SliderScreen s(R(0, 0, 20, 101));
    s.slider->SetOrientation(1);
    s.root.RoutePointerDown(0, 10, 75);
    EXPECT_FLOAT_EQ(s.slider->GetValue(), 0.75f);
    s.root.RoutePointerUp(0, 10, 75);

    s.slider->SetMin(0.3f);
    s.slider->SetMax(0.3f);
    // With min equal to max there is no span to scale by, so the press must yield that one value.
    s.root.RoutePointerDown(0, 10, 90);
    EXPECT_FLOAT_EQ(s.slider->GetValue(), 0.3f);
    s.root.RoutePointerUp(0, 10, 90);

    s.slider->SetMin(0.0f);
    s.slider->SetMax(1.0f);
    s.slider->SetValue(0.5f);
    // Stepping follows elapsed time: one second adds 0.1 here, and ten seconds down from 0.6 would
    // pass 0, so the value stops at min.
    s.slider->SetState(CSlider::STEPPING_UP);
    s.root.Update(1.0f);
    EXPECT_FLOAT_EQ(s.slider->GetValue(), 0.6f);
    s.slider->SetState(CSlider::STEPPING_DOWN);
    s.root.Update(10.0f);
    EXPECT_FLOAT_EQ(s.slider->GetValue(), 0.0f);
}

// The knob's left edge travels the track width less its own, 200 - 20 = 180: 0.25 puts it at 10 +
// 45 = 55, and 1 at 190, flush with the right end.
TEST(Slider, DrawsTrackAndKnob)
{
    TestWidgetResources res;
    CTarrowSurface* track = res.Adopt("track", Solid(16, 8, 0xFF808080));
    CTarrowSurface* knob = res.Adopt("knob", Solid(8, 8, 0xFFFFFFFF));
    const struct {
        float value;
        int enabled;
        float max;
        std::vector<std::string> ops;
    } cases[] = {
        { 0.25f, 1, 1.0f, { "{10,10,210,50}", "{55,10,75,50}" } },
        { 1.0f, 1, 1.0f, { "{10,10,210,50}", "{190,10,210,50}" } },
        { 0.25f, 0, 1.0f, { "{10,10,210,50}" } },   // disabled: track only
        { 0.0f, 1, 0.0f, { "{10,10,210,50}" } },    // empty range: no knob
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        RecordingGraphicsContext gc;
        ASSERT_TRUE(gc.Init(800, 480));
        SliderScreen s(R(10, 10, 210, 50), &res);
        s.slider->SetTrackSurface(track);
        s.slider->SetKnobSurface(knob);
        // The range is set before the value because SetValue clamps to it.
        s.slider->SetMax(c.max);
        s.slider->SetValue(c.value);
        s.slider->SetEnabled(c.enabled);
        s.root.DrawRoot(&gc);
        std::vector<std::string> got;
        for (const auto& op : gc.Of("stretch")) {
            got.push_back(Str(op.dst));
            EXPECT_EQ(Str(op.clip), "{10,10,210,50}");
        }
        EXPECT_EQ(got, c.ops);
    }
    // The screens are gone by now, so a count of 1 shows their sliders kept no reference.
    EXPECT_EQ(res.Count(track), 1);
    EXPECT_EQ(res.Count(knob), 1);
}

}
