// Cost of the sound engine: mixing 16-bit stereo voices at 44100 Hz against
// SDL2's SDL_MixAudioFormat over the same voices, and decode speed of IMA
// ADPCM and Ogg Vorbis. Mixing counters are fractions of one core per second
// of audio; decode counters are times real time.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "TarrowSound/TarrowSoundBuffer.h"
#include "TarrowSound/TarrowSoundCodecImaAdpcm.h"
#include "TarrowSound/TarrowSoundEngine.h"
#include "TarrowSound/TarrowSoundWave.h"

namespace {

const int kRate = 44100;
const int kSeconds = 10;
const int kVoiceFrames = kRate * 2;   // 2 s of data per voice, looping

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

std::vector<int16_t> VoiceData(int seed)
{
    std::vector<int16_t> data((size_t)kVoiceFrames * 2);
    uint32_t x = 12345u + (uint32_t)seed * 7919u;
    for (int16_t& s : data) {
        x = x * 1664525u + 1013904223u;
        s = (int16_t)((x >> 16) / 4 - 8192);
    }
    return data;
}

void BM_TarrowMix(benchmark::State& state)
{
    Scratch();
    int voices = (int)state.range(0);
    CTarrowSoundEngine engine;
    if (engine.Init(0, kRate, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 0) != TARROW_OK) {
        state.SkipWithError("no null PCM");
        return;
    }
    CTarrowSoundFormat f;
    TE_MakeSoundFormat(kRate, 16, 2, &f);
    std::vector<CTarrowSoundBuffer*> list;
    for (int i = 0; i < voices; ++i) {
        std::vector<int16_t> data = VoiceData(i);
        CTarrowSoundBuffer* v = new CTarrowSoundBuffer();
        v->Create(&engine, &f, (uint32_t)data.size() * 2, 0);
        uint8_t* p;
        uint32_t n;
        v->Lock(0, 0, &p, &n, 1);
        memcpy(p, data.data(), n);
        v->Unlock(p, n);
        v->SetVolume(-(i % 4) * 300);
        v->SetPan((i % 3 - 1) * 500);
        v->SetPosition(i * 4000);
        v->Play(1);
        list.push_back(v);
    }
    int passes = kSeconds * kRate / engine.GetPeriodFrames();
    for (auto _ : state) {
        for (int i = 0; i < passes; ++i) engine.Mix();
    }
    double audio = (double)passes * engine.GetPeriodFrames() / kRate;
    // Seconds of processor per second of audio, per voice.
    state.counters["core_fraction"] =
        benchmark::Counter(audio, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["core_fraction_per_voice"] = benchmark::Counter(
        audio * voices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    for (CTarrowSoundBuffer* v : list) {
        v->Release();
        delete v;
    }
    engine.Shutdown();
}
BENCHMARK(BM_TarrowMix)->Arg(1)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);

// The same voices through SDL: one SDL_MixAudioFormat per voice and period
// into a 16-bit stereo period, as an SDL audio callback would.
void BM_SDLMix(benchmark::State& state)
{
    int voices = (int)state.range(0);
    const int frames = 2096;
    std::vector<std::vector<int16_t>> data;
    for (int i = 0; i < voices; ++i) data.push_back(VoiceData(i));
    std::vector<size_t> positions(voices);
    for (int i = 0; i < voices; ++i) positions[i] = (size_t)i * 2000;
    std::vector<int16_t> out((size_t)frames * 2);
    int passes = kSeconds * kRate / frames;
    for (auto _ : state) {
        for (int p = 0; p < passes; ++p) {
            memset(out.data(), 0, out.size() * 2);
            for (int i = 0; i < voices; ++i) {
                size_t total = data[i].size() / 2;
                size_t at = positions[i];
                int left = frames;
                uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
                while (left > 0) {
                    int chunk = (int)std::min<size_t>((size_t)left, total - at);
                    SDL_MixAudioFormat(dst, reinterpret_cast<const uint8_t*>(&data[i][at * 2]), AUDIO_S16LSB,
                                       (Uint32)chunk * 4, SDL_MIX_MAXVOLUME - (i % 4) * 8);
                    dst += chunk * 4;
                    left -= chunk;
                    at = (at + chunk) % total;
                }
                positions[i] = at;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    double audio = (double)passes * frames / kRate;
    state.counters["core_fraction"] =
        benchmark::Counter(audio, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["core_fraction_per_voice"] = benchmark::Counter(
        audio * voices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SDLMix)->Arg(1)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
