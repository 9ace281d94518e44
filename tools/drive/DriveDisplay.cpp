#include "DriveDisplay.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <string.h>

namespace {
const char* const kProgramClass = "TarrowEngineApp";

// Windows of the program may go between listing and reading them (BadWindow):
// such errors only mean that the window is gone.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Whether w or one of its children is a mapped window of the program's class.
int HasProgramWindow(Display* d, Window w, int depth)
{
    XClassHint hint;
    if (XGetClassHint(d, w, &hint)) {
        // The program writes its class as a single string, which Xlib hands back as the name.
        const int ours = (hint.res_class && !strcmp(hint.res_class, kProgramClass)) ||
                         (hint.res_name && !strcmp(hint.res_name, kProgramClass));
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        XWindowAttributes a;
        if (ours && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return 1;
    }
    if (depth == 0) return 0;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    int found = 0;
    for (unsigned int i = 0; i < count && !found; i++) found = HasProgramWindow(d, children[i], depth - 1);
    if (children) XFree(children);
    return found;
}
}

DriveDisplay::~DriveDisplay()
{
    if (display) XCloseDisplay(display);
}

int DriveDisplay::Open(const std::string& displayName)
{
    name = displayName;
    display = XOpenDisplay(name.c_str());
    if (!display) {
        error = "cannot open the display " + name;
        return 0;
    }
    XSetErrorHandler(IgnoreError);
    int event, errorBase, major, minor;
    if (!XTestQueryExtension(display, &event, &errorBase, &major, &minor)) {
        error = "the display " + name + " has no XTest extension";
        return 0;
    }
    return 1;
}

int DriveDisplay::Capture(XScreenshot& out) const { return out.Capture(name.c_str()); }

void DriveDisplay::Tap(int x, int y) const
{
    XTestFakeMotionEvent(display, -1, x, y, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 60);
    XSync(display, False);
}

void DriveDisplay::Key(unsigned long keysym) const
{
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (!code) return;
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym && shift;
    if (shifted) XTestFakeKeyEvent(display, shift, True, 0);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 30);
    if (shifted) XTestFakeKeyEvent(display, shift, False, 0);
    XSync(display, False);
}

void DriveDisplay::Type(const std::string& text) const
{
    // Latin-1 keysyms equal the ASCII codes of printable characters.
    for (char c : text)
        if (c > ' ' && c < 127) Key((unsigned long)(unsigned char)c);
}

int DriveDisplay::ProgramWindowShown() const
{
    XSync(display, False);
    return HasProgramWindow(display, DefaultRootWindow(display), 2);
}
