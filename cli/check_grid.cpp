#include <iostream>

#include "cli/commands.h"
#include "cli/project_inputs.h"
#include "convert/grid_check.h"
#include "support/error.h"

namespace vantrel::cli {

// 0 when a run of the project can go ahead, 1 when it cannot (or an input
// cannot be read), 2 for a usage error or an unreadable project file.
int check_grid_command(const std::vector<std::string>& args)
{
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        std::cerr << "usage: vantrel-cli check-grid PROJECT_FILE\n";
        return 2;
    }
    ProjectValues values;
    try {
        values = read_project(args[0]);
    } catch (const Error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 2;
    }
    try {
        return Check_Grid(project_snapshot(args[0], values)) ? 0 : 1;
    } catch (const Error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace vantrel::cli
