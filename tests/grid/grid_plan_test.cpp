// The grid made from real plans through `vantrel-cli grid`, then converted
// as a modeller would: every interior polygon must come out as a segment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "cli/commands.h"
#include "convert/run_driver.h"
#include "geometry/shapefile.h"
#include "hecras/plan_results.h"
#include "grid/grid_maker.h"
#include "settings/face_holders.h"
#include "support/progress.h"
#include "tests/captured_console.h"
#include "tests/temp_folder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using fixtures::CapturedConsole;

std::string data_file(const std::string& name) { return std::string(VANTREL_TEST_DATA) + "/hecras/" + name; }

// Reads the whole file in binary mode, so the test sees the exact bytes that were written and two
// outputs can be compared byte for byte.
std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator stop this line from being parsed as a
    // function declaration.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The run's final segments are the grid's interior polygons, numbered by
// their GridID: segment k is polygon k, whose area it keeps.
void expect_segments_are_the_interior_polygons(const fs::path& output, const GeometryTable& grid, std::size_t interior)
{
    const GeometryTable segments = read_shapefile((output / "WASP-Segments.shp").string());
    // The row count is asserted before the loop, so the loop never indexes a segment row that the
    // output lacks.
    ASSERT_EQ(segments.row_count(), interior);
    for (std::size_t r = 0; r < interior; ++r) {
        // Segment numbers start at 1 and rows start at 0, so row r must carry r + 1. This pairing
        // also depends on the grid listing its interior polygons before any boundary strip.
        EXPECT_EQ(segments.column("Segment").integer(r), static_cast<std::int64_t>(r) + 1);
        const double expected = area(grid.geometry()[r]);
        // The tolerance is relative to the expected area. For a polygon of 5000 square units the
        // allowed difference is 5e-6, so small and large polygons are held to the same precision.
        EXPECT_NEAR(area(segments.geometry()[r]), expected, 1e-9 * expected) << "segment " << r + 1;
    }
}

// Counts grid rows by their Kind text. A kind that never appears gets no key at all, which is why
// callers test count() before calling at().
std::map<std::string, std::size_t> kinds_of(const GeometryTable& grid)
{
    std::map<std::string, std::size_t> kinds;
    for (std::size_t r = 0; r < grid.row_count(); ++r) ++kinds[grid.column("Kind").text(r)];
    return kinds;
}

// Converts the plan with the cells and grid in dir; the run's outcome.
RunOutcome convert(const std::string& plan_path, const fs::path& dir, const std::vector<std::string>& outlets,
                   const std::string& area = "")
{
    // The area argument picks one 2D area of the plan; the empty default is passed on unchanged.
    const PlanResults plan = read_plan_results(plan_path, area);
    RunSnapshot s;
    s.inputs.cell_layer_path = (dir / "cells.shp").string();
    s.inputs.wasp_grid_path = (dir / "grid.shp").string();
    // The cell layer and grid are read back from the shapefiles the command line wrote, so the
    // conversion uses the same files a modeller would.
    s.inputs.cell_layer = std::make_shared<const GeometryTable>(read_shapefile(*s.inputs.cell_layer_path));
    s.inputs.wasp_grid = std::make_shared<const GeometryTable>(read_shapefile(*s.inputs.wasp_grid_path));
    s.inputs.plan = plan;
    // The output interval and start time are copied from the plan, so the run's timing matches the
    // plan results it reads.
    s.settings.output_interval_seconds = plan.output_interval_seconds;
    s.settings.start = plan.start;
    s.settings.outlet = outlets;
    s.settings.output_folder = (dir / "output").string();
    // The output folder is created before the run, which writes its segments shapefile there.
    fs::create_directories(*s.settings.output_folder);
    FaceHolders holders;
    return run_conversion(s, holders);
}

// For each requested segment count, cells and grid are made through the command line, the grid
// file's columns, kinds and row order are checked, and then the grid is converted.
TEST(GridFromPlan, BackwaterGridsConvertWithEveryInteriorSegmentKept)
{
    const std::string plan = data_file("backwater_curve.p01.hdf");
    for (const int segments : {10, 50, 200}) {
        SCOPED_TRACE(segments);
        // Each segment count gets a fresh folder, so files from an earlier count cannot be read by
        // a later one.
        fixtures::TempFolder dir;
        CapturedConsole console;
        ASSERT_EQ(cli::cells_command({plan, (dir.path() / "cells.shp").string()}), 0);
        ASSERT_EQ(cli::grid_command({plan, (dir.path() / "grid.shp").string(), "--segments", std::to_string(segments)}), 0)
            << console.text();
        EXPECT_NE(console.text().find("Grid check: the WASP grid is usable with these cells"), std::string::npos);
        const GeometryTable grid = read_shapefile((dir.path() / "grid.shp").string());
        EXPECT_EQ(grid.column_names(), (std::vector<std::string>{"GridID", "Kind", "Cells", "CellArea", "geometry"}));
        EXPECT_TRUE(grid.crs().has_value());
        const auto kinds = kinds_of(grid);
        // Because kinds_of leaves no key for an absent kind, a grid with no segments counts as
        // zero here instead of making at() throw.
        const std::size_t interior = kinds.count("segment") ? kinds.at("segment") : 0;
        // The partitioner may leave a part empty; it never makes more here.
        EXPECT_LE(interior, static_cast<std::size_t>(segments));
        // The lower bound uses integer division: 10 gives 9, 50 gives 45, and 200 gives 180.
        EXPECT_GE(interior, static_cast<std::size_t>(segments) * 9 / 10);
        EXPECT_EQ(kinds.count("boundary: inlet"), 1u);
        EXPECT_EQ(kinds.count("boundary: outlet"), 1u);
        std::size_t cells = 0;
        for (std::size_t r = 0; r < grid.row_count(); ++r) {
            EXPECT_EQ(grid.column("GridID").integer(r), static_cast<std::int64_t>(r) + 1);
            // Interior polygons first, then the strips.
            EXPECT_EQ(grid.column("Kind").text(r) == "segment", r < interior);
            EXPECT_EQ(grid.geometry()[r].type(), GeometryType::Polygon);
            EXPECT_EQ(grid.geometry()[r].ring_count(), 1u);
            cells += static_cast<std::size_t>(grid.column("Cells").integer(r));
        }
        // The Cells counts of all rows, strips included, must add up to 2400 for this plan.
        EXPECT_EQ(cells, 2400u);

        // The outlet named here is the line whose strip appears as "boundary: outlet" in the grid.
        ASSERT_EQ(convert(plan, dir.path(), {"outlet"}), RunOutcome::Complete) << console.text();
        expect_segments_are_the_interior_polygons(dir.path() / "output", grid, interior);
    }
}

TEST(GridFromPlan, EachAreaOfATwoAreaPlanMakesAGridThatConverts)
{
    // Each area alone, with the strips at its own boundary line and at the connection.
    const std::string plan = data_file("baldeagle_multi2d.hdf");
    struct Case {
        const char* area;
        const char* line;
        std::vector<std::string> outlets;
    };
    // The upper area is converted with no outlet at all, while the lower area names its own
    // outflow line as the outlet.
    for (const Case& c : {Case{"upper", "upper_inflow", {}}, Case{"lower", "lower_outflow", {"lower_outflow"}}})
        for (const int segments : {10, 50}) {
            SCOPED_TRACE(std::string(c.area) + " " + std::to_string(segments));
            fixtures::TempFolder dir;
            CapturedConsole console;
            ASSERT_EQ(cli::cells_command({plan, (dir.path() / "cells.shp").string(), "--area", c.area}), 0);
            ASSERT_EQ(cli::grid_command({plan, (dir.path() / "grid.shp").string(), "--area", c.area, "--segments",
                                         std::to_string(segments)}),
                      0)
                << console.text();
            EXPECT_NE(console.text().find("Grid check: the WASP grid is usable with these cells"), std::string::npos);
            const GeometryTable grid = read_shapefile((dir.path() / "grid.shp").string());
            const auto kinds = kinds_of(grid);
            ASSERT_EQ(kinds.count("segment"), 1u);
            const std::size_t interior = kinds.at("segment");
            // Unlike the backwater case, each area here must produce exactly the number of
            // segments asked for.
            EXPECT_EQ(interior, static_cast<std::size_t>(segments));
            EXPECT_EQ(kinds.count(std::string("boundary: ") + c.line), 1u);
            // The connection to the other area is a boundary of this one, with a strip of its own.
            EXPECT_EQ(kinds.count("boundary: upper_lower"), 1u);
            // The area is passed to read_plan_results, so only that area's results are converted
            // against its grid.
            ASSERT_EQ(convert(plan, dir.path(), c.outlets, c.area), RunOutcome::Complete) << console.text();
            expect_segments_are_the_interior_polygons(dir.path() / "output", grid, interior);
        }
}

// The same grid is written twice under different names with identical options, and every resulting
// file must match byte for byte.
TEST(GridFromPlan, TheSamePlanGivesTheSameFilesTwice)
{
    const std::string plan = data_file("backwater_curve.p01.hdf");
    fixtures::TempFolder dir;
    CapturedConsole console;
    for (const char* name : {"first.shp", "second.shp"})
        ASSERT_EQ(cli::grid_command({plan, (dir.path() / name).string(), "--segments", "40", "--channel-depth", "2.15"}), 0)
            << console.text();
    // All four shapefile parts are compared, the projection file included.
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"}) {
        SCOPED_TRACE(ext);
        const std::string first = bytes_of(dir.path() / (std::string("first") + ext));
        // Checking that the file is non-empty stops two missing files from comparing equal as two
        // empty strings.
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first, bytes_of(dir.path() / (std::string("second") + ext)));
    }
}

TEST(GridFromPlan, ChannelAndRegularGridsOfBackwaterConvert)
{
    const std::string plan = data_file("backwater_curve.p01.hdf");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        {"channel", {"--segments", "30", "--channel-depth", "2.15"}, {"channel", "floodplain"}},
        {"channel segments", {"--segments", "30", "--channel-depth", "2.15", "--channel-segments", "5"}, {"channel", "floodplain"}},
        {"cell count", {"--cell-count", "100"}, {"segment"}},
        {"squares", {"--size", "100"}, {"segment"}},
        {"hexagons", {"--size", "100", "--shape", "hexagon"}, {"segment"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempFolder dir;
        CapturedConsole console;
        ASSERT_EQ(cli::cells_command({plan, (dir.path() / "cells.shp").string()}), 0);
        std::vector<std::string> args{plan, (dir.path() / "grid.shp").string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(cli::grid_command(args), 0) << console.text();
        const GeometryTable grid = read_shapefile((dir.path() / "grid.shp").string());
        const auto kinds = kinds_of(grid);
        // In the channel cases both channel and floodplain polygons are interior, so both counts
        // are added to the expected segment total.
        std::size_t interior = 0;
        for (const std::string& kind : c.kinds) {
            ASSERT_EQ(kinds.count(kind), 1u) << kind << "\n" << console.text();
            interior += kinds.at(kind);
        }
        // The backwater grid covers 2400 cells, so --cell-count 100 allows at most 2400 / 100 = 24
        // interior polygons.
        if (c.options[0] == "--cell-count") { EXPECT_LE(interior, 24u); }
        // Only the "channel segments" case passes more than four options (it passes six), so only
        // that case checks for the five channel polygons it asks for.
        if (c.options.size() > 4) { EXPECT_EQ(kinds.at("channel"), 5u); }
        ASSERT_EQ(convert(plan, dir.path(), {"outlet"}), RunOutcome::Complete) << console.text();
        expect_segments_are_the_interior_polygons(dir.path() / "output", grid, interior);
    }
}

TEST(GridFromPlan, ACancelStopsTheGridBeforeItIsWritten)
{
    fixtures::TempFolder dir;
    CapturedConsole console;
    GridRequest request;
    request.plan = data_file("backwater_curve.p01.hdf");
    request.output = (dir.path() / "grid.shp").string();
    request.options.segments = 10;
    request.options.channel_depth = 2.15;
    // The cancel is requested before the call, so make_grid_file must stop with Cancelled and not
    // finish the grid.
    request_cancel();
    EXPECT_THROW(make_grid_file(request), Cancelled);
    // The cancel is cleared right after the throw is checked, so the request does not carry over
    // into the checks or tests that follow.
    clear_cancel();
    EXPECT_FALSE(fs::exists(dir.path() / "grid.shp"));
    // No "Wrote" message may appear in the console, matching the missing file checked just above.
    EXPECT_EQ(console.text().find("Wrote"), std::string::npos);
}

TEST(GridFromPlan, WrongCommandLinesAreRefusedWithStatus2)
{
    const std::string plan = data_file("backwater_curve.p01.hdf");
    const std::vector<std::vector<std::string>> cases{
        {plan, "g.shp"},
        {plan, "g.shp", "--segments", "10", "--size", "100"},
        {plan, "g.shp", "--segments", "0"},
        {plan, "g.shp", "--segments", "ten"},
        {plan, "g.shp", "--cell-count", "-3"},
        {plan, "g.shp", "--size", "100", "--channel-depth", "2.15"},
        {plan, "g.shp", "--size", "100", "--shape", "circle"},
        {plan, "g.shp", "--segments", "10", "--shape", "hexagon"},
        {plan, "g.shp", "--segments", "10", "--channel-segments", "2"},
        {plan, "g.shp", "--segments", "10", "--channel-depth", "-1"},
        {plan, "--segments", "10"},
    };
    for (const auto& args : cases) {
        // Each case is labelled by its third and last arguments; a case with only two arguments is
        // labelled "two".
        SCOPED_TRACE(args.size() > 2 ? args[2] + " " + args.back() : "two");
        testing::internal::CaptureStderr();
        EXPECT_EQ(cli::grid_command(args), 2);
        // Every refused command line must also print the grid usage text to standard error.
        EXPECT_NE(testing::internal::GetCapturedStderr().find("usage: vantrel-cli grid"), std::string::npos);
    }
}

TEST(GridFromPlan, AnAreaThePlanDoesNotHoldFailsWithStatus1)
{
    fixtures::TempFolder dir;
    testing::internal::CaptureStderr();
    // The command line itself is valid, so this failure is reported with status 1 rather than the
    // usage status 2.
    EXPECT_EQ(cli::grid_command({data_file("backwater_curve.p01.hdf"), (dir.path() / "g.shp").string(), "--segments",
                                 "5", "--area", "no such area"}),
              1);
    // The error text must repeat the unknown area's name.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no such area"), std::string::npos);
    // The failure happens before anything is written, so no grid file is left behind.
    EXPECT_FALSE(fs::exists(dir.path() / "g.shp"));
}

}  // namespace
}  // namespace vantrel
