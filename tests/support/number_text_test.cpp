/*
 * Checks the text number_text gives for doubles, floats and integers. Whole doubles keep ".0",
 * digits are the fewest that read back to the same value, and large or small magnitudes switch to
 * scientific form with a signed exponent of at least two digits. NaN and infinities have fixed
 * spellings.
 */
#include "support/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantrel {
namespace {

struct DoubleCase {
    double value;
    const char* text;
};

TEST(NumberText, DoublesFollowTheFixedAndScientificRule)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The cases mark the switch points: 0.0001 stays fixed while 1e-05 goes scientific, and
    // 1234567890123456.0 stays fixed while 1e16 becomes "1e+16".
    const DoubleCase cases[] = {
        {600.0, "600.0"},
        {0.05, "0.05"},
        {7920.0, "7920.0"},
        {1e-05, "1e-05"},
        {2.5e16, "2.5e+16"},
        {0.0001, "0.0001"},
        {123456789012345.0, "123456789012345.0"},
        {1e16, "1e+16"},
        {1234567890123456.0, "1234567890123456.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-3.25, "-3.25"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.5e-7, "1.5e-07"},
        {-1.2345e-5, "-1.2345e-05"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

TEST(NumberText, FloatsUseTheShortestTextAtSinglePrecision)
{
    EXPECT_EQ(number_text(0.1f), "0.1");
    EXPECT_EQ(number_text(7920.0f), "7920.0");
    EXPECT_EQ(number_text(1.0f / 3.0f), "0.33333334");
    EXPECT_EQ(number_text(3e-5f), "3e-05");
    EXPECT_EQ(number_text(1.0e20f), "1e+20");
    EXPECT_EQ(number_text(std::numeric_limits<float>::quiet_NaN()), "nan");
    EXPECT_EQ(number_text(-std::numeric_limits<float>::infinity()), "-inf");
}

TEST(NumberText, IntegersArePlainDecimals)
{
    EXPECT_EQ(number_text(0), "0");
    EXPECT_EQ(number_text(-42), "-42");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the exact digits show that
    // integers do not pass through double.
    EXPECT_EQ(number_text(9007199254740993LL), "9007199254740993");
}

}  // namespace
}  // namespace vantrel
