/*
 * Explodes a table so that each piece that parts returns for a row's geometry becomes its own row,
 * labelled with the source row's key and the piece's zero-based index as its part number. sources
 * records the origin row of each piece, so the non-geometry columns are copied with take in step
 * with the new rows. A row for which parts returns nothing leaves no row.
 */
#include "support/error.h"
#include "geometry/spatial_ops.h"

namespace vantrel {

GeometryTable split_multipart(const GeometryTable& table)
{
    const std::vector<Geometry>& geometries = table.geometry();
    std::vector<std::size_t> sources;
    std::vector<RowLabel> labels;
    std::vector<Geometry> pieces;
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        const RowLabel& label = table.labels()[r];
        // The new labels would overwrite an existing part number, so such a table is refused.
        if (label.part) throw Error("Cannot split a table whose labels already carry a part number");
        std::vector<Geometry> row_parts = parts(geometries[r]);
        for (std::size_t p = 0; p < row_parts.size(); ++p) {
            sources.push_back(r);
            labels.emplace_back(label.key, static_cast<std::int64_t>(p));
            pieces.push_back(std::move(row_parts[p]));
        }
    }
    GeometryTable out(std::move(labels));
    for (const Column& c : table.columns())
        if (c.type() != ColumnType::Geometry) out.add_column(c.take(sources));
    out.add_column(Column::geometries(std::move(pieces)));
    out.set_crs(table.crs());
    return out;
}

}  // namespace vantrel
