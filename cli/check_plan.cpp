/*
 * Implements the inspect command: it checks one plan results file, prints each line of the report
 * to standard output and returns the status the report itself decides.
 */
#include <iostream>

#include "cli/command_frame.h"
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

int check_plan_command(const std::vector<std::string>& args)
{
    const Command command{"inspect", kInspectUsage, {{"--area", "the name of a 2D flow area"}}};
    return run_command_in_frame(command, args, [](const Arguments& parsed) {
        if (parsed.positional.size() != 1) throw WrongCommandLine("Give one plan results file.");
        const std::vector<std::string> area = parsed.values_of("--area");
        // With several --area options the last one is used; without any, an empty name is passed
        // to check_plan.
        const PlanCheck report = check_plan(parsed.positional[0], area.empty() ? std::string() : area.back());
        // The report is printed whatever its status, so a failing plan still shows what is
        // missing.
        for (const std::string& line : report_lines(report)) std::cout << line << "\n";
        return report.exit_status();
    });
}

}  // namespace vantrel::cli
