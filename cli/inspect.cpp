#include <iostream>

#include "commands.h"
#include "hecras/plan_inspection.h"

namespace vantrel::cli {

// The report is built in hecras/; an unreadable plan throws vantrel::Error,
// which main prints with exit status 1.
int inspect_command(const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        std::cerr << "usage: vantrel-cli inspect PLAN\n";
        return 2;
    }
    const PlanInspection inspection = inspect_plan(args[0]);
    for (const std::string& line : inspection_lines(inspection)) std::cout << line << "\n";
    return inspection.exit_status();
}

}  // namespace vantrel::cli
