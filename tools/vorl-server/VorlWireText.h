#ifndef VORL_WIRE_TEXT_H
#define VORL_WIRE_TEXT_H

#include <time.h>

#include <string>

#include "core/TarrowMD5.h"
#include "core/TarrowString.h"

/*
    Small helpers of the programs that talk to the server as a client (the
    load tool, the server tests): wire texts from and to byte strings, one
    byte per unit (the low eight bits), the login digest, a monotonic clock.
*/
namespace VorlWireText {

// The bytes as units.
inline CTarrowString T(const std::string& s)
{
    return CTarrowString(s.c_str());
}

// The low eight bits of each unit.
inline std::string S(const CTarrowString& t)
{
    std::string out;
    for (int i = 0; i < t.GetLength(); ++i) out += (char)(t.GetBuffer()[i] & 0xFF);
    return out;
}

// What a client sends as its password: the MD5 hex of password and salt.
inline std::string Digest(const std::string& password, const std::string& salt)
{
    CTarrowString text = T(password + salt);
    TE_MakeMD5Hex(text);
    return S(text);
}

// Seconds on the monotonic clock.
inline double Seconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace VorlWireText

#endif
