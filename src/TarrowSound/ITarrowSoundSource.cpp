/*
 * Forwards the per-voice controls of a sound to the mixer voices it holds, limiting pan, volume
 * and rate first because the voice stores them unchecked. Lookup goes through GetVoice, so a bad
 * index ends as TARROW_ERR_EMPTY in the setters and as 0 in the getters. ReleaseVoices has to run
 * before the object is destroyed, since a voice's own destructor neither unregisters it nor frees
 * its data.
 */
#include "TarrowSound/ITarrowSoundSource.h"

#include "TarrowSound/TarrowSoundBuffer.h"

// An error from Stop is returned as it is, and Play is then not tried.
TarrowResult ITarrowSoundSource::Restart(int loop, int voice, int flags)
{
    TarrowResult result = Stop(voice);
    if (result == TARROW_OK) result = Play(loop, voice, flags);
    return result;
}

CTarrowSoundBuffer* ITarrowSoundSource::GetVoice(int index) const
{
    if (index < 0 || index >= voices.count) return nullptr;
    return static_cast<CTarrowSoundBuffer*>(voices.items[index]);
}

TarrowResult ITarrowSoundSource::SetPan(int pan, int voice)
{
    CTarrowSoundBuffer* v = GetVoice(voice);
    if (!v) return TARROW_ERR_EMPTY;
    if (pan < -10000) pan = -10000;
    if (pan > 10000) pan = 10000;
    return v->SetPan(pan);
}

TarrowResult ITarrowSoundSource::SetVolume(int volume, int voice)
{
    CTarrowSoundBuffer* v = GetVoice(voice);
    if (!v) return TARROW_ERR_EMPTY;
    return v->SetVolume(TE_ClampSoundVolume(volume));
}

TarrowResult ITarrowSoundSource::SetFrequency(uint32_t hz, int voice)
{
    CTarrowSoundBuffer* v = GetVoice(voice);
    if (!v) return TARROW_ERR_EMPTY;
    // For example, 500 becomes 1000 and 96000 becomes 88200.
    if (hz < 1000) hz = 1000;
    if (hz > 88200) hz = 88200;
    return v->SetFrequency(hz);
}

int ITarrowSoundSource::GetPan(int voice) const
{
    CTarrowSoundBuffer* v = GetVoice(voice);
    return v ? v->GetPan() : 0;
}

int ITarrowSoundSource::GetVolume(int voice) const
{
    // 0 is also a real volume, so the result alone does not reveal a missing voice.
    CTarrowSoundBuffer* v = GetVoice(voice);
    return v ? v->GetVolume() : 0;
}

uint32_t ITarrowSoundSource::GetFrequency(int voice) const
{
    CTarrowSoundBuffer* v = GetVoice(voice);
    return v ? v->GetFrequency() : 0;
}

void ITarrowSoundSource::ReleaseVoices()
{
    // The voices sharing voice 0's data go first: once they are
    // unregistered the mixer no longer reads the data that voice 0 frees.
    for (int i = voices.count - 1; i >= 0; --i) {
        CTarrowSoundBuffer* v = static_cast<CTarrowSoundBuffer*>(voices.items[i]);
        // Release must precede delete: the destructor leaves the voice registered, and the mixer
        // would go on using a deleted object.
        v->Release();
        delete v;
    }
    voices.RemoveAll();
    size = 0;
}

TarrowResult ITarrowSoundSource::Set3DParams(const TarrowSound3DParams* params, int voice)
{
    CTarrowSoundBuffer* v = GetVoice(voice);
    return v ? v->Set3DParams(params) : TARROW_ERR_EMPTY;
}

TarrowResult ITarrowSoundSource::Set3DPosition(const CTarrowVector3* sourceVelocity, const float* sourceMatrix,
                                               const CTarrowVector3* listenerVelocity, const float* listenerMatrix,
                                               int voice)
{
    CTarrowSoundBuffer* v = GetVoice(voice);
    return v ? v->Set3DPosition(sourceVelocity, sourceMatrix, listenerVelocity, listenerMatrix) : TARROW_ERR_EMPTY;
}
