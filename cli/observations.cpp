#include <filesystem>
#include <iostream>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "observations/observation_database.h"
#include "observations/observation_table.h"
#include "support/error.h"

namespace vantrel::cli {

namespace {

const char* const kObservationsUsage =
    "usage: vantrel-cli observations CSV\n"
    "\n"
    "Writes an observation time-series CSV (Station_ID, Date_Time, PCode, Result, or\n"
    "columns of its own) into the SQLite database WASP_Boundaries.sdb beside it, as\n"
    "the window's WASP Boundaries tab does.\n"
    "\n"
    "exit status: 0 written, 1 the CSV or the database failed, 2 a wrong command line\n";

}  // namespace

// Writes "WASP_Boundaries.sdb" beside the CSV, as the window's button does;
// failures throw vantrel::Error, which main prints with exit status 1.
int observations_command(const std::vector<std::string>& args)
{
    const Arguments parsed = parse_arguments(args);
    if (parsed.help) {
        std::cout << kObservationsUsage;
        return 0;
    }
    std::string problem = parsed.error;
    if (problem.empty() && parsed.positional.size() != 1) problem = "Give one observation CSV.";
    if (!problem.empty()) {
        std::cerr << problem << "\n\n" << kObservationsUsage;
        return 2;
    }
    const std::string& csv = parsed.positional[0];
    const ObservationTable table = read_observations(csv);
    // absolute(): a bare file name has no parent folder of its own.
    const std::string folder = std::filesystem::absolute(csv).parent_path().string();
    ObservationDatabaseSummary summary;
    try {
        summary = write_observation_database(table, folder);
    } catch (const Error& e) {
        throw Error(std::string("An error occurred while creating ") + kObservationDatabaseName + ": " + e.what());
    }
    std::cout << "Wrote " << summary.path << ": table WASP_Boundaries with " << summary.rows << " rows and "
              << summary.columns.size() << " columns\n";
    for (const DatabaseColumn& column : summary.columns) std::cout << "  " << column.name << " " << column.sql_type << "\n";
    return 0;
}

}  // namespace vantrel::cli
