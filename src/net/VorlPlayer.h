#ifndef TARROW_NET_VORLPLAYER_H
#define TARROW_NET_VORLPLAYER_H

#include "core/TarrowString.h"

class CVorlPlayerEntry;

// One player of the current search or match, copied from a player entry.
class CVorlPlayer {
public:
    CVorlPlayer() : id(0), number(0), flag(0), listIndex(0), spare(0) {}
    virtual ~CVorlPlayer() {}

    // Copies id, name, text, number, second text and flag.
    void Set(const CVorlPlayerEntry& entry);

    int id;                     // [0]
    CTarrowString name;         // [1]
    CTarrowString text;         // [2]
    int number;                 // [4]
    CTarrowString secondText;   // [5]
    int flag;                   // [7]: 1 when the entry had the field
    int listIndex;              // position in the received list, from 0
    int spare;
};

#endif
