// HEC-RAS's own volume accounting and the unstable-solution time, in the
// 5.0 and 6.x layouts made here, and as the real plans hold them.
#include "hecras/volume_accounting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "hecras/plan_check.h"
#include "hecras/plan_results.h"
#include "tests/hecras/h5_fixture.h"

namespace vantrel {
namespace {

using fixtures::H5Fixture;
using fixtures::scratch_path;
using fixtures::test_data_file;

// The area summary group under the output blocks where the acre-foot attributes are written for
// the area "Pond".
constexpr const char* kAreaSummary =
    "/Results/Unsteady/Output/Output Blocks/Base Output/Summary Output/2D Flow Areas/Pond";
constexpr const char* kSummary = "/Results/Unsteady/Summary";
// Cubic metres in one acre-foot.
constexpr double kAcreFoot = 1233.48183754752;

// The per-area attributes every 5.0 to 6.x plan writes, in acre-feet.
void write_area_summary(H5Fixture& f)
{
    f.group(kAreaSummary);
    f.text_attribute(kAreaSummary, "Vol Accounting", "Volume Accounting in Acre Feet");
    // Inflow is read as external plus internal, 100 + 20 = 120 acre-feet; outflow 90 + 0 = 90.
    const std::pair<const char*, double> numbers[] = {
        {"Vol Accounting External Inflow", 100.0}, {"Vol Accounting Internal Inflow", 20.0},
        {"Vol Accounting External Outflow", 90.0}, {"Vol Accounting Internal Outflow", 0.0},
        {"Vol Accounting Starting Volume", 5.0},  {"Vol Accounting Ending Volume", 32.0},
        {"Vol Accounting Error", 3.0},            {"Vol Accounting Error Percentage", 2.5},
    };
    for (const auto& [name, value] : numbers) f.real_attribute(kAreaSummary, name, value);
}

// The group 6.x and 7.0 write beside it, in 1000 m³.
void write_volume_accounting_group(H5Fixture& f)
{
    // Per-area figures go in a subgroup; the unit text sits on the parent "Volume Accounting"
    // group.
    const std::string group = std::string(kSummary) + "/Volume Accounting/Pond";
    f.group(group);
    f.text_attribute(std::string(kSummary) + "/Volume Accounting", "Vol Accounting in", "1000 m^3");
    const std::pair<const char*, double> numbers[] = {
        {"Cum Inflow", 12.5}, {"Cum Outflow", 10.0}, {"Error", 0.01}, {"Error Percent", 0.08},
        {"Precip Excess", 0.0}, {"Vol Starting", 1.0}, {"Vol Ending", 3.49},
    };
    for (const auto& [name, value] : numbers) f.real_attribute(group, name, value);
}

TEST(VolumeAccounting, TheAreaSummaryOfHecRas50InCubicMetres)
{
    const std::string path = scratch_path("area_summary.hdf");
    {
        H5Fixture f(path);
        write_area_summary(f);
    }
    const std::optional<VolumeAccounting> a = read_volume_accounting(open_plan(path), "Pond");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->area, "Pond");
    // 3 acre-feet is about 3700.4 m³, printed as "3700" below; inflow 148017.8 prints as 148018
    // and outflow 111013.4 as 111013.
    EXPECT_DOUBLE_EQ(a->error, 3.0 * kAcreFoot);
    EXPECT_EQ(a->error_percent, 2.5);
    EXPECT_DOUBLE_EQ(a->inflow, 120.0 * kAcreFoot);  // external and internal
    EXPECT_DOUBLE_EQ(a->outflow, 90.0 * kAcreFoot);
    EXPECT_DOUBLE_EQ(a->ending, 32.0 * kAcreFoot);
    // At 2.5 %, at or above 1 %, a second "Check:" line follows the figures.
    EXPECT_EQ(volume_accounting_lines(*a),
              (std::vector<std::string>{"HEC-RAS volume accounting for Pond: error 3700 m³ (2.5 %) of inflow 148018 "
                                        "m³ and outflow 111013 m³",
                                        "Check: HEC-RAS's own volume accounting for Pond is off by 2.5 %: the "
                                        "simulation itself lost or made water, which no conversion can mend"}));
    // An area with no summary gives no accounting.
    EXPECT_FALSE(read_volume_accounting(open_plan(path), "Other Area"));
}

TEST(VolumeAccounting, TheSummaryGroupOfHecRas6WhenTheAreaSummaryIsMissing)
{
    const std::string path = scratch_path("volume_accounting.hdf");
    {
        H5Fixture f(path);
        write_volume_accounting_group(f);
    }
    const std::optional<VolumeAccounting> a = read_volume_accounting(open_plan(path), "Pond");
    ASSERT_TRUE(a);
    // 0.01 thousand m³ is 10 m³; the percentage is taken over unscaled.
    EXPECT_DOUBLE_EQ(a->error, 10.0);
    EXPECT_EQ(a->error_percent, 0.08);
    EXPECT_DOUBLE_EQ(a->inflow, 12500.0);
    EXPECT_DOUBLE_EQ(a->outflow, 10000.0);
    EXPECT_DOUBLE_EQ(a->starting, 1000.0);
    // Below 1 %: the figures alone.
    EXPECT_EQ(volume_accounting_lines(*a),
              (std::vector<std::string>{"HEC-RAS volume accounting for Pond: error 10 m³ (0.08 %) of inflow 12500 m³ "
                                        "and outflow 10000 m³"}));
}

TEST(VolumeAccounting, UnitsOfTheAccounting)
{
    const struct {
        const char* text;
        std::optional<double> cubic_metres;
    } cases[] = {
        {"Volume Accounting in 1000 m^3", 1000.0}, {"Volume Accounting in Acre Feet", kAcreFoot},
        {"1000 m^3", 1000.0},                      {"acre-ft", kAcreFoot},
        {"m^3", 1.0},                              {"1000 ft^3", 28.316846592},
        {"Volume Accounting in ft^3", 0.028316846592}, {"Volume Accounting in gallons", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(volume_unit_in_cubic_metres(c.text), c.cubic_metres);
    }
}

TEST(VolumeAccounting, UnstableSolutionOnlyWhenTheTimeIsANumber)
{
    const struct {
        const char* name;
        std::optional<double> time;
        const char* stamp;
        std::optional<std::string> said;
    } cases[] = {
        {"stamped", 0.75, "02JAN1900 18:00:00", std::string("02JAN1900 18:00:00")},
        {"number_only", 1.5, nullptr, std::string("1.5")},
        {"not_applicable", NAN, "Not Applicable", std::nullopt},
        {"absent", std::nullopt, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch_path(std::string(c.name) + ".hdf");
        {
            H5Fixture f(path);
            f.group(kSummary);
            // Only cases with a time write the numeric attribute; NaN stands for the "Not
            // Applicable" stamp.
            if (c.time) f.real_attribute(kSummary, "Time Solution Went Unstable", *c.time);
            if (c.stamp) f.text_attribute(kSummary, "Time Stamp Solution Went Unstable", c.stamp);
        }
        // The stamp is reported when present, otherwise the number as text ("1.5"); a NaN time or
        // no time gives nothing.
        EXPECT_EQ(unstable_solution_time(open_plan(path)), c.said);
    }
    // rfind at position 0 checks only that the line starts with the stamped sentence.
    EXPECT_EQ(unstable_solution_line("02JAN1900 18:00:00").rfind("Check: HEC-RAS says the solution went unstable at "
                                                                  "02JAN1900 18:00:00", 0),
              0u);
}

// The real plans: the figures as HEC-RAS wrote them, in m³.
TEST(VolumeAccounting, RealPlans)
{
    const struct {
        const char* file;
        const char* area;
        double error_m3, percent, inflow_m3;
    } cases[] = {
        {"backwater_curve.p01.hdf", "channel", 0.000223990428 * 1000, 1.72832085e-06, 12960.0029 * 1000},
        {"test.p01.hdf", "1", 0.030432608 * 1000, 0.122749813, 24.7923851 * 1000},
        {"temp.p01.hdf", "flowarea", -1.01317559e-10 * 1000, 5.04820807e-09, 2.00700045 * 1000},
        {"baldeagle_multi2d.hdf", "upper", 0.0366212539 * kAcreFoot, 9.60774742e-06, 381163.781 * kAcreFoot},
        {"baldeagle_multi2d.hdf", "lower", 0.493462801 * kAcreFoot, 0.000130807806, 377242.625 * kAcreFoot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.area);
        const PlanResults plan = open_plan(test_data_file(c.file));
        const std::optional<VolumeAccounting> a = read_volume_accounting(plan, c.area);
        ASSERT_TRUE(a);
        // fabs keeps the tolerance positive for temp.p01.hdf, whose error is negative.
        EXPECT_NEAR(a->error, c.error_m3, 1e-6 * std::fabs(c.error_m3));
        EXPECT_NEAR(a->error_percent, c.percent, 1e-6 * c.percent);
        EXPECT_NEAR(a->inflow, c.inflow_m3, 1e-6 * c.inflow_m3);
        // None of the real plans reports an unstable solution.
        EXPECT_FALSE(unstable_solution_time(plan));
    }
    // The plan check says it as a run does.
    const std::vector<std::string> report = report_lines(check_plan(test_data_file("backwater_curve.p01.hdf")));
    EXPECT_NE(std::find(report.begin(), report.end(),
                        "HEC-RAS volume accounting for channel: error 0.224 m³ (1.73e-06 %) of inflow 12960003 m³ and "
                        "outflow 12429063 m³"),
              report.end());
    // A cut-down 6.5 plan without the figures says nothing.
    EXPECT_FALSE(read_volume_accounting(open_plan(test_data_file("BaldEagleDamBrk.p18.hdf")), "BaldEagleCr"));
}

}  // namespace
}  // namespace vantrel
