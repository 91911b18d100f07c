/*
 * Joins two geometry tables by running each left geometry through a spatial index over the right
 * table and pairing it with every right row the predicate accepts. The pairs become two parallel
 * position lists, left_rows and right_rows, which then pick the output's labels and columns, with
 * kNoRow standing for an unmatched right side. Same-named attributes are renamed so that no two
 * output columns share a name.
 */
#include "support/error.h"
#include "geometry/spatial_ops.h"

namespace vantrel {

namespace {

// Integer labels give an integer column, real or text labels a column of
// their kind; pair labels or a mix are written as label text.
Column index_right_column(const std::vector<RowLabel>& labels, const std::vector<std::size_t>& rows)
{
    // The label kind is the key's variant index (0 integer, 1 real, 2 text), or 3 for a label that
    // carries a part. With no labels, kind stays empty and the column is Integer. Labels {1, 2.5}
    // give kinds 0 and 1, so the column is text.
    std::optional<std::size_t> kind;
    bool uniform = true;
    for (const RowLabel& label : labels) {
        const std::size_t k = label.part ? 3 : label.key.index();
        if (kind && *kind != k) uniform = false;
        kind = k;
    }
    const std::size_t common = uniform ? kind.value_or(0) : 3;
    const ColumnType type = common == 0 ? ColumnType::Integer : common == 1 ? ColumnType::Real : ColumnType::Text;
    Column column(kIndexRight, type);
    for (std::size_t r : rows) {
        // kNoRow is a left row with no match, so its index_right is missing.
        if (r == kNoRow) {
            column.push_back(std::monostate{});
        } else if (common == 0) {
            column.push_back(std::get<std::int64_t>(labels[r].key));
        } else if (common == 1) {
            column.push_back(std::get<double>(labels[r].key));
        } else if (common == 2) {
            column.push_back(std::get<std::string>(labels[r].key));
        } else {
            column.push_back(label_text(labels[r]));
        }
    }
    return column;
}

bool is_attribute_of(const GeometryTable& table, const std::string& name)
{
    const auto i = table.find_column(name);
    return i && table.columns()[*i].type() != ColumnType::Geometry;
}

}  // namespace

GeometryTable spatial_join(const GeometryTable& left, const GeometryTable& right, const SpatialIndex& right_index,
                           JoinKind kind, Predicate predicate)
{
    // Only the row counts are compared, so this catches some wrong indexes, not all of them.
    if (right_index.row_count() != right.row_count())
        throw Error("The spatial index was built from another table than the right table of the join");
    if (left.has_column(kIndexRight) || right.has_column(kIndexRight))
        throw Error("A table in a spatial join may not have a column named index_right");

    std::vector<std::size_t> left_rows;
    std::vector<std::size_t> right_rows;
    const std::vector<Geometry>& subjects = left.geometry();
    for (std::size_t l = 0; l < subjects.size(); ++l) {
        const std::vector<std::size_t> found = right_index.matches(subjects[l], predicate);
        // matches returns ascending positions, which keeps each left row's matches in right order.
        for (std::size_t r : found) {
            left_rows.push_back(l);
            right_rows.push_back(r);
        }
        if (found.empty() && kind == JoinKind::Left) {
            left_rows.push_back(l);
            right_rows.push_back(kNoRow);
        }
    }

    std::vector<RowLabel> labels;
    labels.reserve(left_rows.size());
    for (std::size_t l : left_rows) labels.push_back(left.labels()[l]);
    GeometryTable out(std::move(labels));
    for (const Column& c : left.columns()) {
        Column taken = c.take(left_rows);
        // The left geometry column keeps its name; a left attribute gets _left only when the right
        // has a non-geometry column of the same name.
        if (c.type() != ColumnType::Geometry && is_attribute_of(right, c.name())) taken.set_name(c.name() + "_left");
        out.add_column(std::move(taken));
    }
    out.add_column(index_right_column(right.labels(), right_rows));
    for (const Column& c : right.columns()) {
        // The right geometry is dropped; only the left geometry stays in the output.
        if (c.type() == ColumnType::Geometry) continue;
        Column taken = c.take(right_rows);
        if (is_attribute_of(left, c.name())) taken.set_name(c.name() + "_right");
        out.add_column(std::move(taken));
    }
    out.set_crs(left.crs());
    return out;
}

GeometryTable spatial_join(const GeometryTable& left, const GeometryTable& right, JoinKind kind, Predicate predicate)
{
    // The temporary index lives until this call returns, so it is rebuilt on every call.
    return spatial_join(left, right, SpatialIndex(right), kind, predicate);
}

}  // namespace vantrel
