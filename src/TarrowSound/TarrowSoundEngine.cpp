/*
 * Opens the ALSA output, keeps the lists of voices and notification buffers, and drives the mixing
 * passes. Init picks a format, creates the master buffer, opens the PCM and then starts the
 * thread, unless the flags leave the passes to Update. Each pass mixes and writes one period and
 * then polls the notification buffers. List changes go through a lock that a callback on the
 * mixing thread may meet again, so a per-thread flag records who holds it. Teardown stops the
 * thread before freeing anything a pass uses.
 */
#include "TarrowSound/TarrowSoundEngine.h"

#include <alsa/asoundlib.h>
#include <new>
#include <stdlib.h>
#include <string.h>

#include "core/TarrowDebug.h"
#include "core/TarrowSleep.h"
#include "core/TarrowString.h"

namespace {

const int kCandidates[12][3] = {
    // channels, rate, bits
    {2, 44100, 16}, {2, 22050, 16}, {2, 11025, 16}, {2, 44100, 8}, {2, 22050, 8}, {2, 11025, 8},
    {1, 44100, 16}, {1, 22050, 16}, {1, 11025, 16}, {1, 44100, 8}, {1, 22050, 8}, {1, 11025, 8},
};

// Per thread, so a notification callback sees 1 and skips the lock, while other threads see 0 and
// wait for it.
thread_local int g_holdsLock = 0;

// Removes the first slot holding item: 0, or 8 when there is none.
TarrowResult RemoveFrom(CTarrowPtrList* list, const void* item)
{
    // The caller must hold the lock, as the scan and the removal have to see the same list.
    for (int i = 0; i < list->count; ++i) {
        if (list->items[i] == item) {
            list->RemoveAt(i);
            return TARROW_OK;
        }
    }
    return TARROW_ERR_NOT_FOUND;
}

// The larger of a / b and b / a; both above 0.
double Ratio(double a, double b)
{
    return a > b ? a / b : b / a;
}

}  // namespace

CTarrowSoundEngine::CTarrowSoundEngine()
    : window(0), notificationCounter(0), paused(0), muted(0), shadowVolume(0), mixBuffer(nullptr), periodBytes(0),
      mixSamples(0), mixBytes(0), flags(0), pcm(nullptr), hwParams(nullptr), periodFrames(0), devicePaused(0)
{
}

CTarrowSoundEngine* CTarrowSoundEngine::Create()
{
    CTarrowSoundEngine* engine = new (std::nothrow) CTarrowSoundEngine();
    if (engine) TE_TrackAllocation(engine, sizeof(*engine), "TarrowSound/TarrowSoundEngine", 230);
    return engine;
}

CTarrowSoundEngine::~CTarrowSoundEngine()
{
    // The thread reads the lists and buffers: it goes first.
    Stop();
    // OpenDevice creates the master before it opens the PCM, so either can exist without the other
    // and each is tested.
    if (pcm || mixBuffer || master.Data()) CloseDevice();
}

TarrowResult CTarrowSoundEngine::Init(unsigned long handle, int rate, int bits, int channels, int, int initFlags,
                                      int bufferBytes)
{
    window = handle;
    TE_MakeSoundFormat((uint32_t)rate, (uint32_t)bits, (uint32_t)channels, &format);
    flags = initFlags;
    paused = 0;
    devicePaused = 0;
    // Signs are checked here because the casts to unsigned would turn a negative value into a
    // large one that passes the zero test in OpenDevice.
    TarrowResult result =
        rate > 0 && bits > 0 && channels > 0 ? OpenDevice(&format, bufferBytes) : TARROW_ERR_ARGUMENT;
    if (result == TARROW_OK) {
        // The master buffer registered itself while being created; it is not mixed.
        {
            // The braces end the lock before Start, so the first pass need not wait for it. Voices
            // registered before Init are dropped too.
            CTarrowSoundLock held;
            voices.RemoveAll();
        }
        if (!(flags & TARROW_SOUNDENGINE_NO_THREAD)) {
            Start();
            SetPriority(252);
        }
        return result;
    }
    // OpenDevice can fail with the PCM, the hardware parameters or the master still held; this
    // releases them.
    Shutdown();
    return result;
}

void CTarrowSoundEngine::EnumFormats(CTarrowPtrList* list)
{
    if (!list) return;
    // The table holds channels first, while AddFormat takes them last. A failed add is ignored, so
    // the list can come out shorter.
    for (const int* c : kCandidates) AddFormat(list, c[1], c[2], c[0]);
}

void CTarrowSoundEngine::FreeFormats(CTarrowPtrList* list)
{
    if (!list) return;
    for (int i = 0; i < list->count; ++i) delete static_cast<CTarrowSoundFormat*>(list->items[i]);
    list->RemoveAll();
}

TarrowResult CTarrowSoundEngine::AddFormat(CTarrowPtrList* list, int rate, int bits, int channels)
{
    if (!list) return TARROW_ERR_ARGUMENT;
    CTarrowSoundFormat* record = new (std::nothrow) CTarrowSoundFormat();
    if (!record) return TARROW_ERR_MEMORY;
    TE_MakeSoundFormat((uint32_t)rate, (uint32_t)bits, (uint32_t)channels, record);
    int before = list->count;
    // A result equal to the old count means nothing was stored; no list owns the record then, so
    // it is deleted here.
    if (list->Add(record) == before) {
        delete record;
        return TARROW_ERR_MEMORY;
    }
    return TARROW_OK;
}

void CTarrowSoundEngine::EnumDevices(CTarrowPtrList* list)
{
    if (!list) return;
    CTarrowString* name = new (std::nothrow) CTarrowString("ALSA TarrowSound");
    if (!name) return;
    int before = list->count;
    if (list->Add(name) == before) delete name;
}

void CTarrowSoundEngine::FreeDevices(CTarrowPtrList* list)
{
    if (!list) return;
    for (int i = 0; i < list->count; ++i) delete static_cast<CTarrowString*>(list->items[i]);
    list->RemoveAll();
}

// fmt is both request and result: it ends up with the chosen candidate and the rate the device
// granted. After an ALSA failure the handles opened so far stay set, and the caller has to run
// CloseDevice, as Init does through Shutdown.
TarrowResult CTarrowSoundEngine::OpenDevice(CTarrowSoundFormat* fmt, int bufferBytes)
{
    // A request with a zero field cannot be scored.
    if (!fmt || !fmt->samplesPerSec || !fmt->bitsPerSample || !fmt->channels) return TARROW_ERR_ARGUMENT;
    CTarrowPtrList candidates;
    EnumFormats(&candidates);
    if (candidates.count == 0) return TARROW_ERR_BAD_FORMAT;
    double best = 10000.0;
    const CTarrowSoundFormat* chosen = nullptr;
    for (int i = 0; i < candidates.count; ++i) {
        const CTarrowSoundFormat* c = static_cast<const CTarrowSoundFormat*>(candidates.items[i]);
        // Each ratio is at least 1, so a perfect match scores 1. A request for 48000 Hz, 16 bits,
        // stereo scores about 1.09 against 44100 and 2.18 against 22050. One for 1 Hz, 1 bit, mono
        // scores at least 11025 x 8 = 88200, so nothing is chosen.
        double score = Ratio(c->samplesPerSec, fmt->samplesPerSec) * Ratio(c->bitsPerSample, fmt->bitsPerSample) *
                       Ratio(c->channels, fmt->channels);
        // Strictly less, so on a tie the earlier candidate wins and the table order matters.
        if (score < best) {
            best = score;
            chosen = c;
        }
    }
    // Nothing came closer than the starting best: no format to offer.
    if (chosen) TE_MakeSoundFormat(chosen->samplesPerSec, chosen->bitsPerSample, chosen->channels, fmt);
    // chosen points into this list, so its values are copied first; afterwards the pointer is only
    // tested for null.
    FreeFormats(&candidates);
    if (!chosen) return TARROW_ERR_ARGUMENT;

    // With a blockAlign of 4 at 44100 Hz this is 7350 + 1024 = 8374, which the next line rounds up
    // to 8384. A multiple of 16 holds whole frames in every candidate format.
    if (bufferBytes <= 0) bufferBytes = (int)(fmt->blockAlign * fmt->samplesPerSec / 24 + 1024);
    if (bufferBytes % 16) bufferBytes += 16 - bufferBytes % 16;

    TarrowResult result = master.Create(this, fmt, (uint32_t)bufferBytes, 0);
    if (result != TARROW_OK) return result;

    unsigned int channels = fmt->channels;
    unsigned int bytesPerSample = fmt->bitsPerSample / 8;
    snd_pcm_sw_params_t* swParams = nullptr;
    // Opening without blocking makes a busy device fail at once instead of waiting. From here on
    // ok skips every later step after the first failure.
    int ok = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) >= 0;
    if (!ok) pcm = nullptr;
    ok = ok && snd_pcm_hw_params_malloc(&hwParams) >= 0;
    ok = ok && snd_pcm_hw_params_any(pcm, hwParams) >= 0;
    ok = ok && snd_pcm_hw_params_set_access(pcm, hwParams, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0;
    ok = ok && snd_pcm_hw_params_set_format(pcm, hwParams,
                                            fmt->bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE) >= 0;
    unsigned int rate = fmt->samplesPerSec;
    ok = ok && snd_pcm_hw_params_set_rate_near(pcm, hwParams, &rate, nullptr) >= 0;
    if (ok) {
        // The mixer resamples to the rate the device granted.
        fmt->samplesPerSec = rate;
        master.SetFrequency(rate);
    }
    ok = ok && snd_pcm_hw_params_set_channels(pcm, hwParams, channels) >= 0;
    periodFrames = bufferBytes / (int)channels / (int)bytesPerSample;
    // Room for six periods: 8384 bytes of 16-bit stereo are 2096 frames, so 12576 are asked for.
    // The device may grant a near value.
    snd_pcm_uframes_t bufferFrames = (snd_pcm_uframes_t)periodFrames * 6;
    ok = ok && snd_pcm_hw_params_set_buffer_size_near(pcm, hwParams, &bufferFrames) >= 0;
    ok = ok && snd_pcm_hw_params_set_rate_resample(pcm, hwParams, 1) >= 0;
    ok = ok && snd_pcm_hw_params(pcm, hwParams) >= 0;
    // Back to blocking mode, so that a write waits for room and thereby paces the mixing thread.
    ok = ok && snd_pcm_nonblock(pcm, 0) >= 0;
    ok = ok && snd_pcm_sw_params_malloc(&swParams) >= 0;
    ok = ok && snd_pcm_sw_params_current(pcm, swParams) >= 0;
    ok = ok && snd_pcm_sw_params_set_avail_min(pcm, swParams, (snd_pcm_uframes_t)periodFrames) >= 0;
    // With a threshold of 0 playback starts on the first write instead of waiting for a fuller
    // buffer.
    ok = ok && snd_pcm_sw_params_set_start_threshold(pcm, swParams, 0) >= 0;
    ok = ok && snd_pcm_sw_params(pcm, swParams) >= 0;
    // Freed on success and failure alike. hwParams stays, because ApplyDevicePause asks it what
    // the device can do.
    if (swParams) snd_pcm_sw_params_free(swParams);
    ok = ok && snd_pcm_prepare(pcm) >= 0;
    if (!ok) return TARROW_ERR_PLATFORM;

    periodBytes = bufferBytes;
    // The mix is stereo whatever the output, so this equals 2 x periodFrames: 8384 bytes at 16
    // bits give 4192 samples for 2096 stereo frames, or 8384 for 4192 mono frames.
    mixSamples = bufferBytes * (3 - (int)channels) / (int)bytesPerSample;
    mixBytes = 4 * mixSamples;
    mixBuffer = static_cast<int32_t*>(malloc((size_t)mixBytes));
    if (!mixBuffer) {
        CloseDevice();
        return TARROW_ERR_MEMORY;
    }
    return TARROW_OK;
}

// The mixing thread must be stopped first, since Mix uses the PCM and the mix buffer outside the
// lock. Pending sound is dropped, not played out. Cleared handles let a second call skip them.
void CTarrowSoundEngine::CloseDevice()
{
    if (pcm) {
        snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
        pcm = nullptr;
    }
    if (hwParams) {
        snd_pcm_hw_params_free(hwParams);
        hwParams = nullptr;
    }
    master.Release();
    free(mixBuffer);
    mixBuffer = nullptr;
    mixSamples = 0;
    mixBytes = 0;
    periodBytes = 0;
    periodFrames = 0;
    devicePaused = 0;
}

void CTarrowSoundEngine::Shutdown()
{
    // Called before the lock is taken, because a pass still under way may need that lock to
    // finish.
    Stop();
    {
        CTarrowSoundLock held;
        notifyBuffers.RemoveAll();
    }
    CloseDevice();
    {
        CTarrowSoundLock held;
        voices.RemoveAll();
    }
    window = 0;
}

TarrowResult CTarrowSoundEngine::SetVolume(int value)
{
    value = TE_ClampSoundVolume(value);
    // While muted, only the shadow changes; SetMute hands it to the master later.
    if (muted)
        shadowVolume = value;
    else
        master.SetVolume(value);
    return TARROW_OK;
}

int CTarrowSoundEngine::GetVolume() const
{
    return muted ? shadowVolume.load() : master.GetVolume();
}

void CTarrowSoundEngine::SetMute(int flag)
{
    int on = flag ? 1 : 0;
    // A repeated mute must not copy the master volume again. After a mute at -1000 and
    // SetVolume(-2000), that would put -1000 back and lose the new value.
    if (on == muted) return;
    if (on) {
        // Saved before muted is set, so GetVolume on another thread does not pick up an old shadow
        // value.
        shadowVolume = master.GetVolume();
        muted = 1;
    } else {
        muted = 0;
        master.SetVolume(shadowVolume);
    }
}

void CTarrowSoundEngine::SetPause(int flag)
{
    int on = flag ? 1 : 0;
    // A repeated call returns before the loop, so it does not stop voices started since.
    if (on == paused) return;
    paused = on;
    {
        CTarrowSoundLock held;
        for (int i = 0; i < voices.count; ++i) static_cast<CTarrowSoundBuffer*>(voices.items[i])->Stop();
    }
    // The mixing thread gives the pause to the device itself between passes,
    // so that it never blocks in a write to a paused device.
    if (!IsRunning()) ApplyDevicePause();
}

void CTarrowSoundEngine::ApplyDevicePause()
{
    // Read once, so a change during this call is handled by the next one. Only a difference from
    // devicePaused leads to device calls.
    int want = paused;
    if (!pcm || !hwParams || want == devicePaused) return;
    if (want) {
        if (snd_pcm_hw_params_can_pause(hwParams)) snd_pcm_pause(pcm, 1);
    } else {
        if (snd_pcm_hw_params_can_pause(hwParams) || snd_pcm_hw_params_can_resume(hwParams)) snd_pcm_pause(pcm, 0);
        // A device that could not pause ran dry meanwhile.
        snd_pcm_state_t state = snd_pcm_state(pcm);
        if (state == SND_PCM_STATE_XRUN || state == SND_PCM_STATE_PAUSED) snd_pcm_prepare(pcm);
    }
    // Recorded even when the device cannot pause, so the same state is not tried again on each
    // pass.
    devicePaused = want;
}

TarrowResult CTarrowSoundEngine::AddVoice(CTarrowSoundBuffer* buffer)
{
    if (!buffer) return TARROW_ERR_ARGUMENT;
    CTarrowSoundLock held;
    // A voice listed twice would be mixed twice in a pass and advance twice as far.
    for (int i = 0; i < voices.count; ++i)
        if (voices.items[i] == buffer) return 0;
    int before = voices.count;
    return voices.Add(buffer) == before ? TARROW_ERR_MEMORY : 1;
}

TarrowResult CTarrowSoundEngine::RemoveVoice(CTarrowSoundBuffer* buffer)
{
    if (!buffer) return TARROW_ERR_ARGUMENT;
    CTarrowSoundLock held;
    return RemoveFrom(&voices, buffer);
}

TarrowResult CTarrowSoundEngine::AddNotifyBuffer(CTarrowSoundBuffer* buffer)
{
    CTarrowSoundLock held;
    // No search for duplicates here: a buffer added twice is polled twice per pass and needs two
    // removals.
    int before = notifyBuffers.count;
    return notifyBuffers.Add(buffer) != before ? TARROW_OK : TARROW_ERR_MEMORY;
}

TarrowResult CTarrowSoundEngine::RemoveNotifyBuffer(CTarrowSoundBuffer* buffer)
{
    CTarrowSoundLock held;
    return RemoveFrom(&notifyBuffers, buffer);
}

int CTarrowSoundEngine::HoldsLock()
{
    return g_holdsLock;
}

int CTarrowSoundEngine::EnterLock()
{
    // Returns 1 only to the call that really entered. A nested call gets 0, and LeaveLock(0) does
    // nothing, so an inner pair cannot release the outer hold.
    if (g_holdsLock || lock.Enter() != TARROW_OK) return 0;
    g_holdsLock = 1;
    return 1;
}

void CTarrowSoundEngine::LeaveLock(int entered)
{
    if (!entered) return;
    g_holdsLock = 0;
    lock.Leave();
}

void CTarrowSoundEngine::PollNotifyBuffers()
{
    // Callbacks run inside this hold. They may change the lists through CTarrowSoundLock, which
    // sees the flag and does not enter again; the loop reads the count anew each turn.
    int entered = EnterLock();
    for (int i = 0; i < notifyBuffers.count; ++i) static_cast<CTarrowSoundBuffer*>(notifyBuffers.items[i])->Poll();
    LeaveLock(entered);
}

void CTarrowSoundEngine::Run()
{
    while (keepRunning) {
        // Comes before Mix, so a resumed device is running again before the next period is
        // written.
        ApplyDevicePause();
        if (!paused && mixBuffer) {
            Mix();
            PollNotifyBuffers();
        }
        TE_Sleep(5);
        while (paused) {
            ApplyDevicePause();
            // A resume can go unnoticed for about half a second. keepRunning is tested here as
            // well, so that the thread can end while paused.
            TE_Sleep(500);
            if (!keepRunning) return;
        }
    }
}

void CTarrowSoundEngine::Update()
{
    // With a thread running, a second pass from here would share its mix buffer. MixOnce has no
    // such test, so its caller must see to that.
    if (!(flags & TARROW_SOUNDENGINE_NO_THREAD)) return;
    MixOnce();
}

TarrowResult CTarrowSoundEngine::MixOnce()
{
    if (paused || !mixBuffer) return TARROW_OK;
    TarrowResult result = Mix();
    PollNotifyBuffers();
    return result;
}

int CTarrowSoundEngine::GetStreamBufferBytes() const
{
    // A master of 8384 bytes gives 33536 and so the minimum of 50000; one of 16000 gives 64000.
    int bytes = 4 * (int)master.GetSize();
    return bytes < 50000 ? 50000 : bytes;
}
