#include "tools/plan_writer.h"

#include <string>

#include "run/error.h"

namespace vantrel {

namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string two_digits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long days_from_civil(int y, int m, int d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

std::string interval_text(int seconds)
{
    if (seconds <= 0) throw Error("The output interval must be positive");
    if (seconds % 86400 == 0) return std::to_string(seconds / 86400) + "DAY";
    if (seconds % 3600 == 0) return std::to_string(seconds / 3600) + "HOUR";
    if (seconds % 60 == 0) return std::to_string(seconds / 60) + "MIN";
    return std::to_string(seconds) + "SEC";
}

std::string plan_time_text(const PlanDateTime& t)
{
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
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    PlanDateTime out;
    civil_from_days(days, out.year, out.month, out.day);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

}  // namespace vantrel
