#pragma once
#include <string>
#include <vector>

namespace vantrel::cli {

// Each command takes the arguments after its name and returns the exit
// status: 0 success, otherwise that of the kind of its failure
// (support/error.h), in the frame every command runs in (cli/command_frame.h).
int check_plan_command(const std::vector<std::string>& args);
int check_grid_command(const std::vector<std::string>& args);
// program: how the tool was called, for the command it prints.
int make_sample_command(const std::vector<std::string>& args, const std::string& program = "vantrel-cli");
int run_command(const std::vector<std::string>& args);
int observations_command(const std::vector<std::string>& args);
int cells_command(const std::vector<std::string>& args);
// Makes a WASP grid from the plan's cells.
int grid_command(const std::vector<std::string>& args);
// Writes "Run Report.pdf" for a finished output folder.
int report_command(const std::vector<std::string>& args);
// Compares two finished output folders.
int compare_command(const std::vector<std::string>& args);

}  // namespace vantrel::cli
