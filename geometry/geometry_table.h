#pragma once
// The geometry table: features with row labels, ordered named columns (at
// most one of them the `geometry` column) and an optional CRS as WKT text.
// It is a plain value holding no library handles: copies are independent and
// may be handed to another thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "geometry/column.h"

namespace vantrel {

using LabelKey = std::variant<std::int64_t, double, std::string>;

// An integer after reading; the key value after a dissolve; the source label
// and a part number after a multi-part split.
struct RowLabel {
    LabelKey key{std::int64_t{0}};
    std::optional<std::int64_t> part;

    RowLabel() = default;
    template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    RowLabel(T k) : key(static_cast<std::int64_t>(k))
    {
    }
    RowLabel(LabelKey k, std::optional<std::int64_t> p = std::nullopt) : key(std::move(k)), part(p) {}
};

bool operator==(const RowLabel& a, const RowLabel& b);
inline bool operator!=(const RowLabel& a, const RowLabel& b) { return !(a == b); }
// "7", "2.5", "name" or "(7, 0)".
std::string label_text(const RowLabel& label);

class GeometryTable {
public:
    GeometryTable() = default;
    // No columns yet; labels 0..rows-1.
    explicit GeometryTable(std::size_t rows);
    explicit GeometryTable(std::vector<RowLabel> labels);

    std::size_t row_count() const { return labels_.size(); }
    const std::vector<RowLabel>& labels() const { return labels_; }
    void set_labels(std::vector<RowLabel> labels);

    const std::vector<Column>& columns() const { return columns_; }
    std::vector<std::string> column_names() const;
    std::optional<std::size_t> find_column(std::string_view name) const;
    bool has_column(std::string_view name) const { return find_column(name).has_value(); }
    // Throws Error naming the column when there is none.
    const Column& column(std::string_view name) const;

    bool has_geometry() const { return has_column(kGeometryColumn); }
    // Throws Error when the table has no geometry column.
    const std::vector<Geometry>& geometry() const;
    // Replaces the geometry column's values, or adds the column at the end.
    void set_geometry(std::vector<Geometry> geometries);

    const std::optional<std::string>& crs() const { return crs_; }
    void set_crs(std::optional<std::string> wkt) { crs_ = std::move(wkt); }

    // Column changes throw Error on a wrong length, a name already present or
    // an unknown name.
    void add_column(Column column);
    void insert_column(std::size_t position, Column column);
    // Puts column in place of the column of the same name.
    void replace_column(Column column);
    void drop_column(std::string_view name);
    void rename_column(std::string_view from, std::string to);

private:
    void check_new_column(const Column& column) const;

    std::vector<RowLabel> labels_;
    std::vector<Column> columns_;
    std::optional<std::string> crs_;
};

// Row and column selections keep labels and CRS.
GeometryTable take_rows(const GeometryTable& table, const std::vector<std::size_t>& positions);
GeometryTable select_rows(const GeometryTable& table, const std::function<bool(std::size_t row)>& keep);
// The named columns in the given order.
GeometryTable select_columns(const GeometryTable& table, const std::vector<std::string>& names);
// Stable; missing values last in either direction.
GeometryTable sort_by(const GeometryTable& table, std::string_view column, bool ascending = true);
// Rows of each table in turn, labels kept. Columns are matched by name, in
// order of first appearance; a column absent from a table is missing there;
// integers meeting reals become reals. Tables with geometry must share one CRS.
GeometryTable concat(const std::vector<GeometryTable>& tables);

// Inner join on equal key values (numbers by value, texts by bytes; a missing
// key matches nothing): for each left row in order, one row per right row with
// the same key, right rows in their order. Columns: the left's, then the
// right's non-key columns; the right's geometry is dropped when the left has
// one. Labels 0..n-1; the CRS of the table whose geometry is kept. Throws
// Error when a key is absent from either side or another name is on both.
GeometryTable key_join(const GeometryTable& left, const GeometryTable& right, const std::vector<std::string>& keys);

}  // namespace vantrel
