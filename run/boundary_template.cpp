// Proleptic Gregorian day counts (days since 1970-01-01), the usual era form:
//   era = floor(y' / 400) with y' = y - (m <= 2), yoe = y' - 400 era,
//   doy = (153 (m + 9 mod 12) + 2) / 5 + d - 1, doe = 365 yoe + yoe/4 - yoe/100 + doy,
//   days = 146097 era + doe - 719468; the inverse undoes each step.
#include "boundary_template.h"

#include <cmath>
#include <cstdio>

#include "run/error.h"

namespace vantrel {

namespace {

// Counts from a March-based year so the leap day falls last; for 1970-01-01, y becomes 1969, era
// 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 gives 0.
long long days_from_civil(long long y, long long m, long long d)
{
    y -= m <= 2 ? 1 : 0;
    // Subtracting 399 first makes the division floor for negative years instead of truncating
    // toward zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Undoes days_from_civil, writing the civil date of day z into y, m and d, with m in 1..12.
void civil_from_days(long long z, long long& y, long long& m, long long& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

bool leap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Expects m in 1..12; February gets 29 only in leap years, so 1900-02-29 is rejected but
// 2000-02-29 passes.
int days_in_month(long long y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

}  // namespace

// Allows years 1 to 9999 only, which keeps every written year at four digits.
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

// Gives one text per calendar day, from the start date through floor(span_seconds / 86400) days
// later inclusive; a span of 0 gives one entry and 90000 s gives two.
std::vector<std::string> boundary_template_times(const StartDateTime& start, double span_seconds)
{
    check_start_date_time(start);
    if (std::isnan(span_seconds) || std::isinf(span_seconds))
        throw Error("The boundary template cannot span a time that is not finite");
    std::vector<std::string> out;
    if (span_seconds < 0) return out;
    const long long first_day = days_from_civil(start.Year, start.Month, start.Day);
    // Checked in double before the day count is converted, so an oversized span cannot overflow
    // the long long.
    if (static_cast<double>(first_day) + std::floor(span_seconds / 86400.0) > days_from_civil(9999, 12, 31))
        throw Error("The boundary template would run past the year 9999");
    const long long last = static_cast<long long>(std::floor(span_seconds / 86400.0));
    // Any seconds are ignored here, and timed entries always end in ":00".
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
