/*
 * Implements row labels and GeometryTable's column bookkeeping. The labels fix the row count, and
 * a column that is added or replaced must have exactly that many values. An added column also
 * needs a name not already used. Columns sit in an ordered vector searched linearly by name. The
 * geometry column is simply the one named kGeometryColumn.
 */
#include "geometry/geometry_table.h"

#include "support/error.h"
#include "support/number_text.h"

namespace vantrel {

// Variant equality compares the alternative first, so the integer label 1 differs from the real
// label 1.0.
bool operator==(const RowLabel& a, const RowLabel& b) { return a.key == b.key && a.part == b.part; }

std::string label_text(const RowLabel& label)
{
    std::string key;
    if (const auto* i = std::get_if<std::int64_t>(&label.key)) {
        key = number_text(static_cast<long long>(*i));
    } else if (const auto* d = std::get_if<double>(&label.key)) {
        key = number_text(*d);
    } else {
        key = std::get<std::string>(label.key);
    }
    // With a part, key 7 and part 0 become "(7, 0)".
    if (!label.part) return key;
    return "(" + key + ", " + number_text(static_cast<long long>(*label.part)) + ")";
}

GeometryTable::GeometryTable(std::size_t rows)
{
    labels_.reserve(rows);
    // Uses the integral constructor, so the labels are the integers 0 to rows-1.
    for (std::size_t i = 0; i < rows; ++i) labels_.emplace_back(i);
}

GeometryTable::GeometryTable(std::vector<RowLabel> labels) : labels_(std::move(labels)) {}

void GeometryTable::set_labels(std::vector<RowLabel> labels)
{
    // Column lengths were checked against the current row count, so the number of labels may not
    // change.
    if (labels.size() != labels_.size())
        throw Error("Cannot give " + std::to_string(labels.size()) + " labels to a table of " +
                    std::to_string(labels_.size()) + " rows");
    labels_ = std::move(labels);
}

std::vector<std::string> GeometryTable::column_names() const
{
    std::vector<std::string> names;
    names.reserve(columns_.size());
    for (const Column& c : columns_) names.push_back(c.name());
    return names;
}

std::optional<std::size_t> GeometryTable::find_column(std::string_view name) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name() == name) return i;
    return std::nullopt;
}

const Column& GeometryTable::column(std::string_view name) const
{
    const auto i = find_column(name);
    if (!i) throw Error("The table has no column " + std::string(name));
    return columns_[*i];
}

const std::vector<Geometry>& GeometryTable::geometry() const
{
    return column(kGeometryColumn).geometry_values();
}

void GeometryTable::set_geometry(std::vector<Geometry> geometries)
{
    // Replacing keeps the column's position; adding puts it last. Both paths check the length.
    Column c = Column::geometries(std::move(geometries));
    if (has_geometry()) {
        replace_column(std::move(c));
    } else {
        add_column(std::move(c));
    }
}

void GeometryTable::check_new_column(const Column& column) const
{
    // A default-constructed table has zero rows, so it accepts only empty columns.
    if (column.size() != row_count())
        throw Error("Column " + column.name() + " has " + std::to_string(column.size()) + " rows; the table has " +
                    std::to_string(row_count()));
    if (has_column(column.name())) throw Error("The table already has a column " + column.name());
}

void GeometryTable::add_column(Column column) { insert_column(columns_.size(), std::move(column)); }

void GeometryTable::insert_column(std::size_t position, Column column)
{
    check_new_column(column);
    // The column is checked before the position; a position equal to the column count appends.
    if (position > columns_.size()) throw Error("Column position " + std::to_string(position) + " is past the end");
    columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(position), std::move(column));
}

void GeometryTable::replace_column(Column column)
{
    const auto i = find_column(column.name());
    if (!i) throw Error("The table has no column " + column.name());
    // No duplicate-name check here, since the column of that name is the one being replaced.
    if (column.size() != row_count())
        throw Error("Column " + column.name() + " has " + std::to_string(column.size()) + " rows; the table has " +
                    std::to_string(row_count()));
    columns_[*i] = std::move(column);
}

void GeometryTable::drop_column(std::string_view name)
{
    const auto i = find_column(name);
    if (!i) throw Error("The table has no column " + std::string(name));
    columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(*i));
}

void GeometryTable::rename_column(std::string_view from, std::string to)
{
    const auto i = find_column(from);
    if (!i) throw Error("The table has no column " + std::string(from));
    // Renaming a column to its own name is a no-op once it is found. Otherwise the check below
    // would find the column itself and throw.
    if (from == to) return;
    if (has_column(to)) throw Error("The table already has a column " + to);
    columns_[*i].set_name(std::move(to));
}

}  // namespace vantrel
