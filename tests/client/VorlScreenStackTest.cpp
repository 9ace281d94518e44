/*
 * Drives a CVorlScreenStack with fake states and overlays that append a line to a shared log for
 * each call they receive, then compares the log with the expected sequence of lines. The fixture
 * points the global log at its own vector before a test and detaches it afterwards. A test pushes
 * fakes, empties the log to forget the set-up, acts on the stack, and empties the log again to get
 * just the calls the act caused. Fakes handed to the stack are deleted by it, so their pointers
 * are good only until the stack removes them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/IVorlState.h"
#include "client/VorlNotification.h"
#include "client/VorlScreenStack.h"

namespace {

// Null outside a running test, so a fake destroyed then logs nothing. A global is needed because
// the fakes outlive the code that made them and log from their destructors.
std::vector<std::string>* gLog = nullptr;

void Log(const std::string& line)
{
    if (gLog) gLog->push_back(line);
}

// A screen that logs every call; its results are fields.
class LogState : public IVorlState {
public:
    explicit LogState(const std::string& n) : name(n) {}
    // Logging the deletion lets a test check its place in the sequence, for instance that it comes
    // after "exit".
    ~LogState() override { Log(name + " deleted"); }

    TarrowResult Init(CVorlApplication*) override { Log(name + " init"); return initResult; }
    void Exit() override { Log(name + " exit"); }
    int Activate() override { Log(name + " activate"); active = true; return 1; }
    void Deactivate() override { Log(name + " deactivate"); active = false; }
    int Update(float) override { Log(name + " update"); return updateResult; }
    void Draw() override { Log(name + " draw"); }
    int OnPointerDown(int, int, int) override { Log(name + " down"); return inputResult; }
    int OnPointerMove(int, int, int) override { Log(name + " move"); return inputResult; }
    int OnPointerUp(int, int, int) override { Log(name + " up"); return inputResult; }
    int OnKeyDown(int) override { Log(name + " key"); return inputResult; }
    int OnChar(int) override { Log(name + " char"); return inputResult; }
    int OnResize(int, int) override { Log(name + " resize"); return 1; }

    std::string name;
    // 1 is success. With another value PushState fails and the stack deletes the state.
    TarrowResult initResult = 1;
    // 0 lets the frame go on to update the next state behind; 1 ends the updates at this one.
    int updateResult = 0;
    // 0 passes the input to the next state; 1 takes it, and the states behind never see it.
    int inputResult = 0;
    bool active = false;
};

// An overlay that logs every call; it closes after `lifetime` seconds when set.
class LogOverlay : public CVorlNotification {
public:
    explicit LogOverlay(const std::string& n) : name(n) {}
    ~LogOverlay() override { Log(name + " deleted"); }

    // Frees nothing itself: the stack calls Release first and deletes the overlay afterwards,
    // which the destructor logs separately.
    void Release() override { Log(name + " release"); }
    int OnResize(int, int) override { Log(name + " resize"); return 1; }
    int OnPointerDown(int, int, int) override { Log(name + " down"); return pointerResult; }
    int OnPointerUp(int, int, int) override { Log(name + " up"); return pointerResult; }
    void Draw() override { Log(name + " draw"); }
    void Update(float dt) override
    {
        Log(name + " update");
        age += dt;
        // A lifetime of 0 never closes. With 0.5 and steps of 0.25 the second update brings age to
        // 0.5 and closes the overlay, after its "update" line is logged.
        if (lifetime > 0 && age >= lifetime) Close();
    }
    int CapturesInput() override { return captures; }
    int IsPopupShown() override { return popup; }

    std::string name;
    int pointerResult = 1;
    // Asked of the toast: with 0 a press goes past it without a call to OnPointerDown, whatever
    // pointerResult says.
    int captures = 0;
    // The same gate for the advert, which sees presses only while its popup is shown.
    int popup = 0;
    float lifetime = 0;
    float age = 0;
};

class ScreenStackTest : public ::testing::Test {
protected:
    void SetUp() override { gLog = &log; }
    void TearDown() override
    {
        // Must come before the log is detached and the fixture destroyed: the fakes still in the
        // stack log their release and deletion here.
        stack.Clear();
        gLog = nullptr;
    }

    // Returns null when the stack refuses the state. The state is deleted by then, so it must not
    // be used or put in the map.
    LogState* Push(const std::string& name, TarrowResult initResult = 1)
    {
        LogState* s = new LogState(name);
        s->initResult = initResult;
        const TarrowResult r = stack.PushState(s);
        if (r != 1) return nullptr;
        // The entry is not erased when the stack deletes the state, so look it up only while the
        // state is still in the stack.
        states[name] = s;
        return s;
    }
    // The stack's order, front first.
    std::string Order()
    {
        std::string out;
        // The cast holds only while all the states in the stack are LogStates. The space goes
        // before each name but the first, giving "A B C".
        for (int i = 0; i < stack.GetStateCount(); i++)
            out += (i ? " " : "") + ((LogState*)stack.GetState(i))->name;
        return out;
    }
    // Returns the lines logged since the last call and leaves the log empty. The swap keeps the
    // vector itself in place, so gLog stays valid.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    // Declared before the log, so it is destroyed after it. TearDown therefore empties the stack
    // while the log still exists.
    CVorlScreenStack stack;
    std::vector<std::string> log;
    std::map<std::string, LogState*> states;
};

typedef std::vector<std::string> Lines;

// Stack housekeeping: each case builds a stack of A, B, C (A in front),
// acts, runs the activations and the housekeeping, and checks the calls and
// the resulting order.
struct HousekeepingCase {
    const char* what;
    std::function<void(std::map<std::string, LogState*>&, CVorlScreenStack&)> act;
    // Just the lines logged by the act and the two steps after it; those of the pushes are dropped
    // first.
    Lines calls;
    const char* order;
};

// Requests are served one after another from the front. When A and B both suspend, A goes to the
// back (B C A) and B becomes active; then B goes to the back (C A B) and C becomes active. When
// all three suspend, each is moved once and A, in front again, is reactivated.
TEST_F(ScreenStackTest, HousekeepingScenarios)
{
    const HousekeepingCase cases[] = {
        { "nothing requested", [](auto&, auto&) {}, {}, "A B C" },
        { "front finishes: removed, next activated",
          [](auto& s, auto&) { s["A"]->RequestFinish(); },
          { "A deactivate", "A exit", "A deleted", "B activate" }, "B C" },
        { "state behind finishes: removed without deactivation",
          [](auto& s, auto&) { s["B"]->RequestFinish(); }, { "B exit", "B deleted" }, "A C" },
        { "finish wins over suspend",
          [](auto& s, auto&) { s["A"]->RequestFinish(); s["A"]->RequestSuspend(); },
          { "A deactivate", "A exit", "A deleted", "B activate" }, "B C" },
        { "front suspends: to the back, next activated",
          [](auto& s, auto&) { s["A"]->RequestSuspend(); }, { "A deactivate", "B activate" }, "B C A" },
        { "two suspend: at the back in their former order",
          [](auto& s, auto&) { s["A"]->RequestSuspend(); s["B"]->RequestSuspend(); },
          { "A deactivate", "B activate", "B deactivate", "C activate" }, "C A B" },
        { "every state suspends: the new front is activated again",
          [](auto& s, auto&) { for (auto& p : s) p.second->RequestSuspend(); },
          { "A deactivate", "B activate", "B deactivate", "C activate", "C deactivate", "A activate" },
          "A B C" },
        { "queued activation brings C forward",
          [](auto& s, auto& st) { st.QueueStateActivation(s["C"]); },
          { "A deactivate", "C activate" }, "C A B" },
        { "activation of the front state does nothing",
          [](auto& s, auto& st) { st.QueueStateActivation(s["A"]); }, {}, "A B C" },
        { "activation then finish of the activated state",
          [](auto& s, auto& st) { st.QueueStateActivation(s["B"]); s["B"]->RequestFinish(); },
          { "A deactivate", "B activate" }, "B A C" },
    };
    for (const HousekeepingCase& c : cases) {
        SCOPED_TRACE(c.what);
        stack.Clear();
        // The Clear above deleted the states these pointers lead to.
        states.clear();
        Push("A");
        Push("B");
        Push("C");
        Take();
        c.act(states, stack);
        // Activations must run before the housekeeping. In the last case B has both a queued
        // activation and a finish request: activated first, it stays in front as "B A C", whereas
        // housekeeping first would find the finish request pending and remove B.
        stack.RunActivations();
        stack.Housekeeping();
        EXPECT_EQ(Take(), c.calls);
        EXPECT_EQ(Order(), c.order);
    }
}

TEST_F(ScreenStackTest, PushActivatesOnlyAFirstStateAndDeletesAFailedOne)
{
    Push("A");
    Push("B");
    EXPECT_EQ(Push("X", 4), nullptr);
    // X is deleted without an "exit", as its Init did not succeed. The parentheses around
    // Lines{...} keep the preprocessor from splitting the macro's arguments at the commas.
    EXPECT_EQ(Take(), (Lines{ "A init", "A activate", "B init", "X init", "X deleted" }));
    EXPECT_EQ(Order(), "A B");
    EXPECT_TRUE(states["A"]->active);
    EXPECT_FALSE(states["B"]->active);
}

TEST_F(ScreenStackTest, ActivateAndRemoveResults)
{
    LogState* a = Push("A");
    LogState* b = Push("B");
    // Lives on the test's own stack frame and is never pushed, so CVorlScreenStack must refuse it
    // and leave it undeleted.
    LogState stranger("Z");
    Take();
    // A is in front already: the call succeeds and nothing is activated a second time.
    EXPECT_EQ(stack.ActivateState(a), 1);
    EXPECT_EQ(stack.ActivateState(&stranger), 0);
    EXPECT_EQ(stack.RemoveState(&stranger), 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(stack.ActivateState(b), 1);
    EXPECT_EQ(Take(), (Lines{ "A deactivate", "B activate" }));
    // A queued activation of a state removed before the frame is dropped.
    stack.QueueStateActivation(a);
    // A lies behind B by now, so it exits without a deactivation. Its queued activation still
    // refers to it, and running that after the deletion would reach a dead object.
    EXPECT_EQ(stack.RemoveState(a), 1);
    stack.RunActivations();
    EXPECT_EQ(Take(), (Lines{ "A exit", "A deleted" }));
    EXPECT_EQ(Order(), "B");
}

// With one state the back is also the front, so the state is deactivated and activated again
// within the frame, then updated and drawn as usual. The request must be cleared, or the next
// frame would suspend it again.
TEST_F(ScreenStackTest, AloneSuspendedStateComesBackActive)
{
    LogState* a = Push("A");
    Take();
    a->RequestSuspend();
    stack.RunFrame(0.1f);
    EXPECT_EQ(Take(), (Lines{ "A deactivate", "A activate", "A update", "A draw" }));
    EXPECT_TRUE(a->active);
    EXPECT_EQ(a->IsSuspendRequested(), 0);
}

TEST_F(ScreenStackTest, FrameOrderUpdatesFromTheFrontAndDrawsOnlyTheFront)
{
    Push("A");
    // A returns 0, so B is updated too; B returns 1, so C is not.
    Push("B")->updateResult = 1;
    Push("C");
    LogOverlay* toast = new LogOverlay("toast");
    LogOverlay* advert = new LogOverlay("advert");
    stack.SetToast(toast);
    stack.SetAdvert(advert);
    stack.AddModal(new LogOverlay("modal1"));
    stack.AddModal(new LogOverlay("modal2"));
    Take();
    stack.RunFrame(0.016f);
    // The toast is drawn last and so lies on top. The second modal waits its turn and gets neither
    // an update nor a draw.
    EXPECT_EQ(Take(), (Lines{ "advert update", "modal1 update", "toast update", "A update", "B update", "A draw",
                              "advert draw", "modal1 draw", "toast draw" }));
}

TEST_F(ScreenStackTest, ClosedOverlaysAreReleasedAndDeletedAndTheNextModalGoesLive)
{
    Push("A");
    LogOverlay* first = new LogOverlay("modal1");
    first->lifetime = 10.0f;
    stack.AddModal(first);
    stack.AddModal(new LogOverlay("modal2"));
    LogOverlay* advert = new LogOverlay("advert");
    advert->lifetime = 0.5f;
    stack.SetAdvert(advert);
    Take();
    float t = 0;
    int frames = 0;
    // The frame limit ends the loop should the modal never close. Steps of 0.25 add up exactly in
    // a float, so the modal closes on the 40th update, at 10.0.
    while (stack.GetModalCount() == 2 && frames < 1000) {
        stack.UpdateOverlays(0.25f);
        t += 0.25f;
        frames++;
    }
    EXPECT_FLOAT_EQ(t, 10.0f);
    EXPECT_EQ(stack.GetAdvert(), nullptr);
    Lines l = Take();
    // Searches the whole log, since 40 rounds of updates are too many to list in order.
    auto has = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
    EXPECT_TRUE(has("advert release") && has("advert deleted"));
    EXPECT_TRUE(has("modal1 release") && has("modal1 deleted"));
    // The second modal is not updated even in the round that closes the first; it starts with the
    // next one.
    EXPECT_FALSE(has("modal2 update"));
    stack.UpdateOverlays(0.25f);
    EXPECT_EQ(Take(), (Lines{ "modal2 update" }));
}

// Pointer routing: which overlays exist and what each returns decides who sees a press.
struct RoutingCase {
    const char* what;
    int toastCaptures, toastTakes;
    int modals;           // 0, 1 or 2 queued boxes
    int modalTakes;
    int advert, advertPopup, advertTakes;
    // The result of A. B, behind it, always takes the press, so a press that everything else
    // passes still gives 1.
    int frontTakes;
    Lines down;           // who saw the press, in order
    int result;
};

// A press is offered to the toast if it captures, the first modal, the advert if its popup is
// shown, then the states from the front, until one returns nonzero. The fakes ignore the
// coordinates, so a press outside a box is played by a result of 0: in the row "capturing toast
// passes outside its box" the toast sees the press and returns 0, and modal1 takes it.
TEST_F(ScreenStackTest, PointerRoutingScenarios)
{
    const RoutingCase cases[] = {
        { "states only, front takes", 0, 0, 0, 0, 0, 0, 0, 1, { "A down" }, 1 },
        { "front passes, next takes", 0, 0, 0, 0, 0, 0, 0, 0, { "A down", "B down" }, 1 },
        { "idle toast is skipped", 0, 1, 0, 0, 0, 0, 0, 1, { "A down" }, 1 },
        { "capturing toast takes the press", 1, 1, 1, 1, 1, 1, 1, 1, { "toast down" }, 1 },
        { "capturing toast passes outside its box", 1, 0, 1, 1, 0, 0, 0, 1, { "toast down", "modal1 down" }, 1 },
        { "only the first modal box sees presses", 0, 0, 2, 1, 0, 0, 0, 1, { "modal1 down" }, 1 },
        { "advert without popup is skipped", 0, 0, 0, 0, 1, 0, 1, 1, { "A down" }, 1 },
        { "advert popup takes the press", 0, 0, 0, 0, 1, 1, 1, 1, { "advert down" }, 1 },
        { "modal before advert", 0, 0, 1, 1, 1, 1, 1, 1, { "modal1 down" }, 1 },
        { "everything passes", 1, 0, 1, 0, 1, 1, 0, 0,
          { "toast down", "modal1 down", "advert down", "A down", "B down" }, 1 },
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.what);
        stack.Clear();
        Push("A")->inputResult = c.frontTakes;
        Push("B")->inputResult = 1;
        LogOverlay* toast = new LogOverlay("toast");
        toast->captures = c.toastCaptures;
        toast->pointerResult = c.toastTakes;
        stack.SetToast(toast);
        for (int i = 0; i < c.modals; i++) {
            LogOverlay* m = new LogOverlay("modal" + std::to_string(i + 1));
            m->pointerResult = c.modalTakes;
            stack.AddModal(m);
        }
        if (c.advert) {
            LogOverlay* a = new LogOverlay("advert");
            a->popup = c.advertPopup;
            a->pointerResult = c.advertTakes;
            stack.SetAdvert(a);
        }
        Take();
        EXPECT_EQ(stack.OnPointerDown(0, 10, 20), c.result);
        EXPECT_EQ(Take(), c.down);
        // Releases follow the same road.
        EXPECT_EQ(stack.OnPointerUp(0, 10, 20), c.result);
        Lines up = Take();
        Lines expectUp;
        // Cuts the four letters of "down" and keeps the space, so "modal1 down" becomes "modal1
        // up".
        for (const std::string& s : c.down) expectUp.push_back(s.substr(0, s.size() - 4) + "up");
        EXPECT_EQ(up, expectUp);
        // Moves, keys and characters reach the states only.
        stack.OnPointerMove(0, 10, 20);
        stack.OnKeyDown(0xff0d);
        stack.OnChar('a');
        Lines rest = Take();
        // The first letter is enough to tell them apart: the overlays' names start in lower case,
        // so "advert" does not pass for A.
        for (const std::string& s : rest) EXPECT_TRUE(s[0] == 'A' || s[0] == 'B') << s;
    }
}

TEST_F(ScreenStackTest, InputDefaultsSwallowAndNothingHandledGivesZero)
{
    // A state that overrides nothing takes every input (the defaults give 1).
    struct Plain : IVorlState {
        TarrowResult Init(CVorlApplication*) override { return 1; }
        void Exit() override {}
        int Activate() override { return 1; }
        void Deactivate() override {}
        int Update(float) override { return 0; }
        void Draw() override {}
    };
    // With no state in the stack nothing takes the input, hence 0.
    EXPECT_EQ(stack.OnKeyDown(1), 0);
    EXPECT_EQ(stack.OnPointerDown(0, 1, 1), 0);
    stack.PushState(new Plain());
    // B lies behind the plain state and would log any input that got past it. The empty log at the
    // end shows that none did.
    Push("B")->inputResult = 1;
    Take();
    EXPECT_EQ(stack.OnKeyDown(1), 1);
    EXPECT_EQ(stack.OnChar(1), 1);
    EXPECT_EQ(stack.OnPointerMove(0, 1, 1), 1);
    EXPECT_TRUE(Take().empty());
}

TEST_F(ScreenStackTest, ResizeReachesTheLiveModalTheToastTheAdvertAndEveryState)
{
    Push("A");
    Push("B");
    stack.SetToast(new LogOverlay("toast"));
    stack.SetAdvert(new LogOverlay("advert"));
    stack.AddModal(new LogOverlay("modal1"));
    stack.AddModal(new LogOverlay("modal2"));
    Take();
    stack.OnResize(480, 800);
    // The waiting modal2 is not told. A returns 1 from OnResize and B is still reached, so unlike
    // input, a resize does not stop at the first state that returns nonzero.
    EXPECT_EQ(Take(), (Lines{ "modal1 resize", "toast resize", "advert resize", "A resize", "B resize" }));
}

TEST_F(ScreenStackTest, ClearReleasesOverlaysThenDeactivatesTheFrontAndExitsEveryState)
{
    Push("A");
    Push("B");
    stack.SetToast(new LogOverlay("toast"));
    stack.AddModal(new LogOverlay("modal1"));
    Take();
    stack.Clear();
    // Overlays go before the states. Only A, the active one, is deactivated; B was never activated
    // and just exits.
    EXPECT_EQ(Take(), (Lines{ "modal1 release", "modal1 deleted", "toast release", "toast deleted", "A deactivate",
                              "A exit", "A deleted", "B exit", "B deleted" }));
    EXPECT_EQ(stack.GetStateCount(), 0);
    // The pointer is reset along with the deletion, so the Clear in TearDown finds nothing left to
    // release.
    EXPECT_EQ(stack.GetToast(), nullptr);
}

}  // namespace
