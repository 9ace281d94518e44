#ifndef TARROW_TARROWSOUND_TARROWWAVEHEADER_H
#define TARROW_TARROWSOUND_TARROWWAVEHEADER_H

#include "TarrowSound/ITarrowSoundCodec.h"
#include "TarrowSound/TarrowSoundFormat.h"

class CTarrowFile;

enum {
    TARROW_WAVE_PCM = 1,
    TARROW_WAVE_IMA_ADPCM = 17
};

// What the RIFF WAVE reader found: the formats, where the sample data lies
// and, for compressed data, the codec that turns it into PCM.
struct TarrowWaveHeader {
    CTarrowFile* stream;
    CTarrowSoundFormat* sourceFormat;   // owned: the file's format
    CTarrowSoundFormat* outputFormat;   // owned: the decoded PCM
    uint32_t dataSize;                  // bytes of sample data present
    uint32_t dataOffset;                // stream position of the first data byte
    ITarrowSoundCodec* codec;           // owned, null for PCM
};

// Reads the RIFF header and the format chunk and walks the chunks of the
// sound's size bytes from the stream's position. PCM must be mono or stereo
// with 8 or 16 bits; IMA ADPCM mono or stereo with whole 4-byte words per
// channel in a block. 1; 2 short header; 7 no memory; 9 no data chunk,
// over-long label or refused format; 11 not RIFF WAVE.
TarrowResult TE_ReadWaveHeader(CTarrowFile* stream, TarrowWaveHeader* header, uint32_t size);
// Walks the chunks after the format chunk up to end. Sizes that would leave
// the sound end the walk; a data chunk is cut to the bytes present and odd
// chunks are followed by their pad byte. 1 when a data chunk was found.
TarrowResult TE_FindWaveData(CTarrowFile* stream, TarrowWaveHeader* header, int end);
void TE_FreeWaveHeader(TarrowWaveHeader* header);

// Data size / block align. 2 without a header, 3 without a source format,
// 9 for block align 0.
TarrowResult TE_GetWaveFrameCount(const TarrowWaveHeader* header, uint32_t* count);
// Reads count frames from frame first; 1 when anything was read.
TarrowResult TE_ReadWaveFrames(const TarrowWaveHeader* header, void* destination, uint32_t first, uint32_t count);
// Reads at most remaining bytes and lowers remaining by the bytes read.
int TE_ReadLimited(void* destination, CTarrowFile* stream, uint32_t& remaining, uint32_t length);

#endif
