// The observation CSV: the UTF-8 check, the shared CSV reader, the text
// every value shows in the table view, and the database written from it,
// read back value by value.
#include <sqlite3.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "observations/observation_database.h"
#include "observations/observation_table.h"
#include "support/error.h"

namespace {

using namespace vantrel;

// Every value of the table's WASP_Boundaries as the table holds it.
void check_database(const ObservationTable& table, const std::string& path)
{
    // The database is opened read-only, so checking it cannot alter what
    // write_observation_database produced.
    sqlite3* db = nullptr;
    fuzz::require(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "the database opens");
    sqlite3_stmt* s = nullptr;
    // Rows are read in rowid order and matched to the table by position: the loop's row counter is
    // the table row.
    fuzz::require(sqlite3_prepare_v2(db, "SELECT * FROM WASP_Boundaries ORDER BY rowid", -1, &s, nullptr) == SQLITE_OK,
                  "the table is there");
    // The column count must match exactly, since result column c is then compared with table
    // column c.
    fuzz::require(static_cast<std::size_t>(sqlite3_column_count(s)) == table.columns.size(), "every column is there");
    std::size_t row = 0;
    for (; sqlite3_step(s) == SQLITE_ROW; ++row) {
        // Checked before any value is read, so a surplus row stops the run instead of indexing
        // past the table's rows.
        fuzz::require(row < table.rows, "no extra row");
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const CsvColumn& column = table.columns[c];
            const int i = static_cast<int>(c);
            // A missing cell must be NULL whatever the column's kind; the kind checks below apply
            // only to present values.
            if (column.is_missing(row)) {
                fuzz::require(sqlite3_column_type(s, i) == SQLITE_NULL, "a missing value is NULL");
                continue;
            }
            switch (column.kind()) {
            case CsvKind::Integer:
                fuzz::require(sqlite3_column_int64(s, i) == column.integer(row), "an integer is kept");
                break;
            case CsvKind::Real: {
                const double v = sqlite3_column_double(s, i);
                // Exact equality, not a tolerance: a real must be stored just as it was parsed.
                fuzz::require(v == column.number(row), "a real is kept");
                break;
            }
            case CsvKind::Boolean:
                // A boolean is stored as the integer 1 or 0.
                fuzz::require(sqlite3_column_int64(s, i) == (column.boolean(row) ? 1 : 0), "true/false is kept");
                break;
            case CsvKind::Text: {
                // Text is read as a blob with its byte count so that the whole value is compared,
                // NUL bytes included; a null pointer, as for an empty value, is taken as the empty
                // string.
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, i));
                const std::string_view stored(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
                fuzz::require(stored == column.text(row), "a text is kept");
                break;
            }
            }
        }
    }
    // With the check at the top of the loop this fixes the row count exactly: neither more nor
    // fewer rows than the table.
    fuzz::require(row == table.rows, "every row is there");
    sqlite3_finalize(s);
    sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The fuzz bytes are the CSV text as they stand, with no copy and no terminator.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ObservationTable table;
    try {
        // Input the parser refuses with Error ends the run without failing; only accepted tables
        // are checked.
        table = parse_observations(text, "observations.csv");
    } catch (const Error&) {
        return 0;
    }
    fuzz::require(!table.columns.empty(), "a table has columns");
    const bool whole_as_real = shows_whole_numbers_as_reals(table);
    for (const CsvColumn& column : table.columns) {
        fuzz::require(column.size() == table.rows, "every column has every row");
        fuzz::require(table.find(column.name()) != nullptr, "a column is found by its name");
        for (std::size_t row = 0; row < table.rows; ++row) {
            // Every cell's shown text is produced to exercise the formatting; only present text
            // cells have a fixed expected result.
            const std::string shown = shown_value(column, row, whole_as_real);
            if (column.kind() == CsvKind::Text && !column.is_missing(row))
                fuzz::require(shown == column.text(row), "text shows as it is");
        }
    }
    ObservationDatabaseSummary summary;
    try {
        // summary.path names the file written in the scratch folder, which check_database then
        // reopens.
        summary = write_observation_database(table, fuzz::scratch_folder());
    } catch (const Error&) {
        return 0;  // names SQLite cannot take, such as two that differ only in case
    }
    check_database(table, summary.path);
    return 0;
}
