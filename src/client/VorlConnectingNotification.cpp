/*
 * Clears the root and sizes the layout from the screen's dimensions.
 */
#include "client/VorlConnectingNotification.h"

TarrowResult CVorlConnectingNotification::Init(CVorlApplication* app)
{
    application = app;
    root = nullptr;
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    return BuildLayout(w, h);
}
