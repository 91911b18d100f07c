#pragma once
// What a plan results file holds for a conversion, and what the modeller
// must do in HEC-RAS for whatever is missing. Used by `vantrel-cli inspect`
// and meant as the run's pre-flight check. Only headers of datasets are
// read, apart from the small record tables of the boundary lines and areas.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

struct PlanCheck {
    std::string plan;
    std::optional<std::string> area;
    std::vector<std::string> boundary_names;
    std::optional<std::string> interval_text;
    std::optional<double> output_interval_seconds;
    std::optional<StartDateTime> start;
    std::optional<std::size_t> time_steps, cells, real_cells, faces;
    std::vector<DatasetCheck> datasets;
    // One line each: what is missing or wrong and what to do in HEC-RAS.
    std::vector<std::string> problems;

    bool ready() const { return problems.empty(); }
    int exit_status() const { return ready() ? 0 : 1; }
};

// Opens the file; throws Error when it cannot be opened at all (missing,
// not HDF5) or a record table it must look into cannot be read. Everything
// else is reported, not thrown.
PlanCheck check_plan(const std::string& path);

// The dataset checks alone, for a plan the reader has already read.
PlanCheck check_plan_datasets(const PlanResults& plan);

// The report as printed lines.
std::vector<std::string> report_lines(const PlanCheck& check);

}  // namespace vantrel
