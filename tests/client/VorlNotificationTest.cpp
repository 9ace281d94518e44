/*
 * Runs the toast and message box overlays against layouts held in memory, with time moved on only
 * by explicit Update calls, so positions and closing times can be checked exactly. The fixture
 * puts the layout texts into a resource map and hands that to a host; the Hosted wrapper gives an
 * overlay this host and a fixed screen size. Each test then builds its overlay with Init or Setup,
 * feeds it messages, time steps or presses, reads the widget tree under its root, and ends with
 * Release.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/VorlSimpleNotification.h"
#include "client/VorlToastNotification.h"
#include "ui/ImageWidget.h"
#include "ui/BuilderFixtures.h"
#include "ui/TextWidget.h"

namespace {

// On the 800 x 480 screen the box is 400 x 96 and spans x from 200 to 600. It has no y because the
// toast moves the box itself; fully in view its top is 480 - 96 = 384.
const char* const kToastLayout =
    "<layout><area width=\"800\" height=\"480\">"
    "<element name=\"toast-box\" type=\"image\"><position x=\"0.25\"/><size w=\"0.5\" h=\"0.2\"/>"
    "<element name=\"toast-icon-default\" type=\"image\"><size w=\"0.05\" h=\"0.05\"/></element>"
    "<element name=\"toast-icon-custom\" type=\"image\"><size w=\"0.05\" h=\"0.05\"/></element>"
    "<element name=\"toast-text\" type=\"text\"><text value=\"\"/></element>"
    "</element></area></layout>";

// The close button has no position, so it sits in the top left corner, 80 x 48. A press at 10, 10
// hits it and one at 700, 400 misses.
const char* const kMessageLayout =
    "<layout><area width=\"800\" height=\"480\">"
    "<element name=\"text\" type=\"text\"><text value=\"\"/></element>"
    "<element name=\"close\" type=\"button\"><size w=\"0.1\" h=\"0.1\"/><events><onclick action=\"back\"/></events>"
    "</element></area></layout>";

// Overlays built through a test host at 800 x 480, drawing nowhere.
template <class Base> class Hosted : public Base {
public:
    explicit Hosted(IWidgetHost* h) : host(h) {}
    IWidgetHost* GetHost() override { return host; }
    ITarrowGraphicsContext* GetTarget() override { return nullptr; }
    void GetScreenSize(int* w, int* h) override
    {
        *w = 800;
        *h = 480;
    }
    IWidgetHost* host;
};

class NotificationTest : public ::testing::Test {
protected:
    // The layouts go in before a test builds its overlay, so a test can still replace or erase one
    // first.
    void SetUp() override
    {
        host.resources = &res;
        res.files["toast-notification.xml"] = kToastLayout;
        res.files["simple-notification.xml"] = kMessageLayout;
    }
    LayoutResources res;
    LayoutHost host;
};

// A missing root or widget reads as "none", so a failed build shows up as a text mismatch instead
// of a crash. The cast is unchecked: the name must belong to a text widget.
std::string TextOf(CWidget* root, const char* name)
{
    CWidget* w = root ? root->FindChild(CTarrowString(name), -1) : nullptr;
    return w ? Chars(((CTextWidget*)w)->GetText()) : "none";
}

// The box's top edge and the toast's state after each step of 0.25 s.
struct ToastStep {
    float at;        // elapsed time after the step
    int boxTop;      // -1: not checked
    // Stays 1 until the toast has ended, also at 3.0 where the box has already slid out to the
    // screen's edge.
    int captures;
    // The widget keeps the last message after the toast ends, hence "two" in the idle row.
    const char* text;
};

TEST_F(NotificationTest, ToastTimingOverTime)
{
    Hosted<CVorlToastNotification> toast(&host);
    ASSERT_EQ(toast.Init(nullptr), 1);
    ASSERT_NE(toast.root, nullptr);
    // Idle: below the screen (two box heights down), nothing captured.
    EXPECT_EQ(toast.FindImage("toast-box")->GetRect()->top, 480 + 2 * 96);
    EXPECT_EQ(toast.CapturesInput(), 0);
    // A duration of 0 gives the three seconds seen in the steps below, slides included; a positive
    // one is the whole time on screen.
    toast.Enqueue(nullptr, CTarrowString("one"), 0.0f);
    toast.Enqueue(nullptr, CTarrowString("two"), 2.0f);
    // The first message is shown at once and does not count as queued.
    EXPECT_EQ(toast.queue.GetCount(), 1);
    const ToastStep steps[] = {
        { 0.25f, 432, 1, "one" },   // sliding in: 480 - 2 * 0.25 * 96
        { 0.5f, 384, 1, "one" },    // in view
        { 1.0f, 384, 1, "one" },
        { 2.5f, 384, 1, "one" },
        { 2.75f, 432, 1, "one" },   // sliding out
        { 3.0f, 480, 1, "one" },
        { 3.25f, -1, 1, "two" },    // the first ended; the queued one starts (not moved yet)
        { 3.5f, 432, 1, "two" },
        { 5.25f, 480, 1, "two" },
        { 5.5f, -1, 0, "two" },     // idle
    };
    float t = 0.0f;
    for (const ToastStep& s : steps) {
        // Goes on in quarter seconds up to the row's time, so from 1.0 to 2.5 takes six updates.
        // The small margin keeps rounding from adding one more.
        while (t < s.at - 0.001f) {
            toast.Update(0.25f);
            t += 0.25f;
        }
        SCOPED_TRACE(std::to_string(s.at));
        if (s.boxTop >= 0) EXPECT_EQ(toast.FindImage("toast-box")->GetRect()->top, s.boxTop);
        EXPECT_EQ(toast.CapturesInput(), s.captures);
        EXPECT_EQ(TextOf(toast.root, "toast-text"), s.text);
    }
    EXPECT_TRUE(toast.IsIdle());
    toast.Release();
}

TEST_F(NotificationTest, ToastTapsStartTheSlideOutOnce)
{
    Hosted<CVorlToastNotification> toast(&host);
    toast.Init(nullptr);
    // Idle: presses are not taken.
    EXPECT_EQ(toast.OnPointerDown(0, 400, 470), 0);
    toast.Enqueue(nullptr, CTarrowString("hi"), 6.0f);
    toast.Update(1.0f);
    EXPECT_EQ(toast.OnPointerDown(0, 100, 100), 0);   // outside the box
    EXPECT_EQ(toast.OnPointerDown(0, 200, 384), 1);   // its edge
    EXPECT_EQ(toast.OnPointerUp(0, 400, 400), 1);
    // The tap jumps to the start of the slide-out, half a second before the end: 6.0 - 0.5 = 5.5.
    EXPECT_FLOAT_EQ(toast.elapsed, 5.5f);
    EXPECT_EQ(toast.dismissed, 1);
    toast.Update(0.25f);
    // At 5.75 the box top is at 432, so y 470 still lies inside it.
    EXPECT_EQ(toast.OnPointerUp(0, 400, 470), 1);     // taken, nothing changes
    EXPECT_FLOAT_EQ(toast.elapsed, 5.75f);
    // A tap in the last half second of a fresh toast changes nothing either.
    toast.Update(1.0f);
    // The update before took the first toast from 5.75 to 6.75, past its 6.0, so this one starts
    // at once with its time and dismissed flag reset.
    toast.Enqueue(nullptr, CTarrowString("again"), 2.0f);
    toast.Update(1.75f);
    EXPECT_EQ(toast.OnPointerUp(0, 400, 470), 1);
    EXPECT_FLOAT_EQ(toast.elapsed, 1.75f);
    EXPECT_EQ(toast.dismissed, 0);
    toast.Release();
}

TEST_F(NotificationTest, ToastKeepsItsMessageWhenRebuilt)
{
    Hosted<CVorlToastNotification> toast(&host);
    toast.Init(nullptr);
    toast.Enqueue(nullptr, CTarrowString("shown"), 0.0f);
    toast.Update(1.0f);
    // The size is unchanged, so only the rebuild is tested: the top of 384 below shows that the
    // elapsed time survives it too.
    toast.OnResize(800, 480);
    EXPECT_EQ(TextOf(toast.root, "toast-text"), "shown");
    EXPECT_EQ(toast.FindImage("toast-box")->GetRect()->top, 384);
    EXPECT_EQ(toast.FindImage("toast-icon-default")->IsVisible(), 1);
    EXPECT_EQ(toast.FindImage("toast-icon-custom")->IsVisible(), 0);
    toast.Release();
}

TEST_F(NotificationTest, ToastWithoutItsIconsDropsMessages)
{
    // The box alone is not enough: without the icon and text elements a message is neither shown
    // nor queued.
    res.files["toast-notification.xml"] =
        "<layout><area width=\"800\" height=\"480\"><element name=\"toast-box\" type=\"image\"/></area></layout>";
    Hosted<CVorlToastNotification> toast(&host);
    toast.Init(nullptr);
    toast.Enqueue(nullptr, CTarrowString("lost"), 0.0f);
    EXPECT_TRUE(toast.IsIdle());
    EXPECT_EQ(toast.queue.GetCount(), 0);
    toast.Release();
}

TEST_F(NotificationTest, MessageBoxClosesAtTenSecondsOrOnBack)
{
    Hosted<CVorlSimpleNotification> box(&host);
    ASSERT_EQ(box.Setup(nullptr, CTarrowString("Hello")), 1);
    ASSERT_NE(box.root, nullptr);
    EXPECT_EQ(TextOf(box.root, "text"), "Hello");
    int steps = 0;
    // The limit of 100 steps ends the loop even if the box never closes.
    while (!box.IsClosed() && steps < 100) {
        box.Update(0.25f);
        steps++;
    }
    // 40 steps of 0.25 s make the ten seconds.
    EXPECT_EQ(steps, 40);
    box.Release();

    Hosted<CVorlSimpleNotification> second(&host);
    second.Setup(nullptr, CTarrowString("Bye"));
    // Every press is taken; the close button answers "back".
    EXPECT_EQ(second.OnPointerDown(0, 700, 400), 1);
    EXPECT_EQ(second.OnPointerUp(0, 700, 400), 1);
    EXPECT_EQ(second.IsClosed(), 0);
    second.OnPointerDown(0, 10, 10);
    second.OnPointerUp(0, 10, 10);
    EXPECT_EQ(second.IsClosed(), 1);
    // A rebuild keeps the text.
    second.OnResize(800, 480);
    EXPECT_EQ(TextOf(second.root, "text"), "Bye");
    second.Release();
}

TEST_F(NotificationTest, MessageBoxWithoutLayoutTakesPressesAndStillCloses)
{
    res.files.erase("simple-notification.xml");
    Hosted<CVorlSimpleNotification> box(&host);
    box.Setup(nullptr, CTarrowString("x"));
    EXPECT_EQ(box.root, nullptr);
    EXPECT_EQ(box.OnPointerDown(0, 1, 1), 1);
    // With no layout there is no close button, so the time-out has to close the box, here in a
    // single step.
    box.Update(10.0f);
    EXPECT_EQ(box.IsClosed(), 1);
    box.Release();
}

}  // namespace
