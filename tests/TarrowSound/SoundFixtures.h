#ifndef TARROW_TESTS_SOUNDFIXTURES_H
#define TARROW_TESTS_SOUNDFIXTURES_H

// Test sounds: made with sox and oggenc in the scratch folder, or built
// byte by byte for the chunk walk.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "core/TarrowSleep.h"
#include "support/TestAlsa.h"
#include "support/TestDirs.h"

namespace SoundFixtures {

inline bool Shell(const std::string& command)
{
    return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A file made by sox from a synthesised signal; empty on failure.
inline std::string Sox(const std::string& name, const std::string& format, const std::string& signal)
{
    std::string path = TestDirs::Path(name);
    if (!Shell("sox -n " + format + " '" + path + "' synth " + signal)) return std::string();
    return path;
}

// Whether the log of a test PCM holds the line.
inline bool LogHas(const TestAlsa::TestPcm& pcm, const std::string& line)
{
    for (const std::string& l : TestAlsa::ReadLines(pcm.log))
        if (l == line) return true;
    return false;
}

inline std::vector<uint8_t> Read(const std::string& path)
{
    return TestAlsa::ReadBytes(path);
}

inline void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// RIFF WAVE bytes, chunk by chunk.
struct WaveBytes {
    std::vector<uint8_t> bytes;

    WaveBytes() { Tag("RIFF"); U32(0); Tag("WAVE"); }
    WaveBytes& Tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); return *this; }
    WaveBytes& U16(uint32_t v) { bytes.push_back(v & 255); bytes.push_back((v >> 8) & 255); return *this; }
    WaveBytes& U32(uint32_t v) { U16(v & 0xffff); U16(v >> 16); return *this; }
    WaveBytes& Raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); return *this; }
    WaveBytes& Fmt(int tag, int channels, int rate, int bits, int align, int formatSize = 16)
    {
        Tag("fmt ").U32(formatSize).U16(tag).U16(channels).U32(rate).U32(rate * align).U16(align).U16(bits);
        for (int i = 16; i < formatSize; ++i) bytes.push_back(0);
        return *this;
    }
    // A chunk with its pad byte when pad is set and the size is odd.
    WaveBytes& Chunk(const char* tag, const std::vector<uint8_t>& body, bool pad = true)
    {
        Tag(tag).U32((uint32_t)body.size()).Raw(body);
        if (pad && (body.size() & 1)) bytes.push_back(0);
        return *this;
    }
    WaveBytes& Data(const std::vector<uint8_t>& body, uint32_t declared = 0xffffffffu)
    {
        Tag("data").U32(declared == 0xffffffffu ? (uint32_t)body.size() : declared).Raw(body);
        return *this;
    }
    std::vector<uint8_t> Finish()
    {
        uint32_t riff = (uint32_t)bytes.size() - 8;
        memcpy(&bytes[4], &riff, 4);
        return bytes;
    }
};

inline std::vector<uint8_t> Ramp16(int samples)
{
    std::vector<uint8_t> b;
    for (int i = 0; i < samples; ++i) {
        int16_t v = (int16_t)(i * 37 - 5000);
        b.push_back(v & 255);
        b.push_back((v >> 8) & 255);
    }
    return b;
}

}  // namespace SoundFixtures

#endif
