#ifndef TARROW_TESTS_TESTSAVEIMAGE_H
#define TARROW_TESTS_TESTSAVEIMAGE_H

#include <stdint.h>
#include <string>
#include <vector>

// Byte images of the program's saved files ("stats.dat", "ach.dat") for
// fixtures: little-endian numbers, texts as a u32 count of 16-bit units.
struct TestSaveImage {
    std::vector<uint8_t> bytes;
    TestSaveImage& U16(uint32_t v)
    {
        bytes.push_back((uint8_t)v);
        bytes.push_back((uint8_t)(v >> 8));
        return *this;
    }
    TestSaveImage& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    TestSaveImage& Text(const std::string& t)
    {
        U32((uint32_t)t.size());
        for (char c : t) U16((uint8_t)c);
        return *this;
    }
    // An "ach.dat" entry: the id and an unlock time.
    TestSaveImage& Unlock(uint32_t id) { return U32(id).U16(2011).U16(4).U16(9).U16(20).U16(15).U16(1); }
};

#endif
