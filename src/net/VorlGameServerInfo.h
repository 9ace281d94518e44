#ifndef TARROW_NET_VORLGAMESERVERINFO_H
#define TARROW_NET_VORLGAMESERVERINFO_H

#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"

// A decoded MsgGameServer, owned by the caller, who deletes the entries
// (VorlDeleteRecords<CVorlPlayerEntry>) once done with them.
class CVorlGameServerInfo {
public:
    uint64_t gameId = 0;          // [0], the match
    CTarrowPtrList players;       // [1], CVorlPlayerEntry items
    int joinFlag = 0;             // [2], 0 or 1
    int secondFlag = 0;           // [3], 0 or 1
    CTarrowString address;        // [4], "host:port"
    int number = 0;               // [5]
};

#endif
