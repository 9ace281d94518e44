// Cost of the sound engine: mixing 16-bit stereo voices at 44100 Hz against
// SDL2's SDL_MixAudioFormat over the same voices (paired: prints ratio), the
// mixer with resampled, mono, 8-bit and 3D voices, and decode speed of IMA
// ADPCM and Ogg Vorbis. Mixing counters are fractions of one core per second
// of audio; decode counters are times real time.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "TarrowBenchPair.h"
#include "TarrowSound/TarrowSoundBuffer.h"
#include "TarrowSound/TarrowSoundCodecImaAdpcm.h"
#include "TarrowSound/TarrowSoundEngine.h"
#include "TarrowSound/TarrowSoundWave.h"

namespace {

const int kRate = 44100;

std::string g_scratch;

void RemoveScratch()
{
    if (g_scratch.empty()) return;
    std::string command = "rm -rf '" + g_scratch + "'";
    if (system(command.c_str()) != 0) {}
}

const std::string& Scratch()
{
    if (g_scratch.empty()) {
        char tmpl[] = "/tmp/tarrow-soundbench-XXXXXX";
        if (mkdtemp(tmpl)) {
            g_scratch = tmpl;
            atexit(RemoveScratch);
        }
        // "default" of this process is a null PCM.
        std::string conf = g_scratch + "/asound.conf";
        FILE* f = fopen(conf.c_str(), "w");
        if (f) {
            fputs("pcm.!default { type null }\n", f);
            fclose(f);
        }
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    }
    return g_scratch;
}

// Random samples of 16 bits (a quarter of full scale), or of 8 bits.
std::vector<uint8_t> VoiceData(int seed, int frames, int channels, int bits)
{
    std::vector<uint8_t> data((size_t)frames * channels * bits / 8);
    uint32_t x = 12345u + (uint32_t)seed * 7919u;
    if (bits == 8) {
        for (uint8_t& b : data) {
            x = x * 1664525u + 1013904223u;
            b = (uint8_t)(96 + (x >> 26));
        }
        return data;
    }
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        x = x * 1664525u + 1013904223u;
        const int16_t v = (int16_t)((x >> 16) / 4 - 8192);
        memcpy(&data[i], &v, 2);
    }
    return data;
}

// Kinds of voice: 16-bit stereo at the output rate; 16-bit stereo at 22050 Hz
// (resampled, step 128); 16-bit mono; 8-bit mono; 16-bit mono placed in 3D,
// moving, so its rate changes by Doppler.
enum VoiceKind { STEREO16, RESAMPLED, MONO16, MONO8, PLACED3D };

struct Mixer {
    CTarrowSoundEngine engine;
    std::vector<CTarrowSoundBuffer*> voices;
    bool ok = false;

    Mixer(int count, VoiceKind kind)
    {
        Scratch();
        if (engine.Init(0, kRate, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 0) != TARROW_OK) return;
        const int rate = kind == RESAMPLED ? 22050 : kRate;
        const int channels = kind == STEREO16 || kind == RESAMPLED ? 2 : 1;
        const int bits = kind == MONO8 ? 8 : 16;
        CTarrowSoundFormat f;
        TE_MakeSoundFormat(rate, bits, channels, &f);
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> data = VoiceData(i, rate * 2, channels, bits);
            CTarrowSoundBuffer* v = new CTarrowSoundBuffer();
            v->Create(&engine, &f, (uint32_t)data.size(), kind == PLACED3D ? TARROW_SOUNDBUFFER_3D : 0);
            uint8_t* p;
            uint32_t n;
            v->Lock(0, 0, &p, &n, 1);
            memcpy(p, data.data(), n);
            v->Unlock(p, n);
            v->SetVolume(-(i % 4) * 300);
            if (kind == PLACED3D) {
                TarrowSound3DParams params;
                v->Get3DParams(&params);
                params.position = CTarrowVector3((float)(i % 5) - 2.0f, 0.0f, 3.0f + (float)(i % 7));
                params.velocity = CTarrowVector3(0.0f, 0.0f, (float)(i % 3) * 10.0f - 10.0f);
                v->Set3DParams(&params);
            } else {
                v->SetPan((i % 3 - 1) * 500);
            }
            v->SetPosition((uint32_t)(i * 4000) % (uint32_t)data.size() & ~3u);
            v->Play(1);
            voices.push_back(v);
        }
        ok = true;
    }
    ~Mixer()
    {
        for (CTarrowSoundBuffer* v : voices) {
            v->Release();
            delete v;
        }
        engine.Shutdown();
    }
    // One second of audio.
    void MixSecond()
    {
        const int passes = kRate / engine.GetPeriodFrames();
        for (int i = 0; i < passes; ++i) engine.Mix();
    }
    double Second() const { return (double)(kRate / engine.GetPeriodFrames()) * engine.GetPeriodFrames() / kRate; }
};

// The same voices through SDL: one SDL_MixAudioFormat per voice and period
// into a 16-bit stereo period, as an SDL audio callback would, at the volume
// the engine gives each voice. Not bit-equal: SDL saturates after each voice,
// the engine once after all, and SDL does not pan; the same samples are read,
// scaled and added.
// SDL volumes of the engine's 0, -300, -600 and -900 hundredths of a decibel.
const int kVolumes[4] = { 128, 104, 84, 69 };

struct SDLMixer {
    std::vector<std::vector<uint8_t>> data;
    std::vector<size_t> positions;
    std::vector<int16_t> out;
    int frames;

    SDLMixer(int voices, int periodFrames) : frames(periodFrames)
    {
        for (int i = 0; i < voices; ++i) {
            data.push_back(VoiceData(i, kRate * 2, 2, 16));
            positions.push_back((size_t)(i * 4000) % data.back().size() / 4);
        }
        out.resize((size_t)frames * 2);
    }
    void MixSecond()
    {
        const int passes = kRate / frames;
        for (int p = 0; p < passes; ++p) {
            memset(out.data(), 0, out.size() * 2);
            for (size_t i = 0; i < data.size(); ++i) {
                const size_t total = data[i].size() / 4;
                size_t at = positions[i];
                int left = frames;
                uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
                while (left > 0) {
                    const int chunk = (int)std::min<size_t>((size_t)left, total - at);
                    SDL_MixAudioFormat(dst, &data[i][at * 4], AUDIO_S16LSB, (Uint32)chunk * 4, kVolumes[i % 4]);
                    dst += chunk * 4;
                    left -= chunk;
                    at = (at + chunk) % total;
                }
                positions[i] = at;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
};

void CoreFractions(benchmark::State& state, double secondsOfAudio, double ns, int voices)
{
    // Seconds of processor per second of audio, all voices and per voice.
    state.counters["core_fraction"] = ns / 1e9 / secondsOfAudio;
    state.counters["core_fraction_per_voice"] = ns / 1e9 / secondsOfAudio / voices;
}

// 16-bit stereo voices: the engine against SDL. Paired: prints ratio.
void BM_Mix(benchmark::State& state)
{
    const int voices = (int)state.range(0);
    Mixer mine(voices, STEREO16);
    if (!mine.ok) return state.SkipWithError("no null PCM");
    SDLMixer theirs(voices, mine.engine.GetPeriodFrames());
    bench::Pair(state, [&] { mine.MixSecond(); }, [&] { theirs.MixSecond(); });
    CoreFractions(state, mine.Second(), state.counters["engine_ns"], voices);
}
BENCHMARK(BM_Mix)->Arg(1)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);

// The other kinds of voice, engine alone: no library mixes voices the way
// this mixer does (nearest-sample resampling, the mono voice's left gain on
// both channels, 3D gains and Doppler rate per pass), so there is no peer.
void BM_MixVoices(benchmark::State& state)
{
    const int voices = (int)state.range(1);
    Mixer mine(voices, (VoiceKind)state.range(0));
    if (!mine.ok) return state.SkipWithError("no null PCM");
    for (auto _ : state) mine.MixSecond();
    state.counters["core_fraction"] = benchmark::Counter(
        mine.Second(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["core_fraction_per_voice"] = benchmark::Counter(
        mine.Second() * voices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixVoices)
    ->ArgNames({ "kind", "voices" })
    ->ArgsProduct({ { RESAMPLED, MONO16, MONO8, PLACED3D }, { 4, 32 } })
    ->Unit(benchmark::kMillisecond);

// 60 s of mono IMA ADPCM at 22050 Hz, 256-byte blocks of 505 frames.
void BM_ImaAdpcmDecode(benchmark::State& state)
{
    const uint32_t align = 256;
    const uint32_t blocks = 60 * 22050 / 505;
    std::vector<uint8_t> encoded((size_t)align * blocks);
    uint32_t x = 99;
    for (uint8_t& b : encoded) {
        x = x * 1103515245u + 12345u;
        b = (uint8_t)(x >> 24);
    }
    for (uint32_t b = 0; b < blocks; ++b) encoded[(size_t)b * align + 2] %= 89;
    CTarrowSoundFormat source, output;
    TE_MakeSoundFormat(22050, 4, 1, &source);
    source.blockAlign = align;
    TE_MakeSoundFormat(22050, 16, 1, &output);
    CTarrowSoundCodecImaAdpcm codec;
    codec.SetFormats(&output, &source);
    std::vector<uint8_t> pcm(codec.GetDecodedSize((uint32_t)encoded.size()));
    for (auto _ : state) {
        codec.Decode(encoded.data(), (uint32_t)encoded.size(), pcm.data());
        benchmark::DoNotOptimize(pcm.data());
    }
    double audio = (double)blocks * 505 / 22050;
    state.counters["times_realtime"] = benchmark::Counter(audio, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ImaAdpcmDecode)->Unit(benchmark::kMillisecond);

// 20 s of stereo 44100 Hz Vorbis made by sox and oggenc, decoded whole.
void BM_VorbisDecode(benchmark::State& state)
{
    std::string dir = Scratch();
    std::string wav = dir + "/v.wav", ogg = dir + "/v.ogg";
    std::string make = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 20 sine 200-4000 pinknoise vol 0.3 "
                       ">/dev/null 2>&1 && oggenc -Q -q 4 -o '" + ogg + "' '" + wav + "' >/dev/null 2>&1";
    if (access(ogg.c_str(), R_OK) != 0 && system(make.c_str()) != 0) {
        state.SkipWithError("sox or oggenc missing");
        return;
    }
    FILE* f = fopen(ogg.c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (f) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
        fclose(f);
    }
    CTarrowSoundEngine engine;   // voices need an engine, not a device
    double audio = 0;
    for (auto _ : state) {
        CTarrowSoundWave wave;
        if (wave.LoadFromMemory(&engine, bytes.data(), (uint32_t)bytes.size(), 0, 0) != TARROW_OK) {
            state.SkipWithError("decode failed");
            return;
        }
        audio = (double)wave.GetSize() / (44100.0 * 4);
        wave.Unload();
    }
    state.counters["times_realtime"] = benchmark::Counter(audio, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_VorbisDecode)->Unit(benchmark::kMillisecond);

}  // namespace

TARROW_BENCH_MAIN()
