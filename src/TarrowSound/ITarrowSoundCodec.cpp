/*
 * Keeps a codec's private copies of its two formats and replaces them only as a pair, so a failed
 * call leaves the previous ones in force.
 */
#include "TarrowSound/ITarrowSoundCodec.h"

ITarrowSoundCodec::~ITarrowSoundCodec()
{
    FreeFormats();
}

TarrowResult ITarrowSoundCodec::SetFormats(const CTarrowSoundFormat* output, const CTarrowSoundFormat* source)
{
    if (!output || !source) return TARROW_ERR_ARGUMENT;
    CTarrowSoundFormat* out = nullptr;
    CTarrowSoundFormat* in = nullptr;
    if (TE_CopySoundFormat(output, &out) != TARROW_OK || TE_CopySoundFormat(source, &in) != TARROW_OK) {
        delete out;
        return TARROW_ERR_MEMORY;
    }
    // Freed only after both copies succeed, so the arguments may be this codec's own formats.
    FreeFormats();
    outputFormat = out;
    sourceFormat = in;
    return TARROW_OK;
}

void ITarrowSoundCodec::FreeFormats()
{
    delete sourceFormat;
    delete outputFormat;
    sourceFormat = nullptr;
    outputFormat = nullptr;
}
