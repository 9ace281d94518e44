#include "app/TarrowTextInput.h"

#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include "app/TarrowIMHandlers.h"
#include "app/TarrowInputMethod.h"

CTarrowTextInput::CTarrowTextInput()
    : maxLength(0), done(0), passwordMode(0), window(0), imContext(nullptr), clientWindow(nullptr)
{
}

CTarrowTextInput::~CTarrowTextInput()
{
    ReleaseContext();
}

void CTarrowTextInput::ReleaseContext()
{
    if (imContext) {
        gtk_im_context_set_client_window(imContext, nullptr);
        g_object_unref(imContext);
        imContext = nullptr;
    }
    if (clientWindow) {
        g_object_unref((GObject*)clientWindow);
        clientWindow = nullptr;
    }
}

int CTarrowTextInput::Init(unsigned long xWindow, const CTarrowString& initialText, const CTarrowString& hint,
                           uint32_t maximum)
{
    ReleaseContext();
    maxLength = maximum;
    text = initialText;
    title = hint;
    window = xWindow;
    if (!xWindow || !gdk_display_get_default()) return 1;

    GdkWindow* wrapped = gdk_window_foreign_new((GdkNativeWindow)xWindow);
    if (!wrapped) return 1;
    clientWindow = wrapped;
    imContext = gtk_im_multicontext_new();
    gtk_im_context_set_client_window(imContext, wrapped);
    g_signal_connect(imContext, "commit", G_CALLBACK(TE_HandleIMCommit), this);
    g_signal_connect(imContext, "preedit_start", G_CALLBACK(TE_HandleIMPreeditStart), this);
    g_signal_connect(imContext, "preedit_end", G_CALLBACK(TE_HandleIMPreeditEnd), this);
    g_signal_connect(imContext, "preedit_changed", G_CALLBACK(TE_HandleIMPreeditChanged), this);
    return 1;
}

void CTarrowTextInput::Show()
{
    done = 0;
    if (!imContext) return;
    TE_ShowInputMethod(imContext);
    while (gtk_events_pending()) gtk_main_iteration();
}

void CTarrowTextInput::OnChar(unsigned int code)
{
    if (done) return;
    if (code == 13 || code == 10) {
        done = 1;
    } else if (code == 8) {
        if (!text.IsEmpty()) text = CTarrowString(text, 0, text.GetLength() - 1);
    } else if (code > 13) {
        if ((uint32_t)text.GetLength() < maxLength) {
            const TarrowChar unit[2] = { (TarrowChar)code, 0 };
            if (unit[0] == 0) return;   // a unit of 0 would end the text
            text.Append(CTarrowString(unit));
        }
    }
}

void CTarrowTextInput::SetText(const CTarrowString& value)
{
    text = value;
    if ((uint32_t)text.GetLength() > maxLength) text = CTarrowString(value, 0, (int)maxLength);
}
