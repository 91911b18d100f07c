/*
 * Formats output intervals and plan date-times as text, and shifts a date-time by a number of
 * seconds. The shift turns the date into a day count with days_from_civil, works in whole seconds,
 * then converts back with civil_from_days.
 */
#include "tools/plan_writer.h"

#include <string>

#include "run/calendar.h"
#include "run/error.h"

namespace vantrel {

namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Pads values below ten with a leading zero, so 7 gives "07" and 12 stays "12".
std::string two_digits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

std::string interval_text(int seconds)
{
    if (seconds <= 0) throw Error("The output interval must be positive");
    // Picks the largest unit that divides exactly: 7200 gives "2HOUR", while 90 gives "90SEC".
    if (seconds % 86400 == 0) return std::to_string(seconds / 86400) + "DAY";
    if (seconds % 3600 == 0) return std::to_string(seconds / 3600) + "HOUR";
    if (seconds % 60 == 0) return std::to_string(seconds / 60) + "MIN";
    return std::to_string(seconds) + "SEC";
}

std::string plan_time_text(const PlanDateTime& t)
{
    // Only the month is checked, because it indexes kMonths.
    if (t.month < 1 || t.month > 12) throw Error("Month out of range: " + std::to_string(t.month));
    return two_digits(t.day) + kMonths[t.month - 1] + std::to_string(t.year) + " " + two_digits(t.hour) + ":" +
           two_digits(t.minute) + ":" + two_digits(t.second);
}

PlanDateTime add_seconds(const PlanDateTime& t, long long seconds)
{
    long long total = (days_from_civil(t.year, t.month, t.day) * 24 + t.hour) * 3600LL + t.minute * 60LL + t.second +
                      seconds;
    long long days = total / 86400;
    long long rest = total % 86400;
    // Division truncates toward zero, so a total of -1 gives days 0 and rest -1; this moves it to
    // day -1, second 86399.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    PlanDateTime out;
    long long y = 0, m = 0, d = 0;
    civil_from_days(days, y, m, d);
    out.year = static_cast<int>(y);
    out.month = static_cast<int>(m);
    out.day = static_cast<int>(d);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

}  // namespace vantrel
