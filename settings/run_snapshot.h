#pragma once
// What a run reads: the inputs and settings as they stood when it started.
// The run gets its own copy, so edits made while it works reach the next run
// only. Plain C++, no Qt.
#include <memory>
#include <optional>
#include <string>

#include "settings/run_settings.h"
#include "hecras/plan_results.h"
#include "geometry/geometry_table.h"

namespace vantrel {

struct RunInputs {
    std::optional<std::string> cell_layer_path;  // path of the HEC-RAS cell shapefile
    std::shared_ptr<const GeometryTable> cell_layer;
    std::optional<std::string> wasp_grid_path;    // path of the WASP grid shapefile
    std::shared_ptr<const GeometryTable> wasp_grid;
    // The last plan read: its path, the open file, the group paths and
    // boundary names. Copies share the open file.
    std::optional<PlanResults> plan;
    // The project file the run came from, when there is one: no product may replace it.
    std::optional<std::string> project_file_path;
    // The outlets the plan suggests, where they were worked out: the run's
    // check names them when no line is marked.
    std::optional<std::vector<std::string>> suggested_outlets;
};

struct RunSnapshot {
    RunInputs inputs;
    // aggregation_multiplier holds what get_aggregation_multiplier gave.
    RunSettings settings;
    bool adjust_flows = true;  // the "Adjust Flows" box
};

}  // namespace vantrel
