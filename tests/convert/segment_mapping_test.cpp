// Segment mapping on tiny hand-made meshes of unit-square cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/captured_console.h"
#include "tests/failure_text.h"
#include "tests/geometry/geometry_fixtures.h"
#include "support/error.h"
#include "convert/segment_mapping.h"
#include "convert/segment_polygons.h"

namespace vantrel {
namespace {

using fixtures::box;

using fixtures::CapturedConsole;

// nx x ny unit cells, row by row from (0, 0); cell r has CellIndex r and a
// `Kind` text attribute "c<r>".
GeometryTable grid(int nx, int ny)
{
    std::vector<Geometry> cells;
    std::vector<std::int64_t> index;
    std::vector<std::string> kind;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            cells.push_back(box(i, j, i + 1, j + 1));
            index.push_back(static_cast<std::int64_t>(index.size()));
            kind.push_back("c" + std::to_string(index.back()));
        }
    GeometryTable t(cells.size());
    t.add_column(Column::integers("CellIndex", index));
    t.add_column(Column::texts("Kind", kind));
    t.add_column(Column::geometries(std::move(cells)));
    return t;
}

GeometryTable wasp_of(std::vector<Geometry> polygons)
{
    GeometryTable t(polygons.size());
    t.add_column(Column::geometries(std::move(polygons)));
    return t;
}

std::vector<long long> ints(const Column& c)
{
    std::vector<long long> out;
    for (std::size_t r = 0; r < c.size(); ++r) out.push_back(c.is_missing(r) ? -1 : static_cast<long long>(c.number(r)));
    return out;
}

TEST(SegmentMapping, TwoSegmentsSharingAnEdge)
{
    CapturedConsole console;
    // 3 x 2 cells; polygon 1 takes column 0, polygon 2 columns 1 and 2.
    const auto m = map_segments(grid(3, 2), wasp_of({box(0, 0, 1, 2), box(1, 0, 3, 2)}));
    ASSERT_TRUE(m);
    EXPECT_EQ(console.text(), "HECRAS Cells: 6 WASP Cells: 2\n");

    EXPECT_EQ(m->segment_layer.column_names(), (std::vector<std::string>{"CellIndex", "Kind", "Segment", "geometry", "Area"}));
    EXPECT_EQ(ints(m->segment_layer.column("Segment")), (std::vector<long long>{1, 2}));
    EXPECT_EQ(m->segment_layer.column("Kind").text(1), "c1");  // the first cell's attributes
    EXPECT_DOUBLE_EQ(m->segment_layer.column("Area").real(0), 2.0);
    EXPECT_DOUBLE_EQ(m->segment_layer.column("Area").real(1), 4.0);
    EXPECT_EQ(m->segment_layer.labels()[1], RowLabel(2));

    EXPECT_EQ(m->segment_cells.Segment, (std::vector<long long>{1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(m->segment_cells.CellIndex, (std::vector<long long>{0, 3, 1, 2, 4, 5}));

    EXPECT_EQ(m->edge_probes.column_names(), (std::vector<std::string>{"geometry", "OBJECTID", "CellIndex", "Segment"}));
    // Each probe on the shared edge x = 1 touches the cells on both sides,
    // the lower CellIndex first; an outer edge touches one cell.
    const auto objectid = ints(m->edge_probes.column("OBJECTID"));
    const auto cell = ints(m->edge_probes.column("CellIndex"));
    const auto segment = ints(m->edge_probes.column("Segment"));
    std::vector<std::vector<long long>> shared;
    for (std::size_t r = 0; r + 1 < cell.size(); ++r)
        if (objectid[r] == objectid[r + 1]) shared.push_back({cell[r], cell[r + 1], segment[r], segment[r + 1]});
    // The ring's starting vertex is the union's choice: compare as a set.
    std::sort(shared.begin(), shared.end());
    EXPECT_EQ(shared, (std::vector<std::vector<long long>>{{0, 1, 1, 2}, {3, 4, 1, 2}}));
    for (std::size_t r = 1; r < objectid.size(); ++r) EXPECT_LE(objectid[r - 1], objectid[r]);
}

TEST(SegmentMapping, CellLayerFieldsNamedFidOrAreaAreReplaced)
{
    CapturedConsole console;
    GeometryTable cells = grid(2, 1);
    cells.add_column(Column::reals("Area", {7.0, 7.0}));
    cells.add_column(Column::integers("FID", {40, 41}));
    const auto m = map_segments(cells, wasp_of({box(0, 0, 1, 1), box(1, 0, 2, 1)}));
    ASSERT_TRUE(m);
    // The layer's own `Area` keeps its place and holds the segment areas.
    EXPECT_EQ(m->segment_layer.column_names(), (std::vector<std::string>{"CellIndex", "Kind", "Area", "Segment", "geometry"}));
    EXPECT_DOUBLE_EQ(m->segment_layer.column("Area").real(0), 1.0);
    EXPECT_EQ(m->segment_cells.Segment, (std::vector<long long>{1, 2}));
}

TEST(SegmentMapping, PolygonsWithoutCellsCloseUpTheNumbers)
{
    CapturedConsole console;
    // Polygons 1..5 over a 4 x 1 row; polygon 2 lies off the mesh.
    const auto m = map_segments(grid(4, 1), wasp_of({box(0, 0, 1, 1), box(10, 10, 11, 11), box(1, 0, 2, 1),
                                                      box(2, 0, 3, 1), box(3, 0, 4, 1)}));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->segment_cells.Segment, (std::vector<long long>{1, 2, 3, 4}));
    EXPECT_EQ(m->segment_cells.CellIndex, (std::vector<long long>{0, 1, 2, 3}));
}

TEST(SegmentMapping, ACentroidOnACommonEdgeGoesToTheLowerPolygon)
{
    CapturedConsole console;
    // Polygons 3 and 5 share the line x = 0.5 through cell 0's centroid.
    const auto m = map_segments(grid(2, 1), wasp_of({box(20, 20, 21, 21), box(30, 30, 31, 31), box(0, 0, 0.5, 1),
                                                      box(40, 40, 41, 41), box(0.5, 0, 2, 1)}));
    ASSERT_TRUE(m);
    // Polygon 3 becomes segment 1 with cell 0; polygon 5 segment 2 with cell 1.
    EXPECT_EQ(m->segment_cells.CellIndex, (std::vector<long long>{0, 1}));
    EXPECT_EQ(m->segment_cells.Segment, (std::vector<long long>{1, 2}));
}

TEST(SegmentMapping, CornerTouchingCellGroupsBecomeConsecutiveSegments)
{
    CapturedConsole console;
    // A diagonal band holding the centroids of cells 0 and 3 of a 2 x 2 grid;
    // polygon 2 covers everything but gets only cells 1 and 2.
    const Geometry band = make_polygon({{{0.2, 0.2}, {0.8, 0.2}, {1.8, 1.2}, {1.8, 1.8}, {1.2, 1.8}, {0.2, 0.8}}});
    const auto m = map_segments(grid(2, 2), wasp_of({band, box(0, 0, 2, 2)}));
    ASSERT_TRUE(m);
    EXPECT_EQ(console.text(), "HECRAS Cells: 4 WASP Cells: 4\n");
    EXPECT_EQ(ints(m->segment_layer.column("Segment")), (std::vector<long long>{1, 2, 3, 4}));
    // Both parts of one polygon carry its first cell's attributes.
    EXPECT_EQ(m->segment_layer.column("Kind").text(0), "c0");
    EXPECT_EQ(m->segment_layer.column("Kind").text(1), "c0");
    EXPECT_EQ(m->segment_layer.column("Kind").text(2), "c1");
    EXPECT_EQ(m->segment_layer.column("Kind").text(3), "c1");
    for (std::size_t r = 0; r < 4; ++r) EXPECT_DOUBLE_EQ(m->segment_layer.column("Area").real(r), 1.0);
}

TEST(SegmentMapping, WaspNumberingIgnoresItsOwnSegmentAndCellIndexFields)
{
    CapturedConsole console;
    GeometryTable wasp = wasp_of({box(0, 0, 1, 1), box(1, 0, 2, 1)});
    wasp.add_column(Column::integers("CellIndex", {70, 80}));
    wasp.add_column(Column::integers("Segment", {9, 3}));
    const auto m = map_segments(grid(2, 1), wasp);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->segment_cells.Segment, (std::vector<long long>{1, 2}));
    EXPECT_EQ(m->segment_cells.CellIndex, (std::vector<long long>{0, 1}));
}

TEST(SegmentMapping, NoOverlapPrintsTheWarningAndGivesNoResult)
{
    CapturedConsole console;
    GeometryTable cells = grid(2, 1);
    cells.set_crs(std::string("LOCAL_CS[\"here\"]"));
    GeometryTable wasp = wasp_of({box(50, 50, 51, 51)});
    wasp.set_crs(cells.crs());
    EXPECT_FALSE(map_segments(cells, wasp));
    EXPECT_EQ(console.text(),
              "Warning: No spatial intersection found between WASP segments and HEC-RAS cells.\n"
              "This may indicate:\n"
              "1. Coordinate reference system (CRS) mismatch\n"
              "2. Non-overlapping geometries\n"
              "3. Invalid geometries\n"
              "WASP CRS: LOCAL_CS[\"here\"]\n"
              "HEC-RAS CRS: LOCAL_CS[\"here\"]\n");
}

TEST(SegmentMapping, BadCellLayersAndEnclosedSegmentsAreErrors)
{
    CapturedConsole console;
    GeometryTable no_index = grid(2, 1);
    no_index.drop_column("CellIndex");
    // Named with the fields the layer has, so the one holding the index can be found.
    EXPECT_EQ(fixtures::failure_text([&] { map_segments(no_index, wasp_of({box(0, 0, 2, 1)})); }),
              "The HEC-RAS cell layer has no CellIndex field; its fields are: Kind");
    no_index.drop_column("Kind");
    EXPECT_EQ(missing_cell_index_text(no_index), "has no CellIndex field; it has no fields");

    GeometryTable with_segment = grid(2, 1);
    with_segment.add_column(Column::integers("Segment", {1, 2}));
    EXPECT_THROW(map_segments(with_segment, wasp_of({box(0, 0, 2, 1)})), Error);

    // The middle cell of a 3 x 3 grid belongs to polygon 1; the ring around it
    // to polygon 2, whose segment then has a hole. The counts line comes first.
    EXPECT_THROW(map_segments(grid(3, 3), wasp_of({box(1, 1, 2, 2), box(0, 0, 3, 3)})), Error);
    EXPECT_EQ(console.text(), "HECRAS Cells: 9 WASP Cells: 2\n");
}

TEST(SegmentMapping, EdgesWithEqualBoundsGetOneProbe)
{
    CapturedConsole console;
    // Two triangles splitting the unit square along its diagonal, as cells and
    // as segments: the diagonal (0,0)-(1,1) appears once per direction, and
    // both directions share its bounds with no other edge.
    GeometryTable cells(2);
    cells.add_column(Column::integers("CellIndex", {0, 1}));
    cells.add_column(Column::geometries({make_polygon({{{0, 0}, {1, 0}, {1, 1}}}),
                                         make_polygon({{{0, 0}, {1, 1}, {0, 1}}})}));
    const auto m = map_segments(cells, wasp_of({make_polygon({{{0, 0}, {1, 0}, {1, 1}}}),
                                                make_polygon({{{0, 0}, {1, 1}, {0, 1}}})}));
    ASSERT_TRUE(m);
    const auto objectid = ints(m->edge_probes.column("OBJECTID"));
    // Edges 1..3 of the first ring, 4..6 of the second; the second's diagonal
    // repeats edge 3's bounds and gets no probe: numbers keep their gaps.
    std::vector<long long> distinct;
    for (long long id : objectid)
        if (distinct.empty() || distinct.back() != id) distinct.push_back(id);
    EXPECT_EQ(distinct.size(), 5u);
    EXPECT_EQ(distinct.back(), 6);
}

// A layer whose .dbf stores CellIndex as reals maps as one storing integers:
// the same segments, cells and probes, CellIndex values equal as numbers.
TEST(SegmentMapping, CellIndexStoredAsRealsMapsAsIntegers)
{
    CapturedConsole console;
    const GeometryTable cells = grid(6, 4);
    const GeometryTable wasp = wasp_of({box(0, 0, 2.5, 4), box(2.5, 0, 6, 2.2), box(2.5, 2.2, 6, 4)});
    const auto expected = map_segments(cells, wasp);
    ASSERT_TRUE(expected);

    GeometryTable with_reals = cells;
    with_reals.replace_column(Column::reals("CellIndex", std::vector<double>(cells.column("CellIndex").integer_values().begin(),
                                                                          cells.column("CellIndex").integer_values().end())));
    GeometryTable reordered_fields = cells;  // CellIndex last but for the geometry
    reordered_fields.drop_column("CellIndex");
    reordered_fields.insert_column(1, cells.column("CellIndex"));
    const struct {
        const char* name;
        GeometryTable cells;
    } cases[] = {{"CellIndex as reals", with_reals}, {"CellIndex after another field", reordered_fields}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = map_segments(c.cells, wasp);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->segment_cells.Segment, expected->segment_cells.Segment);
        EXPECT_EQ(m->segment_cells.CellIndex, expected->segment_cells.CellIndex);
        EXPECT_EQ(m->wasp_number, expected->wasp_number);
        EXPECT_TRUE(m->segment_layer.geometry() == expected->segment_layer.geometry());
        EXPECT_TRUE(m->edge_probes.geometry() == expected->edge_probes.geometry());
        for (const char* column : {"OBJECTID", "CellIndex", "Segment"})
            EXPECT_EQ(ints(m->edge_probes.column(column)), ints(expected->edge_probes.column(column))) << column;
    }
}

// A cell is known by its CellIndex, not by its feature's place in the layer:
// a layer sorted or filtered in a GIS maps as the layer written from the plan.
TEST(SegmentMapping, FeatureOrderAndGapsInTheNumbersChangeNothing)
{
    CapturedConsole console;
    const GeometryTable cells = grid(6, 4);
    const std::size_t n = cells.row_count();
    // Three segments meeting along x = 2.5 and y = 2.2, so that probes on the
    // shared edges touch a cell of each segment.
    const GeometryTable wasp = wasp_of({box(0, 0, 2.5, 4), box(2.5, 0, 6, 2.2), box(2.5, 2.2, 6, 4)});
    const auto expected = map_segments(cells, wasp);
    ASSERT_TRUE(expected);

    std::vector<std::size_t> reversed(n), shuffled(n), in_order(n);
    for (std::size_t r = 0; r < n; ++r) {
        reversed[r] = n - 1 - r;
        shuffled[r] = (7 * r + 5) % n;  // 7 and 24 share no factor: every row once
        in_order[r] = r;
    }
    const struct {
        const char* name;
        const std::vector<std::size_t>& rows;
        long long step;  // CellIndex = step x the cell's number in the plan
    } cases[] = {{"reversed", reversed, 1},
                 {"shuffled", shuffled, 1},
                 {"in order, numbers with gaps", in_order, 10},
                 {"shuffled, numbers with gaps", shuffled, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryTable layer = take_rows(cells, c.rows);
        std::vector<std::int64_t> numbers = layer.column("CellIndex").integer_values();
        for (auto& v : numbers) v *= c.step;
        layer.replace_column(Column::integers("CellIndex", numbers));
        const auto m = map_segments(layer, wasp);
        ASSERT_TRUE(m);
        const auto scaled = [&](std::vector<long long> v) {
            for (auto& x : v)
                if (x >= 0) x *= c.step;
            return v;
        };
        EXPECT_EQ(m->segment_cells.Segment, expected->segment_cells.Segment);
        EXPECT_EQ(m->segment_cells.CellIndex, scaled(expected->segment_cells.CellIndex));
        EXPECT_EQ(m->wasp_number, expected->wasp_number);
        // Segment polygons, areas and first-cell attributes as in cell order.
        EXPECT_TRUE(m->segment_layer.geometry() == expected->segment_layer.geometry());
        for (std::size_t r = 0; r < expected->segment_layer.row_count(); ++r) {
            EXPECT_DOUBLE_EQ(m->segment_layer.column("Area").real(r), expected->segment_layer.column("Area").real(r));
            EXPECT_EQ(m->segment_layer.column("Kind").text(r), expected->segment_layer.column("Kind").text(r));
        }
        // The same probes, each with the same cells and segments, lowest CellIndex first.
        EXPECT_TRUE(m->edge_probes.geometry() == expected->edge_probes.geometry());
        EXPECT_EQ(ints(m->edge_probes.column("OBJECTID")), ints(expected->edge_probes.column("OBJECTID")));
        EXPECT_EQ(ints(m->edge_probes.column("CellIndex")), scaled(ints(expected->edge_probes.column("CellIndex"))));
        EXPECT_EQ(ints(m->edge_probes.column("Segment")), ints(expected->edge_probes.column("Segment")));
    }
    // The probes did find shared edges: some probe touches two segments.
    const auto objectid = ints(expected->edge_probes.column("OBJECTID"));
    const auto segment = ints(expected->edge_probes.column("Segment"));
    bool shared = false;
    for (std::size_t r = 0; r + 1 < objectid.size(); ++r)
        shared = shared || (objectid[r] == objectid[r + 1] && segment[r] != segment[r + 1]);
    EXPECT_TRUE(shared);
}

// Each cell number goes once to the first polygon holding a centroid that
// carries it, whatever the numbers are: from 0, large, negative or repeated.
TEST(SegmentMapping, EachCellNumberIsAssignedOnceToTheFirstPolygon)
{
    // Polygon 1 holds the centroids of cells 0 and 1, polygon 2 those of 1, 2 and 3.
    const GeometryTable wasp = number_wasp_polygons(wasp_of({box(0, 0, 2, 1), box(1, 0, 4, 1)}));
    const struct {
        const char* name;
        std::vector<std::int64_t> cell_index;
        std::vector<long long> segment;
        std::vector<long long> assigned;
    } cases[] = {
        {"numbered from 0", {0, 1, 2, 3}, {1, 1, 2, 2}, {0, 1, 2, 3}},
        {"large numbers", {1000, 1001, 1002, 1003}, {1, 1, 2, 2}, {1000, 1001, 1002, 1003}},
        {"negative and repeated numbers", {-5, 7, 7, 2}, {1, 1, 2}, {-5, 7, 2}},
        {"small and large numbers repeated", {0, 5000, 0, 1}, {1, 1, 2}, {0, 5000, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryTable cells = grid(4, 1);
        cells.replace_column(Column::integers("CellIndex", c.cell_index));
        const GeometryTable centroids = cell_centroids(cells);
        PolygonOverlaps overlaps;
        const auto assignment = assign_cells(wasp, centroids, SpatialIndex(centroids), &overlaps);
        ASSERT_TRUE(assignment);
        EXPECT_EQ(assignment->column_names(), (std::vector<std::string>{"Segment", "CellIndex"}));
        EXPECT_EQ(ints(assignment->column("Segment")), c.segment);
        EXPECT_EQ(ints(assignment->column("CellIndex")), c.assigned);
        // Overlaps count centroids, whatever numbers their cells carry.
        EXPECT_EQ(overlaps.centroids, (std::vector<std::size_t>{2, 3}));
        EXPECT_EQ(overlaps.pairs, (std::vector<PolygonOverlap>{{1, 2, 1}}));
    }
}

// The mapping counts the centroids each WASP polygon meets and those two
// polygons share, from the matches it makes anyway.
TEST(SegmentMapping, PolygonsSharingCentroidsAreCounted)
{
    CapturedConsole console;
    const struct {
        const char* name;
        std::vector<Geometry> wasp;
        std::vector<std::size_t> centroids;
        std::vector<PolygonOverlap> pairs;
    } cases[] = {
        // 2 overlaps 1 on cell 1; 3 repeats 1 and gets nothing; 4 stands alone.
        {"overlap and duplicate",
         {box(0, 0, 2, 1), box(1, 0, 3, 1), box(0, 0, 2, 1), box(3, 0, 4, 1)},
         {2, 2, 2, 1},
         {{1, 2, 1}, {1, 3, 2}, {2, 3, 1}}},
        {"side by side", {box(0, 0, 2, 1), box(2, 0, 4, 1)}, {2, 2}, {}},
        // An edge through cell 0's centroid: it meets both.
        {"edge through a centroid", {box(0, 0, 0.5, 1), box(0.5, 0, 4, 1)}, {1, 4}, {{1, 2, 1}}},
        // Three polygons over cell 3: every pair shares it.
        {"three over one centroid",
         {box(3, 0, 4, 1), box(2, 0, 4, 1), box(0, 0, 4, 1)},
         {1, 2, 4},
         {{1, 2, 1}, {1, 3, 1}, {2, 3, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = map_segments(grid(4, 1), wasp_of(c.wasp));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->polygon_overlaps.centroids, c.centroids);
        EXPECT_EQ(m->polygon_overlaps.pairs, c.pairs);
    }
}

}  // namespace
}  // namespace vantrel
