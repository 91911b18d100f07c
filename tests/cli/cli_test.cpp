// vantrel-cli run as a separate program: what it prints where, and the exit
// status, for help and usage errors, the sample project, project files that
// cannot be used, and a run cancelled by Ctrl-C on a terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sample/sample_project.h"
#include "tests/shell_command.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using vantrel::fixtures::read_text;
using vantrel::fixtures::shell_quoted;

// Runs the built vantrel-cli program as a separate process and checks its exit status and what it
// prints on standard output and standard error. The suite's fixture builds one sample project in a
// temporary folder before any test runs, keeps that command's outcome, and lets tests write
// variants of the sample's project file with one line replaced or the file cut short. Most runs go
// through std::system with both streams redirected to files that each call overwrites. The Ctrl-C
// test instead starts the program on a pseudo-terminal, reads what it shows, and sends SIGINT once
// a chosen stage appears.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class Cli : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new vantrel::fixtures::TempFolder();
        // Built once for the whole suite. If this assertion fails, made_ stays null, which is why
        // the make-sample test asserts on it before use.
        const Outcome made = run({"make-sample", sample_dir().string()});
        ASSERT_EQ(made.status, 0) << made.err;
        // A copy is kept so a later test can read what make-sample printed without running it
        // again.
        made_ = new Outcome(made);
    }
    static void TearDownTestSuite()
    {
        delete made_;
        delete folder_;
        made_ = nullptr;
        folder_ = nullptr;
    }

    // Every test reads this same sample folder, so tests must not change the files in it.
    static fs::path sample_dir() { return folder_->path() / "sample"; }

    static Outcome run(const std::vector<std::string>& args)
    {
        // Both capture files sit in the shared folder, so each call overwrites the last one's
        // output and calls must not overlap.
        const fs::path out = folder_->path() / "stdout.txt";
        const fs::path err = folder_->path() / "stderr.txt";
        std::string command = vantrel::fixtures::command_line(VANTREL_CLI, args);
        command += " >" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string());
        const int raw = std::system(command.c_str());
        // On POSIX, std::system returns a wait status. A program ended by a signal has no exit
        // code, so it is reported as -1, which matches no expected status.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out), read_text(err)};
    }

    // The sample's project file with line n (1-based) replaced, or cut to
    // count lines; paths made absolute so the file may lie anywhere.
    static fs::path project_with(const std::string& name, std::size_t line, const std::string& text,
                                 std::size_t count = 18)
    {
        std::vector<std::string> lines = {
            (sample_dir() / "HECRAS_Cells.shp").string(), (sample_dir() / "WASP_Grid.shp").string(),
            (sample_dir() / "plan.p01.hdf").string(), (folder_->path() / "out").string(),
            "Standard", "0.05", "0.0", "1", "0", "1", "Hydrodynamic", "600.0", "2021,1,1,0,0,0", "0.1", "10",
            "0.8", "2", "1"};
        if (line >= 1 && line <= lines.size()) lines[line - 1] = text;
        lines.resize(count);
        const fs::path path = folder_->path() / name;
        std::ofstream file(path, std::ios::binary);
        for (const std::string& l : lines) file << l << "\n";
        return path;
    }

    static vantrel::fixtures::TempFolder* folder_;
    static Outcome* made_;
};

vantrel::fixtures::TempFolder* Cli::folder_ = nullptr;
Outcome* Cli::made_ = nullptr;

TEST_F(Cli, HelpGoesToStandardOutput)
{
    const struct {
        std::vector<std::string> args;
        std::string usage;
    } cases[] = {
        {{"--help"}, "usage: vantrel-cli COMMAND"},
        {{"-h"}, "usage: vantrel-cli COMMAND"},
        {{"run", "--help"}, "usage: vantrel-cli run PROJECT_FILE"},
        {{"run", "some.txt", "-h"}, "usage: vantrel-cli run PROJECT_FILE"},
        {{"inspect", "-h"}, "usage: vantrel-cli inspect PLAN"},
        {{"make-sample", "--help"}, "usage: vantrel-cli make-sample DIR"},
        {{"observations", "-h"}, "usage: vantrel-cli observations CSV"},
        {{"cells", "--help"}, "usage: vantrel-cli cells PLAN OUT.shp"},
        {{"cells", "plan.hdf", "-h"}, "usage: vantrel-cli cells PLAN OUT.shp"},
        {{"check-grid", "--help"}, "usage: vantrel-cli check-grid PROJECT_FILE"},
        {{"check-grid", "p.txt", "--help"}, "usage: vantrel-cli check-grid PROJECT_FILE"},
    };
    for (const auto& c : cases) {
        const Outcome o = run(c.args);
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        EXPECT_EQ(o.status, 0);
        // rfind with position 0 only matches at the start, so a result of 0 means the output
        // begins with the usage line.
        EXPECT_EQ(o.out.rfind(c.usage, 0), 0u) << o.out;
        EXPECT_EQ(o.err, "");
        // A command's help says what it does, not only how it is called.
        if (c.args.size() > 1) {
            // More than three newlines means the help text has more than a usage line. This is
            // checked only for subcommands, which have more than one argument.
            EXPECT_GT(std::count(o.out.begin(), o.out.end(), '\n'), 3) << o.out;
        }
    }
}

TEST_F(Cli, VersionGoesToStandardOutput)
{
    const Outcome o = run({"--version"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("vantrel-cli ", 0), 0u) << o.out;
    EXPECT_NE(o.out.find_first_of("0123456789"), std::string::npos);
    EXPECT_EQ(o.err, "");
}

TEST_F(Cli, WrongCommandLinesAreNamedWithStatus2)
{
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{}, "usage: vantrel-cli COMMAND"},
        {{"--fast"}, "Unknown option: --fast"},
        {{"convert"}, "Unknown command: convert"},
        {{"run"}, "usage: vantrel-cli run"},
        {{"run", "p.txt", "--fast"}, "Unknown option: --fast"},
        {{"run", "p.txt", "q.txt"}, "one project file"},
        {{"run", "p.txt", "--outlet"}, "--outlet needs the name of a boundary line"},
        {{"inspect", "--deep", "plan.hdf"}, "Unknown option: --deep"},
        {{"inspect"}, "usage: vantrel-cli inspect"},
        {{"make-sample", "--big", "dir"}, "Unknown option: --big"},
        {{"observations", "--into", "obs.csv"}, "Unknown option: --into"},
        {{"cells", "plan.hdf"}, "usage: vantrel-cli cells"},
        {{"cells", "plan.hdf", "out.shp", "--area"}, "--area needs the name of a 2D flow area"},
        {{"cells", "plan.hdf", "out.shp", "--wide"}, "Unknown option: --wide"},
        {{"check-grid"}, "usage: vantrel-cli check-grid"},
        {{"check-grid", "p.txt", "q.txt"}, "one project file"},
    };
    for (const auto& c : cases) {
        const Outcome o = run(c.args);
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(o.status, 2);
        // Only a substring is required, so the usage text that may follow the message does not
        // matter.
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

TEST_F(Cli, MakeSampleEndsWithTheCommandThatConvertsIt)
{
    ASSERT_TRUE(made_);
    std::string last;
    std::istringstream lines(made_->out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) last = line;
    const std::string project = (sample_dir() / "sample_project.txt").string();
    // The project path is quoted in the printed command, so the expected text quotes it the same
    // way.
    EXPECT_NE(last.find(" run \"" + project + "\" --outlet \"Downstream Outlet\""), std::string::npos) << last;

    // The printed command works as printed, from another folder than the
    // sample's: the project file's relative paths start at its own folder.
    const int raw = std::system((last + " >" + shell_quoted((folder_->path() / "run.txt").string()) + " 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << read_text(folder_->path() / "run.txt");
    // The run's output folder is expected inside the sample folder itself.
    EXPECT_TRUE(fs::exists(sample_dir() / "output" / "Hydrodynamic.txt"));
}

TEST_F(Cli, UnusableProjectFileNamesItsLineWithStatus2)
{
    const fs::path missing_plan = folder_->path() / "nowhere.p01.hdf";
    const struct {
        std::string name;
        std::size_t line;
        std::string text;
        std::size_t count;
        std::string says;
    } cases[] = {
        {"depth.txt", 6, "abc", 18, "line 6, the minimum depth, holds no number: 'abc'"},
        {"volume.txt", 7, "", 18, "line 7, the minimum volume, holds no number: ''"},
        {"sediment.txt", 14, "0,1", 18, "line 14, the sediment layer depth, holds no number: '0,1'"},
        {"step.txt", 12, "600 s", 18, "line 12, the output time step, holds no number: '600 s'"},
        {"short13.txt", 0, "", 13, "line 14, the sediment layer depth, is missing: the file has 13 lines"},
        {"short5.txt", 0, "", 5, "the file has 5 lines; a project file has 18, at least 12"},
        {"cells.txt", 1, (folder_->path() / "none.shp").string(), 18, "line 1, the HEC-RAS cell shapefile: "},
        {"grid.txt", 2, "", 18, "line 2, the WASP grid shapefile: "},
        {"plan.txt", 3, missing_plan.string(), 18, "line 3, the plan results file: "},
        {"index.txt", 1, (sample_dir() / "WASP_Grid.shp").string(), 18,
         "has no CellIndex field; its fields are: Name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = project_with(c.name, c.line, c.text, c.count);
        const Outcome o = run({"run", project.string()});
        EXPECT_EQ(o.status, 2);
        // Every refusal starts with "Error: ", then the project file's path, then the specific
        // message.
        EXPECT_EQ(o.err.rfind("Error: " + project.string() + ": ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    }
    // A project file that does not exist is refused with the same status 2 as a file with bad
    // content.
    const Outcome o = run({"run", (folder_->path() / "absent.txt").string()});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("cannot read the project file"), std::string::npos) << o.err;
}

TEST_F(Cli, UnknownOutletListsTheOfferedLines)
{
    const Outcome o = run({"run", project_with("outlet.txt", 0, "").string(), "--outlet", "Sea"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("\"Sea\""), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("\"Downstream Outlet\""), std::string::npos) << o.err;
}

TEST_F(Cli, SuggestedOutletsAndTheChecksRecap)
{
    // Without an outlet the run keeps every line an inflow, and its check
    // names what the plan suggests; the check is said again after the last line.
    for (const char* out : {"plain", "taken"}) fs::create_directories(folder_->path() / out);
    const Outcome plain = run({"run", project_with("plain.txt", 4, (folder_->path() / "plain").string()).string()});
    EXPECT_EQ(plain.status, 0) << plain.err;
    const std::string check = "Check: no boundary line is selected as an outlet: \"Downstream Outlet\" and \"Upstream "
                              "Inflow\" are all taken as inflows; the plan suggests \"Downstream Outlet\" as the outlet";
    const std::size_t first = plain.out.find(check);
    ASSERT_NE(first, std::string::npos) << plain.out;
    // rfind finds the last "Checks:" heading. The first check must come before it, and the same
    // check must appear again after it.
    const std::size_t recap = plain.out.rfind("\nChecks:\n");
    ASSERT_NE(recap, std::string::npos) << plain.out;
    EXPECT_GT(recap, first);
    EXPECT_NE(plain.out.find(check, recap), std::string::npos);
    // Every line after the heading is a check: the recap ends the output.
    std::istringstream after(plain.out.substr(recap + 9));
    for (std::string line; std::getline(after, line);) EXPECT_EQ(line.rfind("Check:", 0), 0u) << line;

    const Outcome taken = run({"run", project_with("taken.txt", 4, (folder_->path() / "taken").string()).string(),
                               "--suggested-outlets"});
    EXPECT_EQ(taken.status, 0) << taken.err;
    // With --suggested-outlets, the chosen outlets are the very first line printed.
    EXPECT_EQ(taken.out.rfind("Outlets as the plan suggests: \"Downstream Outlet\"\n", 0), 0u) << taken.out;
    EXPECT_EQ(taken.out.find("no boundary line is selected"), std::string::npos) << taken.out;

    const Outcome both = run({"run", project_with("both.txt", 0, "").string(), "--suggested-outlets", "--outlet",
                              "Downstream Outlet"});
    // Asking for both outlet options is a command-line error, with status 2.
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("Give --outlet or --suggested-outlets, not both."), std::string::npos) << both.err;

    // inspect shows the type (none here) and the role suggested.
    const Outcome inspected = run({"inspect", (sample_dir() / "plan.p01.hdf").string()});
    EXPECT_NE(inspected.out.find("  Downstream Outlet: no condition type, outlet (net flow out over the run "),
              std::string::npos)
        << inspected.out;
    EXPECT_NE(inspected.out.find("  Upstream Inflow: no condition type, inflow (net flow out over the run -"),
              std::string::npos)
        << inspected.out;
}

TEST_F(Cli, TopLevelHelpListsEveryOption)
{
    const Outcome o = run({"--help"});
    // Each of these fragments must appear in the top-level help.
    for (const char* usage : {"cells PLAN OUT.shp [--area NAME] [--prj FILE]", "[--suggested-outlets]",
                              "report OUTPUT_FOLDER [--pdf FILE] [--project FILE]"})
        EXPECT_NE(o.out.find(usage), std::string::npos) << usage;
}

// Every regular file under folder.
std::vector<std::string> files_under(const fs::path& folder)
{
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overloads never throw. A folder that does not exist, or that cannot be read,
    // sets ec and ends the loop, which yields an empty list.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && it->path().filename() != ".vantrel.lock") out.push_back(it->path().string());
    return out;
}

TEST_F(Cli, CtrlCOnATerminalCancelsTheRunWithStatus130)
{
    // A run of some size, with products of its own before the signal.
    vantrel::SampleOptions options;
    // These are larger than the default sample, so the run goes through several stages and writes
    // products before the signal arrives.
    options.cells_x = 150;
    options.cells_y = 60;
    options.steps = 301;
    options.wasp_columns = 15;
    options.wasp_rows = 6;
    const fs::path dir = folder_->path() / "large";
    const vantrel::SampleProject sample = vantrel::make_sample_project(dir.string(), options);
    const fs::path out = dir / vantrel::kSampleOutputFolder;

    // The program gets a terminal of its own, as in an interactive shell.
    int terminal = -1;
    // forkpty makes the child's standard streams a pseudo-terminal. terminal receives the parent's
    // end, which is read to see what the program shows.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The run waits at that stage until the signal lands, however busy the machine.
        setenv("VANTREL_TEST_HOLD_STAGE", "Calculating segment velocity", 1);
        execl(VANTREL_CLI, VANTREL_CLI, "run", sample.project_file.c_str(), "--outlet", vantrel::kSampleOutletLine,
              static_cast<char*>(nullptr));
        // This line is reached only if execl fails. _exit ends the child without running the test
        // framework's exit handlers, which the child shares through the fork.
        _exit(127);
    }
    // Ctrl-C once the progress line shows a stage after the first products
    // are written, so that the run has something of its own to remove.
    const std::string cue = "\rCalculating segment velocity...";
    std::string shown;
    bool interrupted = false;
    for (char buffer[4096];;) {
        pollfd ready{terminal, POLLIN, 0};
        // The timeout is 120000 ms, which is two minutes. A timeout or a poll error ends the loop,
        // and the assertions then report what was shown.
        if (poll(&ready, 1, 120000) <= 0) break;
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // the program has closed the terminal
        shown.append(buffer, static_cast<std::size_t>(n));
        // SIGINT is sent only once. Reading continues until the program closes the terminal, so
        // the text it writes while cancelling is captured too.
        if (!interrupted && shown.find(cue) != std::string::npos) {
            kill(pid, SIGINT);
            interrupted = true;
        }
    }
    int status = 0;
    // The child is reaped before the parent closes its end of the terminal, so status holds the
    // real exit.
    waitpid(pid, &status, 0);
    close(terminal);
    ASSERT_TRUE(interrupted) << shown;
    ASSERT_TRUE(WIFEXITED(status)) << shown;
    // The status is 130, which is 128 plus the number of SIGINT, as shells report for Ctrl-C.
    EXPECT_EQ(WEXITSTATUS(status), 130) << shown;
    // "\r\n" is expected because the terminal line discipline turns each newline the program
    // writes into a carriage return and a newline.
    EXPECT_NE(shown.find("Run cancelled\r\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Error occurred"), std::string::npos) << shown;
    // Only the lock file may remain: every product the run wrote must have been removed.
    EXPECT_EQ(files_under(out), std::vector<std::string>{}) << shown;
}

// Without a terminal nothing but the console lines is written.
TEST_F(Cli, NoProgressLineWithoutATerminal)
{
    // run() sends both streams to files, so the program sees no terminal and must write nothing to
    // standard error.
    const Outcome o = run({"run", (sample_dir() / "sample_project.txt").string(), "--outlet", "Downstream Outlet"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
}

}  // namespace
