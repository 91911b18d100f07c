// Real HEC-RAS files converted as they are: cell polygons from the plan's
// mesh, and a HEC-RAS 5.x plan (no "Cell Volume", "Face Q", per-line
// "- Flow" series, no top-level boundary output) end to end.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <variant>

#include "hecras/plan_access.h"
#include "cli/commands.h"
#include "convert/cell_layer_check.h"
#include "convert/cell_polygons.h"
#include "convert/run_driver.h"
#include "geometry/geometry.h"
#include "geometry/shapefile.h"
#include "hecras/area_set.h"
#include "hecras/dataset_reader.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_results.h"
#include "sample/sample_project.h"
#include "support/error.h"
#include "tests/captured_console.h"
#include "tests/convert/balance_fixtures.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using fixtures::CapturedConsole;

// VANTREL_TEST_DATA comes from the build; the real plans are in its "hecras" folder.
std::string data_file(const std::string& name) { return std::string(VANTREL_TEST_DATA) + "/hecras/" + name; }

fs::path fresh_folder(const std::string& name)
{
    // The folder has a fixed name under gtest's temporary folder, so it is removed first;
    // otherwise the absence checks could see a file from an earlier run.
    const fs::path dir = fs::path(::testing::TempDir()) / ("real_plans_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A geometry file has no plan information: the area alone is read.
PlanResults plan_area(const std::string& path, const std::string& area = {})
{
    // An empty area name lets read_flow_area pick the file's area (Muncie gives "2D Interior
    // Area"), and an unknown name throws.
    PlanResults plan = open_plan(path);
    read_flow_area(plan, area);
    return plan;
}

template <typename T>
std::vector<T> numbers(const AnyArray& array)
{
    // AnyArray is a variant of typed arrays; visit copies whichever one is held into T, converting
    // element by element.
    return std::visit([](const auto& a) { return std::vector<T>(a.data.begin(), a.data.end()); }, array);
}

TEST(CellPolygons, MuncieGivesOneValidPolygonPerRealCellWithThePlansCrs)
{
    const PlanResults plan = plan_area(data_file("Muncie.g05.hdf"));
    ASSERT_EQ(plan.area, "2D Interior Area");
    const GeometryTable cells = build_cell_polygons(plan);
    ASSERT_EQ(cells.row_count(), 5271u);

    const std::vector<double> surface = numbers<double>(read_cells_surface_area(plan));
    std::size_t ring_points = 0;
    for (std::size_t c = 0; c < cells.row_count(); ++c) {
        // CellIndex matches the row, so row c is cell c of the plan.
        ASSERT_EQ(cells.column("CellIndex").integer(c), static_cast<std::int64_t>(c));
        const Geometry& polygon = cells.geometry()[c];
        ASSERT_EQ(polygon.type(), GeometryType::Polygon) << c;
        EXPECT_EQ(invalidity(polygon), std::nullopt) << "cell " << c;
        // Cells along the perimeter too: their rings follow its bends through
        // the points of the curved faces.
        EXPECT_NEAR(area(polygon), surface[c], 1e-6 * surface[c]) << "cell " << c;
        // The count includes the ring's closing point.
        ring_points += polygon.coords().size();
    }
    // The curved faces' points are in the rings: more points than the real
    // cells' face points, each ring closed once.
    const std::vector<std::int64_t> corners =
        numbers<std::int64_t>(read_array(vantrel::file_of(plan), geometry_path(plan, kCellsFacePointIndexes)));
    // The face point indexes form one row of width entries per row of the surface area table, so
    // the ratio is the width.
    const std::size_t width = corners.size() / surface.size();
    // Only the first 5271 rows are real cells; negative entries fill the rows of cells with fewer
    // corners.
    const auto real_corners =
        std::count_if(corners.begin(), corners.begin() + static_cast<std::ptrdiff_t>(5271 * width),
                      [](std::int64_t p) { return p >= 0; });
    // Corners plus one closing point per ring is what straight faces alone would give, so a larger
    // count means curved faces' points were added.
    EXPECT_GT(ring_points, static_cast<std::size_t>(real_corners) + cells.row_count());

    ASSERT_TRUE(cells.crs().has_value());
    EXPECT_NE(cells.crs()->find("NAD_1983_StatePlane_Indiana_East_FIPS_1301_Feet"), std::string::npos);

    // Written and read back: every cell, its index and the CRS in the .prj.
    const fs::path dir = fresh_folder("muncie");
    CapturedConsole console;
    make_cell_shapefile(plan, (dir / "cells.shp").string());
    // The console names the count and the area.
    EXPECT_NE(console.text().find("Wrote 5271 cells of 2D flow area \"2D Interior Area\""), std::string::npos);
    ASSERT_TRUE(fs::exists(dir / "cells.prj"));
    const GeometryTable back = read_shapefile((dir / "cells.shp").string());
    ASSERT_EQ(back.row_count(), 5271u);
    // The last cell's index survives the round trip.
    EXPECT_EQ(back.column("CellIndex").integer(5270), 5270);
    ASSERT_TRUE(back.crs().has_value());
    EXPECT_NE(back.crs()->find("Indiana"), std::string::npos);
}

TEST(CellPolygons, TheChosenAreaOnly)
{
    const PlanResults small = plan_area(data_file("Muncie.g05.hdf"), "Perimeter_NW");
    // Perimeter_NW alone holds 519 cells.
    EXPECT_EQ(build_cell_polygons(small).row_count(), 519u);
    EXPECT_THROW(plan_area(data_file("Muncie.g05.hdf"), "Nowhere"), Error);
}

TEST(CellPolygons, CommandLineWritesTheChosenAreasCells)
{
    const fs::path dir = fresh_folder("cells_cli");
    const std::string muncie = data_file("Muncie.g05.hdf");
    const std::string out = (dir / "north west.shp").string();
    CapturedConsole console;
    // Exit code 0 on success; a blank in the output name does no harm.
    ASSERT_EQ(cli::cells_command({muncie, out, "--area", "Perimeter_NW"}), 0);
    const GeometryTable cells = read_shapefile(out);
    EXPECT_EQ(cells.row_count(), 519u);
    EXPECT_TRUE(cells.crs().has_value());
    // An unknown area returns 1 and writes nothing.
    EXPECT_EQ(cli::cells_command({muncie, (dir / "lake.shp").string(), "--area", "Lake"}), 1);
    EXPECT_FALSE(fs::exists(dir / "lake.shp"));
    // A missing output path, or "--area" without a name, returns 2.
    EXPECT_EQ(cli::cells_command({muncie}), 2);
    EXPECT_EQ(cli::cells_command({muncie, out, "--area"}), 2);
}

TEST(CellLayerCheck, ALayerOfAnotherMeshOrWithoutCellIndexIsToldAtOnce)
{
    const PlanResults backwater = plan_area(data_file("backwater_curve.p01.hdf"));
    const PlanResults muncie = plan_area(data_file("Muncie.g05.hdf"));
    const GeometryTable backwater_cells = build_cell_polygons(backwater);
    const GeometryTable muncie_cells = build_cell_polygons(muncie);
    // A layer fits its own plan.
    EXPECT_TRUE(cell_layer_problems(backwater_cells, "own.shp", backwater).empty());
    // Backwater's 2400 cells fit Muncie's 5643; Muncie's do not fit backwater's 2824.
    EXPECT_TRUE(cell_layer_problems(backwater_cells, "small.shp", muncie).empty());
    const auto other = cell_layer_problems(muncie_cells, "big.shp", backwater);
    ASSERT_EQ(other.size(), 1u);
    // The message names the layer, the index 5270 that is too large, the area and its cell count.
    EXPECT_NE(other[0].find("big.shp holds \"CellIndex\" 5270, but area \"channel\""), std::string::npos) << other[0];
    EXPECT_NE(other[0].find("has only 2824 cells"), std::string::npos) << other[0];

    // The same cells with the index column renamed.
    GeometryTable unnamed = backwater_cells;
    unnamed.rename_column("CellIndex", "Cell");
    const auto missing = cell_layer_problems(unnamed, "plain.shp", backwater);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].find("plain.shp has no field \"CellIndex\""), std::string::npos) << missing[0];
}

// The largest |net inflow - dV/dt| relative to the largest |dV/dt|.
double worst_relative_imbalance(const std::vector<std::vector<double>>& flows,
                                const std::vector<std::vector<double>>& volumes, double dt)
{
    const fixtures::Imbalance i = fixtures::imbalance_of(flows, volumes, dt);
    // When no volume changes, the absolute worst is returned, so a zero change is never divided
    // by.
    return i.largest_change > 0.0 ? i.worst / i.largest_change : i.worst;
}

// columns x rows rectangles over the cells' extent, along its longer side.
GeometryTable grid_over(const GeometryTable& cells, int columns, int rows)
{
    // Starts inverted, so the first cell's bounds replace it.
    Bounds b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const Geometry& g : cells.geometry()) {
        const Bounds e = bounds(g);
        b = {std::min(b.minx, e.minx), std::min(b.miny, e.miny), std::max(b.maxx, e.maxx), std::max(b.maxy, e.maxy)};
    }
    // A square extent counts as along x.
    const bool along_x = b.maxx - b.minx >= b.maxy - b.miny;
    const double margin = 1.0;
    // Widened by one unit on each side, so cells at the edge fall inside a rectangle.
    b = {b.minx - margin, b.miny - margin, b.maxx + margin, b.maxy + margin};
    std::vector<Geometry> rectangles;
    std::vector<std::int64_t> ids;
    // Columns lie along the longer side: for an extent 5000 wide and 800 high, 6 × 2 gives six
    // rectangles across x and two across y.
    const int nx = along_x ? columns : rows, ny = along_x ? rows : columns;
    const double dx = (b.maxx - b.minx) / nx, dy = (b.maxy - b.miny) / ny;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // Rectangles go row by row from the smallest y, and their ids start at 1 in that
            // order.
            const double x0 = b.minx + i * dx, y0 = b.miny + j * dy;
            // The ring goes up, across and down, that is clockwise.
            rectangles.push_back(make_polygon({{{x0, y0}, {x0, y0 + dy}, {x0 + dx, y0 + dy}, {x0 + dx, y0}}}));
            ids.push_back(static_cast<std::int64_t>(rectangles.size()));
        }
    GeometryTable grid(rectangles.size());
    grid.add_column(Column::integers("Id", std::move(ids)));
    grid.set_geometry(std::move(rectangles));
    // Same CRS as the cells, so the run overlays grid and cells in one system.
    grid.set_crs(cells.crs());
    return grid;
}

TEST(RealPlans, BackwaterCurveOfHecRas5ConvertsEndToEndAndBalances)
{
    const fs::path dir = fresh_folder("backwater");
    // Unlike plan_area, this reads the results too, boundary names and units included.
    const PlanResults plan = read_plan_results(data_file("backwater_curve.p01.hdf"));
    EXPECT_EQ(plan.boundary_names, (std::vector<std::string>{"inlet", "outlet"}));
    EXPECT_EQ(plan.boundary_source, BoundaryNameSource::LineRecords);
    EXPECT_EQ(plan.units, std::optional<std::string>("SI Units"));

    CapturedConsole console;
    const GeometryTable written = make_cell_shapefile(plan, (dir / "cells.shp").string());
    ASSERT_EQ(written.row_count(), 2400u);
    // A 6 × 2 grid; the volume table below expects 12 segments from it.
    const GeometryTable grid = grid_over(written, 6, 2);
    write_shapefile(grid, (dir / "grid.shp").string());

    RunSnapshot s;
    s.inputs.cell_layer_path = (dir / "cells.shp").string();
    s.inputs.wasp_grid_path = (dir / "grid.shp").string();
    // The layers are read back from the files just written.
    s.inputs.cell_layer = std::make_shared<const GeometryTable>(read_shapefile(*s.inputs.cell_layer_path));
    s.inputs.wasp_grid = std::make_shared<const GeometryTable>(read_shapefile(*s.inputs.wasp_grid_path));
    s.inputs.plan = plan;
    // The interval and start come from the plan itself.
    s.settings.output_interval_seconds = plan.output_interval_seconds;
    s.settings.start = plan.start;
    s.settings.outlet = {"outlet"};
    s.settings.output_folder = (dir / "output").string();
    fs::create_directories(*s.settings.output_folder);
    FaceHolders holders;
    // On failure the captured console is shown.
    ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete) << console.text();

    // One line for each thing the plan lacks, saying what stood in for it.
    for (const char* line :
         {"No \"Cell Volume\" in the plan: cell volumes computed from the stage-storage tables",
          "No \"Face Flow\" in the plan: face flows read from \"Face Q\"",
          "No boundary condition output group in the plan (HEC-RAS 5.x)",
          "Boundary condition line \"inlet\": no \"inlet - Flow per Face\"; using \"inlet - Flow\"",
          "Boundary condition line \"outlet\": no \"outlet - Flow per Face\"; using \"outlet - Flow\""})
        EXPECT_NE(console.text().find(line), std::string::npos) << line << "\n" << console.text();

    const fs::path out = dir / "output";
    const auto volumes = fixtures::csv_numbers(out / "SegmentVolume.csv");
    // One row per segment of the 12 rectangles.
    ASSERT_EQ(volumes.size(), 12u);
    ASSERT_EQ(volumes[0].size(), 14u);  // Segment and 13 steps
    // The water in the channel: volumes computed from the tables are positive.
    for (const auto& row : volumes)
        for (std::size_t t = 1; t < row.size(); ++t) EXPECT_GT(row[t], 0.0) << "segment " << row[0];
    const auto flows = fixtures::csv_numbers(out / "Flow Adjustment" / "adjusted flow.csv");
    ASSERT_FALSE(flows.empty());
    // 3600 is the step in seconds passed to the balance check.
    EXPECT_LT(worst_relative_imbalance(flows, volumes, 3600.0), 1e-6);
    EXPECT_TRUE(fs::exists(out / "WASP-Segments.shp"));
    // The conversion leaves no ".log" file in the output.
    EXPECT_FALSE(fs::exists(out / "Vantrel Log.log"));
}

// Cells written by `vantrel-cli cells` (with cells_options), a grid of
// columns x rows over them and a conversion of the plan at plan_path.
RunOutcome convert_with_own_cells(const std::string& plan_path, const fs::path& dir,
                                  const std::vector<std::string>& cells_options, const std::vector<std::string>& outlets,
                                  bool adjust, int columns, int rows, const std::string& area = {})
{
    // The case subfolder may not exist yet.
    fs::create_directories(dir);
    std::vector<std::string> args{plan_path, (dir / "cells.shp").string()};
    args.insert(args.end(), cells_options.begin(), cells_options.end());
    // EXPECT rather than ASSERT, because this helper returns a value; a failed command still
    // records a failure.
    EXPECT_EQ(cli::cells_command(args), 0);
    const GeometryTable cells = read_shapefile((dir / "cells.shp").string());
    // The grid is built over the cells as read back, in their CRS.
    write_shapefile(grid_over(cells, columns, rows), (dir / "grid.shp").string());

    // "all" goes as a one-element list, so every area is read; any other value, empty included,
    // names a single area.
    const PlanResults plan = area == "all" ? read_plan_results(plan_path, std::vector<std::string>{"all"})
                                           : read_plan_results(plan_path, area);
    RunSnapshot s;
    s.inputs.cell_layer_path = (dir / "cells.shp").string();
    s.inputs.wasp_grid_path = (dir / "grid.shp").string();
    // Reuses the cells read above instead of reading the file again.
    s.inputs.cell_layer = std::make_shared<const GeometryTable>(cells);
    s.inputs.wasp_grid = std::make_shared<const GeometryTable>(read_shapefile(*s.inputs.wasp_grid_path));
    s.inputs.plan = plan;
    s.settings.output_interval_seconds = plan.output_interval_seconds;
    s.settings.start = plan.start;
    s.settings.outlet = outlets;
    s.settings.output_folder = (dir / "output").string();
    // adjust sets whether the run adjusts flows; the balance tests that read "adjusted flow.csv"
    // pass true.
    s.adjust_flows = adjust;
    fs::create_directories(*s.settings.output_folder);
    FaceHolders holders;
    return run_conversion(s, holders);
}

TEST(RealPlans, HecRas50PlansWithoutFaceFlowConvertEndToEndAndBalance)
{
    struct Case {
        const char* name;
        const char* plan;
        std::vector<std::string> cells_options;
        std::vector<std::string> outlets;
        int columns, rows;
        std::vector<std::string> lines;  // console lines of what stood in
    };
    const Case cases[] = {
        {"hecras500", "test.p01.hdf", {"--prj", data_file("projection.prj")}, {"ds"}, 4, 2,
         {"Face Flow: absent; computed from Face Velocity and the face area tables (upwind water surface)",
          "Boundary condition line \"ds\": no /Geometry/Boundary Condition Lines; taken from \"ds - Flow\"",
          "No \"Simulation Start Time\" in the plan: the start read from the first date-time of \"Time Window\""}},
        {"hecras505", "temp.p01.hdf", {}, {"outlet"}, 3, 1,
         {"Face Flow: absent; computed from Face Velocity and the face area tables (upwind water surface)",
          "No \"Cell Volume\" in the plan: cell volumes computed from the stage-storage tables",
          "No \"Simulation Start Time\" in the plan: the start read from the first date-time of \"Time Window\""}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags every failure below with the case name.
        SCOPED_TRACE(c.name);
        const fs::path dir = fresh_folder(c.name);
        CapturedConsole console;
        ASSERT_EQ(convert_with_own_cells(data_file(c.plan), dir, c.cells_options, c.outlets, true, c.columns, c.rows),
                  RunOutcome::Complete)
            << console.text();
        for (const std::string& line : c.lines)
            EXPECT_NE(console.text().find(line), std::string::npos) << line << "\n" << console.text();
        const fs::path out = dir / "output";
        const auto volumes = fixtures::csv_numbers(out / "SegmentVolume.csv");
        ASSERT_FALSE(volumes.empty());
        const auto flows = fixtures::csv_numbers(out / "Flow Adjustment" / "adjusted flow.csv");
        ASSERT_FALSE(flows.empty());
        // The step is the plan's own output interval, read again and taken out of its optional.
        EXPECT_LT(worst_relative_imbalance(flows, volumes, *read_plan_results(data_file(c.plan)).output_interval_seconds),
                  1e-6);
    }
}

// The share of the water the flows leave unexplained, from the run's line.
double unexplained_percent(const std::string& console)
{
    const std::string said = "flows leave ";
    // Reads the number right after the phrase; stod stops at the first character that cannot
    // belong to it.
    const auto at = console.find(said);
    // Infinity makes the caller's limit fail when the line is missing.
    if (at == std::string::npos) return INFINITY;
    return std::stod(console.substr(at + said.size()));
}

TEST(RealPlans, AConnectionToAnAreaNotConvertedIsABoundaryThatCarriesItsWater)
{
    // Each area of the two-area plan alone, the adjustment off: before the
    // connection was read, its flows left about all the water unexplained.
    struct Case {
        const char* area;
        std::vector<std::string> outlets;
        const char* line;
    };
    const Case cases[] = {
        {"lower", {"lower_outflow"},
         "Connection \"upper_lower\" (\"upper\" to \"lower\"): a boundary of \"lower\", inflow (its net flow over the run "
         "enters the area)"},
        {"upper", {},
         "Connection \"upper_lower\" (\"upper\" to \"lower\"): a boundary of \"upper\", outlet (its net flow over the run "
         "leaves the area)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        const fs::path dir = fresh_folder(std::string("connection_") + c.area);
        CapturedConsole console;
        // Adjustment off, so the unexplained share is that of the flows as converted.
        ASSERT_EQ(convert_with_own_cells(data_file("baldeagle_multi2d.hdf"), dir, {"--area", c.area}, c.outlets, false,
                                         4, 2, c.area),
                  RunOutcome::Complete)
            << console.text();
        EXPECT_NE(console.text().find(c.line), std::string::npos) << console.text();
        // Under 5 percent of the water is left unexplained.
        EXPECT_LT(unexplained_percent(console.text()), 5.0) << console.text();
        // Neither single-area run prints this check line.
        EXPECT_EQ(console.text().find("Check: every boundary line is selected as an outlet"), std::string::npos);
    }
}

TEST(RealPlans, BothAreasConvertTogetherWithTheConnectionsFlowsBetweenSegments)
{
    const fs::path dir = fresh_folder("all_areas");
    const std::string plan = data_file("baldeagle_multi2d.hdf");
    CapturedConsole console;
    // A 6 × 3 grid over both areas.
    ASSERT_EQ(convert_with_own_cells(plan, dir, {"--area", "all"}, {"lower_outflow"}, false, 6, 3, "all"),
              RunOutcome::Complete)
        << console.text();
    // All 617 cells of both areas are written in one layer, and the console names both areas.
    EXPECT_NE(console.text().find("Wrote 617 cells of 2D flow areas \"lower\", \"upper\""), std::string::npos);
    EXPECT_NE(console.text().find("Connection \"upper_lower\" (\"upper\" to \"lower\"): flows between the segments of "
                                  "its cells in both areas"),
              std::string::npos)
        << console.text();
    // Not a boundary when both its areas are converted; each area's own lines are.
    EXPECT_EQ(console.text().find("a boundary of"), std::string::npos);
    // The two-area plan's boundary names are the areas' own lines; the connection is not among
    // them.
    EXPECT_EQ(read_plan_results(plan, std::vector<std::string>{"all"}).boundary_names,
              (std::vector<std::string>{"lower_outflow", "upper_inflow"}));
    EXPECT_LT(unexplained_percent(console.text()), 5.0) << console.text();

    // The cells carry their area; a run of both refuses a layer without it.
    const GeometryTable cells = read_shapefile((dir / "cells.shp").string());
    ASSERT_TRUE(cells.has_column("FlowArea"));
    // Row 0 belongs to lower and row 616 to upper.
    EXPECT_EQ(cells.column("FlowArea").text(0), "lower");
    EXPECT_EQ(cells.column("FlowArea").text(616), "upper");
    // Row 616 holds index 222, so CellIndex is not the row number of the layer.
    EXPECT_EQ(cells.column("CellIndex").integer(616), 222);
    GeometryTable without = cells;
    // Without FlowArea, a layer checked against both areas gets a single problem naming the
    // missing field.
    without.drop_column("FlowArea");
    const auto problems =
        cell_layer_problems(without, "cells.shp", read_plan_results(plan, std::vector<std::string>{"lower", "upper"}));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("has no field \"FlowArea\""), std::string::npos) << problems[0];
    // One area takes its own cells from a layer of both.
    EXPECT_TRUE(cell_layer_problems(cells, "cells.shp", read_plan_results(plan, "upper")).empty());
}

TEST(RealPlans, CellsOfAPlanWithoutProjectionGetNoPrjUnlessOneIsGiven)
{
    const fs::path dir = fresh_folder("no_projection");
    const std::string plan = data_file("test.p01.hdf");
    CapturedConsole console;
    // Without "--prj" the command still succeeds, writes no .prj and warns.
    ASSERT_EQ(cli::cells_command({plan, (dir / "bare.shp").string()}), 0);
    EXPECT_FALSE(fs::exists(dir / "bare.prj"));
    EXPECT_NE(console.text().find("without a coordinate reference system (.prj), which a run will need"),
              std::string::npos)
        << console.text();
    EXPECT_EQ(read_shapefile((dir / "bare.shp").string()).row_count(), 696u);  // no ghost cell among them

    ASSERT_EQ(cli::cells_command({plan, (dir / "placed.shp").string(), "--prj", data_file("projection.prj")}), 0);
    const GeometryTable placed = read_shapefile((dir / "placed.shp").string());
    ASSERT_TRUE(placed.crs().has_value());
    EXPECT_NE(placed.crs()->find("Indiana"), std::string::npos);
    // A .prj path that does not exist returns 1; "--prj" without a path returns 2.
    EXPECT_EQ(cli::cells_command({plan, (dir / "x.shp").string(), "--prj", (dir / "none.prj").string()}), 1);
    EXPECT_EQ(cli::cells_command({plan, (dir / "x.shp").string(), "--prj"}), 2);
}

// The flows of every segment pair at every step in a hydrodynamic file:
// segments and pairs, the pairs, then per step a line per segment and a
// flow per pair.
std::vector<double> pair_flows(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    // stoul stops at the first comma, so the first field gives the segment lines per step, and the
    // field after it gives the pair count.
    const std::size_t segments = std::stoul(line), pairs = std::stoul(line.substr(line.find(',') + 1));
    // Skips the pair lines.
    for (std::size_t k = 0; k < pairs; ++k) std::getline(in, line);
    std::vector<double> flows;
    // Each pass reads one step, first the segment lines and then one flow per pair; running out
    // while reading segment lines ends the loop.
    while (true) {
        for (std::size_t k = 0; k < segments; ++k)
            if (!std::getline(in, line)) return flows;
        for (std::size_t k = 0; k < pairs && std::getline(in, line); ++k) flows.push_back(std::stod(line));
    }
}

TEST(RealPlans, BackwaterWithoutFaceQGivesTheSegmentFlowsOfFaceQ)
{
    const fs::path dir = fresh_folder("backwater_rebuilt");
    // The channel area's time series group in the plan's results.
    const std::string output =
        "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/2D Flow Areas/channel/";
    CapturedConsole console;
    // The reference conversion, with Face Q present.
    ASSERT_EQ(convert_with_own_cells(data_file("backwater_curve.p01.hdf"), dir / "face_q", {}, {"outlet"}, false, 6, 2),
              RunOutcome::Complete);
    const std::vector<double> expected = pair_flows(dir / "face_q" / "output" / "Hydrodynamic.txt");
    ASSERT_FALSE(expected.empty());

    struct Case {
        const char* name;
        std::vector<std::string> removed;
    };
    // The first case deletes Face Q only, leaving Face WSEL; the second deletes both, so the flows
    // come from the upwind water surface.
    for (const Case& c : {Case{"face_wsel", {"Face Q"}}, Case{"upwind", {"Face Q", "Face WSEL"}}}) {
        SCOPED_TRACE(c.name);
        fs::create_directories(dir / c.name);
        const fs::path copy = dir / c.name / "plan.p01.hdf";
        // Each case works on its own copy, so the shared data file is never changed.
        fs::copy_file(data_file("backwater_curve.p01.hdf"), copy);
        // copy_file keeps the source's permissions; write access is added so HDF5 can open the
        // copy read-write.
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
        const hid_t file = H5Fopen(copy.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        // H5Ldelete returns a negative value on failure.
        for (const std::string& name : c.removed) EXPECT_GE(H5Ldelete(file, (output + name).c_str(), H5P_DEFAULT), 0);
        // Closed before the conversion opens the same file.
        H5Fclose(file);
        ASSERT_EQ(convert_with_own_cells(copy.string(), dir / c.name, {}, {"outlet"}, false, 6, 2), RunOutcome::Complete)
            << console.text();
        const std::vector<double> rebuilt = pair_flows(dir / c.name / "output" / "Hydrodynamic.txt");
        // The same number of pairs and steps as the reference.
        ASSERT_EQ(rebuilt.size(), expected.size());
        // A relative L1 difference: the sum of |rebuilt − expected| over the sum of |expected|.
        double difference = 0.0, total = 0.0;
        for (std::size_t k = 0; k < rebuilt.size(); ++k) {
            difference += std::abs(rebuilt[k] - expected[k]);
            total += std::abs(expected[k]);
        }
        // The figure is printed so it can be seen in the test output.
        std::printf("[ figure ] %s: total |segment flow rebuilt - Face Q| / total |Face Q| = %.6f\n", c.name,
                    difference / total);
        // Under 0.1 percent of the total flow.
        EXPECT_LT(difference / total, 1e-3);
    }
}

// The sample plan holds the whole mesh: its cells are the sample's own.
TEST(SamplePlan, CellsMadeFromThePlanAreTheSamplesCells)
{
    const fs::path dir = fresh_folder("sample_cells");
    // Writes the sample project, plan and cell shapefile among its files, into dir.
    const SampleProject sample = make_sample_project(dir.string());
    CapturedConsole console;
    ASSERT_EQ(cli::cells_command({sample.plan, (dir / "from plan.shp").string()}), 0) << console.text();
    const GeometryTable made = read_shapefile((dir / "from plan.shp").string());
    const GeometryTable own = read_shapefile(sample.cells_shapefile);
    ASSERT_EQ(made.row_count(), own.row_count());
    ASSERT_TRUE(made.crs().has_value());  // the plan records its projection
    for (std::size_t c = 0; c < own.row_count(); ++c) {
        // Rows are compared in order: the same index, a centroid within 1e-6 on each axis, and the
        // same area.
        ASSERT_EQ(made.column("CellIndex").integer(c), own.column("CellIndex").integer(c));
        // centroid returns a point geometry, whose single coordinate is compared.
        const Geometry a = centroid(made.geometry()[c]), b = centroid(own.geometry()[c]);
        EXPECT_NEAR(a.coords()[0].x, b.coords()[0].x, 1e-6) << c;
        EXPECT_NEAR(a.coords()[0].y, b.coords()[0].y, 1e-6) << c;
        EXPECT_NEAR(area(made.geometry()[c]), area(own.geometry()[c]), 1e-6) << c;
    }
}

// Written without "Face Flow", the sample converts from its velocities and
// still balances after the adjustment (its velocities are not made from the
// face areas, so its flows are not compared).
TEST(SamplePlan, WithoutFaceFlowConvertsAndBalances)
{
    const fs::path dir = fresh_folder("sample_no_face_flow");
    SampleOptions options;
    // The sample is written without "Face Flow", so the run must build flows from velocities.
    options.face_flow = false;
    const SampleProject sample = make_sample_project(dir.string(), options);
    const PlanResults plan = read_plan_results(sample.plan);
    RunSnapshot s;
    s.inputs.cell_layer_path = sample.cells_shapefile;
    s.inputs.wasp_grid_path = sample.wasp_shapefile;
    s.inputs.cell_layer = std::make_shared<const GeometryTable>(read_shapefile(sample.cells_shapefile));
    s.inputs.wasp_grid = std::make_shared<const GeometryTable>(read_shapefile(sample.wasp_shapefile));
    s.inputs.plan = plan;
    s.settings.output_interval_seconds = plan.output_interval_seconds;
    s.settings.start = plan.start;
    // The sample's own outlet line and output folder.
    s.settings.outlet = {kSampleOutletLine};
    s.settings.output_folder = (dir / kSampleOutputFolder).string();
    CapturedConsole console;
    FaceHolders holders;
    ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete) << console.text();
    EXPECT_NE(console.text().find("Face Flow: absent; computed from Face Velocity and the face area tables (upwind "
                                  "water surface)"),
              std::string::npos)
        << console.text();
    const fs::path out = dir / kSampleOutputFolder;
    const auto flows = fixtures::csv_numbers(out / "Flow Adjustment" / "adjusted flow.csv");
    ASSERT_FALSE(flows.empty());
    // 600 is the step in seconds passed to the balance check.
    EXPECT_LT(worst_relative_imbalance(flows, fixtures::csv_numbers(out / "SegmentVolume.csv"), 600.0), 1e-6);
}

}  // namespace
}  // namespace vantrel
