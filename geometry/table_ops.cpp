/*
 * Builds new geometry tables from existing ones by choosing, reordering or stacking rows and
 * columns. take_rows is the common path: select_rows and sort_by each compute a list of positions
 * and hand it to take_rows, which copies the labels, every column and the CRS. concat instead
 * merges column schemas across tables, filling absent columns with missing values.
 */
#include <algorithm>
#include <numeric>

#include "support/error.h"
#include "geometry/geometry_table.h"

namespace vantrel {

GeometryTable take_rows(const GeometryTable& table, const std::vector<std::size_t>& positions)
{
    std::vector<RowLabel> labels;
    labels.reserve(positions.size());
    for (std::size_t p : positions) {
        // All positions are checked before any column is built. Repeated positions are allowed and
        // copy the row again.
        if (p >= table.row_count()) throw Error("Row " + std::to_string(p) + " is outside the table");
        labels.push_back(table.labels()[p]);
    }
    GeometryTable out(std::move(labels));
    for (const Column& c : table.columns()) out.add_column(c.take(positions));
    out.set_crs(table.crs());
    return out;
}

GeometryTable select_rows(const GeometryTable& table, const std::function<bool(std::size_t row)>& keep)
{
    std::vector<std::size_t> positions;
    // keep is called once per row, in row order.
    for (std::size_t r = 0; r < table.row_count(); ++r)
        if (keep(r)) positions.push_back(r);
    return take_rows(table, positions);
}

GeometryTable select_columns(const GeometryTable& table, const std::vector<std::string>& names)
{
    GeometryTable out(table.labels());
    for (const std::string& name : names) out.add_column(table.column(name));
    out.set_crs(table.crs());
    return out;
}

GeometryTable sort_by(const GeometryTable& table, std::string_view column, bool ascending)
{
    const Column& key = table.column(column);
    if (key.type() == ColumnType::Geometry) throw Error("Cannot sort by the geometry column");
    std::vector<Value> values;
    values.reserve(table.row_count());
    // The values are read once up front, so the comparator does not fetch them again for each
    // comparison.
    for (std::size_t r = 0; r < table.row_count(); ++r) values.push_back(key.value(r));
    std::vector<std::size_t> order(table.row_count());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = compare_values(values[a], values[b]);
        const bool a_missing = compare_values(values[a], std::monostate{}) == 0;
        const bool b_missing = compare_values(values[b], std::monostate{}) == 0;
        // Missing values sort last in both directions. Two missing values compare equal, so
        // stable_sort keeps their input order. For example, [3, missing, 1] gives [1, 3, missing]
        // ascending and [3, 1, missing] descending.
        if (a_missing || b_missing) return !a_missing && b_missing;
        return ascending ? c < 0 : c > 0;
    });
    return take_rows(table, order);
}

GeometryTable concat(const std::vector<GeometryTable>& tables)
{
    std::vector<std::string> names;
    std::vector<ColumnType> types;
    std::optional<std::string> crs;
    bool crs_seen = false;
    std::vector<RowLabel> labels;
    for (const GeometryTable& t : tables) {
        labels.insert(labels.end(), t.labels().begin(), t.labels().end());
        // Only tables that have a geometry take part in the CRS check. When none has one, the CRS
        // stays empty.
        if (t.has_geometry()) {
            if (crs_seen && t.crs() != crs) throw Error("Cannot concatenate tables in different CRSs");
            crs = t.crs();
            crs_seen = true;
        }
        for (const Column& c : t.columns()) {
            const auto at = std::find(names.begin(), names.end(), c.name()) - names.begin();
            // Columns appear in the order their names are first seen across the tables.
            if (static_cast<std::size_t>(at) == names.size()) {
                names.push_back(c.name());
                types.push_back(c.type());
            } else if (types[at] == ColumnType::Integer && c.type() == ColumnType::Real) {
                types[at] = ColumnType::Real;
            } else if (!(types[at] == c.type() || (types[at] == ColumnType::Real && c.type() == ColumnType::Integer))) {
                throw Error("Cannot concatenate column " + c.name() + ": it holds " + column_type_name(types[at]) +
                            " values in one table and " + column_type_name(c.type()) + " values in another");
            }
        }
    }
    GeometryTable out(std::move(labels));
    for (std::size_t i = 0; i < names.size(); ++i) {
        Column column(names[i], types[i]);
        for (const GeometryTable& t : tables) {
            if (const auto found = t.find_column(names[i])) {
                column.append(t.columns()[*found]);
            } else {
                // A table without this column adds t.row_count() missing values, through take with
                // kNoRow positions, so every column ends up with one value per label.
                column.append(Column(names[i], types[i]).take(std::vector<std::size_t>(t.row_count(), kNoRow)));
            }
        }
        out.add_column(std::move(column));
    }
    out.set_crs(crs);
    return out;
}

}  // namespace vantrel
