/*
 * Builds the fixed lines of the run log from a RunLog and reads the cell count back from one of
 * those lines. Writing and reading both use kCells, so the label that is written is exactly the
 * prefix that read_cell_count_line looks for.
 */
#include "products/run_log.h"

#include <cmath>

#include "support/number_text.h"
#include "support/text_numbers.h"

namespace vantrel {

namespace {

constexpr std::string_view kCells = "Number of HEC-RAS 2D cells:";

}  // namespace

std::string_view cell_count_label() { return kCells; }

std::vector<std::string> run_log_lines(const RunLog& log)
{
    std::vector<std::string> lines = {
        "Date and time :" + log.date_time,
        "Vantrel runtime: " + number_text(std::nearbyint(log.runtime_seconds)) + " (seconds)",
        std::string(kCells) + " " + number_text(log.cells),
        "Number of WASP segments: " + number_text(log.segments),
        "Number of flow for WASP segment: " + number_text(log.flows),
        "Total time steps for hydrodynamic data: " + number_text(log.steps),
        "Hydrolink file: " + log.hydrodynamic_name + ".hyd",
    };
    if (log.sediment_depth) {
        lines.push_back("Sediment layer is included");
        // The depth text is written as given, followed by one space.
        lines.push_back("Depth of sediment layer: " + *log.sediment_depth + " ");
    }
    return lines;
}

CellCountRead read_cell_count_line(std::string_view line)
{
    // rfind at position 0 tests for the label as a prefix; any other line keeps the default kind
    // Other. All text after the label, including its space, goes to parse_whole.
    if (line.rfind(kCells, 0) != 0) return {};
    const std::optional<long long> cells = parse_whole(line.substr(kCells.size()));
    if (!cells) return {CellCountLine::Broken, 0};
    return {CellCountLine::Count, *cells};
}

}  // namespace vantrel
