// The check of a WASP grid against a mesh of unit-square cells, one case
// per thing that can be wrong with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "tests/captured_console.h"
#include "tests/geometry/geometry_fixtures.h"
#include "convert/grid_check.h"
#include "geometry/shapefile.h"
#include "support/error.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using fixtures::box;
using fixtures::CapturedConsole;

// 10 x 6 gives the 60 cells named in the "Grid check: 60 HEC-RAS cells" messages below.
constexpr int kColumns = 10;
constexpr int kRows = 6;

// kColumns x kRows unit cells, row by row from (0, 0); cell r has CellIndex r.
GeometryTable mesh()
{
    // Cells are pushed row by row, so cell j * kColumns + i is the unit square [i, i + 1] x [j, j
    // + 1], with centroid (i + 0.5, j + 0.5).
    std::vector<Geometry> cells;
    std::vector<std::int64_t> index;
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            cells.push_back(box(i, j, i + 1, j + 1));
            index.push_back(static_cast<std::int64_t>(index.size()));
        }
    GeometryTable t(cells.size());
    t.add_column(Column::integers("CellIndex", index));
    t.add_column(Column::geometries(std::move(cells)));
    // Mesh and grid get the same CRS, so the check compares them in one coordinate system.
    t.set_crs(fixtures::wkt_of("EPSG:32617"));
    return t;
}

// A polygon's WASP FID is its position in the vector. The second polygon is therefore FID 1 in the
// findings and messages.
GeometryTable grid_of(std::vector<Geometry> polygons)
{
    GeometryTable t = fixtures::table_of(std::move(polygons));
    t.set_crs(fixtures::wkt_of("EPSG:32617"));
    return t;
}

// An inflow line along the west edge (cells of column 0) and an outlet line
// along the east edge (cells of column 9); every face leads to a ghost cell.
BoundaryGeometry edge_lines()
{
    BoundaryGeometry b;
    b.line_names = {"Inflow", "Outlet"};
    for (int j = 0; j < kRows; ++j) {
        for (const auto& [line, column] : {std::pair{0, 0}, std::pair{1, kColumns - 1}}) {
            const auto face = static_cast<long long>(b.faces_cells.size());
            b.faces_cells.face.push_back(face);
            b.faces_cells.first_cell.push_back(j * kColumns + column);
            // 1000 + face lies beyond the 60 mesh cells, so each face's second cell is a ghost
            // cell.
            b.faces_cells.second_cell.push_back(1000 + face);
            b.faces.push_back({line, face});
        }
    }
    return b;
}

// No cell centroid sits between y = 2.9 and 3.1, since centroids lie at 2.5 and 3.5. The corridor
// therefore holds no cell, and the cells of columns 0-2 and 7-9 form two unconnected pieces.
Geometry dumbbell()
{
    // Two blocks of three columns joined by a corridor too thin to hold a centroid.
    return make_polygon({{{0, 0}, {3, 0}, {3, 2.9}, {7, 2.9}, {7, 0}, {10, 0}, {10, 6}, {7, 6}, {7, 3.1}, {3, 3.1},
                          {3, 6}, {0, 6}}});
}

// The hole [3, 6] x [2, 4] holds the six cells of columns 3-5 in rows 2-3. They belong to this
// polygon only if another polygon fills the hole.
Geometry frame()
{
    return make_polygon({{{0, 0}, {10, 0}, {10, 6}, {0, 6}}, {{3, 2}, {6, 2}, {6, 4}, {3, 4}}});
}

using Found = std::tuple<std::string, long long, long long>;  // problem, WASP FID, segment (-1: none)

// Findings become comparable tuples, with -1 standing for a finding that has no FID or no segment.
std::vector<Found> found(const GridCheck& check)
{
    std::vector<Found> out;
    for (const GridFinding& f : check.findings)
        out.emplace_back(f.problem, f.wasp_fid.value_or(-1), f.segment.value_or(-1));
    return out;
}

TEST(GridCheck, EachProblemWithItsFeatureAndVerdict)
{
    const GeometryTable cells = mesh();
    const BoundaryGeometry lines = edge_lines();
    // A grid starting at x = 1 leaves column 0 out, so each of the six rows' inflow-line cells
    // gives one boundary finding.
    const std::vector<Found> boundary_cells(kRows, Found{kProblemBoundaryCell, -1, -1});
    struct Case {
        const char* name;
        std::vector<Geometry> wasp;
        std::vector<Found> expected;
        bool run_can_go_ahead;
    };
    // The expected order puts the single "cells outside" finding before the per-cell boundary
    // findings.
    std::vector<Found> misses_line = {Found{kProblemCellsOutside, -1, -1}};
    misses_line.insert(misses_line.end(), boundary_cells.begin(), boundary_cells.end());
    const std::vector<Case> cases = {
        {"a sound grid", {box(0, 0, 5, 6), box(5, 0, 10, 6)}, {}, true},
        {"a polygon without cells",
         {box(0, 0, 5, 6), box(20, 20, 21, 21), box(5, 0, 10, 6)},
         {Found{kProblemNoCells, 1, -1}},
         true},
        {"a dumbbell in two parts",
         {dumbbell(), box(3, 0, 7, 6)},
         {Found{kProblemSplit, 0, 1}, Found{kProblemSplit, 0, 2}},
         true},
        {"a segment with a hole around another",
         {frame(), box(3, 2, 6, 4)},
         {Found{kProblemInteriorRing, 0, 1}},
         false},
        {"a segment with a hole around cells of no polygon",
         {frame()},
         {Found{kProblemInteriorRing, 0, 1}, Found{kProblemCellsOutside, -1, -1}},
         false},
        {"a grid that misses a boundary line's cells", {box(1, 0, 5, 6), box(5, 0, 10, 6)}, misses_line, false},
        {"a grid 50 km away",
         {box(50000, 0, 50005, 6), box(50005, 0, 50010, 6)},
         {Found{kProblemNoCells, 0, -1}, Found{kProblemNoCells, 1, -1}},
         false},
    };
    // The same mesh with its features in reverse order: the cells are known
    // by CellIndex, so the verdict, messages and pieces stay the same.
    std::vector<std::size_t> reversed(cells.row_count());
    // reversed[r] = 59 - r, so row 0 of reversed_cells is the cell with CellIndex 59.
    for (std::size_t r = 0; r < reversed.size(); ++r) reversed[r] = reversed.size() - 1 - r;
    const GeometryTable reversed_cells = take_rows(cells, reversed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GridCheck check = check_grid(cells, grid_of(c.wasp), &lines);
        EXPECT_EQ(found(check), c.expected);
        EXPECT_EQ(check.run_can_go_ahead(), c.run_can_go_ahead);
        const GridCheck from_reversed = check_grid(reversed_cells, grid_of(c.wasp), &lines);
        EXPECT_EQ(found(from_reversed), c.expected);
        EXPECT_EQ(from_reversed.messages, check.messages);
        ASSERT_EQ(from_reversed.findings.size(), check.findings.size());
        // Problem geometries must match piece for piece, not just in count, when the mesh rows
        // come in the other order.
        for (std::size_t f = 0; f < check.findings.size(); ++f)
            EXPECT_TRUE(from_reversed.findings[f].geometry == check.findings[f].geometry) << f;
    }
}

TEST(GridCheck, MessagesSayWhatIsWrongAndWhere)
{
    const GeometryTable cells = mesh();
    const BoundaryGeometry lines = edge_lines();

    // The box fills the frame's hole, so the ring surrounds another segment. That finding stops
    // the run.
    const GridCheck hole = check_grid(cells, grid_of({frame(), box(3, 2, 6, 4)}), &lines);
    EXPECT_EQ(hole.messages, (std::vector<std::string>{
                                 "Grid check: 60 HEC-RAS cells, 2 WASP polygons, 2 segments",
                                 "Segment 1 (WASP polygon FID 0) has an interior ring around segment 2: the run "
                                 "would stop"}));

    const GridCheck misses = check_grid(cells, grid_of({box(1, 0, 5, 6), box(5, 0, 10, 6)}), &lines);
    // Column 0 is six unit cells out of 60 units of area: 0.1, printed as "10.00 %".
    EXPECT_EQ(misses.cells_outside, 6u);
    EXPECT_DOUBLE_EQ(misses.area_share_outside, 0.1);
    EXPECT_EQ(misses.messages,
              (std::vector<std::string>{
                  "Grid check: 60 HEC-RAS cells, 2 WASP polygons, 2 segments",
                  "6 HEC-RAS cells lie in no WASP polygon (10.00 % of the mesh area): they take no part in the model",
                  "Boundary line \"Inflow\": HEC-RAS cells 0, 10, 20, 30, 40 and 50 beside its faces lie in no "
                  "segment: the run would fail"}));

    // With no boundary lines, boundary_checked is false and no boundary messages appear. The far
    // box (FID 0) holds no centroid and becomes no segment. The dumbbell's two pieces become
    // segments 1 and 2, and the middle box becomes segment 3.
    const GridCheck split = check_grid(cells, grid_of({box(20, 20, 21, 21), dumbbell(), box(3, 0, 7, 6)}), nullptr);
    EXPECT_FALSE(split.boundary_checked);
    EXPECT_EQ(split.messages, (std::vector<std::string>{
                                  "Grid check: 60 HEC-RAS cells, 3 WASP polygons, 3 segments",
                                  "WASP polygon FID 0 holds no HEC-RAS cell centroid: it becomes no segment",
                                  "WASP polygon FID 1: its cells fall apart into 2 pieces, which become segments 1 "
                                  "and 2"}));
}

TEST(GridCheck, LayerOfTheProblemFeatures)
{
    const GeometryTable cells = mesh();
    const BoundaryGeometry lines = edge_lines();
    const GridCheck check = check_grid(cells, grid_of({box(1, 0, 5, 6), box(40, 0, 41, 1), box(5, 0, 10, 6)}), &lines);
    const GeometryTable layer = grid_check_layer(check, cells.crs());
    EXPECT_EQ(layer.column_names(),
              (std::vector<std::string>{"WASP_FID", "Segment", "Problem", "Detail", "geometry"}));
    // One no-cells polygon, one merged shape for the cells outside, and one row per missing inflow
    // cell.
    ASSERT_EQ(layer.row_count(), 1u + 1u + kRows);
    EXPECT_EQ(layer.column("Problem").text(0), kProblemNoCells);
    EXPECT_EQ(layer.column("WASP_FID").integer(0), 1);
    EXPECT_EQ(layer.geometry()[0], box(40, 0, 41, 1));
    // The cells outside the grid as one shape: column 0.
    EXPECT_EQ(layer.column("Problem").text(1), kProblemCellsOutside);
    // The six column-0 cells are merged into one shape of area 6 whose east edge is x = 1.
    EXPECT_DOUBLE_EQ(area(layer.geometry()[1]), 6.0);
    EXPECT_EQ(bounds(layer.geometry()[1]).maxx, 1.0);
    EXPECT_TRUE(layer.column("WASP_FID").is_missing(1));
    // Each boundary cell outside the grid, with the line named.
    EXPECT_EQ(layer.column("Problem").text(2), kProblemBoundaryCell);
    EXPECT_EQ(layer.column("Detail").text(2), "Boundary line \"Inflow\": HEC-RAS cell 0 beside its faces lies in no segment");
    EXPECT_EQ(layer.geometry()[2], box(0, 0, 1, 1));
}

TEST(GridCheck, TheSnapshotCheckWritesItsLayer)
{
    // A fresh folder each run keeps an earlier run's "Grid Check.shp" from being read back.
    const fs::path dir = fs::path(::testing::TempDir()) / "grid_check_snapshot";
    fs::remove_all(dir);
    fs::create_directories(dir);
    RunSnapshot s;
    s.inputs.cell_layer = std::make_shared<const GeometryTable>(mesh());
    s.inputs.wasp_grid = std::make_shared<const GeometryTable>(grid_of({box(0, 0, 5, 6), box(30, 0, 31, 1), box(5, 0, 10, 6)}));
    s.settings.output_folder = dir.string();
    CapturedConsole console;
    // A polygon without cells still lets the run go ahead. With no plan file there are no boundary
    // lines, so that part is reported as not checked.
    EXPECT_TRUE(run_grid_check(s));
    const auto lines = console.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Grid check: the WASP grid is usable with these cells");
    EXPECT_NE(console.text().find("No HEC-RAS plan results file is open: the boundary lines are not checked"),
              std::string::npos);
    const GeometryTable layer = read_shapefile((dir / "Grid Check.shp").string());
    ASSERT_EQ(layer.row_count(), 1u);
    EXPECT_EQ(layer.column("Problem").text(0), kProblemNoCells);
    // The FID is read back from the shapefile as a number.
    EXPECT_EQ(layer.column("WASP_FID").number(0), 1.0);

    // A sound grid replaces the old layer with an empty one.
    s.inputs.wasp_grid = std::make_shared<const GeometryTable>(grid_of({box(0, 0, 10, 6)}));
    // Even an empty result is written over the earlier layer, so stale findings do not remain.
    EXPECT_TRUE(run_grid_check(s));
    EXPECT_EQ(read_shapefile((dir / "Grid Check.shp").string()).row_count(), 0u);

    // No output folder: an error, nothing written.
    s.settings.output_folder.reset();
    // Without an output folder there is nowhere to write the layer, so the check raises Error.
    EXPECT_THROW(run_grid_check(s), Error);
}

}  // namespace
}  // namespace vantrel
