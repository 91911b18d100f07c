#include <algorithm>
#include <filesystem>
#include <iostream>

#include "settings/project_file.h"
#include "cli/commands.h"
#include "hecras/plan_results.h"
#include "support/error.h"
#include "support/number_text.h"
#include "convert/run_driver.h"
#include "filter/face_flow_filter.h"
#include "geometry/shapefile.h"

namespace vantrel::cli {

namespace {

namespace fs = std::filesystem;

const char* const kRunUsage = "usage: vantrel-cli run PROJECT_FILE [--outlet NAME]...\n";

// Paths in a project file are taken relative to the file's own folder.
std::string resolve(const fs::path& base, const std::string& path)
{
    const fs::path p(path);
    return p.is_absolute() ? path : (base / p).lexically_normal().string();
}

}  // namespace

int run_command(const std::vector<std::string>& args)
{
    std::string project;
    std::vector<std::string> outlets;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--outlet") {
            if (i + 1 >= args.size()) {
                std::cerr << "--outlet needs a boundary name\n" << kRunUsage;
                return 2;
            }
            outlets.push_back(args[++i]);
        } else if (project.empty() && !args[i].empty() && args[i][0] != '-') {
            project = args[i];
        } else {
            std::cerr << kRunUsage;
            return 2;
        }
    }
    if (project.empty()) {
        std::cerr << kRunUsage;
        return 2;
    }

    ProjectValues values;
    try {
        values = apply_project_lines(read_project_lines(project), RunSettings{});
    } catch (const Error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 2;
    }

    const fs::path base = fs::absolute(project).parent_path();
    RunSnapshot snapshot;
    snapshot.settings = values.settings;
    snapshot.AdjustFlows = values.AdjustFlows.value_or(true);
    snapshot.inputs.cell_layer_path = resolve(base, values.cell_layer_path);
    snapshot.inputs.wasp_grid_path = resolve(base, values.wasp_grid_path);
    snapshot.settings.output_folder = resolve(base, values.output_folder);
    try {
        snapshot.inputs.cell_layer = std::make_shared<const GeometryTable>(read_shapefile(*snapshot.inputs.cell_layer_path));
        snapshot.inputs.wasp_grid = std::make_shared<const GeometryTable>(read_shapefile(*snapshot.inputs.wasp_grid_path));
        PlanResults plan = read_plan_results(resolve(base, values.plan));
        snapshot.settings.output_interval_seconds = plan.output_interval_seconds;
        if (plan.start) snapshot.settings.start = plan.start;
        snapshot.inputs.plan = std::move(plan);
    } catch (const Error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }

    // The outlets as the list offers them: in its order, top to bottom.
    const auto& offered = snapshot.inputs.plan->boundary_names;
    for (const std::string& name : outlets) {
        if (std::find(offered.begin(), offered.end(), name) == offered.end()) {
            std::cerr << "Error: the plan offers no boundary line named \"" << name << "\"; it offers:";
            for (const std::string& o : offered) std::cerr << " \"" << o << "\"";
            std::cerr << "\n";
            return 2;
        }
    }
    for (const std::string& name : offered)
        if (std::find(outlets.begin(), outlets.end(), name) != outlets.end()) snapshot.settings.outlet.push_back(name);

    // As Open, Filter and Run would in the window: with the filter option on,
    // the run takes the flows the filter has just stored.
    FaceHolders holders;
    if (snapshot.settings.filter_flow_state == 2 && !run_face_flow_filter(snapshot, holders)) return 1;
    return RunVantrel(snapshot, holders) == RunOutcome::Complete ? 0 : 1;
}

}  // namespace vantrel::cli
