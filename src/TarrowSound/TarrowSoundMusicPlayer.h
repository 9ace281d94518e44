#ifndef TARROW_TARROWSOUND_TARROWSOUNDMUSICPLAYER_H
#define TARROW_TARROWSOUND_TARROWSOUNDMUSICPLAYER_H

#include "core/TarrowRunnable.h"
#include "core/TarrowTypes.h"

class CTarrowString;
class ITarrowApplication;

typedef struct _GstElement GstElement;

// Adds a runnable to an application's per-frame list, or removes it.
typedef void (*TarrowRunnableHook)(ITarrowApplication* application, ITarrowRunnable* runnable);

// Streams one MP3 file through a GStreamer pipeline (file source, MPEG
// audio parser, MP3 decoder, audio sink), apart from the mixing engine.
// Volumes are hundredths of a decibel, -10000 silent to 0 full, mapped
// linearly onto the sink's "volume" (1.0 full). Once loaded the player is a
// per-frame runnable of its application: Update advances fades and restarts
// a looping stream after its end. Everything runs on the main thread.
class CTarrowSoundMusicPlayer : public ITarrowRunnable {
public:
    enum { NOT_LOADED = 0, STOPPED = 1, PLAYING = 2, PAUSED = 3 };

    CTarrowSoundMusicPlayer();
    ~CTarrowSoundMusicPlayer() override;

    // Registers with the application and builds the pipeline. 4 when the
    // pipeline or an element cannot be made (the player stays registered).
    TarrowResult Load(ITarrowApplication* application, const CTarrowString& path);
    // 3 when not loaded. Playing already: nothing, the loop flag is kept.
    TarrowResult Play(int loop);
    TarrowResult Pause();
    TarrowResult Stop();
    // Unregisters, restores the volume the player had at load, frees the pipeline.
    void Unload();

    // Clamped to -10000..0; while muted kept until unmuted.
    void SetVolume(int volume);
    // The fade's target while one runs; the kept volume while muted.
    int GetVolume();
    void SetMute(int flag);
    int IsMuted() const { return muted; }
    // From silence to the current volume, or from it to silence (which then
    // pauses and restores the volume), in the given time. Only one at a time.
    void FadeIn(float seconds);
    void FadeOut(float seconds);
    int IsFading() const { return fadeRate != 0; }
    void SetLoop(int flag);
    int GetLoop() const { return loop; }
    void Seek(float seconds);
    // Seconds, 0 when unknown.
    float GetPosition();
    float GetDuration();
    // While playing: 1 once the end of the stream has been seen; the call
    // that takes the end-of-stream message still returns 0.
    int IsAtEnd();
    int GetState() const { return state; }

    void Update(float step) override;

    // The sink's volume property (0 without one) and the elements chosen.
    double GetSinkVolume() const;
    const char* GetSinkName() const { return sinkName; }
    const char* GetDecoderName() const { return decoderName; }

    // The application module installs these: the sound module does not
    // know the application class, only how to be registered with it.
    static void SetRunnableHooks(TarrowRunnableHook add, TarrowRunnableHook remove);

private:
    CTarrowSoundMusicPlayer(const CTarrowSoundMusicPlayer&) = delete;
    CTarrowSoundMusicPlayer& operator=(const CTarrowSoundMusicPlayer&) = delete;

    TarrowResult BuildPipeline(const CTarrowString& path);
    void ReleasePipeline();
    void SetSinkVolume(double value);
    void SeekToStart();

    GstElement* pipeline;
    GstElement* sink;               // the element carrying "volume"
    ITarrowApplication* application;
    int state;
    int loadVolume;
    int muted;
    int shadowVolume;
    int fadeTarget;
    float fadeCurrent;
    float fadeRate;
    int endSeen;
    int loop;
    const char* sinkName;
    const char* decoderName;
};

#endif
