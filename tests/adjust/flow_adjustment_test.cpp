// The adjustment on hand-made networks: mass balance, the face rules, batch
// independence and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "adjust/flow_adjustment.h"
#include "adjust/incidence.h"
#include "support/error.h"
#include "support/progress.h"
#include "tests/adjust/adjust_fixtures.h"
#include "tests/captured_console.h"

namespace vantrel::adjust {
namespace {

using fixtures::flow_table;
using fixtures::net_inflow;
using fixtures::volume_table;

// Stands for a missing value, as SeriesTable holds one, in the bad-input cases.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Inflow to 1, outflows from 3 and 4; segment 2 has no boundary row.
//   0 -> 1 -> 2 -> 4 -> 0
//        1 -> 3 -> 0,  2 -> 3
SeriesTable network_flows()
{
    // Seven rows over four time columns, so three intervals. The raw flows do not match the volume
    // changes, and the first test needs some imbalance above 1.
    return flow_table({
        {0, 1, {50, 60, 55, 40}},
        {1, 2, {30, 35, 30, 20}},
        {1, 3, {20, 20, 25, 20}},
        {2, 3, {10, 15, 5, 10}},
        {2, 4, {20, 20, 20, 10}},
        {3, 0, {30, 40, 35, 30}},
        {4, 0, {15, 20, 25, 10}},
    });
}

// Volumes for segments 1 to 4 in the same four time columns as the flows; segment 0, the outside,
// has no volume row.
SeriesTable network_volumes()
{
    return volume_table({
        {1, {1000, 1100, 1000, 1050}},
        {2, {500, 480, 520, 500}},
        {3, {800, 850, 800, 820}},
        {4, {300, 350, 330, 300}},
    });
}

// Seconds per time column, dividing each volume difference into a rate.
constexpr double kDt = 10.0;

// Net inflow of the segment in volume row `row`, minus its volume rate over interval t. For
// segment 1 at t 0 in the raw flows: 50 - 30 - 20 = 0 against (1100 - 1000) / 10 = 10, giving -10.
double balance_error(const SeriesTable& flow, const SeriesTable& volume, std::size_t row, std::size_t t)
{
    const double s = volume.ids[0][row];
    return net_inflow(flow, s, t) - (volume.at(row, t + 1) - volume.at(row, t)) / kDt;
}

TEST(FlowAdjustment, EverySegmentBalancesItsVolumeChangeAfterwardsButNotBefore)
{
    fixtures::CapturedConsole console;
    const SeriesTable flow = network_flows();
    const SeriesTable volume = network_volumes();
    const SeriesTable adjusted = adjust_all_sparse(flow, volume, kDt);

    // One regularised step would leave lambda (A A^T + lambda I)^-1 (A x0 - b),
    // up to 1e-9 * 16 / 0.70 = 2.3e-8 here (mu_min = 0.70 the least eigenvalue
    // of A A^T); repeating the step leaves only the rounding of values near 100.
    const double tolerance = 1e-12;
    // Gathered in the same loop, the largest raw imbalance shows the test starts from unbalanced
    // data.
    double largest_before = 0.0;
    for (std::size_t row = 0; row < volume.rows(); ++row) {
        // t + 1 < columns covers each interval between two volume columns: three for four columns.
        for (std::size_t t = 0; t + 1 < volume.columns(); ++t) {
            EXPECT_NEAR(balance_error(adjusted, volume, row, t), 0.0, tolerance) << "segment " << row + 1 << ", t " << t;
            largest_before = std::max(largest_before, std::fabs(balance_error(flow, volume, row, t)));
        }
    }
    EXPECT_GT(largest_before, 1.0);

    // Ids, labels and row order stay; the last column repeats the one before.
    EXPECT_EQ(adjusted.id_names, flow.id_names);
    // Ids are compared as the whole per-column vectors, so row order must be unchanged too.
    EXPECT_EQ(adjusted.ids, flow.ids);
    EXPECT_EQ(adjusted.time_labels, flow.time_labels);
    // Four columns give only three intervals to balance, so column 3 is required to equal column
    // 2.
    for (std::size_t r = 0; r < adjusted.rows(); ++r) EXPECT_EQ(adjusted.at(r, 3), adjusted.at(r, 2));
}

TEST(FlowAdjustment, InflowAndOutflowOfOneSegmentKeepTheirThroughFlow)
{
    // One segment with rows (0, 1) and (1, 0). Minimising the change of both
    // flows under in - out = dV/dt gives in = q + d/2, out = q - d/2 around
    // their mean q.
    struct Case {
        const char* name;
        double in, out;
        double dv_per_s;
        double expected_in, expected_out;
    } cases[] = {
        {"steady through-flow", 100, 100, 0, 100, 100},
        {"already balanced", 100, 80, 20, 100, 80},
        {"filling faster than the flows say", 100, 100, 10, 105, 95},
    };
    fixtures::CapturedConsole console;
    for (const auto& c : cases) {
        const SeriesTable flow = flow_table({{0, 1, {c.in, c.in, c.in}}, {1, 0, {c.out, c.out, c.out}}});
        // Volumes rise by dv_per_s * kDt each step, so dV/dt is dv_per_s in both intervals. For
        // example, the third case needs in - out = 10, met by 105 and 95, each 5 from the mean
        // 100.
        const SeriesTable volume = volume_table({{1, {0, c.dv_per_s * kDt, 2 * c.dv_per_s * kDt}}});
        const SeriesTable adjusted = adjust_all_sparse(flow, volume, kDt);
        // All three columns are checked, the last one included though it has no interval of its
        // own.
        for (std::size_t t = 0; t < 3; ++t) {
            EXPECT_NEAR(adjusted.at(0, t), c.expected_in, 1e-6) << c.name;
            EXPECT_NEAR(adjusted.at(1, t), c.expected_out, 1e-6) << c.name;
        }
    }
}

TEST(FlowAdjustment, ReversedRowsShareOneFace)
{
    // (1, 2) says 10 and (2, 1) says -6: the face 1 -> 2 starts at their mean
    // 8, which in and out flows of 8 with steady volumes leave as it is.
    const SeriesTable flow = flow_table({
        {0, 1, {8, 8}},
        {1, 2, {10, 10}},
        {2, 1, {-6, -6}},
        {2, 0, {8, 8}},
    });
    // Steady volumes ask for zero net inflow in both segments.
    const SeriesTable volume = volume_table({{1, {5, 5}}, {2, {7, 7}}});
    fixtures::CapturedConsole console;
    const SeriesTable adjusted = adjust_all_sparse(flow, volume, kDt);
    for (std::size_t t = 0; t < 2; ++t) {
        EXPECT_NEAR(adjusted.at(1, t), 8.0, 1e-6);
        // Row (2, 1) reports face 1 -> 2 with the opposite sign, so it comes back as -8.
        EXPECT_NEAR(adjusted.at(2, t), -8.0, 1e-6);
    }

    const IncidenceLists lists = build_incidence_lists(flow);
    // Both reversed rows map to face 1, with sign -1 for (2, 1); rows 0 and 3 get faces 0 and 2.
    EXPECT_EQ(lists.face_of_row, (std::vector<std::int64_t>{0, 1, 1, 2}));
    EXPECT_EQ(lists.sign_of_row, (std::vector<double>{1, 1, -1, 1}));
}

TEST(FlowAdjustment, FacesOutsideTheMatrixKeepTheirFlows)
{
    // (2, 2) has an empty column, (0, 0) and (8, 9) no row at all; segment 5
    // is in no flow row. The other rows still balance.
    const SeriesTable flow = flow_table({
        {2, 2, {7, 7, 7}},
        {0, 0, {3, 4, 5}},
        {8, 9, {-1, -2, -3}},
        {0, 2, {10, 10, 10}},
        {2, 0, {10, 10, 10}},
    });
    // Segment 2 fills by 50 per column, 5 per second with kDt 10; segment 5 has a volume row but
    // no flow.
    const SeriesTable volume = volume_table({{2, {0, 50, 100}}, {5, {0, 0, 0}}});
    fixtures::CapturedConsole console;
    const SeriesTable adjusted = adjust_all_sparse(flow, volume, kDt);
    // Rows 0 to 2 touch no balanced segment, so they must keep their input values exactly.
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t t = 0; t < 2; ++t) EXPECT_DOUBLE_EQ(adjusted.at(r, t), flow.at(r, t)) << r;
    // The net inflow of segment 2, (0, 2) minus (2, 0), must carry the 5 per second it fills.
    EXPECT_NEAR(adjusted.at(3, 0) - adjusted.at(4, 0), 5.0, 1e-6);

    // Matrix rows follow the segment list {2, 5}, columns the five faces; both entries sit in
    // segment 2's row.
    const SparseA a = build_sparse_A(build_incidence_lists(flow).idx_to_face, {2, 5});
    EXPECT_EQ(a.A.rows(), 2);
    EXPECT_EQ(a.A.cols(), 5);
    EXPECT_EQ(a.A.nonZeros(), 2);  // +1 of (0, 2) and -1 of (2, 0) in the row of 2
}

TEST(FlowAdjustment, SegmentsWithoutFlowsChangeNothing)
{
    fixtures::CapturedConsole console;
    SeriesTable volume = network_volumes();
    const SeriesTable without = adjust_all_sparse(network_flows(), volume, kDt);
    // Segment 42 is named by no flow row; its volumes are arbitrary and must move no adjusted
    // value beyond 1e-9.
    volume.ids[0].push_back(42);
    volume.values.insert(volume.values.end(), {1, 900, 5, 60});
    const SeriesTable with = adjust_all_sparse(network_flows(), volume, kDt);
    for (std::size_t i = 0; i < with.values.size(); ++i) EXPECT_NEAR(with.values[i], without.values[i], 1e-9);
}

TEST(FlowAdjustment, BatchSizeChangesOnlyTheProgressLines)
{
    // Seven intervals in batches of 1, 3 and 128.
    SeriesTable flow = network_flows();
    SeriesTable volume = network_volumes();
    // Copies the table to `columns` columns, cycling the old values and adding 3 per column so
    // each interval differs. For example, column 5 of a four-column row takes column 1 plus 15.
    auto widen = [](SeriesTable& t, std::size_t columns) {
        SeriesTable w = t;
        w.time_labels = SeriesTable::step_labels(columns);
        w.values.clear();
        for (std::size_t r = 0; r < t.rows(); ++r)
            for (std::size_t c = 0; c < columns; ++c) w.values.push_back(t.at(r, c % t.columns()) + 3.0 * c);
        t = w;
    };
    // Eight columns give seven intervals.
    widen(flow, 8);
    widen(volume, 8);

    const SeriesTable* reference = nullptr;
    SeriesTable results[3];
    const int batches[] = {1, 3, 128};
    // Seven intervals in batches of 1, 3 and 128 make 7, 3 and 1 batches; the opening line gives
    // 8, 4 and 2.
    const std::size_t solving_lines[] = {8, 4, 2};  // the opening one, then one per batch
    for (int i = 0; i < 3; ++i) {
        fixtures::CapturedConsole console;
        results[i] = adjust_all_sparse(flow, volume, kDt, batches[i]);
        std::size_t count = 0;
        // Counts each occurrence of the text, moving one past each find so it is not found again.
        for (std::size_t at = 0; (at = console.text().find("Solving (batched)", at)) != std::string::npos; ++at)
            ++count;
        EXPECT_EQ(count, solving_lines[i]) << batches[i];
        // The first run, in batches of 1, becomes the reference the other two must match; results
        // is a fixed array, so the pointer stays valid.
        if (!reference) reference = &results[i];
        for (std::size_t v = 0; v < reference->values.size(); ++v)
            EXPECT_NEAR(results[i].values[v], reference->values[v], 1e-9) << batches[i];
    }
}

TEST(FlowAdjustment, TwoTimeColumnsGiveOneIntervalAndEqualColumns)
{
    fixtures::CapturedConsole console;
    const SeriesTable adjusted = adjust_all_sparse(flow_table({{0, 1, {4, 9}}}), volume_table({{1, {0, 30}}}), kDt);
    // One interval of (30 - 0) / 10 = 3 leaves the single row nothing to do but carry 3.
    EXPECT_NEAR(adjusted.at(0, 0), 3.0, 1e-6);  // the only flow carries dV/dt
    EXPECT_EQ(adjusted.at(0, 1), adjusted.at(0, 0));
}

TEST(FlowAdjustment, WithoutRegularisationAnOpenNetworkStillBalances)
{
    fixtures::CapturedConsole console;
    const SeriesTable volume = network_volumes();
    // Lambda 0.0 drops the regularisation; the network has faces to the outside and still solves,
    // checked to 1e-9.
    const SeriesTable adjusted = adjust_all_sparse(network_flows(), volume, kDt, 128, 0.0);
    for (std::size_t row = 0; row < volume.rows(); ++row)
        for (std::size_t t = 0; t + 1 < volume.columns(); ++t)
            EXPECT_NEAR(balance_error(adjusted, volume, row, t), 0.0, 1e-9);
}

TEST(FlowAdjustment, BadInputFailsWithAMessage)
{
    const SeriesTable good_flow = network_flows();
    const SeriesTable good_volume = network_volumes();
    struct Case {
        const char* name;
        SeriesTable flow;
        SeriesTable volume;
        double dt;
        int batch;
        double lambda;
        std::string message_part;
    };
    // Each bad table differs from a good one in one place: a time label, a repeated segment id, or
    // a NaN in a flow, volume or id.
    SeriesTable no_label = good_volume;
    no_label.time_labels[2] = "x";
    SeriesTable twice = good_volume;
    // Row 3 takes id 1, already held by row 0.
    twice.ids[0][3] = 1.0;
    SeriesTable nan_flow = good_flow;
    nan_flow.at(2, 1) = kNaN;
    SeriesTable nan_volume = good_volume;
    nan_volume.at(1, 3) = kNaN;
    SeriesTable nan_id = good_flow;
    nan_id.ids[1][0] = kNaN;
    // Segment 5 exchanges flow with segment 6 only: nothing fixes their level.
    SeriesTable closed_flow = good_flow;
    // The extra row (5, 6) adds a face touching neither the outside nor segments 1 to 4, and both
    // segments get steady volumes.
    closed_flow.ids[0].push_back(5);
    closed_flow.ids[1].push_back(6);
    closed_flow.values.insert(closed_flow.values.end(), {1, 1, 1, 1});
    SeriesTable closed_volume = good_volume;
    for (double s : {5.0, 6.0}) {
        closed_volume.ids[0].push_back(s);
        closed_volume.values.insert(closed_volume.values.end(), {1, 1, 1, 1});
    }

    // Each case names a text expected inside the Error's message; a call that returns instead is
    // reported as a failure.
    const Case cases[] = {
        {"one time column", flow_table({{0, 1, {1}}}), volume_table({{1, {1}}}), kDt, 128, 1e-9,
         "Need at least two time columns to compute ΔV/Δt."},
        {"no time column", flow_table({{0, 1, {}}}), volume_table({{1, {}}}), kDt, 128, 1e-9,
         "Need at least two time columns to compute ΔV/Δt."},
        {"flow label without volume column", good_flow, no_label, kDt, 128, 1e-9, "flow time column 2"},
        {"segment listed twice", good_flow, twice, kDt, 128, 1e-9, "Segment 1 is listed twice"},
        {"missing flow", nan_flow, good_volume, kDt, 128, 1e-9, "not a number (row 2, time column 1)"},
        {"missing volume", good_flow, nan_volume, kDt, 128, 1e-9, "not a number (segment 2, time column 3)"},
        {"missing id", nan_id, good_volume, kDt, 128, 1e-9, "To of row 0 is not a number"},
        {"singular without regularisation", closed_flow, closed_volume, kDt, 128, 0.0, "segment 5"},
        {"negative regularisation", closed_flow, closed_volume, kDt, 128, -1.0, "not positive"},
        {"zero time step", good_flow, good_volume, 0.0, 128, 1e-9, "time step 0.0"},
        {"zero batch", good_flow, good_volume, kDt, 0, 1e-9, "batch size 0"},
    };
    fixtures::CapturedConsole console;
    for (const auto& c : cases) {
        try {
            adjust_all_sparse(c.flow, c.volume, c.dt, c.batch, c.lambda);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const Error& e) {
            // Only a part of the message is matched, so wording around it may change.
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // The same closed group is solvable with the regularisation.
    EXPECT_NO_THROW(adjust_all_sparse(closed_flow, closed_volume, kDt));
}

}  // namespace
}  // namespace vantrel::adjust

namespace vantrel::adjust {
namespace {

// Keeps every Progress report, in order, for the test to inspect.
class StageRecorder : public ProgressSink {
public:
    void report(const Progress& p) override { seen.push_back(p); }
    std::vector<Progress> seen;
};

// The status bar and the terminal line follow the adjustment's own bars to
// their end, never going back.
TEST(FlowAdjustment, ProgressOfItsStageRisesToItsEnd)
{
    fixtures::CapturedConsole console;
    StageRecorder recorder;
    // The sink is cleared right after the run, so no later report reaches this recorder once it is
    // destroyed.
    set_progress_sink(&recorder);
    // Batch size 1 splits the three intervals into three batches.
    adjust_all_sparse(network_flows(), network_volumes(), kDt, 1);
    set_progress_sink(nullptr);
    ASSERT_FALSE(recorder.seen.empty());
    // Starting from 0, each fraction done / total may only rise, and the last must be exactly 1.
    double last = 0.0;
    for (const Progress& p : recorder.seen) {
        EXPECT_EQ(p.stage, "Adjusting Flow");
        ASSERT_GT(p.total, 0u);
        const double at = static_cast<double>(p.done) / static_cast<double>(p.total);
        EXPECT_GE(at, last);
        last = at;
    }
    EXPECT_EQ(last, 1.0);
}

}  // namespace
}  // namespace vantrel::adjust
