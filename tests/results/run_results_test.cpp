// The reader of a finished output folder, checked against the files a real
// sample run wrote, read here line by line on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "products/product_files.h"
#include "results/run_results.h"
#include "support/csv_reader.h"
#include "support/number_text.h"
#include "tests/results/sample_output.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Lines are split at LF and one trailing CR is dropped, so CR LF and LF files give the same lines.
// An unopenable file gives an empty list.
std::vector<std::string> file_lines(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::vector<double> numbers_of(const std::string& line)
{
    std::vector<double> out;
    std::istringstream in(line);
    // Empty fields are skipped, so a trailing comma adds nothing. std::stod throws on text that is
    // not a number, which fails the test.
    for (std::string field; std::getline(in, field, ',');)
        if (!field.empty()) out.push_back(std::stod(field));
    return out;
}

void write_lines(const fs::path& path, const std::vector<std::string>& lines, std::size_t count)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The file is truncated, and only the first count lines are written, each ending in CR LF. A
    // count past the end writes every line.
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) out << lines[i] << "\r\n";
}

fs::path copy_of(const fs::path& folder, const std::string& name)
{
    const fs::path copy = fs::path(::testing::TempDir()) / name;
    // Any earlier copy of this name is removed first, because a recursive fs::copy throws when a
    // file already exists.
    fs::remove_all(copy);
    fs::copy(folder, copy, fs::copy_options::recursive);
    return copy;
}

std::string failure_of(const fs::path& folder)
{
    try {
        // Only NotARunError is caught. A successful read returns "no failure", and any other
        // exception escapes and fails the test.
        read_run_results(folder.string());
    } catch (const NotARunError& e) {
        return e.what();
    }
    return "no failure";
}

struct Layout {
    int layers;
    const char* name;
};

class ReaderOnSample : public ::testing::TestWithParam<Layout> {};

// Every value at a table of segments and steps equals the file's, and every
// row of the water balance equals the CSV's.
TEST_P(ReaderOnSample, ReturnsWhatTheRunWrote)
{
    const Layout layout = GetParam();
    // Each layout gets its own finished run, named after its layer count and hydrodynamic name.
    const fs::path out = fixtures::sample_output(std::string("results_reader_") + layout.name + std::to_string(layout.layers),
                                                 {layout.layers, layout.name});
    const RunResults r = read_run_results(out.string());
    const std::vector<std::string> hydro = file_lines(out / (std::string(layout.name) + ".txt"));

    // The first line must hold nine numbers. The first six checked here are segments times layers,
    // the number of flow pairs, the interval in seconds, and the start month, day and year.
    const std::vector<double> head = numbers_of(hydro[0]);
    ASSERT_EQ(head.size(), 9u);
    EXPECT_EQ(r.hydrodynamic_name, layout.name);
    EXPECT_EQ(r.layers, layout.layers);
    EXPECT_EQ(static_cast<double>(r.segments * r.layers), head[0]);
    EXPECT_EQ(static_cast<double>(r.pairs.size()), head[1]);
    EXPECT_EQ(r.interval_seconds, head[2]);
    EXPECT_EQ(r.start.month, head[3]);
    EXPECT_EQ(r.start.day, head[4]);
    EXPECT_EQ(r.start.year, head[5]);
    const std::size_t n = r.segments, F = r.pairs.size();
    // Each output step holds n·layers segment lines followed by F flow lines. With one layer, n =
    // 8 and F = 14, a block is 22 lines.
    const std::size_t block = n * r.layers + F;
    ASSERT_EQ(n, 8u);
    ASSERT_EQ(r.steps, 25u);
    // The file holds one head line, then F pair lines, then one block per step.
    EXPECT_EQ(hydro.size(), 1 + F + r.steps * block);

    for (std::size_t f = 0; f < F; ++f) {
        const std::vector<double> ids = numbers_of(hydro[1 + f]);
        EXPECT_EQ(r.pairs[f].from, ids[0]);
        EXPECT_EQ(r.pairs[f].to, ids[1]);
    }
    const struct {
        std::size_t segment, step;
    } cells[] = {{1, 0}, {8, 0}, {1, 24}, {8, 24}, {4, 12}, {5, 1}, {2, 23}};
    for (const auto& c : cells) {
        SCOPED_TRACE("segment " + std::to_string(c.segment) + ", step " + std::to_string(c.step));
        const std::vector<double> v = numbers_of(hydro[1 + F + c.step * block + c.segment - 1]);
        EXPECT_EQ(r.at(r.volume, c.step, c.segment - 1), v[0]);
        EXPECT_EQ(r.at(r.depth, c.step, c.segment - 1), v[1]);
        EXPECT_EQ(r.at(r.velocity, c.step, c.segment - 1), v[2]);
        // Segments past the last flow pair check the last flow row instead.
        const std::size_t flow_row = c.segment - 1 < F ? c.segment - 1 : F - 1;
        EXPECT_EQ(r.flow(c.step, flow_row), numbers_of(hydro[1 + F + c.step * block + n * r.layers + flow_row])[0]);
        if (layout.layers == 2) {
            // With two layers, the n sediment lines follow the n water lines inside each block.
            const std::vector<double> sediment = numbers_of(hydro[1 + F + c.step * block + n + c.segment - 1]);
            EXPECT_EQ(r.sediment_volume[c.segment - 1], sediment[0]);
            // The reader keeps one sediment depth, and it must equal the second field of every
            // sediment line checked.
            EXPECT_EQ(r.sediment_depth, sediment[1]);
        }
    }

    const CsvTable balance = read_csv((out / "Hydrodynamic Data" / "Water Balance.csv").string());
    // The balance has one row for each segment in each interval, e.g. 8 × 24 = 192 in the sample.
    ASSERT_EQ(balance.rows, n * r.intervals());
    EXPECT_TRUE(r.balance_from_file);
    const char* figures[] = {"Volume Change Rate", "Net Inflow", "Residual", "Relative Residual"};
    const std::vector<double>* read[] = {&r.volume_change_rate, &r.net_inflow, &r.residual, &r.relative_residual};
    for (std::size_t row = 0; row < balance.rows; ++row) {
        // Segment is 1-based; Interval is used directly as the step index of at().
        const auto segment = static_cast<std::size_t>(balance.find("Segment")->number(row));
        const auto interval = static_cast<std::size_t>(balance.find("Interval")->number(row));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(r.at(*read[k], interval, segment - 1), balance.find(figures[k])->number(row))
                << figures[k] << " of segment " << segment << ", interval " << interval;
    }

    // Boundaries as the boundary layer gives them, shapes for every segment.
    ASSERT_EQ(r.shapes.size(), n);
    for (const Geometry& g : r.shapes) EXPECT_FALSE(g.empty());
    std::vector<std::int64_t> inflow, outflow;
    // Each boundary goes to one list by its inflow flag, keeping the reader's order.
    for (const BoundarySegment& b : r.boundaries) (b.inflow ? inflow : outflow).push_back(b.segment);
    EXPECT_EQ(inflow, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(outflow, (std::vector<std::int64_t>{7, 8}));
    ASSERT_EQ(r.names.size(), n);
    EXPECT_EQ(r.names[0], "Col 2 Row 1");
    // The sample run's log gives 240 cells.
    EXPECT_EQ(r.cell_count, 240);
    EXPECT_EQ(step_time_text(r, 0), "2021-01-01 00:00");
    // Step 24 is four hours after step 0.
    EXPECT_EQ(step_time_text(r, 24), "2021-01-01 04:00");
}

// Each instantiation is named by its layer count, since the hydrodynamic names contain spaces.
INSTANTIATE_TEST_SUITE_P(Layouts, ReaderOnSample,
                         ::testing::Values(Layout{1, "Hydrodynamic"}, Layout{2, "River Run 2"}),
                         [](const auto& info) { return std::string(info.param.layers == 1 ? "OneLayer" : "TwoLayers"); });

// CTest runs each test in its own process, in parallel: each makes its own
// finished run, named after the test.
class BrokenFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The run's folder name includes the test's name, so parallel processes never share a
        // folder.
        finished = fixtures::sample_output("results_" + test_name());
    }
    static std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    fs::path finished;
};

// Each damaged copy is refused with a message naming what is wrong.
TEST_F(BrokenFolders, AreRefusedNamingWhatIsMissing)
{
    // These are the undamaged lines of the one-layer sample, used to build the cut and edited
    // copies.
    const std::vector<std::string> hydro = file_lines(finished / "Hydrodynamic.txt");
    // Each case has a copy-folder suffix, the damage it does to the copy, and a substring the
    // refusal must contain.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
        const char* message;
    } cases[] = {
        {"no_input", [](const fs::path& d) { fs::remove(d / "Hydrodynamic.txt"); }, "\"Hydrodynamic.txt\" is missing"},
        {"no_control", [](const fs::path& d) { fs::remove(d / "hydrolink.ctl"); }, "\"hydrolink.ctl\" is missing"},
        {"no_layer", [](const fs::path& d) { fs::remove(d / "WASP-Segments.shp"); }, "\"WASP-Segments.shp\" is missing"},
        {"no_names", [](const fs::path& d) { fs::remove(d / "Segment-name.txt"); }, "\"Segment-name.txt\" is missing"},
        {"cut_in_segments",
         [&](const fs::path& d) { write_lines(d / "Hydrodynamic.txt", hydro, hydro.size() - 14 - 3); },
         "is cut short: it stops within output step 24 after segment 5"},
        {"cut_in_flows", [&](const fs::path& d) { write_lines(d / "Hydrodynamic.txt", hydro, hydro.size() - 2); },
         "is cut short: it stops within the flows of output step 24"},
        {"cut_in_pairs", [&](const fs::path& d) { write_lines(d / "Hydrodynamic.txt", hydro, 5); },
         "the flow pairs stop early"},
        {"bad_number",
         [&](const fs::path& d) {
             std::vector<std::string> lines = hydro;
             lines[20] = "12.5,x,0.1";
             write_lines(d / "Hydrodynamic.txt", lines, lines.size());
         },
         "line 21 of \"Hydrodynamic.txt\" is not a segment's volume, depth and velocity"},
        {"short_balance",
         [](const fs::path& d) {
             const fs::path csv = d / "Hydrodynamic Data" / "Water Balance.csv";
             std::vector<std::string> lines = file_lines(csv);
             // Dropping the last line leaves 191 of the 192 rows.
             write_lines(csv, lines, lines.size() - 1);
         },
         "holds 191 rows, not one for each of 8 segments and 24 intervals"},
        {"huge_counts",
         [&](const fs::path& d) {
             std::vector<std::string> lines = hydro;
             // The first field claims 1e300 segments while the rest of the head line is kept.
             lines[0] = "1e300,14,600.0,1,1,2021,0,0,1,";
             write_lines(d / "Hydrodynamic.txt", lines, lines.size());
         },
         "gives more segments or flows than the file can hold"},
        {"empty", [](const fs::path& d) { fs::remove_all(d); fs::create_directory(d); },
         "\"hydrolink.ctl\" is missing"},
    };
    // Cutting 14 + 3 lines in the first case removes the 14 flows and 3 of the 8 segments of step
    // 24, leaving 5 segments. The emptied folder's refusal names hydrolink.ctl, not
    // Hydrodynamic.txt.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path copy = copy_of(finished, "results_broken_" + test_name() + "_" + c.name);
        c.damage(copy);
        const std::string message = failure_of(copy);
        // Every refusal carries this phrase as well as its own reason.
        EXPECT_NE(message.find("holds no finished run"), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // A path that does not exist gives only this message, without the phrase checked above.
    EXPECT_EQ(failure_of(finished / "nowhere"), (finished / "nowhere").string() + " is not a folder");
}

// A folder from before the water balance and segment map were written still
// opens: the balance is worked out as the run does, equal to the file's.
TEST_F(BrokenFolders, EarlierFolderWithoutBalanceWorksItOut)
{
    const RunResults whole = read_run_results(finished.string());
    const fs::path copy = copy_of(finished, "results_earlier_" + test_name());
    // This removes the balance CSV's folder and the boundary folder.
    fs::remove_all(copy / "Hydrodynamic Data");
    fs::remove_all(copy / "Boundaries");
    const RunResults earlier = read_run_results(copy.string());
    EXPECT_FALSE(earlier.balance_from_file);
    // With those folders gone there are no segment names.
    EXPECT_TRUE(earlier.names.empty());
    ASSERT_EQ(earlier.residual.size(), whole.residual.size());
    for (std::size_t k = 0; k < whole.residual.size(); ++k) {
        // The balance is worked out from the hydrodynamic file and compared with the figures the
        // intact folder provides, to within 1e-12.
        EXPECT_NEAR(earlier.net_inflow[k], whole.net_inflow[k], 1e-12);
        EXPECT_NEAR(earlier.volume_change_rate[k], whole.volume_change_rate[k], 1e-12);
        EXPECT_NEAR(earlier.residual[k], whole.residual[k], 1e-12);
    }
    // Boundaries from the flow rows to and from the outside.
    ASSERT_EQ(earlier.boundaries.size(), whole.boundaries.size());
    for (std::size_t k = 0; k < whole.boundaries.size(); ++k) {
        // Boundaries taken from the flow rows must match the boundary layer's segments and their
        // inflow or outflow side, in the same order.
        EXPECT_EQ(earlier.boundaries[k].segment, whole.boundaries[k].segment);
        EXPECT_EQ(earlier.boundaries[k].inflow, whole.boundaries[k].inflow);
    }
}

// A part that costs only the names, the cell count or the boundary types
// leaves the folder open and says what was not read and why.
TEST_F(BrokenFolders, PartsThatCannotBeReadAreStated)
{
    const RunResults whole = read_run_results(finished.string());
    // The intact sample reads with no warnings.
    EXPECT_TRUE(whole.warnings.empty());
    EXPECT_EQ(whole.cell_count, std::optional<long long>(240));
    // All three paths are relative to the run folder.
    const fs::path log = fs::path(kRunLogFile);
    const fs::path map = fs::path(kReportFolder) / kSegmentMapFile;
    const fs::path boundaries = fs::path(kBoundaryFolder) / kBoundaryLayerFile;
    const struct {
        const char* name;
        fs::path file;
        std::function<std::vector<std::string>(std::vector<std::string>)> damage;
        std::string warning;
    } cases[] = {
        {"cells", log,
         [](std::vector<std::string> lines) {
             lines[2] = "Number of HEC-RAS 2D cells: many";
             return lines;
         },
         "The number of HEC-RAS cells is not shown: line 3 of \"Vantrel Log.txt\" holds no whole number after "
         "\"Number of HEC-RAS 2D cells:\""},
        {"map", map, [](std::vector<std::string>) { return std::vector<std::string>{}; },
         "The segment names are not shown: Cannot read "},
        {"boundaries", boundaries, [](std::vector<std::string>) { return std::vector<std::string>{"not a shapefile"}; },
         "\"Boundaries/WASP_Boundaries.shp\" cannot be read, so the boundary segments are those of the flow rows to "
         "and from the outside: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path copy = copy_of(finished, "results_partial_" + test_name() + "_" + c.name);
        const std::vector<std::string> lines = c.damage(file_lines(copy / c.file));
        write_lines(copy / c.file, lines, lines.size());
        const RunResults r = read_run_results(copy.string());
        ASSERT_EQ(r.warnings.size(), 1u);
        // The first warning must start with the expected text; anything after it is not checked.
        EXPECT_EQ(r.warnings[0].rfind(c.warning, 0), 0u) << r.warnings[0];
        // Only damage to the log costs the cell count.
        EXPECT_EQ(r.cell_count.has_value(), c.file != log);
        EXPECT_EQ(r.segments, whole.segments);
        ASSERT_EQ(r.boundaries.size(), whole.boundaries.size());
        // Segments and boundary sides are the same in every case. The damaged boundary layer still
        // gives the same inflow flags.
        for (std::size_t k = 0; k < whole.boundaries.size(); ++k) EXPECT_EQ(r.boundaries[k].inflow, whole.boundaries[k].inflow);
    }
}

// The figures before the adjustment come along when the balance has them;
// a balance of an earlier version, without them, still opens.
TEST_F(BrokenFolders, BalanceBeforeAdjustmentWhenTheFileHasIt)
{
    const RunResults whole = read_run_results(finished.string());
    ASSERT_EQ(whole.residual_before.size(), whole.residual.size());
    const CsvTable balance = read_csv((finished / kReportFolder / kWaterBalanceFile).string());
    const std::size_t n = whole.segments;
    for (std::size_t row = 0; row < balance.rows; ++row) {
        // The flat index is interval·n + segment − 1. For example, segment 3 of interval 2 with n
        // = 8 gives 18.
        const std::size_t at = static_cast<std::size_t>(balance.find("Interval")->number(row)) * n +
                               static_cast<std::size_t>(balance.find("Segment")->number(row)) - 1;
        EXPECT_EQ(whole.residual_before[at], balance.find("Residual Before Adjustment")->number(row));
        EXPECT_EQ(whole.relative_residual_before[at], balance.find("Relative Residual Before Adjustment")->number(row));
    }

    const fs::path copy = copy_of(finished, "results_six_columns_" + test_name());
    const fs::path csv = copy / kReportFolder / kWaterBalanceFile;
    std::vector<std::string> lines = file_lines(csv);
    for (std::string& line : lines) {
        std::size_t at = 0;
        // After six finds, at is the sixth comma: the first search starts at 0, each later one
        // just past the previous comma. Erasing from there keeps six fields.
        for (int k = 0; k < 6 && at != std::string::npos; ++k) at = line.find(',', at + (k > 0));
        if (at != std::string::npos) line.erase(at);
    }
    ASSERT_EQ(lines[0], "Segment,Interval,Volume Change Rate,Net Inflow,Residual,Relative Residual");
    write_lines(csv, lines, lines.size());
    const RunResults earlier = read_run_results(copy.string());
    EXPECT_TRUE(earlier.balance_from_file);
    // A six-column balance still opens from the file but carries no figures from before the
    // adjustment.
    EXPECT_TRUE(earlier.residual_before.empty());
    EXPECT_EQ(earlier.residual, whole.residual);
}

// The flows the adjustment changed come along row by row with the flow rows,
// and the whole model's share before the adjustment is the one the run
// printed: exactly when the flows were not adjusted (the written boundary
// flows are then the flows before), to the printed digits when they were.
TEST(AdjustmentFigures, ComeAlongWithTheRunsOwnShare)
{
    for (const bool adjust : {false, true}) {
        SCOPED_TRACE(adjust ? "adjusted" : "not adjusted");
        // Each mode gets a fresh project, so the two runs share no output.
        const fs::path dir = fixtures::fresh_sample_project(adjust ? "results_adjusted" : "results_unadjusted");
        RunSnapshot snapshot = fixtures::sample_snapshot(dir);
        snapshot.adjust_flows = adjust;
        FaceHolders holders;
        fixtures::CapturedConsole console;
        // The console is captured so the printed share can be read back from it.
        ASSERT_EQ(run_conversion(snapshot, holders), RunOutcome::Complete) << console.text();
        const std::string lead = adjust ? "Before adjustment the flows leave " : "The flows leave ";
        std::string printed;
        for (const std::string& line : console.lines())
            if (line.rfind(lead, 0) == 0) printed = line.substr(lead.size(), line.find(" % ") - lead.size());
        ASSERT_FALSE(printed.empty()) << console.text();

        const fs::path folder = *snapshot.settings.output_folder;
        const RunResults r = read_run_results(folder.string());
        EXPECT_TRUE(r.has_before());
        EXPECT_EQ(r.adjusted(), adjust);
        ASSERT_TRUE(r.unexplained_before);
        // The reader's value, formatted by percent_text, must equal the printed digits exactly.
        EXPECT_EQ(percent_text(*r.unexplained_before), printed);
        EXPECT_GT(*r.unexplained_before, 0.0);
        if (!adjust) {
            // Without adjustment, the share before and the share after are the same number, and
            // nothing is warned.
            EXPECT_EQ(r.unexplained, *r.unexplained_before);
            EXPECT_TRUE(r.warnings.empty());
            continue;
        }
        // Adjusting the flows leaves practically no unexplained share.
        EXPECT_LT(r.unexplained, 1e-9);
        const CsvTable changes = read_csv((folder / kReportFolder / kAdjustmentChangesFile).string());
        ASSERT_EQ(r.flow_changes->size(), r.pairs.size());
        ASSERT_EQ(changes.rows, r.pairs.size());
        std::size_t changed = 0;
        for (std::size_t f = 0; f < changes.rows; ++f) {
            const FlowChangeRow& row = (*r.flow_changes)[f];
            EXPECT_EQ(row.largest, changes.find("Largest Change")->number(f));
            EXPECT_EQ(row.total, changes.find("Total Change")->number(f));
            EXPECT_EQ(row.flow, changes.find("Total Flow")->number(f));
            // The share is NaN exactly where the CSV's cell is missing.
            EXPECT_EQ(std::isnan(row.share), changes.find("Share Changed")->is_missing(f));
            if (row.total > 0) ++changed;
        }
        EXPECT_GT(changed, 0u);

        // Changes that do not belong to these flow rows cost only their view.
        const fs::path copy = copy_of(folder, "results_changes_elsewhere");
        std::vector<std::string> lines = file_lines(copy / kReportFolder / kAdjustmentChangesFile);
        // Swapping two data rows puts the change rows out of step with the flow pairs. The reader
        // then drops the whole view and adds one warning.
        std::swap(lines[1], lines[2]);
        write_lines(copy / kReportFolder / kAdjustmentChangesFile, lines, lines.size());
        const RunResults swapped = read_run_results(copy.string());
        EXPECT_FALSE(swapped.flow_changes);
        ASSERT_EQ(swapped.warnings.size(), 1u);
        EXPECT_NE(swapped.warnings[0].find("is not the flow from"), std::string::npos) << swapped.warnings[0];

        // A folder of an earlier version has neither the residuals before the
        // adjustment nor its changes, and still opens.
        const fs::path earlier_folder = copy_of(folder, "results_before_figures");
        fs::remove(earlier_folder / kReportFolder / kAdjustmentChangesFile);
        const fs::path csv = earlier_folder / kReportFolder / kWaterBalanceFile;
        std::vector<std::string> balance = file_lines(csv);
        for (std::string& line : balance)
            for (int k = 0; k < 2; ++k) line.erase(line.rfind(','));
        write_lines(csv, balance, balance.size());
        const RunResults earlier = read_run_results(earlier_folder.string());
        EXPECT_FALSE(earlier.has_before());
        EXPECT_FALSE(earlier.adjusted());
        EXPECT_FALSE(earlier.unexplained_before);
        // The share after the adjustment is unchanged by the missing figures.
        EXPECT_EQ(earlier.unexplained, r.unexplained);
    }
}

// HEC-RAS's volume accounting comes from the plan the project file names;
// without a project, or with a plan that holds none, a note says why.
TEST_F(BrokenFolders, VolumeAccountingFromTheProjectsPlan)
{
    const RunResults bare = read_run_results(finished.string());
    EXPECT_FALSE(bare.plan_account);
    // With no project file, no plan account is read, and the note says a project file is needed.
    EXPECT_NE(bare.account_note.find("give the run's project file"), std::string::npos) << bare.account_note;

    const fs::path project = finished.parent_path() / "sample_project.txt";
    const RunResults sample = read_run_results(finished.string(), project.string());
    // The sample project names a plan, but that plan has no volume-accounting areas.
    ASSERT_TRUE(sample.plan_account);
    EXPECT_TRUE(sample.plan_account->areas.empty());
    EXPECT_NE(sample.account_note.find("holds no volume accounting"), std::string::npos) << sample.account_note;

    std::vector<std::string> lines = file_lines(project);
    // The third line of the project file is replaced with the path of an HDF plan holding two 2D
    // areas.
    lines[2] = (fs::path(VANTREL_TEST_DATA) / "hecras" / "baldeagle_multi2d.hdf").string();
    const fs::path two_areas = finished.parent_path() / "two_areas.txt";
    write_lines(two_areas, lines, lines.size());
    const RunResults r = read_run_results(finished.string(), two_areas.string());
    ASSERT_TRUE(r.plan_account);
    ASSERT_EQ(r.plan_account->areas.size(), 2u);
    // In the plan's order of areas.
    EXPECT_EQ(r.plan_account->areas[0].area, "lower");
    EXPECT_EQ(r.plan_account->areas[1].area, "upper");
    // The error percentages are checked to within 1e-12.
    EXPECT_NEAR(r.plan_account->areas[0].error_percent, 0.000130807806, 1e-12);
    EXPECT_NEAR(r.plan_account->areas[1].error_percent, 9.60774742e-06, 1e-12);
    EXPECT_FALSE(r.plan_account->unstable_time);
    EXPECT_TRUE(r.account_note.empty());

    // If the named plan does not exist, there is no account, and the note names the file.
    lines[2] = (finished.parent_path() / "no_plan.hdf").string();
    write_lines(two_areas, lines, lines.size());
    const RunResults gone = read_run_results(finished.string(), two_areas.string());
    EXPECT_FALSE(gone.plan_account);
    EXPECT_NE(gone.account_note.find("no_plan.hdf"), std::string::npos) << gone.account_note;
}

TEST_F(BrokenFolders, ProjectFileSettingsComeAlong)
{
    const fs::path project = finished.parent_path() / "sample_project.txt";
    const RunResults r = read_run_results(finished.string(), project.string());
    ASSERT_TRUE(r.project);
    EXPECT_EQ(r.project->unit, "Standard");
    EXPECT_EQ(r.project->hydrodynamic_name, "Hydrodynamic");
    // A missing project file throws Error, while a missing plan only adds a note.
    EXPECT_THROW(read_run_results(finished.string(), (finished.parent_path() / "none.txt").string()), Error);
}

}  // namespace
}  // namespace vantrel
