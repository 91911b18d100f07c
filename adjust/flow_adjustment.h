#pragma once
// The flow balance adjustment: the smallest least-squares change of the
// inter-segment flows for which every segment's net inflow equals its rate
// of volume change, interval by interval.
#include <string>
#include <string_view>

#include "support/series_table.h"

namespace vantrel::adjust {

// The stage's text: the run's console line and the name it is reported under
// on the progress channel.
inline constexpr std::string_view kAdjustingStage = "Adjusting Flow";

// The adjusted copy of flow (From, To, time columns): ids, labels and row
// order unchanged. volume is keyed by Segment and holds a column of every
// time label of flow. Prints its progress; writes no file. Throws Error with
// a message on any failure (fewer than two time columns, a label without its
// volume column, a segment listed twice, values that are not numbers, a
// singular system when reg_lambda <= 0, dt <= 0, batch_cols < 1). Reports
// each batch as "Adjusting Flow" on the progress channel and throws Cancelled
// at the next batch once cancellation is asked for.
SeriesTable adjust_all_sparse(const SeriesTable& flow, const SeriesTable& volume, double dt, int batch_cols = 128,
                              double reg_lambda = 1e-09);

// The entry of a run: prints the inputs' shapes and the time step, then
// adjusts. Writes no file; fails as adjust_all_sparse does.
SeriesTable adjust_flows(const SeriesTable& flow, const SeriesTable& volume, double dt, int batch_cols = 128,
                         double reg_lambda = 1e-09);

// "adjusted flow.csv" at out_csv (its folders created) with its console
// lines; shown_csv: the path the console names, when out_csv is a staging
// copy of it. Throws WriteError when it cannot be written.
void write_adjusted_flows(const SeriesTable& adjusted, const std::string& out_csv, const std::string& shown_csv = {});

}  // namespace vantrel::adjust
