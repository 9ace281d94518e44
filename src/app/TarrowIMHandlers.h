#ifndef TARROW_APP_TARROWIMHANDLERS_H
#define TARROW_APP_TARROWIMHANDLERS_H

typedef struct _GtkIMContext GtkIMContext;

// Signal handlers of the text input's input-method context; each prints a debug
// line to standard output and changes nothing. The committed text is never
// printed (it may be a password): only a '*' per character.
void TE_HandleIMCommit(GtkIMContext* context, const char* text, void* userData);
void TE_HandleIMPreeditStart(GtkIMContext* context, void* userData);
void TE_HandleIMPreeditEnd(GtkIMContext* context, void* userData);
void TE_HandleIMPreeditChanged(GtkIMContext* context, void* userData);

#endif
