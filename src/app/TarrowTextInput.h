#ifndef TARROW_APP_TARROWTEXTINPUT_H
#define TARROW_APP_TARROWTEXTINPUT_H

#include <stdint.h>

#include "core/TarrowString.h"

typedef struct _GtkIMContext GtkIMContext;

// One text entry for one text field. Show brings up the on-screen keyboard for
// the application's window; the typed characters arrive as ordinary key events
// and are fed to OnChar until Enter ends the entry.
class CTarrowTextInput {
public:
    CTarrowTextInput();
    virtual ~CTarrowTextInput();

    CTarrowTextInput(const CTarrowTextInput&) = delete;
    CTarrowTextInput& operator=(const CTarrowTextInput&) = delete;

    // CR or LF ends the entry, 8 drops the last unit, codes above 13 are
    // appended up to the maximum length; nothing once done.
    virtual void OnChar(unsigned int code);
    // Clears done and shows the keyboard (nothing more without Init).
    virtual void Show();

    // Always 1. The text is not cut to the maximum length.
    int Init(unsigned long window, const CTarrowString& text, const CTarrowString& title, uint32_t maxLength);
    void SetPasswordMode(int on) { passwordMode = on; }
    void ClearDone() { done = 0; }
    void SetDone() { done = 1; }
    // Copies the text, cut to the maximum length.
    void SetText(const CTarrowString& value);

    const CTarrowString& GetText() const { return text; }
    int IsDone() const { return done; }

    CTarrowString text;
    CTarrowString title;
    uint32_t maxLength;
    int done;
    int passwordMode;
    unsigned long window;
    GtkIMContext* imContext;

private:
    void ReleaseContext();

    void* clientWindow;   // GdkWindow wrapping `window`
};

#endif
