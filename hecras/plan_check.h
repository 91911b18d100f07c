#pragma once
// What a plan results file holds for a conversion, and what the modeller
// must do in HEC-RAS for whatever is missing. Used by `vantrel-cli inspect`
// and meant as the run's pre-flight check. Only headers of datasets are
// read, apart from the small record tables of the boundary lines and areas.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "hecras/boundary_conditions.h"

#include "hecras/plan_results.h"
#include "hecras/typed_array.h"

namespace vantrel {

struct DatasetCheck {
    std::string label;                  // "Water Surface", "inlet - Flow per Face"
    std::string path;                   // where it was looked for, or found
    std::optional<DatasetInfo> info;    // nullopt when missing
    bool needed = true;                 // whether a missing one stops the run
    std::string note;                   // e.g. read under its 5.x name
};

// A 2D flow area of the plan, with its cells: real ones from the areas'
// table, all (ghost cells included) from its geometry.
struct AreaSummary {
    std::string name;
    std::optional<std::size_t> real_cells;
    std::optional<std::size_t> cells;
    std::vector<std::string> unreadable;  // why a count could not be read
};

// A line offered as an outlet, with the 2D area its record names.
struct OfferedLine {
    std::string name;
    std::optional<std::string> area;
};

struct PlanCheck {
    std::string plan;
    std::optional<std::string> area;
    std::vector<AreaSummary> areas;
    std::optional<std::string> units;
    std::vector<std::string> boundary_names;
    std::vector<OfferedLine> offered_lines;
    std::optional<std::string> interval_text;
    std::optional<double> output_interval_seconds;
    std::optional<StartDateTime> start;
    std::optional<std::size_t> time_steps, cells, real_cells, faces;
    std::vector<DatasetCheck> datasets;
    // One line each: what is missing or wrong and what to do in HEC-RAS.
    std::vector<std::string> problems;
    // One line each: what the plan lacks that the conversion makes up for.
    std::vector<std::string> fallbacks;
    // HEC-RAS's own volume accounting of the area and an unstable solution
    // (hecras/volume_accounting.h), as a run prints them.
    std::vector<std::string> accounting;
    // Every connection and structure and what the conversion does with it,
    // then the "Check:" lines for water it cannot place (hecras/water_paths.h).
    std::vector<std::string> water_paths;
    // Each boundary line's condition type and suggested role
    // (hecras/boundary_conditions.h); empty when the datasets behind them
    // are missing, which the problems say.
    std::vector<SuggestedRole> suggested_roles;

    bool ready() const { return problems.empty(); }
    int exit_status() const { return ready() ? 0 : 1; }
};

// What the check says, alone, of a HEC-RAS geometry file chosen as the plan.
inline constexpr const char* kGeometryFileProblem =
    "This is a HEC-RAS geometry file: it holds the mesh but no results. Choose the plan results file "
    "(.p##.hdf) that HEC-RAS wrote when it ran the plan.";

// Opens the file; throws Error when it cannot be opened at all (missing,
// not HDF5) or a record table it must look into cannot be read. Everything
// else is reported, not thrown.
// `area` names the 2D flow area to check; empty takes the first.
PlanCheck check_plan(const std::string& path, const std::string& area = {});
// The same on a plan already open (any value of open_plan's or after), so
// that a caller that has read it does not open the file again.
PlanCheck check_plan(PlanResults plan, const std::string& area = {});

// The report as printed lines.
std::vector<std::string> report_lines(const PlanCheck& check);

}  // namespace vantrel
