#pragma once
// What the modeller must do in HEC-RAS for a dataset the plan lacks: the
// same words from the plan check and from a reader that stops on it.
#include <string>

#include "hecras/plan_results.h"

namespace vantrel {

inline constexpr const char* kRunToCompletionAdvice =
    "In HEC-RAS, run the plan to completion so that it writes the time series of its 2D flow area.";
inline constexpr const char* kMeshTablesAdvice =
    "The results carry no mesh tables for the 2D flow area: in HEC-RAS, recompute the geometry's 2D flow "
    "area property tables, then run the plan again.";
inline constexpr const char* kBoundaryLinesAdvice =
    "In the HEC-RAS geometry, draw the boundary condition lines of the 2D flow area, give each a boundary "
    "condition in the unsteady flow data, then run the plan again.";

// "In HEC-RAS, tick "<dataset>" among the additional time-series outputs ..."
std::string tick_output_advice(const char* dataset);
// "In HEC-RAS, give the line "<line>" a boundary condition ..."
std::string line_advice(const std::string& line);

// The advice for the dataset at path; empty for a dataset it has none for.
std::string missing_dataset_advice(const PlanResults& plan, const std::string& path);

// Throws Error naming the plan, the path and the advice when the plan holds
// no dataset at path.
void require_dataset(const PlanResults& plan, const std::string& path);

}  // namespace vantrel
