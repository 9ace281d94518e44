#include "client/VorlNotification.h"

TarrowResult CVorlNotification::Init(CVorlApplication* app)
{
    application = app;
    return 1;
}
