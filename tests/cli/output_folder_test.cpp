// What vantrel-cli leaves in an output folder that holds a complete earlier
// run: a failing, refused or cancelled run leaves every earlier product as it
// was; nothing is written through a link planted under a product's or a
// temporary file's name; one run at a time writes into a folder; a product
// never replaces an input; a killed run's staging folder does not stay.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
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

constexpr const char* kLock = ".vantrel.lock";

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct Outcome {
    int status = -1;
    std::string text;  // standard output, then standard error
};

// prefix: shell commands run before the program, in the same shell.
Outcome run_cli(const fs::path& dir, const std::vector<std::string>& args, const std::string& prefix = "")
{
    std::string command = vantrel::fixtures::command_line(VANTREL_CLI, args);
    const fs::path out = dir / "cli_out.txt", err = dir / "cli_err.txt";
    command = prefix + "timeout 120 " + command + " >" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string());
    const int raw = std::system(("sh -c " + shell_quoted(command)).c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out) + read_text(err)};
}

// Every entry under folder, relative, with the bytes of the regular files;
// links as "-> target", folders as "/". The lock file may stay.
std::map<std::string, std::string> contents(const fs::path& folder)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().lexically_relative(folder).string();
        if (name == kLock) continue;
        if (it->is_symlink())
            out[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[name] = "/";
        else
            out[name] = read_text(it->path());
    }
    return out;
}

bool has_temporary(const std::map<std::string, std::string>& files)
{
    for (const auto& [name, bytes] : files)
        if (name.find(".partial") != std::string::npos || name.find(".vantrel-run-") != std::string::npos) return true;
    return false;
}

class OutputFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        sample_ = vantrel::make_sample_project((folder_.path() / "sample").string(), {});
        dir_ = folder_.path() / "sample";
        out_ = dir_ / vantrel::kSampleOutputFolder;
    }

    Outcome run(const std::vector<std::string>& extra = {}, const std::string& prefix = "",
                const std::string& project = "")
    {
        std::vector<std::string> args = {"run", project.empty() ? sample_.project_file : project, "--outlet",
                                         vantrel::kSampleOutletLine};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_cli(folder_.path(), args, prefix);
    }

    // The sample's project with line n (1-based) replaced.
    fs::path project_with(std::size_t line, const std::string& text)
    {
        std::istringstream in(read_text(sample_.project_file));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        lines.at(line - 1) = text;
        const fs::path path = dir_ / ("project_line_" + std::to_string(line) + ".txt");
        std::ofstream file(path, std::ios::binary);
        for (const std::string& l : lines) file << l << "\n";
        return path;
    }

    vantrel::fixtures::TempFolder folder_;
    vantrel::SampleProject sample_;
    fs::path dir_, out_;
};

// After a complete run, each of these ends without completing and leaves the
// earlier products byte for byte, and no temporary file.
TEST_F(OutputFolder, EarlierProductsOutliveRunsThatDoNotComplete)
{
    const Outcome first = run();
    ASSERT_EQ(first.status, 0) << first.text;
    const auto earlier = contents(out_);
    ASSERT_GT(earlier.size(), 30u);

    const struct {
        std::string name;
        std::function<Outcome()> run;
        int status;
        std::string says;
        bool incomplete;  // what it wrote is kept apart in "Incomplete run"
    } cases[] = {
        // Files larger than 10 KiB cannot be written: the adjusted flows are
        // the first, after the early products. The run fails; it does not go
        // on unadjusted.
        {"a product cannot be written", [&] { return run({}, "trap '' XFSZ; ulimit -f 10; "); }, 1,
         "Error occurred: could not write " + (out_ / "Flow Adjustment" / "adjusted flow.csv").string(), true},
        {"the hydrodynamic name is another product's", [&] { return run({}, "", project_with(11, "Vantrel Log").string()); },
         2, "Error: The hydrodynamic input name \"Vantrel Log\" is taken by another product", false},
        {"the hydrodynamic name reaches outside", [&] { return run({}, "", project_with(11, "../escape").string()); }, 2,
         "cannot be used: it must be a plain file name", false},
        {"the minimum CSV has a product's name", [&] { return run({"--minimum-csv", (out_ / "SegmentVolume.csv").string()}); },
         2, "has the name of a product of the run", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = c.run();
        EXPECT_EQ(o.status, c.status) << o.text;
        EXPECT_NE(o.text.find(c.says), std::string::npos) << o.text;
        auto now = contents(out_);
        EXPECT_FALSE(has_temporary(now));
        const bool kept_apart = now.count("Incomplete run") == 1;
        EXPECT_EQ(kept_apart, c.incomplete);
        if (kept_apart) {
            // The early products, and what followed them before the failure.
            EXPECT_EQ(now.count("Incomplete run/SegmentVolume.csv"), 1u);
            EXPECT_EQ(now.count("Incomplete run/Initial-WASP-Segments.shp"), 1u);
            EXPECT_EQ(now.count("Incomplete run/Flow Adjustment/adjusted flow.csv"), 0u);
            EXPECT_EQ(now.count("Incomplete run/Hydrodynamic.txt"), 0u);
            ASSERT_NE(o.text.find(c.says), std::string::npos);
            const std::string line = o.text.substr(o.text.find(c.says));
            EXPECT_EQ("Error occurred: " + now.at("Vantrel Log.log"), line.substr(0, line.find('\n')));
        }
        for (auto it = now.begin(); it != now.end();)
            it = it->first == "Vantrel Log.log" || it->first.rfind("Incomplete run", 0) == 0 ? now.erase(it) : std::next(it);
        EXPECT_EQ(now, earlier);
        if (c.incomplete) {
            // Kept for the complete run below to remove.
            fs::rename(out_ / "Incomplete run", folder_.path() / "kept");
            fs::rename(out_ / "Vantrel Log.log", folder_.path() / "kept.log");
        }
    }
    fs::rename(folder_.path() / "kept", out_ / "Incomplete run");
    fs::rename(folder_.path() / "kept.log", out_ / "Vantrel Log.log");

    // A complete run removes what a failed one kept apart, and its log.
    const Outcome again = run();
    ASSERT_EQ(again.status, 0) << again.text;
    const auto now = contents(out_);
    EXPECT_EQ(now.count("Incomplete run"), 0u);
    EXPECT_EQ(now.count("Vantrel Log.log"), 0u);
    EXPECT_EQ(now.size(), earlier.size());
}

// Ctrl-C and SIGTERM on a terminal, once the run has written its early products.
TEST_F(OutputFolder, ACancelledRunLeavesTheEarlierProducts)
{
    vantrel::SampleOptions options;
    options.cells_x = 150;
    options.cells_y = 60;
    options.steps = 301;
    options.wasp_columns = 15;
    options.wasp_rows = 6;
    const vantrel::SampleProject large = vantrel::make_sample_project((folder_.path() / "large").string(), options);
    const fs::path out = folder_.path() / "large" / vantrel::kSampleOutputFolder;
    const Outcome first = run({}, "", large.project_file);
    ASSERT_EQ(first.status, 0) << first.text;
    const auto earlier = contents(out);

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        int terminal = -1;
        const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The run waits at that stage until the signal lands, however busy the machine.
            setenv("VANTREL_TEST_HOLD_STAGE", "Calculating segment velocity", 1);
            execl(VANTREL_CLI, VANTREL_CLI, "run", large.project_file.c_str(), "--outlet", vantrel::kSampleOutletLine,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string cue = "\rCalculating segment velocity...";
        std::string shown;
        bool signalled = false;
        for (char buffer[4096];;) {
            pollfd ready{terminal, POLLIN, 0};
            if (poll(&ready, 1, 120000) <= 0) break;
            const ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n <= 0) break;
            shown.append(buffer, static_cast<std::size_t>(n));
            if (!signalled && shown.find(cue) != std::string::npos) {
                kill(pid, signal);
                signalled = true;
            }
        }
        int status = 0;
        waitpid(pid, &status, 0);
        close(terminal);
        ASSERT_TRUE(signalled) << shown;
        ASSERT_TRUE(WIFEXITED(status)) << shown;
        EXPECT_EQ(WEXITSTATUS(status), 130) << shown;
        EXPECT_NE(shown.find("Run cancelled\r\n"), std::string::npos) << shown;
        EXPECT_EQ(contents(out), earlier);
    }
}

// Links planted under the names of products and of the files being written
// are replaced, never written through, and what they point to stays as it was.
TEST_F(OutputFolder, PlantedLinksAreReplacedNotFollowed)
{
    const fs::path elsewhere = folder_.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(out_);
    const std::vector<std::string> names = {"Hydrodynamic.txt.partial", "SegmentVolume.csv.partial",
                                            "hydrolink.ctl.partial",    "Vantrel Log.log.partial",
                                            ".vantrel-write-test.partial", "Hydrodynamic.txt",
                                            "SegmentVolume.csv",        "hydrolink.ctl",
                                            "WASP-Segments.shp.partial", "WASP-Segments.dbf"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        write_text(elsewhere / std::to_string(i), "target " + std::to_string(i));
        fs::create_symlink(elsewhere / std::to_string(i), out_ / names[i]);
    }
    fs::create_directories(elsewhere / "folder");
    fs::create_directory_symlink(elsewhere / "folder", out_ / "Boundaries");
    const auto targets = contents(elsewhere);

    // A failing run writes its error log; a complete one every product.
    const Outcome failed = run({}, "trap '' XFSZ; ulimit -f 10; ");
    EXPECT_EQ(failed.status, 1) << failed.text;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out_ / "Vantrel Log.log")));
    const Outcome o = run();
    ASSERT_EQ(o.status, 0) << o.text;
    EXPECT_EQ(contents(elsewhere), targets);
    for (const char* product : {"Hydrodynamic.txt", "SegmentVolume.csv", "hydrolink.ctl", "WASP-Segments.dbf"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out_ / product))) << product;
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(out_ / "Boundaries")));
    EXPECT_TRUE(fs::is_regular_file(out_ / "Boundaries" / "WASP_Boundaries.csv"));
}

// Two runs started together into one folder: one completes, the other stops
// at once, and the products are those of a single run.
TEST_F(OutputFolder, OneRunAtATimePerFolder)
{
    const Outcome single = run();
    ASSERT_EQ(single.status, 0) << single.text;
    auto expected = contents(out_);
    expected.erase("Vantrel Log.txt");  // its date-time and runtime differ
    fs::remove_all(out_);
    fs::create_directories(out_);

    // Both in one shell, started together.
    const fs::path a = folder_.path() / "a.txt", b = folder_.path() / "b.txt";
    std::string one = shell_quoted(VANTREL_CLI) + " run " + shell_quoted(sample_.project_file) + " --outlet " +
                      shell_quoted(vantrel::kSampleOutletLine);
    const std::string both = one + " >" + shell_quoted(a.string()) + " 2>&1; echo $? >>" + shell_quoted(a.string()) + " & " + one +
                             " >" + shell_quoted(b.string()) + " 2>&1; echo $? >>" + shell_quoted(b.string()) + "; wait";
    ASSERT_EQ(std::system(("sh -c " + shell_quoted(both)).c_str()), 0);
    const std::string texts[] = {read_text(a), read_text(b)};
    int completed = 0, stopped = 0;
    for (const std::string& text : texts) {
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "0\n") == 0) ++completed;
        if (text.find("Error occurred: Another run is writing to " + out_.string() + "\n1\n") != std::string::npos) ++stopped;
    }
    // Started together, they may also come one after the other.
    EXPECT_EQ(completed + stopped, 2) << texts[0] << texts[1];
    EXPECT_GE(completed, 1) << texts[0] << texts[1];
    auto now = contents(out_);
    now.erase("Vantrel Log.txt");
    EXPECT_EQ(now, expected);
}

// A run killed outright (SIGKILL, a power cut) leaves its staging folder with
// partial products. A later run, once it holds the folder's lock, removes it:
// no live run can be writing there then. One refused because the folder is
// busy leaves it to the run that holds the lock.
TEST_F(OutputFolder, StagingFoldersOfKilledRunsAreRemovedByTheNextRun)
{
    const Outcome single = run();
    ASSERT_EQ(single.status, 0) << single.text;
    auto expected = contents(out_);
    expected.erase("Vantrel Log.txt");  // its date-time and runtime differ

    const std::vector<fs::path> abandoned = {out_ / ".vantrel-run-Ab12Cd", out_ / ".vantrel-run-x9Y8z7"};
    for (const fs::path& staging : abandoned) {
        fs::create_directories(staging / "Hydrodynamic Data");
        write_text(staging / "SegmentVolume.csv", "partial");
        write_text(staging / "Hydrodynamic.txt.partial", "partial");
        write_text(staging / "Hydrodynamic Data" / "Velocity_Stats.csv", "partial");
    }
    // Not a staging folder: only a folder of that name is one's.
    write_text(out_ / ".vantrel-run-notes", "kept");
    const auto left = contents(out_);

    {
        const int held = ::open((out_ / kLock).c_str(), O_RDWR | O_CREAT, 0666);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        const Outcome busy = run();
        ::close(held);
        EXPECT_EQ(busy.status, 1) << busy.text;
        EXPECT_NE(busy.text.find("Another run is writing to"), std::string::npos) << busy.text;
        EXPECT_EQ(contents(out_), left);
    }

    const Outcome o = run();
    ASSERT_EQ(o.status, 0) << o.text;
    for (const fs::path& staging : abandoned) EXPECT_FALSE(fs::exists(fs::symlink_status(staging))) << staging;
    auto now = contents(out_);
    now.erase("Vantrel Log.txt");
    EXPECT_EQ(now.at(".vantrel-run-notes"), "kept");
    now.erase(".vantrel-run-notes");
    EXPECT_EQ(now, expected);
}

// The output folder may be the input folder; a product never replaces an input.
TEST_F(OutputFolder, TheInputFolderAsOutputFolder)
{
    const auto inputs = contents(dir_);
    const Outcome o = run({}, "", project_with(4, dir_.string()).string());
    ASSERT_EQ(o.status, 0) << o.text;
    auto now = contents(dir_);
    for (const auto& [name, bytes] : inputs) EXPECT_EQ(now.at(name), bytes) << name;

    // The WASP grid under the name of the run's segment layer.
    for (const char* extension : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
        fs::remove(dir_ / (std::string("WASP-Segments") + extension));
        fs::copy_file(dir_ / (std::string("WASP_Grid") + extension), dir_ / (std::string("WASP-Segments") + extension));
    }
    const fs::path project = project_with(4, dir_.string());
    std::istringstream in(read_text(project));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    lines[1] = "WASP-Segments.shp";
    std::ofstream(project, std::ios::binary | std::ios::trunc) << [&] {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        return text;
    }();
    const auto before = contents(dir_);
    const Outcome refused = run({}, "", project.string());
    EXPECT_EQ(refused.status, 2) << refused.text;
    EXPECT_NE(refused.text.find("Error: The run would replace the WASP grid shapefile " + (dir_ / "WASP-Segments.shp").string()),
              std::string::npos)
        << refused.text;
    EXPECT_EQ(contents(dir_), before);
}

}  // namespace
