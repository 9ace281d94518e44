/*
 * Converts texts between wire units and UTF-8, draws random values, hashes and compares secrets,
 * and checks or shortens texts. The functions share no changing state and work only on their
 * arguments. Those that draw random values all go through RandomBytes and pass its failure on as a
 * special result, which callers have to test for.
 */
#include "VorlServerText.h"

#include <stdio.h>
#include <string.h>
#include <sys/random.h>

#include "core/TarrowMD5.h"
#include "core/TarrowString.h"

namespace VorlServerText {

std::string FromWire(const CTarrowString& text)
{
    std::string out;
    const TarrowChar* units = text.GetBuffer();
    const int n = text.GetLength();
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const unsigned u = units[i] & 0xFF;
        if (u < 0x80) {
            out += (char)u;
        } else {
            // Values from 0x80 to 0xFF take two bytes: 0xE9 becomes 0xC3 0xA9.
            out += (char)(0xC0 | (u >> 6));
            out += (char)(0x80 | (u & 0x3F));
        }
    }
    return out;
}

CTarrowString ToWire(const std::string& text)
{
    std::basic_string<TarrowChar> units;
    units.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = (unsigned char)text[i];
        // Stays '?' for a byte that cannot begin a character, such as a stray continuation byte.
        unsigned cp = '?';
        size_t extra = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        }
        ++i;
        for (size_t k = 0; k < extra; ++k, ++i) {
            // A sequence that breaks off gives a single '?', and i stays on the byte that broke
            // it, which is then read as the start of the next character.
            if (i >= text.size() || ((unsigned char)text[i] & 0xC0) != 0x80) {
                cp = '?';
                break;
            }
            cp = (cp << 6) | ((unsigned char)text[i] & 0x3F);
        }
        // The two bytes 0xC3 0xA9 give 0xE9 and pass; the three bytes 0xE2 0x82 0xAC give 0x20AC,
        // which is too large and becomes one '?'.
        if ((b >= 0x80 && extra == 0) || cp > 0xFF) cp = '?';
        units += (TarrowChar)cp;
    }
    return CTarrowString(units.c_str());
}

bool RandomBytes(void* out, int count)
{
    uint8_t* p = (uint8_t*)out;
    while (count > 0) {
        // The kernel may return fewer bytes than asked for, so the loop goes on from where it
        // stopped. After a failure the buffer may be partly filled.
        const ssize_t n = getrandom(p, (size_t)count, 0);
        if (n <= 0) return false;
        p += n;
        count -= (int)n;
    }
    return true;
}

std::string RandomHex(int byteCount)
{
    static const char digits[] = "0123456789abcdef";
    std::string bytes((size_t)byteCount, '\0');
    if (!RandomBytes(&bytes[0], byteCount)) return std::string();
    std::string out;
    for (unsigned char b : bytes) {
        // The high half comes first: byte 0xA7 gives "a7".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

uint64_t RandomId()
{
    uint64_t v = 0;
    if (!RandomBytes(&v, sizeof v)) return 0;
    // Clearing the top two bits keeps the number positive when it is stored as a signed 64-bit
    // value, as RecordMatch does. A drawn 0 becomes 1, because 0 means failure.
    v &= 0x3FFFFFFFFFFFFFFFull;
    return v ? v : 1;
}

std::string MD5Hex(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    TarrowMD5Context context;
    TE_MD5Block(&context, text.data(), text.size());
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out += digits[context.digest[i] >> 4];
        out += digits[context.digest[i] & 15];
    }
    return out;
}

// Capitals are refused because Verify hashes the digits as text, where "A" and "a" would give
// different results.
bool IsDigest(const std::string& text)
{
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool SameSecret(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences are gathered over the whole length with no early exit, so the time taken does
    // not show where the first one is.
    for (size_t i = 0; i < a.size(); ++i) diff |= (unsigned char)(a[i] ^ b[i]);
    return diff == 0;
}

namespace {

bool IsNameChar(char c)
{
    // Plain ranges do not depend on the locale and refuse every byte of a multi-byte character, so
    // lengths in bytes are also lengths in characters.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool IsValidAccountName(const std::string& name)
{
    if (name.size() < 4 || name.size() > 15) return false;
    for (char c : name)
        if (!IsNameChar(c)) return false;
    return true;
}

bool IsValidEmail(const std::string& email)
{
    if (email.empty() || email.size() > 254) return false;
    for (char c : email)
        if (!IsNameChar(c) && c != '@' && c != '.') return false;
    const size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return false;
    const size_t dot = email.find('.', at + 1);
    return dot != std::string::npos && dot > at + 1 && dot + 1 < email.size();
}

// Bytes outside A to Z stay as they are, so UTF-8 sequences are not disturbed.
std::string Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return out;
}

std::string Cut(const std::string& text, size_t most)
{
    // Counts the characters begun so far: "aéb" cut to 2 stops at the 'b', at byte 3, and returns
    // "aé".
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Each character begins with a byte that does not continue one.
        if (((unsigned char)text[i] & 0xC0) != 0x80 && characters++ == most) return text.substr(0, i);
    }
    return text;
}

std::string ForLog(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Tested before a byte is added, so a text of exactly 40 bytes passes whole and a longer
        // one gets the dots.
        if (out.size() >= 40) {
            out += "...";
            break;
        }
        out += ((unsigned char)c < 0x20 || c == 0x7F) ? '?' : c;
    }
    return out;
}

bool ReadFileUpTo(const std::string& path, size_t limit, std::vector<uint8_t>& out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t n;
    // Cleared only once the file is open, so a failed open leaves out as it was. Reading goes by
    // whole chunks: with a limit of 100, a 200-byte file ends up in out completely.
    out.clear();
    while (out.size() <= limit && (n = fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    fclose(f);
    return true;
}

}  // namespace VorlServerText
