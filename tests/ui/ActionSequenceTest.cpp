/*
 * Tests the registry that maps action names to callbacks and the timed sequences of calls, sounds
 * and vibrations that such names can trigger. Sequences are read from XML through the widget
 * initializers or built step by step, then started and driven with Update steps of chosen length.
 * Tracing handlers and the fake resources and device append to one shared trace, which is compared
 * as text to check order and timing. Handlers must be registered before a layout is read, because
 * trigger names are resolved during reading. The last tests cover senders and whole screens that
 * vanish during a run.
 */
#include <gtest/gtest.h>

#include "BuilderFixtures.h"
#include "ui/ActionRegistry.h"
#include "ui/ActionSequence.h"
#include "ui/ActionSequenceList.h"
#include "ui/WidgetInitializers.h"

namespace {

CTarrowString S(const char* t) { return CTarrowString(t); }

// A list, a registry on it, a host with a tracing device and resources.
struct Actions {
    Trace trace;
    LayoutResources res;
    LayoutHost host;
    CActionSequenceList list;
    CActionRegistry registry;
    Actions()
    {
        res.trace = &trace;
        host.resources = &res;
        host.traceDevice.trace = &trace;
        list.Init();
        registry.SetSequenceList(&list);
    }
    // Runs before the members are destroyed, so the sequences can give their sounds back while
    // res, host and trace still exist.
    ~Actions() { list.DeleteAll(); }
    // Reads an "actions" node written as XML.
    void Read(const std::string& xml)
    {
        CTarrowXMLDocument doc;
        doc.Parse(xml.data(), (int)xml.size());
        CWidgetInitializers b;
        // The root widget and the document exist only while reading; the sequences stay in list
        // and are run after both have been torn down.
        CWidget root;
        const CTarrowRect r = R(0, 0, 800, 480);
        root.Create(&host, nullptr, &r);
        b.Setup(&host, &registry, nullptr, &root, nullptr);
        b.ReadActions(doc.GetRoot());
        b.Finish();
        doc.Clear();
        root.Release();
    }
    CActionSequence* Seq(int i) { return list.Get(i); }
};

TEST(ActionRegistry, RegisterAndLookUp)
{
    int a = 0, b = 0, c = 0;
    CActionRegistry reg;
    // The last argument sets the reach of a name: with 1 the handler is found as "close" and as
    // "app:close", with 0 under the plain name only. The result is 1 for an accepted entry and 2
    // for a refused one.
    EXPECT_EQ(reg.Register(S("close"), Counter(&a), 1), 1);
    EXPECT_EQ(reg.Register(S("open"), Counter(&b), 0), 1);
    EXPECT_EQ(reg.Register(S("app:open"), Counter(&c), 0), 2);   // layouts never write "app:"
    EXPECT_EQ(reg.Register(S("app:x"), Counter(&c), 1), 1);      // from code it is a name like any
    const struct {
        const char* name;
        // The counter's address identifies the handler that was found; null means the lookup must
        // fail. Names are case-sensitive, and "app:x" registered with 1 is also found as
        // "app:app:x" but not as "x".
        int* context;
    } rows[] = {
        { "close", &a }, { "app:close", &a }, { "open", &b }, { "app:open", nullptr },
        { "Close", nullptr }, { "app:app:x", &c }, { "x", nullptr }, { "app:x", &c }, { "", nullptr },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CActionCallback cb = reg.Lookup(S(row.name));
        EXPECT_EQ(cb.context, (void*)row.context);
        EXPECT_EQ(cb.fn != nullptr, row.context != nullptr);
    }
    // Replacing keeps one entry; a layout name replaces the plain name only.
    reg.Register(S("close"), Counter(&b), 0);
    EXPECT_EQ(reg.Lookup(S("close")).context, (void*)&b);
    EXPECT_EQ(reg.Lookup(S("app:close")).context, (void*)&a);
    // Five names: close, app:close, open, app:x and app:app:x. Registering close again added none.
    EXPECT_EQ(reg.GetCount(), 5);
    reg.Clear();
    EXPECT_EQ(reg.GetCount(), 0);
    EXPECT_EQ(reg.Lookup(S("close")).fn, nullptr);
}

TEST(ActionRegistry, SequencesNeedAList)
{
    CActionRegistry reg;
    // Without a list there is nowhere to put the sequence, so nothing is created and the name
    // stays unknown.
    EXPECT_EQ(reg.CreateSequence(S("fade")), nullptr);
    EXPECT_EQ(reg.Lookup(S("fade")).fn, nullptr);
    CActionSequenceList list;
    reg.SetSequenceList(&list);
    CActionSequence* s = reg.CreateSequence(S("app:hidden"));
    ASSERT_NE(s, nullptr);   // listed and ticked, but unreachable by name
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(reg.Lookup(S("app:hidden")).fn, nullptr);
    CActionSequence* t = reg.CreateSequence(S("fade"));
    EXPECT_EQ(reg.Lookup(S("fade")).context, (void*)t);
    // A sequence is triggered through one static function, with the sequence itself as context.
    EXPECT_EQ(reg.Lookup(S("fade")).fn, &CActionSequence::OnTrigger);
    list.DeleteAll();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ActionSequence, AddRefusesBadSteps)
{
    CActionSequence s;
    s.Init(S("x"));
    int n = 0;
    // A step is refused with 2 for a negative time, a callback without a function or a null sound;
    // time 0 is allowed.
    EXPECT_EQ(s.AddCall(-0.1f, Counter(&n)), 2);
    EXPECT_EQ(s.AddCall(0.0f, CActionCallback()), 2);
    EXPECT_EQ(s.AddSound(0.0f, nullptr), 2);
    EXPECT_EQ(s.AddVibrate(-1.0f, 0), 2);
    EXPECT_EQ(s.GetCallCount() + s.GetSoundCount() + s.GetVibrateCount(), 0);
    EXPECT_EQ(s.AddCall(0.0f, Counter(&n)), 1);
    EXPECT_EQ(s.AddVibrate(0.0f, 0), 1);
    // Adding a step does not arm it; a step waits for a run to begin.
    EXPECT_EQ(s.GetCall(0)->armed, 0);
    s.Clear();
}

// Sequences read from a layout, run with frames of given lengths.
TEST(ActionSequence, Traces)
{
    const struct {
        const char* name;
        const char* steps;          // the "action" element's content
        // For the row with times from the start, the clock reads 0.15, 0.25, 0.35, 0.55 and 0.65
        // after the frames. So g (0.2) fires in the second frame, h (0.3) in the third, the
        // vibration (0.5) in the fourth, and the fifth stays empty.
        std::vector<float> frames;  // Update steps after the start
        const char* trace;          // '|' marks the end of Start and of each frame
    } rows[] = {
        { "call before sound whatever their times",
          "<trigger time=\"0.5\" action=\"h\"/><sound time=\"0.2\" path=\"beep\"/>", { 1.0f },
          "| call:h sound:beep |" },
        { "time 0 fires inside the start", "<vibrate/><trigger action=\"h\"/><sound path=\"beep\"/>", { 0.1f },
          "call:h sound:beep vibrate | |" },
        { "kinds in order, each in document order",
          "<vibrate time=\"0.1\"/><sound time=\"0.1\" path=\"beep\"/><sound time=\"0.1\" path=\"boop\"/>"
          "<trigger time=\"0.1\" action=\"g\"/><trigger time=\"0.1\" action=\"h\"/>",
          { 0.1f }, "| call:g call:h sound:beep sound:boop vibrate |" },
        { "times from the start, not the previous step",
          "<trigger time=\"0.3\" action=\"h\"/><trigger time=\"0.2\" action=\"g\"/><vibrate time=\"0.5\"/>",
          { 0.15f, 0.1f, 0.1f, 0.2f, 0.1f }, "| | call:g | call:h | vibrate | |" },
        { "unknown names add nothing", "<trigger action=\"nope\"/><sound path=\"nosuch\"/><trigger/>", { 0.1f },
          "| |" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Actions a;
        a.res.soundNames = { "beep", "boop" };
        TraceCall g{ &a.trace, "g" }, h{ &a.trace, "h" };
        // Both names have to be known before Read; otherwise their triggers would add no step.
        a.registry.Register(S("g"), Tracing(&g), 1);
        a.registry.Register(S("h"), Tracing(&h), 1);
        a.Read(std::string("<actions><action name=\"seq\">") + row.steps + "</action></actions>");
        ASSERT_EQ(a.list.GetCount(), 1);
        CActionSequence* s = a.Seq(0);
        // Steps at time 0 fire inside this call, so they appear before the first '|'. Later steps
        // wait for Update, where one long frame fires all due calls before the sounds, even if a
        // sound has the earlier time.
        s->Start(nullptr);
        a.trace.push_back("|");
        for (float dt : row.frames) {
            a.list.Update(dt);
            a.trace.push_back("|");
        }
        EXPECT_EQ(Join(a.trace), row.trace);
        // A run ends by itself once its last step has fired, and at once if no step was added.
        EXPECT_FALSE(s->IsRunning());
    }
}

TEST(ActionSequence, ReArmAndIgnoredRetrigger)
{
    Actions a;
    TraceCall h{ &a.trace, "h" };
    a.registry.Register(S("h"), Tracing(&h), 1);
    a.Read("<actions><action name=\"s\"><trigger time=\"0.5\" action=\"h\"/></action></actions>");
    CActionSequence* s = a.Seq(0);
    const CActionCallback trigger = a.registry.Lookup(S("s"));
    // The callback returns 1 both when it starts a run and when it is ignored because one is under
    // way.
    EXPECT_EQ(trigger.Call(nullptr), 1);
    a.list.Update(0.3f);
    EXPECT_EQ(trigger.Call(nullptr), 1);   // running: ignored, the clock goes on
    EXPECT_FLOAT_EQ(s->GetClock(), 0.3f);
    // The clock goes from 0.3 to 0.6 and passes 0.5. Had the second trigger restarted the run, it
    // would stand at 0.3 and nothing would fire.
    a.list.Update(0.3f);
    EXPECT_EQ(h.calls, 1);
    EXPECT_FALSE(s->IsRunning());
    a.list.Update(1.0f);
    EXPECT_EQ(h.calls, 1);   // fired once per run
    trigger.Call(nullptr);   // again, re-armed
    // The new run counts from 0, and a step is due when the clock exactly reaches its time.
    a.list.Update(0.5f);
    EXPECT_EQ(h.calls, 2);
    // A sequence without steps ends inside its start.
    CActionSequence* empty = a.registry.CreateSequence(S("empty"));
    empty->Start(nullptr);
    EXPECT_FALSE(empty->IsRunning());
}

TEST(ActionSequence, LayoutNameReplacesCodeHandler)
{
    Actions a;
    TraceCall close{ &a.trace, "close" };
    a.registry.Register(S("close"), Tracing(&close), 1);
    // The trigger named after its own sequence calls the code handler behind
    // "app:"; a trigger naming an action defined later finds nothing.
    a.Read("<actions><action name=\"close\"><trigger action=\"close\"/><trigger action=\"later\"/>"
           "<vibrate time=\"0.1\"/></action>"
           "<action name=\"later\"><trigger action=\"close\"/></action>"
           "<action name=\"app:close\"><trigger action=\"close\"/></action>"
           "<action><trigger action=\"close\"/></action></actions>");
    ASSERT_EQ(a.list.GetCount(), 3);   // the nameless action is skipped
    // Only the trigger on "close" became a step. It was bound to the code handler before the
    // sequence could stand for that name, so the sequence does not call itself.
    EXPECT_EQ(a.Seq(0)->GetCallCount(), 1);
    EXPECT_EQ(a.registry.Lookup(S("close")).context, (void*)a.Seq(0));
    // The layout's "app:close" sequence is in the list but did not displace the code handler.
    EXPECT_EQ(a.registry.Lookup(S("app:close")).context, (void*)&close);
    CWidget sender;
    a.registry.Lookup(S("close")).Call(&sender);
    EXPECT_EQ(Join(a.trace), "call:close");
    EXPECT_EQ(close.lastSender, &sender);
    // The vibration at 0.1 is still pending, so the run goes on and keeps its sender; the update
    // below ends it and the sender is dropped.
    EXPECT_EQ(a.Seq(0)->GetSender(), &sender);
    a.list.Update(0.2f);
    EXPECT_EQ(Join(a.trace), "call:close vibrate");
    EXPECT_EQ(a.Seq(0)->GetSender(), nullptr);
    // "later" calls the sequence "close" (registered before it).
    a.registry.Lookup(S("later")).Call(nullptr);
    // The handler is reached through two sequences within one call. No Update follows, so the
    // second vibration does not appear.
    EXPECT_EQ(Join(a.trace), "call:close vibrate call:close");
}

TEST(ActionSequence, SoundsGoBackOnClear)
{
    Actions a;
    a.res.soundNames = { "beep" };
    a.Read("<actions><action name=\"s\"><sound path=\"beep\"/><sound time=\"1\" path=\"beep\"/>"
           "<sound time=\"-1\" path=\"beep\"/></action></actions>");
    // The step at time -1 was refused, which leaves two. Each holds its own reference, although
    // both play the same sound.
    EXPECT_EQ(a.Seq(0)->GetSoundCount(), 2);
    EXPECT_EQ(a.res.SoundRefs(), 2);   // the refused step gave its reference back
    a.list.DeleteAll();
    EXPECT_EQ(a.res.SoundRefs(), 0);
    EXPECT_TRUE(a.res.held.empty());
}

TEST(ActionSequence, VibrateWithoutDeviceOrApplication)
{
    Actions a;
    // A vibration that cannot be carried out still counts as fired; otherwise the run would never
    // end.
    a.host.hasDevice = false;
    a.Read("<actions><action name=\"s\"><vibrate/></action></actions>");
    a.Seq(0)->Start(nullptr);
    EXPECT_FALSE(a.Seq(0)->IsRunning());
    CActionSequence bare;
    bare.Init(S("bare"));
    bare.AddVibrate(0.0f, 0);
    bare.Start(nullptr);   // no application at all
    EXPECT_FALSE(bare.IsRunning());
    // This sequence lives on the stack, outside any list, so it is cleared by hand.
    bare.Clear();
}

TEST(ActionSequence, RunEndsWhenSenderGoes)
{
    Actions a;
    TraceCall h{ &a.trace, "h" };
    a.registry.Register(S("h"), Tracing(&h), 1);
    a.Read("<actions><action name=\"s\"><trigger time=\"0.5\" action=\"h\"/><vibrate time=\"0.6\"/>"
           "</action></actions>");
    // The first pass only releases the button and deletes it after the checks; the second deletes
    // it before the update, so the sequence must not touch its old pointer.
    for (int deleteIt = 0; deleteIt < 2; deleteIt++) {
        SCOPED_TRACE(deleteIt);
        a.trace.clear();
        CWidget* button = new CWidget();
        a.Seq(0)->Start(button);
        a.list.Update(0.1f);
        button->Release();   // released, or released and deleted
        if (deleteIt) delete button;
        // The clock would reach 1.1, past both steps. The empty trace shows that losing the sender
        // cancels the whole run, including the vibration, which needs no sender.
        a.list.Update(1.0f);
        EXPECT_EQ(Join(a.trace), "");
        EXPECT_FALSE(a.Seq(0)->IsRunning());
        EXPECT_EQ(a.Seq(0)->GetSender(), nullptr);
        if (!deleteIt) delete button;
    }
    // A live sender sees the call.
    CWidget w;
    a.Seq(0)->Start(&w);
    a.list.Update(1.0f);
    EXPECT_EQ(h.lastSender, &w);
}

// A handler that tears the screen down: sequences, list and widget tree.
struct Screen {
    // The list and the tree are on the heap because the handler may delete them in the middle of a
    // run.
    CActionSequenceList* list = new CActionSequenceList();
    CWidget* tree = new CWidget();
    int teardowns = 0;
    bool deleteList = false;
};
// Runs from inside Start or the list's Update, so the calling sequence, and in some rows the list
// too, is gone when it returns. The callers must not use their members afterwards. The pointers
// are set to null so that the test can tell what is left.
int TearScreenDown(CWidget*, void* context)
{
    Screen* s = (Screen*)context;
    s->teardowns++;
    s->list->DeleteAll();
    if (s->deleteList) {
        delete s->list;
        s->list = nullptr;
    }
    s->tree->Release();
    delete s->tree;
    s->tree = nullptr;
    return 1;
}

TEST(ActionSequence, HandlerTearsTheScreenDown)
{
    const struct {
        const char* name;
        bool deleteList;
        float time;
    } rows[] = {
        { "inside Start", false, 0.0f },
        { "inside the list's Update", false, 0.5f },
        { "and deletes the list", true, 0.5f },
        { "inside Start, list deleted", true, 0.0f },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Trace trace;
        LayoutResources res;
        res.soundNames = { "beep" };
        res.trace = &trace;
        LayoutHost host;
        host.resources = &res;
        Screen screen;
        screen.deleteList = row.deleteList;
        CActionRegistry reg;
        reg.SetSequenceList(screen.list);
        reg.Register(S("quit"), CActionCallback(&TearScreenDown, &screen), 1);
        for (int i = 0; i < 3; i++) {
            // The quitting sequence sits in the middle, so the list's Update still has a neighbour
            // ahead when everything disappears.
            CActionSequence* s = reg.CreateSequence(S(i == 1 ? "q" : "other"));
            s->SetApplication(&host);
            // The reference from GetSound passes to the step, so the three sequences hold three
            // until they are cleared.
            s->AddSound(1.0f, res.GetSound(S("beep")));
        }
        CActionSequence* q = screen.list->Get(1);
        q->AddCall(row.time, reg.Lookup(S("quit")));
        // The second call is due at the same moment and must not run once the first has destroyed
        // the sequence; teardowns would otherwise be 2.
        q->AddCall(row.time, reg.Lookup(S("quit")));
        CActionSequence* other = screen.list->Get(2);
        other->Start(nullptr);
        q->Start(screen.tree);
        // In the rows with time 0 the handler has already run inside Start, and the list may be
        // gone. In the others, 0.6 passes 0.5 and it runs here.
        if (screen.list) screen.list->Update(0.6f);
        // A surviving neighbour would reach 1.2 here and play its sound due at 1.0.
        if (screen.list) screen.list->Update(0.6f);
        EXPECT_EQ(screen.teardowns, 1);
        EXPECT_EQ(res.SoundRefs(), 0);   // every sequence cleared and deleted
        if (screen.list) EXPECT_EQ(screen.list->GetCount(), 0);
        // Deletes the list in the rows where the handler left it; on null it does nothing.
        delete screen.list;
    }
}

}
