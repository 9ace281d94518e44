#ifndef TARROW_TARROWSOUND_TARROWSOUNDCODECIMAADPCM_H
#define TARROW_TARROWSOUND_TARROWSOUNDCODECIMAADPCM_H

#include "TarrowSound/ITarrowSoundCodec.h"

// IMA ADPCM of WAVE format tag 17, decoded to 16-bit PCM. A block holds per
// channel a 4-byte header (first sample, step index) and then 4-byte words
// interleaved by channel, 8 codes each, low nibble first:
// 1 + (blockAlign / (4 x channels) - 1) x 8 frames per block.
class CTarrowSoundCodecImaAdpcm : public ITarrowSoundCodec {
public:
    // Not supported: 6.
    TarrowResult Encode(const void* source) override;
    uint32_t GetEncodedSize(uint32_t pcmBytes) const override { return pcmBytes / 4; }
    // Whole blocks only; a trailing partial block is ignored. 3 without a
    // source format.
    TarrowResult Decode(const uint8_t* source, uint32_t sourceBytes, uint8_t* destination) override;
    uint32_t GetDecodedSize(uint32_t sourceBytes) const override;

    // Frames per block, 0 for a block align too small for the channels.
    static uint32_t FramesPerBlock(uint32_t blockAlign, uint32_t channels);
};

#endif
