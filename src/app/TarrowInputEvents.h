#ifndef TARROW_APP_TARROWINPUTEVENTS_H
#define TARROW_APP_TARROWINPUTEVENTS_H

#include <stdint.h>

enum {
    TARROW_POINTER_DOWN = 800,
    TARROW_POINTER_UP = 801,
    TARROW_POINTER_MOVE = 802,

    TARROW_KEY_EVENT_DOWN = 500,
    TARROW_KEY_EVENT_UP = 501,
    TARROW_KEY_EVENT_CHAR = 502
};

// A pointer event in window pixels. Button: X button number - 1 (0 is the
// touch screen); 0 for moves.
struct TarrowPointerEvent {
    int32_t type;
    int32_t button;
    int32_t x;
    int32_t y;
};

// A key event: keysym for down and up, character for TARROW_KEY_EVENT_CHAR.
struct TarrowKeyEvent {
    int32_t type;
    int32_t keysym;
    int32_t character;
};

#endif
