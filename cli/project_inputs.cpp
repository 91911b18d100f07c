#include "cli/project_inputs.h"

#include <memory>

#include "convert/segment_mapping.h"
#include "geometry/shapefile.h"
#include "hecras/plan_results.h"
#include "settings/project_file.h"
#include "support/error.h"

namespace vantrel::cli {

LoadedProject load_project(const std::string& project_path, const std::string& area)
{
    LoadedProject out;
    auto fail = [&](const std::string& message) {
        out.error = project_path + ": " + message;
        return out;
    };

    const ProjectFile project = read_project_file(project_path);
    if (project.stop) return fail(project.stop->message);

    RunSnapshot snapshot;
    apply_project_settings(project, snapshot.settings);
    snapshot.AdjustFlows = project.adjust_flows.value_or(true);
    snapshot.inputs.cell_layer_path = project.cells_shapefile;
    snapshot.inputs.wasp_grid_path = project.wasp_grid;
    try {
        snapshot.inputs.cell_layer = std::make_shared<const GeometryTable>(read_shapefile(*project.cells_shapefile));
    } catch (const Error& e) {
        return fail(project_line_name(1) + ": " + e.what());
    }
    // Caught here rather than at the end of a long read of the plan.
    if (!snapshot.inputs.cell_layer->has_column("CellIndex"))
        return fail(project_line_name(1) + ": " + *project.cells_shapefile + " " +
                    missing_cell_index_text(*snapshot.inputs.cell_layer));
    try {
        snapshot.inputs.wasp_grid = std::make_shared<const GeometryTable>(read_shapefile(*project.wasp_grid));
    } catch (const Error& e) {
        return fail(project_line_name(2) + ": " + e.what());
    }
    try {
        PlanResults plan = read_plan_results(*project.plan, area);
        snapshot.settings.output_interval_seconds = plan.output_interval_seconds;
        if (plan.start) snapshot.settings.start = plan.start;
        snapshot.inputs.plan = std::move(plan);
    } catch (const Error& e) {
        return fail(project_line_name(3) + ": " + e.what());
    }
    out.snapshot = std::move(snapshot);
    return out;
}

}  // namespace vantrel::cli
