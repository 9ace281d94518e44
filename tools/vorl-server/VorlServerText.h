#ifndef VORL_SERVER_TEXT_H
#define VORL_SERVER_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

class CTarrowString;

/*
    Text, secret and file helpers of the server.

    The server keeps texts as UTF-8; wire texts carry 16-bit units of which
    only the low eight bits travel, so a wire text is Latin-1 and every unit
    maps to one code point.
*/
namespace VorlServerText {

// Units (each cut to eight bits) as UTF-8.
std::string FromWire(const CTarrowString& text);
// UTF-8 as units; code points above U+00FF (which cannot travel) become '?'.
CTarrowString ToWire(const std::string& text);

// count bytes from the kernel's generator; false when it fails.
bool RandomBytes(void* out, int count);
// 2 * byteCount lowercase hexadecimal digits of fresh random bytes; empty on
// failure.
std::string RandomHex(int byteCount);
// A random non-negative 62-bit number (game ids are capabilities); 0 on
// failure.
uint64_t RandomId();

// Lowercase hexadecimal MD5 of the bytes of the text.
std::string MD5Hex(const std::string& text);
// 32 lowercase hexadecimal digits: the shape of a password digest.
bool IsDigest(const std::string& text);
// Equal texts, compared in time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

// 4 to 15 characters from a-z, A-Z, 0-9, '-' and '_' (the client's rule).
bool IsValidAccountName(const std::string& name);
// Not empty, at most 254 characters from a-z, A-Z, 0-9, "-_@.", with one
// '@' that has text on both sides and a '.' after it.
bool IsValidEmail(const std::string& email);

// The first characters of the UTF-8 text, at most most of them (none cut in two).
std::string Cut(const std::string& text, size_t most);
// ASCII lower case.
std::string Lower(const std::string& text);
// The texts that may reach the log: control characters become '?', at most
// 40 characters.
std::string ForLog(const std::string& text);

// The largest picture (advert or avatar) the client takes.
const size_t MAX_PICTURE_BYTES = 4u << 20;
// The file's bytes into out, read until its end or until more than limit
// bytes are in (so a file over the limit shows as out.size() > limit);
// false when it cannot be opened.
bool ReadFileUpTo(const std::string& path, size_t limit, std::vector<uint8_t>& out);

}  // namespace VorlServerText

#endif
