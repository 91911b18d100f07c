#pragma once
// The plan results reader: opens a HEC-RAS plan results file and finds the
// first 2D flow area, the group paths formed from it, the boundary lines
// offered as outlets, the output interval output_interval_seconds and the simulation start.
// Only group member names and attributes are read here, never a dataset,
// so opening takes the same time whatever the size of the plan.
#include <optional>
#include <string>
#include <vector>

#include <memory>

#include "hecras/plan_opening.h"
#include "hecras/start_date_time.h"

namespace vantrel {

inline constexpr const char* kFlowAreasGroup =
    "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/2D Flow Areas";
inline constexpr const char* kBoundaryConditionsGroup =
    "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/Boundary Conditions/";
inline constexpr const char* kBoundaryLinesGroup = "/Geometry/Boundary Condition Lines";
inline constexpr const char* kPlanInformationGroup = "/Plan Data/Plan Information/";
inline constexpr const char* kOutputIntervalAttribute = "Base Output Interval";
inline constexpr const char* kStartTimeAttribute = "Simulation Start Time";
// HEC-RAS 5.0.0 to 5.0.6 names: the interval, and "<start> to <end>".
inline constexpr const char* kOutputIntervalBefore507 = "Output Interval";
inline constexpr const char* kTimeWindowAttribute = "Time Window";
inline constexpr const char* kUnitsSystemAttribute = "Units System";  // of the file's root group
inline constexpr const char* kProjectionAttribute = "Projection";     // of the file's root group: WKT

class PlanFile;

// Where the offered boundary lines came from.
enum class BoundaryNameSource {
    ResultsGroup,   // the top-level boundary conditions output group (HEC-RAS 6)
    LineRecords,    // the records of the geometry's boundary lines (HEC-RAS 5.x)
    FlowSeries,     // the area's "<line> - Flow" / "- Stage" series (HEC-RAS 5.0.0)
};

struct PlanResults {
    std::string path;           // of the plan results file
    // The open file, read-only while this value or a copy lives. Only the
    // readers in hecras/ look inside (hecras/plan_access.h).
    std::shared_ptr<const PlanFile> file;
    std::string area;           // the 2D flow area converted: the first, unless one was chosen
    std::vector<std::string> areas;  // every 2D flow area, in the order the first is taken from
    // The areas converted together when there are several (area is the
    // first of them); empty when area alone is converted.
    std::vector<std::string> converted_areas;
    std::string series_group;           // its time series group
    std::string geometry_group;         // its geometry group
    std::string boundary_lines_group = kBoundaryLinesGroup;
    std::string boundary_series_group;  // its boundary-line flow series
    bool has_series = false;            // whether series_group exists
    std::vector<std::string> boundary_names;  // offered as outlets, in member order
    // Those of boundary_names that are connections to areas not converted,
    // after the lines: without an outlet choice their own flow sets their role.
    std::vector<std::string> connection_boundaries;
    BoundaryNameSource boundary_source = BoundaryNameSource::ResultsGroup;
    std::optional<std::string> units;         // "Units System": "SI Units", "US Customary"
    std::optional<double> output_interval_seconds;  // output interval, seconds; only a positive finite one
    // Set, with output_interval_seconds left empty, when "Base Output
    // Interval" reads as a time that is not positive and finite: the
    // sentence a run refuses with.
    std::string output_interval_problem;
    std::optional<StartDateTime> start;
    // The attribute start was read from: "Simulation Start Time", or "Time
    // Window" where a HEC-RAS 5.0 plan has only that.
    std::string start_attribute;
    // Set, with start kept as read, when the start lies outside the years 1
    // to 9999 that the products can write: the sentence a run refuses with.
    std::string start_problem;
};

// All six steps in order on a fresh value; throws Error at the first step
// that fails, leaving the caller's plan untouched.
// `area` names the 2D flow area to convert; empty takes the first. Throws
// Error listing the plan's areas when it has none of that name.
PlanResults read_plan_results(const std::string& path, const std::string& area = {});

// The steps one by one, for callers that want to go on past a failure (the
// plan check). Each throws Error when its step fails; what earlier steps set
// stays set.
PlanResults open_plan(const std::string& path);        // the file, checked to be HDF5
// The chosen 2D area (empty: the first) and its group paths.
void read_flow_area(PlanResults& results, const std::string& area = {});
void read_boundary_names(PlanResults& results);         // the boundary lines offered
// Output interval and start date-time; an interval that is no positive
// finite time sets output_interval_problem instead of output_interval_seconds.
void read_plan_information(PlanResults& results);
// The root attribute "Units System"; nothing when absent or not text.
void read_units_system(PlanResults& results);

// Which opening of its file a plan value came from: a value read again from
// the same path is another opening.
PlanFileOpening opening_of(const PlanResults& plan);
bool is_opening_of(const PlanResults& plan, const PlanFileOpening& opening);

// The line a run prints when it takes the start from "Time Window";
// nullopt for a start read from "Simulation Start Time".
std::optional<std::string> start_fallback_line(const PlanResults& plan);

// "The plan results file <plan> gives "Base Output Interval" = "<text>",
// which is not a positive time" (or the attribute named).
std::string output_interval_problem_text(const std::string& plan, const std::string& text,
                                         const std::string& attribute = kOutputIntervalAttribute);

// The plan's interval and start texts: "Base Output Interval" and
// "Simulation Start Time", or where absent, "Output Interval" and the first
// date-time of "Time Window" (HEC-RAS 5.0.0 to 5.0.6).
struct PlanTimeTexts {
    std::optional<std::string> interval, interval_attribute;
    std::optional<std::string> start, start_attribute;
};
PlanTimeTexts read_plan_time_texts(const PlanFile& file);

// The boundary-name filter: false for names holding "- Flow", "Stage",
// "depth" or "Face" (case-sensitive).
bool is_offered_boundary_name(const std::string& name);

}  // namespace vantrel
