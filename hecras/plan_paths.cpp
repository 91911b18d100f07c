/*
 * Forms dataset paths by joining one of the group paths that read_flow_area set on a PlanResults
 * with a dataset name, or with a line name plus a suffix; nothing here opens the file or checks
 * that the path exists.
 */
#include "hecras/plan_paths.h"

#include "hecras/plan_file.h"

namespace vantrel {

std::string output_path(const PlanResults& plan, const std::string& dataset)
{
    return join_path(plan.series_group, dataset);
}

std::string geometry_path(const PlanResults& plan, const std::string& dataset)
{
    return join_path(plan.geometry_group, dataset);
}

std::string boundary_path(const PlanResults& plan, const std::string& dataset)
{
    return join_path(plan.boundary_lines_group, dataset);
}

std::string line_flow_per_face_path(const PlanResults& plan, const std::string& line)
{
    // For a line named "Inflow", the name joined to the boundary series group is "Inflow - Flow
    // per Face".
    return join_path(plan.boundary_series_group, line + kFlowPerFaceSuffix);
}

std::string line_flow_per_cell_path(const PlanResults& plan, const std::string& line)
{
    return join_path(plan.boundary_series_group, line + kFlowPerCellSuffix);
}

std::string line_flow_before6_path(const PlanResults& plan, const std::string& line)
{
    return join_path(plan.boundary_series_group, line + kFlowBefore6Suffix);
}

}  // namespace vantrel
