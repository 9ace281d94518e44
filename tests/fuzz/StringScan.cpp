// Formats and scans arbitrary texts with arbitrary formats.
//
// Input: a selector byte, the number of format units, the format as 16-bit
// little-endian units, then the scanned text as 16-bit units. Every call
// passes 16 fields of one kind, so each format is limited to 16 '%' and its
// argument-taking letters are all mapped to that kind (a '%' starts at most
// one directive, so no directive reads beyond the fields given). Format also
// runs the format as it is, with arguments of every kind mixed and fewer than
// its directives: the kinds travel with the arguments.
#include "core/TarrowString.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <limits.h>

#include <vector>

namespace {

const int FIELDS = 16;

std::vector<TarrowChar> Units(const uint8_t* data, size_t count) {
    std::vector<TarrowChar> units;
    for (size_t i = 0; i < count; ++i) {
        const TarrowChar u = static_cast<TarrowChar>(data[2 * i] | (data[2 * i + 1] << 8));
        if (u == 0) {
            break;
        }
        units.push_back(u);
    }
    return units;
}

// The format cut before its 17th '%', with every letter in `from` replaced by `to`.
std::vector<TarrowChar> Limited(const std::vector<TarrowChar>& format, const char* from, TarrowChar to) {
    std::vector<TarrowChar> out;
    int percents = 0;
    for (TarrowChar u : format) {
        if (u == '%' && ++percents > FIELDS) {
            break;
        }
        for (const char* f = from; *f; ++f) {
            if (u == static_cast<TarrowChar>(*f)) {
                u = to;
            }
        }
        out.push_back(u);
    }
    out.push_back(0);
    return out;
}

std::vector<wchar_t> Wide(const std::vector<TarrowChar>& units) {
    return std::vector<wchar_t>(units.begin(), units.end());
}

#define F16(a) a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]
#define P16(a) &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8], &a[9], &a[10], &a[11], &a[12], \
               &a[13], &a[14], &a[15]

void FuzzFormat(int kind, bool wide, const std::vector<TarrowChar>& raw, const CTarrowString& text) {
    CTarrowString out(text);
    std::vector<TarrowChar> format;
    if (kind == 0) {
        // Signed values through d only (u, x and X read unsigned).
        static const int values[FIELDS] = {0, 7, -5, INT_MIN, INT_MAX, 0x1A2B, -1, 123, 9, 10, 255, -255, 1, 2, 3, 4};
        format = Limited(raw, "sSfuxX", 'd');
        if (wide) {
            out.Format(Wide(format).data(), F16(values));
        } else {
            out.Format(format.data(), F16(values));
        }
    } else if (kind == 1) {
        static const unsigned values[FIELDS] = {0, 7, 5, 0x7FFFFFFF, 0x1A2B, 0xABC, 1, 123, 9, 10, 255, 16, 1, 2, 3, 4};
        format = Limited(raw, "sSf", 'd');
        if (wide) {
            out.Format(Wide(format).data(), F16(values));
        } else {
            out.Format(format.data(), F16(values));
        }
    } else if (kind == 2) {
        static const double values[FIELDS] = {0.1, 1.5, -0.0, 123456.789, 1e-8, 3.4e38, 1e300, NAN,
                                              INFINITY, -2.25, 0.7, -1e-40, 4294967296.0, 2147483648.0, 0.5, 1e10};
        format = Limited(raw, "dsSuxX", 'f');
        if (wide) {
            out.Format(Wide(format).data(), F16(values));
        } else {
            out.Format(format.data(), F16(values));
        }
    } else {
        // Texts, including the target's own content and null.
        static const TarrowChar units[] = {'u', 0x13A, 0};
        format = Limited(raw, "duxXf", 's');
        if (wide) {
            out.Format(Wide(format).data(), out, nullptr, L"wide", "narrow", units, text, out, text, out, text,
                       out, text, out, text, out, units);
        } else {
            out.Format(format.data(), out, nullptr, L"wide", "narrow", units, text, out, text, out, text, out,
                       text, out, text, out, units);
        }
    }
    if (out.GetLength() > TARROW_MAX_TEXT || (out.GetSize() > 0 && out.GetBuffer()[out.GetLength()] != 0)) {
        __builtin_trap();
    }
}

void FuzzMixedFormat(bool wide, const std::vector<TarrowChar>& raw, const CTarrowString& text) {
    std::vector<TarrowChar> format(raw);
    format.push_back(0);
    CTarrowString out(text);
    static const TarrowChar units[] = {'u', 0x13A, 0};
    if (wide) {
        out.Format(Wide(format).data(), 42, "abc", 2.5, out, -7, nullptr, 0xFFFFFFFFu, 1e300, units, 'x');
    } else {
        out.Format(format.data(), 42, "abc", 2.5, out, -7, nullptr, 0xFFFFFFFFu, 1e300, units, 'x');
    }
    if (out.GetLength() > TARROW_MAX_TEXT || (out.GetSize() > 0 && out.GetBuffer()[out.GetLength()] != 0)) {
        __builtin_trap();
    }
}

void FuzzScan(int kind, bool wide, const std::vector<TarrowChar>& raw, const CTarrowString& text) {
    std::vector<TarrowChar> format;
    int stored = 0;
    if (kind == 0) {
        int values[FIELDS] = {};
        format = Limited(raw, "fs", 'd');
        stored = wide ? text.Scan(Wide(format).data(), P16(values)) : text.Scan(format.data(), P16(values));
    } else if (kind == 1) {
        float values[FIELDS] = {};
        format = Limited(raw, "dxs", 'f');
        stored = wide ? text.Scan(Wide(format).data(), P16(values)) : text.Scan(format.data(), P16(values));
    } else if (kind == 2) {
        TarrowChar fields[FIELDS][8];
        format = Limited(raw, "dxf", 's');
        stored = wide ? text.Scan(Wide(format).data(), F16(fields)) : text.Scan(format.data(), F16(fields));
    } else {
        CTarrowString fields[FIELDS];
        format = Limited(raw, "dxf", 's');
        stored = wide ? text.Scan(Wide(format).data(), P16(fields)) : text.Scan(format.data(), P16(fields));
    }
    if (stored < 0 || stored > FIELDS) {
        __builtin_trap();
    }
    // Scanning a string into itself.
    CTarrowString self(text);
    format = Limited(raw, "dxf", 's');
    CTarrowString other;
    self.Scan(format.data(), &self, &other, &self, &other, &self, &other, &self, &other, &self, &other, &self,
              &other, &self, &other, &self, &other);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192) {
        return 0;
    }
    const int selector = data[0];
    const size_t units = (size - 2) / 2;
    const size_t formatUnits = data[1] < units ? data[1] : units;
    const std::vector<TarrowChar> format = Units(data + 2, formatUnits);
    std::vector<TarrowChar> textUnits = Units(data + 2 + 2 * formatUnits, units - formatUnits);
    textUnits.push_back(0);
    const CTarrowString text(textUnits.data());

    FuzzFormat(selector & 3, (selector & 0x10) != 0, format, text);
    FuzzMixedFormat((selector & 0x40) != 0, format, text);
    FuzzScan((selector >> 2) & 3, (selector & 0x20) != 0, format, text);
    return 0;
}
