/*
 * Turns sound data into voices that hold the same sound and routes play calls to one of them. The
 * pack, file and memory loaders each open a CTarrowFile and pass it to LoadStream, which picks a
 * decoder by the first four bytes; the decoder makes voice 0, then AddVoices duplicates it and
 * records size and format. A voice belongs to the method that made it until it is handed to
 * AppendVoice. When decoding or duplicating fails, the loaders call ReleaseVoices so that no
 * half-built sound is left.
 */
#include "TarrowSound/TarrowSoundWave.h"

#include <new>
#include <string.h>

#include "TarrowSound/TarrowSoundBuffer.h"
#include "TarrowSound/TarrowSoundEngine.h"
#include "TarrowSound/TarrowWaveHeader.h"
#include "core/TarrowDataScrambler.h"
#include "core/TarrowDebug.h"
#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowString.h"

TarrowResult CTarrowSoundWave::LoadFromPack(CTarrowSoundEngine* engine, CTarrowMediaPack* pack,
                                            const CTarrowString& name, int index, int bufferFlags, int extraVoices)
{
    if (!pack) return TARROW_ERR_ARGUMENT;
    // A pack that is not open finds nothing.
    int entrySize = pack->Find(name, index);
    if (entrySize <= 0 || !pack->GetStream()) return TARROW_ERR_NOT_FOUND;
    CTarrowFile stream;
    uint8_t* plain = nullptr;
    const CTarrowString* key = pack->GetKey();
    // With a key the entry is read into memory, run through the scrambler and opened from there.
    // Without one the decoder reads straight from the pack's stream. Both go on from where Find
    // left that stream.
    if (key && !key->IsEmpty()) {
        plain = new (std::nothrow) uint8_t[entrySize];
        if (!plain) return TARROW_ERR_MEMORY;
        int got = pack->GetStream()->Read(plain, entrySize);
        CTarrowDataScrambler scrambler;
        scrambler.Scramble(*key, plain, got);
        if (got <= 0 || stream.OpenMemory(plain, got) != TARROW_OK) {
            delete[] plain;
            return TARROW_ERR_PLATFORM;
        }
        // A short read shrinks the size, so the decoder is not told of bytes that never arrived.
        entrySize = got;
    } else {
        stream.Share(pack->GetStream());
    }
    TarrowResult result = LoadStream(engine, &stream, (uint32_t)entrySize, bufferFlags);
    // Needed even for zero extra voices, because AddVoices is what sets size and format.
    if (result == TARROW_OK) result = AddVoices(extraVoices);
    // The stream was opened on plain, so it is closed before that block is freed.
    stream.Close();
    delete[] plain;
    if (result != TARROW_OK) ReleaseVoices();
    return result;
}

TarrowResult CTarrowSoundWave::LoadFromFile(CTarrowSoundEngine* engine, const CTarrowString& path, int bufferFlags,
                                            int extraVoices)
{
    CTarrowFile stream;
    if (stream.Open(path, TARROW_FILE_READ) != TARROW_OK) return TARROW_ERR_OPEN;
    TarrowResult result = LoadStream(engine, &stream, (uint32_t)stream.GetSize(), bufferFlags);
    if (result == TARROW_OK) result = AddVoices(extraVoices);
    if (result != TARROW_OK) ReleaseVoices();
    return result;
}

TarrowResult CTarrowSoundWave::LoadFromMemory(CTarrowSoundEngine* engine, const void* data, uint32_t bytes,
                                              int bufferFlags, int extraVoices)
{
    // The upper limit is the largest int, since OpenMemory takes the size as one.
    if (!data || bytes == 0 || bytes > 0x7fffffffu) return TARROW_ERR_ARGUMENT;
    CTarrowFile stream;
    if (stream.OpenMemory(data, (int)bytes) != TARROW_OK) return TARROW_ERR_ARGUMENT;
    TarrowResult result = LoadStream(engine, &stream, bytes, bufferFlags);
    if (result == TARROW_OK) result = AddVoices(extraVoices);
    if (result != TARROW_OK) ReleaseVoices();
    return result;
}

TarrowResult CTarrowSoundWave::CreateEmpty(CTarrowSoundEngine* engine, const CTarrowSoundFormat* fmt, uint32_t bytes,
                                           int bufferFlags, int extraVoices)
{
    CTarrowSoundBuffer* voice = NewVoice();
    if (!voice) return TARROW_ERR_MEMORY;
    TarrowResult result = voice->Create(engine, fmt, bytes, bufferFlags);
    if (result != TARROW_OK) {
        // This voice is not on the list yet, so ReleaseVoices would not reach it.
        delete voice;
        ReleaseVoices();
        return result;
    }
    result = AppendVoice(voice);
    // AppendVoice has taken the voice over, whether it succeeded or not, so it must not be deleted
    // here.
    if (result == TARROW_OK) result = AddVoices(extraVoices);
    if (result != TARROW_OK) ReleaseVoices();
    return result;
}

TarrowResult CTarrowSoundWave::LoadStream(CTarrowSoundEngine* engine, CTarrowFile* stream, uint32_t bytes,
                                          int bufferFlags)
{
    if (!stream) return TARROW_ERR_ARGUMENT;
    uint8_t magic[4];
    if (bytes < 4 || stream->Read(magic, 4) != 4) return TARROW_ERR_ARGUMENT;
    stream->Seek(-4, 2);
    TarrowResult result;
    if (memcmp(magic, "OggS", 4) == 0)
        result = LoadOggVorbis(engine, stream, bytes, bufferFlags);
    else if (memcmp(magic, "RIFF", 4) == 0)
        result = LoadWave(engine, stream, bytes, bufferFlags);
    else
        return TARROW_ERR_PLATFORM;
    // A decoder's own error is folded into one code: running out of memory in LoadWave also comes
    // out as TARROW_ERR_PLATFORM.
    return result == TARROW_OK ? TARROW_OK : TARROW_ERR_PLATFORM;
}

CTarrowSoundBuffer* CTarrowSoundWave::NewVoice()
{
    CTarrowSoundBuffer* voice = new (std::nothrow) CTarrowSoundBuffer();
    if (voice) TE_TrackAllocation(voice, sizeof(*voice), "TarrowSound/TarrowSoundBuffer", 69);
    return voice;
}

TarrowResult CTarrowSoundWave::AppendVoice(CTarrowSoundBuffer* voice)
{
    int before = voices.count;
    // An unchanged count means the list could not take the voice. It is then released and deleted
    // here, so callers must drop their pointer after a failure.
    if (voices.Add(voice) == before) {
        voice->Release();
        delete voice;
        return TARROW_ERR_MEMORY;
    }
    return TARROW_OK;
}

TarrowResult CTarrowSoundWave::AddVoices(int count)
{
    // Voice 0 is the model for the duplicates, so there has to be one before any can be added.
    CTarrowSoundBuffer* first = GetVoice(0);
    if (!first) return TARROW_ERR_EMPTY;
    for (int i = 0; i < count; ++i) {
        CTarrowSoundBuffer* voice = NewVoice();
        if (!voice) {
            // One failure gives up the whole sound, voice 0 and earlier duplicates included.
            ReleaseVoices();
            return TARROW_ERR_MEMORY;
        }
        TarrowResult result = voice->Duplicate(first);
        // The delete is for a failed Duplicate alone; AppendVoice deletes the voice itself when it
        // fails, and a second delete would free it twice.
        if (result == TARROW_OK) result = AppendVoice(voice);
        else delete voice;
        if (result != TARROW_OK) {
            ReleaseVoices();
            return result;
        }
    }
    // Reached with a count of 0 or less as well, when the loop makes nothing.
    size = first->GetSize();
    format = first->GetFormat();
    return TARROW_OK;
}

TarrowResult CTarrowSoundWave::LoadWave(CTarrowSoundEngine* engine, CTarrowFile* stream, uint32_t bytes,
                                        int bufferFlags)
{
    TarrowWaveHeader header;
    TarrowResult result = TE_ReadWaveHeader(stream, &header, bytes);
    if (result != TARROW_OK) return result;
    // The voice is sized for the decoded sound: a codec works that out from the encoded size,
    // while PCM is stored as it is.
    uint32_t decoded = header.codec ? header.codec->GetDecodedSize(header.dataSize) : header.dataSize;
    if (header.codec && decoded == 0) {
        // Not one whole block, or more than a voice can hold.
        TE_FreeWaveHeader(&header);
        return TARROW_ERR_PLATFORM;
    }
    CTarrowSoundBuffer* voice = NewVoice();
    if (!voice) {
        TE_FreeWaveHeader(&header);
        return TARROW_ERR_MEMORY;
    }
    // The voice takes the output format, while the block arithmetic below uses the source format,
    // as that describes the bytes in the stream.
    result = voice->Create(engine, header.outputFormat, decoded, bufferFlags);
    if (result != TARROW_OK) {
        delete voice;
        TE_FreeWaveHeader(&header);
        ReleaseVoices();
        return result;
    }
    uint8_t* data = nullptr;
    uint32_t length = 0;
    result = voice->Lock(0, 0, &data, &length, 1);
    // Kept apart from result, which later errors overwrite, so that Unlock runs exactly when Lock
    // succeeded.
    bool locked = result == TARROW_OK;
    if (result == TARROW_OK) {
        if (!header.sourceFormat)
            result = TARROW_ERR_EMPTY;
        else if (header.sourceFormat->blockAlign == 0)
            result = TARROW_ERR_PLATFORM;
    }
    if (result == TARROW_OK) {
        uint32_t align = header.sourceFormat->blockAlign;
        // Cuts a trailing partial block: with an align of 4, 1003 bytes become 1003 / 4 * 4 =
        // 1000.
        uint32_t whole = header.dataSize / align * align;
        stream->Seek((int)header.dataOffset, 0);
        if (header.codec) {
            uint8_t* encoded = new (std::nothrow) uint8_t[whole ? whole : 1];
            if (!encoded) {
                result = TARROW_ERR_MEMORY;
            } else {
                // Less than one block leaves whole at 0, so nothing is read and the load fails. A
                // short read is decoded as far as it goes.
                int got = whole ? stream->Read(encoded, (int)whole) : 0;
                if (got <= 0)
                    result = TARROW_ERR_PLATFORM;
                else
                    result = header.codec->Decode(encoded, (uint32_t)got, data);
                delete[] encoded;
            }
        } else {
            // PCM goes straight into the locked voice memory. It fits because whole is at most
            // dataSize, the size the voice was created with.
            int got = whole ? stream->Read(data, (int)whole) : 0;
            if (got <= 0) result = TARROW_ERR_PLATFORM;
        }
    }
    if (locked) voice->Unlock(data, length);
    // The codec and source format are used up to here, so the header is freed last, on success and
    // failure alike.
    TE_FreeWaveHeader(&header);
    if (result == TARROW_OK) result = AppendVoice(voice);
    else {
        voice->Release();
        delete voice;
    }
    if (result != TARROW_OK) ReleaseVoices();
    return result;
}

CTarrowSoundBuffer* CTarrowSoundWave::FirstIdle() const
{
    // The lowest idle index wins, so later voices are used while earlier ones are busy.
    for (int i = 0; i < voices.count; ++i) {
        CTarrowSoundBuffer* v = static_cast<CTarrowSoundBuffer*>(voices.items[i]);
        if (!v->IsPlaying()) return v;
    }
    return nullptr;
}

TarrowResult CTarrowSoundWave::Play(int loop, int voice, int flags)
{
    if (flags & TARROW_SOUND_ANY_VOICE) {
        CTarrowSoundBuffer* v = FirstIdle();
        if (!v) return TARROW_ERR_NOT_FOUND;
        // The position is not reset here, which is the difference from Restart.
        v->Stop();
        return v->Play(loop);
    }
    CTarrowSoundBuffer* v = GetVoice(voice);
    if (!v) return TARROW_ERR_ARGUMENT;
    return v->Play(loop);
}

TarrowResult CTarrowSoundWave::Restart(int loop, int voice, int flags)
{
    if (flags & TARROW_SOUND_ANY_VOICE) {
        CTarrowSoundBuffer* v = FirstIdle();
        if (!v) return TARROW_ERR_NOT_FOUND;
        v->Stop();
        v->SetPosition(0);
        return v->Play(loop);
    }
    CTarrowSoundBuffer* v = GetVoice(voice);
    if (!v) return TARROW_ERR_ARGUMENT;
    // The wave's own Stop, not the voice's: it also sets the position to 0, which makes this a
    // restart.
    Stop(voice);
    return v->Play(loop);
}

TarrowResult CTarrowSoundWave::Stop(int voice)
{
    // A missing voice is TARROW_ERR_EMPTY here and in Pause and SetPosition, but
    // TARROW_ERR_ARGUMENT in Play and Restart.
    CTarrowSoundBuffer* v = GetVoice(voice);
    if (!v) return TARROW_ERR_EMPTY;
    v->Stop();
    return v->SetPosition(0);
}

TarrowResult CTarrowSoundWave::Pause(int voice)
{
    CTarrowSoundBuffer* v = GetVoice(voice);
    if (!v) return TARROW_ERR_EMPTY;
    // Stops the voice without rewinding it, so a later Play of the same voice goes on from there.
    return v->Stop();
}

int CTarrowSoundWave::IsPlaying(int voice)
{
    CTarrowSoundBuffer* v = GetVoice(voice);
    return v ? v->IsPlaying() : 0;
}

TarrowResult CTarrowSoundWave::SetPosition(int bytes, int voice)
{
    CTarrowSoundBuffer* v = GetVoice(voice);
    if (!v) return TARROW_ERR_EMPTY;
    // The voice's own result is dropped: the caller gets TARROW_OK whenever the voice exists, even
    // if the position was refused.
    v->SetPosition(bytes);
    return TARROW_OK;
}

int CTarrowSoundWave::GetPosition(int voice)
{
    CTarrowSoundBuffer* v = GetVoice(voice);
    // 0 stands for a missing voice as well as for the start of the sound.
    return v ? v->GetPosition() : 0;
}
