#ifndef TARROW_APP_TARROWKEYCODE_H
#define TARROW_APP_TARROWKEYCODE_H

class CTarrowString;

// Engine key codes 0..130, indexing the application's 256-entry key table.
typedef int TarrowKeyCode;

enum {
    TARROW_KEY_LEFT = 0,
    TARROW_KEY_UP = 1,
    TARROW_KEY_RIGHT = 2,
    TARROW_KEY_DOWN = 3,
    TARROW_KEY_ENTER = 4,
    TARROW_KEY_DEVICE0 = 5,      // .. DEVICE9 = 14
    TARROW_KEY_A = 15,           // .. Z = 40
    TARROW_KEY_1 = 41,           // .. 9 = 49
    TARROW_KEY_0 = 50,
    TARROW_KEY_F1 = 51,          // .. F15 = 65; F16..F24 = 66..74
    TARROW_KEY_ESCAPE = 75,
    TARROW_KEY_SPACE = 76,
    TARROW_KEY_BACK = 77,
    TARROW_KEY_LCONTROL = 78,
    TARROW_KEY_RCONTROL = 79,
    TARROW_KEY_LSHIFT = 80,
    TARROW_KEY_RSHIFT = 81,
    TARROW_KEY_CAPSLOCK = 82,
    TARROW_KEY_COMMA = 83,
    TARROW_KEY_PERIOD = 84,
    TARROW_KEY_TAB = 85,
    TARROW_KEY_HOME = 86,
    TARROW_KEY_END = 87,
    TARROW_KEY_PAGEUP = 88,
    TARROW_KEY_PAGEDOWN = 89,
    TARROW_KEY_MINUS = 90,
    TARROW_KEY_NUMLOCK = 96,
    TARROW_KEY_SCROLLLOCK = 97,
    TARROW_KEY_NUMPAD1 = 98,     // .. NUMPAD9 = 106
    TARROW_KEY_NUMPAD0 = 107,
    TARROW_KEY_LALT = 108,
    TARROW_KEY_RALT = 109,
    TARROW_KEY_INSERT = 110,
    TARROW_KEY_DELETE = 111,
    TARROW_KEY_APPS = 112,
    TARROW_KEY_NUMPAD_DECIMAL = 120,
    TARROW_KEY_NUMPAD_DIVIDE = 121,
    TARROW_KEY_NUMPAD_MULTIPLY = 122,
    TARROW_KEY_NUMPAD_ADD = 123,
    TARROW_KEY_NUMPAD_SUBTRACT = 124,
    TARROW_KEY_NUMPAD_ENTER = 125,
    TARROW_KEY_PAUSE = 126,
    TARROW_KEY_BACKSPACE = 130,
    TARROW_KEY_COUNT = 131,
    TARROW_KEY_NONE = 255
};

// The code of an unshifted X keysym, TARROW_KEY_NONE when it has none.
TarrowKeyCode TE_KeysymToKeyCode(unsigned int keysym);
// A keysym for the code; 0xFF when there is none.
unsigned int TE_KeyCodeToKeysym(TarrowKeyCode code);
// The key's display name; "Unknown key" outside 0..130.
void TE_GetKeyName(TarrowKeyCode code, CTarrowString& out);

#endif
