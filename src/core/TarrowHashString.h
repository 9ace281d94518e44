#ifndef TARROW_CORE_TARROWHASHSTRING_H
#define TARROW_CORE_TARROWHASHSTRING_H

#include "core/TarrowString.h"

#include <utility>

// Hash of a byte block (FNV-1a Jesteress: 8-byte steps, then 4-, 2- and
// 1-byte tails, folded with h ^ (h >> 16)).
uint32_t TE_HashBytes(const void* data, size_t byteCount);
// Hash of a string's units as stored, little-endian (2 x length bytes).
uint32_t TE_HashString(const CTarrowString& string);

// String key carrying the hash of its text, computed once when the key is
// built. Keys order by hash (unsigned) first and by CTarrowString::Compare
// on equal hashes; two keys are equal when hash and text are equal.
// The text of a key never changes in place.
class CTarrowHashString {
public:
    CTarrowHashString();   // empty text, hash 0x811C1CD9
    CTarrowHashString(const CTarrowString& text) : string(text), hash(TE_HashString(string)) {}
    CTarrowHashString(const CTarrowHashString& other) : string(other.string), hash(other.hash) {}
    // A moved-from key is left empty, with the hash of the empty text.
    CTarrowHashString(CTarrowHashString&& other) noexcept
        : string(std::move(other.string)), hash(other.hash)
    {
        other.hash = TE_HashString(other.string);
    }
    CTarrowHashString& operator=(const CTarrowHashString& other)
    {
        string = other.string;
        hash = other.hash;
        return *this;
    }
    CTarrowHashString& operator=(CTarrowHashString&& other) noexcept
    {
        string = std::move(other.string);
        hash = other.hash;
        other.hash = TE_HashString(other.string);
        return *this;
    }

    uint32_t GetHash() const { return hash; }
    const CTarrowString& GetString() const { return string; }

    // Keys whose hashes differ order by hash (see Compare).
    uint32_t OrderPrefix() const { return hash; }
    int Compare(const CTarrowHashString& other) const
    {
        if (hash != other.hash) return hash < other.hash ? -1 : 1;
        return string.Compare(other.string);
    }
    bool operator==(const CTarrowHashString& o) const { return hash == o.hash && string.Compare(o.string) == 0; }
    bool operator!=(const CTarrowHashString& o) const { return !(*this == o); }
    bool operator<(const CTarrowHashString& o) const { return Compare(o) < 0; }

    CTarrowString string;   // the text
    uint32_t hash;          // hash of the text
};

#endif
