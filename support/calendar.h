#pragma once
// Proleptic Gregorian day counts (days since 1970-01-01), the usual era form:
//   era = floor(y' / 400) with y' = y - (m <= 2), yoe = y' - 400 era,
//   doy = (153 (m + 9 mod 12) + 2) / 5 + d - 1, doe = 365 yoe + yoe/4 - yoe/100 + doy,
//   days = 146097 era + doe - 719468; the inverse undoes each step.
namespace vantrel {

long long days_from_civil(long long y, long long m, long long d);
void civil_from_days(long long days, long long& y, long long& m, long long& d);

}  // namespace vantrel
