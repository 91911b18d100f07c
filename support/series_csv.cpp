/*
 * Writes a SeriesTable as CSV. The header holds the id column names followed by the time labels.
 * Each table row then gives its ids, as integers or reals depending on ids, followed by its
 * values, with NaN values left as empty fields.
 */
#include "support/series_csv.h"

#include "support/csv_writer.h"

namespace vantrel {

void write_series_csv(const SeriesTable& table, const std::string& path, IdText ids)
{
    CsvWriter w(path);
    std::vector<std::string> header = table.id_names;
    header.insert(header.end(), table.time_labels.begin(), table.time_labels.end());
    w.header(header);
    for (std::size_t r = 0; r < table.rows(); ++r) {
        for (const auto& id : table.ids) {
            if (ids == IdText::Integer)
                w.number(static_cast<long long>(id[r]));
            else
                w.number(id[r]);
        }
        const double* row = table.row(r);
        for (std::size_t c = 0; c < table.columns(); ++c) w.number(row[c]);
        w.end_row();
    }
    // A throw from any earlier row skips this close(), so no file is put in place at path.
    w.close();
}

}  // namespace vantrel
