/*
 * Builds the RunSnapshot a run needs from a project file. The path overload reads the file. The
 * single-area overload refuses a project that names several areas when no area is given, and turns
 * the choice into a list. The list overload does the work: it refuses stopped projects and
 * non-finite numbers, applies the settings, reads the cell layer and checks it for CellIndex, then
 * reads the WASP grid and the plan, and finally checks both layers. Every refusal carries the
 * project path and the project line's name, with ErrorKind::Refused.
 */
#include "cli/project_inputs.h"

#include <cmath>
#include <memory>

#include "convert/cell_layer_check.h"
#include "convert/segment_mapping.h"
#include "geometry/shapefile.h"
#include "hecras/area_set.h"
#include "hecras/plan_results.h"
#include "settings/project_file.h"
#include "support/error.h"
#include "support/number_text.h"

namespace vantrel::cli {

RunSnapshot load_project(const std::string& project_path, const std::string& area)
{
    return load_project(read_project_file(project_path), project_path, area);
}

RunSnapshot load_project(const ProjectFile& project, const std::string& project_path, const std::string& area)
{
    // For example, lines Area=A and Area=B with no --area are refused. A single Area=A passes, and
    // the empty list passed below lets the list overload fall back to it.
    if (area.empty() && (project.areas.size() > 1 || (project.areas.size() == 1 && project.areas[0] == "all")))
        throw Error(project_path + ": the project names " +
                        (project.areas[0] == "all" ? std::string("all 2D flow areas") : "several 2D flow areas") +
                        " (\"Area=\" lines), but this command converts one: choose it with --area",
                    ErrorKind::Refused);
    return load_project(project, project_path, area.empty() ? std::vector<std::string>{} : std::vector<std::string>{area});
}

RunSnapshot load_project(const ProjectFile& project, const std::string& project_path,
                         const std::vector<std::string>& areas)
{
    const auto refused = [&](const std::string& message) { return Error(project_path + ": " + message, ErrorKind::Refused); };
    // An input that cannot be read is refused under the name of its line.
    const auto read_as_line = [&](int line, auto&& read) {
        return restated(read, [&](const Error& e) { return refused(project_line_name(line) + ": " + e.what()); });
    };

    if (project.stop) throw refused(project.stop->message);
    // An empty list means the project's own Area= lines, which may themselves be empty.
    const std::vector<std::string> chosen_areas = areas.empty() ? project.areas : areas;
    // Numbers that would turn the products into nan or inf.
    for (const auto& [line, value] : {std::pair{6, project.minimum_depth}, std::pair{7, project.minimum_volume},
                                      std::pair{14, project.sediment_depth}})
        if (value && !std::isfinite(*value))
            throw refused(project_line_name(line) + ", holds no finite number: '" + number_text(*value) + "'");

    RunSnapshot snapshot;
    apply_project_settings(project, snapshot.settings);
    // A project file that does not say whether to adjust flows gets the adjustment.
    snapshot.adjust_flows = project.adjust_flows.value_or(true);
    snapshot.inputs.cell_layer_path = project.cells_shapefile;
    snapshot.inputs.wasp_grid_path = project.wasp_grid;
    // Read errors are restated under the cells line's name. The layer is held as a shared const
    // table by the snapshot.
    snapshot.inputs.cell_layer = read_as_line(
        1, [&] { return std::make_shared<const GeometryTable>(read_shapefile(*project.cells_shapefile)); });
    // Caught here rather than at the end of a long read of the plan.
    if (!snapshot.inputs.cell_layer->has_column("CellIndex"))
        throw refused(project_line_name(1) + ": " + *project.cells_shapefile + " " +
                      missing_cell_index_text(*snapshot.inputs.cell_layer));
    snapshot.inputs.wasp_grid =
        read_as_line(2, [&] { return std::make_shared<const GeometryTable>(read_shapefile(*project.wasp_grid)); });
    PlanResults plan = read_as_line(3, [&] { return read_plan_results(*project.plan, chosen_areas); });
    // The plan's output interval always replaces the setting. The plan's start replaces the
    // settings' start only when the plan records one.
    snapshot.settings.output_interval_seconds = plan.output_interval_seconds;
    if (plan.start) snapshot.settings.start = plan.start;
    // Moved only after the two fields above have been taken from it.
    snapshot.inputs.plan = std::move(plan);
    // Layers a run could not use are refused before it starts.
    const auto refuse = [&](int line, const std::vector<std::string>& problems) {
        std::string text;
        for (const std::string& p : problems) text += (text.empty() ? "" : "; ") + p;
        return refused(project_line_name(line) + ": " + text);
    };
    if (auto problems = cell_layer_problems(*snapshot.inputs.cell_layer, *project.cells_shapefile, *snapshot.inputs.plan);
        !problems.empty())
        throw refuse(1, problems);
    if (auto problems = wasp_grid_problems(*snapshot.inputs.wasp_grid, *project.wasp_grid); !problems.empty())
        throw refuse(2, problems);
    return snapshot;
}

}  // namespace vantrel::cli
