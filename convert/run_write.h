#pragma once
// The last step of a run: every product into the run's staging folder. The
// early products come straight after the gathering, so that a run failing
// later keeps them with what else it wrote in "Incomplete run".
#include <chrono>

#include "convert/output_staging.h"
#include "convert/run_finish.h"
#include "convert/run_gather.h"
#include "settings/run_snapshot.h"

namespace vantrel {

// "SegmentVolume.csv" (the volumes before any floor) and "Initial-WASP-Segments.shp".
void write_early_products(const GatheredRun& gathered, const RunStaging& staging);

// The rest, in the run's order and with its console lines; the console names
// the output folder, not the staging folder. run_start: for the run log's runtime.
void write_final_products(const FinishedRun& finished, const RunSnapshot& snapshot, const RunStaging& staging,
                        std::chrono::steady_clock::time_point run_start);

}  // namespace vantrel
