/*
 * Implements the check-grid command: it takes exactly one project file, loads it and runs the grid
 * check, turning a true result into status 0 and a false one into the Failed status.
 */
#include "cli/command_frame.h"
#include "cli/commands.h"
#include "cli/project_inputs.h"
#include "convert/grid_check.h"

namespace vantrel::cli {

namespace {

const char* const kCheckGridUsage =
    "usage: vantrel-cli check-grid PROJECT_FILE\n"
    "\n"
    "Maps the project's HEC-RAS cells onto its WASP grid without converting anything\n"
    "and reports WASP polygons without cells, polygons that fall apart into several\n"
    "segments, segments with a hole, cells in no polygon and boundary lines whose cells\n"
    "lie in no segment. The problem features go to \"Grid Check.shp\" in the project's\n"
    "output folder. The window's File > Check Grid does the same.\n"
    "\n"
    "exit status: 0 the WASP grid is usable with these cells, 1 it is not (or an input\n"
    "cannot be read), 2 a wrong command line or an unreadable project file\n";

}  // namespace

int check_grid_command(const std::vector<std::string>& args)
{
    // No options are declared, so any argument starting with '-' other than -h or --help is
    // refused as unknown.
    return run_command_in_frame({"check-grid", kCheckGridUsage, {}}, args, [](const Arguments& parsed) {
        // An empty path such as "" is refused as well.
        if (parsed.positional.size() != 1 || parsed.positional[0].empty()) throw WrongCommandLine("Give one project file.");
        return run_grid_check(load_project(parsed.positional[0])) ? 0 : exit_status(ErrorKind::Failed);
    });
}

}  // namespace vantrel::cli
