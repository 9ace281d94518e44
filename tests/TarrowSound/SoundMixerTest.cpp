// Mixing passes of an engine without a thread, written to a file PCM and
// read back.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <vector>

#include "TarrowSound/TarrowSoundBuffer.h"
#include "TarrowSound/TarrowSoundEngine.h"
#include "support/TestAlsa.h"

namespace {

// Checks the mixer's output against the expected integer arithmetic, down to single samples. Init
// gets the no-thread flag, so a period is mixed only when a test calls Update or Mix, and the
// number of passes fixes how much output there is. The usual path is Open, then Voice or Voice16
// to fill a buffer, Play, and Passes16 or Passes8, which run the passes, shut the engine down and
// read the file back. After that, frames and periodBytes keep what Finish saved just before the
// shutdown.
class SoundMixerTest : public ::testing::Test {
protected:
    void Open(int rate = 44100, int bits = 16, int channels = 2)
    {
        path = TestAlsa::UseFile();
        ASSERT_EQ(1, engine.Init(0, rate, bits, channels, 0, TARROW_SOUNDENGINE_NO_THREAD, 0));
        ASSERT_FALSE(engine.IsMixing());
    }
    void TearDown() override { Finish(); }
    // Reads the period sizes while the engine is still up and releases the voices before Shutdown,
    // since they were created on this engine. Clearing the list lets it run again, as it does when
    // TearDown follows Passes16, without releasing a voice twice.
    void Finish()
    {
        frames = engine.GetPeriodFrames();
        periodBytes = engine.GetPeriodBytes();
        for (CTarrowSoundBuffer* v : voices) {
            v->Release();
            delete v;
        }
        voices.clear();
        engine.Shutdown();
    }
    // A voice holding the given 16-bit samples (interleaved when stereo).
    CTarrowSoundBuffer* Voice16(const std::vector<int16_t>& samples, int channels, int rate = 44100)
    {
        CTarrowSoundFormat f;
        TE_MakeSoundFormat(rate, 16, channels, &f);
        return Voice(f, samples.data(), samples.size() * 2);
    }
    // Uses EXPECT because an ASSERT macro can't stand in a function that returns a value. The
    // voices list owns the result until Finish.
    CTarrowSoundBuffer* Voice(const CTarrowSoundFormat& f, const void* bytes, size_t size)
    {
        CTarrowSoundBuffer* v = new CTarrowSoundBuffer();
        EXPECT_EQ(1, v->Create(&engine, &f, (uint32_t)size, 0));
        uint8_t* data;
        uint32_t n;
        EXPECT_EQ(1, v->Lock(0, 0, &data, &n, 1));
        memcpy(data, bytes, size);
        v->Unlock(data, n);
        voices.push_back(v);
        return v;
    }
    // Runs passes, closes the device and returns what it was given.
    std::vector<int16_t> Passes16(int passes)
    {
        for (int i = 0; i < passes; ++i) engine.Update();
        // The file is read only after the device is closed. Finish also sets frames, so tests use
        // it after this call; a count of 0 serves tests that ran their passes themselves.
        Finish();
        return TestAlsa::ReadSamples16(path);
    }
    std::vector<uint8_t> Passes8(int passes)
    {
        for (int i = 0; i < passes; ++i) engine.Update();
        Finish();
        return TestAlsa::ReadBytes(path);
    }

    CTarrowSoundEngine engine;
    std::string path;
    std::vector<CTarrowSoundBuffer*> voices;
    int frames = 0;
    int periodBytes = 0;
};

// Output of one full-scale-gain mono sample through voice gain g.
int Through(int sample, int g, int master = 32766)
{
    // Each shift drops a fraction, so merging the steps could change the result. Sample 1000 at g
    // 32767 gives gain 32766, mixed 999 and output 998. Negative values round down: 100 comes out
    // as 98, but -100 as -100.
    int gain = (g * 32767) >> 15;
    int mixed = (sample * gain) >> 15;
    long long out = ((long long)master * mixed) >> 15;
    return (int)(out > 32767 ? 32767 : out < -32768 ? -32768 : out);
}

// Five voices sound at once, so this checks the sum as well as the gains. Their shares are 999,
// 499, 249, 707 and 0, together 2454, which the master step brings to 2453.
TEST_F(SoundMixerTest, VoiceVolumeStepsScaleTheOutput)
{
    struct Case {
        int volume;
        int gain;   // 32767 / 2^(-volume / 1000), integer part
    } cases[] = {{0, 32767}, {-1000, 16383}, {-2000, 8191}, {-500, 23169}, {-10000, 31}};
    Open();
    for (const Case& c : cases) {
        CTarrowSoundBuffer* v = Voice16(std::vector<int16_t>(3000, 1000), 1);
        v->SetVolume(c.volume);
        v->Play(1);
    }
    std::vector<int16_t> out = Passes16(1);
    ASSERT_EQ((size_t)frames * 2, out.size());
    ASSERT_EQ(2096, frames);
    // The 16-bit mono voice at full gain adds 999 to both channels; full
    // master volume gives 998.
    EXPECT_EQ(998, Through(1000, 32767));
    int sum = 0;
    // Each voice is rounded down before it is added; rounding once at the end would give 2457
    // instead of 2454.
    for (const Case& c : cases) sum += (1000 * ((c.gain * 32767) >> 15)) >> 15;
    int expected = (int)(((long long)32766 * sum) >> 15);
    for (int i = 0; i < frames * 2; ++i) ASSERT_EQ(expected, out[i]) << i;
}

TEST_F(SoundMixerTest, SingleVoiceAtEachVolume)
{
    // Every -1000 halves the level, so -3000 gives 32767 / 8 = 4095. At -10000 the gain of 31
    // turns a sample of 1000 into 0.
    const int volumes[] = {0, -1000, -3000, -10000};
    const int gains[] = {32767, 16383, 4095, 31};
    for (int i = 0; i < 4; ++i) {
        Finish();
        Open();
        CTarrowSoundBuffer* v = Voice16(std::vector<int16_t>(4000, 1000), 1);
        v->SetVolume(volumes[i]);
        v->Play(0);
        std::vector<int16_t> out = Passes16(1);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(Through(1000, gains[i]), out[0]) << volumes[i];
        EXPECT_EQ(out[0], out[1]);
    }
}

// One voice gives 32765 after its gain, so three add up to 98295; the sum has to stay wider than
// 16 bits until it is clamped.
TEST_F(SoundMixerTest, ThreeFullScaleVoicesSaturate)
{
    Open();
    for (int i = 0; i < 3; ++i) Voice16(std::vector<int16_t>(8000, 32767), 2)->Play(1);
    // These are never played. If they were mixed too, the total would be 98295 - 98298 = -3 and
    // the check would fail.
    for (int i = 0; i < 3; ++i) Voice16(std::vector<int16_t>(8000, -32768), 1);
    std::vector<int16_t> out = Passes16(2);
    ASSERT_EQ((size_t)frames * 4, out.size());
    for (int16_t s : out) ASSERT_EQ(32767, s);
}

// The sum is -98298 and the master step makes it -98293. Cutting that to 16 bits without a clamp
// would leave -32757.
TEST_F(SoundMixerTest, NegativeFullScaleSaturatesLow)
{
    Open();
    for (int i = 0; i < 3; ++i) Voice16(std::vector<int16_t>(8000, -32768), 1)->Play(1);
    std::vector<int16_t> out = Passes16(1);
    ASSERT_FALSE(out.empty());
    for (int16_t s : out) ASSERT_EQ(-32768, s);
}

// A 22050 Hz voice moves half a source frame per output frame, so output frames 0 and 1 carry
// ramp[0], 2 and 3 carry ramp[1]. The rising values make a dropped or extra frame visible.
TEST_F(SoundMixerTest, HalfRateVoiceRepeatsEachFrameTwice)
{
    Open();
    std::vector<int16_t> ramp(3000);
    for (int i = 0; i < 3000; ++i) ramp[i] = (int16_t)(i * 10);
    CTarrowSoundBuffer* v = Voice16(ramp, 1, 22050);
    v->Play(0);
    engine.Update();
    engine.Update();
    // Two passes consumed one period of source frames.
    EXPECT_TRUE(v->IsPlaying());
    EXPECT_EQ(2096 * 2, v->GetPosition());
    std::vector<int16_t> out = Passes16(0);
    ASSERT_EQ((size_t)frames * 4, out.size());
    for (int k = 0; k < 2 * frames; ++k) ASSERT_EQ(Through(ramp[k / 2], 32767), out[2 * k]) << k;
}

TEST_F(SoundMixerTest, LoopingShortVoicesRepeatAcrossPasses)
{
    // The lengths wrap at different points: after one period of 2096 frames, 10 goes on at frame 6
    // and 16 at frame 0, while 2097 leaves its last frame for the second pass.
    for (int length : {10, 16, 1, 2097}) {
        Finish();
        Open();
        std::vector<int16_t> pattern(length * 2);
        for (int i = 0; i < length; ++i) {
            pattern[2 * i] = (int16_t)(100 * (i + 1));
            pattern[2 * i + 1] = (int16_t)(-100 * (i + 1));
        }
        CTarrowSoundBuffer* v = Voice16(pattern, 2);
        v->Play(1);
        std::vector<int16_t> out = Passes16(3);
        ASSERT_EQ((size_t)frames * 6, out.size()) << length;
        for (int k = 0; k < 3 * frames; ++k) {
            int i = k % length;
            ASSERT_EQ(Through(pattern[2 * i], 32767), out[2 * k]) << length << " frame " << k;
            ASSERT_EQ(Through(pattern[2 * i + 1], 32767), out[2 * k + 1]) << length << " frame " << k;
        }
    }
}

// The first pass takes 2096 of the 3000 frames. The second takes the other 904, fills its period
// up with silence and stops the voice; the third shows that nothing follows.
TEST_F(SoundMixerTest, OneShotEndingInsideAPassStopsAtZero)
{
    Open();
    CTarrowSoundBuffer* v = Voice16(std::vector<int16_t>(3000 * 2, 5000), 2);
    v->Play(0);
    engine.Update();
    EXPECT_TRUE(v->IsPlaying());
    EXPECT_EQ((int)(2096 * 4), v->GetPosition());
    std::vector<int16_t> out;
    engine.Update();
    EXPECT_FALSE(v->IsPlaying());
    EXPECT_EQ(0, v->GetPosition());
    out = Passes16(1);
    ASSERT_EQ((size_t)frames * 6, out.size());
    int played = 0;
    for (int k = 0; k < 3 * frames; ++k) played += out[2 * k] != 0;
    EXPECT_EQ(3000, played);
    for (int k = 3000; k < 3 * frames; ++k) ASSERT_EQ(0, out[2 * k]) << k;
}

// Data and period run out on the same frame here: the voice must stop in that pass, not one pass
// later. Played again, it fills the second period without a gap.
TEST_F(SoundMixerTest, VoiceOfExactlyOnePeriodEndsWithIt)
{
    Open();
    CTarrowSoundBuffer* v = Voice16(std::vector<int16_t>(2096, 700), 1);
    v->Play(0);
    engine.Update();
    EXPECT_FALSE(v->IsPlaying());
    EXPECT_EQ(0, v->GetPosition());
    v->Play(0);
    std::vector<int16_t> out = Passes16(1);
    ASSERT_EQ((size_t)frames * 4, out.size());
    for (int16_t s : out) ASSERT_EQ(Through(700, 32767), s);
}

// Silence depends on the format: unsigned 8-bit samples rest at 128, signed 16-bit ones at 0.
TEST_F(SoundMixerTest, MutedEngineWritesSilence)
{
    for (int bits : {16, 8}) {
        Finish();
        Open(44100, bits, 2);
        CTarrowSoundFormat f;
        TE_MakeSoundFormat(44100, 16, 1, &f);
        std::vector<int16_t> loud(5000, 20000);
        Voice(f, loud.data(), loud.size() * 2)->Play(1);
        engine.SetMute(1);
        std::vector<uint8_t> out = Passes8(2);
        ASSERT_EQ((size_t)periodBytes * 2, out.size()) << bits;
        // Stereo frames take 4 and 2 bytes here, so the periods are 2096 and 2352 frames; the
        // frame count depends on the format.
        EXPECT_EQ(bits == 16 ? 8384 : 4704, periodBytes);
        for (uint8_t b : out) ASSERT_EQ(bits == 8 ? 128 : 0, b) << bits;
    }
}

TEST_F(SoundMixerTest, OutputFormatsConvertTheMix)
{
    // All rows start from (8192 * 32766) >> 15 = 8191. Both 16-bit rows give 8190; the mono one
    // adds left and right and halves the sum with one extra shift. The 8-bit rows shift 8 bits
    // further, to 31, and add 128, which gives 159.
    struct Case {
        int bits, channels;
        int expected;   // first output sample for a mono voice at 8192
    } cases[] = {
        {16, 2, (int)((32766LL * ((8192 * 32766) >> 15)) >> 15)},
        {16, 1, (int)(((2LL * ((8192 * 32766) >> 15)) * 32766) >> 16)},
        {8, 2, (int)(((32766LL * ((8192 * 32766) >> 15)) >> 23) + 128)},
        {8, 1, (int)(((2LL * ((8192 * 32766) >> 15) * 32766) >> 24) + 128)},
    };
    for (const Case& c : cases) {
        Finish();
        Open(44100, c.bits, c.channels);
        ASSERT_EQ((uint32_t)c.channels, engine.GetFormat().channels);
        Voice16(std::vector<int16_t>(10000, 8192), 1)->Play(0);
        std::vector<uint8_t> out = Passes8(1);
        ASSERT_EQ((size_t)periodBytes, out.size());
        int first = c.bits == 16 ? (int)(int16_t)(out[0] | out[1] << 8) : out[0];
        EXPECT_EQ(c.expected, first) << c.bits << "/" << c.channels;
    }
}

// A positive pan weakens the left channel and a negative one the right, on the same scale as
// volume: 1000 gives 32767 / 2 = 16383. The other channel keeps its full gain.
TEST_F(SoundMixerTest, PanLowersOneChannel)
{
    struct Case {
        int pan;
        int left, right;   // channel factors
    } cases[] = {{0, 32767, 32767}, {1000, 16383, 32767}, {-1000, 32767, 16383}, {-3000, 32767, 4095}};
    for (const Case& c : cases) {
        Finish();
        Open();
        CTarrowSoundBuffer* v = Voice16(std::vector<int16_t>(4000, 10000), 2);
        v->SetPan(c.pan);
        v->Play(0);
        std::vector<int16_t> out = Passes16(1);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(Through(10000, c.left), out[0]) << c.pan;
        EXPECT_EQ(Through(10000, c.right), out[1]) << c.pan;
    }
}

TEST_F(SoundMixerTest, MasterVolumeAndPan)
{
    Open();
    engine.SetVolume(-1000);
    engine.SetPan(1000);
    Voice16(std::vector<int16_t>(4000, 10000), 1)->Play(0);
    std::vector<int16_t> out = Passes16(1);
    ASSERT_FALSE(out.empty());
    // Master volume and pan are multiplied first, then applied to the mix of 9999. The left factor
    // is (16383 * 16383) >> 15 = 8191 and gives 2499; the right one is 16382 and gives 4998.
    int mixed = (10000 * 32766) >> 15;
    EXPECT_EQ((int)((((16383LL * 16383) >> 15) * mixed) >> 15), out[0]);
    EXPECT_EQ((int)((((16383LL * 32767) >> 15) * mixed) >> 15), out[1]);
}

// The level halves for each 20 units beyond the minimum distance of 20, so 40 gives a half and 60
// a quarter. A distance of 500 counts as the maximum of 100, four steps out: 32767 / 16 = 2047.
TEST_F(SoundMixerTest, ThreeDimensionalPlacement)
{
    Open();
    CTarrowSoundFormat f;
    TE_MakeSoundFormat(44100, 16, 2, &f);
    std::vector<int16_t> data(8000, 10000);
    struct Case {
        float x, y, z;
        int c;   // distance factor
    } cases[] = {{0, 0, 0, 32767}, {0, 0, 40, 16383}, {0, 0, 60, 8191}, {0, 0, 500, 2047}};   // beyond the maximum distance: 2^-4
    std::vector<CTarrowSoundBuffer*> placed;
    for (const Case& c : cases) {
        CTarrowSoundBuffer* v = new CTarrowSoundBuffer();
        ASSERT_EQ(1, v->Create(&engine, &f, (uint32_t)data.size() * 2, TARROW_SOUNDBUFFER_3D));
        uint8_t* p;
        uint32_t n;
        ASSERT_EQ(1, v->Lock(0, 0, &p, &n, 1));
        memcpy(p, data.data(), n);
        v->Unlock(p, n);
        TarrowSound3DParams params;
        v->Get3DParams(&params);
        EXPECT_EQ(20.0f, params.minDistance);
        EXPECT_EQ(100.0f, params.maxDistance);
        params.position.Set(c.x, c.y, c.z);
        v->Set3DParams(&params);
        placed.push_back(v);
        voices.push_back(v);
    }
    for (size_t i = 0; i < placed.size(); ++i) {
        // Only voice i sounds in pass i, so case i begins at sample i * frames * 2 of the output.
        for (CTarrowSoundBuffer* v : placed) v->Stop();
        placed[i]->SetPosition(0);
        placed[i]->Play(0);
        engine.Update();
    }
    std::vector<int16_t> out = Passes16(0);
    ASSERT_EQ((size_t)frames * 2 * placed.size(), out.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        int left = out[i * frames * 2], right = out[i * frames * 2 + 1];
        int mixedLeft = (10000 * ((32767 * ((32767 * cases[i].c) / 32767)) >> 15)) >> 15;
        EXPECT_EQ((int)((32766LL * mixedLeft) >> 15), left) << i;
        // Nearly centred: the right factor is at most one step lower.
        EXPECT_LE(right, left) << i;
        EXPECT_GE(right, left - 2) << i;
    }
}

// The expected rate is 44100 * (1 - vz / 340), but at least 1000 Hz, and the source is stepped in
// 1/256 frames. At 22050 Hz the step is 128, so a pass covers 1048 frames or 2096 bytes; at 1000
// Hz the step is 5, for 40 frames or 80 bytes.
TEST_F(SoundMixerTest, DopplerChangesTheRate)
{
    Open();
    CTarrowSoundFormat f;
    TE_MakeSoundFormat(44100, 16, 1, &f);
    std::vector<int16_t> ramp(40000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = (int16_t)(i % 30000);
    struct Case {
        float vz;       // velocity along the source's direction (away)
        int position;   // bytes after one pass
    } cases[] = {
        {0, 2096 * 2},
        {170, (2096 * ((22050 * 256) / 44100) >> 8) * 2},    // half rate: moving away at half the speed of sound
        {-340, (2096 * ((88200 * 256) / 44100) >> 8) * 2},   // twice the rate
        {1000, (2096 * ((1000 * 256) / 44100) >> 8) * 2},    // faster than sound: the lowest rate
    };
    for (const Case& c : cases) {
        CTarrowSoundBuffer* v = new CTarrowSoundBuffer();
        ASSERT_EQ(1, v->Create(&engine, &f, (uint32_t)ramp.size() * 2, TARROW_SOUNDBUFFER_3D));
        voices.push_back(v);
        TarrowSound3DParams params;
        v->Get3DParams(&params);
        params.position.Set(0, 0, 10);
        params.velocity.Set(0, 0, c.vz);
        v->Set3DParams(&params);
        v->Play(0);
        engine.Update();
        EXPECT_EQ(c.position, v->GetPosition()) << c.vz;
        v->Stop();
    }
}

// A locked voice is left out of the pass but keeps its place. The first period is written as
// silence, and the voice's first sample comes at out[frames * 2], after Unlock.
TEST_F(SoundMixerTest, LockedVoiceIsSkipped)
{
    Open();
    CTarrowSoundBuffer* v = Voice16(std::vector<int16_t>(4000, 3000), 1);
    v->Play(0);
    uint8_t* p;
    uint32_t n;
    ASSERT_EQ(1, v->Lock(0, 0, &p, &n, 1));
    engine.Update();
    EXPECT_EQ(0, v->GetPosition());
    v->Unlock(p, n);
    std::vector<int16_t> out = Passes16(1);
    ASSERT_EQ((size_t)frames * 4, out.size());
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(Through(3000, 32767), out[frames * 2]);
}

// Mix is called in place of Update for its result: 1000 while the master buffer is locked. Only
// the pass after Unlock reaches the device.
TEST_F(SoundMixerTest, LockedMasterBufferWritesNothing)
{
    Open();
    Voice16(std::vector<int16_t>(4000, 3000), 1)->Play(1);
    uint8_t* p;
    uint32_t n;
    ASSERT_EQ(1, engine.GetMaster()->Lock(0, 0, &p, &n, 1));
    EXPECT_EQ(1000, engine.Mix());
    engine.GetMaster()->Unlock(p, n);
    EXPECT_EQ(1, engine.Mix());
    std::vector<int16_t> out = Passes16(0);
    EXPECT_EQ((size_t)frames * 2, out.size());
}

TEST_F(SoundMixerTest, UnderrunDropsThePeriodAndTheNextPassWrites)
{
    // The second write fails with an underrun; the device fails every
    // further write until it is prepared again.
    path = TestAlsa::UseUnderrun(TARROW_TEST_PCM, 2);
    // Init is called directly because Open would select the plain file device again.
    ASSERT_EQ(1, engine.Init(0, 44100, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 0));
    std::vector<int16_t> ramp(8000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = (int16_t)(i * 3);
    CTarrowSoundBuffer* v = Voice16(ramp, 1);
    v->Play(0);
    // Mix returns 1 for the failed write as well, and the voice moves on, so the lost period isn't
    // replayed: the second period in the file starts at ramp[2 * 2096].
    for (int pass = 1; pass <= 3; ++pass) EXPECT_EQ(1, engine.Mix()) << pass;
    EXPECT_EQ(3 * 2096 * 2, v->GetPosition());
    std::vector<int16_t> out = Passes16(0);
    ASSERT_EQ((size_t)frames * 4, out.size());
    // Passes one and three; the period of pass two is gone.
    for (int k = 0; k < frames; ++k) {
        ASSERT_EQ(Through(ramp[k], 32767), out[2 * k]) << k;
        ASSERT_EQ(Through(ramp[2 * frames + k], 32767), out[2 * (frames + k) + 1]) << k;
    }
}

// Unsigned 8-bit data rests at 128, so 138 means 10, scaled to 16 bits as 10 << 8 = 2560. At full
// gain that comes out as 2558.
TEST_F(SoundMixerTest, EightBitVoiceIsCentred)
{
    Open();
    CTarrowSoundFormat f;
    TE_MakeSoundFormat(44100, 8, 1, &f);
    std::vector<uint8_t> data(3000, 128 + 10);
    Voice(f, data.data(), data.size())->Play(0);
    std::vector<int16_t> out = Passes16(1);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(Through(10 << 8, 32767), out[0]);
}

}  // namespace
