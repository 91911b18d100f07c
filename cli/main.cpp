/*
 * Entry point of vantrel-cli. It handles an empty command line, help, version or an option-like
 * first word itself; otherwise it removes the command name and passes the remaining words to that
 * command's function. The usage goes to standard output when asked for with --help and to standard
 * error when the line is wrong, which ends with the Refused status. An unknown command name also
 * prints the usage.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "support/error.h"

namespace {

// The top-level usage, shown for --help, an empty command line, an unknown option or an unknown
// command.
const char* const kUsage =
    "usage: vantrel-cli COMMAND [ARGUMENTS]\n"
    "       vantrel-cli --help | --version\n"
    "       vantrel-cli COMMAND --help\n"
    "\n"
    "Converts HEC-RAS 2D plan results into WASP hydrodynamic input, as the window does.\n"
    "\n"
    "commands:\n"
    "  inspect PLAN [--area NAME]\n"
    "                      check what a HEC-RAS plan results file holds for a conversion\n"
    "  cells PLAN OUT.shp [--area NAME] [--prj FILE]\n"
    "                      write the cells of the plan's 2D flow area (the first, or NAME)\n"
    "                      as a polygon shapefile with the field CellIndex; --prj gives the\n"
    "                      coordinate system of a plan that records none\n"
    "  grid PLAN OUT.shp (--segments N | --cell-count K | --size LENGTH)\n"
    "                      make a WASP grid of whole cells from the plan, with a strip of\n"
    "                      cells at each boundary line (vantrel-cli grid --help)\n"
    "  check-grid PROJECT_FILE\n"
    "                      check the project's WASP grid against the HEC-RAS cells and\n"
    "                      boundary lines; writes \"Grid Check.shp\" in its output folder\n"
    "  run PROJECT_FILE [--outlet NAME]... [--suggested-outlets] [--minimum-csv CSV] [--area NAME]\n"
    "                   [--from DATE_TIME] [--to DATE_TIME]\n"
    "                      convert the project of a project file (the window's File > Save);\n"
    "                      with its filter option on the face flows are filtered first;\n"
    "                      --area picks the 2D flow area (the plan's first by default);\n"
    "                      --suggested-outlets takes the outlets the plan suggests\n"
    "  make-sample DIR     write a small sample project into DIR\n"
    "  observations CSV    write the observation CSV into WASP_Boundaries.sdb beside it\n"
    "  report OUTPUT_FOLDER [--pdf FILE] [--project FILE]\n"
    "                      write \"Run Report.pdf\" on a finished run's products\n"
    "  compare OUT_A OUT_B [--tolerance X]\n"
    "                      compare two finished runs: segments, flow pairs, date-times and\n"
    "                      the largest and mean differences of each quantity\n"
    "\n"
    "exit status: 0 done, 1 the conversion or check stopped (check-grid: a run could not\n"
    "go ahead; compare: the runs differ), 2 a wrong command line or project file (compare:\n"
    "a folder that holds no finished run), 130 a run cancelled by Ctrl-C\n";

}  // namespace

int main(int argc, char* argv[])
{
    // The program name is kept for make-sample, which prints it back in the command it suggests. A
    // fixed name is used when argc is 0.
    const std::string program = argc > 0 ? argv[0] : "vantrel-cli";
    std::vector<std::string> args(argv + 1, argv + argc);
    // No command at all counts as a wrong command line: the usage goes to standard error and the
    // status is Refused, not 0.
    if (args.empty()) {
        std::cerr << kUsage;
        return vantrel::exit_status(vantrel::ErrorKind::Refused);
    }
    if (args[0] == "-h" || args[0] == "--help") {
        std::cout << kUsage;
        return 0;
    }
    if (args[0] == "--version") {
        std::cout << "vantrel-cli " << VANTREL_VERSION << "\n";
        return 0;
    }
    // Checked after --help and --version so those two pass. Any other first word starting with '-'
    // is refused, while an empty first word falls through to the unknown-command message.
    if (!args[0].empty() && args[0][0] == '-') {
        std::cerr << "Unknown option: " << args[0] << "\n\n" << kUsage;
        return vantrel::exit_status(vantrel::ErrorKind::Refused);
    }
    const std::string command = args[0];
    // From here each command sees only its own arguments: "grid plan.hdf out.shp --segments 5"
    // reaches grid_command as four words.
    args.erase(args.begin());
    // Each command answers its own failures (cli/command_frame.h).
    if (command == "inspect") return vantrel::cli::check_plan_command(args);
    if (command == "check-grid") return vantrel::cli::check_grid_command(args);
    if (command == "make-sample") return vantrel::cli::make_sample_command(args, program);
    if (command == "run") return vantrel::cli::run_command(args);
    if (command == "observations") return vantrel::cli::observations_command(args);
    if (command == "cells") return vantrel::cli::cells_command(args);
    if (command == "grid") return vantrel::cli::grid_command(args);
    if (command == "report") return vantrel::cli::report_command(args);
    if (command == "compare") return vantrel::cli::compare_command(args);
    std::cerr << "Unknown command: " << command << "\n\n" << kUsage;
    return vantrel::exit_status(vantrel::ErrorKind::Refused);
}
