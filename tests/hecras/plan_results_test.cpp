/*
 * Tests read_plan_results, which opens a plan file and fills a PlanResults. It covers the chosen
 * 2D area and its group paths, the list of areas, the boundary line names and their source, the
 * units, the output interval and the start time. Unreadable required parts fail with a message
 * naming the file. An interval that is not a positive time, or a start past year 9999, is instead
 * recorded as problem text on the result. Fixtures come from write_plan with PlanParts switches or
 * are built directly with H5Fixture, and stored sample plans check real layouts.
 */
#include "hecras/plan_access.h"
#include "hecras/plan_results.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/hecras/h5_fixture.h"
#include "support/error.h"
#include "tests/failure_text.h"

namespace vantrel {
namespace {

using fixtures::H5Fixture;
using fixtures::PlanParts;
using fixtures::scratch_path;
using fixtures::test_data_file;
using fixtures::write_plan;

// The unsteady time-series group that series_group and boundary_series_group are built under.
const std::string kSeries = "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series";

using fixtures::failure_text;

TEST(ReadPlanResults, CompletePlanSetsEveryField)
{
    const std::string path = scratch_path("pond.p01.hdf");
    write_plan(path);
    const PlanResults plan = read_plan_results(path);
    EXPECT_EQ(plan.path, path);
    // file_of gives the PlanFile the result holds, which must be the same path.
    EXPECT_EQ(vantrel::file_of(plan).path(), path);
    EXPECT_EQ(plan.area, "Pond");
    EXPECT_EQ(plan.series_group, kSeries + "/2D Flow Areas/Pond/");
    EXPECT_EQ(plan.geometry_group, "/Geometry/2D Flow Areas/Pond/");
    EXPECT_EQ(plan.boundary_lines_group, "/Geometry/Boundary Condition Lines");
    EXPECT_EQ(plan.boundary_series_group, kSeries + "/2D Flow Areas/Pond/Boundary Conditions/");
    EXPECT_TRUE(plan.has_series);
    EXPECT_EQ(plan.boundary_names, (std::vector<std::string>{"Inflow", "Outfall"}));
    // The default fixture's interval gives 1800 seconds and its start reads as 2 Jan 1900 00:30.
    EXPECT_EQ(plan.output_interval_seconds, std::optional<double>(1800.0));
    ASSERT_TRUE(plan.start.has_value());
    EXPECT_EQ(*plan.start, (StartDateTime{1900, 1, 2, 0, 30, 0}));
}

TEST(ReadPlanResults, EachFailingStepNamesTheFileAndWhatIsWrong)
{
    struct Case {
        const char* name;
        PlanParts parts;
        std::string expected;
    };
    // Builds a default PlanParts with one change applied.
    const auto with = [](auto change) {
        PlanParts parts;
        change(parts);
        return parts;
    };
    // "10MINUTES" has a known unit-like start but no readable rest, so reading the plan fails. An
    // unknown unit, checked further down, does not.
    const Case cases[] = {
        {"no plan information", with([](PlanParts& p) { p.plan_information = false; }),
         "has no group /Plan Data/Plan Information"},
        {"interval no number", with([](PlanParts& p) { p.interval_text = "10MINUTES"; }), "\"10MINUTES\""},
        {"start unreadable", with([](PlanParts& p) { p.start_text = "sometime in 1999"; }),
         "\"sometime in 1999\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch_path(std::string(c.name) + ".hdf");
        write_plan(path, c.parts);
        const std::string message = failure_text([&] { read_plan_results(path); });
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

TEST(ReadPlanResults, APlanWithoutAnyAreaFails)
{
    const std::string path = scratch_path("empty.hdf");
    // The areas group exists but holds no member.
    H5Fixture(path).group(kSeries + "/2D Flow Areas");
    const std::string message = failure_text([&] { read_plan_results(path); });
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("has no 2D flow area"), std::string::npos) << message;
}

TEST(ReadPlanResults, APlanWithoutTimeSeriesNamesItsAreaAndLinesFromTheGeometry)
{
    PlanParts parts;
    // With no area or boundary output, the area and line names must come from the geometry's
    // records.
    parts.flow_areas = false;
    parts.boundary_conditions = false;
    const std::string path = scratch_path("no-series.hdf");
    write_plan(path, parts);
    const PlanResults plan = read_plan_results(path);
    EXPECT_EQ(plan.area, "Pond");
    EXPECT_FALSE(plan.has_series);
    EXPECT_EQ(plan.boundary_names, (std::vector<std::string>{"Inflow", "Outfall"}));
    EXPECT_EQ(plan.boundary_source, BoundaryNameSource::LineRecords);
    EXPECT_EQ(plan.output_interval_seconds, std::optional<double>(1800.0));
}

TEST(ReadPlanResults, MissingOrUnitlessIntervalAndMissingStartAreNoFailure)
{
    PlanParts no_interval;
    no_interval.interval = false;
    PlanParts week;
    week.interval_text = "1WEEK";
    // A missing interval and an unknown unit both leave the interval empty while the start is
    // still read.
    for (const PlanParts& parts : {no_interval, week}) {
        // A different file name per case, keyed on whether the interval attribute was written.
        const std::string path = scratch_path(parts.interval ? "week.hdf" : "none.hdf");
        write_plan(path, parts);
        const PlanResults plan = read_plan_results(path);
        EXPECT_FALSE(plan.output_interval_seconds.has_value());
        EXPECT_TRUE(plan.start.has_value());
    }
    // Hand-built with only an interval attribute: no start attribute and no boundary line records,
    // so both come back empty.
    const std::string path = scratch_path("no start.hdf");
    {
        H5Fixture h5(path);
        h5.group(kSeries + "/2D Flow Areas/A");
        h5.group(kSeries + "/Boundary Conditions");
        h5.group("/Plan Data/Plan Information");
        h5.text_attribute("/Plan Data/Plan Information", "Base Output Interval", "1HR");
    }
    const PlanResults plan = read_plan_results(path);
    EXPECT_EQ(plan.output_interval_seconds, std::optional<double>(3600.0));
    EXPECT_FALSE(plan.start.has_value());
    EXPECT_TRUE(plan.boundary_names.empty());
}

// A time that reads but is no positive finite step is kept out of the
// interval and said in one sentence naming the attribute and the file.
TEST(ReadPlanResults, AnIntervalThatIsNoPositiveTimeIsAProblemNotAnInterval)
{
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"0SEC", std::nullopt},    {"-30MIN", std::nullopt}, {"infSEC", std::nullopt},
        {"nanHOUR", std::nullopt}, {"-0DAY", std::nullopt},  {"0.5SEC", 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PlanParts parts;
        parts.interval_text = c.text;
        const std::string path = scratch_path("interval.hdf");
        write_plan(path, parts);
        const PlanResults plan = read_plan_results(path);
        EXPECT_EQ(plan.output_interval_seconds, c.seconds);
        if (c.seconds)
            EXPECT_EQ(plan.output_interval_problem, "");
        else
            EXPECT_EQ(plan.output_interval_problem, "The plan results file " + path +
                                                        " gives \"Base Output Interval\" = \"" + c.text +
                                                        "\", which is not a positive time");
        EXPECT_TRUE(plan.start.has_value());  // the rest of the plan information is still read
    }
}

// HEC-RAS ends a day at 2400, so the last day of 9999 reads as a start in
// the year 10000, which no product can hold: said naming the attribute and
// the plan, with the start kept as read.
TEST(ReadPlanResults, AStartPastTheYear9999IsAProblem)
{
    // "2400" on 31 Dec 9999 rolls into year 10000 and is recorded as a problem. 23:59:59 stays in
    // 9999 and is not.
    for (const std::string text : {"31DEC9999 2400", "31DEC9999 23:59:59"}) {
        SCOPED_TRACE(text);
        PlanParts parts;
        parts.start_text = text;
        const std::string path = scratch_path("late.hdf");
        write_plan(path, parts);
        const PlanResults plan = read_plan_results(path);
        ASSERT_TRUE(plan.start.has_value());
        EXPECT_EQ(plan.start_attribute, "Simulation Start Time");
        if (plan.start->Year == 9999)
            EXPECT_EQ(plan.start_problem, "");
        else
            EXPECT_EQ(plan.start_problem, "The plan results file " + path + " gives \"Simulation Start Time\" = \"" +
                                              text + "\", a start outside the years 1 to 9999");
    }
}

TEST(ReadPlanResults, OnlyTheFirstAreaInMemberOrderIsUsed)
{
    for (const bool tracked : {false, true}) {
        // "Upper" is created first, "Lower" sorts first.
        const std::string rebuilt = scratch_path(tracked ? "tracked.hdf" : "named.hdf");
        {
            H5Fixture h5(rebuilt);
            h5.group(kSeries + "/2D Flow Areas", tracked);
            h5.group(kSeries + "/2D Flow Areas/Upper");
            h5.group(kSeries + "/2D Flow Areas/Lower");
            h5.group(kSeries + "/Boundary Conditions");
            h5.group("/Plan Data/Plan Information");
        }
        const PlanResults plan = read_plan_results(rebuilt);
        EXPECT_EQ(plan.area, tracked ? "Upper" : "Lower");
        EXPECT_EQ(plan.geometry_group, "/Geometry/2D Flow Areas/" + plan.area + "/");
    }
}

TEST(ReadPlanResults, OutputIsAbsentWhenTheFirstMemberIsNoGroup)
{
    const std::string path = scratch_path("stray.hdf");
    {
        H5Fixture h5(path);
        // The first member by name is a dataset. It is still taken as the area, but then has no
        // series.
        h5.float_array(kSeries + "/2D Flow Areas/A stray dataset", {1});
        h5.group(kSeries + "/2D Flow Areas/B area");
        h5.group(kSeries + "/Boundary Conditions");
        h5.group("/Plan Data/Plan Information");
    }
    const PlanResults plan = read_plan_results(path);
    EXPECT_EQ(plan.area, "A stray dataset");
    EXPECT_FALSE(plan.has_series);
}

// Areas "Other" and "Pond" (name order puts "Other" first); lines "A1" and
// "A2" of "Pond", "B1" of "Other"; the top-level boundary output, when
// written, also lists "Reach BC", a boundary of a 1D reach with no record.
std::string two_area_plan(const std::string& name, bool boundary_output)
{
    // The h5 fixture is closed when this function returns, before any test opens the path.
    const std::string path = scratch_path(name);
    H5Fixture h5(path);
    h5.group(kSeries + "/2D Flow Areas/Pond");
    h5.group(kSeries + "/2D Flow Areas/Other");
    h5.group("/Plan Data/Plan Information");
    h5.text_attribute("/", "Units System", "US Customary");
    // Line records pair each line name with its area, stored as fixed-width text fields.
    h5.records("/Geometry/Boundary Condition Lines/Attributes",
               {{"Name", std::vector<std::string>{"A1", "B1", "A2"}, 32},
                {"SA-2D", std::vector<std::string>{"Pond", "Other", "Pond"}, 16}});
    // The output holds a per-face series and a 1D reach boundary. Neither may be offered as a line
    // of either area.
    if (boundary_output)
        for (const char* member : {"A1", "A1 - Flow per Face", "A2", "B1", "Reach BC"})
            h5.float_array(kSeries + "/Boundary Conditions/" + member, {1, 2});
    return path;
}

TEST(ReadPlanResults, OnlyTheLinesOfTheChosenAreaAreOfferedInEitherLayout)
{
    for (const bool boundary_output : {true, false}) {
        SCOPED_TRACE(boundary_output ? "HEC-RAS 6 layout" : "HEC-RAS 5.x layout");
        const std::string path = two_area_plan(boundary_output ? "six.hdf" : "five.hdf", boundary_output);
        const PlanResults first = read_plan_results(path);
        // Areas are listed by name, and with no area asked for the first, "Other", is chosen and
        // only its line B1 is offered.
        EXPECT_EQ(first.areas, (std::vector<std::string>{"Other", "Pond"}));
        EXPECT_EQ(first.area, "Other");
        EXPECT_EQ(first.boundary_names, (std::vector<std::string>{"B1"}));
        EXPECT_EQ(first.units, std::optional<std::string>("US Customary"));
        // Asking for "Pond" sets every group path to that area and offers A1 and A2. The name
        // source depends on whether boundary output was written.
        const PlanResults pond = read_plan_results(path, "Pond");
        EXPECT_EQ(pond.area, "Pond");
        EXPECT_EQ(pond.geometry_group, "/Geometry/2D Flow Areas/Pond/");
        EXPECT_EQ(pond.boundary_series_group, kSeries + "/2D Flow Areas/Pond/Boundary Conditions/");
        EXPECT_EQ(pond.boundary_names, (std::vector<std::string>{"A1", "A2"}));
        EXPECT_EQ(pond.boundary_source,
                  boundary_output ? BoundaryNameSource::ResultsGroup : BoundaryNameSource::LineRecords);
        // An unknown area fails and lists the areas that do exist.
        const std::string failure = failure_text([&] { read_plan_results(path, "Lake"); });
        EXPECT_NE(failure.find("no 2D flow area \"Lake\"; its areas are \"Other\", \"Pond\""), std::string::npos)
            << failure;
    }
}

TEST(BoundaryNames, FilterIsPlainCaseSensitiveSubstrings)
{
    // Matching is case sensitive: "Inlet Depth" and "stage" are kept where "Inlet depth" and
    // "Stage Gate" are not. Series names with " - Flow" are dropped, and an empty name is offered.
    const std::pair<const char*, bool> cases[] = {
        {"Upstream", true},
        {"Upstream - Flow per Face", false},
        {"Upstream - Flow", false},
        {"Stage Gate", false},
        {"Inlet depth", false},
        {"Inlet Depth", true},
        {"Faceplate", false},
        {"surface", true},
        {"Low-Flow", true},
        {"stage", true},
        {"", true},
    };
    for (const auto& [name, offered] : cases) EXPECT_EQ(is_offered_boundary_name(name), offered) << name;
}

TEST(RealPlans, LowerKanawhaOffersEveryLineWithoutItsSeries)
{
    PlanResults plan = open_plan(test_data_file("LowerKanawha.p01.bclines.hdf"));
    // Fills boundary_names on a plan opened without the full read.
    read_boundary_names(plan);
    const std::vector<std::string> expected = {
        "Charleston LK6_loc_baseflow", "CoalRiver_Tornado",         "ElkRiver",
        "Kanawha",                     "Ohio_DSRCByrd",             "Ohio_USRacine",
        "Point Pleasant_loc_baseflow", "Sissonville_loc_baseflow", "Thirteenmile Cr_loc_baseflow",
        "Winfield_LD_loc",
    };
    // The ten names here come in name order, unlike the id order of the line records.
    EXPECT_EQ(plan.boundary_names, expected);
    // Every member is a kept name or one of its series.
    const std::vector<std::string> members = vantrel::file_of(plan).member_names(kBoundaryConditionsGroup);
    // Each kept name has exactly two series beside it, so the group has three members per name.
    EXPECT_EQ(members.size(), 3 * expected.size());
    for (const std::string& name : expected) {
        for (const char* series : {" - Flow per Face", " - Stage per Face"})
            EXPECT_TRUE(vantrel::file_of(plan).has_dataset(std::string(kBoundaryConditionsGroup) + name + series)) << name;
    }
}

TEST(RealPlans, BaldEagleHasNoTimeSeriesButReadsItsFirstAreaIntervalAndStart)
{
    const std::string path = test_data_file("BaldEagleDamBrk.p18.hdf");
    const PlanResults plan = read_plan_results(path);
    EXPECT_EQ(plan.area, "BaldEagleCr");
    EXPECT_FALSE(plan.has_series);
    EXPECT_TRUE(plan.boundary_names.empty());
    // 7200 seconds, from a two-hour interval.
    EXPECT_EQ(plan.output_interval_seconds, std::optional<double>(7200.0));
    ASSERT_TRUE(plan.start.has_value());
    EXPECT_EQ(*plan.start, (StartDateTime{1999, 1, 1, 12, 0, 0}));
    // Its areas in the summary output come in name order.
    EXPECT_EQ(vantrel::file_of(plan).member_names(
                  "/Results/Unsteady/Output/Output Blocks/Base Output/Summary Output/2D Flow Areas/"),
              (std::vector<std::string>{"BaldEagleCr", "Upper 2D Area"}));
}

TEST(RealPlans, BackwaterCurveIsA5xPlanWhoseLinesComeFromTheGeometry)
{
    const std::string path = test_data_file("backwater_curve.p01.hdf");
    const PlanResults plan = read_plan_results(path);
    // No top-level boundary output: the lines' records, in record order.
    EXPECT_EQ(plan.boundary_names, (std::vector<std::string>{"inlet", "outlet"}));
    EXPECT_EQ(plan.boundary_source, BoundaryNameSource::LineRecords);
    EXPECT_EQ(plan.units, std::optional<std::string>("SI Units"));
    EXPECT_EQ(plan.areas, (std::vector<std::string>{"channel"}));
    EXPECT_EQ(plan.area, "channel");
    EXPECT_TRUE(plan.has_series);
    EXPECT_EQ(plan.output_interval_seconds, std::optional<double>(3600.0));  // "1HOUR" fills its 5 bytes
    ASSERT_TRUE(plan.start.has_value());
    EXPECT_EQ(*plan.start, (StartDateTime{1899, 12, 30, 0, 0, 0}));
}

}  // namespace
}  // namespace vantrel
