#ifndef TARROW_APP_TARROWINPUT_H
#define TARROW_APP_TARROWINPUT_H

#include <stdint.h>

#include "core/TarrowString.h"
#include "core/TarrowTimer.h"

class ITarrowApplication;
class CTarrowPtrList;

// One input device as EnumKeyboards and EnumPointers report it.
struct STarrowInputDevice {
    CTarrowString name;
    int32_t info[6];
};

// The application's input devices: one keyboard and one pointer (mouse or stylus).
class CTarrowInput {
public:
    CTarrowInput();
    virtual ~CTarrowInput();

    int Init(ITarrowApplication* application);   // 1
    void Shutdown();
    // Append one new device record each; nothing for a null list.
    void EnumKeyboards(CTarrowPtrList* list);
    void EnumPointers(CTarrowPtrList* list);
    void Update() {}
    void Reset() {}

    CTarrowTimer timer;
    unsigned long window;
    int32_t state;
    ITarrowApplication* application;
};

// Deletes every STarrowInputDevice of the list and empties it.
void TE_FreeInputDeviceList(CTarrowPtrList* list);

#endif
