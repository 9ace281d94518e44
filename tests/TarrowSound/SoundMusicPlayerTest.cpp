// The music player on a real GStreamer pipeline with an MP3 made by
// GStreamer's own encoder.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

#include "SoundFixtures.h"
#include "TarrowSound/TarrowSoundMusicPlayer.h"
#include "core/TarrowSleep.h"
#include "core/TarrowString.h"
#include "support/TestWait.h"

using namespace SoundFixtures;

namespace {

// The runnable list of a stand-in application.
std::vector<ITarrowRunnable*> g_runnables;
// An opaque handle: the hooks below only compare this address and never use it as an application.
ITarrowApplication* const kApplication = reinterpret_cast<ITarrowApplication*>(&g_runnables);

void AddRunnable(ITarrowApplication* app, ITarrowRunnable* r)
{
    if (app == kApplication) g_runnables.push_back(r);
}

void RemoveRunnable(ITarrowApplication* app, ITarrowRunnable* r)
{
    auto it = std::find(g_runnables.begin(), g_runnables.end(), r);
    if (app == kApplication && it != g_runnables.end()) g_runnables.erase(it);
}

// Loads the player afresh for each test and plays the part of the application's frame loop. Load
// registers the player through the hooks and Unload takes it out again, which TearDown checks by
// the empty list. The fade tests call Update with chosen times and so don't depend on the clock;
// tests that follow the real stream use RunFramesUntil.
class SoundMusicPlayerTest : public ::testing::Test {
protected:
    // Runs once, before the first Load, so the environment is set by then. The tone lasts 22 *
    // 1024 / 44100 = 0.51 s. If encoding fails, music is left empty and SetUp fails each test.
    static void SetUpTestSuite()
    {
        CTarrowSoundMusicPlayer::SetRunnableHooks(AddRunnable, RemoveRunnable);
        // No device of the machine: no sound server, no ALSA "default", so
        // the pipeline ends in the clock-paced fake sink.
        setenv("PULSE_SERVER", TestDirs::Path("no-sound-server").c_str(), 1);
        TestAlsa::UseNone();
        music = TestDirs::Path("music.mp3");
        // 0.5 s of a tone at 44100 Hz.
        if (!Shell("gst-launch-1.0 -q audiotestsrc num-buffers=22 samplesperbuffer=1024 freq=440 ! audioconvert ! "
                   "lamemp3enc ! filesink location='" + music + "'"))
            music.clear();
    }
    void SetUp() override
    {
        ASSERT_FALSE(music.empty());
        ASSERT_EQ(1, player.Load(kApplication, CTarrowString(music.c_str())));
    }
    void TearDown() override
    {
        player.Unload();
        EXPECT_TRUE(g_runnables.empty());
    }
    // Frames of 10 ms until the condition holds, against the wait's
    // deadline: the pipeline's threads take what time they take.
    template <typename F> bool RunFramesUntil(F condition)
    {
        // Each turn advances the player by the 10 ms it then sleeps, so fades and stream run at
        // about the same pace. The loop walks the live list, so an Update must not add or remove
        // runnables.
        return TestWait::Until(condition, [] {
            for (ITarrowRunnable* r : g_runnables) r->Update(0.01f);
            TE_Sleep(10);
        });
    }

    static std::string music;
    CTarrowSoundMusicPlayer player;
};

std::string SoundMusicPlayerTest::music;

TEST_F(SoundMusicPlayerTest, LoadRegistersAndChoosesElements)
{
    ASSERT_EQ(1u, g_runnables.size());
    EXPECT_EQ(&player, g_runnables[0]);
    EXPECT_EQ(CTarrowSoundMusicPlayer::STOPPED, player.GetState());
    EXPECT_STREQ("fakesink", player.GetSinkName());
    EXPECT_STRNE("", player.GetDecoderName());
    EXPECT_EQ(0, player.GetVolume());
    EXPECT_DOUBLE_EQ(1.0, player.GetSinkVolume());
}

// Without a loaded file the commands return 3 and SetVolume has no effect. TearDown calls Unload a
// second time after this, so Unload has to accept that.
TEST_F(SoundMusicPlayerTest, NotLoadedPlayerRefuses)
{
    player.Unload();
    EXPECT_EQ(3, player.Play(0));
    EXPECT_EQ(3, player.Pause());
    EXPECT_EQ(3, player.Stop());
    player.SetVolume(-2000);
    EXPECT_EQ(0, player.GetVolume());
    EXPECT_EQ(0.0f, player.GetDuration());
    EXPECT_EQ(CTarrowSoundMusicPlayer::NOT_LOADED, player.GetState());
}

// The sink gets 1 + volume / 10000 after clamping to -10000..0, so -2500 gives 0.75. The loop over
// the whole range catches a conversion that truncates on the way back and returns a neighbouring
// value.
TEST_F(SoundMusicPlayerTest, VolumeIsLinearOnTheSink)
{
    struct Case {
        int set;
        double sink;
        int read;
    } cases[] = {{-2500, 0.75, -2500}, {300, 1.0, 0}, {-15000, 0.0, -10000}, {-5000, 0.5, -5000}, {0, 1.0, 0}};
    for (const Case& c : cases) {
        player.SetVolume(c.set);
        EXPECT_NEAR(c.sink, player.GetSinkVolume(), 1e-6) << c.set;
        EXPECT_EQ(c.read, player.GetVolume()) << c.set;
    }
    // Every stored volume reads back as itself.
    for (int v = -10000; v <= 0; ++v) {
        player.SetVolume(v);
        ASSERT_EQ(v, player.GetVolume());
    }
}

// Mute silences the sink only. A volume set meanwhile is stored and reaches the sink on unmuting:
// -4000 becomes 0.6.
TEST_F(SoundMusicPlayerTest, MuteKeepsTheVolumeAside)
{
    player.SetVolume(-2000);
    player.SetMute(1);
    EXPECT_EQ(0.0, player.GetSinkVolume());
    EXPECT_EQ(-2000, player.GetVolume());
    player.SetVolume(-4000);
    EXPECT_EQ(0.0, player.GetSinkVolume());
    EXPECT_EQ(-4000, player.GetVolume());
    player.SetMute(0);
    EXPECT_NEAR(0.6, player.GetSinkVolume(), 1e-6);
    EXPECT_EQ(-4000, player.GetVolume());
}

// The sink falls by 0.5 per second and reaches 0 after 2 s, but that doesn't end the fade. The
// next Update, however short, pauses the player and puts the former volume back.
TEST_F(SoundMusicPlayerTest, FadeOutPausesAtTheFormerVolume)
{
    ASSERT_EQ(1, player.Play(1));
    player.FadeOut(2);
    EXPECT_TRUE(player.IsFading());
    struct Step {
        float dt;
        double sink;
        int state;
    } steps[] = {
        {1.0f, 0.5, CTarrowSoundMusicPlayer::PLAYING},
        {0.5f, 0.25, CTarrowSoundMusicPlayer::PLAYING},
        {0.5f, 0.0, CTarrowSoundMusicPlayer::PLAYING},
        {0.01f, 1.0, CTarrowSoundMusicPlayer::PAUSED},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(0, player.GetVolume());   // the target while fading
        player.Update(s.dt);
        EXPECT_NEAR(s.sink, player.GetSinkVolume(), 1e-6);
        EXPECT_EQ(s.state, player.GetState());
    }
    EXPECT_FALSE(player.IsFading());
}

TEST_F(SoundMusicPlayerTest, FadeInLastsTheGivenTime)
{
    player.SetVolume(-2500);
    player.FadeIn(4);
    EXPECT_EQ(0.0, player.GetSinkVolume());
    EXPECT_EQ(-2500, player.GetVolume());
    player.FadeIn(1);   // ignored while a fade runs
    player.FadeOut(1);
    // Half of the 4 s have passed, so the sink is at half of 0.75. Had the second FadeIn been
    // taken, its 1 s would be over by now.
    player.Update(2);
    EXPECT_NEAR(0.375, player.GetSinkVolume(), 1e-6);
    player.Update(2);
    EXPECT_NEAR(0.75, player.GetSinkVolume(), 1e-6);
    EXPECT_TRUE(player.IsFading());
    player.Update(0.01f);
    EXPECT_FALSE(player.IsFading());
    EXPECT_NEAR(0.75, player.GetSinkVolume(), 1e-6);
    EXPECT_EQ(-2500, player.GetVolume());
}

// The updates add up to 1.1 s and cover the whole fade. The sink stays at 0 meanwhile, so only
// unmuting shows that the volume arrived at -3000, or 0.7.
TEST_F(SoundMusicPlayerTest, FadeWhileMutedMovesTheKeptVolume)
{
    player.SetVolume(-3000);
    player.SetMute(1);
    player.FadeIn(1);
    player.Update(0.5f);
    EXPECT_EQ(0.0, player.GetSinkVolume());
    player.Update(0.6f);
    player.SetMute(0);
    EXPECT_NEAR(0.7, player.GetSinkVolume(), 1e-6);
}

TEST_F(SoundMusicPlayerTest, StatesAndTheLoopFlag)
{
    EXPECT_EQ(1, player.Play(1));
    EXPECT_EQ(CTarrowSoundMusicPlayer::PLAYING, player.GetState());
    // Play on a player that is already playing succeeds but keeps the old loop flag; after a pause
    // the new flag is taken.
    EXPECT_EQ(1, player.Play(0));
    EXPECT_EQ(1, player.GetLoop());
    EXPECT_EQ(1, player.Pause());
    EXPECT_EQ(CTarrowSoundMusicPlayer::PAUSED, player.GetState());
    EXPECT_EQ(1, player.Play(0));
    EXPECT_EQ(0, player.GetLoop());
    EXPECT_EQ(1, player.Stop());
    EXPECT_EQ(CTarrowSoundMusicPlayer::STOPPED, player.GetState());
    // Pausing a stopped player succeeds and leaves it stopped.
    EXPECT_EQ(1, player.Pause());
    EXPECT_EQ(CTarrowSoundMusicPlayer::STOPPED, player.GetState());
}

TEST_F(SoundMusicPlayerTest, PlaysToTheEndAndReportsTheDuration)
{
    ASSERT_EQ(1, player.Play(0));
    float duration = 0;
    ASSERT_TRUE(RunFramesUntil([&] { return (duration = player.GetDuration()) > 0; }));
    EXPECT_NEAR(0.51f, duration, 0.1f);
    ASSERT_TRUE(RunFramesUntil([&] { return player.IsAtEnd() == 1; }));
    // The end of a stream that does not loop leaves the player playing.
    EXPECT_EQ(CTarrowSoundMusicPlayer::PLAYING, player.GetState());
    EXPECT_EQ(1, player.IsAtEnd());
}

TEST_F(SoundMusicPlayerTest, LoopsAfterTheEndOfTheStream)
{
    ASSERT_EQ(1, player.Play(1));
    float furthest = 0;
    bool wrapped = RunFramesUntil([&] {
        float p = player.GetPosition();
        if (p > furthest) furthest = p;
        // A wrap counts only when the position has passed 0.3 s and then reads between 0 and 0.2
        // s; a reading of exactly 0 isn't taken as proof.
        return furthest > 0.3f && p < 0.2f && p > 0.0f;
    });
    EXPECT_TRUE(wrapped) << furthest;
    EXPECT_EQ(CTarrowSoundMusicPlayer::PLAYING, player.GetState());
    EXPECT_EQ(1, player.GetLoop());
    player.Seek(0.1f);
    EXPECT_EQ(0, player.IsAtEnd());
}

}  // namespace
