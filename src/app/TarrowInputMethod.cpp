#include "app/TarrowInputMethod.h"

#include <gtk/gtk.h>

void TE_ShowInputMethod(GtkIMContext* context)
{
    if (!context) return;
    gtk_im_context_focus_in(context);
}
