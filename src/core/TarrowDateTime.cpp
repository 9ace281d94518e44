/*
 * Keeps a calendar date and time in plain fields and normalises by carrying: a setter below the
 * year brings its field into range and passes the excess to the next larger unit, so a change of
 * seconds can ripple up to the year. Set, Add and Subtract rely on this and on the order in which
 * they call the setters. month counts from 0, and the same fields also hold the difference between
 * two times.
 */
#include "core/TarrowDateTime.h"

#include "core/TarrowString.h"

#include <time.h>

namespace {

const int kDaysPerMonth[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysOf(int year, int month)
{
    // The remainder of a negative month is zero or negative in C++; adding 12 turns -1 into 11,
    // December.
    int m = ((month % 12) + 12) % 12;
    return m == 1 && IsLeapYear(year) ? 29 : kDaysPerMonth[m];
}

}  // namespace

CTarrowDateTime::CTarrowDateTime() : year(0), month(0), day(0), hour(0), minute(0), second(0)
{
}

void CTarrowDateTime::Copy(CTarrowDateTime* destination, const CTarrowDateTime* source)
{
    if (!destination || !source) return;
    destination->year = source->year;
    destination->month = source->month;
    destination->day = source->day;
    destination->hour = source->hour;
    destination->minute = source->minute;
    destination->second = source->second;
}

void CTarrowDateTime::SetNow()
{
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local)) return;
    // tm_year counts from 1900, while tm_mon counts from 0 as month does. When the conversion
    // fails, the fields stay unchanged.
    year = local.tm_year + 1900;
    month = local.tm_mon;
    day = local.tm_mday;
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;
}

int CTarrowDateTime::DaysInMonth() const
{
    return DaysOf(year, month);
}

void CTarrowDateTime::SetYear(int value)
{
    year = value;
}

void CTarrowDateTime::SetMonth(int value)
{
    month = value;
    while (month > 11) {
        month -= 12;
        year++;
    }
    while (month < 0) {
        month += 12;
        year--;
    }
}

void CTarrowDateTime::SetDay(int value)
{
    day = value;
    while (day > DaysInMonth()) {
        // The current month's length comes off before the month moves on: 32 January becomes 1
        // February.
        day -= DaysInMonth();
        SetMonth(month + 1);
    }
    while (day < 0) {
        // Going back, the month moves first, since it is the earlier month's length that is added:
        // day -1 of March becomes 27 February, or 28 in a leap year. Day 0 is left as it is.
        SetMonth(month - 1);
        day += DaysInMonth();
    }
}

void CTarrowDateTime::SetHour(int value)
{
    hour = value;
    while (hour > 23) {
        hour -= 24;
        SetDay(day + 1);
    }
    while (hour < 0) {
        hour += 24;
        SetDay(day - 1);
    }
}

void CTarrowDateTime::SetMinute(int value)
{
    minute = value;
    while (minute > 59) {
        minute -= 60;
        SetHour(hour + 1);
    }
    while (minute < 0) {
        minute += 60;
        SetHour(hour - 1);
    }
}

void CTarrowDateTime::SetSecond(int value)
{
    second = value;
    while (second > 59) {
        second -= 60;
        SetMinute(minute + 1);
    }
    while (second < 0) {
        second += 60;
        SetMinute(minute - 1);
    }
}

void CTarrowDateTime::Set(int y, int mo, int d, int h, int mi, int s)
{
    // Larger units go first, so a carry adds to a field already set; in the reverse order the next
    // call would overwrite it.
    SetYear(y);
    SetMonth(mo);
    SetDay(d);
    SetHour(h);
    SetMinute(mi);
    SetSecond(s);
}

void CTarrowDateTime::Subtract(const CTarrowDateTime& other)
{
    // Smallest unit first, so a borrow reaches the next field before that one is subtracted:
    // 10:00:10 minus 00:00:20 gives second -10, which becomes 50, with minute 59 and hour 9.
    SetSecond(second - other.second);
    SetMinute(minute - other.minute);
    SetHour(hour - other.hour);
    SetDay(day - other.day);
    SetMonth(month - other.month);
    year -= other.year;
}

void CTarrowDateTime::Difference(const CTarrowDateTime& a, const CTarrowDateTime& b)
{
    // b may be this object: take its fields first.
    CTarrowDateTime minus;
    Copy(&minus, &b);
    Copy(this, &a);
    Subtract(minus);
}

void CTarrowDateTime::Add(const CTarrowDateTime& other)
{
    SetSecond(second + other.second);
    SetMinute(minute + other.minute);
    SetHour(hour + other.hour);
    SetDay(day + other.day);
    SetMonth(month + other.month);
    year += other.year;
}

void CTarrowDateTime::ToString(CTarrowString& out) const
{
    // month + 1 turns the stored 0 to 11 into 01 to 12.
    out.Format(L"%04d-%02d-%02d, %02d:%02d:%02d", year, month + 1, day, hour, minute, second);
}

int64_t TE_GetTimeSeconds()
{
    return (int64_t)time(nullptr);
}
