/*
 * Sets up and tears down the application's X window and drawing target, and supplies default hooks
 * and small accessors. CreateWindow makes the window and hands it to InitDisplay, which prepares
 * either the graphics extension or the software back buffer, runs OnCreate while creation is
 * pending and then activates the application. ResetDisplay goes through InitDisplay again with the
 * same window but without OnCreate. Shutdown releases what was set up and can be repeated, since
 * Close and the destructor both reach it. Drawing code asks GetDrawingTarget, which prefers the
 * extension.
 */
#include "app/TarrowApplication.h"

#include <string.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>

namespace {
const long FULLSCREEN_EVENTS = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                               PointerMotionMask | ExposureMask | VisibilityChangeMask | StructureNotifyMask |
                               SubstructureNotifyMask | FocusChangeMask | PropertyChangeMask;
// A windowed window gets the same events except property changes.
const long WINDOWED_EVENTS = FULLSCREEN_EVENTS & ~PropertyChangeMask;

// The extension set up on the window with the mode's viewport.
int InitExtension(ITarrowGraphicsExt* ext, unsigned long window, const TarrowDisplayMode* mode)
{
    // The viewport is set only after Init has succeeded; a failure goes back to InitDisplay's
    // caller unchanged.
    int result = ext->Init(window);
    if (result != TARROW_OK) return result;
    ext->SetViewport(mode->width, mode->height);
    return TARROW_OK;
}
}

ITarrowApplication::ITarrowApplication(ITarrowGraphicsExt* ext)
{
    // Must come before the assignment, because Construct sets graphicsExt to null.
    Construct();
    graphicsExt = ext;
}

ITarrowApplication::ITarrowApplication()
{
    Construct();
}

void ITarrowApplication::Construct()
{
    memset(&displayMode, 0, sizeof displayMode);
    window = 0;
    graphicsExt = nullptr;
    active = 0;
    initialised = 0;
    running = 0;
    exitStatus = 0;
    // Pending from the start, so the first InitDisplay runs OnCreate.
    creationPending = 1;
    frameMode = 0;
    frameValue = 10;
    lastInputTime = 0;
    frameStep = 0.00001f;
    frameTime = 0;
    clientRect = { 0, 0, 0, 0 };
    windowRect = { 0, 0, 0, 0 };
    presentCallback = nullptr;
    palette = nullptr;
    inversePalette = nullptr;
    memset(keyTable, 0, sizeof keyTable);
    heldButtons = 0;
    pointerX = 0;
    pointerY = 0;
    windowEventMask = 0;
    motionButtons = 0;
    inFrame = 0;
    quitPending = 0;
    lastFrameStart = 0;
    reservedValues[0] = reservedValues[1] = reservedValues[2] = -1;

    frameClock.Init();

    int argc = 0;
    // Unlike gtk_init, this call returns when GTK cannot start instead of ending the process, and
    // construction goes on either way.
    gtk_init_check(&argc, nullptr);

    // A null name selects the display named by the environment. On failure display stays null, and
    // CreateWindow reports that as TARROW_ERR_PLATFORM.
    display = XOpenDisplay(nullptr);
    screen = display ? DefaultScreen(display) : 0;
    gc = nullptr;
    deleteWindowAtom = 0;
    shmImage = nullptr;
}

ITarrowApplication::~ITarrowApplication()
{
    // Runs while the display connection is still open, since the extension was set up on a window
    // of that connection. OnDestroy is not called from here; a program that needs it must go
    // through Close or another path that calls it first.
    Shutdown();
    screen = 0;
    if (display) {
        XCloseDisplay(display);
        display = nullptr;
    }
}

void ITarrowApplication::Notify(int code)
{
    (void)code;
}

void ITarrowApplication::GetDefaultDisplayMode(TarrowDisplayMode* mode)
{
    if (!mode) return;
    mode->width = 800;
    mode->height = 480;
    mode->pixelFormat = TARROW_FORMAT_RGBA8888;
    mode->reserved = 0;
    mode->windowed = 0;
    mode->flags = 0;
}

void ITarrowApplication::ListDisplayModes(CTarrowPtrList* list)
{
    if (!list) return;
    TarrowDisplayMode* mode = new TarrowDisplayMode;
    GetDefaultDisplayMode(mode);
    list->Add(mode);
    mode = new TarrowDisplayMode;
    GetDefaultDisplayMode(mode);
    // Without a display the second entry stays at 800 x 480, so the list gets two entries in
    // either case.
    if (display) {
        mode->width = DisplayWidth(display, screen);
        mode->height = DisplayHeight(display, screen);
    }
    list->Add(mode);
}

void TE_FreeDisplayModeList(CTarrowPtrList* list)
{
    if (!list) return;
    for (int i = 0; i < list->GetCount(); i++) {
        // The list's items are cast back to their real type, as delete needs it to run the right
        // destructor and free the object properly.
        delete (TarrowDisplayMode*)(*list)[i];
    }
    list->RemoveAll();
}

void TE_ToCharsLimited(const CTarrowString& text, char* out, int maxChars)
{
    // The shorter of text and limit counts, and a negative limit gives an empty string.
    int n = text.GetLength() < maxChars ? text.GetLength() : maxChars;
    if (n < 0) n = 0;
    CTarrowString(text, 0, n).ToChars(out);
}

void TE_FreeStringList(CTarrowPtrList* list)
{
    if (!list) return;
    for (int i = 0; i < list->GetCount(); i++) {
        delete (CTarrowString*)(*list)[i];
    }
    list->RemoveAll();
}

void ITarrowApplication::WriteWindowTitle(int maxChars, int standardProperties)
{
    if (!display || !window) return;
    char text[260];
    // At most 259 characters plus the terminator fill the 260-byte buffer, whatever limit the
    // caller passes.
    TE_ToCharsLimited(title, text, maxChars > 259 ? 259 : maxChars);
    if (standardProperties) {
        XSetStandardProperties(display, (Window)window, text, text, None, nullptr, 0, nullptr);
    }
    XStoreName(display, (Window)window, text);
}

int ITarrowApplication::CreateWindow(void* handle, TarrowDisplayMode* mode)
{
    if (!mode) return TARROW_ERR_ARGUMENT;
    if (!display) return TARROW_ERR_PLATFORM;
    // X refuses windows with a zero width or height, and a negative value would turn into a huge
    // unsigned one.
    if (mode->width <= 0 || mode->height <= 0) return TARROW_ERR_ARGUMENT;
    if (title.IsEmpty()) title = CTarrowString("TarrowApplication");

    Window root = RootWindow(display, screen);
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    Window w;
    if (!mode->windowed) {
        attributes.event_mask = FULLSCREEN_EVENTS;
        w = XCreateWindow(display, root, 0, 0, (unsigned)mode->width, (unsigned)mode->height, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWEventMask, &attributes);
    } else {
        attributes.event_mask = WINDOWED_EVENTS;
        attributes.border_pixel = BlackPixel(display, screen);
        attributes.colormap = DefaultColormap(display, screen);
        w = XCreateWindow(display, root, 0, 0, (unsigned)mode->width, (unsigned)mode->height, 0,
                          DefaultDepth(display, screen), InputOutput, CopyFromParent,
                          CWBorderPixel | CWEventMask | CWColormap, &attributes);
    }
    if (!w) return TARROW_ERR_PLATFORM;
    window = w;
    windowEventMask = attributes.event_mask;

    static const char wmClass[] = "TarrowEngineApp";
    // The size is given without the terminator: 15 bytes for this name.
    XChangeProperty(display, w, XA_WM_CLASS, XA_STRING, 8, PropModeReplace, (const unsigned char*)wmClass,
                    (int)sizeof wmClass - 1);

    // With True the atom is only looked up, so the result is None if no client has created it yet.
    // The protocol asks the window manager to send a message on close instead of cutting the
    // connection.
    deleteWindowAtom = XInternAtom(display, "WM_DELETE_WINDOW", True);
    if (deleteWindowAtom) {
        Atom protocols[1] = { (Atom)deleteWindowAtom };
        XSetWMProtocols(display, w, protocols, 1);
    }

    if (!mode->windowed) {
        // Also only looked up: without the atom the window keeps the mode's size but no fullscreen
        // state is requested.
        Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
        if (fullscreen) {
            Atom wmState = XInternAtom(display, "_NET_WM_STATE", False);
            // Xlib takes data of format 32 as an array of long, even where long has 64 bits. An
            // array of 32-bit integers would be read wrongly there.
            long states[1] = { (long)fullscreen };
            // Set before the window is mapped, so the window manager can find the state when the
            // window first appears.
            XChangeProperty(display, w, wmState, XA_ATOM, 32, PropModeReplace, (const unsigned char*)states, 1);
            WriteWindowTitle(255, 0);
            XEvent message;
            memset(&message, 0, sizeof message);
            message.xclient.type = ClientMessage;
            message.xclient.window = w;
            message.xclient.message_type = wmState;
            message.xclient.format = 32;
            // 1 asks to add the state, and the next field names which one.
            message.xclient.data.l[0] = 1;
            message.xclient.data.l[1] = (long)fullscreen;
            XSendEvent(display, root, False, SubstructureNotifyMask, &message);
        }
    } else {
        WriteWindowTitle(255, 1);
        XMapRaised(display, w);
    }

    // This is the first mapping for a fullscreen window. A windowed one was mapped just above, and
    // mapping it again has no effect.
    XMapWindow(display, w);
    XWMHints hints;
    memset(&hints, 0, sizeof hints);
    hints.flags = InputHint;
    // Tells the window manager that the window wants keyboard input.
    hints.input = True;
    XSetWMHints(display, w, &hints);
    // The screen's shared default context, not one made here. That is why Shutdown only forgets it
    // and does not free it.
    gc = DefaultGC(display, screen);

    if (!mode->windowed) {
        Atom nonComposited = XInternAtom(display, "_HILDON_NON_COMPOSITED_WINDOW", True);
        if (nonComposited) {
            long one[1] = { 1 };
            XChangeProperty(display, w, nonComposited, XA_INTEGER, 32, PropModeReplace, (const unsigned char*)one,
                            1);
        }
    }
    // Xlib buffers requests; this sends them to the server before the display is set up on the
    // window.
    XFlush(display);

    // Set in the caller's struct before InitDisplay copies it, so displayMode carries the flag
    // too.
    mode->flags |= TARROW_MODE_SHELL_WINDOW;
    // A new window needs OnCreate again, even if an earlier ResetDisplay cleared the flag.
    creationPending = 1;
    return InitDisplay(handle, mode, (unsigned long)w);
}

int ITarrowApplication::InitDisplay(void* handle, TarrowDisplayMode* mode, unsigned long w)
{
    (void)handle;
    if (!mode) return TARROW_ERR_ARGUMENT;
    // The set-up works on this copy, so a pixel format filled in by SetupFullscreen stays in
    // displayMode and does not reach the caller's struct.
    displayMode = *mode;
    window = w;
    // CreateWindow has already filled in an empty title, so this serves callers that come with the
    // flag but without a title.
    if (title.IsEmpty() && (mode->flags & TARROW_MODE_SHELL_WINDOW)) {
        title = CTarrowString("TarrowEngine");
        WriteWindowTitle(255, 1);
    }
    int result = displayMode.windowed ? SetupWindowed(&displayMode) : SetupFullscreen(&displayMode);
    if (result != TARROW_OK) return result;

    if (creationPending) {
        // A palette target needs its colours before OnCreate, which may already draw; null
        // installs the default palette.
        if (GetDrawingTarget()->GetPixelFormat() == TARROW_FORMAT_PAL8) SetPalette(nullptr);
        int created = OnCreate();
        if (created != TARROW_OK) {
            // OnDestroy also runs after a failed OnCreate, so an override must cope with a program
            // that is only partly created.
            OnDestroy();
            Shutdown();
            return created;
        }
    }

    // Restarted after OnCreate so that a long load does not count as frame time.
    frameClock.Reset();
    SeedRandomFromClock();
    initialised = 1;
    if (!active) SetActive(1);
    return TARROW_OK;
}

int ITarrowApplication::SetupFullscreen(TarrowDisplayMode* mode)
{
    if (!mode) return TARROW_ERR_ARGUMENT;
    if (mode->pixelFormat == 0) mode->pixelFormat = TARROW_FORMAT_RGBA8888;
    // Fullscreen takes both rectangles from the mode without asking the server; the windowed path
    // queries the real geometry.
    clientRect = { 0, 0, mode->width, mode->height };
    windowRect = clientRect;
    // With an extension no back buffer is made, and the extension's result decides the set-up.
    if (graphicsExt) return InitExtension(graphicsExt, window, mode);
    return CreateBackBuffer(mode->pixelFormat);
}

int ITarrowApplication::SetupWindowed(TarrowDisplayMode* mode)
{
    if (!mode) return TARROW_ERR_ARGUMENT;
    UpdateWindowRects();
    if (graphicsExt) return InitExtension(graphicsExt, window, mode);
    return CreateBackBuffer(mode->pixelFormat ? mode->pixelFormat : TARROW_FORMAT_RGBA8888);
}

int ITarrowApplication::ResetDisplay(void* handle, TarrowDisplayMode* mode)
{
    initialised = 0;
    // Leaving the active state first makes InitDisplay end with SetActive(1) again. The extension
    // is kept and gets a second Init on the same window.
    if (active) Deactivate();
    ReleaseBackBuffer();
    // Makes InitDisplay skip OnCreate, as the program's own objects are already there.
    creationPending = 0;
    return InitDisplay(handle, mode, window);
}

void ITarrowApplication::UpdateWindowRects()
{
    if (!display || !window) return;
    Window root;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    // If the query fails, the old rectangles stay. A window at 10, 20 with size 800 x 480 gives
    // the window rectangle 10, 20, 810, 500; the client rectangle starts at 0, 0. The position is
    // relative to the parent window.
    if (!XGetGeometry(display, (Window)window, &root, &x, &y, &w, &h, &border, &depth)) return;
    clientRect = { 0, 0, (int32_t)w, (int32_t)h };
    windowRect = { x, y, x + (int32_t)w, y + (int32_t)h };
}

void ITarrowApplication::OnResize(int width, int height)
{
    UpdateWindowRects();
    // With an extension only the viewport follows the new size, and displayMode keeps the old one.
    // Without it the back buffer is made anew at the size stored in displayMode.
    if (graphicsExt) {
        graphicsExt->SetViewport(width, height);
        return;
    }
    displayMode.width = width;
    displayMode.height = height;
    CreateBackBuffer(displayMode.pixelFormat);
}

// Every pointer released here is set to null and every list emptied, which is what makes a
// repeated call harmless.
void ITarrowApplication::Shutdown()
{
    initialised = 0;
    if (active) Deactivate();
    if (graphicsExt) {
        // The extension shuts down while the window is still known, and only then is it deleted.
        graphicsExt->Shutdown();
        delete graphicsExt;
        graphicsExt = nullptr;
    }
    ReleaseBackBuffer();
    if (window) {
        running = 0;
        gc = nullptr;
        shmImage = nullptr;
        // The window is only forgotten here, not destroyed. The X server removes it when the
        // destructor closes the connection.
        window = 0;
        memset(&displayMode, 0, sizeof displayMode);
    }
    delete[] palette;
    palette = nullptr;
    delete[] inversePalette;
    inversePalette = nullptr;
    // Timer records belong to the list and are deleted one by one; runnables belong to others, so
    // their list is just emptied.
    for (int i = 0; i < timers.GetCount(); i++) {
        delete (STarrowTimerRecord*)timers[i];
    }
    timers.RemoveAll();
    runnables.RemoveAll();
}

void ITarrowApplication::Close()
{
    // OnDestroy comes first so that the program can still use the window and drawing target while
    // it cleans up.
    OnDestroy();
    Shutdown();
}

void ITarrowApplication::Deactivate()
{
    ApplyActive(0);
}

// Both directions clear the input state, because releases that happen while inactive may not
// arrive and would leave keys or buttons held. The clock restarts so that the inactive time does
// not enter the next frame step.
void ITarrowApplication::ApplyActive(int value)
{
    active = value;
    memset(keyTable, 0, sizeof keyTable);
    heldButtons = 0;
    motionButtons = 0;
    frameClock.Reset();
}

// Default virtual operations

void ITarrowApplication::OnPointerDown(int, int, int) {}
void ITarrowApplication::OnPointerDownRelative(int, const CTarrowVector2*) {}
void ITarrowApplication::OnPointerMove(int, int, int) {}
void ITarrowApplication::OnPointerMoveRelative(int, const CTarrowVector2*) {}
void ITarrowApplication::OnPointerUp(int, int, int) {}
void ITarrowApplication::OnPointerUpRelative(int, const CTarrowVector2*) {}
// An override that returns anything but TARROW_OK makes InitDisplay tear the application down and
// return that value.
int ITarrowApplication::OnCreate() { return TARROW_OK; }
void ITarrowApplication::OnDestroy() {}
void ITarrowApplication::OnKeyDown(int) {}
void ITarrowApplication::OnChar(int) {}
void ITarrowApplication::OnTimer(int) {}

int ITarrowApplication::RestoreContext()
{
    return graphicsExt ? graphicsExt->RestoreContext() : TARROW_OK;
}

// Accessors

ITarrowGraphicsContext* ITarrowApplication::GetDrawingTarget()
{
    if (graphicsExt) return graphicsExt;
    // The back buffer is a member, so the result is not null even before any display is set up.
    return &backBuffer;
}

int ITarrowApplication::IsLandscape()
{
    ITarrowGraphicsContext* target = GetDrawingTarget();
    // A square target counts as not landscape: 800 x 480 gives 1, 480 x 480 gives 0.
    return target->GetWidth() > target->GetHeight() ? 1 : 0;
}

TarrowPixelFormat ITarrowApplication::GetPixelFormat()
{
    TarrowPixelFormat format = GetDrawingTarget()->GetPixelFormat();
    // A target without a format reports 0, which is replaced so that callers get a usable format.
    return format ? format : TARROW_FORMAT_RGBA8888;
}

void ITarrowApplication::SetReservedValues(int a, int b, int c)
{
    reservedValues[0] = a;
    reservedValues[1] = b;
    reservedValues[2] = c;
}

void ITarrowApplication::SetReservedModeFlag(int on)
{
    if (on == 1) {
        displayMode.flags |= TARROW_MODE_RESERVED;
    } else {
        displayMode.flags &= ~TARROW_MODE_RESERVED;
    }
}

int ITarrowApplication::IsButtonHeld(int button) const
{
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined, so such buttons
    // count as not held.
    if (button < 0 || button >= 32) return 0;
    // With heldButtons 5, buttons 0 and 2 give 1 and button 1 gives 0.
    return (heldButtons >> button) & 1u;
}

void ITarrowApplication::GetPointerPosition(int* x, int* y) const
{
    // Either pointer may be null when the caller needs only one coordinate.
    if (x) *x = pointerX;
    if (y) *y = pointerY;
}
