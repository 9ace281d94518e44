/*
 * Checks a calendar date and time type whose setters carry out-of-range values into the larger
 * fields. Months count from 0 and days from 1, though day 0 can also be held as it is. Most cases
 * build a value by writing its fields directly, apply one operation and compare all six fields.
 * The same fields also hold the result of Difference, where they are amounts and can all be zero.
 */
#include "core/TarrowDateTime.h"
#include "core/TarrowString.h"

#include <gtest/gtest.h>

#include <time.h>

namespace {

// Writes the fields directly instead of calling the setters, so no carrying happens here and a
// starting value does not depend on the code under test.
CTarrowDateTime Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    CTarrowDateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    return d;
}

// Uses EXPECT rather than ASSERT so that one run reports each field that differs. Failures point
// at these lines, so a caller that loops over cases needs its own trace to tell them apart.
void ExpectFields(const CTarrowDateTime& d, int year, int month, int day, int hour, int minute, int second)
{
    EXPECT_EQ(d.year, year);
    EXPECT_EQ(d.month, month);
    EXPECT_EQ(d.day, day);
    EXPECT_EQ(d.hour, hour);
    EXPECT_EQ(d.minute, minute);
    EXPECT_EQ(d.second, second);
}

}  // namespace

TEST(TarrowDateTime, Carrying)
{
    enum Field { kMonth, kDay, kHour, kMinute, kSecond };
    struct Case {
        const char* what;
        CTarrowDateTime start;
        Field field;
        int value;
        int year, month, day, hour, minute, second;
    };
    // Day 60 of January 2012 is 60 - 31 = 29, which fits a leap February; in 2100 another 28 days
    // come off, giving March 1. Negative days borrow the previous month's length: day -1 of March
    // 2010 is 28 - 1 = 27 in February. Day 0 is not carried, which is why hour -1 on the 1st ends
    // at day 0, 23:00. Hour 49 on January 30 is two days and one hour, so day 32 becomes February
    // 1.
    const Case cases[] = {
        { "day 32 of January 2011", Make(2011, 0, 1), kDay, 32, 2011, 1, 1, 0, 0, 0 },
        { "day 60 of January 2012 (leap)", Make(2012, 0, 1), kDay, 60, 2012, 1, 29, 0, 0, 0 },
        { "day 60 of January 2100 (no leap)", Make(2100, 0, 1), kDay, 60, 2100, 2, 1, 0, 0, 0 },
        { "day 60 of January 2000 (leap by 400)", Make(2000, 0, 1), kDay, 60, 2000, 1, 29, 0, 0, 0 },
        { "day 32 of December", Make(2010, 11, 5), kDay, 32, 2011, 0, 1, 0, 0, 0 },
        { "day -1 of March 2010", Make(2010, 2, 5), kDay, -1, 2010, 1, 27, 0, 0, 0 },
        { "day -1 of January", Make(2010, 0, 5), kDay, -1, 2009, 11, 30, 0, 0, 0 },
        { "day 0 stays", Make(2010, 2, 5), kDay, 0, 2010, 2, 0, 0, 0, 0 },
        { "month -1", Make(2010, 4, 1), kMonth, -1, 2009, 11, 1, 0, 0, 0 },
        { "month 25", Make(2010, 4, 1), kMonth, 25, 2012, 1, 1, 0, 0, 0 },
        { "month -13", Make(2010, 4, 1), kMonth, -13, 2008, 11, 1, 0, 0, 0 },
        { "hour 24 on New Year's Eve", Make(2010, 11, 31, 23), kHour, 24, 2011, 0, 1, 0, 0, 0 },
        { "hour -1 on the 1st", Make(2010, 2, 1, 5), kHour, -1, 2010, 2, 0, 23, 0, 0 },
        { "hour 49", Make(2010, 0, 30, 5), kHour, 49, 2010, 1, 1, 1, 0, 0 },
        { "minute 60 at 23:59", Make(2010, 11, 31, 23, 59), kMinute, 60, 2011, 0, 1, 0, 0, 0 },
        { "minute -1 at 00:00", Make(2010, 0, 2, 0, 0), kMinute, -1, 2010, 0, 1, 23, 59, 0 },
        { "second 60 at 23:59:59", Make(2010, 11, 31, 23, 59, 59), kSecond, 60, 2011, 0, 1, 0, 0, 0 },
        { "second -1", Make(2010, 0, 1, 1, 0, 0), kSecond, -1, 2010, 0, 1, 0, 59, 59 },
        { "second 125", Make(2010, 0, 1, 1, 0, 0), kSecond, 125, 2010, 0, 1, 1, 2, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTarrowDateTime d = c.start;
        // The setter replaces the field rather than adding to it: hour 24 on a start of 23:00
        // means midnight of the next day, not 47 hours.
        switch (c.field) {
        case kMonth: d.SetMonth(c.value); break;
        case kDay: d.SetDay(c.value); break;
        case kHour: d.SetHour(c.value); break;
        case kMinute: d.SetMinute(c.value); break;
        case kSecond: d.SetSecond(c.value); break;
        }
        ExpectFields(d, c.year, c.month, c.day, c.hour, c.minute, c.second);
    }
}

TEST(TarrowDateTime, DaysInMonth)
{
    // Month 1 is February. The years cover the whole leap rule: 2012 divides by 4, 1900 by 100 but
    // not 400, and 2000 by 400.
    EXPECT_EQ(Make(2010, 1, 1).DaysInMonth(), 28);
    EXPECT_EQ(Make(2012, 1, 1).DaysInMonth(), 29);
    EXPECT_EQ(Make(1900, 1, 1).DaysInMonth(), 28);
    EXPECT_EQ(Make(2000, 1, 1).DaysInMonth(), 29);
    EXPECT_EQ(Make(2010, 3, 1).DaysInMonth(), 30);
    EXPECT_EQ(Make(2010, 11, 1).DaysInMonth(), 31);
}

TEST(TarrowDateTime, SetDifferenceAddAndText)
{
    CTarrowDateTime d;
    ExpectFields(d, 0, 0, 0, 0, 0, 0);
    d.Set(2010, 0, 5, 7, 8, 9);
    CTarrowString text;
    d.ToString(text);
    // The text shows the month counted from 1 while the field counts from 0, and the day is
    // printed unchanged. An all-zero value therefore reads as month 01, day 00.
    EXPECT_TRUE(text == CTarrowString("2010-01-05, 07:08:09"));
    CTarrowDateTime().ToString(text);   // every field padded
    EXPECT_TRUE(text == CTarrowString("0000-01-00, 00:00:00"));

    // Carries of Set land in the fields already set.
    d.Set(2010, 11, 31, 23, 59, 60);
    ExpectFields(d, 2011, 0, 1, 0, 0, 0);

    CTarrowDateTime a = Make(2011, 4, 17, 10, 20, 30);
    CTarrowDateTime same = a, diff;
    diff.Difference(a, same);
    ExpectFields(diff, 0, 0, 0, 0, 0, 0);

    CTarrowDateTime later = Make(2011, 4, 17, 12, 0, 0);
    // The result is the first argument minus the second: 12:00:00 less 10:20:30 is 1:39:30. Adding
    // it back carries twice, since 30 + 30 seconds make a minute and 20 + 39 + 1 minutes make an
    // hour.
    diff.Difference(later, a);
    ExpectFields(diff, 0, 0, 0, 1, 39, 30);

    CTarrowDateTime sum = a;
    sum.Add(diff);
    ExpectFields(sum, 2011, 4, 17, 12, 0, 0);

    CTarrowDateTime copy;
    CTarrowDateTime::Copy(&copy, &later);
    ExpectFields(copy, 2011, 4, 17, 12, 0, 0);
}

TEST(TarrowDateTime, Now)
{
    // Taken before the other clock reads so it can serve as a lower bound; the current time has no
    // fixed expected value, so the fields are checked by range.
    time_t before = time(nullptr);
    CTarrowDateTime now;
    now.SetNow();
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(now.month, 0);
    EXPECT_LE(now.month, 11);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_GE(TE_GetTimeSeconds(), (int64_t)before);
}
