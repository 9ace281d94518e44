/*
 * Fills in and duplicates PCM format records; a successful copy belongs to the caller, who must
 * delete it.
 */
#include "TarrowSound/TarrowSoundFormat.h"

#include <new>

void TE_MakeSoundFormat(uint32_t rate, uint32_t bits, uint32_t channels, CTarrowSoundFormat* out)
{
    if (!out) return;
    out->channels = channels;
    out->samplesPerSec = rate;
    out->bitsPerSample = bits;
    // 16 bits x 2 channels / 8 = 4 bytes.
    out->blockAlign = bits * channels / 8;
}

TarrowResult TE_CopySoundFormat(const CTarrowSoundFormat* source, CTarrowSoundFormat** out)
{
    if (!source || !out) return TARROW_ERR_ARGUMENT;
    *out = new (std::nothrow) CTarrowSoundFormat(*source);
    return *out ? TARROW_OK : TARROW_ERR_MEMORY;
}
