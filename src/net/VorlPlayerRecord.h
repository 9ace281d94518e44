#ifndef TARROW_NET_VORLPLAYERRECORD_H
#define TARROW_NET_VORLPLAYERRECORD_H

#include "core/TarrowString.h"
#include "net/VorlPlayerStats.h"

// Relation flags of a player record.
enum {
    VORL_RELATION_STATUS = 0x1,
    VORL_RELATION_RIVAL = 0x2,
    VORL_RELATION_BUDDY_MASK = 0xC,     // 0 none, or one of:
    VORL_RELATION_BUDDIES = 0x4,
    VORL_RELATION_REQUEST_SENT = 0x8,
    VORL_RELATION_REQUEST_RECEIVED = 0xC
};

// One player of a player query (the records of MsgPlayerQueryReply).
class CVorlPlayerRecord {
public:
    int id = 0;                   // [0]
    CTarrowString name;           // [1]
    CTarrowString text;           // [2], not shown
    CTarrowString secondText;     // [3], not shown
    CTarrowString location;       // [4]
    int flags = 0;                // [5] VORL_RELATION_*
    CTarrowString comment;        // [6]
    CVorlPlayerStats stats;       // [7]
};

#endif
