#include <iostream>

#include "cli/commands.h"
#include "hecras/plan_check.h"

namespace vantrel::cli {

// The report is built in hecras/; an unreadable plan throws vantrel::Error,
// which main prints with exit status 1.
int check_plan_command(const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        std::cerr << "usage: vantrel-cli inspect PLAN\n";
        return 2;
    }
    const PlanCheck report = check_plan(args[0]);
    for (const std::string& line : report_lines(report)) std::cout << line << "\n";
    return report.exit_status();
}

}  // namespace vantrel::cli
