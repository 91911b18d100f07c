/*
 * Fills a PlanResults from a plan results file in steps. open_plan opens the file; read_flow_area
 * picks the area and forms its group paths; read_boundary_names lists the lines and connections
 * offered as outlets; read_plan_information parses the interval and start texts; read_units_system
 * reads a root attribute. read_flow_area has to run before the boundary step, because the area
 * filter uses results.area. Every step after opening reaches the file through file_of, which
 * throws when no file is open. read_plan_results runs all of them on one local value.
 */
#include "hecras/plan_results.h"

#include <algorithm>
#include <array>

#include "hecras/area_connections.h"
#include "hecras/boundary_lines.h"
#include "hecras/plan_access.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_information.h"
#include "support/console.h"
#include "support/error.h"

namespace vantrel {

namespace {

// with_name replaces the %s with the area name, and the trailing slash stays in the group path.
const char* const kOdirFormat =
    "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/2D Flow Areas/%s/";
const char* const kGeometryAreasGroup = "/Geometry/2D Flow Areas";
const char* const kGdirFormat = "/Geometry/2D Flow Areas/%s/";
const char* const kBoundarySeriesFormat =
    "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/2D Flow Areas/%s/Boundary Conditions/";

// Replaces the first "%s" with the name: kGdirFormat with "Perimeter 1" gives "/Geometry/2D Flow
// Areas/Perimeter 1/".
std::string with_name(std::string format, const std::string& name)
{
    return format.replace(format.find("%s"), 2, name);
}

}  // namespace

// This is the one way the steps below reach the file: a value that was never opened throws Error
// instead of dereferencing a null pointer.
const PlanFile& file_of(const PlanResults& plan)
{
    if (!plan.file) throw Error("No plan results file is open");
    return *plan.file;
}

PlanFileOpening opening_of(const PlanResults& plan) { return plan.file ? plan.file->opening() : PlanFileOpening{}; }

// This is false for a plan without a file, whatever opening is passed in.
bool is_opening_of(const PlanResults& plan, const PlanFileOpening& opening)
{
    return plan.file && plan.file->is_opening(opening);
}

// The path is set first, and the opened file is held shared and const, so every copy of the
// returned value refers to this same opening.
PlanResults open_plan(const std::string& path)
{
    PlanResults results;
    results.path = path;
    results.file = std::make_shared<const PlanFile>(PlanFile::open(path));
    return results;
}

// A plan saved without time-series output still names its areas in the
// geometry; the window can then show its interval and start, and the run or
// the plan check says what is missing.
namespace {

// Only members that are groups count as areas, so a dataset under the geometry areas group, such
// as its Attributes table, is skipped.
std::vector<std::string> geometry_areas(const PlanFile& file)
{
    std::vector<std::string> areas;
    if (!file.has_group(kGeometryAreasGroup)) return areas;
    for (const std::string& name : file.member_names(kGeometryAreasGroup))
        if (file.has_group(std::string(kGeometryAreasGroup) + "/" + name)) areas.push_back(name);
    return areas;
}

}  // namespace

std::vector<std::string> flow_area_names(const PlanFile& file)
{
    std::vector<std::string> areas;
    // The time series group's members come first. The geometry is consulted only when that group
    // is absent or lists nothing, and these members are not checked to be groups.
    if (file.has_group(kFlowAreasGroup)) areas = file.member_names(kFlowAreasGroup);
    if (areas.empty()) areas = geometry_areas(file);
    return areas;
}

void read_flow_area(PlanResults& results, const std::string& area)
{
    const std::vector<std::string> areas = flow_area_names(file_of(results));
    if (areas.empty())
        throw Error(file_of(results).describe() + "has no 2D flow area: neither " + kFlowAreasGroup + " nor " +
                    kGeometryAreasGroup + " lists one");
    // An empty area is never looked up, because it selects areas.front() below. A named area that
    // is not listed throws with every listed name quoted.
    if (!area.empty() && std::find(areas.begin(), areas.end(), area) == areas.end()) {
        std::string listed;
        // For areas A and B, listed becomes "A", "B", with each name in quotes.
        for (const std::string& name : areas) listed += (listed.empty() ? "\"" : ", \"") + name + "\"";
        throw Error(file_of(results).describe() + "has no 2D flow area \"" + area + "\"; its areas are " + listed);
    }
    results.areas = areas;
    // areas is non-empty here, so front() is valid.
    results.area = area.empty() ? areas.front() : area;
    results.series_group = with_name(kOdirFormat, results.area);
    results.geometry_group = with_name(kGdirFormat, results.area);
    results.boundary_lines_group = kBoundaryLinesGroup;
    results.boundary_series_group = with_name(kBoundarySeriesFormat, results.area);
    // Every path field is set even when the series group is absent, so later readers can name the
    // dataset they miss.
    results.has_series = file_of(results).has_group(results.series_group);
}

bool is_offered_boundary_name(const std::string& name)
{
    // A name is dropped when any of these texts appears anywhere in it: "Upstream Stage
    // Hydrograph" is dropped for "Stage".
    static const std::array<const char*, 4> excluded = {"- Flow", "Stage", "depth", "Face"};
    for (const char* text : excluded)
        if (name.find(text) != std::string::npos) return false;
    return true;
}

void read_boundary_names(PlanResults& results)
{
    // Where the lines' records name their 2D area, only the lines of the area
    // converted are offered: lines of other areas and of 1D reaches have no
    // faces in it.
    std::optional<std::vector<BoundaryLineRecord>> records;
    try {
        records = find_boundary_line_records(results);
    } catch (const Error& e) {
        // Offering every line still lets the plan be read and its lines chosen;
        // the run reports the records again, where it needs them.
        console_print(std::string("Warning: the boundary lines' records cannot be read (") + e.what() +
                      "); every boundary line is offered");
    }
    // A name is kept when the records could not be read, when a record of that name lies in this
    // area, or when no record carries the area field. A name with no matching record is dropped
    // only when the records do name areas.
    const auto of_this_area = [&](const std::string& name) {
        if (!records) return true;
        for (const BoundaryLineRecord& record : *records)
            if (record.name == name && is_line_of_area(record, results.area)) return true;
        return !has_area_field(*records);
    };
    // Both lists are cleared first, so calling this again replaces the names instead of appending
    // to them.
    results.boundary_names.clear();
    results.connection_boundaries.clear();
    results.boundary_source = BoundaryNameSource::ResultsGroup;
    if (file_of(results).has_group(kBoundaryConditionsGroup)) {
        for (const std::string& name : file_of(results).member_names(kBoundaryConditionsGroup))
            if (is_offered_boundary_name(name) && of_this_area(name)) results.boundary_names.push_back(name);
    } else if (records) {
        // HEC-RAS 5.x writes no such group: the geometry's lines, in record order.
        // A plan without either offers no line.
        results.boundary_source =
            boundary_lines_from_series(results) ? BoundaryNameSource::FlowSeries : BoundaryNameSource::LineRecords;
        // In this branch the name filter is not applied; only the area test is.
        for (const BoundaryLineRecord& record : *records)
            if (is_line_of_area(record, results.area)) results.boundary_names.push_back(record.name);
    }
    // After the lines, the connections the area's conversion takes as its boundaries.
    try {
        // Each connection that touches the area goes into both lists, so connection_boundaries
        // repeats the tail of boundary_names in the same order.
        for (const AreaConnection& connection : read_area_connections(results))
            if (connection.touches(results.area)) {
                results.boundary_names.push_back(connection.name);
                results.connection_boundaries.push_back(connection.name);
            }
    } catch (const Error& e) {
        // The lines are still offered; the run reads the connections again and stops on them.
        console_print(std::string("Warning: the connections of the 2D areas cannot be read (") + e.what() +
                      "); none is offered as a boundary");
    }
}

void read_units_system(PlanResults& results)
{
    // units is reset first. An attribute without text leaves it empty, and a later attribute of
    // the same name overwrites an earlier one.
    results.units.reset();
    for (const TextAttribute& attribute : file_of(results).attributes("/"))
        if (attribute.name == kUnitsSystemAttribute && attribute.text) results.units = attribute.text;
}

std::string output_interval_problem_text(const std::string& plan, const std::string& text, const std::string& attribute)
{
    // Example: "The plan results file /p.hdf gives "Output Interval" = "0MIN", which is not a
    // positive time".
    return "The plan results file " + plan + " gives \"" + attribute + "\" = \"" + text +
           "\", which is not a positive time";
}

PlanTimeTexts read_plan_time_texts(const PlanFile& file)
{
    std::optional<std::string> base, before507, start, window;
    for (const TextAttribute& attribute : file.attributes(kPlanInformationGroup)) {
        // Attributes without text are ignored, and a later attribute of the same name replaces an
        // earlier one.
        if (!attribute.text) continue;
        if (attribute.name == kOutputIntervalAttribute) base = attribute.text;
        else if (attribute.name == kOutputIntervalBefore507) before507 = attribute.text;
        else if (attribute.name == kStartTimeAttribute) start = attribute.text;
        else if (attribute.name == kTimeWindowAttribute) window = attribute.text;
    }
    PlanTimeTexts out;
    // "Base Output Interval" wins over "Output Interval" when both are present. interval_attribute
    // names the one used, so that messages quote it.
    if (base || before507) {
        out.interval = base ? base : before507;
        out.interval_attribute = base ? kOutputIntervalAttribute : kOutputIntervalBefore507;
    }
    if (start) {
        out.start = start;
        out.start_attribute = kStartTimeAttribute;
    } else if (window) {
        // "30Dec1899 00:00:00 to 30Dec1899 20:00:00"
        const auto to = window->find(" to ");
        // The example gives "30Dec1899 00:00:00"; a window without " to " is taken whole as the
        // start text.
        out.start = to == std::string::npos ? *window : window->substr(0, to);
        out.start_attribute = kTimeWindowAttribute;
    }
    return out;
}

void read_plan_information(PlanResults& results)
{
    const std::string source = "the plan results file " + file_of(results).path();
    const PlanTimeTexts texts = read_plan_time_texts(file_of(results));
    if (texts.interval) {
        // nullopt means the text names no unit, which sets neither the interval nor a problem.
        if (const auto seconds = parse_output_interval(*texts.interval, source)) {
            // A step of zero, below zero or beyond any number would make every time and rate wrong.
            if (is_usable_interval(*seconds))
                results.output_interval_seconds = seconds;
            else
                results.output_interval_problem =
                    output_interval_problem_text(file_of(results).path(), *texts.interval, *texts.interval_attribute);
        }
    }
    if (texts.start) {
        // The parser throws on unreadable text. By then the interval fields may already be set,
        // but start and start_attribute keep their earlier values.
        results.start = parse_start_time(*texts.start, source);
        results.start_attribute = *texts.start_attribute;
        // "31DEC9999 2400" reads as a date of the year 10000, which no product can write.
        if (results.start->Year < 1 || results.start->Year > 9999)
            results.start_problem = "The plan results file " + file_of(results).path() + " gives \"" +
                                    *texts.start_attribute + "\" = \"" + *texts.start +
                                    "\", a start outside the years 1 to 9999";
    }
}

std::optional<std::string> start_fallback_line(const PlanResults& plan)
{
    // This also returns nullopt when no start was read.
    if (!plan.start || plan.start_attribute != kTimeWindowAttribute) return std::nullopt;
    return std::string("No \"") + kStartTimeAttribute + "\" in the plan: the start read from the first date-time of \"" +
           kTimeWindowAttribute + "\", as HEC-RAS 5.0 writes it";
}

PlanResults read_plan_results(const std::string& path, const std::string& area)
{
    // Each step works on this local value, so when a step throws, the caller receives none of the
    // partial read.
    PlanResults results = open_plan(path);
    read_flow_area(results, area);
    read_boundary_names(results);
    read_plan_information(results);
    read_units_system(results);
    return results;
}

}  // namespace vantrel
