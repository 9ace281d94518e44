#ifndef TARROW_TESTS_NET_VORLTESTBYTES_H
#define TARROW_TESTS_NET_VORLTESTBYTES_H

// Byte vectors for the protocol tests: hexadecimal texts, messages built
// with the element writer (as a server would send them), encoder output.

#include "core/TarrowString.h"
#include "net/VorlElementWriter.h"

#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// "BF 2C 03" -> {0xBF, 0x2C, 0x03}; blanks between bytes are optional.
// "( ... )" stands for the length of the bytes inside, then those bytes:
// "A5 (80 01 07)" is A5 03 80 01 07.
inline Bytes Hex(const char* text)
{
    Bytes out;
    std::vector<size_t> open;
    std::string digits;
    for (const char* p = text; *p; p++) {
        if (*p == ' ') continue;
        if (*p == '(') {
            open.push_back(out.size());
            continue;
        }
        if (*p == ')') {
            const size_t at = open.back();
            open.pop_back();
            uint8_t length[5];
            const int n = VorlElement::WriteLength(length, 5, (int)(out.size() - at));
            out.insert(out.begin() + at, length, length + n);
            continue;
        }
        digits += *p;
        if (digits.size() == 2) {
            out.push_back((uint8_t)strtol(digits.c_str(), nullptr, 16));
            digits.clear();
        }
    }
    return out;
}

inline std::string ToHex(const Bytes& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

inline Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A whole message written by content(writer); empty when it does not fit.
template <typename F> Bytes Message(int number, F&& content)
{
    const int needed = CVorlElementWriter::Message(nullptr, 0, number, content);
    Bytes out(needed > 0 ? needed : 0);   // exactly sized, so overreads show under ASan
    if (needed > 0) CVorlElementWriter::Message(out.data(), needed, number, content);
    return out;
}

// The bytes an encoder writes: encode(out, capacity) -> size. Checks that
// the size with a null buffer is the same and that one byte less fails
// without writing.
template <typename F> Bytes Encoded(F&& encode)
{
    const int needed = encode(nullptr, 0);
    Bytes out(needed > 0 ? needed : 0);
    const int size = encode(out.data(), (int)out.size());
    if (size != needed) return Hex("EE EE");
    if (needed > 0) {
        Bytes shorter(needed - 1 + 1, 0x5A);   // one guard byte after the capacity
        if (encode(shorter.data(), needed - 1) != -1 || shorter.back() != 0x5A) return Hex("EE EE EE");
        for (uint8_t b : shorter) {
            if (b != 0x5A) return Hex("EE EE EE EE");   // a failed encoder writes nothing
        }
    }
    return out;
}

inline CTarrowString Text(const char* text)
{
    return CTarrowString(text);
}

inline std::string Narrow(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out += (char)s[i];
    return out;
}

#endif
