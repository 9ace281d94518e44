#ifndef TARROW_NET_VORLHISTORYENTRY_H
#define TARROW_NET_VORLHISTORYENTRY_H

#include "core/TarrowString.h"
#include "net/VorlDateTime.h"

// One of the player's recent games (MsgHistoryList). 0 or empty until read.
class CVorlHistoryEntry {
public:
    int number = 0;               // [0], not shown
    int result = 0;               // [1]: -1 lost, 0 drawn, 1 won
    int points = 0;               // [2]
    int secondNumber = 0;         // [3], not shown
    CTarrowString opponent;       // [4]
    CVorlDateTime playedAt;       // [5]
};

#endif
