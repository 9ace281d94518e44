#ifndef TARROW_NET_VORLDATETIME_H
#define TARROW_NET_VORLDATETIME_H

// A date and time as a server writes it: the wire text "%d.%d.%d %d:%d:%d"
// holds day, month, year, hour, minute and second. The numbers are kept as
// written (month 1-12); nothing is normalised. All 0 until read.
struct CVorlDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

#endif
