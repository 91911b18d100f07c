#include <iostream>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/project_inputs.h"
#include "convert/grid_check.h"
#include "support/error.h"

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
    const Arguments parsed = parse_arguments(args);
    if (parsed.help) {
        std::cout << kCheckGridUsage;
        return 0;
    }
    std::string problem = parsed.error;
    if (problem.empty() && (parsed.positional.size() != 1 || parsed.positional[0].empty()))
        problem = "Give one project file.";
    if (!problem.empty()) {
        std::cerr << problem << "\n\n" << kCheckGridUsage;
        return 2;
    }
    const LoadedProject loaded = load_project(parsed.positional[0]);
    if (!loaded.snapshot) {
        std::cerr << "Error: " << loaded.error << "\n";
        return 2;
    }
    try {
        return run_grid_check(*loaded.snapshot) ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace vantrel::cli
