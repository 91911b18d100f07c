/*
 * Reads one observation CSV into a table and writes it as the database file in the CSV's own
 * folder. It then prints the path, the row count and each column with its SQL type. Errors reading
 * the CSV pass through unchanged; errors writing the database are restated with the database's
 * name in front.
 */
#include <filesystem>
#include <iostream>

#include "cli/command_frame.h"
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

// Writes "WASP_Boundaries.sdb" beside the CSV, as the window's button does.
int observations_command(const std::vector<std::string>& args)
{
    return run_command_in_frame({"observations", kObservationsUsage, {}}, args, [](const Arguments& parsed) {
        // Any other count of positional words, none or two, is a wrong command line.
        if (parsed.positional.size() != 1) throw WrongCommandLine("Give one observation CSV.");
        const std::string& csv = parsed.positional[0];
        const ObservationTable table = read_observations(csv);
        // absolute(): a bare file name has no parent folder of its own.
        const std::string folder = std::filesystem::absolute(csv).parent_path().string();
        // Only the database step is restated, so a CSV error keeps its own message.
        const ObservationDatabaseSummary summary = restated(
            [&] { return write_observation_database(table, folder); },
            [](const Error& e) {
                return Error(std::string("An error occurred while creating ") + kObservationDatabaseName + ": " +
                             e.what());
            });
        std::cout << "Wrote " << summary.path << ": table WASP_Boundaries with " << summary.rows << " rows and "
                  << summary.columns.size() << " columns\n";
        for (const DatabaseColumn& column : summary.columns)
            std::cout << "  " << column.name << " " << column.sql_type << "\n";
        return 0;
    });
}

}  // namespace vantrel::cli
