#pragma once
// The snapshot a project file describes, read the way the commands need it.
#include <string>

#include "settings/project_file.h"
#include "settings/run_snapshot.h"

namespace vantrel::cli {

// The project file's settings applied, both shapefiles and the plan read
// (paths relative to the project file's folder), the cell layer checked for
// `CellIndex` before the plan is read. area: the 2D flow area to convert,
// empty for the project's "Area=" line or else the plan's first; a project
// naming several areas (or "all") is refused, as a run converts one. A
// project file or input that cannot be used throws Error
// (ErrorKind::Refused), "<project file>: <line>: <reason>".
RunSnapshot load_project(const std::string& project_path, const std::string& area = {});

// The same for a project file already read (its named lines wanted by the caller).
RunSnapshot load_project(const ProjectFile& project, const std::string& project_path, const std::string& area = {});
// The areas to convert: none, the project's "Area=" lines or else the
// plan's first; one or more names, or "all", converted together.
RunSnapshot load_project(const ProjectFile& project, const std::string& project_path,
                         const std::vector<std::string>& areas);

}  // namespace vantrel::cli
