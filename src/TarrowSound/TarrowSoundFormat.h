#ifndef TARROW_TARROWSOUND_TARROWSOUNDFORMAT_H
#define TARROW_TARROWSOUND_TARROWSOUNDFORMAT_H

#include "core/TarrowTypes.h"

// PCM layout of a block of sound data. Block align is the bytes of one
// frame: bits x channels / 8.
class CTarrowSoundFormat {
public:
    uint32_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t bitsPerSample = 0;
    uint32_t blockAlign = 0;

    uint32_t GetBytesPerSecond() const { return samplesPerSec * blockAlign; }
};

// A volume in hundredths of a decibel clamped to -10000 (silent) .. 0 (full).
inline int TE_ClampSoundVolume(int volume)
{
    return volume < -10000 ? -10000 : (volume > 0 ? 0 : volume);
}

// Fills out, computing the block align.
void TE_MakeSoundFormat(uint32_t rate, uint32_t bits, uint32_t channels, CTarrowSoundFormat* out);
// A new copy of source in *out (2 for a null argument, 7 without memory).
TarrowResult TE_CopySoundFormat(const CTarrowSoundFormat* source, CTarrowSoundFormat** out);

#endif
