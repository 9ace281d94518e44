/*
 * Parses RIFF WAVE data from a CTarrowFile into a TarrowWaveHeader and then reads sample data
 * through that header. TE_ReadWaveHeader checks the fixed start, copies the format fields, lets
 * TE_FindWaveData walk the later chunks for the data's place and size, and sets up the output
 * format and codec. TE_FreeWaveHeader releases what the header owns. The frame functions rely on a
 * header filled this way, and parsing and frame reads move the same stream position.
 * TE_ReadLimited needs no header and works on a byte budget held by its caller.
 */
#include "TarrowSound/TarrowWaveHeader.h"

#include <new>
#include <string.h>

#include "TarrowSound/TarrowSoundCodecImaAdpcm.h"
#include "core/TarrowFile.h"

namespace {

const int kMaxLabel = 1024;

// Builds the value from little-endian bytes whatever the host's byte order: 0x44 0xAC gives
// 0xAC44, which is 44100.
uint16_t U16(const uint8_t* p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

uint32_t U32(const uint8_t* p)
{
    // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Reads exactly n bytes that lie before end.
bool ReadIn(CTarrowFile* f, void* dst, int n, int end)
{
    // The sum is made in 64 bits so that it cannot wrap. A refused read leaves the position where
    // it was.
    if ((int64_t)f->Tell() + n > end) return false;
    return f->Read(dst, n) == n;
}

bool ReadU32(CTarrowFile* f, uint32_t* v, int end)
{
    uint8_t b[4];
    if (!ReadIn(f, b, 4, end)) return false;
    *v = U32(b);
    return true;
}

// Moves forward by n bytes when that stays within end.
bool Skip(CTarrowFile* f, int64_t n, int end)
{
    // Sizes come from the file and can be up to 2^32, hence the 64-bit test. Once it passes, n
    // fits the int that Seek takes.
    if (n < 0 || (int64_t)f->Tell() + n > end) return false;
    f->Seek((int)n, 2);
    return true;
}

// Size of a chunk's body with its pad byte.
int64_t Padded(uint32_t size)
{
    // A body of 5 bytes takes 6 and one of 4 takes 4. The 64-bit result keeps 0xFFFFFFFF plus its
    // pad byte from wrapping to 0.
    return (int64_t)size + (size & 1);
}

bool Is(const uint8_t* tag, const char* name)
{
    return memcmp(tag, name, 4) == 0;
}

}  // namespace

TarrowResult TE_FindWaveData(CTarrowFile* stream, TarrowWaveHeader* header, int end)
{
    if (!stream || !header) return TARROW_ERR_ARGUMENT;
    bool found = false;
    // Every break leads to the return at the end, so damage after a data chunk does not undo the
    // find. Only an unterminated label or note fails the walk outright.
    for (;;) {
        uint8_t tag[4];
        if (stream->Tell() >= end || !ReadIn(stream, tag, 4, end)) break;
        uint32_t size = 0;
        // This tag is followed by a fixed skip of 4 bytes; no size is read for it.
        if (Is(tag, "PrMr")) {
            if (!Skip(stream, 4, end)) break;
        } else if (Is(tag, "data")) {
            if (!ReadU32(stream, &size, end)) break;
            int offset = stream->Tell();
            uint32_t present = (uint32_t)(end - offset);
            header->dataOffset = (uint32_t)offset;
            // A size of 1000 with 600 bytes left gives 600. The skip below still uses the stated
            // size, so a cut chunk ends the walk with found already set. A later data chunk would
            // replace these values.
            header->dataSize = size < present ? size : present;
            found = true;
            if (!Skip(stream, Padded(size), end)) break;
        } else if (Is(tag, "LIST")) {
            uint8_t type[4];
            if (!ReadU32(stream, &size, end)) break;
            int start = stream->Tell();
            if ((int64_t)start + size > end || size < 4 || !ReadIn(stream, type, 4, end)) break;
            if (Is(type, "adtl")) {
                // Counts the list bytes used so far, starting with the 4 of the type just read.
                uint32_t c = 4;
                while (c < size) {
                    uint8_t sub[4];
                    if (!ReadIn(stream, sub, 4, end)) break;
                    bool label = Is(sub, "labl");
                    if (!label && !Is(sub, "note")) break;
                    uint8_t fields[8];
                    if (!ReadIn(stream, fields, 8, end)) break;
                    int length = 0;
                    // Starts non-zero so that a read that fails at once is not mistaken for a
                    // terminator.
                    uint8_t ch = 1;
                    while (length < kMaxLabel && ReadIn(stream, &ch, 1, end) && ch != 0) ++length;
                    if (ch != 0) return TARROW_ERR_PLATFORM;   // no terminator within the limit
                    // 13 is the 4-byte tag, the 8 bytes of fields and the terminator; a note has
                    // one more byte, skipped below. A label "abc" adds 16.
                    c += (uint32_t)length + (label ? 13 : 14);
                    if (!label && !Skip(stream, 1, end)) break;
                }
            }
            // The list ends where its size says, whatever its items held.
            if ((int64_t)start + Padded(size) > end) break;
            stream->Seek(start + (int)Padded(size), 0);
        } else if (Is(tag, "cue ")) {
            uint32_t points = 0;
            if (!ReadU32(stream, &size, end) || !ReadU32(stream, &points, end)) break;
            // The skip comes from the number of points, 24 bytes each, and not from the chunk
            // size.
            if (!Skip(stream, (int64_t)points * 24, end)) break;
        } else {
            // "fact" and every other chunk.
            if (!ReadU32(stream, &size, end) || !Skip(stream, Padded(size), end)) break;
        }
    }
    return found ? TARROW_OK : TARROW_ERR_PLATFORM;
}

TarrowResult TE_ReadWaveHeader(CTarrowFile* stream, TarrowWaveHeader* header, uint32_t size)
{
    if (!stream || !header) return TARROW_ERR_ARGUMENT;
    memset(header, 0, sizeof(*header));
    header->stream = stream;
    int s = stream->Tell();
    int64_t limit = (int64_t)s + size;
    // The sound ends at its stated size or at the end of the file, whichever comes first, so end
    // fits an int.
    if (limit > stream->GetSize()) limit = stream->GetSize();
    int end = (int)limit;

    uint8_t riff[20];
    if (!ReadIn(stream, riff, 20, end)) return TARROW_ERR_ARGUMENT;
    // The format chunk has to come directly after "WAVE"; other chunks are accepted only behind
    // it.
    if (!Is(riff, "RIFF") || !Is(riff + 8, "WAVE") || !Is(riff + 12, "fmt ")) return TARROW_ERR_BAD_FORMAT;
    uint32_t formatSize = U32(riff + 16);

    uint8_t word[2];
    if (!ReadIn(stream, word, 2, end)) return TARROW_ERR_ARGUMENT;
    uint16_t tag = U16(word);
    uint32_t extra = 0;
    if (tag != TARROW_WAVE_PCM) {
        // The format body starts at s + 20 and its first 16 bytes are common to all tags, so the
        // count of extra bytes lies at s + 36. If it cannot be read, extra stays 0.
        stream->Seek(s + 36, 0);
        if (ReadIn(stream, word, 2, end)) extra = U16(word);
    }
    uint32_t length = 18 + extra;
    uint8_t* fields = new (std::nothrow) uint8_t[length];
    if (!fields) return TARROW_ERR_MEMORY;
    memset(fields, 0, length);
    stream->Seek(s + 20, 0);
    int available = end - (s + 20);
    int got = stream->Read(fields, (int)length < available ? (int)length : available);
    // bitsPerSample ends at byte 16, so fewer bytes cannot describe a format. The rest of the
    // buffer is zero when the file is shorter.
    if (got < 16) {
        delete[] fields;
        return TARROW_ERR_ARGUMENT;
    }
    CTarrowSoundFormat source;
    source.channels = U16(fields + 2);
    source.samplesPerSec = U32(fields + 4);
    source.blockAlign = U16(fields + 12);
    source.bitsPerSample = U16(fields + 14);
    delete[] fields;

    TarrowResult result = TE_CopySoundFormat(&source, &header->sourceFormat);
    if (result != TARROW_OK) return result;

    // The walk starts from the chunk's stated size, not from the bytes read above: a size of 18
    // leads to s + 38. A size past the sound is set to end, where the walk finds nothing.
    int64_t walk = (int64_t)s + 20 + Padded(formatSize);
    if (walk > end) walk = end;
    stream->Seek((int)walk, 0);
    result = TE_FindWaveData(stream, header, end);

    // Formats that the mixer or the decoder cannot take: no channels, more
    // than two, sample widths other than 8 or 16 bits, blocks too small.
    CTarrowSoundFormat output;
    if (result == TARROW_OK) {
        bool stereoOrMono = source.channels == 1 || source.channels == 2;
        if (tag == TARROW_WAVE_PCM) {
            if (!stereoOrMono || (source.bitsPerSample != 8 && source.bitsPerSample != 16) || source.blockAlign == 0)
                result = TARROW_ERR_PLATFORM;
            output = source;
        } else if (tag == TARROW_WAVE_IMA_ADPCM) {
            if (!stereoOrMono || CTarrowSoundCodecImaAdpcm::FramesPerBlock(source.blockAlign, source.channels) == 0)
                result = TARROW_ERR_PLATFORM;
            // The codec's output keeps the rate and channels of the source and is always 16-bit.
            TE_MakeSoundFormat(source.samplesPerSec, 16, source.channels, &output);
        } else {
            result = TARROW_ERR_PLATFORM;
        }
    }
    if (result == TARROW_OK) result = TE_CopySoundFormat(&output, &header->outputFormat);
    if (result == TARROW_OK && tag == TARROW_WAVE_IMA_ADPCM) {
        header->codec = new (std::nothrow) CTarrowSoundCodecImaAdpcm();
        result = header->codec ? header->codec->SetFormats(&output, &source) : TARROW_ERR_MEMORY;
    }
    // Failures from here back to the chunk walk release the formats and codec together and leave
    // the header zeroed.
    if (result != TARROW_OK) TE_FreeWaveHeader(header);
    return result;
}

void TE_FreeWaveHeader(TarrowWaveHeader* header)
{
    if (!header) return;
    if (header->codec) {
        header->codec->FreeFormats();
        delete header->codec;
    }
    delete header->sourceFormat;
    delete header->outputFormat;
    // Zeroing makes a second call harmless, as the pointers are then null.
    memset(header, 0, sizeof(*header));
}

TarrowResult TE_GetWaveFrameCount(const TarrowWaveHeader* header, uint32_t* count)
{
    if (!header || !count) return TARROW_ERR_ARGUMENT;
    if (!header->sourceFormat) return TARROW_ERR_EMPTY;
    // Guards the division below, which drops an incomplete last block: 10000 bytes at block align
    // 512 give 19.
    if (header->sourceFormat->blockAlign == 0) return TARROW_ERR_PLATFORM;
    *count = header->dataSize / header->sourceFormat->blockAlign;
    return TARROW_OK;
}

TarrowResult TE_ReadWaveFrames(const TarrowWaveHeader* header, void* destination, uint32_t first, uint32_t count)
{
    if (!header || !header->stream || !header->sourceFormat || !destination) return TARROW_ERR_ARGUMENT;
    uint32_t align = header->sourceFormat->blockAlign;
    uint32_t frames = align ? header->dataSize / align : 0;
    // This test must come before the subtraction below, which would wrap if first were past the
    // end. With 100 frames, first 90 and count 20 read 10. It also keeps first * align below
    // dataSize.
    if (first >= frames) return TARROW_ERR_PLATFORM;
    if (count > frames - first) count = frames - first;
    header->stream->Seek((int)(header->dataOffset + first * align), 0);
    int got = header->stream->Read(destination, (int)(count * align));
    // A partial read counts as success, and the caller is not told how many frames arrived.
    return got > 0 ? TARROW_OK : TARROW_ERR_PLATFORM;
}

int TE_ReadLimited(void* destination, CTarrowFile* stream, uint32_t& remaining, uint32_t length)
{
    if (!stream || !destination) return 0;
    // With 100 bytes remaining a request for 4096 reads at most 100. A failed read leaves
    // remaining unchanged.
    if (length > remaining) length = remaining;
    int got = stream->Read(destination, (int)length);
    if (got > 0) remaining -= (uint32_t)got;
    return got;
}
