#pragma once
// Where the flow adjustment changed the flows: per flow row of the
// hydrodynamic input, over its steps,
//   Largest Change  max |adjusted - before|
//   Total Change    sum |adjusted - before|
//   Total Flow      sum |before|
//   Share Changed   Total Change / Total Flow (none when Total Flow is 0),
// in the products' units (m³/s) and numbering. Written as "Hydrodynamic
// Data/Flow Adjustment Changes.csv" by a run whose flows were adjusted.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/series_table.h"

namespace vantrel {

struct FlowChange {
    std::int64_t from = 0;  // 0 the outside
    std::int64_t to = 0;
    double largest = 0.0;
    double total = 0.0;
    double flow = 0.0;
    std::optional<double> share;
};

// before and adjusted hold the same rows (From, To) and steps. Throws Error when they do not.
std::vector<FlowChange> adjustment_changes(const SeriesTable& before, const SeriesTable& adjusted);

// "Flow adjustment: the largest changes for their flow: from 0 to 3 (25.0 %), ...": the five rows with
// the largest share; nothing when no row has one.
std::string largest_changes_line(const std::vector<FlowChange>& changes);

// Writes the CSV at path. A file that cannot be written throws WriteError.
void write_adjustment_changes(const std::vector<FlowChange>& changes, const std::string& path);

}  // namespace vantrel
