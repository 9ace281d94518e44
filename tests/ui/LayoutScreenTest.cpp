// A screen built from its layout file on the real parts: the application shell
// on Xvfb with the OpenGL ES 2.0 renderer, the platform's resource manager
// reading a media pack, the sound engine on an ALSA file device, and the
// device object calling the device stand-in on a private D-Bus. A user taps
// the button and drags the slider through XTest.
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <GLES2/gl2.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "TarrowSound/TarrowSoundEngine.h"
#include "WidgetFixtures.h"
#include "app/TarrowApplication.h"
#include "app/TestApplication.h"
#include "client/ResourceFixtures.h"
#include "client/VorlDevice.h"
#include "client/VorlResourceManager.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "support/TestAlsa.h"
#include "support/TestDeviceBus.h"
#include "support/TestDisplay.h"
#include "support/TestGLContext.h"
#include "support/TestWait.h"
#include "ui/ActionRegistry.h"
#include "ui/ActionSequenceList.h"
#include "ui/IWidgetHost.h"
#include "ui/LayoutDocument.h"
#include "ui/Slider.h"

namespace {

using namespace ResourceFixtures;

CTarrowString S(const char* t) { return CTarrowString(t); }
CTarrowString S(const std::string& t) { return CTarrowString(t.c_str()); }

const char* const kLayout =
    "<layout><area width=\"800\" height=\"480\" name=\"menu\">"
    "<actions><action name=\"tap\"><trigger action=\"play\"/><sound path=\"click.wav\"/><vibrate time=\"0.1\"/>"
    "</action></actions>"
    "<element name=\"play\" type=\"button\"><position x=\"0.25\" y=\"0.25\"/><size w=\"0.125\" h=\"0.125\"/>"
    "<image path=\"play.png\"/><events><onclick action=\"tap\"/></events></element>"
    "<element name=\"volume\" type=\"slider\" value=\"0\"><position x=\"0.25\" y=\"0.75\"/>"
    "<size w=\"0.5\" h=\"0.0625\"/><background-image path=\"track.png\"/><slider-image path=\"knob.png\"/>"
    "<events><onvaluechanged action=\"volume\"/></events></element>"
    "</area></layout>";

class ScreenApplication : public ITarrowApplication, public IWidgetHost {
public:
    ScreenApplication() : ITarrowApplication(new CTarrowGraphicsExt_GLES2()) {}

    ITarrowApplication* GetEngineApplication() override { return this; }
    IWidgetResources* GetResources() override { return &manager; }
    IWidgetDevice* GetDevice() override { return &device; }
    CTarrowSoundEngine* GetSoundEngine() override { return &sound; }
    int GetGameId() override { return 0; }
    int GetReleaseId() override { return 0; }
    CTarrowString GetResellerId() override { return CTarrowString("Ovi"); }
    CTarrowString GetApplicationToken() override { return CTarrowString(); }
    CTarrowString GetApplicationCheck() override { return CTarrowString(); }
    int HasNetworkSession() override { return 0; }

    void OnPointerDown(int b, int x, int y) override { if (root) root->RoutePointerDown(b, x, y); }
    void OnPointerMove(int b, int x, int y) override { if (root) root->RoutePointerMove(b, x, y); }
    void OnPointerUp(int b, int x, int y) override { if (root) root->RoutePointerUp(b, x, y); }

    int HandleXEvent(XEvent* e) override
    {
        if (e->type == ClientMessage && e->xclient.message_type == markAtom) {
            marks.push_back(Mark{ (int)e->xclient.data.l[0], plays, volumeChanges, {} });
            pending.push_back((int)marks.size() - 1);
            lastMark = time(nullptr);
            if (e->xclient.data.l[0] == 99) Quit();
        }
        return ITarrowApplication::HandleXEvent(e);
    }
    void OnFrame() override
    {
        if (!root) return;
        root->Update(frameStep);
        sequences.Update(frameStep);
        sound.Update();
        ITarrowGraphicsContext* gc = GetDrawingTarget();
        gc->SetClip(nullptr);
        gc->Clear(0xFF000000, nullptr);
        root->DrawRoot(gc);
        for (int i : pending) {
            std::vector<uint8_t>& px = marks[i].frame;
            px.resize(800 * 480 * 4);
            CTarrowGraphicsExt_GLES2::InvalidateCurrentState();   // draws the renderer's queue
            glReadPixels(0, 0, 800, 480, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        }
        captured += (int)pending.size();
        pending.clear();
        frames++;
        // Only a player that stopped sending marks ends the run: each of its
        // steps waits at most the wait's deadline twice.
        if (time(nullptr) > lastMark + (time_t)(3 * TestWait::kSeconds)) Quit();
    }

    struct Mark {
        int id;
        int plays, volumeChanges;
        std::vector<uint8_t> frame;   // RGBA rows bottom to top
        uint32_t At(int x, int y) const
        {
            if (frame.empty()) return 0;
            const uint8_t* p = &frame[((size_t)(479 - y) * 800 + x) * 4];
            return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        }
    };

    CTarrowSoundEngine sound;   // outlives the manager's sounds
    CVorlResourceManager manager;
    CVorlDevice device;
    CActionSequenceList sequences;
    CWidget* root = nullptr;
    int plays = 0, volumeChanges = 0;
    Atom markAtom = 0;
    std::vector<Mark> marks;
    std::vector<int> pending;        // marks whose frame is still to be taken
    std::atomic<int> captured{ 0 };  // frames taken for marks
    std::atomic<int> frames{ 0 };
    time_t lastMark = time(nullptr);  // when the last mark came (or the start)
};

TEST(LayoutScreen, DrawnTappedAndDragged)
{
    ASSERT_FALSE(TestDisplay::Start().empty());
    ASSERT_TRUE(TestDeviceBus::StartService()) << "no private bus or stand-in service";
    const std::string pcm = TestAlsa::UseFile();
    const std::string folder = TestDirs::Path("screen");
    ASSERT_TRUE(WritePack(folder, "ui.tpk",
                          { { "/menu.xml", Text(kLayout) },
                            { "/play.png", Png(100, 60, 0xFFFF0000) },
                            { "/track.png", Png(400, 30, 0xFF0000FF) },
                            { "/knob.png", Png(30, 30, 0xFF00FF00) },
                            { "/click.wav", Wave(4000) } }));

    ScreenApplication app;
    TarrowDisplayMode mode;
    app.GetDefaultDisplayMode(&mode);
    ASSERT_EQ(app.CreateWindow(nullptr, &mode), 1);
    TestGLContext::PinDriver();
    app.markAtom = XInternAtom(app.GetDisplay(), "TARROW_TEST_MARK", False);
    ASSERT_EQ(app.sound.Init(0, 44100, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 0), 1);
    app.manager.Init(&app, &app.sound);
    app.manager.SetResourceFolder(S(folder + "/"));
    ASSERT_EQ(app.manager.AddMediaPack(S("ui.tpk")), 1);
    app.device.Init(&app);

    // The screen's build, in the order every screen uses.
    app.sequences.Init();
    CActionRegistry* registry = new CActionRegistry();
    registry->SetSequenceList(&app.sequences);
    registry->Register(S("play"), Counter(&app.plays), 1);
    registry->Register(S("volume"), Counter(&app.volumeChanges), 1);
    CLayoutDocument* doc = new CLayoutDocument();
    doc->Init(&app, registry, nullptr);
    ASSERT_EQ(doc->Load(S("menu.xml")), 1);
    app.root = doc->Build(800, 480);
    doc->Unload();
    delete doc;
    registry->Clear();
    delete registry;
    ASSERT_NE(app.root, nullptr);
    EXPECT_EQ(Str(*app.root->FindChild(S("play"), -1)->GetRect()), "{200,120,300,180}");
    CSlider* slider = (CSlider*)app.root->FindChild(S("volume"), -1);
    ASSERT_NE(slider, nullptr);
    XSync(app.GetDisplay(), False);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    int eventBase, errorBase, major, minor;
    ASSERT_TRUE(XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor));
    const Window w = (Window)app.GetWindow();
    const Atom mark = XInternAtom(d, "TARROW_TEST_MARK", False);
    std::thread player([&] {
        // Waits until the application has drawn `count` more frames.
        auto Frames = [&](int count) {
            const int until = app.frames + count;
            TestWait::Until([&] { return app.frames >= until; });
        };
        int marksSent = 0;
        auto Mark = [&](long n) {
            TestSendClientMessage(d, w, mark, n);
            XSync(d, False);
            marksSent++;
            if (n != 99) TestWait::Until([&] { return app.captured >= marksSent; });
        };
        Frames(3);
        Mark(1);
        XTestFakeMotionEvent(d, 0, 250, 150, 0);
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
        XSync(d, False);
        // The vibration step comes 0.1 s of frame time after the tap: the
        // frames go on until the stand-in has the call.
        TestWait::Until([&] { return !TestDeviceBus::Calls("req_vibrator_pattern_activate").empty(); },
                        [] { usleep(10000); });
        Frames(5);
        Mark(2);
        // Each step of the drag is queued once XSync returns; two frames later
        // the window has handled it.
        XTestFakeMotionEvent(d, 0, 210, 375, 0);
        XTestFakeButtonEvent(d, 1, True, 0);
        XSync(d, False);
        Frames(2);
        for (int x = 250; x <= 590; x += 40) {
            XTestFakeMotionEvent(d, 0, x, 375, 0);
            XSync(d, False);
            Frames(2);
        }
        XTestFakeButtonEvent(d, 1, False, 0);
        XSync(d, False);
        Frames(2);
        Mark(3);
        Mark(99);
    });
    app.Run();
    player.join();
    XCloseDisplay(d);

    ASSERT_GE(app.marks.size(), 4u);
    // The button's red image fills its rectangle and nothing beside it.
    const ScreenApplication::Mark& m1 = app.marks[0];
    ASSERT_FALSE(m1.frame.empty());
    EXPECT_EQ(m1.plays, 0);
    for (const auto& p : std::vector<std::pair<int, int>>{ { 203, 123 }, { 250, 150 }, { 296, 176 } })
        EXPECT_EQ(m1.At(p.first, p.second), 0xFF0000u) << p.first << "," << p.second;
    for (const auto& p : std::vector<std::pair<int, int>>{ { 196, 150 }, { 304, 150 }, { 250, 116 }, { 250, 184 } })
        EXPECT_EQ(m1.At(p.first, p.second), 0x000000u) << p.first << "," << p.second;
    // The tap ran the click's sequence: the handler, the sound, the vibration
    // (which the stand-in records once it has the call).
    EXPECT_EQ(app.marks[1].plays, 1);
    std::vector<TestDeviceBus::Call> pulses;
    TestWait::Until([&] { return !(pulses = TestDeviceBus::Calls("req_vibrator_pattern_activate")).empty(); },
                    [] { usleep(10000); });
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_EQ(pulses[0].args, std::vector<std::string>{ "PatternTouchscreen" });
    // The drag moved the slider's value and told the handler each time.
    EXPECT_GT(app.marks[2].volumeChanges, 0);
    EXPECT_GT(slider->GetValue(), 0.5f);

    app.root->Release();
    delete app.root;
    app.root = nullptr;
    app.sequences.DeleteAll();
    app.manager.ReleaseAll();
    app.sound.Shutdown();
    // The click's samples reached the ALSA device.
    const std::vector<int16_t> samples = TestAlsa::ReadSamples16(pcm);
    int loud = 0;
    for (int16_t s : samples) loud += s > 1000 || s < -1000;
    EXPECT_GT(loud, 100);
    TestDeviceBus::StopService();
}

}
