#ifndef TARROW_TARROWSOUND_ITARROWSOUNDCODEC_H
#define TARROW_TARROWSOUND_ITARROWSOUNDCODEC_H

#include "TarrowSound/TarrowSoundFormat.h"

// Converter between an encoded stream and PCM. Holds its own copies of the
// encoded (source) and decoded (output) formats.
class ITarrowSoundCodec {
public:
    ITarrowSoundCodec() : sourceFormat(nullptr), outputFormat(nullptr) {}
    virtual ~ITarrowSoundCodec();

    virtual TarrowResult Encode(const void* source) = 0;
    virtual uint32_t GetEncodedSize(uint32_t pcmBytes) const = 0;
    // Decodes sourceBytes into destination, which holds GetDecodedSize bytes.
    virtual TarrowResult Decode(const uint8_t* source, uint32_t sourceBytes, uint8_t* destination) = 0;
    virtual uint32_t GetDecodedSize(uint32_t sourceBytes) const = 0;

    // Replaces both copies. 2 when either is null.
    TarrowResult SetFormats(const CTarrowSoundFormat* output, const CTarrowSoundFormat* source);
    void FreeFormats();

    CTarrowSoundFormat* sourceFormat;   // owned
    CTarrowSoundFormat* outputFormat;   // owned

private:
    ITarrowSoundCodec(const ITarrowSoundCodec&) = delete;
    ITarrowSoundCodec& operator=(const ITarrowSoundCodec&) = delete;
};

#endif
