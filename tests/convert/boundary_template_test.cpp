// Row statistics and the boundary template's dates, as tables of cases
// whose answers can be worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "convert/boundary_template.h"
#include "support/error.h"
#include "convert/series_stats.h"

namespace vantrel {
namespace {

// Quiet NaN serves both as a missing input value and as an expected "no result". It is never
// compared with ==, because NaN never equals itself.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The standard deviation divides by n - 1. For {1, 2, 3, 4} the mean is 2.5 and the squared
// deviations sum to 2.25 + 0.25 + 0.25 + 2.25 = 5, so std is sqrt(5 / 3); dividing by n would give
// sqrt(5 / 4). With one present value n - 1 is 0, so std stays missing.
TEST(RowStats, SkipsMissingValuesAndUsesTheSampleDivisor)
{
    struct Case {
        const char* name;
        std::vector<double> values;
        double mean, std, min, max;  // NaN: empty
    };
    const Case cases[] = {
        {"four values", {1, 2, 3, 4}, 2.5, std::sqrt(5.0 / 3.0), 1, 4},
        {"missing skipped", {kNaN, 2, kNaN, 4}, 3, std::sqrt(2.0), 2, 4},
        {"one value has no std", {5}, 5, kNaN, 5, 5},
        {"one value among missing", {kNaN, -7, kNaN}, -7, kNaN, -7, -7},
        {"nothing present", {kNaN, kNaN}, kNaN, kNaN, kNaN, kNaN},
        {"no columns", {}, kNaN, kNaN, kNaN, kNaN},
        // Large values with a small spread: the deviations are exact here.
        {"large offset", {1e9 + 1, 1e9 + 2, 1e9 + 3}, 1e9 + 2, 1.0, 1e9 + 1, 1e9 + 3},
    };
    // A NaN expectation needs a NaN result. Otherwise the error may be at most 1e-12 times max(1,
    // |want|): 1e-12 for values near 1, but about 1e-3 for 1e9 + 2.
    const auto same = [](double got, double want) {
        return std::isnan(want) ? std::isnan(got) : std::abs(got - want) <= 1e-12 * std::max(1.0, std::abs(want));
    };
    for (const Case& c : cases) {
        // Values are passed as pointer and count, so the empty case hands over size 0 and a
        // possibly null data pointer.
        const RowStats s = row_stats(c.values.data(), c.values.size());
        EXPECT_TRUE(same(s.mean, c.mean)) << c.name << " mean " << s.mean;
        EXPECT_TRUE(same(s.std, c.std)) << c.name << " std " << s.std;
        EXPECT_TRUE(same(s.min, c.min)) << c.name << " min " << s.min;
        EXPECT_TRUE(same(s.max, c.max)) << c.name << " max " << s.max;
    }
}

// One date per whole day from the start through the end. A 48-hour span from midnight ends exactly
// on a day, so it gives three dates; one second less gives two. A midnight start prints the date
// alone, any other start adds the clock time.
TEST(BoundaryTemplate, OneDatePerWholeDayUpToTheEnd)
{
    struct Case {
        const char* name;
        StartDateTime start;
        // Span in seconds; 86400 is one day.
        double span;
        std::vector<std::string> times;
    };
    const Case cases[] = {
        {"48 hours from midnight", {2021, 3, 4, 0, 0, 0}, 48 * 3600.0, {"2021-03-04", "2021-03-05", "2021-03-06"}},
        {"48 hours from 06:30",
         {2021, 3, 4, 6, 30, 0},
         48 * 3600.0,
         {"2021-03-04 06:30:00", "2021-03-05 06:30:00", "2021-03-06 06:30:00"}},
        {"a second short of two days", {2021, 3, 4, 0, 0, 0}, 2 * 86400.0 - 1, {"2021-03-04", "2021-03-05"}},
        {"shorter than a day", {2021, 3, 4, 0, 0, 0}, 5 * 3600.0, {"2021-03-04"}},
        {"no time at all", {2021, 3, 4, 12, 0, 0}, 0.0, {"2021-03-04 12:00:00"}},
        {"negative span", {2021, 3, 4, 0, 0, 0}, -1.0, {}},
        {"seconds are dropped", {2021, 3, 4, 0, 5, 45}, 3600.0, {"2021-03-04 00:05:00"}},
        {"hour without minute", {2021, 3, 4, 6, 0, 0}, 3600.0, {"2021-03-04 06:00:00"}},
        {"leap day", {2020, 2, 28, 0, 0, 0}, 2 * 86400.0, {"2020-02-28", "2020-02-29", "2020-03-01"}},
        {"no leap day in 2100", {2100, 2, 28, 0, 0, 0}, 86400.0, {"2100-02-28", "2100-03-01"}},
        {"new year", {2021, 12, 31, 23, 59, 0}, 86400.0, {"2021-12-31 23:59:00", "2022-01-01 23:59:00"}},
    };
    // The whole list is compared at once, so an extra or missing date fails the case as surely as
    // a wrong one.
    for (const Case& c : cases) EXPECT_EQ(boundary_template_times(c.start, c.span), c.times) << c.name;
}

// Each refused input raises Error rather than giving an empty or shortened list: bad fields,
// impossible days, non-finite spans and ends after 9999-12-31.
TEST(BoundaryTemplate, RefusesImpossibleDatesAndEndlessSpans)
{
    struct Case {
        const char* name;
        StartDateTime start;
        double span;
    };
    const Case cases[] = {
        {"month 13", {2021, 13, 1, 0, 0, 0}, 0},
        {"30 February", {2021, 2, 30, 0, 0, 0}, 0},
        {"29 February of a common year", {2021, 2, 29, 0, 0, 0}, 0},
        {"hour 24", {2021, 3, 4, 24, 0, 0}, 0},
        {"year 0", {0, 1, 1, 0, 0, 0}, 0},
        {"infinite span", {2021, 3, 4, 0, 0, 0}, std::numeric_limits<double>::infinity()},
        {"missing span", {2021, 3, 4, 0, 0, 0}, kNaN},
        {"past the year 9999", {9999, 12, 30, 0, 0, 0}, 2 * 86400.0},
    };
    for (const Case& c : cases) EXPECT_THROW(boundary_template_times(c.start, c.span), Error) << c.name;
    // This is the largest accepted value in each field on a leap day, since 2020 is a leap year,
    // so the refusals above come from the calendar and not from the fields' limits.
    EXPECT_NO_THROW(boundary_template_times({2020, 2, 29, 23, 59, 59}, 0));
}

}  // namespace
}  // namespace vantrel
