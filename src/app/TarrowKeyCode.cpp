#include "app/TarrowKeyCode.h"

#include "core/TarrowString.h"

namespace {

const char* const g_keyNames[TARROW_KEY_COUNT] = {
    "ARROW LEFT", "ARROW UP", "ARROW RIGHT", "ARROW DOWN", "ENTER",
    "DEVICE0", "DEVICE1", "DEVICE2", "DEVICE3", "DEVICE4",
    "DEVICE5", "DEVICE6", "DEVICE7", "DEVICE8", "DEVICE9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "0",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
    "F11", "F12", "F13", "F14", "F15",
    "Unknown key", "Unknown key", "Unknown key", "Unknown key", "Unknown key",
    "Unknown key", "Unknown key", "Unknown key", "Unknown key",
    "Esc", "SPACE", "Back", "L CONTROL", "R CONTROL", "L SHIFT", "R SHIFT",
    "CAPS LOCK", ",", ".", "Tab", "HOME", "END", "PAGEUP", "PAGEDOWN", "-",
    "=", "[", "]", "\\", "\\", "NUMLOCK", "SCROLL LOCK",
    "NUMPAD 1", "NUMPAD 2", "NUMPAD 3", "NUMPAD 4", "NUMPAD 5",
    "NUMPAD 6", "NUMPAD 7", "NUMPAD 8", "NUMPAD 9", "NUMPAD 0",
    "L ALT", "R ALT", "INSERT", "DELETE", "APPS KEY", "L FUNC", "R FUNC",
    "'", "YES", "NO", "*", "#",
    "NUMPAD .", "NUMPAD /", "NUMPAD *", "NUMPAD +", "NUMPAD -", "NUMPAD ENTER",
    "PAUSE/BREAK", "Menu", "Search", "Camera", "Backspace"
};

// Keysyms of the codes outside the letter, digit and function-key runs.
struct SKeysymCode {
    unsigned int keysym;
    TarrowKeyCode code;
};

const SKeysymCode g_keysymCodes[] = {
    { 0xFF0D, 4 }, { 0xFF8D, 4 },
    { 0xFF1B, 75 }, { 0x20, 76 },
    { 0xFFE3, 78 }, { 0xFFE4, 79 }, { 0xFFE1, 80 }, { 0xFFE2, 81 }, { 0xFFE5, 82 },
    { 0x2C, 83 }, { 0x2E, 84 }, { 0xFF09, 85 },
    { 0xFF50, 86 }, { 0xFF57, 87 }, { 0xFF55, 88 }, { 0xFF56, 89 }, { 0x2D, 90 },
    { 0xFF7F, 96 }, { 0xFF14, 97 },
    { 0xFF9C, 98 }, { 0xFF99, 99 }, { 0xFF9B, 100 }, { 0xFF96, 101 }, { 0xFF9D, 102 },
    { 0xFF98, 103 }, { 0xFF95, 104 }, { 0xFF97, 105 }, { 0xFF9A, 106 },
    { 0xFFB0, 107 }, { 0xFF9E, 107 },
    { 0xFFE9, 108 }, { 0xFFEA, 109 }, { 0xFF63, 110 }, { 0xFFFF, 111 }, { 0xFFEE, 112 },
    { 0xFF9F, 120 }, { 0xFFAC, 120 }, { 0xFFAE, 120 },
    { 0xFFAF, 121 }, { 0xFFAA, 122 }, { 0xFFAB, 123 }, { 0xFFAD, 124 }, { 0xFFBD, 125 },
    { 0xFF13, 126 }, { 0xFF08, 130 }
};

// Reverse map, codes 0..130.
const unsigned int g_codeKeysyms[TARROW_KEY_COUNT] = {
    0xFF51, 0xFF52, 0xFF53, 0xFF54, 0xFF0D,
    0x20, 0xFFE4, 0xFFE2, 0xFF0D, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,
    0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D,
    0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
    0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30,
    0xFFBE, 0xFFBF, 0xFFC0, 0xFFC1, 0xFFC2, 0xFFC3, 0xFFC4, 0xFFC5, 0xFFC6, 0xFFC7,
    0xFFC8, 0xFFC9, 0xFFCA, 0xFFCB, 0xFFCC,
    0xFFCD, 0xFFCE, 0xFFCF, 0xFFD0, 0xFFD1, 0xFFD2, 0xFFD3, 0xFFD4, 0xFFD5,
    0xFF1B, 0x20, 0xFF1B, 0xFFE3, 0xFFE4, 0xFFE1, 0xFFE2,
    0xFFE5, 0x2C, 0x2E, 0xFF09, 0xFF50, 0xFF57, 0xFF55, 0xFF56, 0x2D,
    0x3D, 0xFF, 0xFF, 0x3B, 0x5C, 0xFF7F, 0xFF14,
    0xFFB1, 0xFFB2, 0xFFB3, 0xFFB4, 0xFFB5, 0xFFB6, 0xFFB7, 0xFFB8, 0xFFB9, 0xFFB0,
    0xFFE9, 0xFFEA, 0xFF63, 0xFFFF, 0xFF67, 0xFFEB, 0xFFEC,
    0xFF, 0xFF0D, 0xFF08, 0xFFAA, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF13, 0xFF, 0xFF, 0xFF, 0xFF08
};

}

TarrowKeyCode TE_KeysymToKeyCode(unsigned int keysym)
{
    if (keysym >= 0xFF51 && keysym <= 0xFF54) return TARROW_KEY_LEFT + (int)(keysym - 0xFF51);
    if (keysym >= 0x61 && keysym <= 0x7A) return TARROW_KEY_A + (int)(keysym - 0x61);
    if (keysym >= 0x31 && keysym <= 0x39) return TARROW_KEY_1 + (int)(keysym - 0x31);
    if (keysym == 0x30) return TARROW_KEY_0;
    if (keysym >= 0xFFBE && keysym <= 0xFFD5) return TARROW_KEY_F1 + (int)(keysym - 0xFFBE);
    if (keysym >= 0xFFB1 && keysym <= 0xFFB9) return TARROW_KEY_NUMPAD1 + (int)(keysym - 0xFFB1);
    for (const SKeysymCode& k : g_keysymCodes) {
        if (k.keysym == keysym) return k.code;
    }
    return TARROW_KEY_NONE;
}

unsigned int TE_KeyCodeToKeysym(TarrowKeyCode code)
{
    if (code < 0 || code >= TARROW_KEY_COUNT) return 0xFF;
    return g_codeKeysyms[code];
}

void TE_GetKeyName(TarrowKeyCode code, CTarrowString& out)
{
    if (code < 0 || code >= TARROW_KEY_COUNT) {
        out = CTarrowString("Unknown key");
        return;
    }
    out = CTarrowString(g_keyNames[code]);
}
