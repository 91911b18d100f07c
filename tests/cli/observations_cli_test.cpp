// `vantrel-cli observations CSV`: the database beside the CSV, what it
// prints, and its exit status for success, failure and a wrong command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/observations/sqlite_readback.h"
#include "tests/temp_folder.h"

namespace {

using vantrel::fixtures::SqlRows;
using vantrel::fixtures::sql_rows;

// Runs vantrel-cli observations in a shell from a chosen working folder, with standard output and
// error merged, and reads what the CSV produced. One test checks that the database is created in
// the CSV's own folder, whether the CSV is given by a full path or by a bare name. It then reads
// the table back through the SQLite helper to compare each typed value. The other test maps each
// failure to its exit status and to a part of the message: 1 for a missing or unreadable input or
// a blocked database, 2 for a wrong command line.
struct Outcome {
    int status = -1;
    std::string output;  // standard output and error together
};

std::string quoted(const std::string& text)
{
    // Wraps text in single quotes for the shell. Each quote inside becomes '\'' , so it's turns
    // into 'it'\''s'.
    std::string q = "'";
    for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the command line `cd folder && vantrel-cli arguments`.
Outcome run_cli(const std::string& folder, const std::string& arguments)
{
    // The arguments are passed as given, so the caller must quote any path inside them.
    const std::string command = "cd " + quoted(folder) + " && " + quoted(VANTREL_CLI) + " " + arguments + " 2>&1";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    // If the shell cannot be started, the outcome keeps status -1 and empty output, which fails
    // every expectation.
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.output.append(buffer, n);
    const int status = pclose(pipe);
    // pclose returns a wait status. A shell ended by a signal is reported as -1.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ObservationsCommand, WritesTheDatabaseBesideTheCsvAndSaysWhat)
{
    vantrel::fixtures::TempFolder folder;
    std::filesystem::create_directory(folder / "stations");
    // The second row's Result is empty, which must be stored as NULL, not as an empty string.
    std::ofstream(folder / "stations/obs.csv") << "Station_ID,Date_Time,PCode,Result\nS1,2024-01-01,60,1.5\nS2,2024-01-02,60,\n";
    // By a path from elsewhere, and by a bare name from the CSV's own folder.
    const std::pair<std::string, std::string> cases[] = {
        {folder.path().string(), quoted(folder / "stations/obs.csv")},
        {folder / "stations", "obs.csv"},
    };
    for (const auto& [working_folder, argument] : cases) {
        // The database is removed before each case, so the second case cannot pass on the file the
        // first one wrote.
        std::filesystem::remove(folder / "stations/WASP_Boundaries.sdb");
        const Outcome outcome = run_cli(working_folder, "observations " + argument);
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_TRUE(contains(outcome.output, folder / "stations/WASP_Boundaries.sdb")) << outcome.output;
        // The two data rows and the four header fields are reported.
        EXPECT_TRUE(contains(outcome.output, "2 rows and 4 columns")) << outcome.output;
        EXPECT_TRUE(contains(outcome.output, "  Station_ID TEXT\n  Date_Time TEXT\n  PCode INTEGER\n  Result REAL\n"))
            << outcome.output;
        // The helper prefixes each value with its storage type, so both the value and its column's
        // type are compared.
        EXPECT_EQ(sql_rows(folder / "stations/WASP_Boundaries.sdb", "SELECT * FROM WASP_Boundaries"),
                  (SqlRows{{"text:S1", "text:2024-01-01", "int:60", "real:1.5"},
                           {"text:S2", "text:2024-01-02", "int:60", "NULL"}}));
    }
}

TEST(ObservationsCommand, ExitStatusSaysWhatWentWrong)
{
    vantrel::fixtures::TempFolder folder;
    std::ofstream(folder / "obs.csv") << "a\n1\n";
    std::filesystem::create_directory(folder / "blocked");
    std::ofstream(folder / "blocked/obs.csv") << "a\n1\n";
    // A file that is not a database already sits where the database should go, so creating the
    // table fails.
    std::ofstream(folder / "blocked/WASP_Boundaries.sdb") << "not a database\n";
    std::ofstream(folder / "latin1.csv") << "name\nD\xE9" "bit\n";
    const struct {
        std::string arguments;
        int status;
        std::string part;
    } cases[] = {
        {"observations " + quoted(folder / "absent.csv"), 1, folder / "absent.csv"},
        {"observations " + quoted(folder / "latin1.csv"), 1, "line 2 is not UTF-8"},
        {"observations " + quoted(folder / "blocked/obs.csv"), 1,
         "An error occurred while creating WASP_Boundaries.sdb: cannot create the table Header in " +
             (folder / "blocked/WASP_Boundaries.sdb")},
        {"observations", 2, "usage: vantrel-cli observations CSV"},
        {"observations " + quoted(folder / "obs.csv") + " extra", 2, "usage: vantrel-cli observations CSV"},
    };
    for (const auto& c : cases) {
        // Every case runs from the folder root, where a usage error must leave nothing behind.
        const Outcome outcome = run_cli(folder.path().string(), c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments << "\n" << outcome.output;
        EXPECT_TRUE(contains(outcome.output, c.part)) << c.arguments << "\n" << outcome.output;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "WASP_Boundaries.sdb"));  // nothing written for a usage error
}

}  // namespace
