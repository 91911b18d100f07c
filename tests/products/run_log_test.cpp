// The run log's lines and the cell count read back from them: what the run
// writes is what the results reader finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "products/run_log.h"

namespace vantrel {
namespace {

// Every field is set except sediment_depth, so the lines omit the sediment pair until a test sets
// it.
RunLog sample_log()
{
    RunLog log;
    log.date_time = "2026-01-02 03:04:05";
    // 12.6 seconds appears as "13.0", rounded to whole seconds and then printed with one decimal.
    log.runtime_seconds = 12.6;
    log.cells = 123456;
    log.segments = 12;
    log.flows = 34;
    log.steps = 25;
    log.hydrodynamic_name = "River Run";
    return log;
}

TEST(RunLog, LinesAreTheFixedOnes)
{
    RunLog log = sample_log();
    // Without a sediment depth there are exactly seven lines, in this order.
    EXPECT_EQ(run_log_lines(log), (std::vector<std::string>{
                                      "Date and time :2026-01-02 03:04:05",
                                      "Vantrel runtime: 13.0 (seconds)",
                                      "Number of HEC-RAS 2D cells: 123456",
                                      "Number of WASP segments: 12",
                                      "Number of flow for WASP segment: 34",
                                      "Total time steps for hydrodynamic data: 25",
                                      "Hydrolink file: River Run.hyd",
                                  }));
    // Setting a depth appends two lines, making nine. The depth text is written as given, followed
    // by a space.
    log.sediment_depth = "0.25";
    const std::vector<std::string> lines = run_log_lines(log);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[7], "Sediment layer is included");
    EXPECT_EQ(lines[8], "Depth of sediment layer: 0.25 ");
}

// Exactly one written line gives the cell count back, whatever the count.
TEST(RunLog, TheCellCountReadsBackFromItsLine)
{
    // The counts run from zero to a whole number beyond a double's exact range, so reading back
    // through floating point would not match.
    for (long long cells : {0LL, 1LL, 240LL, 9007199254740993LL}) {
        RunLog log = sample_log();
        log.cells = cells;
        log.sediment_depth = "0.1";
        int found = 0;
        for (const std::string& line : run_log_lines(log)) {
            const CellCountRead read = read_cell_count_line(line);
            // No line the run writes may look like a damaged cell-count line.
            EXPECT_NE(read.kind, CellCountLine::Broken) << line;
            if (read.kind != CellCountLine::Count) continue;
            ++found;
            EXPECT_EQ(read.cells, cells);
        }
        // Exactly one line must read back as the count.
        EXPECT_EQ(found, 1) << cells;
    }
}

TEST(RunLog, LinesOfOtherLogs)
{
    const struct {
        const char* line;
        CellCountLine kind;
        long long cells;
    } cases[] = {
        {"Number of HEC-RAS 2D cells: 308", CellCountLine::Count, 308},
        {"Number of HEC-RAS 2D cells:308  ", CellCountLine::Count, 308},
        {"Number of HEC-RAS 2D cells: many", CellCountLine::Broken, 0},
        {"Number of HEC-RAS 2D cells: 3.5", CellCountLine::Broken, 0},
        {"Number of HEC-RAS 2D cells:", CellCountLine::Broken, 0},
        {"Number of WASP segments: 8", CellCountLine::Other, 0},
        {" Number of HEC-RAS 2D cells: 308", CellCountLine::Other, 0},
        {"", CellCountLine::Other, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const CellCountRead read = read_cell_count_line(c.line);
        EXPECT_EQ(read.kind, c.kind);
        // cells is 0 whenever the kind is not Count.
        EXPECT_EQ(read.cells, c.cells);
    }
}

}  // namespace
}  // namespace vantrel
