#include "hecras/plan_results.h"

#include <array>

#include "hecras/plan_information.h"
#include "support/error.h"

namespace vantrel {

namespace {

const char* const kOdirFormat =
    "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/2D Flow Areas/%s/";
const char* const kGeometryAreasGroup = "/Geometry/2D Flow Areas";
const char* const kGdirFormat = "/Geometry/2D Flow Areas/%s/";
const char* const kOdir2Format =
    "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/2D Flow Areas/%s/Boundary Conditions/";

std::string with_name(std::string format, const std::string& name)
{
    return format.replace(format.find("%s"), 2, name);
}

}  // namespace

PlanResults open_plan(const std::string& path)
{
    PlanResults results;
    results.plan = path;
    results.hdf5_file = PlanFile::open(path);
    return results;
}

// A plan saved without time-series output still names its areas in the
// geometry; the window can then show its interval and start, and the run or
// the plan check says what is missing.
std::vector<std::string> geometry_areas(const PlanFile& file)
{
    std::vector<std::string> areas;
    if (!file.has_group(kGeometryAreasGroup)) return areas;
    for (const std::string& name : file.member_names(kGeometryAreasGroup))
        if (file.has_group(std::string(kGeometryAreasGroup) + "/" + name)) areas.push_back(name);
    return areas;
}

void read_flow_area(PlanResults& results)
{
    std::vector<std::string> areas;
    if (results.hdf5_file.has_group(kFlowAreasGroup)) areas = results.hdf5_file.member_names(kFlowAreasGroup);
    if (areas.empty()) areas = geometry_areas(results.hdf5_file);
    if (areas.empty())
        throw Error(results.hdf5_file.describe() + "has no 2D flow area: neither " + kFlowAreasGroup + " nor " +
                    kGeometryAreasGroup + " lists one");
    results.Name = areas.front();
    results.Odir = with_name(kOdirFormat, results.Name);
    results.Gdir = with_name(kGdirFormat, results.Name);
    results.BoundDir = kBoundaryLinesGroup;
    results.Odir2 = with_name(kOdir2Format, results.Name);
    results.Output = results.hdf5_file.has_group(results.Odir);
}

bool is_offered_boundary_name(const std::string& name)
{
    static const std::array<const char*, 4> excluded = {"- Flow", "Stage", "depth", "Face"};
    for (const char* text : excluded)
        if (name.find(text) != std::string::npos) return false;
    return true;
}

void read_boundary_names(PlanResults& results)
{
    // Plans without this group (no time-series output, or HEC-RAS 5.x) offer no line.
    std::vector<std::string> members;
    if (results.hdf5_file.has_group(kBoundaryConditionsGroup))
        members = results.hdf5_file.member_names(kBoundaryConditionsGroup);
    results.boundary_names.clear();
    for (const std::string& name : members)
        if (is_offered_boundary_name(name)) results.boundary_names.push_back(name);
}

void read_plan_information(PlanResults& results)
{
    const std::string source = "the plan results file " + results.hdf5_file.path();
    for (const TextAttribute& attribute : results.hdf5_file.attributes(kPlanInformationGroup)) {
        if (!attribute.text) continue;
        if (attribute.name == kOutputIntervalAttribute) {
            if (const auto seconds = parse_output_interval(*attribute.text, source)) results.output_interval_seconds = seconds;
        } else if (attribute.name == kStartTimeAttribute) {
            results.start = parse_start_time(*attribute.text, source);
        }
    }
}

PlanResults read_plan_results(const std::string& path)
{
    PlanResults results = open_plan(path);
    read_flow_area(results);
    read_boundary_names(results);
    read_plan_information(results);
    return results;
}

}  // namespace vantrel
