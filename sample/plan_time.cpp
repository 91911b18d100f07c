/*
 * Turns output intervals and start times into plan text. It also shifts a date and time by a
 * number of seconds, going through the day count of days_from_civil and back through
 * civil_from_days.
 */
#include "sample/plan_writer.h"

#include <string>

#include "support/calendar.h"
#include "support/error.h"

namespace vantrel {

namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string two_digits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

std::string interval_text(int seconds)
{
    if (seconds <= 0) throw Error("The output interval must be positive");
    // The largest unit that divides evenly wins: 7200 gives "2HOUR", and 90 gives "90SEC" because
    // 90 is not a whole number of minutes.
    if (seconds % 86400 == 0) return std::to_string(seconds / 86400) + "DAY";
    if (seconds % 3600 == 0) return std::to_string(seconds / 3600) + "HOUR";
    if (seconds % 60 == 0) return std::to_string(seconds / 60) + "MIN";
    return std::to_string(seconds) + "SEC";
}

std::string plan_time_text(const StartDateTime& t)
{
    if (t.Month < 1 || t.Month > 12) throw Error("Month out of range: " + std::to_string(t.Month));
    // Day 5 of March 2021 at 14:07:09 gives "05Mar2021 14:07:09"; the year is not padded.
    return two_digits(t.Day) + kMonths[t.Month - 1] + std::to_string(t.Year) + " " + two_digits(t.Hour) + ":" +
           two_digits(t.Minute) + ":" + two_digits(t.Second);
}

StartDateTime add_seconds(const StartDateTime& t, long long seconds)
{
    long long total = (days_from_civil(t.Year, t.Month, t.Day) * 24 + t.Hour) * 3600LL + t.Minute * 60LL + t.Second +
                      seconds;
    long long days = total / 86400;
    long long rest = total % 86400;
    // Integer division truncates toward zero, so a negative total is floored by hand. A total of
    // -90 gives days -1 and rest 86310, which is 23:58:30.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    StartDateTime out;
    long long y = 0, m = 0, d = 0;
    civil_from_days(days, y, m, d);
    out.Year = static_cast<int>(y);
    out.Month = static_cast<int>(m);
    out.Day = static_cast<int>(d);
    out.Hour = static_cast<int>(rest / 3600);
    out.Minute = static_cast<int>(rest / 60 % 60);
    out.Second = static_cast<int>(rest % 60);
    return out;
}

}  // namespace vantrel
