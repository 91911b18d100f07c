#pragma once
// The lines of the run log "Vantrel Log.txt". They are fixed: readers of
// earlier logs rely on them, and the results reader takes the cell count back
// from its line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct RunLog {
    std::string date_time;  // the end of the run as local time text
    double runtime_seconds = 0.0;
    long long cells = 0;     // HEC-RAS 2D cells of the plan's area
    long long segments = 0;  // WASP segments of one layer
    long long flows = 0;     // flow rows of the hydrodynamic input
    long long steps = 0;
    std::string hydrodynamic_name;
    std::optional<std::string> sediment_depth;  // its text; only with a sediment layer
};

std::vector<std::string> run_log_lines(const RunLog& log);

// A line of a log as the results reader sees it.
enum class CellCountLine { Other, Count, Broken };
struct CellCountRead {
    CellCountLine kind = CellCountLine::Other;
    long long cells = 0;
};
// The cell count of its line; Broken when the line starts as that line does
// but holds no whole number.
CellCountRead read_cell_count_line(std::string_view line);
// "Number of HEC-RAS 2D cells:", which starts the line.
std::string_view cell_count_label();

}  // namespace vantrel
