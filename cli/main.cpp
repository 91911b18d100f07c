#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "support/error.h"

namespace {

const char* const kUsage =
    "usage: vantrel-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  inspect PLAN        list what a HEC-RAS plan results file holds for a conversion\n"
    "  make-sample DIR     write the small sample project into DIR\n"
    "  run PROJECT_FILE [--outlet NAME]...\n"
    "                      convert the project of an 18-line project file; each --outlet\n"
    "                      names a boundary line that is a downstream outlet; with the\n"
    "                      filter option on (line 10 \"2\") the face flows are filtered first\n"
    "  observations CSV    write the observation CSV into WASP_Boundaries.sdb beside it\n";

}  // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        std::cerr << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    try {
        if (command == "inspect") return vantrel::cli::check_plan_command(args);
        if (command == "make-sample") return vantrel::cli::make_sample_command(args);
        if (command == "run") return vantrel::cli::run_command(args);
        if (command == "observations") return vantrel::cli::observations_command(args);
    } catch (const vantrel::Error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "Unknown command: " << command << "\n\n" << kUsage;
    return 2;
}
