#include "cli/project_inputs.h"

#include <cmath>
#include <memory>

#include "convert/cell_layer_check.h"
#include "convert/segment_mapping.h"
#include "geometry/shapefile.h"
#include "hecras/plan_results.h"
#include "settings/project_file.h"
#include "support/error.h"
#include "support/number_text.h"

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

    // Numbers that would turn the products into nan or inf.
    for (const auto& [line, value] : {std::pair{6, project.minimum_depth}, std::pair{7, project.minimum_volume},
                                      std::pair{14, project.sediment_depth}})
        if (value && !std::isfinite(*value))
            return fail(project_line_name(line) + ", holds no finite number: '" + number_text(*value) + "'");

    RunSnapshot snapshot;
    apply_project_settings(project, snapshot.settings);
    snapshot.adjust_flows = project.adjust_flows.value_or(true);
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
    // Layers a run could not use are refused before it starts.
    const auto refuse = [&](int line, const std::vector<std::string>& problems) {
        std::string text;
        for (const std::string& p : problems) text += (text.empty() ? "" : "; ") + p;
        return fail(project_line_name(line) + ": " + text);
    };
    if (auto problems = cell_layer_problems(*snapshot.inputs.cell_layer, *project.cells_shapefile, *snapshot.inputs.plan);
        !problems.empty())
        return refuse(1, problems);
    if (auto problems = wasp_grid_problems(*snapshot.inputs.wasp_grid, *project.wasp_grid); !problems.empty())
        return refuse(2, problems);
    out.snapshot = std::move(snapshot);
    return out;
}

}  // namespace vantrel::cli
