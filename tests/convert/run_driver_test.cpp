// The run driver end to end on the sample project, through the command
// line's run command, and its ways of ending early.
#include <gtest/gtest.h>

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "hecras/face_flows.h"
#include "hecras/plan_access.h"
#include "tests/cancel_when.h"
#include "tests/captured_console.h"
#include "tests/convert/sample_run_fixtures.h"
#include "tests/convert/balance_fixtures.h"
#include "cli/commands.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_results.h"
#include "geometry/reproject.h"
#include "convert/grid_check.h"
#include "convert/run_driver.h"
#include "convert/segment_flow.h"
#include "convert/segment_mapping.h"
#include "filter/face_flow_filter.h"
#include "geometry/shapefile.h"
#include "sample/sample_project.h"
#include "support/csv_reader.h"
#include "support/number_text.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using fixtures::CapturedConsole;

// Reads the whole file as raw bytes, without any newline translation, so texts compare byte for
// byte.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test passes its own name, so each works on its own copy of the sample project.
fs::path fresh_sample(const std::string& name, const SampleOptions& options = {})
{
    return fixtures::fresh_sample_project("driver_" + name, options);
}
using fixtures::sample_snapshot;

// True when `expected` occurs in `lines` in this order (other lines may lie between).
bool in_order(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    // Index of the next expected line still to be found; every line of `lines` is looked at once,
    // so an expected line must come after the one matched before it.
    std::size_t next = 0;
    for (const auto& line : lines)
        if (next < expected.size() && line == expected[next]) ++next;
    // Example: lines {a, x, b} hold {a, b} in order but not {b, a}; an empty `expected` always
    // matches.
    return next == expected.size();
}

TEST(RunDriver, SampleProjectThroughTheCommandLine)
{
    const fs::path dir = fresh_sample("cli");
    CapturedConsole console;
    // The outlet line is given on the command line, as the sample needs one to have an outlet.
    const int status = cli::run_command({(dir / kSampleProjectFile).string(), "--outlet", kSampleOutletLine});
    ASSERT_EQ(status, 0) << console.text();
    // The texts are matched exactly as the program prints them, spelling included.
    EXPECT_TRUE(in_order(console.lines(), {"Reading HEC-RAS 2D Ouput", "Processing 25 time steps and 308 cells",
                                           "Aligning WASP Segments to HEC-RAS Cells",
                                           "HECRAS Cells: 240 WASP Cells: 12",
                                           "Calculating initial volume and depth for WASP segments",
                                           "Calculating segment velocity"}))
        << console.text();

    // The segment volumes add up to the plan's real-cell volumes at every step.
    const fs::path out = dir / kSampleOutputFolder;
    std::ifstream csv(out / "SegmentVolume.csv");
    std::string header;
    std::getline(csv, header);
    // The header starts with the segment column, followed by one column per step; 25 commas means
    // 25 step columns.
    EXPECT_EQ(header.rfind("Segment,0,1,2,", 0), 0u);
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), 25);
    std::vector<double> totals(25, 0.0);
    int rows = 0;
    for (std::string line; std::getline(csv, line); ++rows) {
        std::stringstream fields(line);
        std::string field;
        std::getline(fields, field, ',');
        // Segment numbers run 1, 2, 3 and so on, one row each, in order.
        EXPECT_EQ(std::stoi(field), rows + 1);
        for (int t = 0; std::getline(fields, field, ','); ++t) totals[t] += std::stod(field);
    }
    EXPECT_EQ(rows, 12);
    const PlanResults plan = read_plan_results((dir / kSamplePlanFile).string());
    // The plan's cell volume comes back as single-precision floats, one row per step and one
    // column per cell.
    const auto volume = std::get<TypedArray<float>>(read_cell_volume(plan));
    for (std::size_t t = 0; t < 25; ++t) {
        double expected = 0.0;
        // Only the first 240 of the 308 cell columns are added up, matching the 240 HEC-RAS cells
        // the console reported.
        for (std::size_t c = 0; c < 240; ++c) expected += volume.at(t, c);
        // The tolerance is relative, one part in a million of that step's total.
        EXPECT_NEAR(totals[t], expected, 1e-6 * expected) << t;
    }

    const GeometryTable initial = read_shapefile((out / "Initial-WASP-Segments.shp").string());
    EXPECT_EQ(initial.column_names(), (std::vector<std::string>{"CellIndex", "Segment", "Area", "geometry"}));
    ASSERT_EQ(initial.row_count(), 12u);
    double area = 0.0;
    for (std::size_t r = 0; r < 12; ++r) area += initial.column("Area").real(r);
    // The 240 cells each have an area of 400, so the segments' areas must add up to 96000.
    EXPECT_NEAR(area, 240 * 400.0, 1e-6);
    // A complete run leaves no error log behind.
    EXPECT_FALSE(fs::exists(out / "Vantrel Log.log"));
}

TEST(RunDriver, AdjustedFlowsBalanceEverySegment)
{
    // The sample, and a variant with an even number of steps whose middle
    // row of WASP segments touches neither boundary line.
    SampleOptions variant;
    // Twenty-four steps, a 4 by 3 WASP grid and 12 rows of cells make up the variant.
    variant.steps = 24;
    variant.wasp_columns = 4;
    variant.wasp_rows = 3;
    variant.cells_y = 12;
    // Both projects are run with and without adjustment, four runs in all.
    for (const auto& [name, options] : {std::pair{"balance", SampleOptions{}}, std::pair{"balance_even", variant}})
    for (const bool adjust : {true, false}) {
        SCOPED_TRACE(name);
        const fs::path dir = fresh_sample(name, options);
        const fs::path out = dir / kSampleOutputFolder;
        RunSnapshot s = sample_snapshot(dir);
        SCOPED_TRACE(adjust ? "adjusted" : "unadjusted");
        // Removing the folder first means the check at the next lines sees what this run wrote,
        // not what an earlier one left.
        fs::remove_all(out / "Flow Adjustment");
        s.adjust_flows = adjust;
        CapturedConsole console;
        FaceHolders holders;
        ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete) << console.text();
        EXPECT_TRUE(fs::is_directory(out / "Flow Adjustment"));
        // Each CSV row read as numbers: the segment number, then the volume at each step.
        const auto volumes = fixtures::csv_numbers(out / "SegmentVolume.csv");
        if (adjust) {
            const auto flows = fixtures::csv_numbers(out / "Flow Adjustment" / "adjusted flow.csv");
            // Volumes near 1e4 m3 held in single precision, over 600 s.
            EXPECT_LT(fixtures::imbalance_of(flows, volumes, 600.0).worst, 1e-6);
        } else {
            // Without adjustment the folder is still made, but no adjusted flows are written to
            // it.
            EXPECT_FALSE(fs::exists(out / "Flow Adjustment" / "adjusted flow.csv"));
            EXPECT_TRUE(in_order(console.lines(),
                                 {"'Adjusted Flows' is not enabled: Using Flow data without adjustment."}));
        }
    }
}

TEST(RunDriver, UnadjustedSampleFlowsDoNotBalance)
{
    // The flow stage's time averaging breaks continuity, which is why the
    // adjustment exists: the flows it receives leave segments unbalanced.
    const fs::path dir = fresh_sample("imbalance");
    const RunSnapshot s = sample_snapshot(dir);
    CapturedConsole console;
    // The grid is first brought into the cell layer's CRS, as the run does, before segments are
    // mapped.
    const GeometryTable wasp = reproject(*s.inputs.wasp_grid, *s.inputs.cell_layer->crs());
    const auto mapping = map_segments(*s.inputs.cell_layer, wasp);
    ASSERT_TRUE(mapping);
    const PlanResults& plan = *s.inputs.plan;
    // Face-to-cell index pairs, read as 32-bit integers, become the face table the flow sums use.
    const auto faces = std::get<TypedArray<std::int32_t>>(read_faces_cell_indexes(plan));
    const FaceTable fc = face_table_from(faces.data.data(), faces.rows());
    // The flows of each pair of segments per step, before any adjustment, computed straight from
    // the plan's face flows.
    const auto result = segment_flows(plan, mapping->segment_layer, mapping->segment_cells, mapping->edge_probes, fc, read_face_flow(plan),
                                     s.settings.outlet);
    // Each row becomes (from id, to id, flow at each step), the layout imbalance_of takes.
    std::vector<std::vector<double>> flows;
    for (std::size_t r = 0; r < result.segment_pair_flows.rows(); ++r) {
        std::vector<double> row = {result.segment_pair_flows.ids[0][r], result.segment_pair_flows.ids[1][r]};
        row.insert(row.end(), result.segment_pair_flows.row(r), result.segment_pair_flows.row(r) + result.segment_pair_flows.columns());
        flows.push_back(row);
    }
    FaceHolders holders;
    // The full run is still needed, since the segment volumes come only from its
    // SegmentVolume.csv.
    ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete);
    // The raw pair flows miss the volume changes by more than 1e-2 at their worst.
    EXPECT_GT(fixtures::imbalance_of(flows, fixtures::csv_numbers(dir / kSampleOutputFolder / "SegmentVolume.csv"), 600.0).worst, 1e-2);
}

std::vector<std::string> text_lines(const fs::path& path)
{
    // Binary, so lines keep any carriage return and the file's own line breaks decide the split.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(RunDriver, EveryProductOfTheSampleAgreesWithTheOthers)
{
    const fs::path dir = fresh_sample("products");
    const fs::path out = dir / kSampleOutputFolder;
    CapturedConsole console;
    FaceHolders holders;
    ASSERT_EQ(run_conversion(sample_snapshot(dir), holders), RunOutcome::Complete) << console.text();

    // 12 WASP polygons; the first and last column (2 each) are boundary segments.
    const GeometryTable segments = read_shapefile((out / "WASP-Segments.shp").string());
    // N is the number of segments left after the four boundary segments are taken out of the 12
    // polygons.
    const std::size_t N = segments.row_count();
    EXPECT_EQ(N, 8u);
    EXPECT_EQ(read_shapefile((out / "Boundaries" / "WASP_Boundaries.shp").string()).row_count(), 4u);
    // Each statistics file has a header and one row per segment.
    for (const char* name : {"Segment_Depth_Stats.csv", "Segment_Volume_Stats.csv", "Velocity_Stats.csv"})
        EXPECT_EQ(text_lines(out / "Hydrodynamic Data" / name).size(), N + 1) << name;
    // Two lines for each segment.
    EXPECT_EQ(text_lines(out / "Segment-name.txt").size(), 2 * N);

    // Header: segments, flows, interval, ...; then the flow pairs; then one
    // block per step with a line per segment and a line per flow.
    const auto hydro = text_lines(out / "Hydrodynamic.txt");
    ASSERT_FALSE(hydro.empty());
    std::stringstream header(hydro[0]);
    std::string n_text, f_text, dt_text;
    std::getline(header, n_text, ',');
    std::getline(header, f_text, ',');
    std::getline(header, dt_text, ',');
    EXPECT_EQ(std::stoul(n_text), N);
    // The third header field is the interval, the plan's 600 s written with one decimal.
    EXPECT_EQ(dt_text, "600.0");
    const std::size_t F = std::stoul(f_text);
    // The header's flow count equals the rows of the adjusted flow CSV.
    EXPECT_EQ(F, fixtures::csv_numbers(out / "Flow Adjustment" / "adjusted flow.csv").size());
    // One header line, F lines naming the flow pairs, then 25 blocks of N segment lines and F flow
    // lines.
    EXPECT_EQ(hydro.size(), 1 + F + 25 * (N + F));

    const auto log = text_lines(out / "Vantrel Log.txt");
    // The run log gives the counts matching the products.
    EXPECT_TRUE(in_order(log, {"Number of HEC-RAS 2D cells: 240", "Number of WASP segments: " + std::to_string(N),
                               "Number of flow for WASP segment: " + std::to_string(F),
                               "Total time steps for hydrodynamic data: 25"}));
    // The closing messages, then the water balance's line and what the flows
    // left unexplained before the adjustment.
    const auto lines = console.lines();
    ASSERT_GE(lines.size(), 4u);
    // The spelling is kept as the program prints it.
    EXPECT_EQ(lines[lines.size() - 4], "Please see Vantrel Log.txt for more infomration");
    EXPECT_EQ(lines[lines.size() - 3].rfind("Water balance: largest relative residual ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("Before adjustment the flows leave ", 0), 0u);
    EXPECT_EQ(lines.back().rfind("Flow adjustment: the largest changes for their flow: from ", 0), 0u);
}

TEST(RunDriver, AggregationByTwoWritesTwiceThePlanIntervalOnEveryRun)
{
    const fs::path dir = fresh_sample("aggregate");
    const fs::path out = dir / kSampleOutputFolder;
    RunSnapshot s = sample_snapshot(dir);
    // Each output step covers two plan steps.
    s.settings.aggregation_multiplier = 2;
    // The same snapshot is run twice; both runs must show 1200 s, not a doubled value stacked on
    // the first run's result.
    for (int run = 0; run < 2; ++run) {
        CapturedConsole console;
        FaceHolders holders;
        ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete) << console.text();
        const auto hydro = text_lines(out / "Hydrodynamic.txt");
        std::stringstream header(hydro[0]);
        std::string n_text, f_text, dt_text;
        std::getline(header, n_text, ',');
        std::getline(header, f_text, ',');
        std::getline(header, dt_text, ',');
        EXPECT_EQ(dt_text, "1200.0");
        const auto log = text_lines(out / "Vantrel Log.txt");
        const std::string steps_line = "Total time steps for hydrodynamic data: ";
        std::size_t steps = 0;
        for (const auto& line : log)
            if (line.rfind(steps_line, 0) == 0) steps = std::stoul(line.substr(steps_line.size()));
        // 25 plan steps in windows of two give 12 full windows.
        EXPECT_EQ(steps, 12u);  // 25 steps in windows of 2, the odd one left over dropped
        const std::size_t N = std::stoul(n_text), F = std::stoul(f_text);
        // The hydrodynamic file holds the aggregated steps only: one header line, the pair lines,
        // then one block per window.
        EXPECT_EQ(hydro.size(), 1 + F + steps * (N + F));
    }
    // The snapshot's own interval is untouched by the two runs.
    EXPECT_EQ(s.settings.output_interval_seconds, std::optional<double>(600.0));
}

// The hydrodynamic input of a one-layer run: per time block, each segment's
// velocity and each flow between two segments (both ends inside the grid).
struct HydroSeries {
    // Read from the text after the last comma of each segment line.
    std::vector<double> velocities;
    // Flows whose pair has a 0 at either end lead outside the grid and are left out.
    std::vector<double> inner_flows;
};

// Parses the header's first two fields as N and F, marks each of the F pair lines as inner or not,
// then reads blocks of N + F lines that start right after the pair lines.
HydroSeries hydro_series(const fs::path& path)
{
    const auto lines = text_lines(path);
    std::stringstream header(lines.at(0));
    std::string field;
    std::getline(header, field, ',');
    const std::size_t N = std::stoul(field);
    std::getline(header, field, ',');
    const std::size_t F = std::stoul(field);
    std::vector<bool> inner(F);
    for (std::size_t f = 0; f < F; ++f) {
        std::stringstream pair(lines.at(1 + f));
        std::string from, to;
        std::getline(pair, from, ',');
        std::getline(pair, to, ',');
        inner[f] = from != "0" && to != "0";
    }
    HydroSeries out;
    // The bound stops at the last whole block, so a trailing partial block is ignored.
    for (std::size_t at = 1 + F; at + N + F <= lines.size(); at += N + F) {
        for (std::size_t i = 0; i < N; ++i)
            out.velocities.push_back(std::stod(lines[at + i].substr(lines[at + i].rfind(',') + 1)));
        for (std::size_t f = 0; f < F; ++f)
            if (inner[f]) out.inner_flows.push_back(std::stod(lines[at + N + f]));
    }
    return out;
}

// Gives the float data of an array; it throws std::bad_variant_access if the array holds another
// type.
const std::vector<float>& floats(const AnyArray& a) { return std::get<TypedArray<float>>(a).data; }

TEST(RunDriver, FaceHoldersFollowTheFilterOption)
{
    const fs::path dir = fresh_sample("holders");
    const fs::path hydro = dir / kSampleOutputFolder / "Hydrodynamic.txt";
    // The plan's face flows and the dataset's path are kept once the plan object goes out of
    // scope; the path is used later to delete the dataset.
    AnyArray plan_flow;
    std::string flow_path;
    {
        const PlanResults plan = read_plan_results((dir / kSamplePlanFile).string());
        plan_flow = read_face_flow(plan);
        flow_path = face_flow_path(plan);
    }
    // What a filter step could leave: every face flow doubled.
    AnyArray filtered_flow = plan_flow;
    // Multiplying by two is exact in floating point, so sums built from these flows can be
    // compared for equality.
    for (float& v : std::get<TypedArray<float>>(filtered_flow).data) v *= 2;

    HydroSeries plain;
    {
        RunSnapshot s = sample_snapshot(dir);
        s.adjust_flows = false;
        CapturedConsole console;
        FaceHolders holders;
        ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete) << console.text();
        // The plan's face arrays were read block by block, never kept whole.
        EXPECT_FALSE(holders.Flow || holders.filtered);
        const std::string written = read_text(hydro);
        plain = hydro_series(hydro);
        ASSERT_FALSE(plain.inner_flows.empty());

        // Filter option off after a filter step: the run reads the plan, not
        // the filtered arrays, and empties the holders.
        holders = FaceHolders{RowSource(filtered_flow),
                              FilterOrigin{vantrel::file_of(*s.inputs.plan).opening(), s.inputs.plan->path, s.settings.cutoff,
                                           s.settings.sampling_rate}};
        ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete) << console.text();
        EXPECT_FALSE(holders.Flow || holders.filtered);
        // The output matches the plain run byte for byte, so the doubled flows were not used.
        EXPECT_EQ(read_text(hydro), written);
    }

    // Filter option on: the plan's face flows are not read (here they are
    // gone), the run works on the holders and the plan's face velocities.
    {
        // The plan's face flow dataset is deleted, so a run that still read it would fail.
        const hid_t file = H5Fopen((dir / kSamplePlanFile).string().c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        ASSERT_GE(file, 0);
        EXPECT_GE(H5Ldelete(file, flow_path.c_str(), H5P_DEFAULT), 0);
        H5Fclose(file);
    }
    RunSnapshot s = sample_snapshot(dir);
    s.adjust_flows = false;
    s.settings.filter_option = FilterOption::On;
    {
        CapturedConsole console;
        FaceHolders holders{RowSource(filtered_flow),
                            FilterOrigin{vantrel::file_of(*s.inputs.plan).opening(), s.inputs.plan->path, s.settings.cutoff,
                                         s.settings.sampling_rate}};
        ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete) << console.text();
        // The holders still hold the doubled flows after the run.
        EXPECT_EQ(floats(read_all_rows(*holders.Flow)), std::get<TypedArray<float>>(filtered_flow).data);
        const HydroSeries filtered = hydro_series(hydro);
        ASSERT_EQ(filtered.inner_flows.size(), plain.inner_flows.size());
        for (std::size_t i = 0; i < plain.inner_flows.size(); ++i)
            EXPECT_EQ(filtered.inner_flows[i], 2 * plain.inner_flows[i]) << i;
        // Velocities are the same as in the plain run: they come from the plan's face velocities,
        // not from the flows.
        EXPECT_EQ(filtered.velocities, plain.velocities);
    }
    {
        // Holders never filled: the run stops at once on its outer path.
        const fs::path log = dir / kSampleOutputFolder / "Vantrel Log.log";
        fs::remove(log);
        CapturedConsole console;
        // Empty holders while the filter option is on: the run fails at once.
        FaceHolders holders;
        EXPECT_EQ(run_conversion(s, holders), RunOutcome::Failed);
        const std::string failure = read_text(log);
        EXPECT_NE(failure.find("press Filter"), std::string::npos) << failure;
        // Only the stage line and the error are printed; the error text is the log's text with the
        // "Error occurred: " prefix.
        EXPECT_EQ(console.lines(), (std::vector<std::string>{"Reading HEC-RAS 2D Ouput", "Error occurred: " + failure}));
    }
}

// A product that cannot be put in place fails the run before any product
// moves: the earlier ones stay, what it wrote is kept apart.
TEST(RunDriver, AFolderInAProductsPlaceFailsTheRunBeforeAnythingMoves)
{
    const fs::path dir = fresh_sample("adjust_fails");
    const fs::path out = dir / kSampleOutputFolder;
    RunSnapshot s = sample_snapshot(dir);
    s.adjust_flows = false;
    FaceHolders holders;
    std::string unadjusted;
    {
        CapturedConsole console;
        ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete) << console.text();
        unadjusted = read_text(out / "Hydrodynamic.txt");
    }
    // A folder made at the path the adjusted flows CSV must take.
    fs::create_directories(out / "Flow Adjustment" / "adjusted flow.csv");
    s.adjust_flows = true;
    CapturedConsole console;
    // This time the run adjusts flows, so it needs that path and fails.
    ASSERT_EQ(run_conversion(s, holders), RunOutcome::Failed) << console.text();
    const std::string failure =
        "could not write " + (out / "Flow Adjustment" / "adjusted flow.csv").string() + ": a folder of that name is in the way";
    EXPECT_EQ(console.lines().back(), "Error occurred: " + failure);
    // The log holds the bare message, without the console's prefix.
    EXPECT_EQ(read_text(out / "Vantrel Log.log"), failure);
    // The earlier unadjusted Hydrodynamic.txt stays where it was.
    EXPECT_EQ(read_text(out / "Hydrodynamic.txt"), unadjusted);
    // What the failed run wrote sits under "Incomplete run", in the same folder layout.
    EXPECT_TRUE(fs::is_regular_file(out / "Incomplete run" / "Flow Adjustment" / "adjusted flow.csv"));
    // That copy holds the adjusted flows, so it differs from the unadjusted file.
    EXPECT_NE(read_text(out / "Incomplete run" / "Hydrodynamic.txt"), unadjusted);
}

TEST(RunDriver, CommandLineUsageAndUnreadableProjects)
{
    const fs::path dir = fresh_sample("usage");
    const std::string project = (dir / kSampleProjectFile).string();
    // A project of 12 lines ends before line 14, which a run needs.
    const fs::path short_project = dir / "short.txt";
    {
        std::ifstream in(project);
        std::ofstream out(short_project);
        std::string line;
        // Copies the first 12 lines of the sample project, which ends the file too early for a
        // run.
        for (int i = 0; i < 12 && std::getline(in, line); ++i) out << line << "\n";
    }
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{project, "--outlet"}, 2},
        {{project, "--outlet", "Nowhere"}, 2},
        {{(dir / "missing.txt").string()}, 2},
        {{short_project.string()}, 2},
        {{project, "--area"}, 2},
        {{project, "--area", "Nowhere"}, 2},  // the plan has no such area: nothing runs
    };
    for (const auto& c : cases) {
        CapturedConsole console;
        // The last argument labels the failing case.
        EXPECT_EQ(cli::run_command(c.args), c.status) << (c.args.empty() ? "" : c.args.back());
    }
}

// A plan with a second area that comes first and cannot be converted: only
// --area makes the run take the sample's own.
TEST(RunDriver, TheChosenAreaIsConverted)
{
    const fs::path dir = fresh_sample("area");
    {
        const std::string other = "Another Area";  // sorts before the sample's, so it is the first
        const hid_t file = H5Fopen((dir / kSamplePlanFile).string().c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        ASSERT_GE(file, 0);
        // Copies the sample area's geometry and results groups under the new name.
        for (const std::string& group : {std::string("/Geometry/2D Flow Areas/"), std::string(kFlowAreasGroup) + "/"})
            ASSERT_GE(H5Ocopy(file, (group + kSampleAreaName).c_str(), file, (group + other).c_str(), H5P_DEFAULT,
                              H5P_DEFAULT),
                      0);
        // Without its water surface the copied area cannot be converted.
        ASSERT_GE(H5Ldelete(file, (std::string(kFlowAreasGroup) + "/" + other + "/Water Surface").c_str(), H5P_DEFAULT), 0);
        H5Fclose(file);
    }
    // Read without any choice, the plan takes the new area, as it sorts first.
    ASSERT_EQ(read_plan_results((dir / kSamplePlanFile).string()).area, "Another Area");
    const fs::path out = dir / kSampleOutputFolder;
    {
        CapturedConsole console;
        // Its lines are the sample area's, so the first area offers none.
        EXPECT_NE(cli::run_command({(dir / kSampleProjectFile).string()}), 0) << console.text();
        EXPECT_FALSE(fs::exists(out / "SegmentVolume.csv"));
    }
    CapturedConsole console;
    // Naming the sample's area with --area makes the same project convert.
    ASSERT_EQ(cli::run_command({(dir / kSampleProjectFile).string(), "--area", kSampleAreaName, "--outlet",
                                kSampleOutletLine}),
              0)
        << console.text();
    EXPECT_TRUE(fs::exists(out / "SegmentVolume.csv"));
}

TEST(RunDriver, FailuresEndOnTheOuterPathWithTheErrorLog)
{
    const fs::path dir = fresh_sample("failures");
    const fs::path log = dir / kSampleOutputFolder / "Vantrel Log.log";

    RunSnapshot no_crs = sample_snapshot(dir);
    GeometryTable wasp = *no_crs.inputs.wasp_grid;
    // A grid without a CRS cannot be brought into the cells' CRS, and the failure names the WASP
    // grid shapefile.
    wasp.set_crs(std::nullopt);
    no_crs.inputs.wasp_grid = std::make_shared<const GeometryTable>(wasp);

    RunSnapshot outside = sample_snapshot(dir);
    GeometryTable cells = *outside.inputs.cell_layer;
    // Every CellIndex is moved up by 1000; the one that was 0 becomes 1000, and the failure names
    // it.
    std::vector<std::int64_t> shifted = cells.column("CellIndex").integer_values();
    for (auto& c : shifted) c += 1000;
    cells.replace_column(Column::integers("CellIndex", shifted));
    outside.inputs.cell_layer = std::make_shared<const GeometryTable>(cells);

    // Each case holds its own copy of a snapshot.
    struct Case {
        const char* name;
        RunSnapshot snapshot;
        std::string text;  // part of the failure text
    } cases[] = {
        {"grid without CRS", no_crs, "WASP grid shapefile"},
        {"CellIndex outside the plan", outside, "CellIndex 1000"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed first so the text read back comes from this run.
        fs::remove(log);
        CapturedConsole console;
        FaceHolders holders;
        EXPECT_EQ(run_conversion(c.snapshot, holders), RunOutcome::Failed);
        const std::string failure = read_text(log);
        EXPECT_NE(failure.find(c.text), std::string::npos) << failure;
        // The console's last line is the log's text with the "Error occurred: " prefix.
        EXPECT_EQ(console.lines().back(), "Error occurred: " + failure);
    }
}

TEST(RunDriver, AGridAwayFromTheCellsStopsAfterSegmentMapping)
{
    const fs::path dir = fresh_sample("apart");
    RunSnapshot s = sample_snapshot(dir);
    GeometryTable wasp = *s.inputs.wasp_grid;
    std::vector<Geometry> moved;
    for (const auto& g : wasp.geometry()) {
        GeometryData d = g.data();
        for (auto& c : d.coords) c.x += 5.0;  // five degrees east
        moved.emplace_back(std::move(d));
    }
    wasp.set_geometry(moved);
    s.inputs.wasp_grid = std::make_shared<const GeometryTable>(wasp);

    CapturedConsole console;
    FaceHolders holders;
    // A grid that meets no cells ends with its own outcome, not the generic failure.
    EXPECT_EQ(run_conversion(s, holders), RunOutcome::NoSegments);
    EXPECT_TRUE(in_order(console.lines(), {"Warning: No spatial intersection found between WASP segments and HEC-RAS cells.",
                                           "Error: WASP segment generation failed. Cannot continue."}));
    EXPECT_EQ(console.lines().back(), "Error: WASP segment generation failed. Cannot continue.");
    // Logged as every failed run is.
    EXPECT_EQ(read_text(dir / kSampleOutputFolder / "Vantrel Log.log"), "WASP segment generation failed. Cannot continue.");
    EXPECT_FALSE(fs::exists(dir / kSampleOutputFolder / "SegmentVolume.csv"));
}

TEST(RunDriver, AFailedAggregationIsLoggedAndKeepsItsEarlyProductsApart)
{
    const fs::path dir = fresh_sample("aggregation_failed");
    RunSnapshot s = sample_snapshot(dir);
    // Thirty steps per window, while the plan has 25.
    s.settings.aggregation_multiplier = 30;  // more than the plan's steps
    CapturedConsole console;
    FaceHolders holders;
    EXPECT_EQ(run_conversion(s, holders), RunOutcome::AggregationFailed);
    const fs::path out = dir / kSampleOutputFolder;
    const std::string log = read_text(out / "Vantrel Log.log");
    EXPECT_NE(log.find("Temporal aggregation with multiplier 30"), std::string::npos) << log;
    EXPECT_NE(console.text().find("Error occurred: " + log), std::string::npos) << console.text();
    // The segment volumes written before aggregation failed are kept under "Incomplete run", not
    // in the output folder.
    EXPECT_TRUE(fs::exists(out / "Incomplete run" / "SegmentVolume.csv"));
    EXPECT_FALSE(fs::exists(out / "SegmentVolume.csv"));
}

TEST(RunDriver, PlanArraysOfDisagreeingSizesAndAMissingFolder)
{
    const fs::path dir = fresh_sample("sizes");
    {
        // One cell short in the minimum elevations.
        const std::string plan = (dir / kSamplePlanFile).string();
        const hid_t file = H5Fopen(plan.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        // The dataset is rebuilt with 307 values, one fewer than the plan's 308 cells.
        const std::string path = "/Geometry/2D Flow Areas/Sample Area/Cells Minimum Elevation";
        // The old link is deleted first, so a dataset of that name can be created again.
        H5Ldelete(file, path.c_str(), H5P_DEFAULT);
        const hsize_t n = 307;
        const hid_t space = H5Screate_simple(1, &n, nullptr);
        const hid_t set = H5Dcreate2(file, path.c_str(), H5T_IEEE_F32LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        std::vector<float> zeros(n, 0.0f);
        H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, zeros.data());
        H5Dclose(set);
        H5Sclose(space);
        H5Fclose(file);
    }
    {
        CapturedConsole console;
        FaceHolders holders;
        EXPECT_EQ(run_conversion(sample_snapshot(dir), holders), RunOutcome::Failed);
        const std::string failure = read_text(dir / kSampleOutputFolder / "Vantrel Log.log");
        EXPECT_NE(failure.find("Cells Minimum Elevation"), std::string::npos) << failure;
        // The failure names the dataset and its wrong size.
        EXPECT_NE(failure.find("307"), std::string::npos) << failure;
    }
    {
        // No output folder: the message, and no error log anywhere.
        RunSnapshot s = sample_snapshot(fresh_sample("nofolder"));
        // With no output folder there is nowhere to write a log, so only the console says why.
        s.settings.output_folder.reset();
        CapturedConsole console;
        FaceHolders holders;
        EXPECT_EQ(run_conversion(s, holders), RunOutcome::Failed);
        EXPECT_EQ(console.lines().back(), "Error occurred: No output folder has been chosen");
    }
}

// ---- With the filter option on ----

// The sample's project file with some of its lines replaced (1-based numbers).
fs::path project_with(const fs::path& dir, const std::map<int, std::string>& replaced)
{
    const std::vector<std::string> lines = text_lines(dir / kSampleProjectFile);
    const fs::path path = dir / "edited_project.txt";
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Keys of replaced are 1-based line numbers, so line i of the file is looked up as i + 1;
        // keys past the end are ignored.
        const auto it = replaced.find(static_cast<int>(i) + 1);
        // Each line is written with a bare newline, as the file is opened in binary.
        out << (it == replaced.end() ? lines[i] : it->second) << "\n";
    }
    return path;
}

TEST(FilteredRun, RefusedAtOnceUnlessFilteredForThisPlanAndTheseSettings)
{
    const fs::path dir = fresh_sample("filter_refused");
    const fs::path other_dir = fresh_sample("filter_refused_other");
    RunSnapshot s = sample_snapshot(dir);
    s.adjust_flows = false;
    // Holders as a plain run leaves them, that is, empty.
    FaceHolders after_plain_run;
    {
        CapturedConsole console;
        ASSERT_EQ(run_conversion(s, after_plain_run), RunOutcome::Complete) << console.text();
    }
    FaceHolders filtered;
    // The same snapshot but with the plan of another copy of the sample.
    RunSnapshot other_plan = s;
    other_plan.inputs.plan = read_plan_results((other_dir / kSamplePlanFile).string());
    FaceHolders filtered_other_plan;
    {
        CapturedConsole console;
        // Fills holders tied to this plan and these settings.
        ASSERT_TRUE(run_face_flow_filter(s, filtered));
        ASSERT_TRUE(run_face_flow_filter(other_plan, filtered_other_plan));
    }
    // Emptying the output folder lets each case check that a refused run leaves only its log and
    // the lock file.
    fs::remove_all(dir / kSampleOutputFolder);
    fs::create_directories(dir / kSampleOutputFolder);

    s.settings.filter_option = FilterOption::On;
    RunSnapshot reopened = s;
    // Reading the same file again gives a new opening, which the holders filled before it do not
    // match.
    reopened.inputs.plan = read_plan_results(s.inputs.plan->path);
    RunSnapshot other_cutoff = s;
    // A cutoff unlike the 0.8 the holders were filled with.
    other_cutoff.settings.cutoff = SettingNumber::real(1.2);
    RunSnapshot other_rate = s;
    // A sampling rate unlike the 10 the holders were filled with.
    other_rate.settings.sampling_rate = 12;
    struct Case {
        std::string name;
        const RunSnapshot* snapshot;
        FaceHolders* holders;
        std::string says;
    };
    FaceHolders empty;
    for (const Case& k : std::vector<Case>{
             {"after an unfiltered run", &s, &after_plain_run, "have not been filtered"},
             {"never filled", &s, &empty, "have not been filtered"},
             {"plan read again", &reopened, &filtered, "before the plan was opened again"},
             {"another plan", &s, &filtered_other_plan, "another plan, " + other_plan.inputs.plan->path},
             {"another cutoff", &other_cutoff, &filtered, "cutoff 0.8 and sampling rate 10, not with cutoff 1.2"},
             {"another sampling rate", &other_rate, &filtered, "not with cutoff 0.8 and sampling rate 12"}}) {
        CapturedConsole console;
        // Noted first so the check at the end of each case can show a refusal leaves the holders
        // as they were.
        const bool had_flow = k.holders->Flow.has_value();
        EXPECT_EQ(run_conversion(*k.snapshot, *k.holders), RunOutcome::Failed) << k.name;
        const auto lines = console.lines();
        // Exactly two lines: the stage line, then the refusal; nothing else ran.
        ASSERT_EQ(lines.size(), 2u) << k.name << ": " << console.text();
        EXPECT_EQ(lines[0], "Reading HEC-RAS 2D Ouput");
        EXPECT_EQ(lines[1].rfind("Error occurred: The filter option is on but ", 0), 0u) << lines[1];
        EXPECT_NE(lines[1].find(k.says), std::string::npos) << k.name << ": " << lines[1];
        EXPECT_NE(lines[1].find("press Filter before Run"), std::string::npos) << lines[1];
        // The 16 characters of "Error occurred: " are dropped, leaving the log's text.
        EXPECT_EQ(read_text(dir / kSampleOutputFolder / "Vantrel Log.log"), lines[1].substr(16));
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir / kSampleOutputFolder)) left.insert(entry.path().filename());
        EXPECT_EQ(left, (std::set<std::string>{"Vantrel Log.log", ".vantrel.lock"})) << k.name;
        EXPECT_EQ(k.holders->Flow.has_value(), had_flow);
        // The log is removed so the next case's check of the folder and of its log starts afresh.
        fs::remove(dir / kSampleOutputFolder / "Vantrel Log.log");
    }
    // And taken when they match.
    CapturedConsole console;
    // The holders filled for s itself, with the same plan opening and settings, are taken.
    EXPECT_EQ(run_conversion(s, filtered), RunOutcome::Complete) << console.text();
}

// Every flow series of a hydrodynamic input file, by its "From,To" line.
std::map<std::string, std::vector<double>> flows_by_pair(const fs::path& path)
{
    // Keys are each pair's "From,To" text; values hold that flow's figure from each whole block,
    // in order.
    const auto lines = text_lines(path);
    std::stringstream header(lines.at(0));
    std::string field;
    std::getline(header, field, ',');
    const std::size_t N = std::stoul(field);
    std::getline(header, field, ',');
    const std::size_t F = std::stoul(field);
    std::map<std::string, std::vector<double>> out;
    for (std::size_t at = 1 + F; at + N + F <= lines.size(); at += N + F)
        for (std::size_t f = 0; f < F; ++f) out[lines.at(1 + f)].push_back(std::stod(lines[at + N + f]));
    return out;
}

double total_variation(const std::vector<double>& v)
{
    // Sums how far each value moves from the one before; {1, 3, 2} gives 2 + 1 = 3, and a series
    // of fewer than two values gives 0.
    double sum = 0.0;
    for (std::size_t t = 1; t < v.size(); ++t) sum += std::abs(v[t] - v[t - 1]);
    return sum;
}

TEST(FilteredRun, UsesTheFilteredFlowsAndThePlansVelocities)
{
    const fs::path dir = fresh_sample("filter_used");
    const fs::path hydro = dir / kSampleOutputFolder / "Hydrodynamic.txt";
    RunSnapshot s = sample_snapshot(dir);
    s.adjust_flows = false;
    FaceHolders holders;
    CapturedConsole console;
    // A plain run first, kept as the baseline the filtered run is compared with.
    ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete) << console.text();
    const HydroSeries plain = hydro_series(hydro);
    const auto plain_flows = flows_by_pair(hydro);
    const std::string plain_volumes = read_text(dir / kSampleOutputFolder / "SegmentVolume.csv");

    // The same holders are filled by the filter after the plain run.
    ASSERT_TRUE(run_face_flow_filter(s, holders));
    s.settings.filter_option = FilterOption::On;
    ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete) << console.text();
    // Volumes, depths and velocities do not come from the face flows.
    EXPECT_EQ(read_text(dir / kSampleOutputFolder / "SegmentVolume.csv"), plain_volumes);
    EXPECT_EQ(hydro_series(hydro).velocities, plain.velocities);
    const auto filtered_flows = flows_by_pair(hydro);
    // Filtering must not change which pairs the file lists.
    ASSERT_EQ(filtered_flows.size(), plain_flows.size());
    std::size_t inner = 0;
    for (const auto& [pair, series] : plain_flows) {
        const std::vector<double>& now = filtered_flows.at(pair);
        // A key that starts with "0," or holds ",0" has one end outside the grid and is skipped.
        if (pair.rfind("0,", 0) != 0 && pair.find(",0") == std::string::npos) {
            // Between segments: the sums of filtered face flows, smoother than before.
            ++inner;
            EXPECT_NE(now, series) << pair;
            // Each inner series must change less in total from step to step than the unfiltered
            // one.
            EXPECT_LT(total_variation(now), total_variation(series)) << pair;
        }
    }
    // More than five inner pairs are compared, so the check covers more than a handful of flows.
    EXPECT_GT(inner, 5u);
}

TEST(FilteredRun, CommandLineFiltersFirstLikeTheWindow)
{
    const fs::path dir = fresh_sample("filter_cli");
    const fs::path out = dir / kSampleOutputFolder;
    // Filter option on, adjustment off.
    const fs::path project = project_with(dir, {{10, "2"}, {17, "0"}});
    CapturedConsole console;
    ASSERT_EQ(cli::run_command({project.string(), "--outlet", kSampleOutletLine}), 0) << console.text();
    // The number of face flow columns, the second dimension of the plan's face flow array.
    const std::string faces = std::to_string(std::get<TypedArray<float>>(
        read_face_flow(read_plan_results((dir / kSamplePlanFile).string()))).shape[1]);
    const auto lines = console.lines();
    ASSERT_GE(lines.size(), 5u);
    // With one chunk as wide as all the columns, the filter prints one progress line, then the run
    // starts.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"Filtering Flow", "Processing " + faces + " flow columns in chunks of " + faces,
                                        "Processed columns 0 to " + std::to_string(std::stoi(faces) - 1),
                                        "Flow is Filtered", "Reading HEC-RAS 2D Ouput"}));
    const std::string from_cli = read_text(out / "Hydrodynamic.txt");

    // The same products as Filter then Run over the same settings.
    RunSnapshot s = sample_snapshot(dir);
    s.adjust_flows = false;
    s.settings.filter_option = FilterOption::On;
    FaceHolders holders;
    ASSERT_TRUE(run_face_flow_filter(s, holders));
    ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete);
    const std::string from_library = read_text(out / "Hydrodynamic.txt");
    // Both ways give the same Hydrodynamic.txt byte for byte.
    EXPECT_EQ(from_cli, from_library);

    // A failing filter ends the command after its message, before any run.
    fs::remove_all(out);
    fs::create_directories(out);
    CapturedConsole failing;
    EXPECT_EQ(cli::run_command({project_with(dir, {{10, "2"}, {15, "0"}}).string()}), 1);
    const auto failed = failing.lines();
    ASSERT_EQ(failed.size(), 2u) << failing.text();
    EXPECT_EQ(failed[0], "Filtering Flow");
    EXPECT_EQ(failed[1].rfind("Error in FilterFlow: ", 0), 0u) << failed[1];
    // The output folder stays empty, so the run never started.
    EXPECT_TRUE(fs::is_empty(out));
}

// Before reading the plan, a run refuses an output folder it cannot use; a
// run that fails leaves the earlier products as they were.
TEST(RunDriver, AMissingOutputFolderIsRefusedAndEarlierProductsOutliveAFailure)
{
    const fs::path dir = fresh_sample("stale");
    {
        RunSnapshot s = sample_snapshot(dir);
        // An output folder that does not exist.
        s.settings.output_folder = (dir / "no such folder").string();
        CapturedConsole console;
        FaceHolders holders;
        EXPECT_EQ(run_conversion(s, holders), RunOutcome::Failed);
        EXPECT_EQ(console.lines().back(),
                  "Error occurred: The output folder " + (dir / "no such folder").string() + " does not exist");
        EXPECT_EQ(console.lines().size(), 2u);  // "Reading HEC-RAS 2D Ouput", then the refusal
    }
    const fs::path out = dir / kSampleOutputFolder;
    {
        CapturedConsole console;
        FaceHolders holders;
        ASSERT_EQ(run_conversion(sample_snapshot(dir), holders), RunOutcome::Complete);
    }
    // A file of the user's own, which a failed run must also leave alone.
    std::ofstream(out / "notes.txt") << "mine";
    std::map<std::string, std::string> earlier;
    // Every file under the output folder, with its text, as the complete run left it.
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file()) earlier[entry.path().string()] = read_text(entry.path());
    RunSnapshot broken = sample_snapshot(dir);
    // An empty cell layer makes the run fail after its output folder has been accepted.
    broken.inputs.cell_layer = std::make_shared<const GeometryTable>(GeometryTable());
    CapturedConsole console;
    FaceHolders holders;
    EXPECT_EQ(run_conversion(broken, holders), RunOutcome::Failed);
    std::map<std::string, std::string> now;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file()) now[entry.path().string()] = read_text(entry.path());
    // Refused before it wrote anything but its error log.
    EXPECT_EQ(now.count((out / "Vantrel Log.log").string()), 1u);
    now.erase((out / "Vantrel Log.log").string());
    // Apart from the log, every file, the user's own included, is as it was.
    EXPECT_EQ(now, earlier);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// The written hydrodynamic input of a one-layer run, read back.
struct WrittenInput {
    // N segments and F flows, read from the header.
    std::size_t N = 0, F = 0;
    // The interval in seconds, the header's third field.
    double dt = 0;
    // The (from, to) pair of each flow row, in the file's order.
    std::vector<std::pair<long long, long long>> pairs;
    std::vector<std::vector<double>> volume;  // per block, per segment
    std::vector<std::vector<double>> flow;    // per block, per flow row
};

// Parses the header, then the F pair lines, then as many whole blocks of N + F lines as the file
// holds.
WrittenInput read_written_input(const fs::path& path)
{
    const auto lines = text_lines(path);
    WrittenInput w;
    std::stringstream header(lines.at(0));
    std::string field;
    std::getline(header, field, ',');
    w.N = std::stoul(field);
    std::getline(header, field, ',');
    w.F = std::stoul(field);
    std::getline(header, field, ',');
    w.dt = std::stod(field);
    for (std::size_t f = 0; f < w.F; ++f) {
        const std::string& pair = lines.at(1 + f);
        // Each pair line is split at its first comma into from and to.
        w.pairs.emplace_back(std::stoll(pair.substr(0, pair.find(','))), std::stoll(pair.substr(pair.find(',') + 1)));
    }
    for (std::size_t at = 1 + w.F; at + w.N + w.F <= lines.size(); at += w.N + w.F) {
        w.volume.emplace_back();
        w.flow.emplace_back();
        // std::stod stops at the first comma, so only the leading number of each segment line, its
        // volume, is read.
        for (std::size_t i = 0; i < w.N; ++i) w.volume.back().push_back(std::stod(lines[at + i]));
        for (std::size_t f = 0; f < w.F; ++f) w.flow.back().push_back(std::stod(lines[at + w.N + f]));
    }
    return w;
}

// "Water Balance.csv" as (segment, interval) -> the four figures.
std::map<std::pair<long long, long long>, std::vector<double>> balance_rows(const fs::path& path)
{
    // Columns 0 and 1 are the segment and the interval; columns 2 to 5 are the four figures.
    std::map<std::pair<long long, long long>, std::vector<double>> out;
    for (const auto& row : fixtures::csv_numbers(path))
        out[{static_cast<long long>(row.at(0)), static_cast<long long>(row.at(1))}] = {row.at(2), row.at(3), row.at(4),
                                                                                       row.at(5)};
    return out;
}

TEST(RunDriver, WaterBalanceOfTheSampleBeforeAndAfterAdjustment)
{
    const fs::path dir = fresh_sample("water_balance");
    const fs::path out = dir / kSampleOutputFolder;
    for (const bool adjust : {false, true}) {
        SCOPED_TRACE(adjust ? "adjusted" : "unadjusted");
        RunSnapshot s = sample_snapshot(dir);
        s.adjust_flows = adjust;
        CapturedConsole console;
        FaceHolders holders;
        ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete) << console.text();

        // The report agrees with the balance worked out from the written file itself.
        const WrittenInput w = read_written_input(out / "Hydrodynamic.txt");
        // Twenty-five blocks, one per plan step.
        ASSERT_EQ(w.volume.size(), 25u);
        const auto report = balance_rows(out / "Hydrodynamic Data" / "Water Balance.csv");
        // One row per segment per interval between two steps: 24 intervals for 25 blocks.
        ASSERT_EQ(report.size(), w.N * 24);
        double largest = 0.0;
        std::pair<long long, long long> where;
        for (std::size_t i = 0; i < w.N; ++i)
            for (std::size_t r = 0; r + 1 < 25; ++r) {
                const long long segment = static_cast<long long>(i) + 1;
                double net = 0.0, through = 0.0;
                for (std::size_t f = 0; f < w.F; ++f) {
                    const double q = w.flow[r][f];
                    // Flows into the segment add to net and flows out of it subtract.
                    if (w.pairs[f].second == segment) net += q;
                    if (w.pairs[f].first == segment) net -= q;
                    // through totals the size of every flow touching the segment, the scale used
                    // when the volume barely changes.
                    if (w.pairs[f].first == segment || w.pairs[f].second == segment) through += std::fabs(q);
                }
                // The volume change over one interval, divided by its length in seconds.
                const double dvdt = (w.volume[r + 1][i] - w.volume[r][i]) / w.dt;
                const auto& row = report.at({segment, static_cast<long long>(r)});
                EXPECT_NEAR(row[0], dvdt, 1e-12 * std::fabs(dvdt));
                EXPECT_NEAR(row[1], net, 1e-12 * through);
                // For example, dV/dt 2 with net 2.5 and through 10 gives |2.5 - 2| / max(2, 10) =
                // 0.05.
                const double relative = std::fabs(net - dvdt) / std::max(std::fabs(dvdt), through);
                EXPECT_NEAR(row[3], relative, 1e-9 * relative + 1e-15);
                // The strict comparison keeps the first place where the largest value is reached.
                if (row[3] > largest) {
                    largest = row[3];
                    where = {segment, static_cast<long long>(r)};
                }
            }
        if (adjust) {
            // Every written segment balances to round-off.
            EXPECT_LE(largest, 1e-12);
        } else {
            // The imbalance the time-averaged flows carry.
            EXPECT_GT(largest, 1e-3);
        }
        const auto lines = console.lines();
        const auto at = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.rfind("Water balance: largest", 0) == 0; });
        ASSERT_TRUE(at != lines.end() && at + 1 != lines.end());
        // The console names the largest relative residual and where it is, with the figure
        // formatted by number_text.
        EXPECT_EQ(*at, "Water balance: largest relative residual " + number_text(largest) + " (segment " +
                           std::to_string(where.first) + ", interval " + std::to_string(where.second) + ")");
        // The next line gives the share the flows leave unexplained; an adjusted run says it is
        // before the adjustment.
        EXPECT_EQ(at[1].rfind(adjust ? "Before adjustment the flows leave " : "The flows leave ", 0), 0u);
        // Only an adjusted run names the flows it changed, last.
        EXPECT_EQ(lines.back().rfind("Flow adjustment: ", 0) == 0, adjust);

        const GeometryTable layer = read_shapefile((out / "Hydrodynamic Data" / "Water Balance.shp").string());
        ASSERT_EQ(layer.row_count(), w.N);
        double layer_largest = 0.0;
        // Each segment's feature carries its largest residual; the largest over all of them is the
        // run's largest.
        for (std::size_t r = 0; r < w.N; ++r) layer_largest = std::max(layer_largest, layer.column("MaxRelRes").number(r));
        // A DBF real keeps 15 decimals; the logarithm keeps the small ones.
        EXPECT_NEAR(layer_largest, largest, 1e-9 * largest + 1e-15);
        double largest_log = -INFINITY;
        // Rows whose LogRelRes is missing are skipped.
        for (std::size_t r = 0; r < w.N; ++r)
            if (!layer.column("LogRelRes").is_missing(r))
                largest_log = std::max(largest_log, layer.column("LogRelRes").number(r));
        EXPECT_NEAR(largest_log, std::log10(largest), 1e-9);
        // The balance layer takes the CRS of WASP-Segments.shp.
        EXPECT_EQ(layer.crs(), read_shapefile((out / "WASP-Segments.shp").string()).crs());
    }
}

// The residuals before the adjustment are those of the same run unadjusted,
// to the last bit, and so is the share the flows leave unexplained.
TEST(RunDriver, WaterBalanceBeforeAdjustmentIsThatOfTheUnadjustedRun)
{
    const fs::path dir = fresh_sample("water_balance_before");
    const fs::path csv = dir / kSampleOutputFolder / "Hydrodynamic Data" / "Water Balance.csv";
    std::map<bool, CsvTable> balance;
    std::map<bool, std::string> share;
    for (const bool adjust : {false, true}) {
        RunSnapshot s = sample_snapshot(dir);
        s.adjust_flows = adjust;
        CapturedConsole console;
        FaceHolders holders;
        ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete) << console.text();
        // Each run's balance CSV, kept by whether it adjusted.
        balance[adjust] = read_csv(csv.string());
        const std::string lead = adjust ? "Before adjustment the flows leave " : "The flows leave ";
        // The text after the lead is the share, compared between the two runs.
        for (const std::string& line : console.lines())
            if (line.rfind(lead, 0) == 0) share[adjust] = line.substr(lead.size());
    }
    ASSERT_FALSE(share[false].empty());
    EXPECT_EQ(share[true], share[false]);
    const CsvTable& plain = balance[false];
    const CsvTable& adjusted = balance[true];
    ASSERT_EQ(plain.rows, adjusted.rows);
    // Each figure is paired with its before-adjustment column.
    for (const auto& [figure, before] : {std::pair{"Residual", "Residual Before Adjustment"},
                                         std::pair{"Relative Residual", "Relative Residual Before Adjustment"}}) {
        SCOPED_TRACE(figure);
        ASSERT_TRUE(plain.find(before) && adjusted.find(before) && plain.find(figure));
        double largest_after = 0.0;
        for (std::size_t r = 0; r < plain.rows; ++r) {
            // The adjusted run's before-adjustment columns equal the unadjusted run's figures
            // exactly.
            EXPECT_EQ(adjusted.find(before)->number(r), plain.find(figure)->number(r));
            // In the unadjusted run, both columns hold the same value.
            EXPECT_EQ(plain.find(before)->number(r), plain.find(figure)->number(r));
            largest_after = std::max(largest_after, std::fabs(adjusted.find(figure)->number(r)));
        }
        // After the adjustment, no residual is larger than 1e-9.
        EXPECT_LE(largest_after, 1e-9);
    }

    // One row of changes for every flow row of the hydrodynamic input, the
    // share its total change over its total flow.
    const CsvTable changes = read_csv((csv.parent_path() / "Flow Adjustment Changes.csv").string());
    const WrittenInput w = read_written_input(dir / kSampleOutputFolder / "Hydrodynamic.txt");
    // One row per flow row of Hydrodynamic.txt, in the same order and with the same pairs.
    ASSERT_EQ(changes.rows, w.F);
    ASSERT_TRUE(changes.find("Share Changed") && changes.find("Total Change") && changes.find("Total Flow"));
    double changed = 0.0;
    for (std::size_t f = 0; f < w.F; ++f) {
        EXPECT_EQ(changes.find("From")->number(f), w.pairs[f].first);
        EXPECT_EQ(changes.find("To")->number(f), w.pairs[f].second);
        const double total = changes.find("Total Change")->number(f), flow = changes.find("Total Flow")->number(f);
        // A flow's total change is never less than its largest single change.
        EXPECT_GE(changes.find("Total Change")->number(f), changes.find("Largest Change")->number(f));
        // The share is only checked where the total flow is positive, as it is the divisor.
        if (flow > 0) {
            EXPECT_NEAR(changes.find("Share Changed")->number(f), total / flow, 1e-15 * total / flow);
        }
        changed += total;
    }
    // The adjustment changed at least one flow.
    EXPECT_GT(changed, 0.0);
}

TEST(RunDriver, ConsoleGainsOnlyTheWaterBalanceLineAndTheChecksWhenDue)
{
    const fs::path dir = fresh_sample("checks");
    RunSnapshot s = sample_snapshot(dir);
    std::vector<std::string> usual;
    {
        CapturedConsole console;
        FaceHolders holders;
        ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete);
        usual = console.lines();
    }
    std::size_t added = 0;
    for (const auto& line : usual)
        if (line.rfind("Water balance: ", 0) == 0 || line.rfind("Check: ", 0) == 0) ++added;
    // The sample's own run adds only the water balance line and no check line.
    EXPECT_EQ(added, 1u);

    // No outlet: one "Check: " line first, the rest of the run as before.
    s.settings.outlet.clear();
    CapturedConsole console;
    FaceHolders holders;
    // The outcome is not checked here; only the console's first lines are.
    run_conversion(s, holders);
    const auto lines = console.lines();
    ASSERT_FALSE(lines.empty());
    // The two lines are named in the plan's own order, with the plural wording.
    EXPECT_EQ(lines[0], "Check: no boundary line is selected as an outlet: \"Downstream Outlet\" and \"Upstream "
                        "Inflow\" are all taken as inflows");
    EXPECT_EQ(lines[1], "Reading HEC-RAS 2D Ouput");

    // Every line an outlet.
    s.settings.outlet = s.inputs.plan->boundary_names;
    CapturedConsole all;
    run_conversion(s, holders);
    EXPECT_EQ(all.lines().at(0), "Check: every boundary line is selected as an outlet: the model has no inflow");
}

TEST(RunDriver, CheckGridCommandOnTheSampleAndOnAGridFarAway)
{
    const fs::path dir = fresh_sample("check_grid");
    const std::string project = (dir / kSampleProjectFile).string();
    const fs::path layer = dir / kSampleOutputFolder / "Grid Check.shp";
    {
        CapturedConsole console;
        EXPECT_EQ(cli::check_grid_command({project}), 0) << console.text();
        // The first line gives the counts of cells, polygons and segments.
        EXPECT_EQ(console.lines().front(), "Grid check: 240 HEC-RAS cells, 12 WASP polygons, 12 segments");
        EXPECT_EQ(console.lines().back(), "Grid check: the WASP grid is usable with these cells");
        // A usable grid still writes the problem layer, with no rows.
        EXPECT_EQ(read_shapefile(layer.string()).row_count(), 0u);
    }

    // The same grid 50 km to the east (about 0.59 degrees of longitude here).
    GeometryTable moved = read_shapefile((dir / kSampleWaspFile).string());
    std::vector<Geometry> shapes;
    for (const Geometry& g : moved.geometry()) {
        GeometryData d = g.data();
        for (Coord& c : d.coords) c.x += 0.59;
        shapes.emplace_back(std::move(d));
    }
    moved.set_geometry(std::move(shapes));
    // The sample's WASP file is overwritten, so the command reads the moved grid from the project.
    write_shapefile(moved, (dir / kSampleWaspFile).string());
    {
        CapturedConsole console;
        EXPECT_EQ(cli::check_grid_command({project}), 1) << console.text();
        EXPECT_EQ(console.lines().back(), "Grid check: the WASP grid is not usable with these cells");
        const GeometryTable found = read_shapefile(layer.string());
        // One problem row per polygon, each with kProblemNoCells and its 0-based FID.
        ASSERT_EQ(found.row_count(), 12u);
        for (std::size_t r = 0; r < 12; ++r) {
            EXPECT_EQ(found.column("Problem").text(r), kProblemNoCells);
            EXPECT_EQ(found.column("WASP_FID").number(r), static_cast<double>(r));
        }
    }

    CapturedConsole console;
    // No project, or a missing one, gives status 2.
    EXPECT_EQ(cli::check_grid_command({}), 2);
    EXPECT_EQ(cli::check_grid_command({(dir / "missing.txt").string()}), 2);
}

TEST(RunDriver, SegmentMapOfTheSample)
{
    const fs::path dir = fresh_sample("segment_map");
    CapturedConsole console;
    FaceHolders holders;
    ASSERT_EQ(run_conversion(sample_snapshot(dir), holders), RunOutcome::Complete);
    const auto lines = text_lines(dir / kSampleOutputFolder / "Hydrodynamic Data" / "Segment Map.csv");
    // A header, then one row for each of the 12 polygons.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "FID,Name,Working Segment,Final Segment,Note");
    // The final numbers are those of "WASP-Segments.shp": 1..8, each once, and
    // every boundary segment of the layer is listed as one.
    std::set<long long> finals;
    std::size_t boundary = 0;
    // Fields are split at commas; a quoted name holding a comma would throw the columns off, which
    // the sample's names do not.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::stringstream row(lines[i]);
        std::string fid, name, working, final_number, note;
        std::getline(row, fid, ',');
        std::getline(row, name, ',');
        std::getline(row, working, ',');
        std::getline(row, final_number, ',');
        std::getline(row, note, ',');
        EXPECT_EQ(std::stoll(fid), static_cast<long long>(i) - 1);
        // Each polygon gives one working segment, numbered in FID order.
        EXPECT_EQ(std::stoll(working), static_cast<long long>(i));
        // A row with no final number must be noted as a boundary segment.
        if (final_number.empty()) {
            EXPECT_NE(note.find("boundary segment"), std::string::npos) << lines[i];
            ++boundary;
        } else {
            finals.insert(std::stoll(final_number));
        }
    }
    EXPECT_EQ(boundary, 4u);
    EXPECT_EQ(finals, (std::set<long long>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Every regular file under folder, as paths relative to it.
std::set<std::string> files_under(const fs::path& folder)
{
    std::set<std::string> out;
    // Errors go into ec, so a missing folder gives an empty set instead of throwing.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) out.insert(fs::relative(it->path(), folder).generic_string());
    return out;
}

std::map<std::string, std::string> file_texts(const fs::path& folder)
{
    std::map<std::string, std::string> out;
    for (const std::string& name : files_under(folder)) out[name] = read_text(folder / name);
    return out;
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

TEST(RunDriver, CancelStopsTheRunAndLeavesNoneOfItsProducts)
{
    const fs::path dir = fresh_sample("cancel");
    const fs::path out = dir / kSampleOutputFolder;
    // Every run here uses the same snapshot, so only the cancel differs.
    const RunSnapshot s = sample_snapshot(dir);
    std::map<std::string, std::string> after_complete;
    FaceHolders holders;

    // Each cancelled run follows a complete one, whose products it must clear.
    auto complete_run = [&] {
        CapturedConsole console;
        // With no condition it never cancels, so the complete run can record the stages and
        // progress reports.
        fixtures::CancelWhen never(nullptr);
        ASSERT_EQ(run_conversion(s, holders), RunOutcome::Complete) << console.text();
        // The stage names in the order the run reports them; reading appears twice.
        EXPECT_EQ(never.stages(), (std::vector<std::string>{
                                      "Reading HEC-RAS 2D Ouput", "Aligning WASP Segments to HEC-RAS Cells",
                                      "Calculating initial volume and depth for WASP segments",
                                      // The time series are read block by block while the sums are made.
                                      "Reading HEC-RAS 2D Ouput",
                                      "Calculating segment velocity", "Calculating flow for WASP segments",
                                      "Calculating volume for WASP segments", "Adjusting Flow", "Writing run products"}));
        bool counted = false;
        for (const Progress& p : never.reports()) {
            // done never goes past total, and a report with total 0 must have done 0.
            EXPECT_LE(p.done, p.total == 0 ? 0 : p.total) << p.stage;
            counted = counted || p.total > 0;
        }
        // At least one report carried a count.
        EXPECT_TRUE(counted);
        // More than ten files, so the cancelled runs below have much to leave untouched.
        ASSERT_GT(files_under(out).size(), 10u);
        after_complete = file_texts(out);
    };

    const struct {
        std::string stage;    // cancel at its first report
        std::string reached;  // printed before the cancel took effect
        std::string never;    // the start of a line the cancel must forestall
    } cases[] = {
        {"Reading HEC-RAS 2D Ouput", "Reading HEC-RAS 2D Ouput", "Aligning WASP Segments to HEC-RAS Cells"},
        // Inside the mapping: it stops before it counts the segments.
        {"Aligning WASP Segments to HEC-RAS Cells", "Aligning WASP Segments to HEC-RAS Cells", "HECRAS Cells: "},
        // Inside the adjustment: neither finished nor taken for a failure.
        {"Adjusting Flow", "🚀 Starting flow adjustment (sparse)...", "✅ Flow adjustment completed"},
        // With part of the products written.
        {"Writing run products", "Creating statistical summaries for output data...", "Generating input file for WASP"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.stage);
        complete_run();
        CapturedConsole console;
        // Cancels at the first progress report of the case's stage.
        const fixtures::CancelWhen cancel(fixtures::at_stage(k.stage));
        // A cancel has its own outcome, not Failed.
        EXPECT_EQ(run_conversion(s, holders), RunOutcome::Cancelled);
        const auto lines = console.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Run cancelled") << console.text();
        EXPECT_TRUE(has_line_starting(lines, k.reached)) << console.text();
        EXPECT_FALSE(has_line_starting(lines, k.never)) << console.text();
        // No error line and no warning about the adjustment: a cancel is not reported as a
        // failure.
        EXPECT_FALSE(has_line_starting(lines, "Error occurred")) << console.text();
        EXPECT_FALSE(has_line_starting(lines, "Warning: Failed to adjust flows")) << console.text();
        // No product of this run, whole or in part; the earlier ones as they were.
        EXPECT_EQ(file_texts(out), after_complete);
    }
}


// A cell shapefile whose features a GIS saved in another order converts as
// the one in CellIndex order: every product alike but the run log's times.
TEST(RunDriver, CellFeaturesInAnyOrderGiveTheSameProducts)
{
    const fs::path ordered = fresh_sample("cells_in_order");
    const fs::path shuffled = fresh_sample("cells_shuffled");
    {
        const std::string path = (shuffled / kSampleCellsFile).string();
        const GeometryTable cells = read_shapefile(path);
        const std::size_t n = cells.row_count();
        std::vector<std::size_t> rows(n);
        // Row r of the new file is old row (97r + 13) mod n: row 0 takes row 13, row 1 takes row
        // 110.
        for (std::size_t r = 0; r < n; ++r) rows[r] = (97 * r + 13) % n;  // 97 is prime: every row once
        write_shapefile(take_rows(cells, rows), path);
        const GeometryTable written = read_shapefile(path);
        ASSERT_EQ(written.row_count(), n);
        // The written file really starts with the old row 13, so its order differs from the
        // ordered copy.
        ASSERT_EQ(written.column("CellIndex").integer(0), cells.column("CellIndex").integer(13));
    }
    CapturedConsole console;
    // The two runs share one console; only the products are compared.
    for (const fs::path& dir : {ordered, shuffled}) {
        FaceHolders holders;
        ASSERT_EQ(run_conversion(sample_snapshot(dir), holders), RunOutcome::Complete) << console.text();
    }
    const fs::path a = ordered / kSampleOutputFolder, b = shuffled / kSampleOutputFolder;
    const std::set<std::string> products = files_under(a);
    EXPECT_EQ(files_under(b), products);
    for (const char* name : {"SegmentVolume.csv", "Hydrodynamic.txt"}) EXPECT_TRUE(products.count(name)) << name;
    std::size_t compared = 0;
    for (const std::string& name : products) {
        // The run log holds times, so it is the one file not compared.
        if (name == "Vantrel Log.txt") continue;
        EXPECT_EQ(read_text(b / name), read_text(a / name)) << name;
        ++compared;
    }
    // More than ten products were compared byte for byte.
    EXPECT_GT(compared, 10u);
}

}  // namespace
}  // namespace vantrel
