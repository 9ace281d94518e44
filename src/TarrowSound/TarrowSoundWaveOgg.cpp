// Ogg Vorbis loader of CTarrowSoundWave: the whole stream decoded to 16-bit
// PCM with libogg and libvorbis, chained logical streams appended.
#include "TarrowSound/TarrowSoundWave.h"

#include <math.h>
#include <new>
#include <ogg/ogg.h>
#include <stdlib.h>
#include <string.h>
#include <vorbis/codec.h>

#include "TarrowSound/TarrowSoundBuffer.h"
#include "TarrowSound/TarrowWaveHeader.h"
#include "core/TarrowDebug.h"
#include "core/TarrowFile.h"

namespace {

// Size of one read from the input. LoadOggVorbis also divides it by the channel count to limit how
// many frames it converts at a time.
const int kReadBytes = 4096;
const size_t kGrowBytes = 1048576;
// Upper limit for the whole decoded sound. It lies below 2^31, so the cast of pcm.used to uint32_t
// for the voice loses nothing.
const size_t kMaxPcmBytes = 0x7fff0000u;

// The decoded PCM, grown in 1 MB steps.
struct PcmBuffer {
    uint8_t* bytes = nullptr;
    size_t used = 0;
    size_t capacity = 0;

    ~PcmBuffer() { free(bytes); }
    // Makes room for more bytes after used, without changing used; the caller adds what it wrote.
    // Capacity rises in whole steps: with used 1044480 and more 8192, need is 1052672, so a
    // capacity of 1048576 becomes 2097152. A successful call may move the block, so pointers into
    // bytes must be taken afterwards.
    bool Reserve(size_t more)
    {
        size_t need = used + more;
        if (need <= capacity) return true;
        if (need > kMaxPcmBytes) return false;
        size_t grown = capacity;
        while (grown < need) grown += kGrowBytes;
        uint8_t* next = static_cast<uint8_t*>(realloc(bytes, grown));
        // A failed realloc leaves the old block valid, so bytes keeps it and the destructor still
        // frees it.
        if (!next) return false;
        bytes = next;
        capacity = grown;
        return true;
    }
};

// Reads the next block of input into the sync layer; the bytes read.
int Feed(ogg_sync_state* sync, CTarrowFile* stream, uint32_t& remaining)
{
    char* buffer = ogg_sync_buffer(sync, kReadBytes);
    if (!buffer) return 0;
    int got = TE_ReadLimited(buffer, stream, remaining, kReadBytes);
    // A failed read counts as no data, because ogg_sync_wrote must be told a byte count that is
    // not negative. Callers take 0 as the end of the input.
    if (got < 0) got = 0;
    ogg_sync_wrote(sync, got);
    return got;
}

// Scales by 32767 and rounds to the nearest integer: 0.25 gives 8191.75, plus 0.5 is 8192.25, and
// floor makes it 8192. Decoded samples can lie outside -1..1, so the result is clamped before the
// cast, which would be undefined out of range.
int16_t ToSample(float x)
{
    double v = floor(0.5 + (double)x * 32767.0);
    // The negated comparison is also true for NaN, which then becomes silence instead of reaching
    // the cast.
    if (!(v > -32768.0)) return v != v ? 0 : -32768;
    if (v > 32767.0) return 32767;
    return (int16_t)v;
}

}  // namespace

TarrowResult CTarrowSoundWave::LoadOggVorbis(CTarrowSoundEngine* engine, CTarrowFile* stream, uint32_t bytes,
                                             int bufferFlags)
{
    if (!stream) return TARROW_ERR_ARGUMENT;
    PcmBuffer pcm;
    if (!pcm.Reserve(kGrowBytes)) return TARROW_ERR_MEMORY;
    uint32_t remaining = bytes;
    CTarrowSoundFormat output;
    bool haveFormat = false;
    TarrowResult result = TARROW_OK;
    bool inputEnded = false;

    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // Each pass decodes one logical stream with fresh stream, info and comment state, while sync
    // and pcm carry over, so chained streams end up behind each other in one buffer.
    while (result == TARROW_OK && !inputEnded) {
        ogg_page page;
        int got = Feed(&sync, stream, remaining);
        // After the last stream no page is left and the short read ends the loop normally. A full
        // block that yields no page is taken as not being Ogg data.
        if (ogg_sync_pageout(&sync, &page) != 1) {
            if (got >= kReadBytes) result = TARROW_ERR_BAD_FORMAT;
            break;
        }
        ogg_stream_state os;
        vorbis_info info;
        vorbis_comment comment;
        ogg_packet packet;
        ogg_stream_init(&os, ogg_page_serialno(&page));
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
        // The first page must open a logical stream whose first packet is the Vorbis
        // identification header. The tests run in order and stop at the first failure, so packet
        // is only used once it has been filled.
        if (ogg_stream_pagein(&os, &page) < 0 || ogg_stream_packetout(&os, &packet) != 1 ||
            vorbis_synthesis_headerin(&info, &comment, &packet) < 0) {
            result = TARROW_ERR_BAD_FORMAT;
        }
        // The comment and setup headers.
        int headers = 0;
        while (result == TARROW_OK && headers < 2) {
            int r = ogg_sync_pageout(&sync, &page);
            if (r == 0) {
                // The headers are still incomplete here, so running out of input is an error,
                // unlike in the audio loop below.
                if (Feed(&sync, stream, remaining) <= 0) result = TARROW_ERR_FORMAT;
                continue;
            }
            if (r < 0) continue;
            ogg_stream_pagein(&os, &page);
            // Both headers may share a page or one may span several, so packets are taken until
            // the page gives no more.
            while (headers < 2) {
                r = ogg_stream_packetout(&os, &packet);
                if (r == 0) break;
                // A gap is fatal here because nothing can be decoded without complete headers; in
                // the audio loop a gap is only skipped.
                if (r < 0 || vorbis_synthesis_headerin(&info, &comment, &packet) < 0) {
                    result = TARROW_ERR_FORMAT;
                    break;
                }
                ++headers;
            }
        }
        vorbis_dsp_state dsp;
        vorbis_block block;
        if (result == TARROW_OK && vorbis_synthesis_init(&dsp, &info) == 0) {
            TE_MakeSoundFormat((uint32_t)info.rate, 16, (uint32_t)info.channels, &output);
            haveFormat = true;
            vorbis_block_init(&dsp, &block);
            int channels = info.channels;
            // Frames converted per turn. For stereo this is 2048 frames, or 8192 bytes of PCM.
            int most = kReadBytes / channels;
            bool streamEnded = false;
            while (!streamEnded && result == TARROW_OK) {
                while (!streamEnded && result == TARROW_OK) {
                    int r = ogg_sync_pageout(&sync, &page);
                    if (r == 0) break;
                    if (r < 0) continue;
                    ogg_stream_pagein(&os, &page);
                    while (result == TARROW_OK) {
                        r = ogg_stream_packetout(&os, &packet);
                        if (r == 0) break;
                        if (r < 0) continue;
                        // A packet that does not decode is left out, and decoding goes on with the
                        // next one.
                        if (vorbis_synthesis(&block, &packet) == 0) vorbis_synthesis_blockin(&dsp, &block);
                        float** samples;
                        int count;
                        // One packet can make more frames than most, so the loop asks again until
                        // the decoder has none left.
                        while (result == TARROW_OK && (count = vorbis_synthesis_pcmout(&dsp, &samples)) > 0) {
                            int take = count < most ? count : most;
                            if (!pcm.Reserve((size_t)take * channels * 2)) {
                                result = TARROW_ERR_MEMORY;
                                break;
                            }
                            int16_t* out = reinterpret_cast<int16_t*>(pcm.bytes + pcm.used);
                            for (int i = 0; i < take; ++i)
                                for (int c = 0; c < channels; ++c) *out++ = ToSample(samples[c][i]);
                            pcm.used += (size_t)take * channels * 2;
                            // Tells the decoder how many frames were used up. Without it pcmout
                            // would offer the same frames again and the loop would not end.
                            vorbis_synthesis_read(&dsp, take);
                        }
                    }
                    // Tested only after the page's packets are decoded, since the last page
                    // carries audio too.
                    if (ogg_page_eos(&page)) streamEnded = true;
                }
                if (!streamEnded && result == TARROW_OK && Feed(&sync, stream, remaining) <= 0) {
                    streamEnded = true;
                    // Input ran out before an end-of-stream page. What was decoded is kept, and
                    // the outer loop stops instead of looking for another stream.
                    inputEnded = true;
                }
            }
            // The block and decoder state exist only in this branch, so they are cleared here.
            // They refer to info, which is therefore cleared last, after the stream and comment.
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        } else if (result == TARROW_OK) {
            result = TARROW_ERR_FORMAT;
        }
        ogg_stream_clear(&os);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    ogg_sync_clear(&sync);
    // An "OggS" entry too short for its headers is no sound.
    if (result == TARROW_OK && !haveFormat) result = TARROW_ERR_BAD_FORMAT;
    if (result != TARROW_OK) return result;

    CTarrowSoundBuffer* voice = NewVoice();
    if (!voice) return TARROW_ERR_MEMORY;
    result = voice->Create(engine, &output, (uint32_t)pcm.used, bufferFlags);
    if (result != TARROW_OK) {
        delete voice;
        ReleaseVoices();
        return result;
    }
    uint8_t* data = nullptr;
    uint32_t length = 0;
    result = voice->Lock(0, 0, &data, &length, 1);
    if (result != TARROW_OK) {
        // Once Create has succeeded the voice is released before it is deleted; after a failed
        // Create it is only deleted.
        voice->Release();
        delete voice;
        ReleaseVoices();
        return result;
    }
    if (pcm.used) memcpy(data, pcm.bytes, pcm.used);
    voice->Unlock(data, length);
    return AppendVoice(voice);
}
