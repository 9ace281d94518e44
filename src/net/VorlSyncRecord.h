#ifndef TARROW_NET_VORLSYNCRECORD_H
#define TARROW_NET_VORLSYNCRECORD_H

#include "net/VorlDateTime.h"

// A record of the second list of message 68, found by its id (the leading
// member). A record created by the decoder has its numbers 0 and marker -1.
struct CVorlSyncRecord {
    int id = 0;               // [0]
    int values[7] = {};       // [1] to [7]
    CVorlDateTime dateTime;   // [8]
    int marker = -1;          // -1 once [8] was stored
};

#endif
