// Plans written by HEC-RAS 5.0.0 to 5.0.6, as they come: the plan facts under
// their older names, an area without the areas' table, boundary lines known
// only from their series.
#include <gtest/gtest.h>

#include <algorithm>

#include "hecras/boundary_series.h"
#include "hecras/face_table.h"
#include "hecras/plan_check.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_file.h"
#include "hecras/plan_information.h"
#include "hecras/plan_results.h"
#include "tests/hecras/h5_fixture.h"

namespace vantrel {
namespace {

using fixtures::test_data_file;

// Each case reads a real older plan and checks the facts found under their older names, the real
// cell count, where the line names came from and which faces the lines cross, then that check_plan
// calls the plan ready while naming its fallbacks.
TEST(OlderPlans, FactsLinesAndRealCellsOfHecRas50Plans)
{
    // line_faces is the count read_boundary_face_list returns, and start is compared as
    // start_time_text formats it.
    struct Case {
        const char* file;
        double interval;
        const char* start;
        std::int64_t real_cells;
        std::vector<std::string> lines;
        BoundaryNameSource source;
        std::size_t line_faces;
    };
    const Case cases[] = {
        // 5.0.0: no areas' table, no boundary lines in the geometry.
        {"test.p01.hdf", 1800.0, "1899-12-30 00:00:00", 696, {"ds"}, BoundaryNameSource::FlowSeries, 10},
        // 5.0.5: the areas' table and the lines are there.
        {"temp.p01.hdf", 60.0, "2018-01-01 00:00:00", 46, {"inflow", "outlet"}, BoundaryNameSource::LineRecords, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const PlanResults plan = read_plan_results(test_data_file(c.file));
        // An ASSERT here ends the whole test, so a failure on the first file skips the second as
        // well.
        ASSERT_TRUE(plan.output_interval_seconds.has_value());
        EXPECT_EQ(*plan.output_interval_seconds, c.interval);
        ASSERT_TRUE(plan.start.has_value());
        EXPECT_EQ(start_time_text(*plan.start), c.start);
        // This count also splits the face cell indexes below: indexes under it are real cells,
        // indexes at or above it ghost cells.
        EXPECT_EQ(read_real_cell_count(plan), c.real_cells);
        EXPECT_EQ(plan.boundary_names, c.lines);
        EXPECT_EQ(plan.boundary_source, c.source);

        // Each line face lies between a real cell and a ghost cell.
        const FaceTable faces = read_face_table(plan);
        const std::vector<BoundaryFace> line_faces = read_boundary_face_list(plan);
        EXPECT_EQ(line_faces.size(), c.line_faces);
        for (const BoundaryFace& face : line_faces) {
            // The bound is asserted before indexing first_cell and second_cell, so a bad face
            // index stops the test instead of reading out of range.
            ASSERT_LT(static_cast<std::size_t>(face.face_index), faces.size());
            // With 696 real cells in the first file, each line face needs a first cell from 0 to
            // 695 and a second cell of 696 or more, real side first.
            EXPECT_LT(faces.first_cell[face.face_index], c.real_cells);
            EXPECT_GE(faces.second_cell[face.face_index], c.real_cells);
        }

        // Ready, and saying what stands in for what the plan lacks.
        const PlanCheck check = check_plan(test_data_file(c.file));
        EXPECT_TRUE(check.ready()) << check.problems.front();
        const std::vector<std::string> lines = report_lines(check);
        // The verdict is the last report line, and rfind at position 0 tests that it starts with
        // the prefix.
        const std::string& verdict = lines.back();
        EXPECT_EQ(verdict.rfind("Ready, with the fallbacks above for: ", 0), 0u) << verdict;
        // Each of these four is absent under its newer name in both files, so each must be named
        // in the verdict.
        for (const char* stand_in : {"Face Flow", "Cell Volume", "Base Output Interval", "Simulation Start Time"})
            EXPECT_NE(verdict.find(stand_in), std::string::npos) << stand_in << " in " << verdict;
        // The whole indented line must match, not just a fragment of it.
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "  - Face Flow: absent; computed from Face Velocity and the face area tables (upwind "
                            "water surface)"),
                  lines.end());
    }
}

// Builds a file holding only plan information texts and checks that the older "Output Interval"
// and the start part of "Time Window" are used only when the newer names are absent, and that
// neither is invented when no such text exists.
TEST(OlderPlans, ThePlanTextsFallBackOnlyWhenTheNewerOnesAreAbsent)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> attributes;
        std::optional<std::string> interval, start;
    };
    // In the second case both kinds are present and the newer texts win, "1HOUR" over "30MIN".
    const Case cases[] = {
        {{{"Output Interval", "30MIN"}, {"Time Window", "30Dec1899 00:00:00 to 30Dec1899 20:00:00"}},
         "30MIN", "30Dec1899 00:00:00"},
        {{{"Output Interval", "30MIN"},
          {"Base Output Interval", "1HOUR"},
          {"Time Window", "30Dec1899 00:00:00 to 30Dec1899 20:00:00"},
          {"Simulation Start Time", "01Jan2000 12:00:00"}},
         "1HOUR", "01Jan2000 12:00:00"},
        {{{"Plan Name", "x"}}, std::nullopt, std::nullopt},
    };
    int k = 0;
    for (const Case& c : cases) {
        // A counter gives each case its own scratch file, so no case sees another's attributes.
        const std::string path = fixtures::scratch_path("texts" + std::to_string(k++) + ".hdf");
        {
            // The inner block destroys the fixture, closing the file, before open_plan reads it.
            fixtures::H5Fixture file(path);
            file.group("/Plan Data/Plan Information");
            for (const auto& [name, text] : c.attributes) file.text_attribute("/Plan Data/Plan Information", name, text);
        }
        // The texts come back as the stored strings, before any parsing into seconds or a time.
        const PlanResults plan = open_plan(path);
        const PlanTimeTexts texts = read_plan_time_texts(*plan.file);
        EXPECT_EQ(texts.interval, c.interval) << path;
        EXPECT_EQ(texts.start, c.start) << path;
    }
}

}  // namespace
}  // namespace vantrel
