#ifndef TARROW_NET_VORLRECORDR_H
#define TARROW_NET_VORLRECORDR_H

#include "core/TarrowString.h"
#include "net/VorlIntPair.h"

// Record R of messages 52 and 61, read keyed. 0 or empty until read.
class CVorlRecordR {
public:
    CVorlIntPair pair;        // [0]
    CTarrowString text1;      // [1]
    CTarrowString text2;      // [2]
    CTarrowString text3;      // [3]
    int number4 = 0;          // [4]
    int number5 = 0;          // [5]
};

#endif
