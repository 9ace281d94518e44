#ifndef TARROW_TARROWSOUND_TARROWSOUNDBUFFER_H
#define TARROW_TARROWSOUND_TARROWSOUNDBUFFER_H

#include <atomic>

#include "TarrowSound/ITarrowSoundNotifyHandler.h"
#include "TarrowSound/TarrowSound3DParams.h"
#include "TarrowSound/TarrowSoundFormat.h"

class CTarrowSoundEngine;

enum {
    TARROW_SOUNDBUFFER_3D = 1,       // placed in 3D space
    TARROW_SOUNDBUFFER_NOTIFY = 2    // polled by the engine after each pass
};

// One voice of the mixer: PCM data in a known format with its own playing
// and loop flags, byte position, volume and pan (hundredths of a decibel),
// playback rate and optional 3D placement. A voice either owns its data or
// shares the data of the voice it was duplicated from.
//
// The state fields are written by the main thread and read (position and
// playing also written) by the mixing thread; they are atomic. The rate and
// the 3D placement change under the engine's lock.
class CTarrowSoundBuffer : public ITarrowSoundNotifyHandler {
public:
    CTarrowSoundBuffer();
    ~CTarrowSoundBuffer() override;   // frees nothing; call Release first

    // Null format takes the output format of the engine's master buffer. The
    // data starts silent.
    // Registers the voice with the engine. 2 without an engine, 7 without
    // memory, 0 when already registered.
    TarrowResult Create(CTarrowSoundEngine* engine, const CTarrowSoundFormat* format, uint32_t size, int flags);
    // A voice playing other's data independently, from position 0.
    TarrowResult Duplicate(CTarrowSoundBuffer* other);
    // Unregisters the voice, deletes its notifications and frees owned data.
    void Release();

    // 2 for a null out argument, 1000 when already locked (outs set to 0).
    TarrowResult Lock(uint32_t offset, uint32_t length, uint8_t** data, uint32_t* bytes, int whole);
    void Unlock(void* data, uint32_t bytes);
    TarrowResult FillSilence();

    TarrowResult Play(int loop);
    TarrowResult Stop();
    int IsPlaying() const { return playing.load(std::memory_order_relaxed); }
    int IsLooping() const { return loop.load(std::memory_order_relaxed); }
    int IsLocked() const { return locked.load(); }
    int IsShared() const { return shared; }

    // Clamped to 0 .. size - 1.
    TarrowResult SetPosition(int offset);
    int GetPosition() const { return position.load(std::memory_order_relaxed); }
    TarrowResult SetVolume(int value) { volume.store(value, std::memory_order_relaxed); return TARROW_OK; }
    int GetVolume() const { return volume.load(std::memory_order_relaxed); }
    TarrowResult SetPan(int value) { pan.store(value, std::memory_order_relaxed); return TARROW_OK; }
    int GetPan() const { return pan.load(std::memory_order_relaxed); }
    TarrowResult SetFrequency(uint32_t hz);
    uint32_t GetFrequency() const;

    const CTarrowSoundFormat& GetFormat() const { return format; }
    uint32_t GetSize() const { return size; }
    int GetFlags() const { return flags; }
    CTarrowSoundEngine* GetEngine() const { return engine; }

    // Null sets the defaults.
    TarrowResult Set3DParams(const TarrowSound3DParams* params);
    void Get3DParams(TarrowSound3DParams* out) const;
    // Matrices are 16 floats laid out as CTarrowMatrix4 (row by row, translation in 3, 7, 11).
    // The position is the source's translation minus the listener's; the
    // velocity difference is turned by the listener's matrix.
    TarrowResult Set3DPosition(const CTarrowVector3* sourceVelocity, const float* sourceMatrix,
                               const CTarrowVector3* listenerVelocity, const float* listenerMatrix);
    TarrowResult Reset3D();

    TarrowResult Poll() override;

    // For the mixer, which holds the engine's lock.
    const TarrowSound3DParams& Params3D() const { return params3D; }
    uint8_t* Data() const { return data; }
    void SetPlayingFromMixer(int value) { playing.store(value, std::memory_order_relaxed); }
    void SetPositionFromMixer(int value) { position.store(value, std::memory_order_relaxed); }

private:
    CTarrowSoundBuffer(const CTarrowSoundBuffer&) = delete;
    CTarrowSoundBuffer& operator=(const CTarrowSoundBuffer&) = delete;

    TarrowResult Register();

    uint8_t* data;
    CTarrowSoundFormat format;
    uint32_t size;
    int flags;
    int lastPlaying;
    TarrowSound3DParams params3D;
    std::atomic<int> playing;
    std::atomic<int> pan;
    std::atomic<int> volume;
    std::atomic<int> position;
    std::atomic<int> loop;
    std::atomic<int> locked;
    int shared;
};

#endif
