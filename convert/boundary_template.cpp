/*
 * Turns a start date-time and a span in seconds into one text per calendar day for the boundary
 * template, after checking the start against the Gregorian calendar. Day numbers from the calendar
 * support code do the stepping, so month ends, year ends and leap days need no special cases here.
 * The start's seconds never reach the output.
 */
#include "convert/boundary_template.h"

#include <cmath>
#include <cstdio>

#include "support/calendar.h"
#include "support/error.h"

namespace vantrel {

namespace {

bool leap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(long long y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Index m - 1 expects m in 1..12, and check_start_date_time tests the month before it calls
    // this; February 2000 gives 29 and February 1900 gives 28.
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

}  // namespace

void check_start_date_time(const StartDateTime& s)
{
    const bool valid = s.Year >= 1 && s.Year <= 9999 && s.Month >= 1 && s.Month <= 12 && s.Day >= 1 &&
                       s.Day <= days_in_month(s.Year, s.Month) && s.Hour >= 0 && s.Hour <= 23 &&
                       s.Minute >= 0 && s.Minute <= 59 && s.Second >= 0 && s.Second <= 59;
    if (!valid) {
        char text[96];
        std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", s.Year, s.Month, s.Day, s.Hour, s.Minute, s.Second);
        throw Error(std::string("The start date-time ") + text + " is not a valid date and time");
    }
}

std::vector<std::string> boundary_template_times(const StartDateTime& start, double span_seconds)
{
    check_start_date_time(start);
    if (std::isnan(span_seconds) || std::isinf(span_seconds))
        throw Error("The boundary template cannot span a time that is not finite");
    std::vector<std::string> out;
    if (span_seconds < 0) return out;
    const long long first_day = days_from_civil(start.Year, start.Month, start.Day);
    // The span's whole days are added in double, so a huge span cannot overflow a long long sum
    // before the year-9999 limit refuses it.
    if (static_cast<double>(first_day) + std::floor(span_seconds / 86400.0) > days_from_civil(9999, 12, 31))
        throw Error("The boundary template would run past the year 9999");
    // Example: a span of 172800 s from 2021-03-04 06:30 gives last = 2, so three texts for the
    // 4th, 5th and 6th, each ending 06:30:00; a span of 86399 s gives the start day alone.
    const long long last = static_cast<long long>(std::floor(span_seconds / 86400.0));
    const bool date_only = start.Hour == 0 && start.Minute == 0;
    for (long long k = 0; k <= last; ++k) {
        long long y = 0, m = 0, d = 0;
        civil_from_days(first_day + k, y, m, d);
        const int year = static_cast<int>(y), month = static_cast<int>(m), day = static_cast<int>(d);
        char text[64];
        if (date_only)
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        else
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:00", year, month, day, start.Hour,
                          start.Minute);
        out.emplace_back(text);
    }
    return out;
}

}  // namespace vantrel
