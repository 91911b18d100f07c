#pragma once
// Whether a cell layer fits a plan, told when the two are chosen rather than
// at the end of a long run.
#include <string>
#include <vector>

#include "geometry/geometry_table.h"
#include "hecras/plan_results.h"
#include "settings/run_snapshot.h"

namespace vantrel {

// One line per kind of problem of a polygon layer, naming its first
// feature: no features, a feature without geometry, points or lines, a
// polygon that is not valid. `what` names the layer: "The WASP grid shapefile x.shp".
std::vector<std::string> polygon_layer_problems(const GeometryTable& layer, const std::string& what);
std::vector<std::string> wasp_grid_problems(const GeometryTable& grid, const std::string& grid_path);

// What a run would refuse in the layer whatever the plan: no `CellIndex`
// field, or the polygon problems above. Empty when the layer is usable.
std::vector<std::string> cell_layer_field_problems(const GeometryTable& cells, const std::string& layer_path);

// Those, and a largest `CellIndex` not below the plan's cell count for its
// area (that check is left out when the plan's cell count cannot be
// learnt). Empty when the layer fits.
std::vector<std::string> cell_layer_problems(const GeometryTable& cells, const std::string& layer_path,
                                             const PlanResults& plan);

// The layer with the cells the run converts, by run-wide number: with
// several areas, the features of each converted area ("FlowArea") with their
// area's offset added to "CellIndex"; with one area and a "FlowArea" field,
// that area's features alone; otherwise the layer as it is. Throws Error
// when several areas are converted and the layer has no "FlowArea".
GeometryTable run_cell_layer(const GeometryTable& cells, const std::string& layer_path, const PlanResults& plan);
inline constexpr const char* kFlowAreaField = "FlowArea";

// Both layers of a run or a grid check: one Error listing the problems above
// (the cells checked against the plan when there is one).
void refuse_unusable_layers(const RunInputs& inputs);

// A copy of the WASP grid in the cell layer's coordinate reference system;
// throws Error naming a layer that has none.
GeometryTable wasp_grid_in_cell_crs(const RunInputs& inputs);

}  // namespace vantrel
