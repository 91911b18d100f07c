#include <filesystem>
#include <iostream>

#include "cli/commands.h"
#include "observations/observation_database.h"
#include "observations/observation_table.h"
#include "support/error.h"

namespace vantrel::cli {

// Writes "WASP_Boundaries.sdb" beside the CSV, as the window's button does;
// failures throw vantrel::Error, which main prints with exit status 1.
int observations_command(const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        std::cerr << "usage: vantrel-cli observations CSV\n";
        return 2;
    }
    const std::string& csv = args[0];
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
