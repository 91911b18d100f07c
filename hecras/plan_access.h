#pragma once
// The open file inside a plan value, for the readers in hecras/ only: the
// rest of the program receives typed arrays, tables and row sources.
#include <string>
#include <vector>

#include "hecras/plan_file.h"
#include "hecras/plan_results.h"
#include "hecras/time_blocks.h"
#include "hecras/typed_array.h"

namespace vantrel {

// Throws Error when the plan value holds no open file.
const PlanFile& file_of(const PlanResults& plan);

// The 2D flow areas of the plan: the members of the areas' time series
// group, or, for a plan without that output, the areas of its geometry.
std::vector<std::string> flow_area_names(const PlanFile& file);

// The time series, areas and elevations are refused, naming the file, the
// dataset and the place, when they hold an infinity, or a missing value
// (NaN) where a missing value has no meaning: in volumes and flows.
enum class FiniteRule {
    NumbersOnly,
    MissingAllowed,  // NaN passes, infinities do not
};
// Of a 2-D array the first `columns` columns (all when nullopt); of a 1-D
// array the first `columns` elements. Arrays of whole numbers always pass.
// first_row is the row of the plan's dataset that the array's first row is.
void require_finite_values(const PlanFile& file, const std::string& path, const AnyArray& array, FiniteRule rule,
                           std::optional<std::size_t> columns = std::nullopt, std::size_t first_row = 0);

// A series of the plan read in blocks, each block checked by rule over the
// first `columns` columns.
RowSource checked_plan_rows(const PlanResults& plan, const std::string& path, FiniteRule rule,
                            std::optional<std::size_t> columns = std::nullopt);

// The "Cell Count" of the area's row in the areas' table; for a plan without
// that table (HEC-RAS 5.0.0), the rows before the trailing ghost cells: rows
// with a missing "Cells Minimum Elevation" and fewer than three face points.
std::optional<std::int64_t> read_real_cell_count(const PlanFile& file, const std::string& area);

// The file's "Projection" (WKT); nullopt when absent or empty.
std::optional<std::string> read_projection(const PlanFile& file);

}  // namespace vantrel
