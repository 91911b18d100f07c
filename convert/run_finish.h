#pragma once
// The second step of a run: from what was gathered and the settings, the
// flows between segments, the volume floors and minima, the aggregation in
// time, the flow adjustment, the final products and their water balance.
// Reads and writes no file.
#include <optional>
#include <vector>

#include "convert/adjustment_changes.h"
#include "convert/run_checks.h"
#include "convert/run_gather.h"
#include "convert/run_products.h"
#include "convert/segment_flow.h"
#include "convert/water_balance.h"
#include "settings/run_snapshot.h"
#include "support/series_table.h"

namespace vantrel {

struct FinishedRun {
    double output_interval = 0;                 // seconds, after aggregation
    std::optional<SeriesTable> adjusted_flows;  // "adjusted flow.csv", when the flows were adjusted
    RunProducts products;
    std::vector<SegmentMapRow> segment_map;
    bool segment_map_has_names = false;
    WaterBalanceReport water_balance;
    std::vector<FlowChange> adjustment_changes;  // only when the flows were adjusted
};

// Prints each stage's lines as the run always has. Returns nothing when the
// aggregation failed (it has printed why, and aggregation_failure, when
// given, receives it); throws Error where a stage fails.
std::optional<FinishedRun> finish_run(GatheredRun gathered, const RunSnapshot& snapshot,
                                      const FlowStageOptions& flow_options = {},
                                      std::string* aggregation_failure = nullptr);

}  // namespace vantrel
