// The observation CSV: the UTF-8 check, the shared CSV reader, and the text
// every value shows in the table view.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "observations/observation_table.h"
#include "support/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ObservationTable table;
    try {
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
            const std::string shown = shown_value(column, row, whole_as_real);
            if (column.kind() == CsvKind::Text && !column.is_missing(row))
                fuzz::require(shown == column.text(row), "text shows as it is");
        }
    }
    return 0;
}
