#include "cli/project_inputs.h"

#include <filesystem>
#include <memory>

#include "geometry/shapefile.h"
#include "hecras/plan_results.h"

namespace vantrel::cli {

namespace {

namespace fs = std::filesystem;

// Paths in a project file are taken relative to the file's own folder.
std::string resolve(const fs::path& base, const std::string& path)
{
    const fs::path p(path);
    return p.is_absolute() ? path : (base / p).lexically_normal().string();
}

}  // namespace

ProjectValues read_project(const std::string& project_file)
{
    return apply_project_lines(read_project_lines(project_file), RunSettings{});
}

RunSnapshot project_snapshot(const std::string& project_file, const ProjectValues& values)
{
    const fs::path base = fs::absolute(project_file).parent_path();
    RunSnapshot snapshot;
    snapshot.settings = values.settings;
    snapshot.AdjustFlows = values.AdjustFlows.value_or(true);
    snapshot.inputs.hecras = resolve(base, values.hecras);
    snapshot.inputs.wasp = resolve(base, values.wasp);
    snapshot.settings.PATH = resolve(base, values.PATH);
    snapshot.inputs.HECRAS_CELL = std::make_shared<const GeometryTable>(read_shapefile(*snapshot.inputs.hecras));
    snapshot.inputs.WASP = std::make_shared<const GeometryTable>(read_shapefile(*snapshot.inputs.wasp));
    PlanResults plan = read_plan_results(resolve(base, values.plan));
    snapshot.settings.HDT = plan.HDT;
    if (plan.start) snapshot.settings.start = plan.start;
    snapshot.inputs.plan = std::move(plan);
    return snapshot;
}

}  // namespace vantrel::cli
