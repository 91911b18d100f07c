/*
 * Converts between proleptic Gregorian dates and day numbers counted from 1970-01-01; each
 * function is the inverse of the other.
 */
#include "support/calendar.h"

namespace vantrel {

long long days_from_civil(long long y, long long m, long long d)
{
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2000-03-01: era 5, yoe 0, doy 0, doe 0, giving 730485 − 719468 = 11017.
    return era * 146097 + doe - 719468;
}

void civil_from_days(long long z, long long& y, long long& m, long long& d)
{
    z += 719468;
    // Subtracting 146096 makes the division round down for days before 0000-03-01.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

}  // namespace vantrel
