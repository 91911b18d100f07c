#pragma once
// The inputs a project file names, read the way a command needs them.
#include <string>

#include "settings/project_file.h"
#include "settings/run_snapshot.h"

namespace vantrel::cli {

// The project file's values. Throws Error naming the file or the line.
ProjectValues read_project(const std::string& project_file);

// The snapshot of a project: paths taken relative to the project file's
// folder, both shapefiles and the plan read. Throws Error naming a file that
// cannot be read.
RunSnapshot project_snapshot(const std::string& project_file, const ProjectValues& values);

}  // namespace vantrel::cli
