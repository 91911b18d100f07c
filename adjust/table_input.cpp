/*
 * Turns a CSV file into a SeriesTable, or hands back a table already in memory. Columns named
 * From, To or Segment become id columns in file order, and every other column becomes a time
 * column. The time columns' values are copied row by row into the table's values.
 */
#include "adjust/table_input.h"

#include "support/csv_reader.h"
#include "support/error.h"

namespace vantrel::adjust {

namespace {

bool is_id_name(const std::string& name) { return name == "From" || name == "To" || name == "Segment"; }

SeriesTable series_from_csv(const CsvTable& csv, const std::string& path)
{
    SeriesTable table;
    std::vector<const CsvColumn*> time_columns;
    for (const CsvColumn& column : csv.columns) {
        // The kind check applies only when the file has rows, so a header-only file accepts
        // columns of any kind.
        if (column.kind() != CsvKind::Integer && column.kind() != CsvKind::Real && csv.rows > 0)
            throw Error("The column " + column.name() + " of " + path + " holds values that are not numbers");
        if (is_id_name(column.name())) {
            table.id_names.push_back(column.name());
            std::vector<double> ids(csv.rows);
            for (std::size_t r = 0; r < csv.rows; ++r) ids[r] = column.number(r);
            table.ids.push_back(std::move(ids));
        } else {
            table.time_labels.push_back(column.name());
            time_columns.push_back(&column);
        }
    }
    if (table.ids.empty()) throw Error(path + " has none of the id columns From, To or Segment");
    // The values are sized to rows times time columns before at(r, c) fills them.
    table.values.resize(csv.rows * time_columns.size());
    for (std::size_t c = 0; c < time_columns.size(); ++c)
        for (std::size_t r = 0; r < csv.rows; ++r) table.at(r, c) = time_columns[c]->number(r);
    return table;
}

}  // namespace

std::shared_ptr<const SeriesTable> load_table_if_path(const TableInput& x)
{
    // The aliasing constructor with an empty owner points at the caller's table without owning or
    // copying it. The result is valid only while that table lives.
    if (!x.is_path()) return std::shared_ptr<const SeriesTable>(std::shared_ptr<void>(), &x.table());
    return std::make_shared<const SeriesTable>(series_from_csv(read_csv(x.path()), x.path()));
}

}  // namespace vantrel::adjust
