#ifndef TARROW_CORE_TARROWSTRING_H
#define TARROW_CORE_TARROWSTRING_H

#include "core/TarrowTypes.h"

#include <stdarg.h>
#include <type_traits>

class CTarrowFile;
class CTarrowString;

// Longest text measured from a zero-terminated source, in units.
const int TARROW_MAX_TEXT = 511999;

// Units before the first 0, at most TARROW_MAX_TEXT; 0 for null.
int TE_TextLength(const char* text);
int TE_TextLength(const TarrowChar* text);
int TE_TextLength(const wchar_t* text);

namespace TarrowFormatDetail {
// Output field of a %s directive in Scan: the array and its size in units.
struct ScanText {
    TarrowChar* units;
    int capacity;
};
template <typename T> struct FormatArg;   // what Format accepts, see below
template <typename T> struct ScanArg;     // what Scan accepts
}

// The engine string: an exactly sized array of 16-bit units with a
// terminating 0. Empty strings hold no buffer. Copied by value.
class CTarrowString {
public:
    CTarrowString() : buffer(nullptr), size(0) {}
    CTarrowString(const char* text);
    CTarrowString(const wchar_t* text);
    CTarrowString(const TarrowChar* units);
    CTarrowString(const CTarrowString& other);
    CTarrowString(const CTarrowString* other);
    CTarrowString(CTarrowString&& other) noexcept : buffer(other.buffer), size(other.size) {
        other.buffer = nullptr;
        other.size = 0;
    }
    // count units of source from start; -1 takes the rest; 0 or below -1 gives empty.
    CTarrowString(const CTarrowString& source, int start, int count);
    ~CTarrowString();

    int GetLength() const { return size > 0 ? size - 1 : 0; }
    int GetSize() const { return size; }
    bool IsEmpty() const { return size == 0; }
    TarrowChar* GetBuffer() const { return buffer; }
    TarrowChar operator[](int index) const { return buffer[index]; }

    void Empty();
    TarrowChar* AllocBuffer(int n);
    void Assign(const CTarrowString& other);
    CTarrowString& operator=(const CTarrowString& other);
    CTarrowString& operator=(CTarrowString&& other) noexcept;
    void AssignChars(const char* text);
    void AssignWide(const wchar_t* text);
    void AssignUnits(const TarrowChar* units);
    void Append(const CTarrowString& other);
    void SetLength(int n);
    void SetAt(int index, TarrowChar unit);
    void MakeLower();
    void MakeUpper();

    int FindChar(TarrowChar unit, int start = 0) const;
    int ReverseFindChar(TarrowChar unit, int start = -1) const;
    int Find(const CTarrowString& sub, int start = 0) const;
    int Compare(const CTarrowString& other) const;
    int ReplaceFirst(const CTarrowString& find, const CTarrowString& replacement);
    int ReplaceAll(const CTarrowString& find, const CTarrowString& replacement);
    void ToChars(char* out) const;

    bool operator==(const CTarrowString& o) const { return Compare(o) == 0; }
    bool operator!=(const CTarrowString& o) const { return Compare(o) != 0; }
    bool operator<(const CTarrowString& o) const { return Compare(o) < 0; }

    // Number conversions, replacing the content.
    void FormatInt(int value, int radix = 10);
    void FormatUInt(uint32_t value, int radix = 10);
    void FormatFloat(float value, int decimals);

    // printf-like formatting with the engine's own directives
    // (%d %u %x %X %s %S %f %%, "%.Nf", fill-and-width "%FWd").
    // Arguments are checked at compile time: integers and enums (as 32 bits),
    // floating point, 16-bit unit pointers and engine strings for %s.
    template <typename... A> void Format(const wchar_t* format, const A&... args) {
        FormatWideChecked(format, TarrowFormatDetail::FormatArg<A>::Get(args)...);
    }
    template <typename... A> void Format(const TarrowChar* format, const A&... args) {
        FormatUnitsChecked(format, TarrowFormatDetail::FormatArg<A>::Get(args)...);
    }
    void FormatV(const TarrowChar* format, va_list args);

    // scanf-like reading; returns the number of fields stored. Fields:
    // int* for %d and %x, float* for %f, and for %s a TarrowChar array
    // (its size bounds the copy) or a CTarrowString*.
    template <typename... A> int Scan(const wchar_t* format, A&&... fields) const {
        return ScanWideChecked(format, TarrowFormatDetail::ScanArg<std::decay_t<A>>::Get(fields)...);
    }
    template <typename... A> int Scan(const TarrowChar* format, A&&... fields) const {
        return ScanUnitsChecked(format, TarrowFormatDetail::ScanArg<std::decay_t<A>>::Get(fields)...);
    }
    // Directive arguments as Scan passes them: %s takes a ScanText* (or null).
    int ScanV(const TarrowChar* format, va_list args) const;

    // Saved form: 32-bit length then UTF-16LE units.
    TarrowResult Save(CTarrowFile* file) const;
    TarrowResult Load(CTarrowFile* file);

private:
    void FormatWideChecked(const wchar_t* format, ...);
    void FormatUnitsChecked(const TarrowChar* format, ...);
    int ScanWideChecked(const wchar_t* format, ...) const;
    int ScanUnitsChecked(const TarrowChar* format, ...) const;

    TarrowChar* buffer;  // units and terminator; null when empty
    int size;            // units including the terminator; 0 when empty
};

namespace TarrowFormatDetail {
template <typename T> struct FormatArg {
    static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value,
                  "Format takes integers, floating point, unit pointers and engine strings");
    using Out = std::conditional_t<std::is_floating_point<T>::value, double,
                std::conditional_t<std::is_signed<T>::value || std::is_enum<T>::value, int, unsigned>>;
    static Out Get(const T& v) { return static_cast<Out>(v); }
};
template <> struct FormatArg<const TarrowChar*> {
    static const TarrowChar* Get(const TarrowChar* v) { return v; }
};
template <> struct FormatArg<TarrowChar*> {
    static const TarrowChar* Get(const TarrowChar* v) { return v; }
};
template <> struct FormatArg<std::nullptr_t> {
    static const TarrowChar* Get(std::nullptr_t) { return nullptr; }
};
template <> struct FormatArg<CTarrowString> {
    static const TarrowChar* Get(const CTarrowString& s) { return s.GetBuffer(); }
};
template <> struct FormatArg<bool> {
    static int Get(bool v) { return v ? 1 : 0; }
};

template <typename T> struct ScanArg {
    static_assert(sizeof(T) == 0, "Scan takes int*, float*, a TarrowChar array or CTarrowString*");
};
template <> struct ScanArg<int*> {
    static int* Get(int* p) { return p; }
};
template <> struct ScanArg<float*> {
    static float* Get(float* p) { return p; }
};
template <> struct ScanArg<std::nullptr_t> {
    static void* Get(std::nullptr_t) { return nullptr; }
};
}

#endif
