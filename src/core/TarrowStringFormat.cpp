// Formatting, scanning and the number conversions of CTarrowString.
#include "core/TarrowString.h"

#include <float.h>
#include <limits.h>
#include <new>
#include <stdlib.h>
#include <string.h>
#include <utility>

namespace {

const int WORK_STEP = 512;

// Kinds of a call known to pass no arguments.
const TarrowFormatKind NO_KINDS[1] = {TARROW_FORMAT_INT};

// Output of the formatter: 512 units on the stack first, then a heap block
// growing by 512 units whenever it is full. Never holds more than TARROW_MAX_TEXT units.
class CWorkBuffer {
public:
    CWorkBuffer() : data(local), capacity(WORK_STEP), limit(WORK_STEP), length(0), failed(false) {}
    ~CWorkBuffer() {
        if (data != local) {
            free(data);
        }
    }
    // A copy would have data pointing into the other object's local array, or two objects freeing
    // one heap block.
    CWorkBuffer(const CWorkBuffer&) = delete;
    CWorkBuffer& operator=(const CWorkBuffer&) = delete;

    // Reaching limit is not enough: with the first 512 units written the buffer can still grow. It
    // is full once a further Put is known to drop its unit, which lets the formatting loops stop
    // early.
    bool Full() const { return length >= limit && (failed || capacity >= TARROW_MAX_TEXT); }

    void Put(TarrowChar unit) {
        if (length >= limit && !Grow()) {
            return;
        }
        data[length++] = unit;
    }

    void Put(const TarrowChar* units, int n) {
        while (n > 0) {
            if (length >= limit && !Grow()) {
                return;
            }
            // Long runs are copied in pieces as room appears: 600 units into an empty buffer go in
            // as 512, then Grow, then 88. Whatever no longer fits is dropped.
            const int room = limit - length;
            const int k = n < room ? n : room;
            memcpy(data + length, units, static_cast<size_t>(k) * sizeof(TarrowChar));
            length += k;
            units += k;
            n -= k;
        }
    }

    void Fill(TarrowChar unit, int n) {
        for (int i = 0; i < n; ++i) {
            Put(unit);
        }
    }

    // Hands the result to the string (exactly sized), or empties it when
    // the work buffer could not grow.
    void Finish(CTarrowString& target) const {
        if (failed) {
            target.Empty();
            return;
        }
        // AllocBuffer sets the terminator itself, so only the length units are copied. With
        // nothing written it is asked for 1 unit, which empties the target and returns null.
        TarrowChar* out = target.AllocBuffer(length + 1);
        if (out) {
            memcpy(out, data, static_cast<size_t>(length) * sizeof(TarrowChar));
        }
    }

private:
    bool Grow() {
        if (failed || capacity >= TARROW_MAX_TEXT) {
            return false;
        }
        // realloc keeps the units written so far (and can often extend in place).
        const size_t bytes = static_cast<size_t>(capacity + WORK_STEP) * sizeof(TarrowChar);
        TarrowChar* bigger;
        // The first growth leaves the stack array, which realloc could not take, so its units are
        // copied by hand.
        if (data == local) {
            bigger = static_cast<TarrowChar*>(malloc(bytes));
            if (bigger) {
                memcpy(bigger, local, static_cast<size_t>(length) * sizeof(TarrowChar));
            }
        } else {
            bigger = static_cast<TarrowChar*>(realloc(data, bytes));
        }
        // After a failed realloc the old block is still allocated and still in data, so the
        // destructor frees it. The flag stops further attempts and makes Finish empty the target.
        if (!bigger) {
            failed = true;
            return false;
        }
        data = bigger;
        capacity += WORK_STEP;
        // Capacity moves in steps of 512 and ends at 512000, one above TARROW_MAX_TEXT, so the
        // limit has to be held at 511999 separately.
        limit = capacity < TARROW_MAX_TEXT ? capacity : TARROW_MAX_TEXT;
        return true;
    }

    TarrowChar local[WORK_STEP];
    TarrowChar* data;
    int capacity;
    int limit;
    int length;
    bool failed;
};

// Expects d from 0 to 35, which matches the largest radix UnsignedDigits lets through.
inline TarrowChar DigitUnit(unsigned d) {
    return static_cast<TarrowChar>(d < 10 ? '0' + d : 'a' + (d - 10));
}

// Digits of value written backwards ending before end; returns their count.
int UnsignedDigits(uint32_t value, int radix, TarrowChar* end) {
    if (radix < 2 || radix > 36) {
        radix = 10;
    }
    // Digits come out lowest first, so they are stored backwards: 305 writes '5', '0', '3'. The do
    // loops run at least once, which turns 0 into "0". The caller provides the room before end, up
    // to 32 units for radix 2.
    TarrowChar* p = end;
    if (radix == 10) {
        do {
            *--p = static_cast<TarrowChar>('0' + value % 10);
            value /= 10;
        } while (value != 0);
    } else if (radix == 16) {
        do {
            *--p = DigitUnit(value & 0xF);
            value >>= 4;
        } while (value != 0);
    } else {
        const uint32_t r = static_cast<uint32_t>(radix);
        do {
            *--p = DigitUnit(value % r);
            value /= r;
        } while (value != 0);
    }
    return static_cast<int>(end - p);
}

// '-' and the magnitude for negative values.
int SignedDigits(int value, int radix, TarrowChar* end) {
    if (value >= 0) {
        return UnsignedDigits(static_cast<uint32_t>(value), radix, end);
    }
    // Negating in unsigned arithmetic also works for the smallest int, whose magnitude 2147483648
    // does not fit an int.
    const int n = UnsignedDigits(0u - static_cast<uint32_t>(value), radix, end);
    // The sign takes the unit just before the digits, so the caller's array needs one more unit
    // than the digits do.
    end[-n - 1] = '-';
    return n + 1;
}

// Needed for floats from 2^23 up, whose whole part can outgrow 32 bits. The largest float has 39
// digits, which fit the 48 units PutFloat provides.
int Wide128Digits(unsigned __int128 value, TarrowChar* end) {
    TarrowChar* p = end;
    do {
        *--p = static_cast<TarrowChar>('0' + static_cast<unsigned>(value % 10));
        value /= 10;
    } while (value != 0);
    return static_cast<int>(end - p);
}

void PutAscii(CWorkBuffer& out, const char* text) {
    for (; *text; ++text) {
        out.Put(static_cast<TarrowChar>(*text));
    }
}

// Works on the bits of the float, whose value is m * 2^(e - 23). The whole part is written as an
// integer, while f holds the fraction as a 24-bit number in units of 1/2^24, from which the
// decimals are drawn one by one.
void PutFloat(CWorkBuffer& out, float value, int decimals) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    const uint32_t m = (bits & 0x7FFFFF) | 0x800000;
    // The sign bit is tested rather than the value, so negative zero also gets its '-'.
    if (bits & 0x80000000u) {
        out.Put('-');
    }
    if (biased == 0xFF) {
        PutAscii(out, (bits & 0x7FFFFF) ? "nan" : "inf");
        return;
    }
    const int e = biased - 127;
    TarrowChar digits[48];
    TarrowChar* end = digits + 48;
    uint32_t f;
    int n;
    if (e > 22) {
        // From e = 23 on m has no fraction bits left. The largest shift is 127 - 23 = 104, which
        // brings the 24 bits of m exactly to 128.
        n = Wide128Digits(static_cast<unsigned __int128>(m) << (e - 23), end);
        f = 0;
    } else if (e >= 0) {
        // For 5.5, e is 2 and m is 0xB00000: the shift by 21 leaves 5, and the low 24 bits of m <<
        // 3 are 0x800000, one half.
        n = UnsignedDigits(m >> (23 - e), 10, end);
        f = static_cast<uint32_t>((static_cast<uint64_t>(m) << (e + 1)) & 0xFFFFFF);
    } else {
        // Below 1 the whole part is 0 and m only moves down: 0.25 has e = -2, so the shift is 1
        // and f is 0x400000, a quarter of 2^24.
        const int shift = -e - 1;
        n = UnsignedDigits(0, 10, end);
        // Shifting a 32-bit value by 32 or more is undefined, hence the test. Zero has e = -127
        // and a shift of 126, so it gets f = 0 and prints as "0.0".
        f = shift >= 32 ? 0 : m >> shift;
    }
    out.Put(end - n, n);
    if (decimals <= 0) {
        return;
    }
    out.Put('.');
    if (f == 0) {
        out.Put('0');
        return;
    }
    // Each round multiplies by 10, writes what rises above bit 24 as the digit and keeps the rest.
    // Nothing is rounded: 0.1 as a float gives f = 1677721, just under a tenth, so two decimals
    // print "0.09". The Full test ends the loop early when decimals is huge.
    for (int i = 0; i < decimals && !out.Full(); ++i) {
        f *= 10;
        out.Put(static_cast<TarrowChar>('0' + (f >> 24)));
        f &= 0xFFFFFF;
    }
}

// Fill before the converted text, sign included; never cuts.
void PutPadded(CWorkBuffer& out, const TarrowChar* text, int n, TarrowChar fill, int width) {
    // The fill goes in front of the sign too: -42 with fill '0' and width 5 becomes "00-42".
    if (width > n) {
        out.Fill(fill, width - n);
    }
    out.Put(text, n);
}

inline float NarrowToFloat(double d) {
    // Converting a double outside the float range is undefined, so infinity is produced by hand. A
    // NaN fails both comparisons and reaches the cast.
    if (d > FLT_MAX) {
        return __builtin_inff();
    }
    if (d < -FLT_MAX) {
        return -__builtin_inff();
    }
    return static_cast<float>(d);
}

// The arguments of one format call. With kinds, a directive takes the next
// argument as whatever kind it really is, and gets it only when that is the
// kind it wants; past the last argument it gets nothing. Without kinds the
// caller vouches for them.
class CFormatArgs {
public:
    CFormatArgs(va_list from, const TarrowFormatKind* argKinds, int argCount)
        : kinds(argKinds), count(argCount), next(0) {
        // Works on its own copy of the list, which the destructor ends; the caller still has to
        // end the list it passed in.
        va_copy(list, from);
    }
    ~CFormatArgs() { va_end(list); }
    CFormatArgs(const CFormatArgs&) = delete;
    CFormatArgs& operator=(const CFormatArgs&) = delete;

    // On false the value is left unset, so callers must test the result before using it. The same
    // holds for the other two Take methods.
    bool TakeInt(int& value) {
        if (!Take(TARROW_FORMAT_INT)) {
            return false;
        }
        value = va_arg(list, int);
        return true;
    }
    bool TakeDouble(double& value) {
        if (!Take(TARROW_FORMAT_DOUBLE)) {
            return false;
        }
        value = va_arg(list, double);
        return true;
    }
    bool TakeText(const TarrowChar*& value) {
        if (!Take(TARROW_FORMAT_TEXT)) {
            return false;
        }
        value = va_arg(list, const TarrowChar*);
        return true;
    }

private:
    // True when the next argument is of the wanted kind (and is then read by
    // the caller); otherwise it is passed over.
    bool Take(TarrowFormatKind wanted) {
        // Null kinds switch checking off entirely; a call that has no arguments must therefore
        // pass a non-null array with a count of 0.
        if (!kinds) {
            return true;
        }
        if (next >= count) {
            return false;
        }
        // With a text and then an int as arguments, "%d %d" passes over the text at the first
        // directive, writing nothing, and prints the int at the second.
        const TarrowFormatKind kind = kinds[next++];
        if (kind == wanted) {
            return true;
        }
        // An argument must be read with its real type even when it is discarded, because ints,
        // doubles and pointers can be passed in different places and sizes; a wrong type would
        // spoil the reads after it.
        switch (kind) {
        case TARROW_FORMAT_INT:
            (void)va_arg(list, int);
            break;
        case TARROW_FORMAT_DOUBLE:
            (void)va_arg(list, double);
            break;
        case TARROW_FORMAT_TEXT:
            (void)va_arg(list, const TarrowChar*);
            break;
        }
        return false;
    }

    va_list list;
    const TarrowFormatKind* kinds;
    int count;
    int next;
};

// The formatter over formats of 16-bit or 32-bit units (each
// unit cut to 16 bits); units at or after limit count as the end.
template <typename U>
void FormatCore(CTarrowString& target, const U* format, int limit, CFormatArgs& args) {
    // The result is gathered here and target is touched only by Finish at the end, so text
    // arguments may point into target's own units.
    CWorkBuffer out;
    // These outlive a single directive: integer directives set width back to 0 and f sets
    // precision back to 9. The fill needs no reset because a width is always set together with a
    // new fill.
    TarrowChar fill = ' ';
    int width = 0;
    int precision = 9;
    // The limit is checked before the read, so the format is not touched at or beyond it.
    auto at = [format, limit](int k) -> TarrowChar {
        return k < limit ? static_cast<TarrowChar>(format[k]) : 0;
    };
    int i = 0;
    for (;;) {
        const TarrowChar u = at(i);
        if (u == 0 || out.Full()) {
            break;
        }
        if (u != '%') {
            out.Put(u);
            ++i;
            continue;
        }
        // Each unit is tested for 0 before the one after it is read, so the loop does not run past
        // the terminator. A format that ends inside a directive drops that directive.
        const TarrowChar next = at(i + 1);
        if (next == 0) {
            break;
        }
        if (next == '%') {
            out.Put('%');
            i += 2;
            continue;
        }
        // Finds the conversion letter behind at most one modifier: "%ld" has it at i + 2, "%.3f"
        // sets precision 3 and has it at i + 3, and "%08x" sets fill '0' and width 8 and also has
        // it at i + 3.
        int letterAt = i + 1;
        if (next == 'l') {
            letterAt = i + 2;
        } else if (next == '.') {
            const TarrowChar digit = at(i + 2);
            if (digit == 0) {
                break;
            }
            precision = digit - '0';
            letterAt = i + 3;
        } else if (next >= '0' && next <= '9') {
            const TarrowChar w = at(i + 2);
            if (w == 0) {
                break;
            }
            fill = next;
            width = w - '0';
            letterAt = i + 3;
        }
        const TarrowChar letter = at(letterAt);
        if (letter == 0) {
            break;
        }
        // Moved on before the switch, so an unknown letter disappears from the output without
        // taking an argument.
        i = letterAt + 1;

        TarrowChar digits[40];
        TarrowChar* end = digits + 40;
        switch (letter) {
        case 'd': {
            int value;
            if (args.TakeInt(value)) {
                const int n = SignedDigits(value, 10, end);
                PutPadded(out, end - n, n, fill, width);
            }
            width = 0;
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            int value;
            if (!args.TakeInt(value)) {
                width = 0;
                break;
            }
            // TakeInt reads signed and unsigned arguments alike, and the cast restores the
            // unsigned value: all bits set arrives as -1 and prints as 4294967295 for u.
            const int n = UnsignedDigits(static_cast<uint32_t>(value), letter == 'u' ? 10 : 16, end);
            // The digits are always made in lower case, so X raises a to f afterwards in the
            // scratch array.
            if (letter == 'X') {
                for (TarrowChar* p = end - n; p < end; ++p) {
                    if (*p >= 'a' && *p <= 'f') {
                        *p = static_cast<TarrowChar>(*p - 0x20);
                    }
                }
            }
            PutPadded(out, end - n, n, fill, width);
            width = 0;
            break;
        }
        case 's':
        case 'S': {
            const TarrowChar* text;
            if (args.TakeText(text)) {
                // The output holds at most TARROW_MAX_TEXT units, as TE_TextLength measures.
                out.Put(text, TE_TextLength(text));
            }
            break;
        }
        case 'f': {
            double value;
            if (args.TakeDouble(value)) {
                // Decimals are those of the float nearest to the argument, not of the double
                // itself.
                PutFloat(out, NarrowToFloat(value), precision);
            }
            precision = 9;
            break;
        }
        default:
            break;
        }
    }
    out.Finish(target);
}

inline bool IsDigit(TarrowChar u) {
    return u >= '0' && u <= '9';
}

inline int HexValue(TarrowChar u) {
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    // A negative result marks a unit that is no hex digit and ends a %x field.
    return -1;
}

// The scanner; source is the scanned string (a %s field may be the same
// string: its old units are kept alive until the scan ends).
template <typename U>
int ScanCore(const CTarrowString& source, const U* format, int limit, va_list args) {
    // Fields are cut straight from the string's own units; p is the read position in the text and
    // i the one in the format.
    const TarrowChar* text = source.GetBuffer();
    const int length = source.GetLength();
    if (length == 0) {
        return 0;
    }
    auto at = [format, limit](int k) -> TarrowChar {
        return k < limit ? static_cast<TarrowChar>(format[k]) : 0;
    };
    CTarrowString keepAlive;
    int p = 0;
    int count = 0;
    int i = 0;
    for (;;) {
        const TarrowChar u = at(i);
        if (u == 0) {
            break;
        }
        if (u != '%') {
            // A literal moves p just behind its next occurrence, skipping whatever lies between:
            // '=' in "pos=12" moves p to 4. If it does not occur, p stays. Blanks and control
            // units in the format are ignored.
            if (u > 0x20) {
                for (int k = p; k < length; ++k) {
                    if (text[k] == u) {
                        p = k + 1;
                        break;
                    }
                }
            }
            ++i;
            continue;
        }
        // Blanks and control units are skipped before each directive, %s included, so a text field
        // does not start with them.
        while (p < length && text[p] <= 0x20) {
            ++p;
        }
        const TarrowChar letter = at(i + 1);
        if (letter == 0) {
            break;
        }
        i += 2;
        switch (letter) {
        case 'd': {
            void* field = va_arg(args, void*);
            bool negative = false;
            // Skips ahead to the first digit, and a '-' met anywhere on the way makes the number
            // negative: "x: -12" gives -12.
            while (p < length && !IsDigit(text[p])) {
                negative = negative || text[p] == '-';
                ++p;
            }
            // Accumulated unsigned, so a number that is too long wraps modulo 2^32 instead of
            // overflowing an int. The negation below also reaches the smallest int.
            uint32_t value = 0;
            while (p < length && IsDigit(text[p])) {
                value = value * 10 + static_cast<uint32_t>(text[p] - '0');
                ++p;
            }
            if (negative) {
                value = 0u - value;
            }
            if (field) {
                *static_cast<int*>(field) = static_cast<int>(value);
                ++count;
            }
            break;
        }
        case 'f': {
            void* field = va_arg(args, void*);
            bool negative = false;
            while (p < length && !IsDigit(text[p])) {
                negative = negative || text[p] == '-';
                ++p;
            }
            float value = 0.0f;
            float scale = 0.1f;
            bool point = false;
            // For "3,25" the value runs 3, then 3 + 2 * 0.1, then 5 * 0.01 more, about 3.25.
            // Either '.' or ',' starts the decimals, and any other unit ends the number, so
            // exponents are not read.
            while (p < length) {
                const TarrowChar c = text[p];
                if (IsDigit(c)) {
                    const float digit = static_cast<float>(c - '0');
                    if (point) {
                        value += digit * scale;
                        scale *= 0.1f;
                    } else {
                        value = value * 10.0f + digit;
                    }
                } else if (c == '.' || c == ',') {
                    point = true;
                } else {
                    break;
                }
                ++p;
            }
            if (negative) {
                value = -value;
            }
            if (field) {
                *static_cast<float*>(field) = value;
                ++count;
            }
            break;
        }
        case 'x': {
            void* field = va_arg(args, void*);
            uint32_t value = 0;
            int h;
            // Unlike %d this does not search for a digit; it reads from p and stops at the first
            // other unit. "1F" gives 1 * 16 + 15 = 31, and beyond eight digits only the low 32
            // bits remain.
            while (p < length && (h = HexValue(text[p])) >= 0) {
                value = value * 16 + static_cast<uint32_t>(h);
                ++p;
            }
            if (field) {
                *static_cast<int*>(field) = static_cast<int>(value);
                ++count;
            }
            break;
        }
        case 's': {
            void* field = va_arg(args, void*);
            // The format unit right after %s ends the field: "%s,%d" on "abc,5" takes "abc" up to
            // the comma. That unit is used up in the format while p stays on it in the text, and
            // %d then skips it as a non-digit. With nothing or another directive following, the
            // field takes the whole rest.
            TarrowChar stop = at(i);
            if (stop == '%') {
                stop = 0;
            } else if (stop != 0) {
                ++i;
            }
            const int start = p;
            if (stop != 0) {
                while (p < length && text[p] != stop) {
                    ++p;
                }
            } else {
                p = length;
            }
            const int n = p - start;
            if (field) {
                TarrowFormatDetail::ScanText* out = static_cast<TarrowFormatDetail::ScanText*>(field);
                if (out->units) {
                    if (out->capacity > 0) {
                        // An array of 4 units receives "abc" from "abcdef", leaving the last unit
                        // for the terminator.
                        const int k = n < out->capacity - 1 ? n : out->capacity - 1;
                        memcpy(out->units, text + start, static_cast<size_t>(k) * sizeof(TarrowChar));
                        out->units[k] = 0;
                    }
                } else if (out->string) {
                    // Copied from the old units: an earlier field may have
                    // replaced the scanned string's content already.
                    CTarrowString value;
                    // A field of no units leaves value empty; it is still assigned and counted.
                    TarrowChar* units = n > 0 ? value.AllocBuffer(n + 1) : nullptr;
                    if (units) {
                        memcpy(units, text + start, static_cast<size_t>(n) * sizeof(TarrowChar));
                    }
                    // The move hands over the array itself, so text goes on pointing at live units
                    // while the scanned string takes its new content. Afterwards that string no
                    // longer holds text, so this happens once per scan at most.
                    if (out->string->GetBuffer() == text) {
                        keepAlive = std::move(*out->string);
                    }
                    *out->string = std::move(value);
                }
                ++count;
            }
            break;
        }
        default:
            break;
        }
        // Once a directive has used up the text, the scan ends; later fields keep their old values
        // and are not counted.
        if (p >= length) {
            break;
        }
    }
    return count;
}

}  // namespace

void CTarrowString::FormatInt(int value, int radix) {
    // Radix 2 is the longest case with 32 digits and a sign, 33 units in all.
    TarrowChar digits[40];
    const int n = SignedDigits(value, radix, digits + 40);
    SetUnits(digits + 40 - n, n);
}

void CTarrowString::FormatUInt(uint32_t value, int radix) {
    TarrowChar digits[40];
    const int n = UnsignedDigits(value, radix, digits + 40);
    SetUnits(digits + 40 - n, n);
}

void CTarrowString::FormatFloat(float value, int decimals) {
    CWorkBuffer out;
    PutFloat(out, value, decimals);
    out.Finish(*this);
}

void CTarrowString::FormatV(const TarrowChar* format, va_list args) {
    if (format) {
        // Null kinds mean that the argument types are not checked.
        CFormatArgs typed(args, nullptr, 0);
        FormatCore(*this, format, INT_MAX, typed);
    }
}

void CTarrowString::FormatV(const TarrowChar* format, const TarrowFormatKind* kinds, int count, va_list args) {
    if (format) {
        // Missing kinds count as a call without arguments, so its directives write nothing;
        // passing null on would turn the checks off instead.
        CFormatArgs typed(args, kinds ? kinds : NO_KINDS, kinds ? count : 0);
        FormatCore(*this, format, INT_MAX, typed);
    }
}

void CTarrowString::FormatWideChecked(const wchar_t* format, const TarrowFormatKind* kinds, int count, ...) {
    if (!format || format[0] == 0) {
        return;
    }
    va_list args;
    va_start(args, count);
    CFormatArgs typed(args, kinds, count);
    // Ends a wide format after TARROW_MAX_TEXT units even without a terminator; formats of 16-bit
    // units run to their 0.
    FormatCore(*this, format, TARROW_MAX_TEXT, typed);
    va_end(args);
}

void CTarrowString::FormatUnitsChecked(const TarrowChar* format, const TarrowFormatKind* kinds, int count, ...) {
    // Unlike the wide form, an empty format goes on to FormatCore, where Finish has no units to
    // hand over and empties the string.
    if (!format) {
        return;
    }
    va_list args;
    va_start(args, count);
    CFormatArgs typed(args, kinds, count);
    FormatCore(*this, format, INT_MAX, typed);
    va_end(args);
}

int CTarrowString::ScanV(const TarrowChar* format, va_list args) const {
    // ScanCore reads from args directly instead of a copy, so the caller must not go on reading
    // from the list afterwards, only end it.
    return format ? ScanCore(*this, format, INT_MAX, args) : 0;
}

int CTarrowString::ScanWideChecked(const wchar_t* format, ...) const {
    if (!format || format[0] == 0) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    const int count = ScanCore(*this, format, TARROW_MAX_TEXT, args);
    va_end(args);
    return count;
}

int CTarrowString::ScanUnitsChecked(const TarrowChar* format, ...) const {
    if (!format || format[0] == 0) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    const int count = ScanCore(*this, format, INT_MAX, args);
    va_end(args);
    return count;
}
