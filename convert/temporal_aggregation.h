#pragma once
// Temporal aggregation: each new time column is the mean of k consecutive
// old ones, and the run's output interval becomes output_interval_seconds x k.
#include <optional>
#include <string>
#include <vector>

#include "support/series_table.h"

namespace vantrel {

// The table aggregated by k: its id columns unchanged, then n div k time
// columns 0, 1, ...; window i is the mean of columns i*k .. i*k+k-1 with
// missing values skipped (missing when all are). The last n mod k columns are
// dropped. flow_cols, when given, name the id columns (From, To); otherwise
// has_segment_col says the id column is Segment. Returns the table unchanged,
// with a console warning, when k <= 1, there is no time column, k exceeds the
// time columns, or the table's columns do not match those ids.
SeriesTable simple_aggregate_data(SeriesTable table, int k, bool has_segment_col,
                                  const std::vector<std::string>& flow_cols = {});

// The four series of a run that aggregation coarsens, changed in place.
struct AggregatedSeries {
    SeriesTable& pair_flows;
    SeriesTable& segment_volumes;
    SeriesTable& segment_depths;
    SeriesTable& segment_velocities;
};

// The driver's aggregation step with its messages. Returns the run's output
// interval (output_interval_seconds, or output_interval_seconds x k after aggregating), or nothing when aggregation
// failed: then "Error occurred: <text>" and a trace have been printed and the
// run must end. Leaving any table unaggregated while the others are (k
// exceeds its time columns) is such a failure, so that no product mixes
// intervals.
// failure, when given, receives the failure's text.
std::optional<double> aggregate_run_series(const AggregatedSeries& series, int k, double output_interval_seconds,
                                           std::string* failure = nullptr);

// "['From', 'To', 0, 1]": the first `count` column names, text names quoted,
// numeric ones bare.
std::string column_list_text(const SeriesTable& table, std::size_t count);

}  // namespace vantrel
