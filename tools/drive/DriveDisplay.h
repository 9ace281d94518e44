#ifndef TARROW_TOOLS_DRIVEDISPLAY_H
#define TARROW_TOOLS_DRIVEDISPLAY_H

#include <string>

#include "XScreenshot.h"

typedef struct _XDisplay Display;

/*
===============================================================================

    The display the program runs on, as a player sees and touches it:
    pictures of the whole screen, pointer taps and typed text through the
    XTest extension, and whether the program's window is still there.

===============================================================================
*/
class DriveDisplay {
public:
    DriveDisplay() = default;
    ~DriveDisplay();
    DriveDisplay(const DriveDisplay&) = delete;
    DriveDisplay& operator=(const DriveDisplay&) = delete;

    // 1 when the display answered and has XTest, else 0 (why: Error()).
    int Open(const std::string& name);
    const std::string& Error() const { return error; }

    // 1 when the picture was read.
    int Capture(XScreenshot& out) const;
    // Press and release at (x, y).
    void Tap(int x, int y) const;
    // Printable ASCII, one key each (with Shift where the keymap needs it).
    void Type(const std::string& text) const;

    // 1 while a mapped window of the program's class is on the screen.
    int ProgramWindowShown() const;

private:
    void Key(unsigned long keysym) const;

    Display* display = nullptr;
    std::string name, error;
};

#endif
