#ifndef TARROW_TARROWSOUND_TARROWSOUNDENGINE_H
#define TARROW_TARROWSOUND_TARROWSOUNDENGINE_H

#include <atomic>

#include "TarrowSound/TarrowSoundBuffer.h"
#include "TarrowSound/TarrowSoundFormat.h"
#include "core/TarrowCriticalSection.h"
#include "core/TarrowPtrList.h"
#include "core/TarrowThread.h"

typedef struct _snd_pcm snd_pcm_t;
typedef struct _snd_pcm_hw_params snd_pcm_hw_params_t;

enum {
    TARROW_SOUNDENGINE_NO_THREAD = 4   // Init flag: no mixing thread, one pass per Update
};

// The sound output: opens the ALSA PCM "default" in the nearest of twelve
// formats (stereo before mono, 16 before 8 bits, 44100, 22050, 11025 Hz),
// and mixes every playing voice in software into one period per pass, on
// its own thread. Volumes and pans are hundredths of a decibel (0 full,
// -10000 silent).
//
// The voice and notification lists change under the process-wide critical
// section, which the mixing thread holds for the voice loop of a pass and
// for polling the notification buffers.
class CTarrowSoundEngine : private ITarrowThread {
public:
    CTarrowSoundEngine();
    ~CTarrowSoundEngine() override;

    // A new engine reported to the allocation hook; null without memory.
    static CTarrowSoundEngine* Create();

    // The window is kept, not used. bufferBytes 0 picks a period of about
    // 1/24 s. 1, 2 (no master buffer, or a rate, bits or channels of 0 or
    // below, or so far from every candidate that none scores under 10000),
    // 7, 9 (ALSA) or 11 (no format).
    TarrowResult Init(unsigned long window, int rate, int bits, int channels, int reserved, int flags,
                      int bufferBytes);
    TarrowResult OpenDevice(CTarrowSoundFormat* format, int bufferBytes);
    void CloseDevice();
    // Stops the thread, closes the device, empties the lists.
    void Shutdown();

    // Clamped to -10000..0.
    TarrowResult SetVolume(int value);
    int GetVolume() const;
    // While muted every pass writes silence.
    void SetMute(int flag);
    int IsMuted() const { return muted.load(); }
    void SetPan(int value) { master.SetPan(value); }
    int GetPan() const { return master.GetPan(); }
    // Pausing or resuming stops every voice.
    void SetPause(int flag);
    int IsPaused() const { return paused.load(); }

    // 2 for null; 0 when already registered.
    TarrowResult AddVoice(CTarrowSoundBuffer* buffer);
    // 2 for null; 8 when not registered.
    TarrowResult RemoveVoice(CTarrowSoundBuffer* buffer);
    TarrowResult AddNotifyBuffer(CTarrowSoundBuffer* buffer);
    TarrowResult RemoveNotifyBuffer(CTarrowSoundBuffer* buffer);

    // With TARROW_SOUNDENGINE_NO_THREAD: one pass (mix, write, poll).
    virtual void Update();
    // One pass whatever the flags.
    TarrowResult MixOnce();
    // Mixes the voices into one period and writes it: 1, 3 without a mix
    // buffer, 1000 when the master buffer is locked.
    TarrowResult Mix();

    int GetStreamBufferBytes() const;
    const CTarrowSoundFormat& GetFormat() const { return format; }
    CTarrowSoundBuffer* GetMaster() { return &master; }
    int GetPeriodFrames() const { return periodFrames; }
    int GetPeriodBytes() const { return periodBytes; }
    int GetVoiceCount() const { return voices.count; }
    int GetNotifyBufferCount() const { return notifyBuffers.count; }
    int HasDevice() const { return pcm != nullptr; }
    int IsMixing() const { return IsRunning(); }
    // 1 on the mixing thread while it holds the lock for a pass or a poll
    // (notification callbacks run then).
    static int HoldsLock();
    // Next notification id; the caller holds the lock.
    int NextNotificationId() { return ++notificationCounter; }

    // Candidate formats (new CTarrowSoundFormat records) in the order tried.
    static void EnumFormats(CTarrowPtrList* list);
    static void FreeFormats(CTarrowPtrList* list);
    static TarrowResult AddFormat(CTarrowPtrList* list, int rate, int bits, int channels);
    // Device names (new CTarrowString records).
    static void EnumDevices(CTarrowPtrList* list);
    static void FreeDevices(CTarrowPtrList* list);

private:
    void Run() override;
    int EnterLock();
    void LeaveLock(int entered);
    void PollNotifyBuffers();
    int MixVoice(CTarrowSoundBuffer* voice, uint32_t outputRate);
    void ApplyDevicePause();
    void ResetState();

    CTarrowSoundBuffer master;
    unsigned long window;
    CTarrowSoundFormat format;
    int notificationCounter;
    CTarrowPtrList voices;          // CTarrowSoundBuffer*, not owned
    CTarrowPtrList notifyBuffers;   // CTarrowSoundBuffer*, not owned
    std::atomic<int> paused;
    CTarrowCriticalSection lock;
    std::atomic<int> muted;
    std::atomic<int> shadowVolume;
    int32_t* mixBuffer;
    int periodBytes;
    int mixSamples;
    int mixBytes;
    int flags;
    snd_pcm_t* pcm;
    snd_pcm_hw_params_t* hwParams;
    int periodFrames;
    int devicePaused;               // pause state last given to the device
};

// The engine's lock for a change the mixing thread reads, held for the
// object's life; a thread that already holds it for a pass or a poll (a
// notification callback) goes on without entering again.
class CTarrowSoundLock {
public:
    CTarrowSoundLock() : entered(!CTarrowSoundEngine::HoldsLock() && section.Enter() == TARROW_OK) {}
    ~CTarrowSoundLock() { if (entered) section.Leave(); }
    CTarrowSoundLock(const CTarrowSoundLock&) = delete;
    CTarrowSoundLock& operator=(const CTarrowSoundLock&) = delete;

private:
    CTarrowCriticalSection section;
    bool entered;
};

#endif
