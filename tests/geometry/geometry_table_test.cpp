/*
 * Exercises the typed Column, compare_values, the GeometryTable's column and label bookkeeping,
 * and the table operations select_rows, sort_by, select_columns, concat and key_join against
 * hand-traced expectations. Most tests build small tables from fixtures::box geometries and read
 * row order back through label_keys or a column's typed values, so a failure shows which rows
 * moved. The key_join tests pin its row order (left order first, then right order within a key),
 * which columns each side contributes, and that integer and real keys meet alike.
 */
#include "geometry/geometry_table.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/geometry/geometry_fixtures.h"
#include "support/error.h"

namespace vantrel {
namespace {

using fixtures::box;
using fixtures::label_keys;

TEST(Column, MissingValuesKeepTheColumnTypeAndTypedReadsCheckThem)
{
    // A missing cell keeps the column Integer, and typed reads check both cell and column: number
    // gives NaN for a missing cell, value gives an empty Value, and integer throws on it.
    Column c("CellIndex", ColumnType::Integer);
    c.push_back(std::int64_t{4});
    c.push_back(std::monostate{});
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.type(), ColumnType::Integer);
    EXPECT_EQ(c.integer(0), 4);
    EXPECT_TRUE(c.is_missing(1));
    EXPECT_TRUE(std::isnan(c.number(1)));
    EXPECT_EQ(c.value(1), Value{});
    EXPECT_THROW(c.integer(1), Error);
    // real(0) throws because the column is Integer, even though the cell holds 4.
    EXPECT_THROW(c.real(0), Error);
    // Pushing a real into an Integer column throws and leaves the size at 2, so a failed push adds
    // no cell.
    EXPECT_THROW(c.push_back(2.5), Error);
    EXPECT_EQ(c.size(), 2u);

    Column r("Area", ColumnType::Real);
    // A Real column widens an integer on push, reading 3 back as 3.0, while text is refused.
    r.push_back(std::int64_t{3});
    EXPECT_EQ(r.real(0), 3.0);
    EXPECT_THROW(r.push_back(std::string("x")), Error);

    // The name geometry is refused for a Text column, and renaming an attribute to it also throws.
    EXPECT_THROW(Column("geometry", ColumnType::Text), Error);
    EXPECT_THROW(c.set_name("geometry"), Error);
}

TEST(Column, TakeGathersRowsAndMakesNoRowMissing)
{
    const Column c = Column::texts("name", {"a", "b", "c"});
    // Indices gather rows: 2 gives c, kNoRow gives a missing cell, and index 2 may repeat, so four
    // rows come from three.
    const Column t = c.take({2, kNoRow, 0, 2});
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t.text(0), "c");
    EXPECT_TRUE(t.is_missing(1));
    EXPECT_EQ(t.text(2), "a");
    EXPECT_EQ(t.text(3), "c");
}

TEST(CompareValues, NumbersByValueThenTextsThenMissing)
{
    // Expected signs of compare_values(a, b): integers and reals compare by value (2 equals 2.0),
    // any number sorts before any text (9 before "1"), texts compare among themselves, text sorts
    // before missing, and NaN ties with missing.
    const Value missing;
    const struct {
        Value a;
        Value b;
        int sign;
    } cases[] = {
        {std::int64_t{2}, 2.0, 0},
        {std::int64_t{2}, 2.5, -1},
        {3.5, std::int64_t{3}, 1},
        {std::int64_t{9}, std::string("1"), -1},
        {std::string("b"), std::string("a"), 1},
        {std::string("z"), missing, -1},
        {missing, std::int64_t{0}, 1},
        {std::nan(""), missing, 0},
        {missing, missing, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(compare_values(c.a, c.b), c.sign);
}

GeometryTable three_rows()
{
    // Labels 10, 11, 12 with id 3, 1, 2, v 0.5, missing, -1.0, three unit boxes and CRS-A; the
    // tests below trace their row orders from these values.
    GeometryTable t(std::vector<RowLabel>{10, 11, 12});
    t.add_column(Column::integers("id", {3, 1, 2}));
    Column v("v", ColumnType::Real);
    v.push_back(0.5);
    v.push_back(std::monostate{});
    v.push_back(-1.0);
    t.add_column(std::move(v));
    t.add_column(Column::geometries({box(0, 0, 1, 1), box(1, 0, 2, 1), box(2, 0, 3, 1)}));
    t.set_crs("CRS-A");
    return t;
}

TEST(GeometryTable, ColumnChangesKeepNamesUniqueAndLengthsEqual)
{
    GeometryTable t = three_rows();
    EXPECT_EQ(t.column_names(), (std::vector<std::string>{"id", "v", "geometry"}));
    // Each of these throws: a second id, a two-row column for a three-row table, an unknown name,
    // a rename onto an existing name, and a rename of the geometry column.
    EXPECT_THROW(t.add_column(Column::integers("id", {1, 2, 3})), Error);
    EXPECT_THROW(t.add_column(Column::integers("w", {1, 2})), Error);
    EXPECT_THROW(t.column("missing"), Error);
    EXPECT_THROW(t.rename_column("id", "v"), Error);
    EXPECT_THROW(t.rename_column("geometry", "shape"), Error);

    // After insert at 0, rename, drop and replace, the names are name, Segment, geometry:
    // replace_column finds its target by name and keeps its position.
    t.insert_column(0, Column::texts("name", {"a", "b", "c"}));
    t.rename_column("id", "Segment");
    t.drop_column("v");
    t.replace_column(Column::integers("Segment", {7, 8, 9}));
    EXPECT_EQ(t.column_names(), (std::vector<std::string>{"name", "Segment", "geometry"}));
    EXPECT_EQ(t.column("Segment").integer(2), 9);
    // Two labels for three rows throw.
    EXPECT_THROW(t.set_labels({1, 2}), Error);
}

TEST(GeometryTable, RowSelectionAndSortingKeepLabelsAndCrs)
{
    const GeometryTable t = three_rows();
    // Keeps rows whose id is not 1, namely rows 0 and 2, so labels 10 and 12; index 1 of the
    // result holds the third original box.
    const GeometryTable kept = select_rows(t, [&](std::size_t r) { return t.column("id").integer(r) != 1; });
    EXPECT_EQ(label_keys(kept), (std::vector<std::int64_t>{10, 12}));
    EXPECT_EQ(kept.geometry()[1], box(2, 0, 3, 1));
    EXPECT_EQ(kept.crs(), t.crs());

    // Ids 3, 1, 2 ascending are 1, 2, 3, which are labels 11, 12, 10; descending gives 10, 12, 11.
    EXPECT_EQ(label_keys(sort_by(t, "id")), (std::vector<std::int64_t>{11, 12, 10}));
    EXPECT_EQ(label_keys(sort_by(t, "id", false)), (std::vector<std::int64_t>{10, 12, 11}));
    // The missing value goes last in both directions.
    EXPECT_EQ(label_keys(sort_by(t, "v")), (std::vector<std::int64_t>{12, 10, 11}));
    // With v at 0.5, missing, -1.0, ascending is -1.0 (label 12) then 0.5 (label 10), descending
    // the reverse of those two, each followed by row 11.
    EXPECT_EQ(label_keys(sort_by(t, "v", false)), (std::vector<std::int64_t>{10, 12, 11}));

    // Columns come back in the requested order, here geometry before id, with every label kept.
    const GeometryTable cols = select_columns(t, {"geometry", "id"});
    EXPECT_EQ(cols.column_names(), (std::vector<std::string>{"geometry", "id"}));
    EXPECT_EQ(label_keys(cols), label_keys(t));
}

TEST(GeometryTable, ConcatMatchesColumnsByNameAndFillsTheGaps)
{
    GeometryTable a(std::vector<RowLabel>{0});
    a.add_column(Column::integers("n", {1}));
    a.add_column(Column::geometries({box(0, 0, 1, 1)}));
    a.set_crs("CRS-A");
    GeometryTable b(std::vector<RowLabel>{0, 1});
    // b's second geometry is empty, and its columns come in another order than a's, which concat
    // matches by name.
    b.add_column(Column::geometries({box(1, 1, 2, 2), Geometry{}}));
    b.add_column(Column::reals("n", {2.5, 3.5}));
    b.add_column(Column::texts("s", {"x", "y"}));
    b.set_crs("CRS-A");

    // Columns appear in order of first appearance (n and geometry from a, then s from b); labels
    // are kept as given, so 0 repeats; n, Integer in a and Real in b, becomes Real with a's 1 read
    // as 1.0; a's row gets a missing s; the shared CRS carries over.
    const GeometryTable c = concat({a, b});
    EXPECT_EQ(c.column_names(), (std::vector<std::string>{"n", "geometry", "s"}));
    EXPECT_EQ(label_keys(c), (std::vector<std::int64_t>{0, 0, 1}));
    EXPECT_EQ(c.column("n").type(), ColumnType::Real);
    EXPECT_EQ(c.column("n").real(0), 1.0);
    EXPECT_EQ(c.column("n").real(2), 3.5);
    EXPECT_TRUE(c.column("s").is_missing(0));
    EXPECT_EQ(c.column("s").text(1), "x");
    EXPECT_EQ(c.crs(), std::optional<std::string>("CRS-A"));

    // Differing CRSs throw, and so does an n that is Integer in one table and Text in the other.
    b.set_crs("CRS-B");
    EXPECT_THROW(concat({a, b}), Error);
    GeometryTable text_n(std::vector<RowLabel>{0});
    text_n.add_column(Column::texts("n", {"1"}));
    EXPECT_THROW(concat({a, text_n}), Error);
}

TEST(RowLabel, TextForms)
{
    // A single key prints as itself; a key with a second part of 1 prints as the pair (3, 1).
    EXPECT_EQ(label_text(RowLabel(7)), "7");
    EXPECT_EQ(label_text(RowLabel(LabelKey{2.5})), "2.5");
    EXPECT_EQ(label_text(RowLabel(LabelKey{std::string("a")})), "a");
    EXPECT_EQ(label_text(RowLabel(LabelKey{std::int64_t{3}}, 1)), "(3, 1)");
}

// Cells (left) joined to an assignment (right) on CellIndex.
TEST(KeyJoin, KeepsLeftOrderAndRightOrderWithinAKey)
{
    GeometryTable cells(std::vector<RowLabel>{5, 6, 7, 8});
    cells.add_column(Column::integers("CellIndex", {0, 1, 2, 3}));
    cells.add_column(Column::geometries({box(0, 0, 1, 1), box(1, 0, 2, 1), box(2, 0, 3, 1), box(3, 0, 4, 1)}));
    cells.set_crs("CRS-A");

    GeometryTable assignment(4);
    Column index("CellIndex", ColumnType::Real);
    // Right keys are reals 2.0, 0.0, missing, 2.0: cell 0 meets row 1 (Segment 2), cell 2 meets
    // rows 0 and 3 (Segments 1 and 4) in that order, while cells 1 and 3 and the missing key meet
    // nothing.
    for (const Value& v : {Value{2.0}, Value{0.0}, Value{}, Value{2.0}}) index.push_back(v);
    assignment.add_column(std::move(index));
    assignment.add_column(Column::integers("Segment", {1, 2, 3, 4}));
    assignment.add_column(Column::geometries({Geometry{}, Geometry{}, Geometry{}, Geometry{}}));

    const GeometryTable joined = key_join(cells, assignment, {"CellIndex"});
    // The result keeps the left's columns, key included, and adds the right's other columns; the
    // right's empty geometries are not taken.
    EXPECT_EQ(joined.column_names(), (std::vector<std::string>{"CellIndex", "geometry", "Segment"}));
    // The key column keeps the left's Integer type, so integer_values can read it.
    EXPECT_EQ(joined.column("CellIndex").integer_values(), (std::vector<std::int64_t>{0, 2, 2}));
    EXPECT_EQ(joined.column("Segment").integer_values(), (std::vector<std::int64_t>{2, 1, 4}));
    // Geometry comes from the left: row 1 is cell 2's box.
    EXPECT_EQ(joined.geometry()[1], box(2, 0, 3, 1));
    // Labels are renumbered 0 to 2 rather than the matched cells' 5, 7, 7.
    EXPECT_EQ(label_keys(joined), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(joined.crs(), cells.crs());
}

TEST(KeyJoin, TwoKeysMissingKeysAndNameClashes)
{
    GeometryTable left(3);
    // Left pairs (From, To) are (1,2), (1,missing), (2,1); the right lists To before From, so keys
    // match by name: (1,2) gives a, (2,1) gives b, and the missing To meets nothing.
    left.add_column(Column::integers("From", {1, 1, 2}));
    Column to("To", ColumnType::Integer);
    for (const Value& v : {Value{std::int64_t{2}}, Value{}, Value{std::int64_t{1}}}) to.push_back(v);
    left.add_column(std::move(to));
    GeometryTable right(2);
    right.add_column(Column::integers("To", {2, 1}));
    right.add_column(Column::integers("From", {1, 2}));
    right.add_column(Column::texts("Name", {"a", "b"}));

    const GeometryTable joined = key_join(left, right, {"From", "To"});
    // Neither side has a geometry column, and the result has none.
    EXPECT_FALSE(joined.has_geometry());
    EXPECT_EQ(joined.column("Name").text_values(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(joined.column("From").integer_values(), (std::vector<std::int64_t>{1, 2}));

    right.add_column(Column::integers("Other", {0, 0}));
    left.add_column(Column::integers("Other", {0, 0, 0}));
    // A non-key column named on both sides (Other) throws, as does a key absent from the tables.
    EXPECT_THROW(key_join(left, right, {"From", "To"}), Error);
    EXPECT_THROW(key_join(left, right, {"Absent"}), Error);
}

// An integer key column on both sides meets as numbers of any kind do: the
// same pairs in the same order as when the right's keys are reals.
TEST(KeyJoin, IntegerKeysOnBothSidesMeetAsAnyNumbers)
{
    // Builds a column of the given type cell by cell so that missing values can be placed.
    const auto column = [](const char* name, const std::vector<Value>& values, ColumnType type) {
        Column c(name, type);
        for (const Value& v : values) c.push_back(v);
        return c;
    };
    const Value none{};
    const struct {
        const char* name;
        std::vector<Value> left_keys;
        std::vector<Value> right_keys;
    } cases[] = {
        {"each key once", {Value{std::int64_t{3}}, Value{std::int64_t{1}}, Value{std::int64_t{2}}},
         {Value{std::int64_t{1}}, Value{std::int64_t{2}}, Value{std::int64_t{3}}}},
        {"repeated keys on both sides, in their orders",
         {Value{std::int64_t{2}}, Value{std::int64_t{1}}, Value{std::int64_t{2}}},
         {Value{std::int64_t{2}}, Value{std::int64_t{1}}, Value{std::int64_t{2}}, Value{std::int64_t{2}}}},
        {"missing keys meet nothing", {none, Value{std::int64_t{0}}, none},
         {none, Value{std::int64_t{0}}, none, Value{std::int64_t{0}}}},
        {"negative and unmatched keys", {Value{std::int64_t{-4}}, Value{std::int64_t{9}}},
         {Value{std::int64_t{-4}}, Value{std::int64_t{5}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryTable left(c.left_keys.size());
        left.add_column(column("Key", c.left_keys, ColumnType::Integer));
        // Left and Right hold each row's original position, so the joined rows show which pairs
        // met.
        std::vector<std::int64_t> positions;
        for (std::size_t r = 0; r < c.left_keys.size(); ++r) positions.push_back(static_cast<std::int64_t>(r));
        left.add_column(Column::integers("Left", positions));
        GeometryTable right(c.right_keys.size());
        right.add_column(column("Key", c.right_keys, ColumnType::Integer));
        positions.clear();
        for (std::size_t r = 0; r < c.right_keys.size(); ++r) positions.push_back(static_cast<std::int64_t>(r));
        right.add_column(Column::integers("Right", positions));
        // Copy of right whose Key column is Real; the join with it is the expectation.
        GeometryTable right_reals = right;
        right_reals.replace_column(column("Key", c.right_keys, ColumnType::Real));

        const GeometryTable got = key_join(left, right, {"Key"});
        const GeometryTable expected = key_join(left, right_reals, {"Key"});
        // Same row count, then the same left positions, right positions and keys row by row.
        ASSERT_EQ(got.row_count(), expected.row_count());
        EXPECT_EQ(got.column("Left").integer_values(), expected.column("Left").integer_values());
        EXPECT_EQ(got.column("Right").integer_values(), expected.column("Right").integer_values());
        EXPECT_EQ(got.column("Key").integer_values(), expected.column("Key").integer_values());
    }
    // Written out for one case, so that both paths cannot be wrong alike.
    GeometryTable left(3);
    // Left keys 2, 1, 2 against right 2, 1, 2: left row 0 meets right rows 0 and 2, row 1 meets
    // row 1, row 2 meets rows 0 and 2, giving 0, 2, 1, 0, 2.
    left.add_column(Column::integers("Key", {2, 1, 2}));
    GeometryTable right(3);
    right.add_column(Column::integers("Key", {2, 1, 2}));
    right.add_column(Column::integers("Right", {0, 1, 2}));
    EXPECT_EQ(key_join(left, right, {"Key"}).column("Right").integer_values(), (std::vector<std::int64_t>{0, 2, 1, 0, 2}));
}

}  // namespace
}  // namespace vantrel
