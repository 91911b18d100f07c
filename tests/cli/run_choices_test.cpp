// vantrel-cli on the choices a project keeps beyond its 18 lines: the
// conversion window (--from/--to, From=/To=), the named lines and the options
// that replace them, and `compare` on two output folders.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sample/plan_writer.h"
#include "sample/sample_project.h"
#include "tests/shell_command.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using vantrel::fixtures::read_text;
using vantrel::fixtures::shell_quoted;

// Filled by run_cli: status is -1 when the program did not exit normally; out and err hold its
// standard output and standard error, read back from files.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs the built program through sh under timeout 120, so a run that hangs ends with timeout's
// status 124 rather than stalling the suite. Each call overwrites the same cli_out.txt and
// cli_err.txt in dir, so both are read back at once, before another call.
Outcome run_cli(const fs::path& dir, const std::vector<std::string>& args)
{
    std::string command = vantrel::fixtures::command_line(VANTREL_CLI, args);
    const fs::path out = dir / "cli_out.txt", err = dir / "cli_err.txt";
    command = "timeout 120 " + command + " >" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string());
    const int raw = std::system(("sh -c " + shell_quoted(command)).c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out), read_text(err)};
}

// Every file under folder, relative, with its bytes; the log, whose date and
// run time differ, and the report, which names its folder, left out.
std::map<std::string, std::string> products(const fs::path& folder)
{
    // Keys are paths relative to folder; folders and links are skipped because only regular files
    // pass. This overload of the iterator throws if folder is missing, so a run that wrote nothing
    // fails the test instead of giving an empty map.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        if (!entry.is_regular_file() || name == ".vantrel.lock" || name == "Vantrel Log.txt" ||
            name == "Run Report.pdf")
            continue;
        out[name] = read_text(entry.path());
    }
    return out;
}

// A last line without a newline is still kept; a trailing newline adds no empty line.
std::vector<std::string> lines_of(const fs::path& path)
{
    std::istringstream in(read_text(path));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Every line, the last included, ends in "\n"; binary mode keeps line ends as written.
void write_lines(const fs::path& path, const std::vector<std::string>& lines)
{
    std::ofstream file(path, std::ios::binary);
    for (const std::string& l : lines) file << l << "\n";
}

// Rows [first, first + count) of a steps x width series.
std::vector<float> rows_of(const std::vector<float>& series, std::size_t width, std::size_t first, std::size_t count)
{
    // The series is stored step by step, width values per step. For example, width 3, first 8 and
    // count 9 copy elements 24 up to 51. first + count must not pass the series' step count.
    return std::vector<float>(series.begin() + static_cast<std::ptrdiff_t>(first * width),
                              series.begin() + static_cast<std::ptrdiff_t>((first + count) * width));
}

class RunChoices : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = folder_.path() / "sample";
        sample_ = vantrel::make_sample_project(dir_.string(), {});
    }

    // The sample's project with line n (1-based) replaced and named lines added.
    fs::path project(const std::string& name, std::map<std::size_t, std::string> replaced,
                     const std::vector<std::string>& named = {})
    {
        // Keys of replaced are 1-based, and at() throws for a line the project does not have.
        std::vector<std::string> lines = lines_of(sample_.project_file);
        for (const auto& [line, text] : replaced) lines.at(line - 1) = text;
        fs::create_directories(dir_ / lines.at(3));
        lines.insert(lines.end(), named.begin(), named.end());
        const fs::path path = dir_ / name;
        write_lines(path, lines);
        return path;
    }

    // Unlike the outlet given in the other tests' helpers, no --outlet is added here: the outlet
    // comes from an Outlet= line or from extra.
    Outcome run(const fs::path& project_file, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"run", project_file.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_cli(folder_.path(), args);
    }

    vantrel::fixtures::TempFolder folder_;
    vantrel::SampleProject sample_;
    fs::path dir_;
};

// The middle third of the sample's 25 steps through the window, given on the
// command line and as named lines, gives the products of the plan cut to
// those steps, its start moved to the first of them.
TEST_F(RunChoices, AWindowConvertsAsAPlanCutToItsSteps)
{
    // Steps 9 to 17 (1-based) of 25. With the plan's 10-minute interval (25 steps from 00:00 to
    // 04:00), these are 01:20 to 02:40.
    constexpr std::size_t first = 8, count = 9;
    vantrel::PlanContents cut = vantrel::build_sample_plan({});
    ASSERT_EQ(cut.steps, 25);
    const std::size_t cells = cut.cells(), faces = cut.faces();
    cut.water_surface = rows_of(cut.water_surface, cells, first, count);
    cut.cell_volume = rows_of(cut.cell_volume, cells, first, count);
    cut.face_flow = rows_of(cut.face_flow, faces, first, count);
    cut.face_velocity = rows_of(cut.face_velocity, faces, first, count);
    // The per-line flow and stage are one value per step, hence width 1.
    for (vantrel::PlanBoundaryLine& line : cut.lines) {
        line.flow_per_face = rows_of(line.flow_per_face, line.faces.size(), first, count);
        line.stage_per_face = rows_of(line.stage_per_face, line.faces.size(), first, count);
        line.flow = rows_of(line.flow, 1, first, count);
        line.stage = rows_of(line.stage, 1, first, count);
    }
    cut.steps = static_cast<int>(count);
    // The cut plan starts at step 9: 00:00 plus 8 × 600 s gives 01:20:00.
    cut.start = vantrel::add_seconds(cut.start, static_cast<long long>(first) * cut.interval_seconds);
    vantrel::write_plan_file((dir_ / "cut.p01.hdf").string(), cut);

    const std::string outlet = "Outlet=" + std::string(vantrel::kSampleOutletLine);
    const Outcome whole = run(project("cut.txt", {{3, "cut.p01.hdf"}, {4, "out_cut"}}, {outlet}));
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    const auto expected = products(dir_ / "out_cut");
    ASSERT_GT(expected.size(), 20u);

    // --from 01:15 lies between steps 8 (01:10) and 9 (01:20). The console shows 01:20:00, so a
    // start between steps moves on to the next one. --to 02:40:00 is step 17 exactly.
    const Outcome options = run(project("options.txt", {{4, "out_options"}}, {outlet}),
                                {"--from", "2021-01-01 01:15", "--to", "2021-01-01 02:40:00"});
    ASSERT_EQ(options.status, 0) << options.out << options.err;
    EXPECT_NE(options.out.find("Conversion window: 2021-01-01 01:20:00 to 2021-01-01 02:40:00, output steps 9 to 17 of 25\n"),
              std::string::npos)
        << options.out;
    EXPECT_EQ(products(dir_ / "out_options"), expected);

    // To=02:45:00 lies between steps 17 (02:40) and 18 (02:50), yet the products match, so an end
    // between steps keeps the earlier step.
    const Outcome named = run(project("named.txt", {{4, "out_named"}},
                                      {outlet, "From=2021-01-01 01:20:00", "To=2021-01-01 02:45:00"}));
    ASSERT_EQ(named.status, 0) << named.out << named.err;
    EXPECT_NE(named.out.find("Conversion window: from the project file\n"), std::string::npos) << named.out;
    EXPECT_EQ(products(dir_ / "out_named"), expected);
}

// A window reaching past the plan is clipped with a message; one holding
// fewer than two steps is refused before anything is written, naming the
// plan's first and last date-time.
TEST_F(RunChoices, WindowsOutsideThePlan)
{
    const fs::path plain = project("plain.txt", {}, {"Outlet=" + std::string(vantrel::kSampleOutletLine)});
    const std::string refused = "holds fewer than two output steps of the plan results file " +
                                (dir_ / vantrel::kSamplePlanFile).string() +
                                ", whose output steps run from 2021-01-01 00:00:00 to 2021-01-01 04:00:00";
    // The four windows are: a start after the last step (04:00); an end before the first; 01:00 to
    // 01:09:59, which holds only step 7; and a start after the end.
    for (const std::vector<std::string>& window :
         {std::vector<std::string>{"--from", "2021-01-01 04:00:01"}, {"--to", "2020-12-31 23:59"},
          {"--from", "2021-01-01 01:00", "--to", "2021-01-01 01:09:59"},
          {"--from", "2021-01-01 02:00", "--to", "2021-01-01 01:00"}}) {
        SCOPED_TRACE(window[1]);
        const Outcome o = run(plain, window);
        EXPECT_EQ(o.status, 2) << o.out << o.err;
        EXPECT_NE(o.err.find(refused), std::string::npos) << o.err;
        // hydrolink.ctl is checked because project() created the output folder itself, so the
        // folder existing proves nothing.
        EXPECT_FALSE(fs::exists(dir_ / vantrel::kSampleOutputFolder / "hydrolink.ctl"));
    }
    // A date without a time is refused as a usage error, before the plan is read.
    const Outcome bad = run(plain, {"--to", "2021-01-01"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--to '2021-01-01' is not a date-time YYYY-MM-DD HH:MM[:SS]."), std::string::npos) << bad.err;

    // The window starts before the plan, so only its start is clipped. 00:00 to 00:30 then holds
    // steps 1 to 4.
    const Outcome clipped = run(plain, {"--from", "2020-12-31 00:00", "--to", "2021-01-01 00:30"});
    ASSERT_EQ(clipped.status, 0) << clipped.out << clipped.err;
    EXPECT_NE(clipped.out.find("reaches past the plan's output steps, which run from 2021-01-01 00:00:00 to "
                               "2021-01-01 04:00:00: clipped to them"),
              std::string::npos)
        << clipped.out;
    EXPECT_NE(clipped.out.find("output steps 1 to 4 of 25"), std::string::npos) << clipped.out;
}

// Outlet lines stand for --outlet; an option replaces every line of its kind
// and the console says which was used; an unknown name is only a warning.
TEST_F(RunChoices, NamedLinesAndTheOptionsThatReplaceThem)
{
    // Without an Outlet= line, the console prints no "Outlets:" line at all.
    const Outcome given = run(project("given.txt", {{4, "out_given"}}), {"--outlet", vantrel::kSampleOutletLine});
    ASSERT_EQ(given.status, 0) << given.out << given.err;
    EXPECT_EQ(given.out.find("Outlets:"), std::string::npos) << given.out;
    const auto expected = products(dir_ / "out_given");

    const Outcome named = run(project("named.txt", {{4, "out_named"}},
                                      {"Outlet=" + std::string(vantrel::kSampleOutletLine), "Colour=blue"}));
    ASSERT_EQ(named.status, 0) << named.out << named.err;
    EXPECT_NE(named.out.find("Outlets: from the project file\n"), std::string::npos) << named.out;
    EXPECT_NE(named.err.find("Warning: " + (dir_ / "named.txt").string() +
                             ": line 20, 'Colour=blue', is not a setting of this version and is ignored\n"),
              std::string::npos)
        << named.err;
    EXPECT_EQ(products(dir_ / "out_named"), expected);

    // The unknown outlet name is refused with status 2, unlike an unknown setting such as Colour=,
    // which only warns.
    const fs::path wrong = project("wrong.txt", {{4, "out_wrong"}}, {"Outlet=No Such Line"});
    const Outcome refused = run(wrong);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("the plan offers no boundary line named \"No Such Line\""), std::string::npos)
        << refused.err;
    // --outlet replaces every Outlet= line, so the bad name is never looked up.
    const Outcome replaced = run(wrong, {"--outlet", vantrel::kSampleOutletLine});
    ASSERT_EQ(replaced.status, 0) << replaced.out << replaced.err;
    EXPECT_NE(replaced.out.find("Outlets: from the command line, in place of the project file's\n"), std::string::npos)
        << replaced.out;
    EXPECT_EQ(products(dir_ / "out_wrong"), expected);
}

// compare: a folder and its copy agree; two runs with other minimum depths
// differ, naming the largest difference; a folder that is no run is refused.
TEST_F(RunChoices, CompareTwoRuns)
{
    const std::string outlet = "Outlet=" + std::string(vantrel::kSampleOutletLine);
    ASSERT_EQ(run(project("a.txt", {{4, "out_a"}}, {outlet})).status, 0);
    ASSERT_EQ(run(project("b.txt", {{4, "out_b"}, {6, "3.0"}}, {outlet})).status, 0);
    // The copy also holds the log and the lock, yet compare still reports no difference.
    fs::copy(dir_ / "out_a", dir_ / "copy", fs::copy_options::recursive);

    const Outcome same = run_cli(folder_.path(), {"compare", (dir_ / "out_a").string(), (dir_ / "copy").string()});
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    // These counts are the sample's: 8 segments, 14 flow pairs and 25 output steps.
    EXPECT_NE(same.out.find("Same segments (8), flow pairs (14) and date-times (25 output steps from 2021-01-01 00:00)\n"), std::string::npos) << same.out;
    EXPECT_NE(same.out.find("volume: largest difference 0.0 m³"), std::string::npos) << same.out;
    EXPECT_NE(same.out.find("The runs agree: every relative difference is at most 1e-06"), std::string::npos)
        << same.out;

    const Outcome apart = run_cli(folder_.path(), {"compare", (dir_ / "out_a").string(), (dir_ / "out_b").string()});
    EXPECT_EQ(apart.status, 1) << apart.out << apart.err;
    EXPECT_NE(apart.out.find("The runs differ: the largest relative difference, "), std::string::npos) << apart.out;
    EXPECT_NE(apart.out.find("depth: largest difference "), std::string::npos) << apart.out;
    // Within a tolerance as large as the difference, they agree.
    const Outcome loose = run_cli(folder_.path(),
                                  {"compare", (dir_ / "out_a").string(), (dir_ / "out_b").string(), "--tolerance", "1"});
    EXPECT_EQ(loose.status, 0) << loose.out << loose.err;

    // dir_ holds the sample's inputs and is no output folder, so compare refuses it with status 2.
    const Outcome not_run = run_cli(folder_.path(), {"compare", (dir_ / "out_a").string(), dir_.string()});
    EXPECT_EQ(not_run.status, 2) << not_run.out << not_run.err;
    EXPECT_NE(not_run.err.find("Error: "), std::string::npos);
    // Only one folder is given, which is a usage error.
    const Outcome usage = run_cli(folder_.path(), {"compare", (dir_ / "out_a").string()});
    EXPECT_EQ(usage.status, 2);
}

}  // namespace
