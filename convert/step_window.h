#pragma once
// The conversion window: which of the plan's output steps a run converts,
// from the first at or after the window's start to the last at or before its
// end, as if the plan held only those steps and started at the first.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "convert/boundary_flow.h"
#include "hecras/start_date_time.h"
#include "hecras/time_blocks.h"
#include "settings/run_snapshot.h"

namespace vantrel {

struct StepWindow {
    std::size_t first = 0;       // the first step converted, counted from 0
    std::size_t count = 0;       // steps converted, at least 2
    std::size_t plan_steps = 0;  // steps the plan holds
    StartDateTime start;         // the date-time of the first step converted
    StartDateTime end;           // of the last
    // For the log pane: the window, and its clipping to the plan's steps.
    std::vector<std::string> lines;
};

// Nothing when the settings set no window (neither from nor to). Otherwise
// the steps of a plan of plan_steps steps, starting at settings.start, one
// every settings.output_interval_seconds. Throws Error naming the plan (path)
// and its first and last date-time when the window holds fewer than two steps.
std::optional<StepWindow> conversion_window(const RunSettings& settings, std::size_t plan_steps,
                                            const std::string& path);

// The snapshot's plan's steps (its water surface's rows) in the window.
std::optional<StepWindow> conversion_window(const RunSnapshot& snapshot);

// Rows [window.first, window.first + window.count) of source, read as rows
// [0, count) of a series of count rows.
RowSource window_rows(const RowSource& source, const StepWindow& window);

// The window's steps of each boundary segment's flows.
void keep_window_steps(BoundaryFlow& flow, const StepWindow& window);

}  // namespace vantrel
