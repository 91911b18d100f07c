// Temporal aggregation: window means, the guards of simple_aggregate_data
// and the driver's step with its messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "convert/temporal_aggregation.h"
#include "tests/captured_console.h"

namespace vantrel {
namespace {

// Marks a missing value in a row. expect_row matches it with std::isnan, because NaN never
// compares equal to itself.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a segment table with one id column through make_segment_series, then replaces its values.
// Values go row by row, ids.size() x steps of them, so id {9} with 4 steps takes four values.
SeriesTable segment_table(std::vector<double> ids, std::size_t steps, std::vector<double> values)
{
    SeriesTable t = make_segment_series(ids, steps);
    t.values = std::move(values);
    return t;
}

// Every row holds 0, 1, ..., steps - 1, so a window's mean is the mean of its column numbers. With
// 5 steps and multiplier 2, windows {0, 1} and {2, 3} give 0.5 and 2.5, and column 4 falls outside
// every window.
SeriesTable flow_table(std::size_t rows, std::size_t steps)
{
    SeriesTable t;
    t.id_names = {"From", "To"};
    t.ids = {{}, {}};
    t.time_labels = SeriesTable::step_labels(steps);
    for (std::size_t r = 0; r < rows; ++r) {
        t.ids[0].push_back(static_cast<double>(rows - r));  // not sorted, to see the order kept
        t.ids[1].push_back(0.0);
        for (std::size_t c = 0; c < steps; ++c) t.values.push_back(static_cast<double>(c));
    }
    return t;
}

// The column count is checked with ASSERT first, so at() is never read past the row's end. An
// expected NaN needs a NaN; any other value needs an almost-equal double. The column index goes
// into the failure message.
void expect_row(const SeriesTable& t, std::size_t row, const std::vector<double>& expected)
{
    ASSERT_EQ(t.columns(), expected.size());
    for (std::size_t c = 0; c < expected.size(); ++c) {
        if (std::isnan(expected[c]))
            EXPECT_TRUE(std::isnan(t.at(row, c))) << c;
        else
            EXPECT_DOUBLE_EQ(t.at(row, c), expected[c]) << c;
    }
}

TEST(SimpleAggregateData, MeansOfWindowsSkipMissingValues)
{
    // Each case is one row of one segment, and k is the window width in steps. {1, NaN, 4, 6} with
    // k 2 gives 1 (the NaN skipped) and 5; a window holding only NaNs stays NaN.
    struct Case {
        int k;
        std::vector<double> row;
        std::vector<double> expected;
    } cases[] = {
        {3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 4, 7}},  // column 9 belongs to no window
        {2, {1, kNaN, 4, 6}, {1, 5}},
        {2, {kNaN, kNaN, 2, 4}, {kNaN, 3}},
        {4, {1, 2, 3, 4}, {2.5}},
    };
    // Keeps the column listing that segment tables print out of the test output.
    fixtures::CapturedConsole console;
    for (const auto& c : cases) {
        const SeriesTable in = segment_table({9}, c.row.size(), c.row);
        const SeriesTable out = simple_aggregate_data(in, c.k, true);
        expect_row(out, 0, c.expected);
        // Output steps are renumbered from 0, one per window, while the id column passes through
        // as it was.
        EXPECT_EQ(out.time_labels, SeriesTable::step_labels(c.expected.size()));
        EXPECT_EQ(out.id_names, (std::vector<std::string>{"Segment"}));
        EXPECT_EQ(out.ids, in.ids);
    }
}

TEST(SimpleAggregateData, FlowsKeepTheirIdsAndRowOrder)
{
    fixtures::CapturedConsole console;
    const SeriesTable in = flow_table(3, 5);
    // With has_segment false and the flow id names, the three rows keep their From/To values and
    // their places, and nothing is printed.
    const SeriesTable out = simple_aggregate_data(in, 2, false, {"From", "To"});
    EXPECT_EQ(out.id_names, in.id_names);
    EXPECT_EQ(out.ids, in.ids);
    for (std::size_t r = 0; r < 3; ++r) expect_row(out, r, {0.5, 2.5});
    EXPECT_TRUE(console.text().empty());
}

TEST(SimpleAggregateData, FlowsAndVolumesOfOneRunAggregateToTheirOwnCounts)
{
    // Flows lose a column to time averaging for an even step count.
    const std::tuple<int, std::size_t, std::size_t> cases[] = {{2, 71, 72}, {5, 28, 28}};
    fixtures::CapturedConsole console;
    // Column counts are floor(steps / k): 143 flow steps give 71 and 144 volume steps give 72 with
    // k 2, while both give 28 with k 5.
    for (const auto& [k, flow_steps, volume_steps] : cases) {
        EXPECT_EQ(simple_aggregate_data(flow_table(1, 143), k, false, {"From", "To"}).columns(), flow_steps);
        EXPECT_EQ(simple_aggregate_data(make_segment_series({1}, 144), k, true).columns(), volume_steps);
    }
}

TEST(SimpleAggregateData, GuardsReturnTheTableUnchanged)
{
    const SeriesTable segments = segment_table({1, 2}, 3, {1, 2, 3, 4, 5, 6});
    SeriesTable no_steps = make_segment_series({1}, 0);
    // Multiplier 0 or 1, or has_segment false with no flow names, return silently. A multiplier
    // above the step count, or no steps at all, prints the listing and a warning. Flow names that
    // are not the table's ids print an error whose shape counts id plus time columns, here (2, 1 +
    // 3).
    struct Case {
        const char* name;
        SeriesTable table;
        int k;
        bool has_segment;
        std::vector<std::string> flow_cols;
        std::vector<std::string> lines;
    } cases[] = {
        {"multiplier 1", segments, 1, true, {}, {}},
        {"multiplier 0", segments, 0, true, {}, {}},
        {"no id columns named", segments, 2, false, {}, {}},
        {"multiplier above the steps",
         segments,
         4,
         true,
         {},
         {"Columns: ['Segment', 0, 1, 2]...", "Found 3 time columns for aggregation",
          "Warning: Multiplier 4 too large for 3 time steps"}},
        {"no time column",
         no_steps,
         2,
         true,
         {},
         {"Columns: ['Segment']...", "Found 0 time columns for aggregation",
          "Warning: No time columns found for aggregation"}},
        {"flow ids on a segment table",
         segments,
         2,
         false,
         {"From", "To"},
         {"Error in simple_aggregate_data: the table's id columns are ['Segment'], not ['From', 'To']",
          "Input shape: (2, 4)", "Input columns: ['Segment', 0, 1, 2]"}},
    };
    for (const auto& c : cases) {
        // A fresh console per case, so each case's lines are compared on their own.
        fixtures::CapturedConsole console;
        const SeriesTable out = simple_aggregate_data(c.table, c.k, c.has_segment, c.flow_cols);
        EXPECT_EQ(out.values, c.table.values) << c.name;
        EXPECT_EQ(out.time_labels, c.table.time_labels) << c.name;
        EXPECT_EQ(console.lines(), c.lines) << c.name;
    }
}

TEST(SimpleAggregateData, SegmentTablesListTheirFirstTenColumns)
{
    fixtures::CapturedConsole console;
    simple_aggregate_data(make_segment_series({1}, 12), 3, true);
    // The listing stops after ten entries (the id column and nine time columns) and ends in "...",
    // while the count line still reports all 12 steps.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"Columns: ['Segment', 0, 1, 2, 3, 4, 5, 6, 7, 8]...",
                                                         "Found 12 time columns for aggregation"}));
}

// Flows have 9 steps and the three segments 10. The tests read these members after
// aggregate_run_series, so their checks depend on series() handing over these very tables.
struct RunTables {
    SeriesTable pair_flows = flow_table(2, 9);
    SeriesTable segment_volumes = make_segment_series({1, 2, 3}, 10);
    SeriesTable segment_depths = make_segment_series({1, 2, 3}, 10);
    SeriesTable segment_velocities = make_segment_series({1, 2, 3}, 10);
    AggregatedSeries series() { return {pair_flows, segment_volumes, segment_depths, segment_velocities}; }
};

TEST(AggregateRunSeries, MultiplierOneLeavesEverythingAtThePlanInterval)
{
    fixtures::CapturedConsole console;
    RunTables t;
    // Multiplier 1 returns the plan interval as it was, prints one line and leaves the flows at 9
    // columns.
    EXPECT_EQ(aggregate_run_series(t.series(), 1, 600.0), 600.0);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"No temporal aggregation applied."}));
    EXPECT_EQ(t.pair_flows.columns(), 9u);
}

TEST(AggregateRunSeries, AggregatesAllFourTablesWithItsMessages)
{
    fixtures::CapturedConsole console;
    RunTables t;
    const double output_interval_seconds = 600.0;
    // The new interval is 600 x 4 = 2400 s. 9 flow steps become floor(9 / 4) = 2 columns, and 10
    // segment steps become floor(10 / 4) = 2.
    EXPECT_EQ(aggregate_run_series(t.series(), 4, output_interval_seconds), 2400.0);
    EXPECT_EQ(output_interval_seconds, 600.0);
    EXPECT_EQ(t.pair_flows.columns(), 2u);
    EXPECT_EQ(t.segment_volumes.columns(), 2u);
    EXPECT_EQ(t.segment_depths.columns(), 2u);
    EXPECT_EQ(t.segment_velocities.columns(), 2u);
    // Printed shapes count id columns together with time columns: flows (2, 2 + 9) -> (2, 2 + 2)
    // and segments (3, 1 + 10) -> (3, 1 + 2). Depth and velocity report their results right after
    // aggregating; flow and volume report theirs only in the closing summary.
    const std::vector<std::string> expected = {
        "Applying temporal aggregation with multiplier 4 using mean method",
        "Original time step: 600.0 seconds",
        "New effective time step: 2400.0 seconds",
        "Starting aggregation...",
        "FlowD shape: (2, 11), columns: ['From', 'To', 0, 1, 2]...",
        "SegmentVolume_df shape: (3, 11), columns: ['Segment', 0, 1, 2, 3]...",
        "Aggregating Flow data...",
        "Aggregating Volume data...",
        "Columns: ['Segment', 0, 1, 2, 3, 4, 5, 6, 7, 8]...",
        "Found 10 time columns for aggregation",
        "Aggregating Depth data...",
        "SegmentDepth shape: (3, 11), columns: ['Segment', 0, 1, 2, 3]...",
        "Columns: ['Segment', 0, 1, 2, 3, 4, 5, 6, 7, 8]...",
        "Found 10 time columns for aggregation",
        "Depth aggregation: (3, 11) -> (3, 3)",
        "Aggregating Velocity data...",
        "SegmentVelocity shape: (3, 11), columns: ['Segment', 0, 1, 2, 3]...",
        "Columns: ['Segment', 0, 1, 2, 3, 4, 5, 6, 7, 8]...",
        "Found 10 time columns for aggregation",
        "Velocity aggregation: (3, 11) -> (3, 3)",
        "Aggregation completed successfully:",
        "Flow aggregation: (2, 11) -> (2, 4)",
        "Volume aggregation: (3, 11) -> (3, 3)",
        "Updated time step (HDT): 2400.0 seconds",
    };
    EXPECT_EQ(console.lines(), expected);
}

TEST(AggregateRunSeries, ATableLeftUnaggregatedStopsTheRun)
{
    // Flows of 9 steps cannot take a multiplier of 10; volumes of 10 can.
    fixtures::CapturedConsole console;
    RunTables t;
    // Multiplier 10 fits the 10 volume steps but not the 9 flow steps. The flows stay
    // unaggregated, so the driver returns no interval.
    EXPECT_FALSE(aggregate_run_series(t.series(), 10, 600.0).has_value());
    const auto lines = console.lines();
    // Two lines are required before indexing from the end. The error comes second to last and a
    // trace line last, both after the guard's warning.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "Error occurred: Temporal aggregation with multiplier 10 left FlowD (9 time steps) unaggregated; "
              "lower the multiplier so that every series can be aggregated");
    EXPECT_NE(lines.back().find("Trace:"), std::string::npos);
    EXPECT_NE(console.text().find("Warning: Multiplier 10 too large for 9 time steps"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
