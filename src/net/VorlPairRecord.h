#ifndef TARROW_NET_VORLPAIRRECORD_H
#define TARROW_NET_VORLPAIRRECORD_H

#include "net/VorlIntPair.h"

// An item of message 50: [0] integer pair, [1] INTEGER.
struct CVorlPairRecord {
    CVorlIntPair pair;   // [0]
    int value = 0;       // [1]
};

#endif
