#ifndef TARROW_NET_VORLTEXTRECORD_H
#define TARROW_NET_VORLTEXTRECORD_H

#include "core/TarrowString.h"

// Two INTEGERs and a STRING: the items of messages 43 ({[0] text, [1]
// first, [2] second}), 62 ({[0] first, [1] second, [2] text}) and the first
// list of message 68 ({[0] first, [1] text}).
class CVorlTextRecord {
public:
    int first = 0;
    int second = 0;
    CTarrowString text;
};

#endif
