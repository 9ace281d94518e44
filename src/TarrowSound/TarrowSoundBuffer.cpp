/*
 * Implements a mixer voice, from allocating or borrowing its PCM data to registering it with the
 * engine and taking it out again. Create and Duplicate both end in Register, and Release undoes
 * either one. In between, control calls only set state: Play and Stop flip a flag, and Poll later
 * compares that flag with its last value to send notifications. The rate and 3D placement are
 * written under the engine lock, while the remaining playback state is atomic.
 */
#include "TarrowSound/TarrowSoundBuffer.h"

#include <new>
#include <string.h>

#include "TarrowSound/TarrowSoundEngine.h"

namespace {

// Stands in for a missing listener matrix: no rotation, placed at the origin.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

CTarrowSoundBuffer::CTarrowSoundBuffer()
    : data(nullptr), size(0), flags(0), lastPlaying(0), params3D(), playing(0), pan(0), volume(0), position(0),
      loop(0), locked(0), shared(0)
{
}

CTarrowSoundBuffer::~CTarrowSoundBuffer()
{
}

// The 3D defaults are set before AddVoice, so the mixer does not meet a voice without a placement.
// On failure the voice is released here, and callers need no cleanup of their own.
TarrowResult CTarrowSoundBuffer::Register()
{
    TarrowResult result = TARROW_OK;
    if (flags & TARROW_SOUNDBUFFER_3D) result = Reset3D();
    if (result == TARROW_OK) result = engine->AddVoice(this);
    if (result != TARROW_OK) {
        Release();
        return result;
    }
    lastPlaying = 0;
    if (flags & TARROW_SOUNDBUFFER_NOTIFY) engine->AddNotifyBuffer(this);
    return TARROW_OK;
}

// Expects a new or released voice, because data is overwritten without freeing what it held.
TarrowResult CTarrowSoundBuffer::Create(CTarrowSoundEngine* owner, const CTarrowSoundFormat* fmt, uint32_t bytes,
                                        int bufferFlags)
{
    if (!owner) return TARROW_ERR_ARGUMENT;
    engine = owner;
    if (fmt) {
        format = *fmt;
    } else {
        // The output format as the master buffer holds it.
        const CTarrowSoundFormat& out = owner->GetMaster()->GetFormat();
        TE_MakeSoundFormat(out.samplesPerSec, out.bitsPerSample, out.channels, &format);
    }
    // A size of 0 still allocates one byte, so data is not null for an empty voice.
    data = new (std::nothrow) uint8_t[bytes ? bytes : 1];
    if (!data) {
        Release();
        return TARROW_ERR_MEMORY;
    }
    locked = 1;
    // 8-bit PCM is unsigned with its midpoint at 128; wider samples are signed, so their silence
    // is 0.
    memset(data, format.bitsPerSample == 8 ? 128 : 0, bytes);
    position = 0;
    shared = 0;
    locked = 0;
    size = bytes;
    flags = bufferFlags;
    return Register();
}

// Copies the pointer, not the PCM, so the voice that owns the data must outlive this one. Volume,
// pan and the playing and loop flags are not taken from other.
TarrowResult CTarrowSoundBuffer::Duplicate(CTarrowSoundBuffer* other)
{
    if (!other || !other->engine) return TARROW_ERR_ARGUMENT;
    format = other->format;
    engine = other->engine;
    size = other->size;
    data = other->data;
    // A copy starts unlocked: nothing would ever unlock a copied lock flag.
    locked = 0;
    flags = other->flags;
    position = 0;
    shared = 1;
    return Register();
}

void CTarrowSoundBuffer::Release()
{
    if (engine) {
        // Unregistered first, so that the mixing thread no longer reads the
        // notifications or the data once they go.
        engine->RemoveNotifyBuffer(this);
        engine->RemoveVoice(this);
    }
    ClearNotifies();
    // A sharing voice only drops its pointer. Since data becomes null afterwards, a second Release
    // frees nothing twice.
    if (!shared) delete[] data;
    data = nullptr;
}

TarrowResult CTarrowSoundBuffer::Lock(uint32_t offset, uint32_t length, uint8_t** out, uint32_t* bytes, int whole)
{
    if (!out || !bytes) return TARROW_ERR_ARGUMENT;
    int expected = 0;
    // Test and set in one atomic step, so of two competing callers just one gets the data. The
    // other returns at once instead of waiting.
    if (!locked.compare_exchange_strong(expected, 1)) {
        *out = nullptr;
        *bytes = 0;
        return TARROW_ERR_LOCKED;
    }
    if (whole) {
        *out = data;
        *bytes = size;
    } else {
        *out = data ? data + offset : nullptr;
        *bytes = length;
    }
    return TARROW_OK;
}

void CTarrowSoundBuffer::Unlock(void*, uint32_t)
{
    locked = 0;
}

TarrowResult CTarrowSoundBuffer::FillSilence()
{
    uint8_t* bytes = nullptr;
    uint32_t count = 0;
    // With whole set, the zero offset and length are ignored and the full size comes back.
    if (Lock(0, 0, &bytes, &count, 1) != TARROW_OK) return TARROW_ERR_LOCKED;
    if (bytes) memset(bytes, format.bitsPerSample == 8 ? 128 : 0, count);
    Unlock(bytes, count);
    return TARROW_OK;
}

// The position is left alone, so playback resumes where Stop left it unless SetPosition is called
// first.
TarrowResult CTarrowSoundBuffer::Play(int looping)
{
    loop = looping;
    playing = 1;
    return TARROW_OK;
}

TarrowResult CTarrowSoundBuffer::Stop()
{
    playing = 0;
    return TARROW_OK;
}

TarrowResult CTarrowSoundBuffer::SetPosition(int offset)
{
    // The cast keeps the comparison signed; against the unsigned size, -5 would count as huge and
    // land at the end. With size 100, 150 becomes 99 and -5 becomes 0. With size 0 the first line
    // gives -1, which the second raises to 0.
    if (offset >= (int64_t)size) offset = (int)size - 1;
    if (offset < 0) offset = 0;
    position = offset;
    return TARROW_OK;
}

TarrowResult CTarrowSoundBuffer::SetFrequency(uint32_t hz)
{
    CTarrowSoundLock lock;
    format.samplesPerSec = hz;
    return TARROW_OK;
}

uint32_t CTarrowSoundBuffer::GetFrequency() const
{
    return format.samplesPerSec;
}

TarrowResult CTarrowSoundBuffer::Set3DParams(const TarrowSound3DParams* params)
{
    CTarrowSoundLock lock;
    if (params) {
        params3D = *params;
    } else {
        params3D = TarrowSound3DParams();
        params3D.minDistance = 20.0f;
        params3D.maxDistance = 100.0f;
        params3D.dopplerFactor = 1.0f;
        params3D.coneInside = 360;
        params3D.coneOutside = 360;
        params3D.coneOutsideVolume = 0;
        params3D.orientation.z = 1.0f;
    }
    return TARROW_OK;
}

void CTarrowSoundBuffer::Get3DParams(TarrowSound3DParams* out) const
{
    if (out) *out = params3D;
}

// Only the translation of the source matrix is read. As an example of the velocity turn, a
// listener matrix with lm[2] = 1, lm[8] = -1, lm[5] = 1 and other rotation entries 0 maps a
// difference of (1, 0, 0) to (0, 0, 1).
TarrowResult CTarrowSoundBuffer::Set3DPosition(const CTarrowVector3* sourceVelocity, const float* sourceMatrix,
                                               const CTarrowVector3* listenerVelocity, const float* listenerMatrix)
{
    if (!sourceVelocity || !sourceMatrix) return TARROW_ERR_ARGUMENT;
    const float* lm = listenerMatrix ? listenerMatrix : kIdentity;
    CTarrowVector3 lv = listenerVelocity ? *listenerVelocity : CTarrowVector3(0, 0, 0);
    float dx = sourceVelocity->x - lv.x;
    float dy = sourceVelocity->y - lv.y;
    float dz = sourceVelocity->z - lv.z;
    // Taken after the differences are computed, and held so that the mixer sees position and
    // velocity change together.
    CTarrowSoundLock lock;
    // CTarrowMatrix4 layout: m[4 * row + column], translation in m[3], m[7], m[11].
    params3D.position.x = sourceMatrix[3] - lm[3];
    params3D.position.y = sourceMatrix[7] - lm[7];
    params3D.position.z = sourceMatrix[11] - lm[11];
    // The relative velocity in the listener's frame: the transposed rotation times d.
    params3D.velocity.x = lm[0] * dx + lm[4] * dy + lm[8] * dz;
    params3D.velocity.y = lm[1] * dx + lm[5] * dy + lm[9] * dz;
    params3D.velocity.z = lm[2] * dx + lm[6] * dy + lm[10] * dz;
    return TARROW_OK;
}

TarrowResult CTarrowSoundBuffer::Reset3D()
{
    TarrowResult result = Set3DParams(nullptr);
    if (result != TARROW_OK) return result;
    CTarrowVector3 zero(0, 0, 0);
    // Overwrites just position and velocity, so the distances and cone values set above remain.
    return Set3DPosition(&zero, kIdentity, &zero, kIdentity);
}

TarrowResult CTarrowSoundBuffer::Poll()
{
    if (flags & TARROW_SOUNDBUFFER_NOTIFY) {
        // Read once, so both checks and the stored value agree even if another thread changes the
        // flag meanwhile. A voice going from 0 to 1 gets a position dispatch and then STARTED;
        // going back to 0 gives only STOPPED. A start and stop that both fall between two polls go
        // unnoticed.
        int now = playing.load(std::memory_order_relaxed);
        if (now) DispatchNotify(TARROW_NOTIFY_POSITION, (uint32_t)position.load(std::memory_order_relaxed));
        if (now != lastPlaying) DispatchNotify(now ? TARROW_NOTIFY_STARTED : TARROW_NOTIFY_STOPPED, 0);
        lastPlaying = now;
    }
    return TARROW_OK;
}
