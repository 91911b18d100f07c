// The colour scale is flat, one colour, when its range is below what its
// values are a part of or what its legend prints; otherwise it spreads.
#include <gtest/gtest.h>

#include <cmath>

#include "drawing/palette.h"

namespace vantrel {
namespace {

TEST(ColourScale, FlatWhenTheRangeIsBelowWhatItCanShow)
{
    const struct {
        const char* name;
        ColourScale scale;
        double magnitude;
        bool flat;
    } cases[] = {
        // A residual of 1e-16 m³/s left over from flows of 10 m³/s.
        {"residual at round-off", {-3e-16, 2e-16, false}, 10.0, true},
        {"residual that counts", {-0.2, 0.1, false}, 10.0, false},
        // Depths printed to four digits: 1.234 and 1.2344 print alike.
        {"depths under the last digit", {1.2341, 1.2344, false}, 0.0, true},
        {"depths over it", {0.5, 0.504, false}, 0.0, false},
        {"a depth range under 1e-9 of the depths", {1000.0, 1000.0 + 1e-7, false}, 0.0, true},
        // Relative residuals on a logarithmic scale, a share of 1.
        {"relative residuals at round-off", {std::log10(1e-17), std::log10(1e-16), true}, 1.0, true},
        {"relative residuals that count", {std::log10(1e-4), std::log10(0.3), true}, 1.0, false},
        {"one value", {2.0, 2.0, false}, 0.0, true},
        {"all zero", {0.0, 0.0, false}, 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ColourScale settled = settle_scale(c.scale, c.magnitude);
        EXPECT_EQ(settled.flat, c.flat);
        // A flat scale gives every value the middle colour; a spread one its ends.
        const double lo = c.scale.log10 ? std::pow(10.0, c.scale.low) : c.scale.low;
        const double hi = c.scale.log10 ? std::pow(10.0, c.scale.high) : c.scale.high;
        EXPECT_EQ(settled.position(lo), c.flat ? 0.5 : 0.0);
        EXPECT_EQ(settled.position(hi), c.flat ? 0.5 : 1.0);
    }
}

TEST(ColourScale, LastDigitFollowsTheLegendsText)
{
    for (const auto& [value, unit] : {std::pair{1.234, 1e-3}, std::pair{0.5, 1e-4}, std::pair{3.2e-16, 1e-18},
                                      std::pair{12345.0, 1.0}, std::pair{2.5e7, 1e5}}) {
        SCOPED_TRACE(value_text(value).toStdString());
        EXPECT_NEAR(last_digit_unit(value), unit, unit * 1e-9);
    }
}

}  // namespace
}  // namespace vantrel
