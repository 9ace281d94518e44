#ifndef TARROW_CORE_TARROWDATETIME_H
#define TARROW_CORE_TARROWDATETIME_H

#include "core/TarrowTypes.h"

class CTarrowString;

// Calendar date and time of the local time zone. The setters store a value
// and carry what overflows into the next larger field (and borrow what
// underflows), so e.g. SetDay (32) in January gives February 1. Day 0
// survives normalisation (a difference of equal days is 0).
class CTarrowDateTime {
public:
    CTarrowDateTime();   // all fields 0
    virtual ~CTarrowDateTime() {}

    static void Copy(CTarrowDateTime* destination, const CTarrowDateTime* source);
    void SetNow();

    void SetYear(int value);   // stores only
    void SetMonth(int value);  // 0 .. 11, carrying into the year
    void SetDay(int value);    // carrying into the month
    void SetHour(int value);   // carrying into the day
    void SetMinute(int value); // carrying into the hour
    void SetSecond(int value); // carrying into the minute
    // Days of the current month of the current year.
    int DaysInMonth() const;

    // The setters in order year, month, day, hour, minute, second.
    void Set(int year, int month, int day, int hour, int minute, int second);
    // This minus other, field by field from the seconds up, with carrying.
    void Subtract(const CTarrowDateTime& other);
    // This = a - b.
    void Difference(const CTarrowDateTime& a, const CTarrowDateTime& b);
    // This plus other, field by field from the seconds up, with carrying.
    void Add(const CTarrowDateTime& other);
    // "YYYY-MM-DD, hh:mm:ss" (month 1-based).
    void ToString(CTarrowString& out) const;

    int32_t year;     // as on the calendar
    int32_t month;    // 0 = January
    int32_t day;      // 1-based
    int32_t hour;
    int32_t minute;
    int32_t second;
};

// System time in seconds since 1970.
int64_t TE_GetTimeSeconds();

#endif
