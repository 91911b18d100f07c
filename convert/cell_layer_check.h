#pragma once
// Whether a cell layer fits a plan, told when the two are chosen rather than
// at the end of a long run.
#include <string>
#include <vector>

#include "geometry/geometry_table.h"
#include "hecras/plan_results.h"

namespace vantrel {

// One line per problem: no `CellIndex` field, or a largest `CellIndex` not
// below the plan's cell count for its area. Empty when the layer fits, and
// when the plan's cell count cannot be learnt.
std::vector<std::string> cell_layer_problems(const GeometryTable& cells, const std::string& layer_path,
                                             const PlanResults& plan);

}  // namespace vantrel
