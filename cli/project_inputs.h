#pragma once
// The snapshot a project file describes, read the way the commands need it.
#include <optional>
#include <string>

#include "settings/run_snapshot.h"

namespace vantrel::cli {

struct LoadedProject {
    std::optional<RunSnapshot> snapshot;
    std::string error;  // "<project file>: <line>: <reason>" when snapshot is empty
};

// The project file's settings applied, both shapefiles and the plan read
// (paths relative to the project file's folder), the cell layer checked for
// `CellIndex` before the plan is read. area: the 2D flow area to convert,
// empty for the plan's first.
LoadedProject load_project(const std::string& project_path, const std::string& area = {});

}  // namespace vantrel::cli
