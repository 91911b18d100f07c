/*
 * Checks how typed text becomes the numbers of run settings: when a real is accepted, how an
 * emptied field differs from a typed zero and how each is written back, how whole-number fields
 * cut or fall back, and which few inputs change the layer count and the filter option. Most cases
 * are parameterised tables with one row per text, each run through the same assertion.
 */
#include "settings/run_settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>
#include <string>

namespace vantrel {
namespace {

// An unset expected value means parse_real must refuse the text.
struct RealCase {
    std::string text;
    std::optional<double> expected;
};

class ParseReal : public ::testing::TestWithParam<RealCase> {};

TEST_P(ParseReal, AcceptsCompleteNumbersOnly)
{
    const RealCase& c = GetParam();
    const std::optional<double> got = parse_real(c.text);
    // Presence is asserted first, so the value comparison below runs only when both sides hold a
    // number.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.text << '"';
    if (c.expected) {
        EXPECT_EQ(*got, *c.expected) << '"' << c.text << '"';
    }
}

// A single sign, surrounding spaces and a bare leading or trailing dot are accepted. A sign or dot
// alone, a doubled sign, a comma, a second dot, an empty exponent, blank text and "1e400", which
// overflows a double, are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseReal,
    ::testing::Values(RealCase{"0.05", 0.05}, RealCase{"0", 0.0}, RealCase{"-2.5", -2.5}, RealCase{"+2.5", 2.5},
                      RealCase{"1.", 1.0}, RealCase{".5", 0.5}, RealCase{"-.5", -0.5}, RealCase{" 0.8 ", 0.8},
                      RealCase{"1e-05", 1e-05}, RealCase{"2.5E+16", 2.5e16}, RealCase{"7200.0", 7200.0},
                      RealCase{"", std::nullopt}, RealCase{"-", std::nullopt}, RealCase{"+", std::nullopt},
                      RealCase{".", std::nullopt}, RealCase{"-.", std::nullopt}, RealCase{"+-1", std::nullopt},
                      RealCase{"++1", std::nullopt}, RealCase{"1e", std::nullopt}, RealCase{"1,5", std::nullopt},
                      RealCase{"1.2.3", std::nullopt}, RealCase{"abc", std::nullopt}, RealCase{"   ", std::nullopt},
                      RealCase{"1e400", std::nullopt}));

TEST(ParseReal, ReadsInfinityAndNan)
{
    // Unlike the overflowing "1e400", the words inf and nan are accepted. nan is checked with
    // isnan because it never compares equal, not even to itself.
    EXPECT_EQ(parse_real("inf"), HUGE_VAL);
    EXPECT_EQ(parse_real("-inf"), -HUGE_VAL);
    ASSERT_TRUE(parse_real("nan").has_value());
    EXPECT_TRUE(std::isnan(*parse_real("nan")));
}

struct FieldCase {
    std::string text;
    SettingNumber expected;
};

class RealField : public ::testing::TestWithParam<FieldCase> {};

// Previous value 0.05, as the minimum depth field holds at start.
TEST_P(RealField, EmptyIsWholeZeroAndPartialKeepsPrevious)
{
    const FieldCase& c = GetParam();
    // Empty text gives a whole zero, which number_text writes as "0", while a typed "0" gives a
    // real zero written "0.0". Text that is only the start of a number, or blank, keeps the
    // previous 0.05.
    const SettingNumber got = real_field_value(c.text, SettingNumber::real(0.05));
    // value and whole are compared separately, so a whole zero and a real zero, equal in value,
    // still count as different.
    EXPECT_EQ(got.value, c.expected.value) << '"' << c.text << '"';
    EXPECT_EQ(got.whole, c.expected.whole) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RealField,
    ::testing::Values(FieldCase{"", SettingNumber::whole_zero()}, FieldCase{"0", SettingNumber::real(0.0)},
                      FieldCase{"0.0", SettingNumber::real(0.0)}, FieldCase{"3.25", SettingNumber::real(3.25)},
                      FieldCase{"-1", SettingNumber::real(-1.0)}, FieldCase{"-", SettingNumber::real(0.05)},
                      FieldCase{".", SettingNumber::real(0.05)}, FieldCase{"-.", SettingNumber::real(0.05)},
                      FieldCase{" ", SettingNumber::real(0.05)}));

TEST(SettingNumberText, EmptiedFieldWritesWholeZero)
{
    EXPECT_EQ(number_text(SettingNumber::whole_zero()), "0");
    EXPECT_EQ(number_text(SettingNumber::real(0.0)), "0.0");
    EXPECT_EQ(number_text(SettingNumber::real(0.05)), "0.05");
}

struct WholeCase {
    std::string text;
    int expected;
};

class SamplingField : public ::testing::TestWithParam<WholeCase> {};

// Previous value 10, as SAMPLINGRATE holds at start.
TEST_P(SamplingField, WholeNumberWithFallbacks)
{
    const WholeCase& c = GetParam();
    // Empty text gives 0 rather than the previous 10. Reals are cut toward zero ("-12.7" gives
    // -12), and text that is no number or too large for an int keeps 10.
    EXPECT_EQ(whole_field_value(c.text, 10), c.expected) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SamplingField,
    ::testing::Values(WholeCase{"", 0}, WholeCase{"25", 25}, WholeCase{"+25", 25}, WholeCase{"-4", -4},
                      WholeCase{"0", 0}, WholeCase{"12.7", 12}, WholeCase{"-12.7", -12}, WholeCase{"12.", 12},
                      WholeCase{"1e3", 1000}, WholeCase{"-", 10}, WholeCase{".", 10}, WholeCase{"abc", 10},
                      WholeCase{"99999999999", 10}, WholeCase{"1e300", 10}));

struct MultiplierCase {
    std::string text;
    int fallback;
    int expected;
};

class AggregationMultiplier : public ::testing::TestWithParam<MultiplierCase> {};

TEST_P(AggregationMultiplier, AtLeastOneWithFallback)
{
    const MultiplierCase& c = GetParam();
    EXPECT_EQ(aggregation_multiplier_value(c.text, c.fallback), c.expected)
        << '"' << c.text << "\" fallback " << c.fallback;
}

// Unlike whole_field_value, the non-whole "2.9" keeps the fallback, and blank text keeps it too. A
// whole number below 1 becomes 1, and one too large keeps the fallback.
INSTANTIATE_TEST_SUITE_P(
    Texts, AggregationMultiplier,
    ::testing::Values(MultiplierCase{"", 1, 1}, MultiplierCase{"", 4, 4}, MultiplierCase{"   ", 4, 4},
                      MultiplierCase{"0", 4, 1}, MultiplierCase{"-3", 4, 1}, MultiplierCase{"3", 1, 3},
                      MultiplierCase{" 3 ", 1, 3}, MultiplierCase{"+6", 1, 6}, MultiplierCase{"2.9", 4, 4},
                      MultiplierCase{"abc", 4, 4}, MultiplierCase{"abc", 1, 1},
                      MultiplierCase{"99999999999999", 4, 4}, MultiplierCase{"9999", 1, 9999}));

TEST(LayerCount, OnlyOneOrTwoChangeIt)
{
    // Only the exact texts "1" and "2" change the count; " 2" is not trimmed here, so it keeps the
    // current 1.
    EXPECT_EQ(layer_count("2", 1), 2);
    EXPECT_EQ(layer_count("1", 2), 1);
    EXPECT_EQ(layer_count("3", 2), 2);
    EXPECT_EQ(layer_count(" 2", 1), 1);
}

TEST(Flowcheck, OnlyCheckedIsOn)
{
    // Only the value 2 gives On; 0 and 1 both give Off.
    EXPECT_EQ(filter_option_from_checkbox(2), FilterOption::On);
    EXPECT_EQ(filter_option_from_checkbox(1), FilterOption::Off);
    EXPECT_EQ(filter_option_from_checkbox(0), FilterOption::Off);
}

}  // namespace
}  // namespace vantrel
