// The engine's device, format choice, volume, mute and pause, and the
// buffers and notifications of its voices, on ALSA PCMs of the test's own.
#include <gtest/gtest.h>
#include <string.h>
#include <vector>

#include "TarrowSound/ITarrowSoundNotifyTarget.h"
#include "TarrowSound/TarrowSoundBuffer.h"
#include "TarrowSound/TarrowSoundEngine.h"
#include "core/TarrowPtrList.h"
#include "support/TestAlsa.h"

namespace {

TEST(SoundEngineTest, FormatChoiceFollowsTheCandidateTable)
{
    struct Case {
        int rate, bits, channels;
        uint32_t chosenRate, chosenBits, chosenChannels;
        int periodBytes;
    } cases[] = {
        {44100, 16, 2, 44100, 16, 2, 8384},
        {48000, 16, 2, 44100, 16, 2, 8384},   // 1.088
        {16000, 16, 1, 22050, 16, 1, 2864},   // 1.378 against 1.451 for 11025
        {32000, 8, 2, 44100, 8, 2, 4704},     // 1.378 against 1.451 for 22050
        {11025, 8, 1, 11025, 8, 1, 1488},
        {22050, 16, 2, 22050, 16, 2, 4704},
        {8000, 8, 1, 11025, 8, 1, 1488},
        {96000, 32, 6, 44100, 16, 2, 8384},
    };
    for (const Case& c : cases) {
        TestAlsa::UseNull();
        CTarrowSoundEngine engine;
        ASSERT_EQ(1, engine.Init(0, c.rate, c.bits, c.channels, 0, TARROW_SOUNDENGINE_NO_THREAD, 0)) << c.rate;
        const CTarrowSoundFormat& f = engine.GetFormat();
        EXPECT_EQ(c.chosenRate, f.samplesPerSec) << c.rate;
        EXPECT_EQ(c.chosenBits, f.bitsPerSample) << c.rate;
        EXPECT_EQ(c.chosenChannels, f.channels) << c.rate;
        EXPECT_EQ(c.chosenBits * c.chosenChannels / 8, f.blockAlign) << c.rate;
        EXPECT_EQ(c.periodBytes, engine.GetPeriodBytes()) << c.rate;
        EXPECT_EQ(c.periodBytes / (int)f.blockAlign, engine.GetPeriodFrames()) << c.rate;
        // The master buffer is no voice of the mixer.
        EXPECT_EQ(0, engine.GetVoiceCount());
        engine.Shutdown();
        EXPECT_FALSE(engine.HasDevice());
    }
}

TEST(SoundEngineTest, GivenBufferSizeIsRoundedUpToSixteen)
{
    TestAlsa::UseNull();
    CTarrowSoundEngine engine;
    ASSERT_EQ(1, engine.Init(0, 44100, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 1001));
    EXPECT_EQ(1008, engine.GetPeriodBytes());
    EXPECT_EQ(252, engine.GetPeriodFrames());
    EXPECT_EQ(50000, engine.GetStreamBufferBytes());
    engine.Shutdown();
}

TEST(SoundEngineTest, CandidateAndDeviceLists)
{
    CTarrowPtrList formats, devices;
    CTarrowSoundEngine::EnumFormats(&formats);
    ASSERT_EQ(12, formats.count);
    const CTarrowSoundFormat* last = static_cast<const CTarrowSoundFormat*>(formats.items[11]);
    EXPECT_EQ(1u, last->channels);
    EXPECT_EQ(11025u, last->samplesPerSec);
    EXPECT_EQ(8u, last->bitsPerSample);
    CTarrowSoundEngine::FreeFormats(&formats);
    EXPECT_EQ(0, formats.count);
    CTarrowSoundEngine::EnumDevices(&devices);
    EXPECT_EQ(1, devices.count);
    CTarrowSoundEngine::FreeDevices(&devices);
}

TEST(SoundEngineTest, MissingDeviceLeavesTheEngineShutDown)
{
    TestAlsa::UseNone();
    CTarrowSoundEngine engine;
    EXPECT_EQ(9, engine.Init(0, 44100, 16, 2, 0, 0, 0));
    EXPECT_FALSE(engine.HasDevice());
    EXPECT_FALSE(engine.IsMixing());
    EXPECT_EQ(0, engine.GetVoiceCount());
    engine.Update();
    EXPECT_EQ(3, engine.Mix());
    engine.Shutdown();
}

TEST(SoundEngineTest, VolumeClampsAndMuteKeepsAShadow)
{
    TestAlsa::UseNull();
    CTarrowSoundEngine engine;
    ASSERT_EQ(1, engine.Init(0, 44100, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 0));
    EXPECT_EQ(1, engine.SetVolume(-12000));
    EXPECT_EQ(-10000, engine.GetVolume());
    EXPECT_EQ(1, engine.SetVolume(50));
    EXPECT_EQ(0, engine.GetVolume());
    engine.SetVolume(-2000);
    engine.SetMute(1);
    EXPECT_TRUE(engine.IsMuted());
    engine.SetVolume(-3000);
    EXPECT_EQ(-3000, engine.GetVolume());
    EXPECT_EQ(-2000, engine.GetMaster()->GetVolume());
    engine.SetMute(1);
    engine.SetMute(0);
    EXPECT_EQ(-3000, engine.GetMaster()->GetVolume());
    EXPECT_EQ(-3000, engine.GetVolume());
    engine.Shutdown();
}

TEST(SoundEngineTest, NullFormatTakesTheMasterBuffersFormat)
{
    TestAlsa::UseNull();
    CTarrowSoundEngine engine;
    CTarrowSoundFormat asked;
    TE_MakeSoundFormat(16000, 16, 1, &asked);
    ASSERT_EQ(1, engine.OpenDevice(&asked, 0));
    EXPECT_EQ(22050u, asked.samplesPerSec);
    CTarrowSoundBuffer voice;
    ASSERT_EQ(1, voice.Create(&engine, nullptr, 100, 0));
    EXPECT_EQ(22050u, voice.GetFormat().samplesPerSec);
    EXPECT_EQ(16u, voice.GetFormat().bitsPerSample);
    EXPECT_EQ(1u, voice.GetFormat().channels);
    EXPECT_EQ(2u, voice.GetFormat().blockAlign);
    voice.Release();
    engine.Shutdown();
}

class SoundVoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestAlsa::UseNull();
        ASSERT_EQ(1, engine.Init(0, 44100, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 0));
        TE_MakeSoundFormat(44100, 16, 2, &stereo);
    }
    void TearDown() override
    {
        for (CTarrowSoundBuffer* v : voices) {
            v->Release();
            delete v;
        }
        engine.Shutdown();
    }
    CTarrowSoundBuffer* Make(const CTarrowSoundFormat* f, uint32_t size, int flags = 0)
    {
        CTarrowSoundBuffer* v = new CTarrowSoundBuffer();
        EXPECT_EQ(1, v->Create(&engine, f, size, flags));
        voices.push_back(v);
        return v;
    }

    CTarrowSoundEngine engine;
    CTarrowSoundFormat stereo;
    std::vector<CTarrowSoundBuffer*> voices;
};

TEST_F(SoundVoiceTest, CreateFillsSilenceOfTheFormat)
{
    CTarrowSoundFormat eight;
    TE_MakeSoundFormat(22050, 8, 1, &eight);
    struct Case {
        const CTarrowSoundFormat* format;
        uint8_t fill;
    } cases[] = {{&eight, 128}, {&stereo, 0}};
    for (const Case& c : cases) {
        CTarrowSoundBuffer* v = Make(c.format, 1000);
        uint8_t* p;
        uint32_t n;
        ASSERT_EQ(1, v->Lock(0, 0, &p, &n, 1));
        ASSERT_EQ(1000u, n);
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(c.fill, p[i]);
        v->Unlock(p, n);
    }
    CTarrowSoundBuffer* fromEngine = Make(nullptr, 400);
    EXPECT_EQ(44100u, fromEngine->GetFormat().samplesPerSec);
    EXPECT_EQ(2u, fromEngine->GetFormat().channels);
    EXPECT_EQ(16u, fromEngine->GetFormat().bitsPerSample);
    EXPECT_EQ(4u, fromEngine->GetFormat().blockAlign);
    CTarrowSoundBuffer orphan;
    EXPECT_EQ(2, orphan.Create(nullptr, &stereo, 10, 0));
}

TEST_F(SoundVoiceTest, LockIsExclusive)
{
    CTarrowSoundBuffer* v = Make(&stereo, 4000);
    uint8_t* p;
    uint32_t n;
    ASSERT_EQ(1, v->Lock(0, 0, &p, &n, 1));
    uint8_t* q = p;
    uint32_t m = 7;
    EXPECT_EQ(1000, v->Lock(0, 0, &q, &m, 1));
    EXPECT_EQ(nullptr, q);
    EXPECT_EQ(0u, m);
    EXPECT_EQ(1000, v->FillSilence());
    EXPECT_EQ(2, v->Lock(0, 0, nullptr, &m, 1));
    v->Unlock(p, n);
    ASSERT_EQ(1, v->Lock(100, 20, &q, &m, 0));
    EXPECT_EQ(p + 100, q);
    EXPECT_EQ(20u, m);
    v->Unlock(q, m);
}

TEST_F(SoundVoiceTest, PositionIsClampedToTheData)
{
    CTarrowSoundBuffer* v = Make(&stereo, 4000);
    v->SetPosition(5000);
    EXPECT_EQ(3999, v->GetPosition());
    v->SetPosition(-3);
    EXPECT_EQ(0, v->GetPosition());
    v->SetPosition(1200);
    EXPECT_EQ(1200, v->GetPosition());
}

TEST_F(SoundVoiceTest, DuplicatesShareDataAndPlayIndependently)
{
    CTarrowSoundBuffer* v = Make(&stereo, 40000);
    uint8_t* p;
    uint32_t n;
    ASSERT_EQ(1, v->Lock(0, 0, &p, &n, 1));
    memset(p, 0x11, n);
    // A copy made while the original is locked is usable at once.
    CTarrowSoundBuffer* copy = new CTarrowSoundBuffer();
    ASSERT_EQ(1, copy->Duplicate(v));
    v->Unlock(p, n);
    EXPECT_FALSE(copy->IsLocked());
    EXPECT_TRUE(copy->IsShared());
    EXPECT_EQ(v->Data(), copy->Data());
    EXPECT_EQ(2, engine.GetVoiceCount());
    copy->Play(0);
    engine.Update();
    EXPECT_EQ(0, v->GetPosition());
    EXPECT_EQ(2096 * 4, copy->GetPosition());
    v->Play(0);
    engine.Update();
    EXPECT_EQ(2096 * 4, v->GetPosition());
    EXPECT_EQ(2 * 2096 * 4, copy->GetPosition());
    // Releasing the copy leaves the data to its owner.
    copy->Release();
    delete copy;
    EXPECT_EQ(1, engine.GetVoiceCount());
    ASSERT_EQ(1, v->Lock(0, 0, &p, &n, 1));
    EXPECT_EQ(0x11, p[n - 1]);
    v->Unlock(p, n);
}

TEST_F(SoundVoiceTest, RegistrationResults)
{
    CTarrowSoundBuffer* v = Make(&stereo, 100);
    EXPECT_EQ(0, engine.AddVoice(v));
    EXPECT_EQ(1, engine.GetVoiceCount());
    EXPECT_EQ(2, engine.AddVoice(nullptr));
    EXPECT_EQ(2, engine.RemoveVoice(nullptr));
    CTarrowSoundBuffer other;
    EXPECT_EQ(8, engine.RemoveVoice(&other));
    EXPECT_EQ(8, engine.RemoveNotifyBuffer(&other));
    EXPECT_EQ(1, engine.RemoveVoice(v));
    EXPECT_EQ(8, engine.RemoveVoice(v));
}

TEST_F(SoundVoiceTest, PauseStopsEveryVoice)
{
    CTarrowSoundBuffer* a = Make(&stereo, 40000);
    CTarrowSoundBuffer* b = Make(&stereo, 40000);
    a->Play(1);
    b->Play(0);
    engine.Update();
    engine.SetPause(1);
    EXPECT_TRUE(engine.IsPaused());
    EXPECT_FALSE(a->IsPlaying());
    int position = a->GetPosition();
    a->Play(1);
    engine.Update();   // no pass while paused
    EXPECT_EQ(position, a->GetPosition());
    engine.SetPause(0);
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_FALSE(b->IsPlaying());
    engine.Update();
    EXPECT_EQ(position, a->GetPosition());
}

// Records what it is told.
class CRecorder : public ITarrowSoundNotifyTarget {
public:
    struct Call {
        uint32_t kind;
        int id;
        uint32_t position;
        int user;
    };
    void OnNotify(CTarrowSoundBuffer*, uint32_t kind, int id, uint32_t position, int user) override
    {
        calls.push_back({kind, id, position, user});
    }
    std::vector<Call> calls;
};

TEST_F(SoundVoiceTest, PositionMarkFiresOncePerPass)
{
    CTarrowSoundBuffer* v = Make(&stereo, 8000);
    CRecorder recorder;
    int id = v->AddNotify(&engine, &recorder, TARROW_NOTIFY_POSITION, 3000, 42);
    EXPECT_GE(id, 1);
    for (uint32_t p : {0u, 2500u, 3500u, 3700u}) v->DispatchNotify(TARROW_NOTIFY_POSITION, p);
    ASSERT_EQ(1u, recorder.calls.size());
    EXPECT_EQ(3500u, recorder.calls[0].position);
    EXPECT_EQ(42, recorder.calls[0].user);
    EXPECT_EQ(id, recorder.calls[0].id);
    // A loop back to the start and past the mark again.
    v->DispatchNotify(TARROW_NOTIFY_POSITION, 1000);
    v->DispatchNotify(TARROW_NOTIFY_POSITION, 3200);
    EXPECT_EQ(2u, recorder.calls.size());
    // Wrapping from near the end straight past the mark.
    v->DispatchNotify(TARROW_NOTIFY_POSITION, 7000);
    v->DispatchNotify(TARROW_NOTIFY_POSITION, 1500);
    v->DispatchNotify(TARROW_NOTIFY_POSITION, 100);
    EXPECT_EQ(2u, recorder.calls.size());
    v->RemoveNotify(&recorder);
    EXPECT_EQ(0, v->GetNotifyCount());
}

TEST_F(SoundVoiceTest, StartAndEndOfANotificationVoice)
{
    CTarrowSoundBuffer* v = Make(&stereo, 3000 * 4, TARROW_SOUNDBUFFER_NOTIFY);
    EXPECT_EQ(1, engine.GetNotifyBufferCount());
    CRecorder recorder;
    int started = v->AddNotify(&engine, &recorder, TARROW_NOTIFY_STARTED, 0, 1);
    int stopped = v->AddNotify(&engine, &recorder, TARROW_NOTIFY_STOPPED, 0, 2);
    int mark = v->AddNotify(&engine, &recorder, TARROW_NOTIFY_POSITION, 4000, 3);
    EXPECT_EQ(started + 1, stopped);
    EXPECT_EQ(stopped + 1, mark);
    v->Play(0);
    for (int i = 0; i < 4; ++i) engine.Update();
    ASSERT_EQ(3u, recorder.calls.size());
    EXPECT_EQ((uint32_t)TARROW_NOTIFY_POSITION, recorder.calls[0].kind);
    EXPECT_EQ(2096u * 4, recorder.calls[0].position);
    EXPECT_EQ((uint32_t)TARROW_NOTIFY_STARTED, recorder.calls[1].kind);
    EXPECT_EQ(started, recorder.calls[1].id);
    EXPECT_EQ((uint32_t)TARROW_NOTIFY_STOPPED, recorder.calls[2].kind);
    EXPECT_EQ(stopped, recorder.calls[2].id);
    v->ClearNotifies();
    EXPECT_EQ(0, v->GetNotifyCount());
}

TEST_F(SoundVoiceTest, ThreeDimensionalDefaults)
{
    CTarrowSoundBuffer* v = Make(&stereo, 400, TARROW_SOUNDBUFFER_3D);
    TarrowSound3DParams p;
    v->Get3DParams(&p);
    EXPECT_EQ(20.0f, p.minDistance);
    EXPECT_EQ(100.0f, p.maxDistance);
    EXPECT_EQ(1.0f, p.dopplerFactor);
    EXPECT_EQ(360, p.coneInside);
    EXPECT_EQ(360, p.coneOutside);
    EXPECT_EQ(1.0f, p.orientation.z);
    // Row-major with the translation in the last column, as CTarrowMatrix4 stores it.
    float source[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    float listener[16] = {0, -1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1};
    CTarrowVector3 sv(2, 0, 0), lv(0, 1, 0);
    EXPECT_EQ(2, v->Set3DPosition(nullptr, source, &lv, listener));
    EXPECT_EQ(1, v->Set3DPosition(&sv, source, &lv, listener));
    v->Get3DParams(&p);
    EXPECT_EQ(4.0f, p.position.x);
    EXPECT_EQ(5.0f, p.position.y);
    EXPECT_EQ(6.0f, p.position.z);
    // d = (2, -1, 0) turned into the listener's frame.
    EXPECT_EQ(-1.0f, p.velocity.x);
    EXPECT_EQ(-2.0f, p.velocity.y);
    EXPECT_EQ(0.0f, p.velocity.z);
}

}  // namespace
