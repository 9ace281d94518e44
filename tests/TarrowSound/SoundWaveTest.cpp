// Sound sources loaded from WAVE (PCM, IMA ADPCM) and Ogg Vorbis: files made
// by sox and oggenc, chunk layouts built byte by byte, hostile headers and
// media packs.
#include <gtest/gtest.h>
#include <string.h>

#include "SoundFixtures.h"
#include "TarrowPackWriter.h"
#include "TarrowSound/TarrowSoundBuffer.h"
#include "TarrowSound/TarrowSoundEngine.h"
#include "TarrowSound/TarrowSoundWave.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowString.h"

using namespace SoundFixtures;

namespace {

// Loads sounds from memory, files and packs and compares the decoded bytes with sox, oggdec or
// values worked out from the format. The engine runs on a null device without a mixing thread. A
// test loads through LoadBytes or one of the wave's own loaders and then reads the result with
// VoiceBytes. TearDown unloads the wave before the engine shuts down, because its voices are
// registered there. Loaders return 1 on success and 9 for contents they refuse, and a refusal must
// leave no voice behind. SoundSourceTest starts from a loaded sound and tests playback.
class SoundWaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestAlsa::UseNull();
        ASSERT_EQ(1, engine.Init(0, 44100, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 0));
    }
    void TearDown() override
    {
        wave.Unload();
        engine.Shutdown();
    }
    // Returns an empty vector when the voice doesn't exist or can't be locked, so a comparison
    // with expected data fails cleanly. The bytes are copied out before Unlock gives the buffer
    // back.
    std::vector<uint8_t> VoiceBytes(int voice = 0)
    {
        std::vector<uint8_t> out;
        CTarrowSoundBuffer* v = wave.GetVoice(voice);
        if (!v) return out;
        uint8_t* p;
        uint32_t n;
        if (v->Lock(0, 0, &p, &n, 1) != 1) return out;
        out.assign(p, p + n);
        v->Unlock(p, n);
        return out;
    }
    // extra counts the voices beyond the first, so 2 gives three voices.
    TarrowResult LoadBytes(const std::vector<uint8_t>& bytes, int extra = 0)
    {
        return wave.LoadFromMemory(&engine, bytes.data(), (uint32_t)bytes.size(), 0, extra);
    }

    CTarrowSoundEngine engine;
    CTarrowSoundWave wave;
};

// sox writes each file and also decodes it to raw samples, which the loader has to match byte for
// byte. The ADPCM files are compared at 16 bits, the depth they decode to.
TEST_F(SoundWaveTest, SoxFilesDecodeAsSoxDecodesThem)
{
    struct Case {
        const char* name;
        const char* format;
        int channels, rate, bits;   // decoded
        int blockAlign;             // of the file
    } cases[] = {
        {"pcm8m.wav", "-r 22050 -c 1 -b 8 -e unsigned-integer", 1, 22050, 8, 1},
        {"pcm8s.wav", "-r 11025 -c 2 -b 8 -e unsigned-integer", 2, 11025, 8, 2},
        {"pcm16m.wav", "-r 44100 -c 1 -b 16 -e signed-integer", 1, 44100, 16, 2},
        {"pcm16s.wav", "-r 44100 -c 2 -b 16 -e signed-integer", 2, 44100, 16, 4},
        {"ima256.wav", "-r 22050 -c 1 -e ima-adpcm", 1, 22050, 16, 256},
        {"ima512.wav", "-r 44100 -c 2 -e ima-adpcm", 2, 44100, 16, 512},
    };
    for (const Case& c : cases) {
        std::string path = Sox(c.name, c.format, "0.7 sine 300-2000 vol 0.8");
        ASSERT_FALSE(path.empty()) << c.name;
        std::string raw = path + ".raw";
        const char* rawFormat = c.bits == 8 ? "-e unsigned-integer -b 8" : "-e signed-integer -b 16";
        ASSERT_TRUE(Shell("sox '" + path + "' -t raw " + rawFormat + " '" + raw + "'")) << c.name;
        std::vector<uint8_t> expected = Read(raw);

        ASSERT_EQ(1, wave.LoadFromFile(&engine, CTarrowString(path.c_str()), 0, 0)) << c.name;
        const CTarrowSoundFormat& f = wave.GetFormat();
        EXPECT_EQ((uint32_t)c.channels, f.channels) << c.name;
        EXPECT_EQ((uint32_t)c.rate, f.samplesPerSec) << c.name;
        EXPECT_EQ((uint32_t)c.bits, f.bitsPerSample) << c.name;
        std::vector<uint8_t> got = VoiceBytes();
        EXPECT_EQ(got.size(), wave.GetSize());
        // True for the ADPCM rows only. A mono block of 256 bytes has a 4-byte header holding one
        // sample, then 252 bytes of two codes each: 1 + 504 = 505 frames. A stereo block of 512
        // bytes also gives 505.
        if (c.blockAlign >= 256) {
            // Whole blocks of 505 frames; sox drops the unused tail of the last.
            EXPECT_EQ(0u, got.size() % (505u * c.channels * 2)) << c.name;
            ASSERT_GE(got.size(), expected.size()) << c.name;
            got.resize(expected.size());
        }
        EXPECT_TRUE(got == expected) << c.name << ": " << got.size() << " vs " << expected.size();
        wave.Unload();
        EXPECT_EQ(0, wave.GetVoiceCount());
    }
}

// The blocks are built by hand, so their output is known: one mono block is 505 frames of 2 bytes,
// or 1010, and two stereo blocks are 2 * 505 * 4 = 4040. The 17 bytes left over must add nothing.
TEST_F(SoundWaveTest, ImaBlocksDecodeTheirFrameCount)
{
    struct Case {
        int channels, align, blocks;
        uint32_t bytes;   // decoded
    } cases[] = {{1, 256, 1, 1010}, {2, 512, 1, 2020}, {1, 256, 3, 3030}, {2, 512, 2, 4040}};
    for (const Case& c : cases) {
        std::vector<uint8_t> data((size_t)c.align * c.blocks + 17, 0x11);   // a partial block at the end
        for (int b = 0; b < c.blocks; ++b)
            for (int ch = 0; ch < c.channels; ++ch) {
                // Each channel has its own 4-byte header at the start of the block. Its first two
                // bytes are the first sample, low byte first, here 16.
                uint8_t* head = &data[(size_t)b * c.align + 4 * ch];
                head[0] = 0x10;
                head[1] = 0x00;
                head[2] = 200;   // step index above 88: decoded with 88
                head[3] = 0;
            }
        WaveBytes w;
        w.Fmt(17, c.channels, 22050, 4, c.align, 20);
        w.bytes[w.bytes.size() - 4] = 2;   // extra size 2: samples per block
        // The fact chunk says 0 frames, yet all whole blocks must be decoded.
        w.Chunk("fact", {0, 0, 0, 0}).Data(data);
        ASSERT_EQ(1, LoadBytes(w.Finish()));
        std::vector<uint8_t> pcm = VoiceBytes();
        ASSERT_EQ(c.bytes, pcm.size());
        int16_t first, second;
        memcpy(&first, &pcm[0], 2);
        // One frame on, still in the first channel. The data is filled with 0x11, so each code is
        // 1 and the sample is 16 + 4095 + 8191 = 12302.
        memcpy(&second, &pcm[c.channels * 2], 2);
        EXPECT_EQ(16, first);
        // Code 1 at step index 88: 32767 >> 3 + 32767 >> 2 added.
        EXPECT_EQ(16 + (32767 >> 3) + (32767 >> 2), second);
        wave.Unload();
    }
}

// 7 s of 16-bit stereo at 44100 Hz are 1234800 bytes, so a loader that stopped at 1048576 would
// fail the size check. Vorbis is lossy, so the result is compared with oggdec's output and not
// with the source.
TEST_F(SoundWaveTest, OggVorbisOverOneMegabyteDecodesWhole)
{
    std::string wav = Sox("long.wav", "-r 44100 -c 2 -b 16", "7 sine 200-3000 sine 500 vol 0.5");
    ASSERT_FALSE(wav.empty());
    std::string ogg = TestDirs::Path("long.ogg");
    ASSERT_TRUE(Shell("oggenc -Q -q 2 -o '" + ogg + "' '" + wav + "'"));
    std::string raw = TestDirs::Path("long.raw");
    ASSERT_TRUE(Shell("oggdec -Q -R -o '" + raw + "' '" + ogg + "'"));
    std::vector<uint8_t> expected = Read(raw);
    ASSERT_GT(expected.size(), 1048576u);

    ASSERT_EQ(1, wave.LoadFromFile(&engine, CTarrowString(ogg.c_str()), 0, 1));
    EXPECT_EQ(2, wave.GetVoiceCount());
    EXPECT_EQ(2u, wave.GetFormat().channels);
    EXPECT_EQ(44100u, wave.GetFormat().samplesPerSec);
    EXPECT_EQ(16u, wave.GetFormat().bitsPerSample);
    std::vector<uint8_t> got = VoiceBytes();
    ASSERT_EQ(expected.size(), got.size());
    // oggdec scales by 32768, the loader by 32767 with rounding.
    int worst = 0;
    for (size_t i = 0; i + 1 < got.size(); i += 2) {
        int a = (int16_t)(got[i] | got[i + 1] << 8);
        int b = (int16_t)(expected[i] | expected[i + 1] << 8);
        int d = abs(a - b);
        if (d > worst) worst = d;
    }
    EXPECT_LE(worst, 2);
}

// Two complete Ogg files joined end to end. Their 0.5 s and 0.3 s make 17640 mono frames, or 35280
// bytes; a loader that stopped after the first stream would report about 22050.
TEST_F(SoundWaveTest, ChainedOggStreamsAreAppended)
{
    std::string a = Sox("a.wav", "-r 22050 -c 1 -b 16", "0.5 sine 440");
    std::string b = Sox("b.wav", "-r 22050 -c 1 -b 16", "0.3 sine 880");
    ASSERT_TRUE(Shell("oggenc -Q -o '" + a + ".ogg' '" + a + "'"));
    ASSERT_TRUE(Shell("oggenc -Q -o '" + b + ".ogg' '" + b + "'"));
    std::string chained = TestDirs::Path("chained.ogg");
    std::vector<uint8_t> both = Read(a + ".ogg"), second = Read(b + ".ogg");
    both.insert(both.end(), second.begin(), second.end());
    Write(chained, both);
    ASSERT_EQ(1, wave.LoadFromFile(&engine, CTarrowString(chained.c_str()), 0, 0));
    EXPECT_EQ((uint32_t)(22050 * 0.8) * 2, wave.GetSize());
}

// Every layout carries the same samples and so must yield exactly pcm. The cases differ in what
// surrounds the data chunk and in the length of the format chunk.
TEST_F(SoundWaveTest, ChunkLayoutsLoad)
{
    std::vector<uint8_t> pcm = Ramp16(64);
    std::vector<uint8_t> label = {1, 0, 0, 0, 'h', 'i', 0};
    // The label's size of 7 covers a 4-byte number, two letters and the ending zero. Chunks start
    // at even offsets, so a pad byte follows that the size doesn't count.
    std::vector<uint8_t> adtl = {'a', 'd', 't', 'l', 'l', 'a', 'b', 'l', 7, 0, 0, 0};
    adtl.insert(adtl.end(), label.begin(), label.end());
    adtl.push_back(0);   // pad of the odd label chunk
    std::vector<uint8_t> cue = {1, 0, 0, 0};
    cue.resize(4 + 24, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"fact", WaveBytes().Fmt(1, 1, 44100, 16, 2).Chunk("fact", {0x40, 0, 0, 0}).Data(pcm).Finish()},
        {"list adtl, data, cue",
         WaveBytes().Fmt(1, 1, 44100, 16, 2).Chunk("LIST", adtl).Data(pcm).Chunk("cue ", cue).Finish()},
        {"odd chunk padded", WaveBytes().Fmt(1, 1, 44100, 16, 2).Chunk("junk", {1, 2, 3}).Data(pcm).Finish()},
        {"PrMr", WaveBytes().Fmt(1, 1, 44100, 16, 2).Tag("PrMr").U32(0).Data(pcm).Finish()},
        {"format extension", WaveBytes().Fmt(1, 1, 44100, 16, 2, 18).Data(pcm).Finish()},
        {"list info", WaveBytes().Fmt(1, 1, 44100, 16, 2).Chunk("LIST", {'I', 'N', 'F', 'O', 'a', 'b'}).Data(pcm)
                          .Finish()},
        {"data first, list after", WaveBytes().Fmt(1, 1, 44100, 16, 2).Data(pcm).Chunk("LIST", adtl).Finish()},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(1, LoadBytes(c.bytes)) << c.name;
        EXPECT_TRUE(VoiceBytes() == pcm) << c.name;
        wave.Unload();
    }
}

TEST_F(SoundWaveTest, PartialFrameIsNotRead)
{
    std::vector<uint8_t> data = Ramp16(5);   // 10 bytes: two stereo frames and a half
    ASSERT_EQ(1, LoadBytes(WaveBytes().Fmt(1, 2, 44100, 16, 4).Data(data).Finish()));
    std::vector<uint8_t> got = VoiceBytes();
    // The buffer is as large as the data chunk, but only the 8 bytes of whole frames are filled;
    // the last 2 stay zero.
    ASSERT_EQ(10u, got.size());
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 8, got.begin()));
    EXPECT_EQ(0, got[8]);
    EXPECT_EQ(0, got[9]);
}

// The loads ask for two extra voices, so a refusal that came after creating voices would show up
// in the counts of the wave or the engine.
TEST_F(SoundWaveTest, HostileHeadersAreRefused)
{
    std::vector<uint8_t> pcm = Ramp16(32);
    std::vector<uint8_t> longLabel = {'a', 'd', 't', 'l', 'l', 'a', 'b', 'l', 0, 0, 0, 0, 1, 0, 0, 0};
    longLabel.resize(longLabel.size() + 1100, 'x');
    // Some rows fail on sizes alone: a stereo ADPCM block of 4 bytes can't hold two 4-byte
    // headers, and the 64 bytes of pcm are less than one block of 256.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no channels", WaveBytes().Fmt(1, 0, 44100, 16, 2).Data(pcm).Finish()},
        {"three channels", WaveBytes().Fmt(1, 3, 44100, 16, 6).Data(pcm).Finish()},
        {"4 bits", WaveBytes().Fmt(1, 1, 44100, 4, 1).Data(pcm).Finish()},
        {"7 bits", WaveBytes().Fmt(1, 2, 44100, 7, 1).Data(pcm).Finish()},
        {"24 bits", WaveBytes().Fmt(1, 2, 44100, 24, 6).Data(pcm).Finish()},
        {"32 bits", WaveBytes().Fmt(1, 1, 44100, 32, 4).Data(pcm).Finish()},
        {"pcm block align 0", WaveBytes().Fmt(1, 1, 44100, 16, 0).Data(pcm).Finish()},
        {"adpcm block align 0", WaveBytes().Fmt(17, 1, 22050, 4, 0, 20).Data(pcm).Finish()},
        {"adpcm block too small", WaveBytes().Fmt(17, 2, 22050, 4, 4, 20).Data(pcm).Finish()},
        {"adpcm no channels", WaveBytes().Fmt(17, 0, 22050, 4, 256, 20).Data(pcm).Finish()},
        {"adpcm less than a block", WaveBytes().Fmt(17, 1, 22050, 4, 256, 20).Data(pcm).Finish()},
        {"float tag", WaveBytes().Fmt(3, 1, 44100, 32, 4, 18).Data(pcm).Finish()},
        {"no data chunk", WaveBytes().Fmt(1, 1, 44100, 16, 2).Chunk("junk", pcm).Finish()},
        {"empty data", WaveBytes().Fmt(1, 1, 44100, 16, 2).Data({}).Finish()},
        {"label without end", WaveBytes().Fmt(1, 1, 44100, 16, 2).Chunk("LIST", longLabel).Data(pcm).Finish()},
        {"huge cue count before data",
         WaveBytes().Fmt(1, 1, 44100, 16, 2).Tag("cue ").U32(4).U32(0x7fffffff).Data(pcm).Finish()},
        {"list past the end", WaveBytes().Fmt(1, 1, 44100, 16, 2).Tag("LIST").U32(0x7ffffff0).Tag("INFO").Finish()},
        {"format chunk past the end", WaveBytes().Tag("fmt ").U32(0xfffffff0).U16(1).U16(1).U32(44100).Finish()},
        {"not wave", WaveBytes().Tag("AVI ").Finish()},
        {"riff only", {'R', 'I', 'F', 'F', 0, 0, 0, 0}},
        {"ogg magic only", {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0}},
        {"other magic", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(9, LoadBytes(c.bytes, 2)) << c.name;
        EXPECT_EQ(0, wave.GetVoiceCount()) << c.name;
        EXPECT_EQ(0, engine.GetVoiceCount()) << c.name;
    }
    // Three bytes don't even hold the magic; that is answered with 2, the code for bad arguments,
    // and not with 9.
    EXPECT_EQ(2, LoadBytes({'R', 'I', 'F'}));
}

// Not every wrong size is refused. A data size past the end is cut to the bytes present, and once
// the data is found, damage in later chunks doesn't matter. A huge cue count ahead of the data is
// refused in HostileHeadersAreRefused.
TEST_F(SoundWaveTest, SizesFromTheFileAreBoundedByTheBytesThere)
{
    std::vector<uint8_t> pcm = Ramp16(100);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"data size 4 GiB", WaveBytes().Fmt(1, 1, 44100, 16, 2).Data(pcm, 0xfffffff0u).Finish()},
        {"huge cue count after data",
         WaveBytes().Fmt(1, 1, 44100, 16, 2).Data(pcm).Tag("cue ").U32(4).U32(0xffffffffu).Finish()},
        {"list past the end after data",
         WaveBytes().Fmt(1, 1, 44100, 16, 2).Data(pcm).Tag("LIST").U32(0x7ffffff0).Tag("adtl").Finish()},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(1, LoadBytes(c.bytes)) << c.name;
        EXPECT_TRUE(VoiceBytes() == pcm) << c.name;
        wave.Unload();
    }
}

TEST_F(SoundWaveTest, TruncatedOggIsRefused)
{
    std::string wav = Sox("t.wav", "-r 22050 -c 1 -b 16", "0.5 sine 440");
    ASSERT_TRUE(Shell("oggenc -Q -o '" + wav + ".ogg' '" + wav + "'"));
    std::vector<uint8_t> ogg = Read(wav + ".ogg");
    ASSERT_GT(ogg.size(), 4000u);
    // Each cut is shorter than the 4000 bytes checked above, so every part really lacks its end.
    for (size_t cut : {5, 40, 100, 1000, 3000}) {
        std::vector<uint8_t> part(ogg.begin(), ogg.begin() + cut);
        EXPECT_EQ(9, LoadBytes(part)) << cut;
        EXPECT_EQ(0, wave.GetVoiceCount());
    }
    std::vector<uint8_t> noise(9000, 0x5a);
    memcpy(noise.data(), "OggS", 4);
    EXPECT_EQ(9, LoadBytes(noise));
    // The same wave object now loads the whole file, so the refusals must leave it usable.
    ASSERT_EQ(1, LoadBytes(ogg));
    EXPECT_EQ(22050u, wave.GetFormat().samplesPerSec);
}

TEST_F(SoundWaveTest, PackEntryIsReadOnlyToItsEnd)
{
    std::vector<uint8_t> pcm = Ramp16(200);
    // The data chunk claims far more than the entry holds.
    std::vector<uint8_t> first = WaveBytes().Fmt(1, 1, 44100, 16, 2).Data(pcm, 100000).Finish();
    // A neighbour with bytes that are easy to tell from the ramp; they would spoil the comparison
    // if the reader followed the claimed 100000 bytes out of the first entry.
    std::vector<uint8_t> second(5000, 0x7f);
    memcpy(second.data(), "data", 4);
    CTarrowPackWriter writer;
    ASSERT_EQ(1, writer.AddEntry("/sounds/first.wav", first.data(), first.size()));
    ASSERT_EQ(1, writer.AddEntry("/sounds/second.bin", second.data(), second.size()));
    std::string path = TestDirs::Path("sounds.tpk");
    ASSERT_EQ(1, writer.Write(path));

    CTarrowMediaPack pack;
    ASSERT_EQ(1, pack.Open(CTarrowString(path.c_str()), CTarrowString()));
    // The lookup name leaves out the folder and the extension of the stored entry.
    ASSERT_EQ(1, wave.LoadFromPack(&engine, &pack, CTarrowString("/first"), 0, 0, 1));
    EXPECT_TRUE(VoiceBytes() == pcm);
    EXPECT_EQ(2, wave.GetVoiceCount());
    wave.Unload();
    // The codes tell the causes apart: 8 for an entry that isn't found or a pack that isn't open,
    // 9 for contents that aren't a sound, 2 for a null argument, 10 for a missing file.
    EXPECT_EQ(8, wave.LoadFromPack(&engine, &pack, CTarrowString("/missing"), 0, 0, 0));
    EXPECT_EQ(9, wave.LoadFromPack(&engine, &pack, CTarrowString("/second"), 0, 0, 0));
    EXPECT_EQ(2, wave.LoadFromPack(&engine, nullptr, CTarrowString("/first"), 0, 0, 0));
    CTarrowMediaPack closed;
    EXPECT_EQ(8, wave.LoadFromPack(&engine, &closed, CTarrowString("/first"), 0, 0, 0));
    EXPECT_EQ(0, wave.GetVoiceCount());
    EXPECT_EQ(10, wave.LoadFromFile(&engine, CTarrowString(TestDirs::Path("none.wav").c_str()), 0, 0));
    EXPECT_EQ(2, wave.LoadFromMemory(&engine, nullptr, 10, 0, 0));
}

// Starts each test with 10000 mono samples, or 20000 bytes, on three voices, long enough that the
// passes run here don't reach the end.
class SoundSourceTest : public SoundWaveTest {
protected:
    void SetUp() override
    {
        SoundWaveTest::SetUp();
        ASSERT_EQ(1, LoadBytes(WaveBytes().Fmt(1, 1, 44100, 16, 2).Data(Ramp16(10000)).Finish(), 2));
    }
};

// A second Play on a sounding voice succeeds without rewinding it.
TEST_F(SoundSourceTest, PlayTwiceGoesOn)
{
    ASSERT_EQ(1, wave.Play(0, 0, 0));
    engine.Update();
    int position = wave.GetPosition(0);
    EXPECT_GT(position, 0);
    EXPECT_EQ(1, wave.Play(0, 0, 0));
    EXPECT_EQ(position, wave.GetPosition(0));
    EXPECT_TRUE(wave.IsPlaying(0));
}

// The any-voice flag picks an idle voice, so three calls with the same index start all three. The
// fourth finds none and returns 8, and Restart doesn't take over a busy voice either. One pass
// then moves all of them by the same amount.
TEST_F(SoundSourceTest, IdleVoicesOverlapUntilNoneIsLeft)
{
    EXPECT_EQ(3, wave.GetVoiceCount());
    EXPECT_EQ(2, wave.GetLastVoice());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(1, wave.Play(0, 0, TARROW_SOUND_ANY_VOICE));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(wave.IsPlaying(i));
    EXPECT_EQ(8, wave.Play(0, 0, TARROW_SOUND_ANY_VOICE));
    EXPECT_EQ(8, wave.Restart(0, 0, TARROW_SOUND_ANY_VOICE));
    engine.Update();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(wave.GetPosition(0), wave.GetPosition(i));
}

TEST_F(SoundSourceTest, PauseKeepsThePositionAndStopRewinds)
{
    wave.Play(0, 1, 0);
    engine.Update();
    int position = wave.GetPosition(1);
    ASSERT_GT(position, 0);
    EXPECT_EQ(1, wave.Pause(1));
    engine.Update();
    EXPECT_EQ(position, wave.GetPosition(1));
    wave.Play(0, 1, 0);
    engine.Update();
    // The voice goes on from where it was paused, so two audible passes make twice the first
    // position; the pass during the pause doesn't count.
    EXPECT_EQ(2 * position, wave.GetPosition(1));
    EXPECT_EQ(1, wave.Stop(1));
    EXPECT_EQ(0, wave.GetPosition(1));
    EXPECT_FALSE(wave.IsPlaying(1));
    wave.Play(0, 1, 0);
    engine.Update();
    EXPECT_EQ(position, wave.GetPosition(1));
    EXPECT_EQ(1, wave.Restart(0, 1, 0));
    EXPECT_EQ(0, wave.GetPosition(1));
    EXPECT_TRUE(wave.IsPlaying(1));
}

TEST_F(SoundSourceTest, SettersClampAndCheckTheVoice)
{
    // Setters return 1 even when they clamp: volume to -10000..0, frequency to 1000..88200, pan to
    // -10000..10000. A position of 50000 becomes 19999, the last of the 20000 bytes.
    EXPECT_EQ(1, wave.SetVolume(-20000, 0));
    EXPECT_EQ(-10000, wave.GetVolume(0));
    EXPECT_EQ(1, wave.SetVolume(300, 0));
    EXPECT_EQ(0, wave.GetVolume(0));
    EXPECT_EQ(1, wave.SetFrequency(500, 0));
    EXPECT_EQ(1000u, wave.GetFrequency(0));
    EXPECT_EQ(1, wave.SetFrequency(100000, 0));
    EXPECT_EQ(88200u, wave.GetFrequency(0));
    EXPECT_EQ(1, wave.SetPan(12000, 0));
    EXPECT_EQ(10000, wave.GetPan(0));
    EXPECT_EQ(1, wave.SetPan(-12000, 0));
    EXPECT_EQ(-10000, wave.GetPan(0));
    EXPECT_EQ(1, wave.SetPosition(50000, 0));
    EXPECT_EQ(19999, wave.GetPosition(0));

    // The voice count is the first index out of range. Setters, Stop and Pause answer it with 3,
    // Play and Restart with 2, and getters with 0 or null.
    const int out = wave.GetVoiceCount();
    EXPECT_EQ(3, wave.SetVolume(0, out));
    EXPECT_EQ(3, wave.SetPan(0, -1));
    EXPECT_EQ(3, wave.SetFrequency(22050, out));
    EXPECT_EQ(3, wave.Stop(out));
    EXPECT_EQ(3, wave.Pause(out));
    EXPECT_EQ(3, wave.SetPosition(0, out));
    EXPECT_EQ(2, wave.Play(0, out, 0));
    EXPECT_EQ(2, wave.Restart(0, out, 0));
    EXPECT_EQ(0, wave.GetPosition(out));
    EXPECT_EQ(0, wave.IsPlaying(out));
    EXPECT_EQ(0, wave.GetVolume(out));
    EXPECT_EQ(nullptr, wave.GetVoice(out));
    EXPECT_EQ(3, wave.Set3DParams(nullptr, out));
    EXPECT_EQ(6, wave.Prefetch(0));
}

// Two voices are still playing when Unload runs, so it has to take them off the engine as well.
// The last Update runs with no voices; one left registered would be mixed after its wave had let
// it go.
TEST_F(SoundSourceTest, UnloadUnregistersEveryVoice)
{
    EXPECT_EQ(3, engine.GetVoiceCount());
    wave.Play(1, 0, TARROW_SOUND_ANY_VOICE);
    wave.Play(1, 0, TARROW_SOUND_ANY_VOICE);
    wave.Unload();
    EXPECT_EQ(0, engine.GetVoiceCount());
    EXPECT_EQ(0u, wave.GetSize());
    engine.Update();
}

}  // namespace
