#pragma once
// The run driver: one complete conversion over a snapshot of the window's
// inputs and settings, calling the stages in their fixed order.
#include <optional>

#include "settings/face_holders.h"
#include "settings/run_snapshot.h"
#include "hecras/typed_array.h"
#include "convert/segment_flow.h"

namespace vantrel {

enum class RunOutcome {
    Complete,
    NoSegments,         // segment mapping built no segment
    AggregationFailed,  // temporal aggregation failed
    Failed,             // the outer failure path
    Cancelled,          // stopped by request_cancel() at a check
};

// For tests and benchmarks.
struct RunOptions {
    FlowStageOptions flow;
    // Time steps per block of the pass over the plan's time series; by
    // default about 64 MiB of them, on whole stored chunks.
    std::optional<std::size_t> block_rows;
};

// Why a run could not write into folder, "cannot write into <folder>:
// <reason>", for a folder below a file or one where its lock file cannot be
// made (which a run makes anyway); empty otherwise, also for a folder that
// does not exist yet.
std::string output_folder_problem(const std::string& folder);

// The start of every line that asks the modeller to check something, and
// the heading under which a run repeats them all after its last line.
inline constexpr const char* kCheckPrefix = "Check:";
inline constexpr const char* kChecksHeading = "Checks:";

// Never throws: a failure prints "Error occurred: <text>" and writes the text
// to "Vantrel Log.log" in the output folder when it can. Reports each stage on
// the progress channel and stops at the next check once request_cancel() is
// called, printing "Run cancelled" and removing what it had written. A cancel
// asked for before the call stops it at its first check: whoever starts a run
// clears an old one first (clear_cancel), so none is lost in between. The
// "Check:" lines it printed are printed again at its end, under "Checks:".
RunOutcome run_conversion(const RunSnapshot& snapshot, FaceHolders& holders, const RunOptions& options = {});

}  // namespace vantrel
