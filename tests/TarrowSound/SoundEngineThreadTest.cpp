// The engine with its mixing thread: voices changed, paused, unloaded and
// shut down while the thread mixes. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>

#include "SoundFixtures.h"
#include "TarrowSound/ITarrowSoundNotifyTarget.h"
#include "TarrowSound/TarrowSoundBuffer.h"
#include "TarrowSound/TarrowSoundEngine.h"
#include "TarrowSound/TarrowSoundWave.h"
#include "core/TarrowSleep.h"
#include "support/TestWait.h"

using namespace SoundFixtures;

namespace {

std::vector<uint8_t> TestWave()
{
    return WaveBytes().Fmt(1, 2, 44100, 16, 4).Data(Ramp16(20000)).Finish();
}

TEST(SoundEngineThreadTest, PauseResumeAndShutdownReturn)
{
    std::string path = TestAlsa::UseFile();
    CTarrowSoundEngine engine;
    ASSERT_EQ(1, engine.Init(0, 44100, 16, 2, 0, 0, 0));
    EXPECT_TRUE(engine.IsMixing());
    CTarrowSoundWave wave;
    std::vector<uint8_t> bytes = TestWave();
    ASSERT_EQ(1, wave.LoadFromMemory(&engine, bytes.data(), (uint32_t)bytes.size(), 0, 2));
    wave.Play(1, 0, 0);
    wave.Play(0, 0, TARROW_SOUND_ANY_VOICE);
    // Paused once the thread has written to the device.
    ASSERT_TRUE(TestWait::Until([&] { return !Read(path).empty(); }));
    TE_Sleep(20);
    engine.SetPause(1);
    EXPECT_FALSE(wave.IsPlaying(0));
    TE_Sleep(20);
    engine.SetPause(0);
    wave.Play(1, 2, 0);
    TE_Sleep(20);
    wave.Unload();
    engine.Shutdown();
    EXPECT_FALSE(engine.IsMixing());
    size_t written = Read(path).size();
    EXPECT_GT(written, 0u);
    EXPECT_EQ(0u, written % 8384);
}

TEST(SoundEngineThreadTest, ShutdownWhilePausedReturns)
{
    TestAlsa::TestPcm pcm = TestAlsa::UseTestPcm(TARROW_TEST_PCM);
    CTarrowSoundEngine engine;
    ASSERT_EQ(1, engine.Init(0, 22050, 16, 1, 0, 0, 0));
    ASSERT_TRUE(TestWait::Until([&] { return LogHas(pcm, "write " + std::to_string(engine.GetPeriodFrames())); }));
    engine.SetPause(1);
    // The mixing thread pauses the device between passes.
    ASSERT_TRUE(TestWait::Until([&] { return LogHas(pcm, "pause 1"); }));
    engine.Shutdown();
    EXPECT_FALSE(engine.IsMixing());
    EXPECT_FALSE(engine.HasDevice());
    std::vector<std::string> lines = TestAlsa::ReadLines(pcm.log);
    auto paused = std::find(lines.begin(), lines.end(), "pause 1");
    ASSERT_NE(lines.end(), paused);
    // Nothing was written to the paused device, and it was closed.
    EXPECT_EQ(lines.end(), std::find_if(paused, lines.end(), [](const std::string& l) {
                  return l.compare(0, 6, "write ") == 0 || l == "pause 0";
              }));
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "close"));
    EXPECT_EQ("close", lines.back());
}

TEST(SoundEngineThreadTest, DestructorStopsTheThreadFirst)
{
    for (int i = 0; i < 5; ++i) {
        TestAlsa::TestPcm pcm = TestAlsa::UseTestPcm(TARROW_TEST_PCM);
        CTarrowSoundEngine* engine = new CTarrowSoundEngine();
        ASSERT_EQ(1, engine->Init(0, 44100, 16, 2, 0, 0, 0));
        CTarrowSoundBuffer* voice = new CTarrowSoundBuffer();
        ASSERT_EQ(1, voice->Create(engine, nullptr, 40000, TARROW_SOUNDBUFFER_NOTIFY));
        voice->Play(1);
        ASSERT_TRUE(TestWait::Until([&] { return LogHas(pcm, "write 2096"); }));
        voice->Release();
        delete voice;
        delete engine;
        // The device was closed once, after the last write of the thread.
        std::vector<std::string> lines = TestAlsa::ReadLines(pcm.log);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ("close", lines.back());
        EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "close"));
    }
}

TEST(SoundEngineThreadTest, UnloadWhileDuplicatesPlay)
{
    TestAlsa::UseNull();
    CTarrowSoundEngine engine;
    ASSERT_EQ(1, engine.Init(0, 44100, 16, 2, 0, 0, 1024));
    std::vector<uint8_t> bytes = TestWave();
    for (int i = 0; i < 40; ++i) {
        CTarrowSoundWave wave;
        ASSERT_EQ(1, wave.LoadFromMemory(&engine, bytes.data(), (uint32_t)bytes.size(), 0, 3));
        for (int v = 0; v < 4; ++v) wave.Play(1, v, 0);
        TE_Sleep(1);
        wave.Unload();
    }
    EXPECT_EQ(0, engine.GetVoiceCount());
    engine.Shutdown();
}

class CCounter : public ITarrowSoundNotifyTarget {
public:
    void OnNotify(CTarrowSoundBuffer* buffer, uint32_t kind, int, uint32_t, int) override
    {
        // Changing the voice from inside the callback is allowed.
        if (kind == TARROW_NOTIFY_STOPPED) buffer->SetFrequency(22050);
        ++calls[kind];
    }
    std::atomic<int> calls[3] = {{0}, {0}, {0}};
};

TEST(SoundEngineThreadTest, MainThreadChangesVoicesWhileTheyMix)
{
    TestAlsa::UseNull();
    CTarrowSoundEngine engine;
    ASSERT_EQ(1, engine.Init(0, 44100, 16, 2, 0, 0, 1024));
    CTarrowSoundBuffer voice;
    ASSERT_EQ(1, voice.Create(&engine, nullptr, 2000, TARROW_SOUNDBUFFER_NOTIFY | TARROW_SOUNDBUFFER_3D));
    CCounter counter;
    voice.AddNotify(&engine, &counter, TARROW_NOTIFY_STARTED, 0, 0);
    voice.AddNotify(&engine, &counter, TARROW_NOTIFY_STOPPED, 0, 0);
    TarrowSound3DParams params;
    voice.Get3DParams(&params);
    for (int i = 0; i < 200; ++i) {
        voice.Play(i & 1);
        voice.SetVolume(-(i % 50) * 100);
        voice.SetPan((i % 7) * 100);
        voice.SetFrequency(11025 + i * 10);
        voice.SetPosition(i * 4);
        params.position.Set((float)i, 0, 10);
        params.velocity.Set(0, 0, (float)(i % 3) * 100);
        voice.Set3DParams(&params);
        engine.SetVolume(-(i % 10) * 100);
        engine.SetMute(i % 3 == 0);
        if (i % 20 == 0) TE_Sleep(1);
        if (i % 2) voice.Stop();
    }
    // A voice left playing is seen to start, and once stopped to stop: every
    // start is matched by one stop. The loop's last changes settle first, and
    // the start awaited is this play's (a play and stop inside one mixing
    // pass are never seen).
    EXPECT_TRUE(TestWait::Until([&] {
        return counter.calls[TARROW_NOTIFY_STOPPED].load() == counter.calls[TARROW_NOTIFY_STARTED].load();
    }));
    const int startsBefore = counter.calls[TARROW_NOTIFY_STARTED].load();
    voice.Play(1);
    EXPECT_TRUE(TestWait::Until([&] { return counter.calls[TARROW_NOTIFY_STARTED].load() > startsBefore; }));
    voice.Stop();
    EXPECT_TRUE(TestWait::Until([&] {
        return counter.calls[TARROW_NOTIFY_STOPPED].load() == counter.calls[TARROW_NOTIFY_STARTED].load();
    }));
    EXPECT_GE(counter.calls[TARROW_NOTIFY_STOPPED].load(), 1);
    // The callback's change of the voice took.
    EXPECT_EQ(22050u, voice.GetFrequency());
    voice.Release();
    engine.Shutdown();
    EXPECT_EQ(counter.calls[TARROW_NOTIFY_STARTED].load(), counter.calls[TARROW_NOTIFY_STOPPED].load());
}

}  // namespace
