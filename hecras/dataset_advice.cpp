/*
 * Works out what the modeller must do in HEC-RAS for a dataset the plan lacks, and builds the
 * error a reader throws when it needs that dataset. missing_dataset_advice compares the path with
 * the plan's output, geometry and boundary paths in a fixed order, and the first match decides the
 * advice. The two helpers above it build the sentences for outputs and for boundary lines.
 * require_dataset is the only function here that throws.
 */
#include "hecras/dataset_advice.h"

#include "hecras/plan_access.h"
#include "hecras/plan_paths.h"
#include "support/error.h"
#include "support/text_list.h"

namespace vantrel {

std::string tick_output_advice(const char* dataset)
{
    return std::string("In HEC-RAS, tick \"") + dataset +
           "\" among the additional time-series outputs in the plan's HDF5 output options, then run the "
           "plan again.";
}

std::string line_advice(const std::string& line)
{
    return "In HEC-RAS, give the line " + quoted(line) +
           " a boundary condition in the unsteady flow data (or remove it from the geometry), then run the plan "
           "again.";
}

std::string missing_dataset_advice(const PlanResults& plan, const std::string& path)
{
    // With no slash, rfind gives npos, and npos + 1 wraps to 0, so name is then the whole path.
    const std::string name = path.substr(path.rfind('/') + 1);
    if (path == output_path(plan, kWaterSurface)) return kRunToCompletionAdvice;
    for (const char* series : {kCellVolume, kFaceFlow, kFaceVelocity})
        if (path == output_path(plan, series)) return tick_output_advice(series);
    // The pre-6 face flow dataset gets the advice to tick the current face flow output, not its
    // own name.
    if (path == output_path(plan, kFaceFlowBefore6)) return tick_output_advice(kFaceFlow);
    for (const char* table : {kCellsVolumeElevationInfo, kCellsVolumeElevationValues})
        if (path == geometry_path(plan, table)) return tick_output_advice(kCellVolume);
    // rfind(prefix, 0) == 0 is a prefix test: any remaining path under the geometry group, with
    // its trailing slash removed, counts as a mesh table.
    if (!plan.geometry_group.empty() && path.rfind(without_trailing_slash(plan.geometry_group), 0) == 0)
        return kMeshTablesAdvice;
    if (path == boundary_path(plan, kBoundaryAttributes) || path == boundary_path(plan, kExternalFaces))
        return kBoundaryLinesAdvice;
    // A line's own flow series is named after the line plus one of these suffixes; cutting the
    // suffix off leaves the line name for the advice.
    for (const char* suffix : {kFlowPerFaceSuffix, kFlowPerCellSuffix, kFlowBefore6Suffix})
        if (ends_with(name, suffix)) return line_advice(name.substr(0, name.size() - std::string(suffix).size()));
    return {};
}

void require_dataset(const PlanResults& plan, const std::string& path)
{
    if (file_of(plan).has_dataset(path)) return;
    const std::string advice = missing_dataset_advice(plan, path);
    // The advice is appended after ". " only when there is some.
    throw Error(file_of(plan).describe() + "has no dataset " + path + (advice.empty() ? "" : ". " + advice));
}

}  // namespace vantrel
