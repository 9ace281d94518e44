// One mixing pass of the sound engine: every playing voice is added into the
// 32-bit stereo mix buffer with its gains and rate, then the master stage
// scales and saturates the mix into one output period, which is written.
#include "TarrowSound/TarrowSoundEngine.h"

#include <alsa/asoundlib.h>
#include <math.h>
#include <string.h>

namespace {

// Gains are applied as a product shifted right by 15, so full gain is 32767 / 32768: a sample of
// 32767 comes out as 32766.
const int kFullGain = 32767;
const double kSpeedOfSound = 340.0;
const double kMinRate = 1000.0;
const double kMaxRate = 88200.0;

// Integer part of a factor in 0..32767; NaN and negatives give 0.
int ToFactor(double x)
{
    // Written as a negation because a comparison with NaN is false.
    if (!(x > 0)) return 0;
    if (x >= kFullGain) return kFullGain;
    return (int)x;
}

// Every 1000 hundredths of a decibel of attenuation halve the gain; none
// or less is full gain.
int Attenuation(double hundredths)
{
    if (hundredths <= 0) return kFullGain;
    // 1000 gives 16383 and 2000 gives 8191.
    return ToFactor(kFullGain / pow(2.0, hundredths / 1000.0));
}

// A volume (0 full, negative quieter) as a factor.
int GainOf(int volume)
{
    return Attenuation(-(double)volume);
}

// A pan to the right lowers the left channel, one to the left the right.
void PanFactors(int pan, int* left, int* right)
{
    *left = Attenuation(pan);
    *right = Attenuation(-(double)pan);
}

inline int16_t Read16(const uint8_t* p)
{
    int16_t v;
    memcpy(&v, p, 2);
    return v;
}

// Adds frames output frames of one voice. Source frame k is the frame at
// (k x step) >> 8: nearest lower, no interpolation. A mono voice adds its
// sample with the left gain to both channels.
template <bool Eight, bool Stereo, bool Unit>
void AddFrames(int32_t* out, const uint8_t* src, uint32_t frameBytes, int frames, uint32_t step, int lg, int rg)
{
    // Position in 1/256 frames. A step of 128 reads source frames 0, 0, 1, 1, so the voice plays
    // at half speed.
    uint64_t acc = 0;
    for (int k = 0; k < frames; ++k) {
        const uint8_t* f = Unit ? src + (size_t)k * frameBytes : src + (size_t)(acc >> 8) * frameBytes;
        int l, r = 0;
        if (Eight) {
            // 8-bit samples are unsigned with silence at 128. This maps 0 to -32768 and 255 to
            // 32512, the same scale as 16-bit voices.
            l = ((int)f[0] - 128) * 256;
            if (Stereo) r = ((int)f[1] - 128) * 256;
        } else {
            l = Read16(f);
            if (Stereo) r = Read16(f + 2);
        }
        if (Stereo) {
            // Sums are not clamped here. One voice adds less than 32768 in size, so 32 bits have
            // room for tens of thousands, and the master stage saturates the total.
            out[2 * k] += (l * lg) >> 15;
            out[2 * k + 1] += (r * rg) >> 15;
        } else {
            int s = (l * lg) >> 15;
            out[2 * k] += s;
            out[2 * k + 1] += s;
        }
        if (!Unit) acc += step;
    }
}

template <bool Eight, bool Stereo>
void AddFramesAt(int32_t* out, const uint8_t* src, uint32_t frameBytes, int frames, uint32_t step, int lg, int rg)
{
    // 256 means one source frame per output frame, which needs no position arithmetic.
    if (step == 256)
        AddFrames<Eight, Stereo, true>(out, src, frameBytes, frames, step, lg, rg);
    else
        AddFrames<Eight, Stereo, false>(out, src, frameBytes, frames, step, lg, rg);
}

inline int16_t Saturate16(int64_t v)
{
    return (int16_t)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

inline uint8_t Saturate8(int64_t v)
{
    return (uint8_t)(v > 255 ? 255 : (v < 0 ? 0 : v));
}

double Length(const CTarrowVector3& v)
{
    return sqrt((double)v.x * v.x + (double)v.y * v.y + (double)v.z * v.z);
}

// Unit vector; one shorter than 0.0001 is left as it is.
void Normalise(const CTarrowVector3& v, double out[3])
{
    double len = Length(v);
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    // Avoids dividing by zero. A source at rest keeps a zero vector, so its Doppler term is 0.
    if (len >= 0.0001) {
        out[0] /= len;
        out[1] /= len;
        out[2] /= len;
    }
}

}  // namespace

// Adds one voice to the mix and moves its play position on. Returns 1 if the voice was mixed and 0
// if it was skipped, which Mix uses to tell silence. Mix calls it inside its lock.
int CTarrowSoundEngine::MixVoice(CTarrowSoundBuffer* voice, uint32_t outputRate)
{
    if (!voice->IsPlaying()) return 0;
    const CTarrowSoundFormat& fmt = voice->GetFormat();
    int g = GainOf(voice->GetVolume());
    int leftGain, rightGain;
    double rate = fmt.samplesPerSec;
    if (!(voice->GetFlags() & TARROW_SOUNDBUFFER_3D)) {
        int left, right;
        PanFactors(voice->GetPan(), &left, &right);
        leftGain = (g * left) >> 15;
        rightGain = (g * right) >> 15;
    } else {
        const TarrowSound3DParams& p = voice->Params3D();
        double x = p.position.x, z = p.position.z;
        double angle = atan(x / (z == 0 ? 0.00001 : z));
        // Subtracting pi flips the sine, so s has the opposite sign to x both in front and behind.
        // For x = 1, z = 1 it is about -0.707: the right stays full and the left drops to about
        // 9597.
        if (z >= 0) angle -= 3.1415927;
        double s = sin(angle);
        int left, right;
        if (s > 0) {
            left = kFullGain;
            right = ToFactor((1 - s) * kFullGain);
        } else {
            left = ToFactor((1 + s) * kFullGain);
            right = kFullGain;
        }
        double d = Length(p.position);
        double minimum = p.minDistance;
        if (d < minimum) d = minimum;
        if (d > p.maxDistance) d = p.maxDistance;
        int c = kFullGain;
        // Each further minDistance halves the gain: with a minimum of 2, a distance of 6 gives
        // 32767 / 4, so 8191. A minimum of 0 leaves full gain and avoids the division.
        if (minimum > 0) c = ToFactor(kFullGain / pow(2.0, (d - minimum) / minimum));
        leftGain = (g * ((left * c) / kFullGain)) >> 15;
        rightGain = (g * ((right * c) / kFullGain)) >> 15;
        double up[3], uv[3];
        Normalise(p.position, up);
        Normalise(p.velocity, uv);
        double dot = up[0] * uv[0] + up[1] * uv[1] + up[2] * uv[2];
        // The dot product is positive when the source moves away from the origin, which lowers the
        // rate. At 22050 Hz, moving straight away at 34 with a factor of 1, the rate is 22050 x
        // 306 / 340 = 19845.
        rate = trunc(rate * (kSpeedOfSound - dot * Length(p.velocity) * p.dopplerFactor) / kSpeedOfSound);
    }
    // A source moving away faster than sound plays at the lowest rate.
    if (!(rate >= kMinRate)) rate = kMinRate;
    if (rate > kMaxRate) rate = kMaxRate;

    uint32_t channels = fmt.channels;
    bool eight = fmt.bitsPerSample == 8;
    bool stereo = channels >= 2;
    uint32_t frameBytes = channels * fmt.bitsPerSample / 8;
    uint32_t needed = (stereo ? 2u : 1u) * (eight ? 1u : 2u);
    // AddFrames reads this many bytes per frame, so a smaller frame is refused: 12-bit stereo has
    // 3 bytes where 4 are needed. With more than two channels only the first two are heard.
    if (channels == 0 || frameBytes < needed) return 0;
    uint32_t total = voice->GetSize() / frameBytes;
    if (total == 0) {
        if (!voice->IsLooping()) voice->SetPlayingFromMixer(0);
        return 0;
    }

    uint8_t* data = nullptr;
    uint32_t bytes = 0;
    if (voice->Lock(0, 0, &data, &bytes, 1) != TARROW_OK) return 0;
    if (!data) {
        // Every successful Lock needs its Unlock, also on this early way out.
        voice->Unlock(data, bytes);
        return 0;
    }
    uint32_t step = (uint32_t)((uint64_t)rate * 256 / outputRate);
    // A step of 0 would be a divisor further down.
    if (step == 0) step = 1;
    int o = 0;
    // o counts samples, two per frame. A looping voice shorter than the period goes round several
    // times until the period is full.
    while (o < mixSamples && voice->IsPlaying()) {
        int m = (mixSamples - o) / 2;
        if (m <= 0) break;
        int p0 = voice->GetPosition();
        uint32_t t = p0 > 0 ? (uint32_t)p0 / frameBytes : 0;
        if (t >= total) {
            voice->SetPositionFromMixer(0);
            if (!voice->IsLooping()) voice->SetPlayingFromMixer(0);
            // A looping voice comes back at frame 0, which is below total, so this cannot spin;
            // any other voice has just been stopped and ends the loop.
            continue;
        }
        uint32_t avail = total - t;
        uint64_t consumed = ((uint64_t)m * step) >> 8;
        int frames = m;
        if (consumed >= avail) {
            // The end is reached in this pass: only the frames up to it.
            uint64_t fit = ((uint64_t)avail * 256 + step - 1) / step;
            if (fit < (uint64_t)frames) frames = (int)fit;
            // The position is set back even without looping. The frames up to the end are still
            // added below, although the voice already counts as stopped.
            voice->SetPositionFromMixer(0);
            if (!voice->IsLooping()) voice->SetPlayingFromMixer(0);
        } else {
            voice->SetPositionFromMixer((int)((t + consumed) * frameBytes));
        }
        const uint8_t* src = data + (size_t)t * frameBytes;
        int32_t* out = mixBuffer + o;
        if (eight) {
            if (stereo)
                AddFramesAt<true, true>(out, src, frameBytes, frames, step, leftGain, rightGain);
            else
                AddFramesAt<true, false>(out, src, frameBytes, frames, step, leftGain, rightGain);
        } else {
            if (stereo)
                AddFramesAt<false, true>(out, src, frameBytes, frames, step, leftGain, rightGain);
            else
                AddFramesAt<false, false>(out, src, frameBytes, frames, step, leftGain, rightGain);
        }
        o += 2 * frames;
    }
    voice->Unlock(data, bytes);
    return 1;
}

TarrowResult CTarrowSoundEngine::Mix()
{
    if (!mixBuffer) return TARROW_ERR_EMPTY;
    // Voices add to what is there, so each pass has to start from zero.
    memset(mixBuffer, 0, (size_t)mixBytes);
    uint32_t outputRate = master.GetFormat().samplesPerSec;
    // MixVoice divides by this rate.
    if (outputRate == 0) outputRate = 1;
    int mixed = 0;
    if (!paused) {
        int entered = EnterLock();
        for (int i = 0; i < voices.count; ++i)
            mixed |= MixVoice(static_cast<CTarrowSoundBuffer*>(voices.items[i]), outputRate);
        // Released before the device write, which can block for a while; other threads can change
        // the lists meanwhile.
        LeaveLock(entered);
    }

    uint8_t* out = nullptr;
    uint32_t outBytes = 0;
    TarrowResult result = master.Lock(0, 0, &out, &outBytes, 1);
    // The voices have already moved on by now, so this period is not heard.
    if (result != TARROW_OK) return result;
    const CTarrowSoundFormat& fmt = master.GetFormat();
    bool eight = fmt.bitsPerSample == 8;
    bool mono = fmt.channels == 1;
    int frames = mixSamples / 2;
    if (!mixed || muted) {
        // Silence is still written, which keeps the device fed. Muted voices were mixed above, so
        // their positions keep moving.
        memset(out, eight ? 128 : 0, outBytes);
    } else {
        int64_t mg = GainOf(master.GetVolume());
        int lf, rf;
        PanFactors(master.GetPan(), &lf, &rf);
        int64_t left = (mg * lf) >> 15, right = (mg * rf) >> 15;
        // Mono output uses the mean of both gains, and its shifts are one larger to average the
        // two channels: 10000 on both sides gives (20000 x 32766) >> 16 = 9999.
        int64_t mf = (left + right) >> 1;
        const int32_t* mix = mixBuffer;
        if (!eight && !mono) {
            int16_t* dst = reinterpret_cast<int16_t*>(out);
            for (int k = 0; k < frames; ++k) {
                dst[2 * k] = Saturate16((left * mix[2 * k]) >> 15);
                dst[2 * k + 1] = Saturate16((right * mix[2 * k + 1]) >> 15);
            }
        } else if (!eight) {
            int16_t* dst = reinterpret_cast<int16_t*>(out);
            for (int k = 0; k < frames; ++k)
                dst[k] = Saturate16((((int64_t)mix[2 * k] + mix[2 * k + 1]) * mf) >> 16);
        } else if (!mono) {
            for (int k = 0; k < frames; ++k) {
                // 15 bits remove the gain and 8 more reduce to 8 bits, then 128 moves the centre:
                // 16384 at gain 32766 gives 63 + 128 = 191.
                out[2 * k] = Saturate8(((left * mix[2 * k]) >> 23) + 128);
                out[2 * k + 1] = Saturate8(((right * mix[2 * k + 1]) >> 23) + 128);
            }
        } else {
            for (int k = 0; k < frames; ++k)
                out[k] = Saturate8(((((int64_t)mix[2 * k] + mix[2 * k + 1]) * mf) >> 24) + 128);
        }
    }
    if (pcm) {
        // In blocking mode this waits until the period fits, which sets the pace of the mixing
        // thread.
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, out, (snd_pcm_uframes_t)periodFrames);
        // An underrun or another failure drops this period.
        if (written < 0) snd_pcm_prepare(pcm);
    }
    master.Unlock(out, outBytes);
    return TARROW_OK;
}
