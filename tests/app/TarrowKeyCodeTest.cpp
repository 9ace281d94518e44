/*
 * Checks the conversion between X keysyms, key codes and key names against one table written out
 * by hand. Table() rebuilds that table for the tests that need it, and they walk it in both
 * directions: from a row's keysyms to its code, and from the code to its reverse keysym and name.
 * The two directions are not inverses of each other, so a row holds them separately. Keysyms and
 * codes that the table leaves out are tested for their fallback answers.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/TarrowKeyCode.h"
#include "core/TarrowString.h"

namespace {

// A row can be one-sided: DEVICE3 (code 8) has no keysym leading to it, yet it turns into 0xFF0D,
// which itself leads to code 4.
struct KeyRow {
    int code;
    const char* name;
    std::vector<unsigned> keysyms;   // the keysyms that give this code
    // Rows with several keysyms expect the first one here, except code 120, which expects 0xFF,
    // the value that codes outside the table give too.
    unsigned reverse;                // TE_KeyCodeToKeysym
};

std::string Chars(const CTarrowString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

// The whole table, row by row, including the codes no keysym reaches.
std::vector<KeyRow> Table() {
    // Order matters from here on: row i must hold code i.
    std::vector<KeyRow> rows = {
        { 0, "ARROW LEFT", { 0xFF51 }, 0xFF51 },   { 1, "ARROW UP", { 0xFF52 }, 0xFF52 },
        { 2, "ARROW RIGHT", { 0xFF53 }, 0xFF53 },  { 3, "ARROW DOWN", { 0xFF54 }, 0xFF54 },
        { 4, "ENTER", { 0xFF0D, 0xFF8D }, 0xFF0D },
        { 5, "DEVICE0", {}, 0x20 },   { 6, "DEVICE1", {}, 0xFFE4 }, { 7, "DEVICE2", {}, 0xFFE2 },
        { 8, "DEVICE3", {}, 0xFF0D }, { 9, "DEVICE4", {}, 0x34 },   { 10, "DEVICE5", {}, 0x35 },
        { 11, "DEVICE6", {}, 0x36 },  { 12, "DEVICE7", {}, 0x37 },  { 13, "DEVICE8", {}, 0x38 },
        { 14, "DEVICE9", {}, 0x39 },
    };
    for (int i = 0; i < 26; i++) {
        static const char* letters[26] = { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                           "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z" };
        // Z (i = 25) gets code 40 and keysym 0x7A. The names are capitals, but the keysyms are
        // those of the lower-case letters. The u suffix keeps the sum unsigned; an int would be a
        // narrowing conversion, which the braces reject.
        rows.push_back({ 15 + i, letters[i], { 0x61u + i }, 0x61u + i });
    }
    static const char* digits[9] = { "1", "2", "3", "4", "5", "6", "7", "8", "9" };
    for (int i = 0; i < 9; i++) rows.push_back({ 41 + i, digits[i], { 0x31u + i }, 0x31u + i });
    // 0 comes after 9 in the codes (50 after 49) although its keysym lies before that of 1, so the
    // loop above cannot produce it.
    rows.push_back({ 50, "0", { 0x30 }, 0x30 });
    static const char* fkeys[15] = { "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
                                     "F9", "F10", "F11", "F12", "F13", "F14", "F15" };
    for (int i = 0; i < 15; i++) rows.push_back({ 51 + i, fkeys[i], { 0xFFBEu + i }, 0xFFBEu + i });
    // Codes 66 to 74 carry on after F15 (0xFFCC) with keysyms 0xFFCD to 0xFFD5. They convert both
    // ways but share the name given to codes outside the table.
    for (int i = 0; i < 9; i++) rows.push_back({ 66 + i, "Unknown key", { 0xFFCDu + i }, 0xFFCDu + i });
    std::vector<KeyRow> rest = {
        { 75, "Esc", { 0xFF1B }, 0xFF1B },      { 76, "SPACE", { 0x20 }, 0x20 },
        { 77, "Back", {}, 0xFF1B },             { 78, "L CONTROL", { 0xFFE3 }, 0xFFE3 },
        { 79, "R CONTROL", { 0xFFE4 }, 0xFFE4 }, { 80, "L SHIFT", { 0xFFE1 }, 0xFFE1 },
        { 81, "R SHIFT", { 0xFFE2 }, 0xFFE2 },  { 82, "CAPS LOCK", { 0xFFE5 }, 0xFFE5 },
        { 83, ",", { 0x2C }, 0x2C },            { 84, ".", { 0x2E }, 0x2E },
        { 85, "Tab", { 0xFF09 }, 0xFF09 },      { 86, "HOME", { 0xFF50 }, 0xFF50 },
        { 87, "END", { 0xFF57 }, 0xFF57 },      { 88, "PAGEUP", { 0xFF55 }, 0xFF55 },
        { 89, "PAGEDOWN", { 0xFF56 }, 0xFF56 }, { 90, "-", { 0x2D }, 0x2D },
        { 91, "=", {}, 0x3D },                  { 92, "[", {}, 0xFF },
        { 93, "]", {}, 0xFF },                  { 94, "\\", {}, 0x3B },
        { 95, "\\", {}, 0x5C },                 { 96, "NUMLOCK", { 0xFF7F }, 0xFF7F },
        { 97, "SCROLL LOCK", { 0xFF14 }, 0xFF14 },
        { 98, "NUMPAD 1", { 0xFFB1, 0xFF9C }, 0xFFB1 },  { 99, "NUMPAD 2", { 0xFFB2, 0xFF99 }, 0xFFB2 },
        { 100, "NUMPAD 3", { 0xFFB3, 0xFF9B }, 0xFFB3 }, { 101, "NUMPAD 4", { 0xFFB4, 0xFF96 }, 0xFFB4 },
        { 102, "NUMPAD 5", { 0xFFB5, 0xFF9D }, 0xFFB5 }, { 103, "NUMPAD 6", { 0xFFB6, 0xFF98 }, 0xFFB6 },
        { 104, "NUMPAD 7", { 0xFFB7, 0xFF95 }, 0xFFB7 }, { 105, "NUMPAD 8", { 0xFFB8, 0xFF97 }, 0xFFB8 },
        { 106, "NUMPAD 9", { 0xFFB9, 0xFF9A }, 0xFFB9 }, { 107, "NUMPAD 0", { 0xFFB0, 0xFF9E }, 0xFFB0 },
        { 108, "L ALT", { 0xFFE9 }, 0xFFE9 },   { 109, "R ALT", { 0xFFEA }, 0xFFEA },
        { 110, "INSERT", { 0xFF63 }, 0xFF63 },  { 111, "DELETE", { 0xFFFF }, 0xFFFF },
        { 112, "APPS KEY", { 0xFFEE }, 0xFF67 },
        { 113, "L FUNC", {}, 0xFFEB },          { 114, "R FUNC", {}, 0xFFEC },
        { 115, "'", {}, 0xFF },                 { 116, "YES", {}, 0xFF0D },
        { 117, "NO", {}, 0xFF08 },              { 118, "*", {}, 0xFFAA },
        { 119, "#", {}, 0xFF },
        { 120, "NUMPAD .", { 0xFF9F, 0xFFAC, 0xFFAE }, 0xFF },
        { 121, "NUMPAD /", { 0xFFAF }, 0xFF },  { 122, "NUMPAD *", { 0xFFAA }, 0xFF },
        { 123, "NUMPAD +", { 0xFFAB }, 0xFF },  { 124, "NUMPAD -", { 0xFFAD }, 0xFF },
        { 125, "NUMPAD ENTER", { 0xFFBD }, 0xFF },
        { 126, "PAUSE/BREAK", { 0xFF13 }, 0xFF13 },
        { 127, "Menu", {}, 0xFF },              { 128, "Search", {}, 0xFF },
        { 129, "Camera", {}, 0xFF },            { 130, "Backspace", { 0xFF08 }, 0xFF08 },
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

TEST(TarrowKeyCode, TableHasEveryCodeOnce) {
    std::vector<KeyRow> rows = Table();
    // With exactly 131 rows and code i in row i, there is no room for a gap or a duplicate.
    ASSERT_EQ(rows.size(), 131u);
    for (size_t i = 0; i < rows.size(); i++) EXPECT_EQ(rows[i].code, (int)i);
}

TEST(TarrowKeyCode, KeysymsGiveTheirCodes) {
    for (const KeyRow& row : Table()) {
        for (unsigned keysym : row.keysyms) {
            EXPECT_EQ(TE_KeysymToKeyCode(keysym), row.code) << std::hex << "keysym 0x" << keysym;
        }
    }
}

TEST(TarrowKeyCode, EveryOtherKeysymHasNoCode) {
    std::map<unsigned, int> mapped;
    for (const KeyRow& row : Table())
        for (unsigned keysym : row.keysyms) mapped[keysym] = row.code;
    int checked = 0;
    for (unsigned keysym = 0; keysym <= 0x1FFFF; keysym++) {
        if (mapped.count(keysym)) continue;
        // ASSERT ends the test at the first wrong keysym; EXPECT could report a failure for nearly
        // all of the 131072 values scanned.
        ASSERT_EQ(TE_KeysymToKeyCode(keysym), TARROW_KEY_NONE) << std::hex << "keysym 0x" << keysym;
        checked++;
    }
    // Fails if the scan skipped all its values and so tested nothing.
    EXPECT_GT(checked, 0);
    // Upper-case letters and shifted symbols have no code of their own.
    EXPECT_EQ(TE_KeysymToKeyCode('A'), TARROW_KEY_NONE);
    EXPECT_EQ(TE_KeysymToKeyCode('!'), TARROW_KEY_NONE);
    // Lies beyond the scan, which ends at 0x1FFFF, so it needs its own check.
    EXPECT_EQ(TE_KeysymToKeyCode(0x1000041u), TARROW_KEY_NONE);
}

TEST(TarrowKeyCode, CodesGiveKeysymsAndNames) {
    for (const KeyRow& row : Table()) {
        // Code 118 gives 0xFFAA here although that keysym leads to code 122, so the result cannot
        // be checked by converting it back.
        EXPECT_EQ(TE_KeyCodeToKeysym(row.code), row.reverse) << "code " << row.code;
        CTarrowString name;
        TE_GetKeyName(row.code, name);
        EXPECT_EQ(Chars(name), row.name) << "code " << row.code;
    }
}

TEST(TarrowKeyCode, CodesOutsideTheTable) {
    // -1 and 131 are the nearest codes on either side of the table. 256 would become 0, the left
    // arrow, if a code were cut to 8 bits.
    for (int code : { -1, 131, 200, 255, 256, 100000 }) {
        EXPECT_EQ(TE_KeyCodeToKeysym(code), 0xFFu) << code;
        CTarrowString name;
        TE_GetKeyName(code, name);
        EXPECT_EQ(Chars(name), "Unknown key") << code;
    }
}

TEST(TarrowKeyCode, NoKeysymGivesBack) {
    // The table's Back row (code 77) turns into 0xFF1B, but that keysym leads to code 75, Esc.
    for (unsigned keysym = 0; keysym <= 0xFFFF; keysym++) ASSERT_NE(TE_KeysymToKeyCode(keysym), TARROW_KEY_BACK);
}

}
