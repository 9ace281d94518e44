/*
 * Stores and edits engine text as exactly sized heap arrays of 16-bit units, with no array at all
 * for empty text. Copies, appends, length changes and replacements build a complete new array
 * first and then pass it to Adopt, which frees the old one, so the source text may lie inside the
 * string being changed. A failed allocation does not throw: a null array reaches Adopt and the
 * string becomes empty. Find and both replace methods share one substring search, FindUnits, which
 * works on plain unit positions.
 */
#include "core/TarrowString.h"

#include <new>
#include <string.h>
#include <wchar.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Gives null instead of throwing when memory runs out, so each caller tests the result. The array
// has to come from new[] because Adopt and the destructor release it with delete[].
TarrowChar* NewUnits(int n) {
    return new (std::nothrow) TarrowChar[n];
}

// A fresh terminated copy of n > 0 source units, each cut to 16 bits.
template <typename T> TarrowChar* WidenUnits(const T* text, int n) {
    TarrowChar* fresh = NewUnits(n + 1);
    if (fresh) {
        for (int i = 0; i < n; ++i) {
            fresh[i] = static_cast<TarrowChar>(text[i]);
        }
        fresh[n] = 0;
    }
    return fresh;
}

// Index of the first occurrence of sub (n units) in text[from .. last + n),
// or -1; n >= 1. Candidates are the places where both the first and the last
// unit of sub match, tested eight at a time where SSE2 is there.
int FindUnits(const TarrowChar* text, int from, int last, const TarrowChar* sub, int n) {
    // Also covers a sub longer than the text, where last is negative.
    if (from > last) {
        return -1;
    }
    const TarrowChar first = sub[0];
    const TarrowChar final = sub[n - 1];
    int i = from;
#ifdef __SSE2__
    const __m128i f = _mm_set1_epi16(static_cast<short>(first));
    const __m128i l = _mm_set1_epi16(static_cast<short>(final));
    // A round needs all eight candidates, i to i + 7, to be at most last. The second load then
    // ends at last + n - 1, the final unit of the text, so neither load reads past it. Leftover
    // candidates go to the plain loop below.
    for (; i + 8 <= last + 1; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + n - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, f), _mm_cmpeq_epi16(b, l))));
        while (mask) {
            // Each unit owns two mask bits, so the bit index is halved: a match at candidate 3
            // sets bits 6 and 7, the count of trailing zeros is 6 and k is 3. Taking the lowest
            // bit first yields the leftmost match.
            const int k = __builtin_ctz(mask) >> 1;
            // Only the n - 2 middle units are left to compare; for n of 1 or 2 the length is 0 and
            // memcmp reports equality.
            if (memcmp(text + i + k + 1, sub + 1, (n > 2 ? n - 2 : 0) * sizeof(TarrowChar)) == 0) {
                return i + k;
            }
            mask &= ~(3u << (2 * k));
        }
    }
#endif
    for (; i <= last; ++i) {
        if (text[i] == first && text[i + n - 1] == final &&
            memcmp(text + i + 1, sub + 1, (n > 2 ? n - 2 : 0) * sizeof(TarrowChar)) == 0) {
            return i;
        }
    }
    return -1;
}

}  // namespace

int TE_TextLength(const char* text) {
    return text ? static_cast<int>(strnlen(text, TARROW_MAX_TEXT)) : 0;
}

int TE_TextLength(const TarrowChar* text) {
    if (!text) {
        return 0;
    }
    int n = 0;
    // The bound is tested before the read, so a text without a terminator is read for
    // TARROW_MAX_TEXT units at most.
    while (n < TARROW_MAX_TEXT && text[n] != 0) {
        ++n;
    }
    return n;
}

int TE_TextLength(const wchar_t* text) {
    return text ? static_cast<int>(wcsnlen(text, TARROW_MAX_TEXT)) : 0;
}

// The members start as null and 0 because AssignChars ends in Adopt, which deletes whatever buffer
// holds.
CTarrowString::CTarrowString(const char* text) : buffer(nullptr), size(0) {
    AssignChars(text);
}

CTarrowString::CTarrowString(const wchar_t* text) : buffer(nullptr), size(0) {
    AssignWide(text);
}

CTarrowString::CTarrowString(const TarrowChar* units) : buffer(nullptr), size(0) {
    AssignUnits(units);
}

CTarrowString::CTarrowString(const CTarrowString& other) : buffer(nullptr), size(0) {
    SetUnits(other.buffer, other.GetLength());
}

CTarrowString::CTarrowString(const CTarrowString* other) : buffer(nullptr), size(0) {
    if (other) {
        SetUnits(other->buffer, other->GetLength());
    }
}

CTarrowString::CTarrowString(const CTarrowString& source, int start, int count)
    : buffer(nullptr), size(0) {
    // The rest runs to the next 0 unit: start 2 in "abcdef" measures 4 and copies "cdef". An empty
    // source has no units to offset into, hence the test of its buffer.
    if (count == -1) {
        count = source.buffer ? TE_TextLength(source.buffer + start) : 0;
    }
    if (count > 0) {
        SetUnits(source.buffer + start, count);
    }
}

CTarrowString::~CTarrowString() {
    delete[] buffer;
}

// Frees the old units and takes fresh (length units and a terminator);
// null empties the string.
void CTarrowString::Adopt(TarrowChar* fresh, int length) {
    delete[] buffer;
    buffer = fresh;
    // The length is ignored when fresh is null, so callers can pass the length they asked for even
    // after a failed allocation.
    size = fresh ? length + 1 : 0;
}

void CTarrowString::SetUnits(const TarrowChar* units, int count) {
    // The copy is complete before Adopt frees the old array, so units may point into this string's
    // own buffer. With a count of 0 units is not read and may be null.
    TarrowChar* fresh = nullptr;
    if (count > 0) {
        fresh = NewUnits(count + 1);
        if (fresh) {
            memcpy(fresh, units, static_cast<size_t>(count) * sizeof(TarrowChar));
            fresh[count] = 0;
        }
    }
    Adopt(fresh, count);
}

void CTarrowString::Empty() {
    Adopt(nullptr, 0);
}

TarrowChar* CTarrowString::AllocBuffer(int n) {
    // The old content goes before the new array is requested, so none of it survives even when
    // null is returned.
    Empty();
    if (n <= 1) {
        return nullptr;
    }
    buffer = NewUnits(n);
    if (!buffer) {
        return nullptr;
    }
    buffer[n - 1] = 0;
    size = n;
    return buffer;
}

void CTarrowString::Assign(const CTarrowString& other) {
    if (&other != this) {
        SetUnits(other.buffer, other.GetLength());
    }
}

CTarrowString& CTarrowString::operator=(const CTarrowString& other) {
    Assign(other);
    return *this;
}

CTarrowString& CTarrowString::operator=(CTarrowString&& other) noexcept {
    // Without this test a self-move would free the units and leave the string empty.
    if (&other != this) {
        delete[] buffer;
        buffer = other.buffer;
        size = other.size;
        other.buffer = nullptr;
        other.size = 0;
    }
    return *this;
}

void CTarrowString::AssignChars(const char* text) {
    const int n = TE_TextLength(text);
    // The unsigned view keeps bytes from 0x80 up positive: 0xE9 becomes 0x00E9, where a signed
    // char would extend to 0xFFE9.
    Adopt(n > 0 ? WidenUnits(reinterpret_cast<const unsigned char*>(text), n) : nullptr, n);
}

void CTarrowString::AssignWide(const wchar_t* text) {
    const int n = TE_TextLength(text);
    Adopt(n > 0 ? WidenUnits(text, n) : nullptr, n);
}

void CTarrowString::AssignUnits(const TarrowChar* units) {
    SetUnits(units, TE_TextLength(units));
}

void CTarrowString::Append(const CTarrowString& other) {
    const int a = GetLength();
    const int b = other.GetLength();
    if (b == 0) {
        return;
    }
    if (a == 0) {
        SetUnits(other.buffer, b);
        return;
    }
    // Both parts are copied before Adopt frees buffer, so a string can be appended to itself: "ab"
    // has a = b = 2 and gets 5 units for "abab" and its terminator.
    TarrowChar* fresh = NewUnits(a + b + 1);
    if (fresh) {
        memcpy(fresh, buffer, static_cast<size_t>(a) * sizeof(TarrowChar));
        memcpy(fresh + a, other.buffer, static_cast<size_t>(b) * sizeof(TarrowChar));
        fresh[a + b] = 0;
    }
    Adopt(fresh, a + b);
}

void CTarrowString::SetLength(int n) {
    if (n <= 0) {
        Empty();
        return;
    }
    const int length = GetLength();
    if (n == length) {
        return;
    }
    TarrowChar* fresh = NewUnits(n + 1);
    if (fresh) {
        // Growing "abc" to 5 keeps 3 units and puts spaces at 3 and 4; cutting it to 2 keeps 2 and
        // the fill loop does not run.
        const int keep = n < length ? n : length;
        if (keep > 0) {
            memcpy(fresh, buffer, static_cast<size_t>(keep) * sizeof(TarrowChar));
        }
        for (int i = keep; i < n; ++i) {
            fresh[i] = 0x20;
        }
        fresh[n] = 0;
    }
    Adopt(fresh, n);
}

void CTarrowString::SetAt(int index, TarrowChar unit) {
    if (index >= 0 && index < GetLength()) {
        buffer[index] = unit;
    }
}

void CTarrowString::MakeLower() {
    const int n = GetLength();
    for (int i = 0; i < n; ++i) {
        const TarrowChar u = buffer[i];
        // Both ranges lie 0x20 below their lower-case forms: 0x41 becomes 0x61 and 0xC0 becomes
        // 0xE0. Units from 0xD7 up stay as they are.
        if ((u >= 0x41 && u <= 0x5A) || (u >= 0xC0 && u <= 0xD6)) {
            buffer[i] = static_cast<TarrowChar>(u + 0x20);
        }
    }
}

void CTarrowString::MakeUpper() {
    const int n = GetLength();
    for (int i = 0; i < n; ++i) {
        const TarrowChar u = buffer[i];
        if ((u >= 0x61 && u <= 0x7A) || (u >= 0xE0 && u <= 0xF6)) {
            buffer[i] = static_cast<TarrowChar>(u - 0x20);
        }
    }
}

int CTarrowString::FindChar(TarrowChar unit, int start) const {
    if (size == 0 || start >= size) {
        return -1;
    }
    // The bound is size, not the length, so a search for 0 in "abc" returns 3.
    for (int i = start < 0 ? 0 : start; i < size; ++i) {
        if (buffer[i] == unit) {
            return i;
        }
    }
    return -1;
}

int CTarrowString::ReverseFindChar(TarrowChar unit, int start) const {
    if (size == 0 || start >= size || start < -1) {
        return -1;
    }
    // Since size counts the terminator, size - 2 is the last unit.
    for (int i = start == -1 ? size - 2 : start; i >= 0; --i) {
        if (buffer[i] == unit) {
            return i;
        }
    }
    return -1;
}

int CTarrowString::Find(const CTarrowString& sub, int start) const {
    if (size == 0 || sub.size == 0 || start >= size || sub.size > size) {
        return -1;
    }
    if (start < 0) {
        start = 0;
    }
    const int subLength = sub.size - 1;
    // The third argument is the last place where sub still fits: for "bc" in "abcabc" it is 4. A
    // later start gives -1.
    return FindUnits(buffer, start, GetLength() - subLength, sub.buffer, subLength);
}

int CTarrowString::Compare(const CTarrowString& other) const {
    if (size == 0) {
        return other.size == 0 ? 0 : -1;
    }
    if (other.size == 0) {
        return 1;
    }
    // The shorter string's terminator takes part, so a prefix orders first: "ab" against "abc"
    // meets 0 against 'c' at index 2 and gives -1.
    const int n = size < other.size ? size : other.size;
    const TarrowChar* a = buffer;
    const TarrowChar* b = other.buffer;
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

int CTarrowString::ReplaceFirst(const CTarrowString& find, const CTarrowString& replacement) {
    if (find.size == 0 || size == 0) {
        return -1;
    }
    const int length = GetLength();
    const int findLength = find.GetLength();
    const int at = FindUnits(buffer, 0, length - findLength, find.buffer, findLength);
    if (at < 0) {
        return -1;
    }
    const int replLength = replacement.GetLength();
    // Replacing "-" by "::" in "a-b" gives 3 - 1 + 2 = 4 units, copied as head, replacement and
    // tail.
    const int total = length - findLength + replLength;
    TarrowChar* fresh = total > 0 ? NewUnits(total + 1) : nullptr;
    if (fresh) {
        memcpy(fresh, buffer, static_cast<size_t>(at) * sizeof(TarrowChar));
        if (replLength > 0) {
            memcpy(fresh + at, replacement.buffer, static_cast<size_t>(replLength) * sizeof(TarrowChar));
        }
        memcpy(fresh + at + replLength, buffer + at + findLength,
               static_cast<size_t>(length - at - findLength) * sizeof(TarrowChar));
        fresh[total] = 0;
    }
    Adopt(fresh, total);
    return at;
}

int CTarrowString::ReplaceAll(const CTarrowString& find, const CTarrowString& replacement) {
    if (find.size == 0 || size == 0) {
        return 0;
    }
    const int length = GetLength();
    const int findLength = find.GetLength();
    const int last = length - findLength;
    // First pass: count the occurrences, left to right without overlap.
    int count = 0;
    // The search resumes behind the whole match, so "aa" is found once in "aaa".
    for (int at = FindUnits(buffer, 0, last, find.buffer, findLength); at >= 0;
         at = FindUnits(buffer, at + findLength, last, find.buffer, findLength)) {
        ++count;
    }
    if (count == 0) {
        return 0;
    }
    const int replLength = replacement.GetLength();
    // Computed in 64 bits because many long replacements can exceed an int. For "aXbX" with X
    // replaced by "yz" it is 4 + 2 * (2 - 1) = 6.
    const long long total64 = static_cast<long long>(length) +
                              static_cast<long long>(count) * (replLength - findLength);
    if (total64 > 0x7FFFFFF0LL) {
        Empty();
        return count;
    }
    const int total = static_cast<int>(total64);
    TarrowChar* fresh = total > 0 ? NewUnits(total + 1) : nullptr;
    if (fresh) {
        // The replacement may be this string: its units are read before the free.
        const TarrowChar* repl = replacement.buffer;
        int from = 0;
        int out = 0;
        // Second pass: buffer is still unchanged, so the same places are found again and the
        // output fills exactly total units. from marks the end of the last match, so each round
        // copies the gap before the match and then the replacement.
        for (int at = FindUnits(buffer, 0, last, find.buffer, findLength); at >= 0;
             at = FindUnits(buffer, at + findLength, last, find.buffer, findLength)) {
            memcpy(fresh + out, buffer + from, static_cast<size_t>(at - from) * sizeof(TarrowChar));
            out += at - from;
            if (replLength > 0) {
                memcpy(fresh + out, repl, static_cast<size_t>(replLength) * sizeof(TarrowChar));
                out += replLength;
            }
            from = at + findLength;
        }
        memcpy(fresh + out, buffer + from, static_cast<size_t>(length - from) * sizeof(TarrowChar));
        fresh[total] = 0;
    }
    Adopt(fresh, total);
    return count;
}

void CTarrowString::ToChars(char* out) const {
    if (!out) {
        return;
    }
    const int n = GetLength();
    for (int i = 0; i < n; ++i) {
        // Bytes widened by AssignChars come back unchanged; a larger unit loses its high byte, as
        // 0x20AC becomes 0xAC.
        out[i] = static_cast<char>(buffer[i] & 0xFF);
    }
    out[n] = 0;
}
