#pragma once
// The sample project as the run tests use it: made afresh in a temporary
// folder, and the snapshot the command line would build for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "geometry/shapefile.h"
#include "hecras/plan_results.h"
#include "sample/sample_project.h"
#include "settings/run_snapshot.h"

namespace vantrel::fixtures {

// A fresh sample project in the test folder `name`.
inline std::filesystem::path fresh_sample_project(const std::string& name, const SampleOptions& options = {})
{
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove_all(dir);
    make_sample_project(dir.string(), options);
    return dir;
}

inline RunSnapshot sample_snapshot(const std::filesystem::path& dir)
{
    RunSnapshot s;
    s.inputs.cell_layer_path = (dir / kSampleCellsFile).string();
    s.inputs.wasp_grid_path = (dir / kSampleWaspFile).string();
    s.inputs.cell_layer = std::make_shared<const GeometryTable>(read_shapefile(*s.inputs.cell_layer_path));
    s.inputs.wasp_grid = std::make_shared<const GeometryTable>(read_shapefile(*s.inputs.wasp_grid_path));
    s.inputs.plan = read_plan_results((dir / kSamplePlanFile).string());
    s.settings.output_interval_seconds = s.inputs.plan->output_interval_seconds;
    s.settings.start = s.inputs.plan->start;
    s.settings.outlet = {kSampleOutletLine};
    s.settings.output_folder = (dir / kSampleOutputFolder).string();
    return s;
}

}  // namespace vantrel::fixtures
