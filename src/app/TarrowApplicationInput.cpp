/*
 * Turns X events, and ready-made pointer and key events, into calls of the application's On...
 * callbacks. HandleXEvent is the entry from the X loop: it handles keys itself, and converts
 * button and motion events to a TarrowPointerEvent for DispatchPointerEvent. Both key paths write
 * the same keyTable, 128 for down and 0 for up. Pointer state lives in two bit masks, heldButtons
 * and motionButtons, which pair presses with releases. Callbacks may tear the application down, so
 * state is tested again after them.
 */
#include "app/TarrowApplication.h"

#include <string.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "app/TarrowKeyCode.h"
#include "core/TarrowVector2.h"

// Returns 1 on each path. Events that reach the end of the switch, even unhandled types, also go
// to NoteInput, which can wake an application put to sleep by frame mode 2.
int ITarrowApplication::HandleXEvent(XEvent* event)
{
    if (!event) return 1;
    switch (event->type) {
    case KeyPress:
        if (window) {
            // Index 0 gives the keysym without modifiers, so a key pressed with Shift and released
            // without it still clears the slot it set.
            KeySym keysym = XLookupKeysym(&event->xkey, 0);
            keyTable[TE_KeysymToKeyCode((unsigned int)keysym)] = 128;
            // The callback sees keypad Enter as Return, while keyTable was indexed with the
            // keypad's own keysym.
            OnKeyDown(keysym == XK_KP_Enter ? (int)XK_Return : (int)keysym);
            // OnKeyDown may have closed the window, so it is tested again before the character is
            // sent.
            if (window) {
                char text[10];
                memset(text, 0, sizeof text);
                KeySym ignored = 0;
                if (XLookupString(&event->xkey, text, (int)sizeof text, &ignored, nullptr) >= 1) {
                    OnChar((unsigned char)text[0]);
                }
            }
        }
        break;
    case KeyRelease:
        if (window) {
            keyTable[TE_KeysymToKeyCode((unsigned int)XLookupKeysym(&event->xkey, 0))] = 0;
        } else {
            // Without a window, single releases can't be matched to presses, so all keys are
            // marked up.
            memset(keyTable, 0, sizeof keyTable);
        }
        break;
    case ButtonPress:
    case ButtonRelease: {
        TarrowPointerEvent pointer;
        pointer.type = event->type == ButtonPress ? TARROW_POINTER_DOWN : TARROW_POINTER_UP;
        // X numbers buttons from 1, the callbacks from 0: X button 3 becomes 2.
        pointer.button = (int32_t)event->xbutton.button - 1;
        pointer.x = event->xbutton.x;
        pointer.y = event->xbutton.y;
        DispatchPointerEvent(&pointer);
        break;
    }
    case MotionNotify:
        if (heldButtons != 0) {
            // Motion is always reported for button 0, whichever button is held.
            // DispatchPointerEvent turns the first such move into a press if button 0 is not down.
            TarrowPointerEvent pointer = { TARROW_POINTER_MOVE, 0, event->xmotion.x, event->xmotion.y };
            DispatchPointerEvent(&pointer);
        }
        break;
    case FocusIn:
        SetActive(1);
        break;
    case FocusOut:
        SetActive(0);
        break;
    case ConfigureNotify: {
        if (!initialised) return 1;
        ITarrowGraphicsContext* target = GetDrawingTarget();
        if (event->xconfigure.width != target->GetWidth() || event->xconfigure.height != target->GetHeight()) {
            OnResize(event->xconfigure.width, event->xconfigure.height);
        }
        break;
    }
    case ClientMessage:
        if (deleteWindowAtom && (unsigned long)event->xclient.data.l[0] == deleteWindowAtom) Teardown(1);
        break;
    default:
        break;
    }
    NoteInput();
    return 1;
}

void ITarrowApplication::DispatchPointerEvent(const TarrowPointerEvent* event)
{
    if (!event) return;
    pointerX = event->x;
    pointerY = event->y;
    const int button = event->button;
    // Only buttons 0..31 have a bit in the held mask.
    if (button < 0 || button >= 32) return;
    const uint32_t bit = 1u << button;

    ITarrowGraphicsContext* target = GetDrawingTarget();
    // A target with no width or height gives 0 for that axis instead of being asked to convert.
    CTarrowVector2 relative(target->GetWidth() > 0 ? target->ToRelativeX(event->x) : 0.0f,
                            target->GetHeight() > 0 ? target->ToRelativeY(event->y) : 0.0f);

    switch (event->type) {
    case TARROW_POINTER_DOWN:
        // A press for a button already held sends no second OnPointerDown; it only stops counting
        // as made by motion.
        if (heldButtons & bit) {
            motionButtons &= ~bit;   // now really held
            break;
        }
        heldButtons |= bit;
        OnPointerDown(button, event->x, event->y);
        OnPointerDownRelative(button, &relative);
        break;
    case TARROW_POINTER_UP:
        if (!(heldButtons & bit)) break;
        heldButtons &= ~bit;
        motionButtons &= ~bit;
        OnPointerUp(button, event->x, event->y);
        OnPointerUpRelative(button, &relative);
        // A press that only motion reported ends with the last real button.
        if ((motionButtons & heldButtons) && !(heldButtons & ~motionButtons)) {
            const uint32_t ended = motionButtons & heldButtons;
            motionButtons = 0;
            for (int b = 0; b < 32; b++) {
                if (ended & (1u << b)) {
                    heldButtons &= ~(1u << b);
                    OnPointerUp(b, event->x, event->y);
                }
            }
        }
        break;
    case TARROW_POINTER_MOVE:
        if (heldButtons & bit) {
            OnPointerMove(button, event->x, event->y);
            OnPointerMoveRelative(button, &relative);
        } else {
            heldButtons |= bit;
            motionButtons |= bit;
            OnPointerDown(button, event->x, event->y);
        }
        break;
    default:
        break;
    }
}

void ITarrowApplication::DispatchKeyEvent(const TarrowKeyEvent* event)
{
    if (!event) return;
    switch (event->type) {
    case TARROW_KEY_EVENT_DOWN:
        keyTable[TE_KeysymToKeyCode((unsigned int)event->keysym)] = 128;
        OnKeyDown(event->keysym);
        break;
    case TARROW_KEY_EVENT_UP:
        keyTable[TE_KeysymToKeyCode((unsigned int)event->keysym)] = 0;
        break;
    case TARROW_KEY_EVENT_CHAR:
        OnChar(event->character);
        break;
    default:
        break;
    }
}
