#ifndef TARROW_TARROWSOUND_ITARROWSOUNDSOURCE_H
#define TARROW_TARROWSOUND_ITARROWSOUNDSOURCE_H

#include "TarrowSound/TarrowSound3DParams.h"
#include "TarrowSound/TarrowSoundFormat.h"
#include "core/TarrowID.h"
#include "core/TarrowPtrList.h"

class CTarrowSoundBuffer;

enum {
    TARROW_SOUND_ANY_VOICE = 8   // Play, Restart: take the first idle voice
};

// A playable sound: PCM held by one or more voices registered with the
// sound engine. Voice 0 owns the data, the others share it, so the sound
// can play several times at once. A voice argument indexes the voices.
// Volumes and pans are hundredths of a decibel.
class ITarrowSoundSource : public CTarrowID {
public:
    ITarrowSoundSource() : size(0) {}
    // Frees the list only; owners call ReleaseVoices (Unload) first.
    ~ITarrowSoundSource() override {}

    virtual TarrowResult Play(int loop, int voice, int flags) = 0;
    // Stops and rewinds. 3 for a voice out of range.
    virtual TarrowResult Stop(int voice) = 0;
    // Stops, keeping the position.
    virtual TarrowResult Pause(int voice) = 0;
    virtual int IsPlaying(int voice) = 0;
    virtual TarrowResult SetPosition(int bytes, int voice) = 0;
    virtual int GetPosition(int voice) = 0;
    virtual TarrowResult Prefetch(int bytes) = 0;
    virtual int GetPendingBytes(int voice) = 0;
    virtual TarrowResult Restart(int loop, int voice, int flags);
    virtual const CTarrowSoundFormat& GetFormat() const { return format; }
    virtual uint32_t GetSize() const { return size; }
    virtual int GetLastVoice() const { return voices.count > 0 ? voices.count - 1 : 0; }
    // Clamped to -10000..10000.
    virtual TarrowResult SetPan(int pan, int voice);
    // Clamped to -10000..0.
    virtual TarrowResult SetVolume(int volume, int voice);
    // Clamped to 1000..88200 Hz.
    virtual TarrowResult SetFrequency(uint32_t hz, int voice);
    virtual int GetPan(int voice) const;
    virtual int GetVolume(int voice) const;
    virtual uint32_t GetFrequency(int voice) const;
    virtual CTarrowSoundBuffer* GetVoice(int index) const;

    // Releases and deletes every voice, the sharing voices before the owner.
    void ReleaseVoices();
    TarrowResult Set3DParams(const TarrowSound3DParams* params, int voice);
    TarrowResult Set3DPosition(const CTarrowVector3* sourceVelocity, const float* sourceMatrix,
                               const CTarrowVector3* listenerVelocity, const float* listenerMatrix, int voice);
    int GetVoiceCount() const { return voices.count; }

    CTarrowSoundFormat format;
    CTarrowPtrList voices;   // CTarrowSoundBuffer*, owned
    uint32_t size;

private:
    ITarrowSoundSource(const ITarrowSoundSource&) = delete;
    ITarrowSoundSource& operator=(const ITarrowSoundSource&) = delete;
};

#endif
