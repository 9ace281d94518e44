// The engine's device, format choice, volume, mute and pause, and the
// buffers and notifications of its voices, on ALSA PCMs of the test's own.
#include <gtest/gtest.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

#include "TarrowSound/ITarrowSoundNotifyTarget.h"
#include "TarrowSound/TarrowSoundBuffer.h"
#include "TarrowSound/TarrowSoundEngine.h"
#include "core/TarrowCriticalSection.h"
#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "support/TestAlsa.h"

namespace {

// Checks the sound engine through its public calls, against either a null PCM or a test PCM whose
// log records what the device was told. Most tests start the engine without its mixing thread, so
// a mixing pass runs only when the test calls Update and positions, log lines and notifications
// can be predicted exactly. The first half covers choosing a format, opening, pausing and closing
// the device. The second half builds voices in a shared fixture, where each voice registers itself
// with the engine on creation and must be released before the engine shuts down.
TEST(SoundEngineTest, FormatChoiceFollowsTheCandidateTable)
{
    // The fractions beside the rows are the larger value divided by the smaller, so 1 is a perfect
    // match and the lowest wins: 22050/16000 is 1.378 and 16000/11025 is 1.451, so 22050 is taken.
    // The period follows the byte rate of the chosen format: 22050/16/2 and 44100/8/2 both carry
    // 88200 bytes a second and both get 4704.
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
        // Far from every candidate, yet under the starting best of 10000.
        {2, 16, 2, 11025, 16, 2, 2864},             // 5512.5
        {44100, 1, 1, 44100, 8, 1, 2864},           // 8 against 16 for candidate 7
        {44100, 16, 19999, 44100, 16, 2, 8384},     // 9999.5
        {440999999, 16, 2, 44100, 16, 2, 8384},     // 9999.99998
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
        // Bytes and frames must describe the same period: 8384 bytes at 4 bytes a frame are 2096
        // frames, the figure many later tests count in.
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
    // The last argument is a period size in bytes, and 0 leaves the size to the engine. 1001 goes
    // up to 1008, which is 63 times 16, and at 4 bytes a frame that is 252 frames.
    ASSERT_EQ(1, engine.Init(0, 44100, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 1001));
    EXPECT_EQ(1008, engine.GetPeriodBytes());
    EXPECT_EQ(252, engine.GetPeriodFrames());
    EXPECT_EQ(50000, engine.GetStreamBufferBytes());
    engine.Shutdown();
}

TEST(SoundEngineTest, RequestsThatCannotBeScoredAreRefused)
{
    // Zero and negative values have no usable ratio. The other rows sit at or above the limit of
    // 10000: 441000000/44100, 20000/2 and 160000/16 each give exactly 10000, and the comparison is
    // strict.
    struct Case {
        int rate, bits, channels;
    } cases[] = {
        {0, 16, 2}, {44100, 0, 2}, {44100, 16, 0}, {-44100, 16, 2}, {44100, -16, 2}, {44100, 16, -2},
        {1, 16, 2},             // 11025 at best
        {441000000, 16, 2},     // exactly 10000: not under the starting best
        {44100, 16, 20000},
        {44100, 160000, 2},
    };
    for (const Case& c : cases) {
        // A logging PCM is used instead of the null one, because only its log can show that the
        // refusal came before any attempt to open the device.
        TestAlsa::TestPcm pcm = TestAlsa::UseTestPcm(TARROW_TEST_PCM);
        CTarrowSoundEngine engine;
        // The flags are 0 here, so a successful Init would start the mixing thread. That gives the
        // IsMixing check below its meaning.
        EXPECT_EQ(2, engine.Init(0, c.rate, c.bits, c.channels, 0, 0, 0)) << c.rate << " " << c.bits << " " << c.channels;
        EXPECT_FALSE(engine.HasDevice());
        EXPECT_FALSE(engine.IsMixing());
        EXPECT_EQ(nullptr, engine.GetMaster()->Data());
        EXPECT_EQ(0, engine.GetPeriodBytes());
        // The device was never opened.
        EXPECT_TRUE(TestAlsa::ReadLines(pcm.log).empty()) << c.rate << " " << c.bits << " " << c.channels;
        // Shutdown has to be harmless after an Init that failed, since callers may run it on every
        // path.
        engine.Shutdown();
    }
    // The record of a refused request is left as it was.
    CTarrowSoundEngine engine;
    CTarrowSoundFormat asked;
    TE_MakeSoundFormat(1, 16, 2, &asked);
    // On success OpenDevice writes the chosen format back into the caller's record, so a refusal
    // must return before that step. Rate 1 scores 11025 at best and is turned down with the record
    // untouched.
    EXPECT_EQ(2, engine.OpenDevice(&asked, 0));
    EXPECT_EQ(1u, asked.samplesPerSec);
    EXPECT_EQ(16u, asked.bitsPerSample);
    EXPECT_EQ(2u, asked.channels);
    TE_MakeSoundFormat(44100, 16, 0, &asked);
    EXPECT_EQ(2, engine.OpenDevice(&asked, 0));
    EXPECT_EQ(0u, asked.channels);
    EXPECT_EQ(2, engine.OpenDevice(nullptr, 0));
    EXPECT_FALSE(engine.HasDevice());
}

TEST(SoundEngineTest, CandidateAndDeviceLists)
{
    // The order is part of the contract: stereo before mono, then 16 bits before 8, then falling
    // rates. Counted from 1, row 7 is mono 44100 at 16 bits, the candidate 7 named in the format
    // choice test.
    const uint32_t table[12][3] = {
        // channels, rate, bits
        {2, 44100, 16}, {2, 22050, 16}, {2, 11025, 16}, {2, 44100, 8}, {2, 22050, 8}, {2, 11025, 8},
        {1, 44100, 16}, {1, 22050, 16}, {1, 11025, 16}, {1, 44100, 8}, {1, 22050, 8}, {1, 11025, 8},
    };
    CTarrowPtrList formats, devices;
    CTarrowSoundEngine::EnumFormats(&formats);
    ASSERT_EQ(12, formats.count);
    for (int i = 0; i < 12; ++i) {
        // The list holds untyped pointers, so the cast must match what EnumFormats stored.
        const CTarrowSoundFormat* f = static_cast<const CTarrowSoundFormat*>(formats.items[i]);
        EXPECT_EQ(table[i][0], f->channels) << "row " << i + 1;
        EXPECT_EQ(table[i][1], f->samplesPerSec) << "row " << i + 1;
        EXPECT_EQ(table[i][2], f->bitsPerSample) << "row " << i + 1;
        EXPECT_EQ(table[i][0] * table[i][2] / 8, f->blockAlign) << "row " << i + 1;
    }
    // The entries belong to the caller after enumeration and go back through the matching Free
    // call, which also empties the list.
    CTarrowSoundEngine::FreeFormats(&formats);
    EXPECT_EQ(0, formats.count);
    CTarrowSoundEngine::EnumDevices(&devices);
    ASSERT_EQ(1, devices.count);
    const CTarrowString* name = static_cast<const CTarrowString*>(devices.items[0]);
    // GetLength leaves out the terminator, so one more char is reserved for ToChars to write it.
    std::vector<char> text((size_t)name->GetLength() + 1);
    name->ToChars(text.data());
    EXPECT_STREQ("ALSA TarrowSound", text.data());
    CTarrowSoundEngine::FreeDevices(&devices);
    EXPECT_EQ(0, devices.count);
}

// The lines of a test PCM's log from index `from` on.
std::vector<std::string> LinesFrom(const TestAlsa::TestPcm& pcm, size_t from)
{
    std::vector<std::string> lines = TestAlsa::ReadLines(pcm.log);
    // An index at or past the end gives an empty list, which is what a test wants when nothing was
    // logged since. Without this check, an index beyond the end would form an invalid iterator
    // range.
    if (from >= lines.size()) return {};
    return std::vector<std::string>(lines.begin() + (long)from, lines.end());
}

// The last line of the log that starts with prefix; empty when none does.
std::string LastWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    // The index is tested before it is lowered, so the unsigned counter stops at 0 instead of
    // wrapping, and an empty log never enters the body.
    for (size_t i = lines.size(); i-- > 0;)
        if (lines[i].compare(0, prefix.size(), prefix) == 0) return lines[i];
    return std::string();
}

TEST(SoundEngineTest, DeviceIsConfiguredForTheChosenFormat)
{
    // The buffer is six periods long in each row, for example 6 * 2096 = 12576. The third row asks
    // for 1001 bytes, which become 1008, or 504 mono 16-bit frames. In the last row the device
    // grants 48000, yet the period stays at 2096 frames because it comes from the chosen format.
    struct Case {
        int rate, bits, channels, bufferBytes, deviceRate;
        const char* sampleFormat;
        uint32_t grantedRate;
        int periodFrames, bufferFrames;
    } cases[] = {
        {44100, 16, 2, 0, 0, "S16_LE", 44100, 2096, 12576},
        {11025, 8, 1, 0, 0, "U8", 11025, 1488, 8928},
        {22050, 16, 1, 1001, 0, "S16_LE", 22050, 504, 3024},
        {44100, 8, 2, 0, 0, "U8", 44100, 2352, 14112},
        // The device grants another rate: the output is mixed at that one.
        {44100, 16, 2, 0, 48000, "S16_LE", 48000, 2096, 12576},
    };
    for (const Case& c : cases) {
        std::string hwParams = std::string("hw_params access=RW_INTERLEAVED format=") + c.sampleFormat +
                               " channels=" + std::to_string(c.channels) + " rate=" +
                               std::to_string(c.grantedRate) + " buffer=" + std::to_string(c.bufferFrames) +
                               " resample=1";
        std::string swParams = "sw_params avail_min=" + std::to_string(c.periodFrames) + " start_threshold=0";
        TestAlsa::TestPcmOptions options;
        options.rate = c.deviceRate;
        TestAlsa::TestPcm pcm = TestAlsa::UseTestPcm(TARROW_TEST_PCM, options);
        CTarrowSoundEngine engine;
        ASSERT_EQ(1, engine.Init(0, c.rate, c.bits, c.channels, 0, TARROW_SOUNDENGINE_NO_THREAD, c.bufferBytes))
            << hwParams;
        EXPECT_EQ(c.periodFrames, engine.GetPeriodFrames()) << hwParams;
        EXPECT_EQ(c.grantedRate, engine.GetFormat().samplesPerSec);
        // The master buffer has to follow the granted rate as well as the format record, or voices
        // would be resampled for a rate the device does not run at.
        EXPECT_EQ(c.grantedRate, engine.GetMaster()->GetFrequency());
        std::vector<std::string> lines = TestAlsa::ReadLines(pcm.log);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ("open nonblock=1", lines.front());
        // The hardware parameters must be set once only. The 10 is the length of the prefix
        // including its space.
        EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.compare(0, 10, "hw_params ") == 0; }));
        EXPECT_EQ(hwParams, LastWith(lines, "hw_params "));
        // Prepared after the software parameters were set.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(swParams, lines[lines.size() - 2]);
        EXPECT_EQ("prepare", lines.back());
        // The log only grows, so its present length marks where the lines of the next steps begin.
        size_t seen = lines.size();
        engine.Update();
        EXPECT_EQ(std::vector<std::string>{"write " + std::to_string(engine.GetPeriodFrames())}, LinesFrom(pcm, seen));
        engine.Shutdown();
        // One line is skipped beyond the mark, the write already checked above, so that the first
        // line left is the first thing Shutdown did.
        lines = LinesFrom(pcm, seen + 1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ("stop", lines.front());   // pending frames dropped
        EXPECT_EQ("close", lines.back());
    }
}

TEST(SoundEngineTest, PauseAndResumeFollowWhatTheDeviceCan)
{
    struct Case {
        int canPause, canResume;
        std::vector<std::string> onPause, onResume;
    } cases[] = {
        {1, 1, {"pause 1"}, {"pause 0", "write 2096"}},
        // A device that can pause is let go on when resuming, whether or not
        // it reports resume, so that no period is lost.
        {1, 0, {"pause 1"}, {"pause 0", "write 2096"}},
        // A device that cannot pause runs on.
        {0, 1, {}, {"write 2096"}},
        {0, 0, {}, {"write 2096"}},
    };
    for (const Case& c : cases) {
        TestAlsa::TestPcmOptions options;
        options.canPause = c.canPause;
        options.canResume = c.canResume;
        TestAlsa::TestPcm pcm = TestAlsa::UseTestPcm(TARROW_TEST_PCM, options);
        CTarrowSoundEngine engine;
        ASSERT_EQ(1, engine.Init(0, 44100, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 0));
        // One period is written first, so that the pause meets a device that already has frames
        // pending.
        engine.Update();
        size_t seen = TestAlsa::ReadLines(pcm.log).size();
        engine.SetPause(1);
        // This pass must write nothing, and the second SetPause(1) must not pause the device
        // again. Both would show up as extra lines in the comparison below.
        engine.Update();
        engine.SetPause(1);
        EXPECT_EQ(c.onPause, LinesFrom(pcm, seen)) << c.canPause << c.canResume;
        // Moves past the pause lines, one or none depending on the device, so that the next
        // comparison sees the resume alone.
        seen += c.onPause.size();
        engine.SetPause(0);
        // The repeated resume must add no second "pause 0"; the single write expected comes from
        // the Update that follows.
        engine.SetPause(0);
        engine.Update();
        EXPECT_EQ(c.onResume, LinesFrom(pcm, seen)) << c.canPause << c.canResume;
        engine.Shutdown();
        EXPECT_EQ("close", TestAlsa::ReadLines(pcm.log).back());
    }
}

// The caller holds the process-wide lock: the engine goes on under it and
// leaves it held.
TEST(SoundEngineTest, InitAndShutdownUnderTheCallersLock)
{
    TestAlsa::UseNull();
    CTarrowCriticalSection section;
    CTarrowSoundEngine engine;
    ASSERT_EQ(1, section.Enter());
    EXPECT_EQ(1, engine.Init(0, 44100, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 0));
    EXPECT_EQ(0, engine.GetVoiceCount());
    EXPECT_EQ(1, section.Leave());
    CTarrowSoundBuffer voice;
    // Created between the two locked sections, with the notify flag, so that Shutdown finds an
    // entry in both the voice list and the notify list.
    ASSERT_EQ(1, voice.Create(&engine, nullptr, 100, TARROW_SOUNDBUFFER_NOTIFY));
    ASSERT_EQ(1, section.Enter());
    engine.Shutdown();
    EXPECT_EQ(0, engine.GetVoiceCount());
    EXPECT_EQ(0, engine.GetNotifyBufferCount());
    EXPECT_EQ(1, section.Leave());
    // The voice outlives the engine's Shutdown, which has already dropped it from the lists.
    // Release must cope with no longer being registered.
    voice.Release();
    // Without a lock held, both still take and leave it.
    EXPECT_EQ(1, engine.Init(0, 44100, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 0));
    engine.Shutdown();
    EXPECT_EQ(1, section.Enter());
    EXPECT_EQ(1, section.Leave());
}

TEST(SoundEngineTest, MissingDeviceLeavesTheEngineShutDown)
{
    TestAlsa::UseNone();
    CTarrowSoundEngine engine;
    // A device that cannot be opened gives 9, apart from the 2 of a refused format. The flags ask
    // for a mixing thread, which must not be left running after the failure.
    EXPECT_EQ(9, engine.Init(0, 44100, 16, 2, 0, 0, 0));
    EXPECT_FALSE(engine.HasDevice());
    EXPECT_FALSE(engine.IsMixing());
    EXPECT_EQ(0, engine.GetVoiceCount());
    // Update without a device does nothing, while Mix reports the state with 3.
    engine.Update();
    EXPECT_EQ(3, engine.Mix());
    engine.Shutdown();
}

TEST(SoundEngineTest, VolumeClampsAndMuteKeepsAShadow)
{
    TestAlsa::UseNull();
    CTarrowSoundEngine engine;
    ASSERT_EQ(1, engine.Init(0, 44100, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 0));
    // Volume runs from -10000 to 0. Values outside are clamped and still count as success, so
    // -12000 becomes -10000 and 50 becomes 0.
    EXPECT_EQ(1, engine.SetVolume(-12000));
    EXPECT_EQ(-10000, engine.GetVolume());
    EXPECT_EQ(1, engine.SetVolume(50));
    EXPECT_EQ(0, engine.GetVolume());
    engine.SetVolume(-2000);
    engine.SetMute(1);
    EXPECT_TRUE(engine.IsMuted());
    // While muted, a new volume goes to the shadow only: GetVolume answers -3000 and the master
    // buffer still holds -2000.
    engine.SetVolume(-3000);
    EXPECT_EQ(-3000, engine.GetVolume());
    EXPECT_EQ(-2000, engine.GetMaster()->GetVolume());
    // Muting twice must not save the master's volume again. That would overwrite the shadow of
    // -3000 with -2000, and unmuting would bring back the wrong level.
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
    // The record is both input and output: the request for 16000 comes back as the 22050 that was
    // chosen.
    ASSERT_EQ(1, engine.OpenDevice(&asked, 0));
    EXPECT_EQ(22050u, asked.samplesPerSec);
    CTarrowSoundBuffer voice;
    // With no format given, the voice copies what the device was opened with, not the 16000 first
    // asked for.
    ASSERT_EQ(1, voice.Create(&engine, nullptr, 100, 0));
    EXPECT_EQ(22050u, voice.GetFormat().samplesPerSec);
    EXPECT_EQ(16u, voice.GetFormat().bitsPerSample);
    EXPECT_EQ(1u, voice.GetFormat().channels);
    EXPECT_EQ(2u, voice.GetFormat().blockAlign);
    voice.Release();
    engine.Shutdown();
}

// Shared setup for the voice tests: a null device, no mixing thread and a 44100 stereo 16-bit
// output, so that each Update moves a playing voice of the same format by 2096 frames, or 8384
// bytes.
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
        // Voices go before the engine they are registered with, so that each can still take itself
        // off the engine's lists.
        for (CTarrowSoundBuffer* v : voices) {
            v->Release();
            delete v;
        }
        engine.Shutdown();
    }
    CTarrowSoundBuffer* Make(const CTarrowSoundFormat* f, uint32_t size, int flags = 0)
    {
        CTarrowSoundBuffer* v = new CTarrowSoundBuffer();
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. The voice is stored even if Create failed, so TearDown still
        // frees it.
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
    // Silence is the midpoint of the sample range: 8-bit samples are unsigned and rest at 128,
    // 16-bit ones are signed and rest at 0.
    struct Case {
        const CTarrowSoundFormat* format;
        uint8_t fill;
    } cases[] = {{&eight, 128}, {&stereo, 0}};
    for (const Case& c : cases) {
        CTarrowSoundBuffer* v = Make(c.format, 1000);
        uint8_t* p;
        uint32_t n;
        // With the last argument set, offset and length are ignored in favour of the whole buffer,
        // hence 1000 bytes for a requested length of 0.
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
    // A voice needs an engine even when its format is given in full.
    EXPECT_EQ(2, orphan.Create(nullptr, &stereo, 10, 0));
}

TEST_F(SoundVoiceTest, LockIsExclusive)
{
    CTarrowSoundBuffer* v = Make(&stereo, 4000);
    uint8_t* p;
    uint32_t n;
    ASSERT_EQ(1, v->Lock(0, 0, &p, &n, 1));
    // Both outputs start with leftover values, so the test can tell that a failed Lock clears them
    // and a caller cannot go on writing through an old pointer.
    uint8_t* q = p;
    uint32_t m = 7;
    EXPECT_EQ(1000, v->Lock(0, 0, &q, &m, 1));
    EXPECT_EQ(nullptr, q);
    EXPECT_EQ(0u, m);
    // Filling with silence needs the lock itself, so it fails with the same 1000 while another
    // holder has it.
    EXPECT_EQ(1000, v->FillSilence());
    // The buffer is still locked here, yet the answer is 2 and not 1000: arguments are checked
    // before the lock.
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
    // The highest position is the last byte, 3999 for 4000 bytes. The clamp works in bytes and
    // does not round down to a frame of 4.
    v->SetPosition(5000);
    EXPECT_EQ(3999, v->GetPosition());
    v->SetPosition(-3);
    EXPECT_EQ(0, v->GetPosition());
    v->SetPosition(1200);
    EXPECT_EQ(1200, v->GetPosition());
}

TEST_F(SoundVoiceTest, DuplicatesShareDataAndPlayIndependently)
{
    // 40000 bytes are 10000 frames, more than four passes of 2096, so neither voice reaches its
    // end during the test.
    CTarrowSoundBuffer* v = Make(&stereo, 40000);
    uint8_t* p;
    uint32_t n;
    ASSERT_EQ(1, v->Lock(0, 0, &p, &n, 1));
    memset(p, 0x11, n);
    // A copy made while the original is locked is usable at once.
    CTarrowSoundBuffer* copy = new CTarrowSoundBuffer();
    // The copy shares the sample data but keeps its own lock state and position. If it took over
    // the lock, nothing would ever unlock it.
    ASSERT_EQ(1, copy->Duplicate(v));
    v->Unlock(p, n);
    EXPECT_FALSE(copy->IsLocked());
    EXPECT_TRUE(copy->IsShared());
    EXPECT_EQ(v->Data(), copy->Data());
    EXPECT_EQ(2, engine.GetVoiceCount());
    copy->Play(0);
    // Only the copy plays in this pass, so it moves by 2096 * 4 = 8384 bytes while the original
    // stays at 0.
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
    // The pattern written before the copy was made must still be there, which shows that the
    // copy's Release did not free the shared data.
    EXPECT_EQ(0x11, p[n - 1]);
    v->Unlock(p, n);
}

TEST_F(SoundVoiceTest, RegistrationResults)
{
    CTarrowSoundBuffer* v = Make(&stereo, 100);
    // Create has already registered the voice, so adding it again gives 0 and leaves the count at
    // 1. A duplicate entry would be mixed twice.
    EXPECT_EQ(0, engine.AddVoice(v));
    EXPECT_EQ(1, engine.GetVoiceCount());
    EXPECT_EQ(2, engine.AddVoice(nullptr));
    EXPECT_EQ(2, engine.RemoveVoice(nullptr));
    CTarrowSoundBuffer other;
    EXPECT_EQ(8, engine.RemoveVoice(&other));
    EXPECT_EQ(8, engine.RemoveNotifyBuffer(&other));
    EXPECT_EQ(1, engine.RemoveVoice(v));
    // A voice no longer listed gives 8, the same as one never added. TearDown still releases this
    // voice afterwards.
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
    // Play during a pause does not carry over: after resuming, the voice is still stopped. Callers
    // have to start their voices again once the pause is lifted.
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
    // Keeps the calls in order of arrival. The recorders live on the test's stack while the voices
    // last until TearDown, so each test takes its recorder off the voice before returning.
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
    // DispatchNotify is called directly, with no mixing. 0 and 2500 lie before the mark at 3000,
    // 3500 crosses it and fires, and 3700 is silent because the mark has fired in this pass. The
    // target is told the position reached, 3500, not the mark.
    for (uint32_t p : {0u, 2500u, 3500u, 3700u}) v->DispatchNotify(TARROW_NOTIFY_POSITION, p);
    ASSERT_EQ(1u, recorder.calls.size());
    EXPECT_EQ(3500u, recorder.calls[0].position);
    EXPECT_EQ(42, recorder.calls[0].user);
    EXPECT_EQ(id, recorder.calls[0].id);
    // A loop back to the start and past the mark again.
    v->DispatchNotify(TARROW_NOTIFY_POSITION, 1000);
    // The drop to 1000 armed the mark again, so 3200 fires it a second time.
    v->DispatchNotify(TARROW_NOTIFY_POSITION, 3200);
    EXPECT_EQ(2u, recorder.calls.size());
    // Wrapping from near the end straight past the mark.
    v->DispatchNotify(TARROW_NOTIFY_POSITION, 7000);
    v->DispatchNotify(TARROW_NOTIFY_POSITION, 1500);
    v->DispatchNotify(TARROW_NOTIFY_POSITION, 100);
    // Still two calls: 7000 belongs to the pass that already fired at 3200, and 1500 and 100 lie
    // before the mark.
    EXPECT_EQ(2u, recorder.calls.size());
    v->RemoveNotify(&recorder);
    EXPECT_EQ(0, v->GetNotifyCount());
}

TEST_F(SoundVoiceTest, StartAndEndOfANotificationVoice)
{
    // 3000 frames last one full pass of 2096 and 904 frames of the next. The notify flag puts the
    // voice on the engine's notify list as well as its voice list.
    CTarrowSoundBuffer* v = Make(&stereo, 3000 * 4, TARROW_SOUNDBUFFER_NOTIFY);
    EXPECT_EQ(1, engine.GetNotifyBufferCount());
    CRecorder recorder;
    int started = v->AddNotify(&engine, &recorder, TARROW_NOTIFY_STARTED, 0, 1);
    int stopped = v->AddNotify(&engine, &recorder, TARROW_NOTIFY_STOPPED, 0, 2);
    int mark = v->AddNotify(&engine, &recorder, TARROW_NOTIFY_POSITION, 4000, 3);
    EXPECT_EQ(started + 1, stopped);
    EXPECT_EQ(stopped + 1, mark);
    v->Play(0);
    // Two passes use up the data. The further ones show that nothing is reported twice once the
    // voice has ended.
    for (int i = 0; i < 4; ++i) engine.Update();
    ASSERT_EQ(3u, recorder.calls.size());
    // The position comes before the start: the first pass takes the voice to byte 8384, past the
    // mark at 4000, and reports that ahead of the start.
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
    // Both cones at 360 degrees cover every direction, so a new voice has no directional loss
    // until this is changed.
    EXPECT_EQ(360, p.coneInside);
    EXPECT_EQ(360, p.coneOutside);
    EXPECT_EQ(1.0f, p.orientation.z);
    // Row-major with the translation in the last column, as CTarrowMatrix4 stores it.
    float source[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    // The listener is turned a quarter about z and stands at (1, 1, 1); the source stands at (5,
    // 6, 7) without a turn.
    float listener[16] = {0, -1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1};
    CTarrowVector3 sv(2, 0, 0), lv(0, 1, 0);
    // A missing vector is refused with 2; the valid call after it then sets all the values read
    // below.
    EXPECT_EQ(2, v->Set3DPosition(nullptr, source, &lv, listener));
    EXPECT_EQ(1, v->Set3DPosition(&sv, source, &lv, listener));
    v->Get3DParams(&p);
    // The position is the difference of the two translations: 5 - 1, 6 - 1 and 7 - 1.
    EXPECT_EQ(4.0f, p.position.x);
    EXPECT_EQ(5.0f, p.position.y);
    EXPECT_EQ(6.0f, p.position.z);
    // d = (2, -1, 0) turned into the listener's frame.
    EXPECT_EQ(-1.0f, p.velocity.x);
    EXPECT_EQ(-2.0f, p.velocity.y);
    EXPECT_EQ(0.0f, p.velocity.z);
}

}  // namespace
