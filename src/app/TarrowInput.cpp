#include "app/TarrowInput.h"

#include "app/TarrowApplication.h"
#include "core/TarrowPtrList.h"

CTarrowInput::CTarrowInput() : window(0), state(0), application(nullptr)
{
    timer.Init();
}

CTarrowInput::~CTarrowInput()
{
    window = 0;
    state = 0;
}

int CTarrowInput::Init(ITarrowApplication* app)
{
    application = app;
    window = app ? app->GetWindow() : 0;
    return 1;
}

void CTarrowInput::Shutdown()
{
    window = 0;
    state = 0;
}

static void AddDevice(CTarrowPtrList* list, const char* name)
{
    if (!list) return;
    STarrowInputDevice* device = new STarrowInputDevice;
    device->name = CTarrowString(name);
    for (int32_t& v : device->info) v = 0;
    list->Add(device);
}

void CTarrowInput::EnumKeyboards(CTarrowPtrList* list)
{
    AddDevice(list, "TarrowInput keyboard device.");
}

void CTarrowInput::EnumPointers(CTarrowPtrList* list)
{
    AddDevice(list, "TarrowInput mouse/stylus device.");
}

void TE_FreeInputDeviceList(CTarrowPtrList* list)
{
    if (!list) return;
    for (int i = 0; i < list->GetCount(); i++) {
        delete (STarrowInputDevice*)(*list)[i];
    }
    list->RemoveAll();
}
