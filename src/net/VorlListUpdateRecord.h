#ifndef TARROW_NET_VORLLISTUPDATERECORD_H
#define TARROW_NET_VORLLISTUPDATERECORD_H

#include "core/TarrowString.h"
#include "net/VorlDateTime.h"

// A record that message 26 updates, found by its id (the leading member).
class CVorlListUpdateRecord {
public:
    int id = 0;               // [0]
    CTarrowString text1;      // [1]
    int hexValue = 0;         // [2], a STRING of hexadecimal digits
    int number3 = 0;          // [3]
    CTarrowString text4;      // [4]
    CTarrowString text5;      // [5]
    CVorlDateTime dateTime;   // [6]
    CTarrowString text7;      // [7]
    int number8 = 0;          // [8]
    int number9 = 0;          // [9]
    int number10 = 0;         // [10]
};

#endif
