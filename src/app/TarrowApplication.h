#ifndef TARROW_APP_TARROWAPPLICATION_H
#define TARROW_APP_TARROWAPPLICATION_H

#include <stdint.h>

#include "core/TarrowTypes.h"
#include "core/TarrowString.h"
#include "core/TarrowNotify.h"
#include "core/TarrowTimer.h"
#include "core/TarrowPtrList.h"
#include "graphics/TarrowRect.h"
#include "graphics/TarrowPixelFormat.h"
#include "graphics/TarrowSurface.h"
#include "graphics/TarrowGraphicsExt.h"
#include "graphics/ITarrowSurfaceOwner.h"
#include "app/TarrowDisplayMode.h"
#include "app/TarrowInputEvents.h"

class CTarrowVector2;
class ITarrowRunnable;

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;
typedef struct _XGC* GC;

// One engine timer: fires OnTimer(id) every `interval` ms, at most one timer per frame.
struct STarrowTimerRecord {
    CTarrowTimer timer;
    int32_t id;
    uint32_t lastFire;   // ms, the timer's own clock
    uint32_t interval;   // ms
};

// The engine application: one X window with the graphics extension that draws
// into it, the main loop with its frame clock, engine timers and per-frame
// runnables, and the translation of X events into the virtual operations below.
//
// Life cycle: construct (GTK and the X display) -> CreateWindow (window,
// extension, OnCreate) -> Run until the window is closed or Quit -> delete.
// Everything runs on the main thread.
//
// Pointer operations get the engine button (X button - 1, 0 is the touch
// screen), the pixel form first, then the relative form (0..1 across the
// drawing target). Motion while only another button is held reports button 0
// as pressed (pixel form only); that press ends with the release of the last
// button really held.
class ITarrowApplication : public ITarrowNotify, public ITarrowSurfaceOwner {
public:
    // Takes ownership of the extension; Shutdown deletes it.
    explicit ITarrowApplication(ITarrowGraphicsExt* ext);
    // No extension: draws into the software back buffer.
    ITarrowApplication();
    virtual ~ITarrowApplication();

    ITarrowApplication(const ITarrowApplication&) = delete;
    ITarrowApplication& operator=(const ITarrowApplication&) = delete;

    // Virtual operations
    void Notify(int code) override;
    virtual void Tick();                                  // one frame
    virtual int HandleXEvent(XEvent* event);              // always 1
    virtual void OnResize(int width, int height);
    virtual void OnPointerDown(int button, int x, int y);
    virtual void OnPointerDownRelative(int button, const CTarrowVector2* position);
    virtual void OnPointerMove(int button, int x, int y);
    virtual void OnPointerMoveRelative(int button, const CTarrowVector2* position);
    virtual void OnPointerUp(int button, int x, int y);
    virtual void OnPointerUpRelative(int button, const CTarrowVector2* position);
    virtual void SetActive(int active);
    virtual int RestoreContext();
    virtual void OnFrame() = 0;                           // the program's update and drawing
    virtual void UpdateFrameTime();
    virtual int OnCreate();                               // once, when the display is up
    virtual void OnDestroy();
    virtual void OnKeyDown(int keysym);                   // unshifted; KP_Enter comes as Return
    virtual void OnChar(int character);                   // the key's first byte, 0..255
    virtual void OnTimer(int id);
    virtual int CreateBackBuffer(TarrowPixelFormat format);

    // Display and window
    void GetDefaultDisplayMode(TarrowDisplayMode* mode);
    // Appends {800, 480} and the X display's own size; free with TE_FreeDisplayModeList.
    void ListDisplayModes(CTarrowPtrList* list);
    // Creates the window for the mode, then InitDisplay. Sets flag bit 31 in *mode.
    int CreateWindow(void* handle, TarrowDisplayMode* mode);
    // Sets the display up, runs OnCreate while creation is pending, and ends
    // with SetActive(1) (the virtual one) when the application is not active.
    int InitDisplay(void* handle, TarrowDisplayMode* mode, unsigned long window);
    int ResetDisplay(void* handle, TarrowDisplayMode* mode);
    int SetupFullscreen(TarrowDisplayMode* mode);
    int SetupWindowed(TarrowDisplayMode* mode);
    void UpdateWindowRects();
    // Releases the extension, the back buffer, timers and lists; forgets the window.
    void Shutdown();
    void Close();   // OnDestroy, then Shutdown

    // Main loop. Every pending X event is handled before the next frame; frames
    // start at least 16 ms apart (waiting on the X connection, so input is taken
    // at once); while inactive the last frame is shown again after each X event
    // or 2 s without one.
    int Run();                                            // the exit status when the loop ends
    // What Run returns: 0 unless set (a start that failed sets non-zero).
    void SetExitStatus(int status) { exitStatus = status; }
    // Ends the application; from inside a frame the teardown waits for the frame's end.
    void Quit();
    void AddTimer(int id, int interval);
    void RemoveTimer(int id);
    void AddRunnable(ITarrowRunnable* runnable);
    void RemoveRunnable(ITarrowRunnable* runnable);
    // 0: back to back; 1: sleep `value` ms after each frame; 2: inactive after `value` ms without input.
    void SetFrameMode(int mode, int value);
    void NoteInput();
    // The frame step for a measured span: above 1 s counts as 0.001 s.
    static float LimitFrameStep(float seconds);

    // Input
    void DispatchPointerEvent(const TarrowPointerEvent* event);
    void DispatchKeyEvent(const TarrowKeyEvent* event);

    // Software back buffer
    void UseSoftwarePresent();
    void PresentBackBuffer();
    void ReleaseBackBuffer();

    // Services
    // The path of a file in the user-data folder ("~/.<title>"); creates the folder.
    void GetUserDataPath(CTarrowString& out, const CTarrowString& fileName);
    void SetTitle(const CTarrowString& title);
    void SeedRandomFromClock();
    void SeedRandom(unsigned int seed);
    int RandomInt(int min, int max);                      // min..max inclusive
    float RandomFloat(float min, float max);              // min up to, not including, max
    double RandomDouble(double min, double max);          // min..max inclusive
    // Null installs the default 3-3-2 palette. Also builds the inverse table.
    int SetPalette(const uint32_t* colors);
    const uint32_t* GetPalette() const override { return palette; }
    const uint8_t* GetInversePalette() override;
    static uint8_t FindNearestColor(const uint32_t* palette, uint32_t color);
    int GetDefaultPixelFormat() const { return TARROW_FORMAT_RGBA8888; }
    static int GetBitsPerPixel(TarrowPixelFormat format);
    static int GetPixelFormatForDepth(int bits);
    int ShowMessageBox(const CTarrowString& title, const CTarrowString& text);

    // Accessors
    unsigned long GetWindow() const { return window; }
    Display* GetDisplay() const override { return display; }
    int IsActive() const { return active; }
    int IsWindowed() const { return displayMode.windowed; }
    int IsLandscape();
    TarrowPixelFormat GetPixelFormat() override;   // 7 when the drawing target has none
    uint8_t* GetKeyTable() { return keyTable; }
    int IsButtonHeld(int button) const;
    void GetPointerPosition(int* x, int* y) const;
    // What the shell draws into: the extension, or the back buffer without one.
    ITarrowGraphicsContext* GetDrawingTarget();

    // Reserved members: kept in the interface, used by nothing in the engine.
    int ReservedQuery1A() const { return 1; }
    int ReservedQuery1B() const { return 1; }
    int ReservedQuery0() const { return 0; }
    int ReservedQuery9() const { return 9; }
    void ReservedHook0() {}
    void ReservedHook1() {}
    void ReservedHook2() {}
    void ReservedHook3() {}
    void ReservedHook4() {}
    void ReservedHook5() {}
    void ReservedHook6() {}
    void ReservedHook7() {}
    void ReservedHook8() {}
    void ReservedHook9() {}
    // Stored only; each -1 after construction.
    void SetReservedValues(int a, int b, int c);
    // 1 sets display-mode flag TARROW_MODE_RESERVED, anything else clears it; nothing reads it.
    void SetReservedModeFlag(int on);

    CTarrowTimer frameClock;
    float frameStep;                 // seconds between the last two frame steps
    uint32_t frameTime;              // ms, the frame clock's reading at the last frame step
    CTarrowRect clientRect;
    CTarrowRect windowRect;
    unsigned long window;
    CTarrowSurface backBuffer;
    void (ITarrowApplication::*presentCallback)();
    CTarrowPtrList timers;           // STarrowTimerRecord*, owned
    TarrowDisplayMode displayMode;
    int active;
    int initialised;
    int creationPending;
    int frameMode;
    int frameValue;
    uint32_t lastInputTime;
    CTarrowString title;
    uint32_t* palette;               // 256 x 0x00RRGGBB, or null
    uint8_t* inversePalette;         // 4096 (RGB444 -> index), or null
    CTarrowPtrList runnables;        // ITarrowRunnable*, not owned
    uint8_t keyTable[256];           // by TarrowKeyCode: 128 held, 0 up
    uint32_t heldButtons;            // bit b: engine button b held
    int32_t pointerX;
    int32_t pointerY;
    int running;
    Display* display;
    int screen;
    void* shmImage;                  // XImage* of the back buffer
    GC gc;
    unsigned long deleteWindowAtom;
    long windowEventMask;            // the event mask the window was made with
    ITarrowGraphicsExt* graphicsExt; // owned

    // Buttons held only because a motion event reported them.
    uint32_t motionButtons;
    // Inside OnFrame, and a Quit that waits for the frame's end.
    int inFrame;
    int quitPending;
    // Monotonic ms when the last frame started, for the frame budget.
    uint64_t lastFrameStart;
    int32_t reservedValues[3];
    int exitStatus;

private:
    void Construct();
    // Leaves the active state, clears input and restarts the frame clock.
    void Deactivate();
    // Sets the active state, clears input and restarts the frame clock.
    void ApplyActive(int value);
    // OnDestroy, Shutdown and the end of the loop.
    void QuitNow();
    // OnDestroy and Shutdown; with endLoop the active state is left first
    // and the loop ends.
    void Teardown(int endLoop);
    // Waits at most timeoutMs for X input; returns at once when an event is queued.
    void WaitForXInput(int timeoutMs);
    void PresentFrame();
    void WriteWindowTitle(int maxChars, int standardProperties);
};

// Deletes every TarrowDisplayMode of the list and empties it.
void TE_FreeDisplayModeList(CTarrowPtrList* list);
// The first maxChars units of text at most, as by CTarrowString::ToChars;
// out holds maxChars + 1 bytes.
void TE_ToCharsLimited(const CTarrowString& text, char* out, int maxChars);
// Deletes every CTarrowString of the list and empties it.
void TE_FreeStringList(CTarrowPtrList* list);

#endif
