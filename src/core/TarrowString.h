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

// Kind of one formatting argument as it travels through a variadic call.
enum TarrowFormatKind : uint8_t {
    TARROW_FORMAT_INT = 1,     // int or unsigned, for d u x X
    TARROW_FORMAT_DOUBLE = 2,  // double, for f
    TARROW_FORMAT_TEXT = 3     // const TarrowChar*, for s S
};

namespace TarrowFormatDetail {
// Output field of a %s directive in Scan: either a unit array of the given
// capacity (the copy is cut to capacity - 1 units and always terminated),
// or, when units is null, an engine string that receives the text.
struct ScanText {
    TarrowChar* units;
    int capacity;
    CTarrowString* string;
};
template <typename T> struct FormatArg;   // what Format accepts, see below
template <typename T> struct ScanArg;     // what Scan accepts
}

// The engine string: an exactly sized array of 16-bit units with a
// terminating 0. Empty strings hold no buffer. Copied by value.
// 8-bit text is widened unit by unit, wide (32-bit) text keeps the low
// 16 bits of each unit; zero-terminated sources are measured with
// TE_TextLength.
class CTarrowString {
public:
    CTarrowString() : buffer(nullptr), size(0) {}
    CTarrowString(const char* text);
    CTarrowString(const wchar_t* text);
    CTarrowString(const TarrowChar* units);
    CTarrowString(const CTarrowString& other);
    CTarrowString(const CTarrowString* other);   // null gives the empty string
    CTarrowString(CTarrowString&& other) noexcept : buffer(other.buffer), size(other.size) {
        other.buffer = nullptr;
        other.size = 0;
    }
    // count units of source from start; -1 takes the rest; 0 or below -1 gives empty.
    // The caller keeps start and count inside source.
    CTarrowString(const CTarrowString& source, int start, int count);
    ~CTarrowString();

    int GetLength() const { return size > 0 ? size - 1 : 0; }
    int GetSize() const { return size; }
    bool IsEmpty() const { return size == 0; }
    // Null when empty; units may be overwritten in place, the length not.
    TarrowChar* GetBuffer() const { return buffer; }
    TarrowChar operator[](int index) const { return buffer[index]; }

    void Empty();
    // Replaces the content by n units (the last one 0, the others unset);
    // n <= 1 empties the string and returns null.
    TarrowChar* AllocBuffer(int n);
    void Assign(const CTarrowString& other);
    CTarrowString& operator=(const CTarrowString& other);
    CTarrowString& operator=(CTarrowString&& other) noexcept;
    void AssignChars(const char* text);
    void AssignWide(const wchar_t* text);
    void AssignUnits(const TarrowChar* units);
    void Append(const CTarrowString& other);
    // Exactly n units: the first ones kept, then spaces; n <= 0 empties.
    void SetLength(int n);
    void SetAt(int index, TarrowChar unit);   // ignored outside 0..length-1
    void MakeLower();   // A-Z and 0xC0-0xD6
    void MakeUpper();   // a-z and 0xE0-0xF6

    // Searches return an index or -1. FindChar counts the terminator's position.
    int FindChar(TarrowChar unit, int start = 0) const;
    int ReverseFindChar(TarrowChar unit, int start = -1) const;   // -1: from the last unit
    int Find(const CTarrowString& sub, int start = 0) const;
    // -1, 0 or 1 by unsigned unit values; empty orders first.
    int Compare(const CTarrowString& other) const;
    // Index of the replaced occurrence, or -1.
    int ReplaceFirst(const CTarrowString& find, const CTarrowString& replacement);
    // Replaces every occurrence from left to right, going on after each
    // inserted text; returns the number of replacements.
    int ReplaceAll(const CTarrowString& find, const CTarrowString& replacement);
    // Low 8 bits of every unit and a 0 byte; out holds length + 1 bytes.
    void ToChars(char* out) const;

    bool operator==(const CTarrowString& o) const { return Compare(o) == 0; }
    bool operator!=(const CTarrowString& o) const { return Compare(o) != 0; }
    bool operator<(const CTarrowString& o) const { return Compare(o) < 0; }

    // Number conversions, replacing the content.
    void FormatInt(int value, int radix = 10);
    void FormatUInt(uint32_t value, int radix = 10);
    // Truncated (never rounded) decimals of the float's bits; a zero
    // fraction gives a single '0' after the point.
    void FormatFloat(float value, int decimals);

    // printf-like formatting with the engine's own directives:
    //   %d %u %x %X   32-bit integers; "%FWd" pads with the unit F to width W
    //   %s %S         text; null writes nothing
    //   %f "%.Nf"     float with N (default 9) truncated decimals
    //   %%            '%'; %l is skipped; other letters are dropped
    // Arguments are checked at compile time: integers, enums and bool (as 32
    // bits), floating point (as double), and for %s TarrowChar pointers or
    // arrays, engine strings, and wide or 8-bit C texts. The string may be
    // formatted from its own content. Results are cut at TARROW_MAX_TEXT.
    // A directive that meets an argument of another kind takes it and
    // writes nothing, as does one past the last argument.
    // A null or empty wide format leaves the string unchanged.
    template <typename... A> void Format(const wchar_t* format, const A&... args) {
        FormatWideChecked(format, FormatKinds<A...>::kinds, static_cast<int>(sizeof...(A)),
                          TarrowFormatDetail::FormatArg<std::decay_t<A>>(args).Get()...);
    }
    template <typename... A> void Format(const TarrowChar* format, const A&... args) {
        FormatUnitsChecked(format, FormatKinds<A...>::kinds, static_cast<int>(sizeof...(A)),
                           TarrowFormatDetail::FormatArg<std::decay_t<A>>(args).Get()...);
    }
    // Arguments: int for d, unsigned for u x X, double for f, and
    // const TarrowChar* for s S. Null format: unchanged; empty: empty string.
    // The caller vouches for the kinds of the arguments.
    void FormatV(const TarrowChar* format, va_list args);
    // As FormatV with the kinds of the count arguments given: a directive
    // meeting an argument of another kind, or none, writes nothing.
    void FormatV(const TarrowChar* format, const TarrowFormatKind* kinds, int count, va_list args);

    // scanf-like reading; returns the number of fields stored. Fields:
    // int* (or unsigned*) for %d and %x, float* for %f, and for %s a
    // TarrowChar array (its size bounds the copy) or a CTarrowString*.
    // A null field is read over but not stored or counted.
    template <typename... A> int Scan(const wchar_t* format, A&&... fields) const {
        return ScanWideChecked(format, TarrowFormatDetail::ScanArg<
            std::remove_cv_t<std::remove_reference_t<A>>>(fields).Get()...);
    }
    template <typename... A> int Scan(const TarrowChar* format, A&&... fields) const {
        return ScanUnitsChecked(format, TarrowFormatDetail::ScanArg<
            std::remove_cv_t<std::remove_reference_t<A>>>(fields).Get()...);
    }
    // Every field argument is read as a void*: an int* for d and x, a float*
    // for f, a TarrowFormatDetail::ScanText* for s; null skips the store.
    // Other letters take no argument.
    int ScanV(const TarrowChar* format, va_list args) const;

    // Saved form: 32-bit length then UTF-16LE units.
    TarrowResult Save(CTarrowFile* file) const;
    TarrowResult Load(CTarrowFile* file);

private:
    // The kinds of a Format call's arguments, with one spare entry.
    template <typename... A> struct FormatKinds {
        static constexpr TarrowFormatKind kinds[] = {
            TarrowFormatDetail::FormatArg<std::decay_t<A>>::kind..., TARROW_FORMAT_INT};
    };
    void FormatWideChecked(const wchar_t* format, const TarrowFormatKind* kinds, int count, ...);
    void FormatUnitsChecked(const TarrowChar* format, const TarrowFormatKind* kinds, int count, ...);
    int ScanWideChecked(const wchar_t* format, ...) const;
    int ScanUnitsChecked(const TarrowChar* format, ...) const;
    void SetUnits(const TarrowChar* units, int count);
    void Adopt(TarrowChar* fresh, int length);

    TarrowChar* buffer;  // units and terminator; null when empty
    int size;            // units including the terminator; 0 when empty
};

namespace TarrowFormatDetail {
// Each Format argument becomes a temporary holder whose Get() is what
// travels through the variadic call.
template <typename T> struct FormatArg {
    static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value,
                  "Format takes integers, floating point, unit pointers and engine strings");
    using Out = std::conditional_t<std::is_floating_point<T>::value, double,
                std::conditional_t<std::is_signed<T>::value || std::is_enum<T>::value, int, unsigned>>;
    static constexpr TarrowFormatKind kind =
        std::is_floating_point<T>::value ? TARROW_FORMAT_DOUBLE : TARROW_FORMAT_INT;
    explicit FormatArg(const T& v) : value(static_cast<Out>(v)) {}
    Out Get() const { return value; }
    Out value;
};
template <> struct FormatArg<bool> {
    static constexpr TarrowFormatKind kind = TARROW_FORMAT_INT;
    explicit FormatArg(bool v) : value(v ? 1 : 0) {}
    int Get() const { return value; }
    int value;
};
template <> struct FormatArg<const TarrowChar*> {
    static constexpr TarrowFormatKind kind = TARROW_FORMAT_TEXT;
    explicit FormatArg(const TarrowChar* v) : value(v) {}
    const TarrowChar* Get() const { return value; }
    const TarrowChar* value;
};
template <> struct FormatArg<TarrowChar*> : FormatArg<const TarrowChar*> {
    using FormatArg<const TarrowChar*>::FormatArg;
};
template <> struct FormatArg<std::nullptr_t> : FormatArg<const TarrowChar*> {
    explicit FormatArg(std::nullptr_t) : FormatArg<const TarrowChar*>(nullptr) {}
};
template <> struct FormatArg<CTarrowString> : FormatArg<const TarrowChar*> {
    explicit FormatArg(const CTarrowString& s) : FormatArg<const TarrowChar*>(s.GetBuffer()) {}
};
// C texts are widened into a temporary that lives until the call returns.
template <> struct FormatArg<const wchar_t*> {
    static constexpr TarrowFormatKind kind = TARROW_FORMAT_TEXT;
    explicit FormatArg(const wchar_t* v) : text(v) {}
    const TarrowChar* Get() const { return text.GetBuffer(); }
    CTarrowString text;
};
template <> struct FormatArg<wchar_t*> : FormatArg<const wchar_t*> {
    using FormatArg<const wchar_t*>::FormatArg;
};
template <> struct FormatArg<const char*> {
    static constexpr TarrowFormatKind kind = TARROW_FORMAT_TEXT;
    explicit FormatArg(const char* v) : text(v) {}
    const TarrowChar* Get() const { return text.GetBuffer(); }
    CTarrowString text;
};
template <> struct FormatArg<char*> : FormatArg<const char*> {
    using FormatArg<const char*>::FormatArg;
};

template <typename T> struct ScanArg {
    static_assert(sizeof(T) == 0,
                  "Scan takes int*, unsigned*, float*, and for %s a TarrowChar array "
                  "(not a pointer) or a CTarrowString*");
};
template <> struct ScanArg<int*> {
    explicit ScanArg(int* p) : field(p) {}
    void* Get() const { return field; }
    int* field;
};
template <> struct ScanArg<unsigned*> {
    explicit ScanArg(unsigned* p) : field(p) {}
    void* Get() const { return field; }
    unsigned* field;
};
template <> struct ScanArg<float*> {
    explicit ScanArg(float* p) : field(p) {}
    void* Get() const { return field; }
    float* field;
};
template <> struct ScanArg<std::nullptr_t> {
    explicit ScanArg(std::nullptr_t) {}
    void* Get() const { return nullptr; }
};
// The array is seen before it decays, so its size bounds the copy.
template <size_t N> struct ScanArg<TarrowChar[N]> {
    explicit ScanArg(TarrowChar (&a)[N]) : text{a, static_cast<int>(N), nullptr} {}
    void* Get() { return &text; }
    ScanText text;
};
template <> struct ScanArg<CTarrowString*> {
    explicit ScanArg(CTarrowString* s) : text{nullptr, 0, s} {}
    void* Get() { return text.string ? &text : nullptr; }
    ScanText text;
};
}

#endif
