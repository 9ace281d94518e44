// Feeds arbitrary bytes to the sound loaders (RIFF WAVE, IMA ADPCM, Ogg
// Vorbis), then mixes what loaded for one pass on a null ALSA device.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "TarrowSound/TarrowSoundEngine.h"
#include "TarrowSound/TarrowSoundWave.h"

namespace {

CTarrowSoundEngine* g_engine = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // "default" of this process is a null PCM.
    std::string path = "/tmp/tarrow-fuzz-asound-" + std::to_string(getpid()) + ".conf";
    FILE* f = fopen(path.c_str(), "w");
    if (f) {
        fputs("pcm.!default { type null }\n", f);
        fclose(f);
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    }
    g_engine = new CTarrowSoundEngine();
    if (g_engine->Init(0, 44100, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 1024) != TARROW_OK) {
        // Loading needs no device; mixing is then skipped.
        g_engine->Shutdown();
    }
    if (f) unlink(path.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    CTarrowSoundWave wave;
    TarrowResult result = wave.LoadFromMemory(g_engine, data, (uint32_t)size, 0, 1);
    if (result == TARROW_OK) {
        wave.Play(1, 0, 0);
        wave.SetFrequency(size & 1 ? 88200 : 1000, 1);
        wave.Play(0, 1, 0);
        g_engine->MixOnce();
        if (wave.GetVoiceCount() != 2) abort();
    } else if (wave.GetVoiceCount() != 0 || g_engine->GetVoiceCount() != 0) {
        abort();
    }
    wave.Unload();
    return 0;
}
