#include <iostream>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "hecras/plan_check.h"

namespace vantrel::cli {

namespace {

const char* const kInspectUsage =
    "usage: vantrel-cli inspect PLAN [--area NAME]\n"
    "\n"
    "Checks what a HEC-RAS plan results file (.p##.hdf) holds for a conversion: the 2D\n"
    "flow area, the boundary lines offered as outlets, the output interval and start,\n"
    "and every dataset the conversion reads. For whatever is missing it says what to\n"
    "change in HEC-RAS.\n"
    "\n"
    "exit status: 0 the plan holds everything, 1 something stops the conversion,\n"
    "2 a wrong command line\n";

}  // namespace

// The report is built in hecras/; an unreadable plan throws vantrel::Error,
// which main prints with exit status 1.
int check_plan_command(const std::vector<std::string>& args)
{
    const Arguments parsed = parse_arguments(args, {{"--area", "the name of a 2D flow area"}});
    if (parsed.help) {
        std::cout << kInspectUsage;
        return 0;
    }
    std::string problem = parsed.error;
    if (problem.empty() && parsed.positional.size() != 1) problem = "Give one plan results file.";
    if (!problem.empty()) {
        std::cerr << problem << "\n\n" << kInspectUsage;
        return 2;
    }
    const std::vector<std::string> area = parsed.values_of("--area");
    const PlanCheck report = check_plan(parsed.positional[0], area.empty() ? std::string() : area.back());
    for (const std::string& line : report_lines(report)) std::cout << line << "\n";
    return report.exit_status();
}

}  // namespace vantrel::cli
