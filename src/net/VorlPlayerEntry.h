#ifndef TARROW_NET_VORLPLAYERENTRY_H
#define TARROW_NET_VORLPLAYERENTRY_H

#include "core/TarrowString.h"
#include "net/VorlDateTime.h"
#include "net/VorlPlayerStats.h"

// One player of a search or of a game (the player lists of
// MsgFindOpponentReply and MsgGameServer). Every field 0 or empty until read.
class CVorlPlayerEntry {
public:
    int id = 0;                   // [0]
    CTarrowString name;           // [1]
    CTarrowString text;           // [2]
    CVorlDateTime dateTime;       // [3]
    int number = 0;               // [4]
    CTarrowString secondText;     // [5]
    CVorlPlayerStats stats;       // [6]
    int flag = 0;                 // [7]: 1 when the entry carried the field
};

#endif
