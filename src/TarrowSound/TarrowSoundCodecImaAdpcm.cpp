/*
 * Expands IMA ADPCM blocks to interleaved 16-bit samples and works out how large the result is.
 * FramesPerBlock gives the block geometry to both GetDecodedSize and Decode, so the two agree on
 * the layout. A caller sizes the destination first and then decodes, since Decode gets no
 * destination size to check. Each block restarts from its own headers, so nothing carries over
 * between blocks.
 */
#include "TarrowSound/TarrowSoundCodecImaAdpcm.h"

#include <string.h>

namespace {

const int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// The sign bit of a code does not affect the step, so the second half repeats the first.
const int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

inline int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

inline void Put16(uint8_t* p, int v)
{
    int16_t s = (int16_t)v;
    memcpy(p, &s, 2);
}

}  // namespace

TarrowResult CTarrowSoundCodecImaAdpcm::Encode(const void*)
{
    return TARROW_ERR_UNSUPPORTED;
}

uint32_t CTarrowSoundCodecImaAdpcm::FramesPerBlock(uint32_t blockAlign, uint32_t channels)
{
    if (channels == 0 || blockAlign < 4 * channels) return 0;
    // Integer division drops bytes that do not fill a word for every channel. A block of 1024
    // bytes in stereo gives 1 + (128 - 1) x 8 = 1017 frames.
    return 1 + (blockAlign / (4 * channels) - 1) * 8;
}

uint32_t CTarrowSoundCodecImaAdpcm::GetDecodedSize(uint32_t sourceBytes) const
{
    if (!sourceFormat || sourceFormat->blockAlign == 0) return 0;
    uint32_t channels = sourceFormat->channels;
    // The cast comes first so that the whole product is computed in 64 bits and can be compared
    // with the limit.
    uint64_t bytes = (uint64_t)(sourceBytes / sourceFormat->blockAlign) *
                     FramesPerBlock(sourceFormat->blockAlign, channels) * channels * 2;
    // Whole blocks decode to about four times their size: too large is nothing.
    return bytes > 0x7fffffffu ? 0 : (uint32_t)bytes;
}

TarrowResult CTarrowSoundCodecImaAdpcm::Decode(const uint8_t* source, uint32_t sourceBytes, uint8_t* destination)
{
    if (!sourceFormat) return TARROW_ERR_EMPTY;
    uint32_t align = sourceFormat->blockAlign;
    uint32_t n = sourceFormat->channels;
    uint32_t frames = FramesPerBlock(align, n);
    // Zero channels or a zero align also give 0 frames, so this return protects the divisions
    // below.
    if (!source || !destination || frames == 0) return TARROW_OK;
    uint32_t blocks = sourceBytes / align;
    uint32_t words = align / (4 * n) - 1;
    size_t frameBytes = (size_t)n * 2;
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint8_t* block = source + (size_t)b * align;
        uint8_t* out = destination + (size_t)b * frames * frameBytes;
        for (uint32_t c = 0; c < n; ++c) {
            const uint8_t* head = block + 4 * c;
            int predictor = (int16_t)(head[0] | head[1] << 8);
            // The header byte can be up to 255, but the table ends at 88.
            int index = Clamp(head[2], 0, 88);
            uint8_t* sample = out + 2 * c;
            Put16(sample, predictor);
            sample += frameBytes;
            for (uint32_t k = 0; k < words; ++k) {
                // Skips all headers, then the words of the other channels: channel 1, word 2 in
                // stereo starts at 8 + 4 + 16 = 28.
                const uint8_t* word = block + 4 * n + 4 * c + 4 * n * k;
                for (int nibble = 0; nibble < 8; ++nibble) {
                    int code = (word[nibble >> 1] >> ((nibble & 1) * 4)) & 15;
                    int step = kStepTable[index];
                    int diff = step >> 3;
                    if (code & 4) diff += step;
                    if (code & 2) diff += step >> 1;
                    if (code & 1) diff += step >> 2;
                    // The difference uses the step from before this code; the index moves only
                    // afterwards. From index 0, code 7 adds 0 + 7 + 3 + 1 = 11, and index 8 makes
                    // the next step 16.
                    predictor = Clamp(code & 8 ? predictor - diff : predictor + diff, -32768, 32767);
                    index = Clamp(index + kIndexTable[code], 0, 88);
                    Put16(sample, predictor);
                    sample += frameBytes;
                }
            }
        }
    }
    return TARROW_OK;
}
