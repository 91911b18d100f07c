/*
 * Tests spatial_join and SpatialIndex. It covers predicates on shared edges, corners and
 * interiors, the order and labels of output rows, and the naming and typing of both tables'
 * columns. It also covers left joins without matches and the refusal of a foreign index or a
 * reserved column. Against every_row_tried, which calls GEOS on each row in turn, it checks that
 * the index finds exactly the GEOS matches for random mixed geometries. Output rows follow the
 * left table, and index_right holds the label of the matched right row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "tests/geometry/geometry_fixtures.h"
#include "support/error.h"
#include "geometry/geos_support.h"
#include "geometry/spatial_ops.h"

namespace vantrel {
namespace {

using fixtures::box;
using fixtures::label_keys;
using fixtures::point;
using fixtures::table_of;

// index_right values, -1 for missing.
std::vector<std::int64_t> index_right(const GeometryTable& t)
{
    const Column& c = t.column(kIndexRight);
    std::vector<std::int64_t> out;
    // Missing entries become -1, which no label in these tests takes, so expected vectors can list
    // them inline.
    for (std::size_t r = 0; r < c.size(); ++r) out.push_back(c.is_missing(r) ? -1 : c.integer(r));
    return out;
}

// Two unit squares side by side, sharing the edge x = 1.
GeometryTable two_squares() { return table_of({box(0, 0, 1, 1), box(1, 0, 2, 1)}); }

TEST(SpatialJoin, PredicatesOnSharedEdgesInteriorsAndOutside)
{
    // Each case lists the left label and index_right for each output row, so a left row matching
    // two right rows appears twice: the point at (1, 0.5) gives labels {0, 0} and index_right {0,
    // 1}.
    const struct {
        const char* name;
        GeometryTable left;
        GeometryTable right;
        JoinKind kind;
        Predicate predicate;
        std::vector<std::int64_t> left_labels;
        std::vector<std::int64_t> index_right;
    } cases[] = {
        {"point on the shared edge intersects both squares", table_of({point(1, 0.5)}), two_squares(),
         JoinKind::Inner, Predicate::Intersects, {0, 0}, {0, 1}},
        {"both squares intersect the point on their edge", two_squares(), table_of({point(1, 0.5)}), JoinKind::Inner,
         Predicate::Intersects, {0, 1}, {0, 0}},
        {"neither square contains the point on their edge", two_squares(), table_of({point(1, 0.5)}),
         JoinKind::Inner, Predicate::Contains, {}, {}},
        {"a square contains an interior point only", two_squares(), table_of({point(0.5, 0.5), point(1.5, 0.5)}),
         JoinKind::Inner, Predicate::Contains, {0, 1}, {0, 1}},
        {"a corner touch intersects", table_of({box(1, 1, 2, 2)}), two_squares(), JoinKind::Inner,
         Predicate::Intersects, {0, 0}, {0, 1}},
        {"a point contains nothing bigger", table_of({point(0.5, 0.5)}), two_squares(), JoinKind::Left,
         Predicate::Contains, {0}, {-1}},
        {"overlapping bounding boxes are not enough", table_of({make_line({{0, 2}, {3, 1.5}})}), two_squares(),
         JoinKind::Inner, Predicate::Intersects, {}, {}},
        {"empty geometries never match", table_of({Geometry{}, point(0.5, 0.5)}), table_of({Geometry{}, box(0, 0, 1, 1)}),
         JoinKind::Left, Predicate::Intersects, {0, 1}, {-1, 1}},
    };
    // In the empty-geometry case, the empty left row stays with index_right -1, and the point
    // matches only right row 1, because the empty right row matches nothing.
    for (const auto& c : cases) {
        const GeometryTable joined = spatial_join(c.left, c.right, c.kind, c.predicate);
        EXPECT_EQ(label_keys(joined), c.left_labels) << c.name;
        EXPECT_EQ(index_right(joined), c.index_right) << c.name;
    }
}

TEST(SpatialJoin, OneLeftRowMatchesThreeRightRowsInAscendingPosition)
{
    // Right labels fall as positions rise, so position order and label order differ.
    GeometryTable points(std::vector<RowLabel>{40, 30, 20, 10, 0});
    points.add_column(Column::texts("name", {"p0", "p1", "p2", "p3", "p4"}));
    points.add_column(Column::geometries({point(5, 5), point(0.9, 0.9), point(0.1, 0.5), point(5, 5.5), point(0.5, 0.1)}));
    GeometryTable polygons(std::vector<RowLabel>{7, 8});
    polygons.add_column(Column::geometries({box(0, 0, 1, 1), box(4, 4, 6, 6)}));

    // Polygon 7 contains p1, p2 and p4 at positions 1, 2 and 4, and polygon 8 contains p0 and p3.
    // Matches come in ascending right position, so index_right reads 30, 20, 0 rather than sorted
    // labels.
    const GeometryTable joined = spatial_join(polygons, points, JoinKind::Inner, Predicate::Contains);
    EXPECT_EQ(label_keys(joined), (std::vector<std::int64_t>{7, 7, 7, 8, 8}));
    EXPECT_EQ(index_right(joined), (std::vector<std::int64_t>{30, 20, 0, 40, 10}));
    EXPECT_EQ(joined.column("name").text_values(), (std::vector<std::string>{"p1", "p2", "p4", "p0", "p3"}));
    // Each output row keeps its left geometry, and row 2 is the third match of polygon 7.
    EXPECT_EQ(joined.geometry()[2], box(0, 0, 1, 1));
}

GeometryTable cells_with(const std::vector<Geometry>& geometries)
{
    GeometryTable t = table_of(geometries);
    std::vector<std::int64_t> index;
    // CellIndex starts at 100 so its values differ from both positions and labels.
    for (std::size_t i = 0; i < geometries.size(); ++i) index.push_back(static_cast<std::int64_t>(i) + 100);
    // Inserting at position 0 puts CellIndex before the geometry column, which sets the output
    // column order checked below.
    t.insert_column(0, Column::integers("CellIndex", index));
    t.add_column(Column::reals("Depth", std::vector<double>(geometries.size(), 1.5)));
    return t;
}

TEST(SpatialJoin, ColumnsOfBothSidesWithEndingsOnlyForSharedNames)
{
    GeometryTable wasp = two_squares();
    wasp.insert_column(0, Column::integers("CellIndex", {1, 2}));
    wasp.add_column(Column::texts("Name", {"west", "east"}));
    wasp.set_crs("CRS-A");
    const GeometryTable centroids = cells_with({point(1.5, 0.5), point(0.5, 0.5)});

    // CellIndex is on both sides and gets _left and _right, while Name and Depth keep their names.
    // The left columns come first, then index_right, then the right columns without their
    // geometry.
    const GeometryTable joined = spatial_join(wasp, centroids, JoinKind::Inner, Predicate::Intersects);
    EXPECT_EQ(joined.column_names(), (std::vector<std::string>{"CellIndex_left", "geometry", "Name", "index_right",
                                                                "CellIndex_right", "Depth"}));
    EXPECT_EQ(joined.column("CellIndex_left").integer_values(), (std::vector<std::int64_t>{1, 2}));
    // The west square contains (0.5, 0.5), the second centroid with CellIndex 101, and the east
    // square contains the first, 100.
    EXPECT_EQ(joined.column("CellIndex_right").integer_values(), (std::vector<std::int64_t>{101, 100}));
    EXPECT_EQ(joined.column("Name").text_values(), (std::vector<std::string>{"west", "east"}));
    // The result takes the left table's CRS.
    EXPECT_EQ(joined.crs(), std::optional<std::string>("CRS-A"));
}

TEST(SpatialJoin, EmptyLeftTableStillHasEveryOutputColumn)
{
    // cells_with({}) gives zero rows but still has CellIndex, geometry and Depth columns.
    GeometryTable empty = cells_with({});
    empty.add_column(Column::texts("Tag", {}));
    const GeometryTable joined = spatial_join(empty, cells_with({point(0, 0)}), JoinKind::Left, Predicate::Intersects);
    EXPECT_EQ(joined.row_count(), 0u);
    // Depth is on both sides here, so it is suffixed too, and every column exists although no row
    // does.
    EXPECT_EQ(joined.column_names(), (std::vector<std::string>{"CellIndex_left", "geometry", "Depth_left", "Tag",
                                                                "index_right", "CellIndex_right", "Depth_right"}));
}

TEST(SpatialJoin, LeftJoinWithoutMatchesKeepsEveryLeftRowWithMissingRightValues)
{
    GeometryTable probes(std::vector<RowLabel>{3, 1});
    probes.add_column(Column::geometries({point(10, 10), point(-5, 0)}));
    probes.add_column(Column::integers("name", {1, 2}));
    // Neither probe touches the unit box, so both left rows stay, in left order 3 then 1.
    const GeometryTable joined = spatial_join(probes, cells_with({box(0, 0, 1, 1)}), JoinKind::Left, Predicate::Intersects);

    EXPECT_EQ(label_keys(joined), (std::vector<std::int64_t>{3, 1}));
    EXPECT_EQ(joined.column("name").integer_values(), (std::vector<std::int64_t>{1, 2}));
    for (const char* name : {kIndexRight, "CellIndex", "Depth"}) {
        const Column& c = joined.column(name);
        EXPECT_TRUE(c.is_missing(0) && c.is_missing(1)) << name;
    }
    // Integer columns stay integer columns, so their values still compare as integers.
    EXPECT_EQ(joined.column("CellIndex").type(), ColumnType::Integer);
    EXPECT_EQ(joined.column(kIndexRight).type(), ColumnType::Integer);
}

TEST(SpatialJoin, PairLabelsOnTheRightArriveAsText)
{
    GeometryTable right = table_of({box(0, 0, 1, 1)});
    // A label of two keys, 4 and 1, is not a single integer, so index_right is expected as text
    // "(4, 1)".
    right.set_labels({RowLabel(LabelKey{std::int64_t{4}}, 1)});
    const GeometryTable joined = spatial_join(table_of({point(0.5, 0.5)}), right, JoinKind::Inner, Predicate::Intersects);
    EXPECT_EQ(joined.column(kIndexRight).text(0), "(4, 1)");
}

TEST(SpatialJoin, RejectsAnIndexOfAnotherTableAndAReservedColumnName)
{
    const GeometryTable right = two_squares();
    const SpatialIndex other(table_of({box(0, 0, 1, 1)}));
    // The index was built from a different table than the right one, and the join must refuse it.
    EXPECT_THROW(spatial_join(table_of({point(0, 0)}), right, other, JoinKind::Inner, Predicate::Intersects), Error);
    GeometryTable left = table_of({point(0, 0)});
    left.add_column(Column::integers(kIndexRight, {0}));
    // A left column named index_right would clash with the column the join adds.
    EXPECT_THROW(spatial_join(left, right, JoinKind::Inner, Predicate::Intersects), Error);
    // A table with rows but no geometry column cannot be indexed.
    EXPECT_THROW(SpatialIndex(GeometryTable(2)), Error);
}

// A 40 x 40 grid of unit cells and their centre points in reverse order: cell
// (i, j) holds exactly the point at position n-1-(40 i + j). One index serves
// both joins.
TEST(SpatialJoin, OneIndexServesSeveralJoinsOverAGrid)
{
    const int side = 40;
    std::vector<Geometry> cells;
    std::vector<Geometry> centres;
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            cells.push_back(box(i, j, i + 1, j + 1));
            centres.push_back(point(i + 0.5, j + 0.5));
        }
    }
    // After reversing, cell k = 40 i + j holds the point at position n-1-k, so cell 0 holds
    // position 1599.
    std::reverse(centres.begin(), centres.end());
    const GeometryTable grid = table_of(cells);
    const GeometryTable points = table_of(centres);
    // One index over the points is reused for both predicates.
    const SpatialIndex index(points);
    const std::size_t n = cells.size();

    for (const Predicate predicate : {Predicate::Intersects, Predicate::Contains}) {
        const GeometryTable joined = spatial_join(grid, points, index, JoinKind::Inner, predicate);
        ASSERT_EQ(joined.row_count(), n);
        const std::vector<std::int64_t> right = index_right(joined);
        // Each centre is 0.5 from every edge of its cell, so even Intersects finds exactly one
        // point per cell.
        for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(right[k], static_cast<std::int64_t>(n - 1 - k)) << k;
    }
    // Corner points of the grid lines touch four cells each.
    const GeometryTable corner = table_of({point(10, 20)});
    const GeometryTable touching = spatial_join(corner, grid, JoinKind::Inner, Predicate::Intersects);
    // (10, 20) is the shared corner of cells (9, 19), (9, 20), (10, 19) and (10, 20), at positions
    // 379, 380, 419 and 420.
    EXPECT_EQ(index_right(touching), (std::vector<std::int64_t>{9 * side + 19, 9 * side + 20, 10 * side + 19, 10 * side + 20}));
}

// Rows for which GEOS's predicate holds, every row tried (a row GEOS cannot
// evaluate it on does not match).
std::vector<std::size_t> every_row_tried(const Geometry& subject, const std::vector<Geometry>& rows, Predicate predicate)
{
    // The reentrant GEOS API uses this thread's context handle, and to_geos returns owning
    // pointers.
    const geos::Context& context = geos::thread_context();
    const GEOSContextHandle_t h = context.handle();
    std::vector<std::size_t> out;
    // An empty subject matches nothing, and empty rows are skipped below.
    if (subject.empty()) return out;
    const geos::GeometryPtr left = geos::to_geos(context, subject);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].empty()) continue;
        const geos::GeometryPtr right = geos::to_geos(context, rows[r]);
        // GEOS predicates return 1 for true, 0 for false and 2 on an exception, so only 1 is taken
        // as a match.
        const char holds = predicate == Predicate::Intersects ? GEOSIntersects_r(h, left.get(), right.get())
                                                              : GEOSContains_r(h, left.get(), right.get());
        if (holds == 1) out.push_back(r);
    }
    return out;
}

// Points, lines, polygons with and without holes and multi-polygons on a
// coarse lattice, so that many touch at edges and corners.
std::vector<Geometry> mixed_geometries(std::size_t count, unsigned seed)
{
    // The fixed seed makes each generated set the same on every run.
    std::mt19937 random(seed);
    // Integer coordinates 0..20 and sizes 1..4 put shapes on a lattice, where edges and corners
    // often coincide.
    std::uniform_int_distribution<int> at(0, 20);
    std::uniform_int_distribution<int> size(1, 4);
    std::vector<Geometry> out;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = at(random), y = at(random), w = size(random), h = size(random);
        // The kind cycles with i % 6: point, line, box, 4 x 4 square with a 2 x 2 hole, two-box
        // multipolygon, then a centred point or, when i % 12 == 5, an empty geometry.
        switch (i % 6) {
        case 0: out.push_back(point(x, y)); break;
        case 1: out.push_back(make_line({{x, y}, {x + w, y + h}, {x + w, y}})); break;
        case 2: out.push_back(box(x, y, x + w, y + h)); break;
        case 3: out.push_back(make_polygon({{{x, y}, {x + 4, y}, {x + 4, y + 4}, {x, y + 4}},
                                            {{x + 1, y + 1}, {x + 1, y + 3}, {x + 3, y + 3}, {x + 3, y + 1}}})); break;
        // The second box starts at x + w + 1, at least one unit past the first box's right edge at
        // x + 1, so the two parts never touch.
        case 4: out.push_back(make_multi_polygon({box(x, y, x + 1, y + 1), box(x + w + 1, y, x + w + 2, y + h)})); break;
        default: out.push_back(i % 12 == 5 ? Geometry{} : point(x + 0.5, y + 0.5)); break;
        }
    }
    return out;
}

// Whatever the index does to find candidates and to settle points inside or
// outside polygons, it finds exactly the rows for which GEOS's predicate
// holds, in ascending position; the same when a row
// or a subject holds an infinite coordinate, whose boxes GEOS's own tree judges.
TEST(SpatialIndex, FindsWhatTryingEveryRowFinds)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Geometry> with_infinite = mixed_geometries(120, 5);
    // Far off: GEOS cannot evaluate a predicate on infinite coordinates.
    with_infinite.push_back(make_line({{100, 3}, {inf, 3}}));
    std::vector<Geometry> subjects = mixed_geometries(60, 9);
    subjects.push_back(make_line({{100, 7}, {inf, 7}}));
    // Points on, and a hair either side of, the lattice lines the polygons follow.
    std::vector<Geometry> near_edges;
    for (int i = 0; i <= 24; ++i)
        for (const double hair : {0.0, 1e-13, -1e-13, 1e-300, -1e-300, 2e-9})
            near_edges.push_back(point(i * 0.5 + hair, 7.0 - i * 0.25 - hair));
    const struct {
        const char* name;
        std::vector<Geometry> rows;
    } cases[] = {
        {"a few rows", mixed_geometries(7, 1)},
        {"hundreds of rows", mixed_geometries(600, 2)},
        {"points on and near edges", near_edges},
        {"a row with an infinite coordinate", with_infinite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GeometryTable table = table_of(c.rows);
        // Each case builds a fresh index over its rows and compares it with GEOS for every subject
        // and predicate.
        const SpatialIndex index(table);
        EXPECT_EQ(index.row_count(), c.rows.size());
        for (const Predicate predicate : {Predicate::Intersects, Predicate::Contains})
            for (std::size_t s = 0; s < subjects.size(); ++s)
                ASSERT_EQ(index.matches(subjects[s], predicate), every_row_tried(subjects[s], c.rows, predicate))
                    << "subject " << s << (predicate == Predicate::Intersects ? " intersects" : " contains");
    }
}

}  // namespace
}  // namespace vantrel
