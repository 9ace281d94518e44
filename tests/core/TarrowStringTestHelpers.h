#ifndef TARROW_TESTS_CORE_TARROWSTRINGTESTHELPERS_H
#define TARROW_TESTS_CORE_TARROWSTRINGTESTHELPERS_H

#include <string>

#include "core/TarrowString.h"

// A string's units as a std::u16string, for readable comparisons in tests.
inline std::u16string U(const CTarrowString& s) {
    std::u16string out;
    for (int i = 0; i < s.GetLength(); ++i) {
        out.push_back(static_cast<char16_t>(s[i]));
    }
    return out;
}

#endif
