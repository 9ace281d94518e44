#ifndef TARROW_APP_TARROWINPUTMETHOD_H
#define TARROW_APP_TARROWINPUTMETHOD_H

typedef struct _GtkIMContext GtkIMContext;

// Brings up the on-screen keyboard for the context. This desktop build has no
// on-screen keyboard: the context gets the focus and draws nothing, and the
// hardware keyboard's presses reach the program as X key events.
void TE_ShowInputMethod(GtkIMContext* context);

#endif
