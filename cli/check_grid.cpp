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
    const LoadedProject loaded = load_project(args[0]);
    if (!loaded.snapshot) {
        std::cerr << "Error: " << loaded.error << "\n";
        return 2;
    }
    try {
        return Check_Grid(*loaded.snapshot) ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace vantrel::cli
