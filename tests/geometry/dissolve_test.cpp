#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "tests/geometry/geometry_fixtures.h"
#include "support/error.h"
#include "geometry/geos_support.h"
#include "geometry/spatial_ops.h"

namespace vantrel {
namespace {

using fixtures::box;

// Cells in cell order with the WASP number each was assigned (FID).
GeometryTable assigned_cells()
{
    GeometryTable t(5);
    t.add_column(Column::integers("CellIndex", {0, 1, 2, 3, 4}));
    Column note("Note", ColumnType::Text);
    for (const Value& v : {Value{}, Value{std::string("first")}, Value{std::string("second")}, Value{},
                           Value{std::string("alone")}})
        note.push_back(v);
    t.add_column(std::move(note));
    t.add_column(Column::integers("FID", {3, 3, 1, 3, 1}));
    // FID 3: two squares sharing an edge and one touching them at a corner only.
    // FID 1: two squares sharing an edge.
    t.add_column(Column::geometries({box(0, 0, 1, 1), box(1, 0, 2, 1), box(5, 0, 6, 1), box(2, 1, 3, 2), box(6, 0, 7, 1)}));
    t.set_crs("CRS-A");
    return t;
}

TEST(Dissolve, GroupsByAscendingKeyWithTheKeyAsLabelAndGeometryFirst)
{
    const GeometryTable d = dissolve(assigned_cells(), "FID");
    EXPECT_EQ(d.column_names(), (std::vector<std::string>{"geometry", "CellIndex", "Note"}));
    EXPECT_EQ(fixtures::label_keys(d), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(d.column("CellIndex").integer_values(), (std::vector<std::int64_t>{2, 0}));
    EXPECT_EQ(d.crs(), std::optional<std::string>("CRS-A"));

    EXPECT_EQ(d.geometry()[0].type(), GeometryType::Polygon);
    EXPECT_DOUBLE_EQ(area(d.geometry()[0]), 2.0);
    const Bounds b = bounds(d.geometry()[0]);
    EXPECT_EQ(b.minx, 5.0);
    EXPECT_EQ(b.maxx, 7.0);
}

TEST(Dissolve, FirstNonMissingValueComesFromALaterRow)
{
    const GeometryTable d = dissolve(assigned_cells(), "FID");
    // FID 3's first row has no Note: the second row's value is taken.
    EXPECT_EQ(d.column("Note").text(1), "first");
    EXPECT_EQ(d.column("Note").text(0), "second");

    GeometryTable all_missing(2);
    all_missing.add_column(Column::integers("k", {1, 1}));
    Column v("v", ColumnType::Real);
    v.push_back(std::monostate{});
    v.push_back(std::monostate{});
    all_missing.add_column(std::move(v));
    all_missing.add_column(Column::geometries({box(0, 0, 1, 1), Geometry{}}));
    const GeometryTable one = dissolve(all_missing, "k");
    EXPECT_TRUE(one.column("v").is_missing(0));
    EXPECT_EQ(one.geometry()[0].type(), GeometryType::Polygon);
}

TEST(Dissolve, CornerTouchGivesAMultiPolygonThatSplitsIntoRowsWithEqualAttributes)
{
    const GeometryTable d = dissolve(assigned_cells(), "FID");
    ASSERT_EQ(d.geometry()[1].type(), GeometryType::MultiPolygon);
    ASSERT_EQ(d.geometry()[1].part_count(), 2u);

    const GeometryTable split = split_multipart(d);
    EXPECT_EQ(split.column_names(), (std::vector<std::string>{"CellIndex", "Note", "geometry"}));
    const std::vector<RowLabel> labels = {RowLabel(LabelKey{std::int64_t{1}}, 0), RowLabel(LabelKey{std::int64_t{3}}, 0),
                                          RowLabel(LabelKey{std::int64_t{3}}, 1)};
    EXPECT_EQ(split.labels(), labels);
    EXPECT_EQ(split.column("CellIndex").integer_values(), (std::vector<std::int64_t>{2, 0, 0}));
    EXPECT_EQ(split.column("Note").text_values(), (std::vector<std::string>{"second", "first", "first"}));
    EXPECT_EQ(split.geometry()[0], d.geometry()[0]);
    std::vector<Geometry> pieces = {split.geometry()[1], split.geometry()[2]};
    EXPECT_EQ(pieces, parts(d.geometry()[1]));
    EXPECT_DOUBLE_EQ(area(pieces[0]) + area(pieces[1]), 3.0);
    EXPECT_EQ(split.crs(), d.crs());

    EXPECT_THROW(split_multipart(split), Error);
}

TEST(Dissolve, TextKeysBecomeTextLabelsAndMissingKeysJoinNoGroup)
{
    GeometryTable t(3);
    Column key("zone", ColumnType::Text);
    for (const Value& v : {Value{std::string("b")}, Value{}, Value{std::string("a")}}) key.push_back(v);
    t.add_column(std::move(key));
    t.add_column(Column::geometries({box(0, 0, 1, 1), box(1, 0, 2, 1), box(2, 0, 3, 1)}));
    const GeometryTable d = dissolve(t, "zone");
    ASSERT_EQ(d.row_count(), 2u);
    EXPECT_EQ(d.labels()[0], RowLabel(LabelKey{std::string("a")}));
    EXPECT_EQ(d.labels()[1], RowLabel(LabelKey{std::string("b")}));
    EXPECT_EQ(d.column_names(), (std::vector<std::string>{"geometry"}));
    EXPECT_THROW(dissolve(t, "geometry"), Error);
}

// Unions are computed on several threads at once; each must land on its own
// group, exactly as when that group is dissolved on its own.
TEST(Dissolve, ManyGroupsGiveTheSameUnionsAsEachGroupAlone)
{
    std::vector<Geometry> cells;
    std::vector<std::int64_t> groups;
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 12; ++j) {
            // Irregular vertical strips, so every group has its own shape.
            const double x = i + 0.25 * (j % 3);
            cells.push_back(box(x, j, x + 1.0, j + 1.0));
            groups.push_back((i * 7 + j / 4) % 23);
        }
    }
    GeometryTable table = fixtures::table_of(cells);
    table.add_column(Column::integers("FID", groups));
    const GeometryTable all = dissolve(table, "FID");
    ASSERT_EQ(all.row_count(), 23u);
    const std::vector<std::int64_t> keys = fixtures::label_keys(all);
    for (std::size_t g = 0; g < keys.size(); ++g) {
        SCOPED_TRACE(keys[g]);
        const GeometryTable alone =
            dissolve(select_rows(table, [&](std::size_t r) { return groups[r] == keys[g]; }), "FID");
        ASSERT_EQ(alone.row_count(), 1u);
        EXPECT_TRUE(alone.geometry()[0] == all.geometry()[g]);
    }
}

// A cell as a shapefile stores it: clockwise from its lower left corner.
Geometry clockwise_cell(Coord a, Coord b, Coord c, Coord d)
{
    return make_polygon({{a, d, c, b}});
}

// Cells of a lattice whose inner vertices are moved a little, every vertex
// shared by the cells around it.
std::vector<Geometry> lattice(int columns, int rows, double jitter, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> shift(-jitter, jitter);
    std::vector<std::vector<Coord>> at(columns + 1, std::vector<Coord>(rows + 1));
    for (int i = 0; i <= columns; ++i)
        for (int j = 0; j <= rows; ++j) {
            const bool inner = i > 0 && i < columns && j > 0 && j < rows;
            at[i][j] = {1000.0 + 20.0 * i + (inner ? shift(random) : 0.0), 5000.0 + 20.0 * j + (inner ? shift(random) : 0.0)};
        }
    std::vector<Geometry> cells;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            cells.push_back(clockwise_cell(at[i][j], at[i + 1][j], at[i + 1][j + 1], at[i][j + 1]));
    return cells;
}

// Triangles around one vertex, clockwise, whose outer corners lie alternately
// near and far: merging some of them leaves several edges at the centre.
std::vector<Geometry> fan(int cells, double far)
{
    const Coord centre{1000.0, 5000.0};
    std::vector<Coord> rim;
    for (int k = 0; k < cells; ++k) {
        const double angle = 2.0 * M_PI * k / cells;
        const double radius = k % 2 == 0 ? 10.0 : 10.0 + 10.0 * far;
        rim.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    }
    std::vector<Geometry> out;
    for (int k = 0; k < cells; ++k) out.push_back(make_polygon({{centre, rim[(k + 1) % cells], rim[k], centre}}));
    return out;
}

// The union of all the cells by GEOS's general union.
Geometry general_union(const std::vector<Geometry>& cells)
{
    const geos::Context& context = geos::thread_context();
    const GEOSContextHandle_t h = context.handle();
    std::vector<GEOSGeometry*> members;
    for (const Geometry& g : cells) members.push_back(geos::to_geos(context, g).release());
    const geos::GeometryPtr collection(
        GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, members.data(), static_cast<unsigned>(members.size())),
        geos::GeometryDeleter{h});
    const geos::GeometryPtr merged(GEOSUnaryUnion_r(h, collection.get()), geos::GeometryDeleter{h});
    return geos::from_geos(context, merged.get());
}

// Cells of one group are dissolved by cancelling shared edges when they form a
// clean coverage, and by the general union otherwise. Either way the result
// must be the general union's to the bit: same vertices, same first vertex,
// same direction, same order of parts, since segment shapefiles and the edge
// numbering built on them must not change.
TEST(Dissolve, EveryCoverageGivesExactlyTheGeneralUnion)
{
    std::vector<Geometry> shuffled = lattice(9, 7, 4.0, 3);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    std::vector<Geometry> with_gap = lattice(3, 3, 0.0, 1);
    with_gap.erase(with_gap.begin() + 4);  // the middle cell: a hole
    std::vector<Geometry> overlapping = lattice(4, 2, 0.0, 1);
    overlapping.push_back(clockwise_cell({1010, 5010}, {1030, 5010}, {1030, 5030}, {1010, 5030}));
    std::vector<Geometry> corner = lattice(2, 2, 0.0, 1);
    corner.push_back(clockwise_cell({1040, 5040}, {1060, 5040}, {1060, 5060}, {1040, 5060}));
    std::vector<Geometry> hanging = lattice(2, 2, 0.0, 1);  // a cell whose side holds a neighbour's vertex
    hanging.push_back(clockwise_cell({1040, 5000}, {1060, 5000}, {1060, 5040}, {1040, 5040}));
    std::vector<Geometry> apart = lattice(2, 2, 0.0, 1);
    for (const Geometry& g : lattice(3, 1, 0.0, 1)) {
        GeometryData moved = g.data();
        for (Coord& c : moved.coords) c.x += 200.0;
        apart.emplace_back(std::move(moved));
    }
    std::vector<Geometry> anticlockwise;
    for (int i = 0; i < 4; ++i) anticlockwise.push_back(fixtures::box(i, 0, i + 1, 1));
    std::vector<Geometry> ring_of_cells = lattice(5, 5, 2.0, 5);
    ring_of_cells.erase(ring_of_cells.begin() + 12);
    // Cells on the axes, some of whose vertices hold -0.0.
    std::vector<Geometry> negative_zero;
    for (Geometry g : lattice(4, 3, 0.0, 1)) {
        GeometryData moved = g.data();
        for (Coord& c : moved.coords) {
            c = {c.x - 1040.0, c.y - 5020.0};
            if (c.x == 0.0 && c.y > 0.0) c.x = -0.0;
            if (c.y == 0.0 && c.x < 0.0) c.y = -0.0;
        }
        negative_zero.emplace_back(std::move(moved));
    }

    const struct {
        std::string name;
        std::vector<Geometry> cells;
    } cases[] = {
        {"square grid", lattice(10, 10, 0.0, 1)},
        {"moved vertices", lattice(12, 9, 6.0, 2)},
        {"cells in no order", shuffled},
        {"a long strip", lattice(40, 1, 3.0, 4)},
        {"two cells", lattice(2, 1, 0.0, 1)},
        {"one cell", lattice(1, 1, 0.0, 1)},
        {"a gap", with_gap},
        {"a ring of cells", ring_of_cells},
        {"overlapping cells", overlapping},
        {"cells touching at a corner", corner},
        {"a vertex inside a side", hanging},
        {"two blocks apart", apart},
        {"anticlockwise cells", anticlockwise},
        {"vertices holding -0.0", negative_zero},
        {"a fan of 8 cells around one vertex", fan(8, 1.0)},
        {"a fan of 15 cells, three edges at its centre in a merge", fan(15, 3.0)},
        {"a fan of 23 cells, three edges at its centre in a merge", fan(23, 3.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryTable table = fixtures::table_of(c.cells);
        table.add_column(Column::integers("FID", std::vector<std::int64_t>(c.cells.size(), 7)));
        const GeometryTable dissolved = dissolve(table, "FID");
        ASSERT_EQ(dissolved.row_count(), 1u);
        const Geometry expected = general_union(c.cells);
        const Geometry& got = dissolved.geometry()[0];
        ASSERT_EQ(got.type(), expected.type());
        ASSERT_EQ(got.ring_ends(), expected.ring_ends());
        EXPECT_TRUE(got == expected);
        EXPECT_NEAR(area(got), area(expected), 1e-6 * area(expected));
    }
}

}  // namespace
}  // namespace vantrel
