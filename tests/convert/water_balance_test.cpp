// The water balance of the written hydrodynamic input, on hand-built
// segments whose residuals are worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "tests/captured_console.h"
#include "tests/geometry/geometry_fixtures.h"
#include "adjust/flow_adjustment.h"
#include "convert/adjustment_changes.h"
#include "convert/water_balance.h"
#include "support/error.h"
#include "geometry/shapefile.h"
#include "support/error.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using fixtures::box;
using fixtures::CapturedConsole;

// Pair r gives row r's From/To ids and q[r] its values, row by row. The step count is taken from
// q[0], so every q row must have that length; an empty q gives a table with no steps.
SeriesTable flow_table(const std::vector<std::pair<double, double>>& pairs, const std::vector<std::vector<double>>& q)
{
    SeriesTable t;
    t.id_names = {"From", "To"};
    t.ids.assign(2, {});
    t.time_labels = SeriesTable::step_labels(q.empty() ? 0 : q[0].size());
    for (std::size_t r = 0; r < pairs.size(); ++r) {
        t.ids[0].push_back(pairs[r].first);
        t.ids[1].push_back(pairs[r].second);
        t.values.insert(t.values.end(), q[r].begin(), q[r].end());
    }
    return t;
}

// Three segments in a row, 0 -> 1 -> 2 -> 3 -> 0, dt = 10 s.
//   interval 0: dV/dt = 1, 0, 1;     net inflow 5-3 = 2, 3-2 = 1, 2-1 = 1
//   interval 1: dV/dt = -0.5, 1, 0;  net inflow 0-0.5, 0.5-0, 0-0
struct ThreeSegments {
    // Volumes run segment by segment, with each segment's steps in order, the layout
    // compute_water_balance reads.
    std::vector<double> volumes = {100, 110, 105,   // segment 1
                                   50, 50, 60,      // segment 2
                                   20, 30, 30};     // segment 3
    // Each flow row holds one value per step. Interval i uses the flows of step i, so the 9s of
    // the last step enter no interval.
    SeriesTable flows = flow_table({{0, 1}, {1, 2}, {2, 3}, {3, 0}},
                                   {{5, 0, 9}, {3, 0.5, 9}, {2, 0, 9}, {1, 0, 9}});
};

TEST(WaterBalance, ThreeSegmentsWithKnownResiduals)
{
    const ThreeSegments c;
    // 3 steps give 2 intervals, and results run segment by segment with two intervals each. The
    // residual is net inflow minus dV/dt: for segment 1, interval 0, that is 2 - 1 = 1.
    const WaterBalance b = compute_water_balance(3, 3, c.volumes, c.flows, 10.0);
    ASSERT_EQ(b.segments, 3u);
    ASSERT_EQ(b.intervals, 2u);
    EXPECT_EQ(b.volume_change_rate, (std::vector<double>{1, -0.5, 0, 1, 1, 0}));
    EXPECT_EQ(b.net_inflow, (std::vector<double>{2, -0.5, 1, 0.5, 1, 0}));
    EXPECT_EQ(b.residual, (std::vector<double>{1, 0, 1, -0.5, 0, 0}));
    // |residual| / max(|dV/dt|, through-flow): 1/8, 0/0.5, 1/5, 0.5/max(1, 0.5), 0/3, nothing moved.
    EXPECT_EQ(b.relative_residual, (std::vector<double>{0.125, 0, 0.2, 0.5, 0, 0}));
    EXPECT_TRUE(b.closed_groups.empty());

    // Segment numbers start at 1, but largest_residual_of takes a zero-based segment position: 0
    // means segment 1, whose largest is 0.125 at interval 0.
    const auto largest = largest_residual(b);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->segment, 2);
    EXPECT_EQ(largest->interval, 1u);
    EXPECT_EQ(water_balance_line(b), "Water balance: largest relative residual 0.5 (segment 2, interval 1)");
    EXPECT_EQ(largest_residual_of(b, 0)->interval, 0u);
    EXPECT_EQ(largest_residual_of(b, 0)->relative, 0.125);
}

TEST(WaterBalance, RowsInBothDirectionsAndWithinOneSegment)
{
    // A flow 2 -> 1 of -3 is a flow 1 -> 2 of 3; a row (2, 2) moves nothing.
    const std::vector<double> volumes = {0, -30, 0, 30};
    // One interval: segment 1 goes 0 -> -30, so dV/dt is -3, and the flow 2 -> 1 of -3 takes 3
    // from it, so both residuals are 0. The row (2, 2) of 7 enters neither segment, and no row
    // touches 0.
    const SeriesTable flows = flow_table({{2, 1}, {2, 2}}, {{-3, 0}, {7, 0}});
    const WaterBalance b = compute_water_balance(2, 2, volumes, flows, 10.0);
    EXPECT_EQ(b.net_inflow, (std::vector<double>{-3, 3}));
    EXPECT_EQ(b.residual, (std::vector<double>{0, 0}));
    // Segments 1 and 2 only exchange water between themselves.
    ASSERT_EQ(b.closed_groups.size(), 1u);
    EXPECT_EQ(b.closed_groups[0], (std::vector<std::int64_t>{1, 2}));
}

TEST(WaterBalance, GroupsWithoutAnOutsideConnectionAreNamed)
{
    // 1 drains to the outside; 2 and 3 only trade with each other; 4 has no flow row.
    const std::vector<double> volumes = {10, 0, 10, 20, 10, 10, 5, 15};
    // With 2 steps only the first flow column counts. 1 -> 0 drains segment 1 by 1, matching its
    // 10 -> 0. Segments 2 and 3 connect only to each other, and segment 4 to nothing.
    const SeriesTable flows = flow_table({{1, 0}, {2, 3}}, {{1, 0}, {1, 0}});
    const WaterBalance b = compute_water_balance(4, 2, volumes, flows, 10.0);
    // Here {2, 3} comes before {4}, and the wording follows the group's size: "segments 2 and 3
    // ... their" against "segment 4 ... its".
    ASSERT_EQ(b.closed_groups.size(), 2u);
    EXPECT_EQ(b.closed_groups[0], (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(b.closed_groups[1], (std::vector<std::int64_t>{4}));
    EXPECT_EQ(closed_group_lines(b),
              (std::vector<std::string>{
                  "Water balance: segments 2 and 3 have no flow to or from the outside: a change of their total "
                  "volume cannot balance",
                  "Water balance: segment 4 has no flow to or from the outside: a change of its total volume "
                  "cannot balance"}));
    // Segment 4 fills with no flow at all: its whole volume change is the residual.
    EXPECT_EQ(b.residual[3], -1.0);
    // Segment 4 goes 5 -> 15 over 10 s: dV/dt 1 with no net inflow gives residual -1 and relative
    // 1 / max(1, 0) = 1.
    EXPECT_EQ(b.relative_residual[3], 1.0);
}

TEST(WaterBalance, MissingValuesCountAsTheLargestResidual)
{
    // Two segments x 3 steps, with NaN at segment 1's last step. Its interval 1 becomes NaN and
    // outranks interval 0's finite 0.9 / max(1, 0.1) = 0.9.
    const std::vector<double> volumes = {1, 2, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0};
    const SeriesTable flows = flow_table({{0, 1}, {1, 2}}, {{0.1, 0.1, 0}, {0, 0, 0}});
    const WaterBalance b = compute_water_balance(2, 3, volumes, flows, 1.0);
    const auto largest = largest_residual(b);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->segment, 1);
    EXPECT_EQ(largest->interval, 1u);
    EXPECT_TRUE(std::isnan(largest->relative));
    EXPECT_EQ(water_balance_line(b), "Water balance: largest relative residual nan (segment 1, interval 1)");
}

TEST(WaterBalance, InputsThatDoNotFitAreRefused)
{
    const ThreeSegments c;
    // Each call must throw Error: 4 steps need 3 x 4 volumes but get 9; dt is 0; the flow table
    // has 1 step against 3; a To id is fractional.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"volume count", [&] { compute_water_balance(3, 4, c.volumes, c.flows, 10.0); }},
        {"interval", [&] { compute_water_balance(3, 3, c.volumes, c.flows, 0.0); }},
        {"flow columns", [&] { compute_water_balance(3, 3, c.volumes, flow_table({{0, 1}}, {{1}}), 10.0); }},
        {"fractional id", [&] { compute_water_balance(3, 3, c.volumes, flow_table({{0, 1.5}}, {{1, 1}}), 10.0); }},
    };
    for (const auto& [name, call] : cases) EXPECT_THROW(call(), Error) << name;

    // One step: no interval, and the line says so.
    const WaterBalance none = compute_water_balance(2, 1, {1, 2}, flow_table({{0, 1}}, {{1}}), 10.0);
    // One step leaves no interval, so the line gives the segment and interval counts instead of a
    // residual.
    EXPECT_EQ(water_balance_line(none), "Water balance: no interval to check (2 segments, 0 intervals)");
}

std::vector<std::string> file_lines(const fs::path& path)
{
    // Binary mode keeps any carriage return inside the line, so the expected lines match only a
    // file whose lines end in a bare newline.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// n unit squares side by side, numbered 1..n in the balance's segment order, so row i of the
// written layer is segment i + 1. The CRS is checked later on the file read back.
GeometryTable segment_layer(int n)
{
    std::vector<std::int64_t> numbers;
    std::vector<Geometry> shapes;
    for (int i = 0; i < n; ++i) {
        numbers.push_back(i + 1);
        shapes.push_back(box(i, 0, i + 1, 1));
    }
    GeometryTable t(shapes.size());
    t.add_column(Column::integers("Segment", numbers));
    t.add_column(Column::geometries(std::move(shapes)));
    t.set_crs(fixtures::wkt_of("EPSG:32617"));
    return t;
}

TEST(WaterBalance, ReportFilesAndConsole)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "water_balance_report";
    // A fresh folder on each run, so files left by an earlier run cannot satisfy the reads below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    ThreeSegments c;
    RunProducts products;
    products.segments = 3;
    products.steps = 3;
    products.volume = c.volumes;
    products.pair_flows = c.flows;

    CapturedConsole console;
    // The report goes into "Hydrodynamic Data" under dir. 2.5 / 6.5 rounds to 38.5 % and 1.5 / 5.5
    // to 27.3 %, and anything over 5 % adds the Check line.
    write_water_balance_report(water_balance_report(products, 10.0), segment_layer(3), dir.string());
    // Whole model: (|2 - (5 - 1)| + |0.5 - 0|) / (max(2, 5 + 1) + max(0.5, 0)) = 2.5 / 6.5;
    // segment 2: (1 + 0.5) / (3 + 2 + 0.5 + 0) = 1.5 / 5.5.
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"Water balance: largest relative residual 0.5 (segment 2, interval 1)",
                                        "The flows leave 38.5 % of the water moving through the model unexplained "
                                        "(largest: segment 2, 27.3 %)",
                                        "Check: the flows leave more than 5 % of the water unexplained. The usual causes are a path the "
                                        "conversion does not read (a connection between 2D areas, a structure, rain or "
                                        "infiltration) and a coarse output interval: HEC-RAS writes instantaneous values, "
                                        "which this conversion pairs in time, so a shorter output interval in HEC-RAS helps"}));

    // Not adjusted: the figures before the adjustment are the same.
    const fs::path folder = dir / "Hydrodynamic Data";
    // Rows run segment by segment. With no flows before adjustment, the two Before Adjustment
    // columns repeat the residual and its relative value.
    EXPECT_EQ(file_lines(folder / "Water Balance.csv"),
              (std::vector<std::string>{"Segment,Interval,Volume Change Rate,Net Inflow,Residual,Relative Residual,"
                                        "Residual Before Adjustment,Relative Residual Before Adjustment",
                                        "1,0,1.0,2.0,1.0,0.125,1.0,0.125", "1,1,-0.5,-0.5,0.0,0.0,0.0,0.0",
                                        "2,0,0.0,1.0,1.0,0.2,1.0,0.2", "2,1,1.0,0.5,-0.5,0.5,-0.5,0.5",
                                        "3,0,1.0,1.0,0.0,0.0,0.0,0.0", "3,1,0.0,0.0,0.0,0.0,0.0,0.0"}));

    const GeometryTable layer = read_shapefile((folder / "Water Balance.shp").string());
    EXPECT_EQ(layer.column_names(),
              (std::vector<std::string>{"Segment", "MaxRelRes", "LogRelRes", "Interval", "Note", "geometry"}));
    ASSERT_EQ(layer.row_count(), 3u);
    // MaxRelRes is each segment's largest relative residual, and Interval is where it occurs.
    // Segment 3's largest is 0, which has no log10, so its LogRelRes is written missing.
    EXPECT_EQ(layer.column("MaxRelRes").number(0), 0.125);
    EXPECT_EQ(layer.column("MaxRelRes").number(1), 0.5);
    EXPECT_EQ(layer.column("Interval").number(1), 1.0);
    EXPECT_EQ(layer.column("MaxRelRes").number(2), 0.0);
    EXPECT_NEAR(layer.column("LogRelRes").number(0), std::log10(0.125), 1e-12);
    EXPECT_TRUE(layer.column("LogRelRes").is_missing(2));  // log of 0
    // Row 1 is segment 2's square, starting at x = 1 with area 1.
    EXPECT_EQ(bounds(layer.geometry()[1]).minx, 1.0);
    EXPECT_EQ(area(layer.geometry()[1]), 1.0);
    EXPECT_TRUE(layer.crs().has_value());
}

TEST(WaterBalance, ClosedGroupsInConsoleAndLayer)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "water_balance_closed";
    fs::remove_all(dir);
    fs::create_directories(dir);
    RunProducts products;
    products.segments = 2;
    products.steps = 2;
    // Segment 1 stays at 10 and segment 2 goes 0 -> 10. The only flow row, 0 -> 1, carries 0, and
    // no row touches segment 2.
    products.volume = {10, 10, 0, 10};
    products.pair_flows = flow_table({{0, 1}}, {{0, 0}});

    CapturedConsole console;
    write_water_balance_report(water_balance_report(products, 10.0), segment_layer(2), dir.string());
    // The closed-group line comes first. Segment 2's residual -1 against dV/dt 1 with no flow
    // gives 1.0, both for it and for the whole model: 1 / (0 + 1).
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"Water balance: segment 2 has no flow to or from the outside: a change of "
                                        "its total volume cannot balance",
                                        "Water balance: largest relative residual 1.0 (segment 2, interval 0)",
                                        "The flows leave 100.0 % of the water moving through the model unexplained "
                                        "(largest: segment 2, 100.0 %)",
                                        "Check: the flows leave more than 5 % of the water unexplained. The usual causes are a path the "
                                        "conversion does not read (a connection between 2D areas, a structure, rain or "
                                        "infiltration) and a coarse output interval: HEC-RAS writes instantaneous values, "
                                        "which this conversion pairs in time, so a shorter output interval in HEC-RAS helps"}));
    const GeometryTable layer = read_shapefile((dir / "Hydrodynamic Data" / "Water Balance.shp").string());
    // An empty text field may read back from the shapefile as missing or as an empty string;
    // either one passes.
    EXPECT_TRUE(layer.column("Note").is_missing(0) || layer.column("Note").text(0).empty());
    EXPECT_EQ(layer.column("Note").text(1), "no flow to or from the outside");
}

// Two segments in a row, 0 -> 1 -> 2 -> 0, dt = 10 s, flows constant over
// each pair of intervals and explaining the volumes exactly.
struct PairedChain {
    // Segment 1: dV/dt is 1, 1, -1, -1, and net inflow is 3 - 2 = 1, then 1 - 2 = -1. Segment 2: 2
    // - 1 = 1, then 2 - 3 = -1. The fifth step's flows enter no interval.
    std::vector<double> volumes = {100, 110, 120, 110, 100,  // segment 1
                                   50, 60, 70, 60, 50};      // segment 2
    SeriesTable flows = flow_table({{0, 1}, {1, 2}, {2, 0}}, {{3, 3, 1, 1, 1}, {2, 2, 2, 2, 2}, {1, 1, 3, 3, 3}});

    // Leaves flows_before_adjustment unset; the tests set it when the balance should count as
    // adjusted.
    RunProducts products(const SeriesTable& flows_used) const
    {
        RunProducts p;
        p.segments = 2;
        p.steps = 5;
        p.volume = volumes;
        p.pair_flows = flows_used;
        return p;
    }
};

TEST(WaterBalance, FlowsThatExplainTheVolumesLeaveNothingBeforeOrAfter)
{
    const PairedChain c;
    RunProducts products = c.products(c.flows);
    // Equal flows before and after still mark the balance adjusted. The single line then speaks of
    // before the adjustment, and 0 % brings no Check line.
    products.flows_before_adjustment = c.flows;
    const WaterBalance b = compute_water_balance(products, 10.0);
    EXPECT_TRUE(b.adjusted);
    EXPECT_EQ(b.unexplained, 0.0);
    EXPECT_EQ(b.before.unexplained, 0.0);
    for (double v : b.before.residual) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(unexplained_lines(b), (std::vector<std::string>{"Before adjustment the flows leave 0.0 % of the water "
                                                              "moving through the model unexplained (largest: "
                                                              "segment 1, 0.0 %)"}));
}

// The inflow halved: segment 1 misses 1.5 m³/s over the first two intervals
// and 0.5 over the last two. Whole model: (2 x |2 - 0.5| + 2 x |-2 + 2.5|) /
// (2 x max(2, 1.5 + 1) + 2 x max(2, 0.5 + 3)) = 4 / 12; segment 1: 4 / (2 x 3.5 + 2 x 2.5).
TEST(WaterBalance, AHalvedInflowIsWhatTheFlowsLeaveUnexplainedBeforeTheAdjustment)
{
    const PairedChain c;
    SeriesTable halved = c.flows;
    // Halves row 0, the inflow 0 -> 1, in every step: 1.5, 1.5, 0.5, 0.5, 0.5.
    for (std::size_t k = 0; k < halved.columns(); ++k) halved.at(0, k) /= 2;
    RunProducts products = c.products(c.flows);  // stands in for the adjusted flows
    products.flows_before_adjustment = halved;
    const WaterBalance b = compute_water_balance(products, 10.0);
    EXPECT_EQ(b.unexplained, 0.0);
    EXPECT_NEAR(b.before.unexplained, 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(segment_unexplained(b.before)[0], 1.0 / 3.0, 1e-15);
    EXPECT_EQ(segment_unexplained(b.before)[1], 0.0);
    // Segment 1, interval 0: (1.5 - 2) - 1 = -1.5. Interval 3: (0.5 - 2) - (-1) = -0.5. Segment 2
    // is untouched.
    EXPECT_EQ(b.before.at(b.before.residual, 0, 0), -1.5);
    EXPECT_EQ(b.before.at(b.before.residual, 0, 3), -0.5);
    const std::vector<std::string> lines = unexplained_lines(b);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Before adjustment the flows leave 33.3 % of the water moving through the model unexplained "
                        "(largest: segment 1, 33.3 %)");
    // Only the start of the Check line is tested; it appears because 33.3 % is above 5 %.
    EXPECT_EQ(lines[1].rfind("Check: ", 0), 0u);

    // Not adjusted: the same flows, said as they are.
    const WaterBalance plain = compute_water_balance(c.products(halved), 10.0);
    EXPECT_FALSE(plain.adjusted);
    EXPECT_EQ(unexplained_lines(plain)[0], "The flows leave 33.3 % of the water moving through the model unexplained "
                                           "(largest: segment 1, 33.3 %)");
}

// The halved inflow adjusted away: the balance after is round-off, and the
// changes name the inflow's row first (the least change that balances
// segment 1 moves that row twice as far as each of the other two).
TEST(WaterBalance, TheAdjustmentsChangesNameTheHalvedInflowFirst)
{
    const PairedChain c;
    SeriesTable halved = c.flows;
    for (std::size_t k = 0; k < halved.columns(); ++k) halved.at(0, k) /= 2;
    // Volumes as a segment series of two ids by five steps, the form adjust_all_sparse takes; its
    // console output is captured.
    SeriesTable volume = make_segment_series({1, 2}, 5);
    volume.values = c.volumes;
    CapturedConsole console;
    const SeriesTable adjusted = adjust::adjust_all_sparse(halved, volume, 10.0);
    RunProducts products = c.products(adjusted);
    products.flows_before_adjustment = halved;
    const WaterBalance b = compute_water_balance(products, 10.0);
    EXPECT_LT(b.unexplained, 1e-12);
    EXPECT_NEAR(b.before.unexplained, 1.0 / 3.0, 1e-15);

    // Row 0 -> 1 changes by at most 1, and each other row by 0.5. flow is the row's sum before
    // adjustment, 1.5 + 1.5 + 0.5 + 0.5 + 0.5 = 4.5, and share is the total change divided by it.
    const std::vector<FlowChange> changes = adjustment_changes(halved, adjusted);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].from, 0);
    EXPECT_EQ(changes[0].to, 1);
    EXPECT_NEAR(changes[0].largest, 1.0, 1e-6);
    EXPECT_NEAR(changes[1].largest, 0.5, 1e-6);
    EXPECT_EQ(changes[0].flow, 4.5);
    ASSERT_TRUE(changes[0].share && changes[1].share && changes[2].share);
    EXPECT_EQ(*changes[0].share, changes[0].total / changes[0].flow);
    EXPECT_GT(*changes[0].share, *changes[1].share);
    EXPECT_GT(*changes[0].share, *changes[2].share);
    const std::string line = largest_changes_line(changes);
    EXPECT_EQ(line.rfind("Flow adjustment: the largest changes for their flow: from 0 to 1 (", 0), 0u) << line;

    // A row without flow has no share; the file leaves it empty.
    SeriesTable still = flow_table({{1, 2}}, {{0, 0, 0}});
    const std::vector<FlowChange> none = adjustment_changes(still, still);
    EXPECT_FALSE(none[0].share);
    EXPECT_TRUE(largest_changes_line(none).empty());
    const fs::path file = fs::path(::testing::TempDir()) / "adjustment_changes.csv";
    fs::remove(file);
    write_adjustment_changes(none, file.string());
    EXPECT_EQ(file_lines(file), (std::vector<std::string>{"From,To,Largest Change,Total Change,Total Flow,Share Changed",
                                                          "1,2,0.0,0.0,0.0,"}));
}

// A report that cannot be written fails the run, as any product does.
TEST(WaterBalance, AFailureToWriteFailsTheRun)
{
    // The output "folder" is a file: nothing can be written.
    const fs::path file = fs::path(::testing::TempDir()) / "water_balance_not_a_folder";
    // A plain file stands where the output folder should be, so creating the report folder fails.
    fs::remove_all(file);
    std::ofstream(file) << "x";
    ThreeSegments c;
    RunProducts products;
    products.segments = 3;
    products.steps = 3;
    products.volume = c.volumes;
    products.pair_flows = c.flows;
    CapturedConsole console;
    // The failure surfaces as WriteError, and no report line reaches the console before it.
    EXPECT_THROW(write_water_balance_report(water_balance_report(products, 10.0), segment_layer(3), file.string()), WriteError);
    EXPECT_TRUE(console.lines().empty()) << console.text();
}

}  // namespace
}  // namespace vantrel
