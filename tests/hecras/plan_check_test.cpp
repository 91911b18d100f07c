/*
 * Tests check_plan and report_lines on small plans made by write_plan, where each PlanParts field
 * removes or alters one part of a complete plan, and on real plan files from the test data. A
 * PlanCheck carries the problems that stop the conversion, the fallbacks that let it go on, one
 * DatasetCheck per dataset with its shape and type, and the counts of areas, cells, faces and time
 * steps. The tests expect exit_status 0 when no problem is found and 1 otherwise. The two helpers
 * search report lines by fragment and dataset checks by exact label.
 */
#include "hecras/plan_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/hecras/h5_fixture.h"
#include "support/error.h"

namespace vantrel {
namespace {

using fixtures::PlanParts;
using fixtures::scratch_path;
using fixtures::test_data_file;
using fixtures::write_plan;

// True when any line contains text anywhere in it, so a test can match a fragment of a longer
// report line; an empty list gives false.
bool any_holds(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Returns the first check whose label equals label exactly, or nullptr; the pointer points into
// in.datasets, so it must not outlive the PlanCheck passed in.
const DatasetCheck* find_check(const PlanCheck& in, const std::string& label)
{
    for (const DatasetCheck& d : in.datasets)
        if (d.label == label) return &d;
    return nullptr;
}

// The default PlanParts gives area Pond with 4 cells, 3 of them real, 5 faces and 3 output times,
// which are the counts expected here.
TEST(PlanCheck, CompletePlanIsReadyAndReportsWhatItHolds)
{
    const std::string path = scratch_path("pond.p01.hdf");
    write_plan(path);
    const PlanCheck in = check_plan(path);
    EXPECT_TRUE(in.problems.empty()) << in.problems.front();
    EXPECT_EQ(in.exit_status(), 0);
    EXPECT_EQ(in.area, std::optional<std::string>("Pond"));
    EXPECT_EQ(in.time_steps, std::optional<std::size_t>(3));
    EXPECT_EQ(in.cells, std::optional<std::size_t>(4));
    EXPECT_EQ(in.real_cells, std::optional<std::size_t>(3));
    EXPECT_EQ(in.faces, std::optional<std::size_t>(5));

    const std::vector<std::string> lines = report_lines(in);
    // "1800.0 s" is the interval text "30MIN" as 30 × 60 seconds, and "1 ghost" is the 4 cells
    // less the 3 real ones.
    for (const char* text : {"2D flow area: Pond", "Boundary lines offered: Inflow (area Pond), Outfall (area Pond)",
                             "Output interval: 1800.0 s (\"30MIN\")", "Start date-time: 1900-01-02 00:30:00",
                             "Cells: 4 (3 real, 1 ghost cells on the perimeter)", "Faces: 5", "Ready:"})
        EXPECT_TRUE(any_holds(lines, text)) << text;
    // Every dataset the run reads is listed, with shape and element type;
    // per boundary line only the series the run reads.
    for (const char* label : {"Water Surface", "Cell Volume", "Face Flow", "Face Velocity", "Faces Cell Indexes",
                              "Cells Surface Area", "Cells Minimum Elevation", "Attributes", "External Faces",
                              "Inflow - Flow per Face", "Outfall - Flow per Cell"})
        EXPECT_NE(find_check(in, label), nullptr) << label;
    // The optional internal faces are not there: not listed.
    for (const char* label : {"Inflow - Flow per Cell", "Outfall - Flow per Face", "Internal Faces"})
        EXPECT_EQ(find_check(in, label), nullptr) << label;
    // A complete plan shows none of the report's markers for a dataset that is unneeded, absent or
    // missing.
    for (const char* text : {"not needed", "absent", "MISSING"}) EXPECT_FALSE(any_holds(lines, text)) << text;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        // Both fragments must sit on the same line: the face index table is 5 faces by 2 cells,
        // one cell for each side of a face, in int32.
        return line.find("present  Faces Cell Indexes") != std::string::npos && line.find("5 x 2 int32") != std::string::npos;
    }));
    // The default Outfall line has only a per-cell series, so its check must say it was taken in
    // place of the per-face one.
    EXPECT_NE(find_check(in, "Outfall - Flow per Cell")->note.find("instead of \"Outfall - Flow per Face\""),
              std::string::npos);

    // With them, they are listed.
    PlanParts with_internal;
    // Two records are enough; only that the dataset is listed and described is checked, not the
    // record values.
    with_internal.internal_faces = {{"Line", std::vector<std::int32_t>{1, 0}},
                                    {"Face", std::vector<std::int32_t>{7, 8}}};
    const std::string other = scratch_path("pond-internal.p01.hdf");
    write_plan(other, with_internal);
    const PlanCheck fuller = check_plan(other);
    ASSERT_NE(find_check(fuller, "Internal Faces"), nullptr);
    // info holds the shape and type, so its presence shows the dataset was opened and described,
    // not only named.
    EXPECT_TRUE(find_check(fuller, "Internal Faces")->info.has_value());
}

// A geometry file gives exactly one problem, raised before any dataset is looked at, which is why
// the dataset list stays empty.
TEST(PlanCheck, GeometryFileIsCalledOneFirstAndAlone)
{
    const PlanCheck in = check_plan(test_data_file("Muncie.g05.hdf"));
    EXPECT_EQ(in.exit_status(), 1);
    ASSERT_EQ(in.problems.size(), 1u) << in.problems.back();
    EXPECT_EQ(in.problems[0].rfind("This is a HEC-RAS geometry file", 0), 0u) << in.problems[0];
    // The advice must point to the plan results file's name pattern.
    EXPECT_NE(in.problems[0].find(".p##.hdf"), std::string::npos);
    EXPECT_TRUE(in.datasets.empty());
}

// With plan information and flow areas both gone, the plan information problem must come first and
// the flow area problem second.
TEST(PlanCheck, MissingPlanInformationLeadsTheProblems)
{
    PlanParts parts;
    parts.plan_information = false;
    parts.flow_areas = false;
    const std::string path = scratch_path("no-information.hdf");
    write_plan(path, parts);
    const PlanCheck in = check_plan(path);
    ASSERT_EQ(in.problems.size(), 2u);
    EXPECT_EQ(in.problems[0].rfind("Plan information: missing", 0), 0u) << in.problems[0];
    EXPECT_EQ(in.problems[1].rfind("2D flow area", 0), 0u) << in.problems[1];
}

TEST(PlanCheck, EachMissingPieceIsOneProblemWithItsAdvice)
{
    // Each case changes one field of the default plan through a captureless lambda held as a
    // function pointer; its name also becomes the file name.
    struct Case {
        const char* name;
        void (*change)(PlanParts&);
        std::vector<std::string> expected;  // texts of the one problem
    };
    // The interval cases cover an unknown unit, a unit word that is not read, and zero, negative
    // and infinite values; the last three share the reason "not a positive time".
    const Case cases[] = {
        {"no cell volume", [](PlanParts& p) { p.cell_volume = false; },
         {"Cell Volume: missing", "additional time-series outputs", "run the plan again"}},
        {"no face flow", [](PlanParts& p) { p.face_flow = false; },
         {"Face Flow: missing", "tick \"Face Flow\"", "additional time-series outputs"}},
        {"no outfall series", [](PlanParts& p) { p.outfall_flow = false; },
         {"Outfall - Flow per Face: missing", "Outfall - Flow per Cell", "boundary condition"}},
        {"a line's columns unplaceable", [](PlanParts& p) { p.inflow_columns = 3; },
         {"Inflow - Flow per Face: holds 3 columns for the 2 faces of line \"Inflow\"", "HEC-RAS 6"}},
        {"face counts differ", [](PlanParts& p) { p.velocity_faces = 4; },
         {"Face Velocity: has 4 face columns", "Faces Cell Indexes has 5 faces"}},
        {"unknown unit", [](PlanParts& p) { p.interval_text = "1WEEK"; }, {"Output interval", "\"1WEEK\""}},
        {"interval no number", [](PlanParts& p) { p.interval_text = "10MINUTES"; }, {"\"10MINUTES\""}},
        {"no interval", [](PlanParts& p) { p.interval = false; }, {"Output interval", "Base Output Interval"}},
        {"interval of zero", [](PlanParts& p) { p.interval_text = "0SEC"; },
         {"Output interval: The plan results file", "\"Base Output Interval\" = \"0SEC\", which is not a positive time",
          "set the plan's output interval to a positive time"}},
        {"interval below zero", [](PlanParts& p) { p.interval_text = "-30MIN"; },
         {"\"-30MIN\", which is not a positive time"}},
        {"interval beyond any number", [](PlanParts& p) { p.interval_text = "infSEC"; },
         {"\"infSEC\", which is not a positive time"}},
        {"start unreadable", [](PlanParts& p) { p.start_text = "soon"; }, {"Start date-time", "\"soon\""}},
        {"no plan information", [](PlanParts& p) { p.plan_information = false; },
         {"Plan information: missing", "plan results file"}},
        {"no time series", [](PlanParts& p) { p.flow_areas = false; }, {"2D flow area", "run the plan"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlanParts parts;
        c.change(parts);
        // Each case writes its own file, named after the case, spaces included.
        const std::string path = scratch_path(std::string(c.name) + ".hdf");
        write_plan(path, parts);
        const PlanCheck in = check_plan(path);
        EXPECT_EQ(in.exit_status(), 1);
        // An ASSERT ends the whole test, so a case that yields more or fewer than one problem also
        // skips every case after it.
        ASSERT_EQ(in.problems.size(), 1u) << in.problems.front();
        for (const std::string& text : c.expected)
            EXPECT_NE(in.problems[0].find(text), std::string::npos) << in.problems[0];
        const std::vector<std::string> lines = report_lines(in);
        EXPECT_TRUE(any_holds(lines, "Not ready: 1 thing stops the conversion."));
    }

    // The interval line says why the time is not taken.
    PlanParts zero;
    // A zero interval leaves output_interval_seconds empty rather than 0, and the report's
    // interval line gives the reason with the raw text.
    zero.interval_text = "0SEC";
    const std::string path = scratch_path("zero interval.hdf");
    write_plan(path, zero);
    const PlanCheck in = check_plan(path);
    EXPECT_FALSE(in.output_interval_seconds);
    EXPECT_TRUE(any_holds(report_lines(in), "Output interval: not a positive time (\"0SEC\")"));
}

// With only "Face Q" present, the check still lists a "Face Flow" entry, notes where it was read
// from, and reports the element type of the dataset actually read.
TEST(PlanCheck, FaceQAloneCountsAsFaceFlow)
{
    PlanParts parts;
    parts.face_flow = false;
    parts.face_q = true;
    const std::string path = scratch_path("5x.hdf");
    write_plan(path, parts);
    const PlanCheck in = check_plan(path);
    EXPECT_EQ(in.exit_status(), 0);
    const DatasetCheck* flow = find_check(in, "Face Flow");
    ASSERT_NE(flow, nullptr);
    EXPECT_NE(flow->note.find("Face Q"), std::string::npos);
    EXPECT_EQ(flow->info->type, ElementType::Float64);
}

// Missing boundary output and a missing Cell Volume with stage-storage tables present make two
// fallbacks and no problem, and the last report line names both in the order shown.
TEST(PlanCheck, WhatTheConversionMakesUpForIsReportedButStopsNothing)
{
    PlanParts parts;
    parts.boundary_conditions = false;  // HEC-RAS 5.x writes no top-level boundary output
    parts.cell_volume = false;
    parts.stage_storage = true;
    const std::string path = scratch_path("made_up.hdf");
    write_plan(path, parts);
    const PlanCheck in = check_plan(path);
    EXPECT_EQ(in.exit_status(), 0) << (in.problems.empty() ? "" : in.problems.front());
    EXPECT_EQ(in.boundary_names, (std::vector<std::string>{"Inflow", "Outfall"}));
    ASSERT_EQ(in.fallbacks.size(), 2u);
    EXPECT_TRUE(any_holds(in.fallbacks, "Cell Volume: absent; computed from the stage-storage tables"));
    EXPECT_TRUE(any_holds(in.fallbacks, "the lines are taken from /Geometry/Boundary Condition Lines/Attributes"));
    const std::vector<std::string> lines = report_lines(in);
    EXPECT_TRUE(any_holds(lines, "Made up for:"));
    // "Ready" comes with what stands in, never as if the plan held everything.
    EXPECT_EQ(lines.back(), "Ready, with the fallbacks above for: Boundary lines, Cell Volume.");
    EXPECT_FALSE(any_holds(lines, "the plan holds everything"));
    // A dataset covered by a fallback is marked as not needed.
    EXPECT_FALSE(find_check(in, "Cell Volume")->needed);

    // Without the tables nothing stands in for "Cell Volume".
    parts.stage_storage = false;
    // The same path is written again, replacing the file; without the tables "Cell Volume" becomes
    // the only problem, and its message names the geometry table it could have been computed from.
    write_plan(path, parts);
    const PlanCheck bare = check_plan(path);
    ASSERT_EQ(bare.problems.size(), 1u);
    EXPECT_TRUE(any_holds(bare.problems, "Cell Volume: missing"));
    EXPECT_TRUE(any_holds(bare.problems, "Cells Volume Elevation Info"));
}

TEST(PlanCheck, BackwaterCurveOfHecRas5xIsReadyThroughItsFallbacks)
{
    const PlanCheck in = check_plan(test_data_file("backwater_curve.p01.hdf"));
    EXPECT_EQ(in.exit_status(), 0) << (in.problems.empty() ? "" : in.problems.front());
    EXPECT_EQ(in.area, std::optional<std::string>("channel"));
    EXPECT_EQ(in.output_interval_seconds, std::optional<double>(3600.0));
    EXPECT_EQ(in.time_steps, std::optional<std::size_t>(13));
    EXPECT_EQ(in.cells, std::optional<std::size_t>(2824));
    // 2824 cells with 2400 real leaves 424 ghost cells on the perimeter.
    EXPECT_EQ(in.real_cells, std::optional<std::size_t>(2400));
    EXPECT_EQ(in.faces, std::optional<std::size_t>(5012));
    EXPECT_EQ(in.units, std::optional<std::string>("SI Units"));
    const std::vector<std::string>& made_up = in.fallbacks;
    // Five fallbacks: one for the boundary lines, one for Cell Volume, one for Face Flow read as
    // "Face Q", and one for each of the two lines read from its "<line> - Flow" series.
    ASSERT_EQ(made_up.size(), 5u);
    EXPECT_TRUE(any_holds(made_up, "Boundary lines: no boundary condition output"));
    EXPECT_TRUE(any_holds(made_up, "Cell Volume: absent; computed from the stage-storage tables"));
    EXPECT_TRUE(any_holds(made_up, "Face Flow: absent; read as \"Face Q\""));
    EXPECT_TRUE(any_holds(made_up, "inlet - Flow per Face: absent; read from \"inlet - Flow\""));
    EXPECT_TRUE(any_holds(made_up, "outlet - Flow per Face: absent; read from \"outlet - Flow\""));
    const std::vector<std::string> lines = report_lines(in);
    EXPECT_TRUE(any_holds(lines, "Start date-time: 1899-12-30 00:00:00"));
    // The "Face Q" shape, 13 by 5012, agrees with time_steps and faces above.
    EXPECT_TRUE(any_holds(lines, "13 x 5012 float32  (read as \"Face Q\""));
    EXPECT_TRUE(any_holds(lines, "Units: SI Units"));
    EXPECT_TRUE(any_holds(lines, "  channel: 2400 cells (converted)"));
    EXPECT_TRUE(any_holds(lines, "Boundary lines offered: inlet (area channel), outlet (area channel)"));
}

// Without an area name this file's check takes its first listed area; a given name selects that
// area, and a name not in the file is a problem with exit status 1.
TEST(PlanCheck, EveryAreaIsListedAndTheChosenOneChecked)
{
    const std::string path = test_data_file("BaldEagleDamBrk.p18.hdf");
    const PlanCheck first = check_plan(path);
    ASSERT_EQ(first.areas.size(), 2u);
    EXPECT_EQ(first.areas[0].name, "BaldEagleCr");
    EXPECT_EQ(first.areas[1].name, "Upper 2D Area");
    const PlanCheck upper = check_plan(path, "Upper 2D Area");
    EXPECT_EQ(upper.area, std::optional<std::string>("Upper 2D Area"));
    const std::vector<std::string> lines = report_lines(upper);
    EXPECT_TRUE(any_holds(lines, "2D flow area: Upper 2D Area"));
    EXPECT_TRUE(any_holds(lines, "  Upper 2D Area: "));
    const PlanCheck none = check_plan(path, "Lake");
    EXPECT_EQ(none.exit_status(), 1);
    EXPECT_TRUE(any_holds(none.problems, "no 2D flow area \"Lake\""));
}

// An area whose cells cannot be counted is listed with the reason, and
// what can be counted still is.
TEST(PlanCheck, AnAreasCountThatCannotBeReadIsShownWithItsReason)
{
    // No time series and an areas' table whose names are numbers: the area is still listed, with
    // its 4 cells counted and one reason for what could not be read.
    PlanParts parts;
    parts.flow_areas = false;
    parts.area_names_as_numbers = true;
    const std::string path = scratch_path("unreadable_areas.hdf");
    write_plan(path, parts);
    const PlanCheck in = check_plan(path);
    ASSERT_EQ(in.areas.size(), 1u);
    EXPECT_EQ(in.areas[0].cells, std::optional<std::size_t>(4));
    ASSERT_EQ(in.areas[0].unreadable.size(), 1u);
    EXPECT_NE(in.areas[0].unreadable[0].find("/Geometry/2D Flow Areas/Attributes"), std::string::npos);
    // The report line shows the count with ghost cells and the stored reason word for word in
    // parentheses.
    EXPECT_TRUE(any_holds(report_lines(in), "  Pond: 4 cells with the ghost cells (" + in.areas[0].unreadable[0] + ")"));
}

TEST(PlanCheck, BaldEagleHasNoSeriesToCheckButItsAreaAndTimesAreShown)
{
    // The file has areas and times but no time series output, so the check stops before listing
    // any dataset yet still reports the interval, start and area.
    const PlanCheck in = check_plan(test_data_file("BaldEagleDamBrk.p18.hdf"));
    EXPECT_EQ(in.exit_status(), 1);
    EXPECT_EQ(in.area, std::optional<std::string>("BaldEagleCr"));
    EXPECT_TRUE(in.datasets.empty());
    ASSERT_EQ(in.problems.size(), 1u);  // no time series at all, so no boundary output either
    EXPECT_NE(in.problems[0].find("Time series: the plan has no time series output"), std::string::npos);
    const std::vector<std::string> lines = report_lines(in);
    EXPECT_TRUE(any_holds(lines, "Output interval: 7200.0 s (\"2HOUR\")"));
    EXPECT_TRUE(any_holds(lines, "Start date-time: 1999-01-01 12:00:00"));
    EXPECT_TRUE(any_holds(lines, "2D flow area: BaldEagleCr"));
}

TEST(PlanCheck, UnopenableFileThrows)
{
    // A file that cannot be opened throws Error instead of returning a PlanCheck with problems,
    // unlike the geometry file above.
    EXPECT_THROW(check_plan(scratch_path("missing.hdf")), Error);
}

}  // namespace
}  // namespace vantrel
