#ifndef TARROW_TARROWSOUND_TARROWSOUNDWAVE_H
#define TARROW_TARROWSOUND_TARROWSOUNDWAVE_H

#include "TarrowSound/ITarrowSoundSource.h"

class CTarrowFile;
class CTarrowMediaPack;
class CTarrowSoundEngine;
class CTarrowString;

// A sound decoded whole into memory from RIFF WAVE (PCM, IMA ADPCM) or Ogg
// Vorbis data, recognised by its first bytes ("RIFF", "OggS"). Loading
// makes voice 0 and extraVoices duplicates. After any failed load the sound
// holds no voices.
class CTarrowSoundWave : public ITarrowSoundSource {
public:
    // 2 without a pack, 8 for no such entry, 9 for undecodable data.
    TarrowResult LoadFromPack(CTarrowSoundEngine* engine, CTarrowMediaPack* pack, const CTarrowString& name, int index,
                              int bufferFlags, int extraVoices);
    // 10 when the file cannot be opened.
    TarrowResult LoadFromFile(CTarrowSoundEngine* engine, const CTarrowString& path, int bufferFlags,
                              int extraVoices);
    // 2 for a null block or size 0. The block is read, not kept.
    TarrowResult LoadFromMemory(CTarrowSoundEngine* engine, const void* data, uint32_t size, int bufferFlags,
                                int extraVoices);
    // A silent sound of that format and size.
    TarrowResult CreateEmpty(CTarrowSoundEngine* engine, const CTarrowSoundFormat* format, uint32_t size,
                             int bufferFlags, int extraVoices);
    // size bytes from the stream's position; 2 for fewer than 4 bytes, 9 for
    // anything that is not RIFF WAVE or Ogg or does not decode.
    TarrowResult LoadStream(CTarrowSoundEngine* engine, CTarrowFile* stream, uint32_t size, int bufferFlags);
    TarrowResult AddVoices(int count);
    void Unload() { ReleaseVoices(); }

    // The decoders: each appends one voice.
    TarrowResult LoadWave(CTarrowSoundEngine* engine, CTarrowFile* stream, uint32_t size, int bufferFlags);
    TarrowResult LoadOggVorbis(CTarrowSoundEngine* engine, CTarrowFile* stream, uint32_t size, int bufferFlags);

    // With TARROW_SOUND_ANY_VOICE the first idle voice plays (8 when none is
    // idle); otherwise the voice continues from its position (2 out of range).
    TarrowResult Play(int loop, int voice, int flags) override;
    TarrowResult Stop(int voice) override;
    TarrowResult Pause(int voice) override;
    int IsPlaying(int voice) override;
    TarrowResult SetPosition(int bytes, int voice) override;
    int GetPosition(int voice) override;
    TarrowResult Prefetch(int) override { return TARROW_ERR_UNSUPPORTED; }
    int GetPendingBytes(int) override { return 0; }
    // Rewinds, then plays.
    TarrowResult Restart(int loop, int voice, int flags) override;

private:
    // A new voice reported to the allocation hook; null without memory.
    static CTarrowSoundBuffer* NewVoice();
    TarrowResult AppendVoice(CTarrowSoundBuffer* voice);
    CTarrowSoundBuffer* FirstIdle() const;
};

#endif
