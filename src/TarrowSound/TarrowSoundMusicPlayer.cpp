/*
 * Drives one GStreamer pipeline per player and keeps play state, volume, mute, fade and loop flags
 * beside it. Load builds the pipeline and registers the player with the application through two
 * hooks shared by the players; Update, called per frame, then moves a fade on and restarts a
 * looping stream. BuildPipeline picks the elements at run time and leaves in sink the one whose
 * volume can be set, which the volume, mute and fade methods write to. Play, Pause and Stop return
 * an error until a Load has succeeded.
 */
#include "TarrowSound/TarrowSoundMusicPlayer.h"

#include <gst/gst.h>
#include <math.h>
#include <string.h>

#include "TarrowSound/TarrowSoundFormat.h"
#include "core/TarrowString.h"

namespace {

// Shared by the players, so that gst_init runs once, when the first of them is constructed.
bool g_initialised = false;
// Either hook may be null; Load and Unload then skip that step.
TarrowRunnableHook g_add = nullptr;
TarrowRunnableHook g_remove = nullptr;

// The first factory of the list that this machine has.
GstElement* MakeFirst(const char* const* names, const char** chosen)
{
    for (; *names; ++names) {
        GstElement* e = gst_element_factory_make(*names, nullptr);
        if (e) {
            if (chosen) *chosen = *names;
            return e;
        }
    }
    return nullptr;
}

// A sink that can open its device: the sound server's, then ALSA's.
GstElement* MakeDeviceSink(const char** chosen)
{
    static const char* const names[] = {"pulsesink", "alsasink"};
    for (const char* name : names) {
        GstElement* e = gst_element_factory_make(name, nullptr);
        if (!e) continue;
        // Going to READY makes the sink open its device, so a factory that exists but has no
        // usable device is passed over here instead of failing at Play.
        if (gst_element_set_state(e, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
            gst_element_set_state(e, GST_STATE_NULL);
            *chosen = name;
            return e;
        }
        // An element has to be back in NULL before its last reference is dropped.
        gst_element_set_state(e, GST_STATE_NULL);
        gst_object_unref(e);
    }
    return nullptr;
}

// A volume of -10000..0 on the sink's linear scale, 0.0..1.0.
double SinkVolumeOf(int volume)
{
    // -10000 gives 0.0, -2500 gives 0.75 and 0 gives 1.0; the result keeps to that range only for
    // a volume already clamped.
    return (volume + 10000) / 10000.0;
}

bool HasVolume(GstElement* e)
{
    // False for a null element too, so volume calls without a pipeline do nothing.
    return e && g_object_class_find_property(G_OBJECT_GET_CLASS(e), "volume") != nullptr;
}

}  // namespace

void CTarrowSoundMusicPlayer::SetRunnableHooks(TarrowRunnableHook add, TarrowRunnableHook remove)
{
    g_add = add;
    g_remove = remove;
}

CTarrowSoundMusicPlayer::CTarrowSoundMusicPlayer()
    : pipeline(nullptr), sink(nullptr), application(nullptr), state(NOT_LOADED), loadVolume(0), muted(0),
      shadowVolume(0), fadeTarget(0), fadeCurrent(0), fadeRate(0), endSeen(0), loop(0), sinkName(""),
      decoderName("")
{
    if (!g_initialised) {
        gst_init(nullptr, nullptr);
        g_initialised = true;
    }
}

CTarrowSoundMusicPlayer::~CTarrowSoundMusicPlayer()
{
    // Owners unload first; a pipeline left over is still freed.
    ReleasePipeline();
}

TarrowResult CTarrowSoundMusicPlayer::BuildPipeline(const CTarrowString& path)
{
    static const char* const parsers[] = {"mp3parse", "mpegaudioparse", nullptr};
    static const char* const decoders[] = {"nokiamp3dec", "mad", "mpg123audiodec", "avdec_mp3", nullptr};
    pipeline = gst_pipeline_new(nullptr);
    if (!pipeline) return TARROW_ERR_FORMAT;
    GstElement* source = gst_element_factory_make("filesrc", "file-source");
    GstElement* parser = MakeFirst(parsers, nullptr);
    GstElement* decoder = MakeFirst(decoders, &decoderName);
    GstElement* output = MakeDeviceSink(&sinkName);
    GstElement* convert = nullptr;
    GstElement* volume = nullptr;
    if (!output) {
        // No sound server and no ALSA sink: a sink that keeps the stream's
        // pace against the clock, with the volume in front of it.
        output = gst_element_factory_make("fakesink", nullptr);
        if (output) g_object_set(output, "sync", TRUE, NULL);
        sinkName = "fakesink";
    }
    // A sink without a volume property gets a volume element in front, and audioconvert ahead of
    // that to match the decoder's sample format to it.
    if (output && !HasVolume(output)) {
        convert = gst_element_factory_make("audioconvert", nullptr);
        volume = gst_element_factory_make("volume", nullptr);
    }
    bool complete = source && parser && decoder && output && (HasVolume(output) || (convert && volume));
    if (!complete) {
        // Nothing has been added to the pipeline yet, so it owns none of these and each is
        // released by hand. After gst_bin_add_many, releasing the pipeline covers them.
        GstElement* made[] = {source, parser, decoder, output, convert, volume};
        for (GstElement* e : made)
            if (e) gst_object_unref(e);
        gst_object_unref(pipeline);
        pipeline = nullptr;
        return TARROW_ERR_FORMAT;
    }
    int length = path.GetLength();
    char* location = new char[length + 1];
    path.ToChars(location);
    // filesrc keeps its own copy of the path, so the buffer can go right away.
    g_object_set(source, "location", location, NULL);
    delete[] location;

    gst_bin_add_many(GST_BIN(pipeline), source, parser, decoder, output, NULL);
    if (volume) {
        gst_bin_add_many(GST_BIN(pipeline), convert, volume, NULL);
        gst_element_link_many(source, parser, decoder, convert, volume, output, NULL);
        // A borrowed pointer: the pipeline owns the element, so ReleasePipeline clears both
        // together.
        sink = volume;
    } else {
        gst_element_link_many(source, parser, decoder, output, NULL);
        sink = output;
    }
    return TARROW_OK;
}

void CTarrowSoundMusicPlayer::ReleasePipeline()
{
    if (pipeline) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    pipeline = nullptr;
    sink = nullptr;
}

TarrowResult CTarrowSoundMusicPlayer::Load(ITarrowApplication* app, const CTarrowString& path)
{
    // Loading again for the same application keeps the one registration; a different application
    // takes the player over from the former one.
    if (application != app) {
        if (application && g_remove) g_remove(application, this);
        application = app;
        if (application && g_add) g_add(application, this);
    }
    endSeen = 0;
    loop = 0;
    if (pipeline) {
        ReleasePipeline();
        // If the build below fails, the player stays unloaded and Play returns TARROW_ERR_EMPTY.
        state = NOT_LOADED;
    }
    TarrowResult result = BuildPipeline(path);
    if (result != TARROW_OK) return result;
    loadVolume = GetVolume();
    state = STOPPED;
    return TARROW_OK;
}

TarrowResult CTarrowSoundMusicPlayer::Play(int looping)
{
    if (state == NOT_LOADED) return TARROW_ERR_EMPTY;
    if (state == PLAYING) return TARROW_OK;
    endSeen = 0;
    // Looping is done by Update, which the application drives, so the flag is not taken without
    // one.
    if (application) loop = looping;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    state = PLAYING;
    return TARROW_OK;
}

TarrowResult CTarrowSoundMusicPlayer::Pause()
{
    if (state == NOT_LOADED) return TARROW_ERR_EMPTY;
    if (state == PLAYING) {
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        state = PAUSED;
    }
    return TARROW_OK;
}

TarrowResult CTarrowSoundMusicPlayer::Stop()
{
    if (state == NOT_LOADED) return TARROW_ERR_EMPTY;
    if (state != STOPPED) {
        endSeen = 0;
        // NULL drops the stream position and, by the pipeline's default, flushes its bus, so an
        // old end-of-stream message cannot reach the next Play.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        state = STOPPED;
    }
    return TARROW_OK;
}

void CTarrowSoundMusicPlayer::Unload()
{
    if (application && g_remove) g_remove(application, this);
    application = nullptr;
    if (pipeline && state != NOT_LOADED) {
        Stop();
        SetVolume(loadVolume);
    }
    ReleasePipeline();
    state = NOT_LOADED;
    fadeTarget = 0;
    fadeCurrent = 0;
    fadeRate = 0;
    endSeen = 0;
    loop = 0;
}

void CTarrowSoundMusicPlayer::SetSinkVolume(double value)
{
    if (HasVolume(sink)) g_object_set(sink, "volume", value, NULL);
}

double CTarrowSoundMusicPlayer::GetSinkVolume() const
{
    double value = 0;
    if (HasVolume(sink)) g_object_get(sink, "volume", &value, NULL);
    return value;
}

void CTarrowSoundMusicPlayer::SetVolume(int volume)
{
    if (state == NOT_LOADED) return;
    volume = TE_ClampSoundVolume(volume);
    if (muted)
        shadowVolume = volume;
    else
        SetSinkVolume(SinkVolumeOf(volume));
}

int CTarrowSoundMusicPlayer::GetVolume()
{
    if (state == NOT_LOADED) return 0;
    // A running fade comes first because the sink or shadowVolume then holds a passing level, not
    // the one to return to.
    if (fadeRate != 0) return fadeTarget;
    if (muted) return shadowVolume;
    if (!HasVolume(sink)) return 0;
    // Rounded: a truncated read-back loses one step on every store.
    return (int)lround((GetSinkVolume() - 1.0) * 10000.0);
}

void CTarrowSoundMusicPlayer::SetMute(int flag)
{
    int on = flag ? 1 : 0;
    // Repeats are ignored: a second unmute would push an old shadowVolume over a volume set since
    // the first.
    if (on == muted || state == NOT_LOADED) return;
    if (on) {
        // Read before muted is set, because GetVolume returns shadowVolume itself from then on.
        shadowVolume = GetVolume();
        muted = 1;
        SetSinkVolume(0.0);
    } else {
        muted = 0;
        SetSinkVolume(SinkVolumeOf(shadowVolume));
    }
}

void CTarrowSoundMusicPlayer::FadeIn(float seconds)
{
    // Zero seconds is refused because the rate below divides by it.
    if (!application || fadeRate != 0 || seconds == 0) return;
    // The target has to be read before the sink is silenced, or the fade would aim at -10000.
    fadeTarget = GetVolume();
    fadeCurrent = -10000;
    if (state != NOT_LOADED) {
        if (muted)
            shadowVolume = -10000;
        else
            SetSinkVolume(0.0);
    }
    // Hundredths of a decibel per second: a target of -2000 over 4 seconds gives 8000 / 4 = 2000,
    // so an Update of 0.5 adds 1000.
    fadeRate = (fadeTarget + 10000) / seconds;
}

void CTarrowSoundMusicPlayer::FadeOut(float seconds)
{
    if (!application || fadeRate != 0 || seconds == 0) return;
    fadeTarget = GetVolume();
    fadeCurrent = (float)fadeTarget;
    // The negative sign makes Update count down: from 0 over 2 seconds the rate is -5000.
    // fadeTarget keeps the starting volume, which Update puts back at the end.
    fadeRate = (fadeTarget + 10000) / -seconds;
}

void CTarrowSoundMusicPlayer::SetLoop(int flag)
{
    if (application) loop = flag;
}

void CTarrowSoundMusicPlayer::Seek(float seconds)
{
    if (state == NOT_LOADED) return;
    endSeen = 0;
    // 1.5 seconds becomes 1500000000 ns. The flush discards data already queued, so the jump is
    // heard at once.
    gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                            (gint64)((double)seconds * 1000000000.0));
}

void CTarrowSoundMusicPlayer::SeekToStart()
{
    gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
}

float CTarrowSoundMusicPlayer::GetPosition()
{
    gint64 ns = 0;
    if (state == NOT_LOADED || !gst_element_query_position(pipeline, GST_FORMAT_TIME, &ns)) return 0;
    // Cut to whole milliseconds first: 1234567890 ns gives 1234, then 1.234 seconds.
    return (float)((ns / 1000000) / 1000.0);
}

float CTarrowSoundMusicPlayer::GetDuration()
{
    gint64 ns = 0;
    if (state == NOT_LOADED || !gst_element_query_duration(pipeline, GST_FORMAT_TIME, &ns)) return 0;
    return (float)((ns / 1000000) / 1000.0);
}

int CTarrowSoundMusicPlayer::IsAtEnd()
{
    if (state != PLAYING) return 0;
    if (endSeen) return 1;
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    if (!bus) return 0;
    if (gst_bus_have_pending(bus)) {
        // Popping with a filter also discards the other messages queued ahead of the end-of-stream
        // one.
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_EOS);
        if (message) {
            // Remembered because the message is now gone from the bus; a looping stream therefore
            // restarts one Update later.
            endSeen = 1;
            gst_message_unref(message);
        }
    }
    gst_object_unref(bus);
    return 0;
}

void CTarrowSoundMusicPlayer::Update(float step)
{
    if (fadeRate != 0) {
        fadeCurrent += fadeRate * step;
        // The test is strict, so a fade-out that lands on exactly -10000 ends on the following
        // step. A fade-in starts at -10000 and rises, so it ends in the next branch.
        if (fadeCurrent < -10000) {
            // A fade-out ended: paused at the former volume.
            fadeCurrent = 0;
            fadeRate = 0;
            if (state != NOT_LOADED) {
                // Pausing comes before the volume is restored, or the stream would be heard again
                // at its former level.
                if (state == PLAYING) Pause();
                SetVolume(fadeTarget);
            }
        } else if (fadeCurrent > fadeTarget) {
            fadeCurrent = 0;
            fadeRate = 0;
            if (state != NOT_LOADED) SetVolume(fadeTarget);
        } else if (state != NOT_LOADED) {
            SetVolume((int)fadeCurrent);
        }
    }
    if (loop && IsAtEnd()) {
        // The end was seen while playing: Stop leaves the player stopped.
        Stop();
        SeekToStart();
        // Play returns at once in the PLAYING state, so it depends on the Stop above; passing loop
        // keeps the flag as it was.
        Play(loop);
    }
}
