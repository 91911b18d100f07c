// The flow stage after the boundary lines, on tiny hand-made meshes whose
// flows can be worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "tests/convert/flow_fixtures.h"
#include "support/error.h"
#include "convert/flow_paths.h"
#include "convert/segment_flow.h"
#include "convert/segment_mapping.h"

namespace vantrel {
namespace {

using fixtures::CapturedConsole;
using fixtures::edge_cell_map;
using fixtures::face_flows;
using fixtures::face_table;
using fixtures::segment_table;

// 64 GiB (64 × 2^30 bytes) of available memory, far above what any flow array in these tests
// needs, so the memory check never pushes the stage into chunked processing by itself.
constexpr std::uint64_t kPlenty = 64ull << 30;

// Plenty of memory, chunking not forced and no chunk size given. The cases below show the second
// field forcing chunked processing and the third setting its chunk size; these defaults give the
// standard path that ChunkedAndStandardPathsAgree checks by its console line.
FlowStageOptions standard() { return {kPlenty, false, std::nullopt}; }

// Builds boundary input with a single inflow line named "Upstream", the name the failure test
// expects in its message, and no internal boundary segments.
BoundarySegments boundary_of(std::vector<long long> inflow, std::vector<long long> outlet, std::size_t steps)
{
    BoundarySegments b;
    b.inflow_lines = {"Upstream"};
    b.inflow.segments = inflow;
    b.inflow.outside_ends.assign(inflow.size(), 0);
    // The series is segment-major, with entry k * steps + t for segment k at step t, as the sample
    // test reads it. It starts at zero so that only tests that set it see line flows.
    b.inflow.flows.assign(inflow.size() * steps, 0.0f);
    b.inflow.steps = steps;
    b.outlet_segments = std::move(outlet);
    return b;
}

// segment_pair_flows as rows of From, To, then the flows.
std::vector<std::vector<double>> rows_of(const SeriesTable& t)
{
    // Ids are doubles in the series table, so each row becomes From, To and the flow columns, all
    // as doubles, and whole tables compare with one EXPECT_EQ.
    std::vector<std::vector<double>> rows;
    for (std::size_t r = 0; r < t.rows(); ++r) {
        std::vector<double> row{t.ids[0][r], t.ids[1][r]};
        row.insert(row.end(), t.row(r), t.row(r) + t.columns());
        rows.push_back(row);
    }
    return rows;
}

TEST(SegmentFlow, MarkedNeighboursTakeTheirBoundaryRoles)
{
    // Cell 0 in segment 1, cell 1 in segment 2, one face 0 -> 1 carrying 1.5.
    struct Case {
        const char* what;
        std::vector<long long> inflow, outlet;
        std::vector<std::vector<double>> rows;
    };
    // Boundary segments are replaced by 0, the outside. A flow leaving an inflow segment becomes
    // (0, to). A flow into an inflow segment is turned round and negated, giving outside-to-other.
    // Outlet segments keep the direction into the outside, so flow into outlet 2 gives (1, 0,
    // 1.5), and flow out of outlet 1 becomes (2, 0, -1.5). A pair whose two ends are both boundary
    // segments leaves no row.
    const Case cases[] = {
        {"no boundary", {}, {}, {{1, 2, 1.5}}},
        {"from an inflow segment", {1}, {}, {{0, 2, 1.5}}},
        {"into an inflow segment", {2}, {}, {{0, 1, -1.5}}},
        {"into an outlet segment", {}, {2}, {{1, 0, 1.5}}},
        {"from an outlet segment", {}, {1}, {{2, 0, -1.5}}},
        {"between inflow segments", {1, 2}, {}, {}},
        {"between outlet segments", {}, {1, 2}, {}},
        {"inflow to outlet", {1}, {2}, {}},
        {"outlet to inflow", {2}, {1}, {}},
        {"inflow and outlet at once counts as inflow", {2}, {2}, {{0, 1, -1.5}}},
    };
    for (const Case& c : cases) {
        CapturedConsole console;
        // One probe touching cell 0 in segment 1 and then cell 1 in segment 2, one face listed 0
        // to 1, and one step carrying 1.5.
        const auto out = inter_segment_flows(boundary_of(c.inflow, c.outlet, 1), segment_table(2),
                                             edge_cell_map({{{0, 1}, {1, 2}}}), face_table({{0, 1}}),
                                             face_flows(1, 1, {1.5f}), standard());
        EXPECT_EQ(rows_of(out.segment_pair_flows), c.rows) << c.what;
        EXPECT_EQ(out.segment_pair_flows.id_names, (std::vector<std::string>{"From", "To"}));
    }
}

TEST(SegmentFlow, BoundarySegmentsLeaveTheSegmentTable)
{
    CapturedConsole console;
    // Of segments 1 to 4, the inflow segment 1 and the outlet segment 3 are reported and dropped
    // from the layer, so only 2 and 4 remain.
    const auto out = inter_segment_flows(boundary_of({1}, {3}, 1), segment_table(4),
                                         edge_cell_map({{{0, 1}, {1, 2}}}), face_table({{0, 1}}),
                                         face_flows(1, 1, {1.0f}), standard());
    EXPECT_EQ(out.inflow_segments, (std::vector<long long>{1}));
    EXPECT_EQ(out.outlet_segments, (std::vector<long long>{3}));
    ASSERT_EQ(out.segment_layer.row_count(), 2u);
    EXPECT_EQ(out.segment_layer.column("Segment").integer(0), 2);
    EXPECT_EQ(out.segment_layer.column("Segment").integer(1), 4);
    // The kept rows are relabelled consecutively from 0.
    EXPECT_EQ(out.segment_layer.labels(), (std::vector<RowLabel>{0, 1}));
}

TEST(SegmentFlow, ProbesCountTheFacesBetweenTheirFirstAndLastCellOnly)
{
    CapturedConsole console;
    // Faces 0-1 (1.0), 1-2 (2.0) and 0-2 (4.0). A probe over cells 0, 1, 2
    // takes face 0-2 alone; one over cells 0 and 1, both in segment 1, gives
    // a row (1, 1); a probe touching one cell gives nothing.
    const auto out = inter_segment_flows(boundary_of({}, {}, 1), segment_table(2),
                                         edge_cell_map({{{0, 1}, {1, 1}, {2, 2}}, {{0, 1}, {1, 1}}, {{2, 2}}}),
                                         face_table({{0, 1}, {1, 2}, {0, 2}}), face_flows(1, 3, {1.0f, 2.0f, 4.0f}),
                                         standard());
    // Only the probe's end cells count. The first probe (0 to 2) picks face 0-2 and gives (1, 2,
    // 4.0), skipping face 1-2's 2.0. The second probe (0 to 1, both in segment 1) gives (1, 1,
    // 1.0).
    EXPECT_EQ(rows_of(out.segment_pair_flows), (std::vector<std::vector<double>>{{1, 1, 1.0}, {1, 2, 4.0}}));
}

TEST(SegmentFlow, TimeAveragingKeepsOneColumnPerStep)
{
    // Steps carry powers of two, so each expected value shows which steps were averaged. With 5
    // steps, columns 0 and 1 hold 2.5, the mean of steps 0 and 2 (1 and 4). Columns 2 and 3 hold
    // 10, the mean of steps 2 and 4. The last column holds 12, the mean of steps 3 and 4. With 6
    // steps the last pair holds 24, the mean of steps 4 and 5. With 2 steps both columns hold 1.5.
    const std::vector<float> q = {1, 2, 4, 8, 16, 32};
    const struct {
        std::size_t steps;
        std::vector<double> flows;
    } cases[] = {
        {1, {1}},
        {2, {1.5, 1.5}},
        {5, {2.5, 2.5, 10, 10, 12}},
        {6, {2.5, 2.5, 10, 10, 24, 24}},
    };
    for (const auto& c : cases) {
        CapturedConsole console;
        const auto out = inter_segment_flows(
            boundary_of({}, {}, c.steps), segment_table(2), edge_cell_map({{{0, 1}, {1, 2}}}), face_table({{0, 1}}),
            face_flows(c.steps, 1, std::vector<float>(q.begin(), q.begin() + c.steps)), standard());
        ASSERT_EQ(out.segment_pair_flows.rows(), 1u);
        // Averaging keeps the step count: there is one label and one column per input step, never
        // one per pair.
        EXPECT_EQ(out.segment_pair_flows.time_labels, SeriesTable::step_labels(c.steps));
        EXPECT_EQ(std::vector<double>(out.segment_pair_flows.row(0), out.segment_pair_flows.row(0) + out.segment_pair_flows.columns()), c.flows)
            << "T = " << c.steps;
    }
}

TEST(SegmentFlow, InternalBoundarySegmentsKeepTheirBoundarySeries)
{
    CapturedConsole console;
    // Chain 1 -> 2 -> 3, one cell each. Segments 1 and 2 are inflow boundary
    // segments with series 10 and 20; segment 2 is internal, so it stays and
    // receives its series plus the flow from segment 1; the row (0, 1) falls.
    BoundarySegments b = boundary_of({1, 2}, {}, 1);
    b.inflow.flows = {10.0f, 20.0f};
    b.internal_boundary_segments = {2};
    const auto out = inter_segment_flows(b, segment_table(3), edge_cell_map({{{0, 1}, {1, 2}}, {{1, 2}, {2, 3}}}),
                                         face_table({{0, 1}, {1, 2}}), face_flows(1, 2, {1.5f, 2.5f}), standard());
    // 21.5 is segment 2's own line series, 20, plus the 1.5 that crosses from segment 1, now filed
    // as coming from outside. Segment 1's series of 10 does not appear in the table.
    EXPECT_EQ(rows_of(out.segment_pair_flows), (std::vector<std::vector<double>>{{0, 2, 21.5}, {2, 3, 2.5}}));
    // The internal segment 2 stays in the layer, so only segment 1 is still reported as an inflow
    // segment.
    EXPECT_EQ(out.inflow_segments, (std::vector<long long>{1}));
    ASSERT_EQ(out.segment_layer.row_count(), 2u);
    EXPECT_EQ(out.segment_layer.column("Segment").integer(0), 2);
}

TEST(SegmentFlow, WithoutInternalSegmentsTheLineSeriesAreNotUsed)
{
    CapturedConsole console;
    BoundarySegments b = boundary_of({1}, {}, 1);
    // A series of 99 that must not reach the output: the inflow row carries the face flow of 1.5
    // alone.
    b.inflow.flows = {99.0f};
    const auto out = inter_segment_flows(b, segment_table(2), edge_cell_map({{{0, 1}, {1, 2}}}),
                                         face_table({{0, 1}}), face_flows(1, 1, {1.5f}), standard());
    EXPECT_EQ(rows_of(out.segment_pair_flows), (std::vector<std::vector<double>>{{0, 2, 1.5}}));
}

// A 2 x 2 mesh through segment mapping: segment 1 holds the west cells 0
// and 3, segment 2 the east cells 1 and 2. The probe in the south row runs
// from cell 0 (segment 1) to cell 1, the one in the north row from cell 2
// (segment 2) to cell 3: the shared edge gives both (1, 2) and (2, 1).
TEST(SegmentFlow, BothDirectionsAlongOneEdgeGiveTheNetExchange)
{
    // An axis-aligned unit-style rectangle, used as a cell or as a WASP column.
    auto box = [](double x0, double y0, double x1, double y1) {
        return make_polygon({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}});
    };
    GeometryTable cells(4);
    cells.add_column(Column::integers("CellIndex", {0, 1, 2, 3}));
    cells.add_column(Column::geometries({box(0, 0, 1, 1), box(1, 0, 2, 1), box(1, 1, 2, 2), box(0, 1, 1, 2)}));
    GeometryTable wasp(2);
    // Two WASP columns, x 0 to 1 and x 1 to 2, each two cells tall, so the west cells 0 and 3 map
    // to segment 1 and the east cells 1 and 2 to segment 2.
    wasp.add_column(Column::geometries({box(0, 0, 1, 2), box(1, 0, 2, 2)}));
    CapturedConsole console;
    const auto mapping = map_segments(cells, wasp);
    ASSERT_TRUE(mapping);

    // Face 0 joins cells 0 and 1 (1.25 eastwards); face 1 joins cells 3 and
    // 2, listed either way round; faces 2 and 3 lie inside the segments.
    const struct {
        std::pair<long long, long long> north;
        float flow;
        double eastward;
    } cases[] = {
        {{3, 2}, 2.5f, 2.5},   // listed west to east: +2.5 eastwards
        {{2, 3}, 2.5f, -2.5},  // listed east to west: 2.5 westwards
    };
    for (const auto& c : cases) {
        // The probes come from the real mapping. Faces 2 and 3 (7.0 and 9.0) join cells of one
        // segment and must not reach the result.
        const auto out = inter_segment_flows(
            boundary_of({}, {}, 1), mapping->segment_layer, mapping->edge_probes,
            face_table({{0, 1}, c.north, {0, 3}, {1, 2}}), face_flows(1, 4, {1.25f, c.flow, 7.0f, 9.0f}), standard());
        // Both probes fold into the single row (1, 2). In the first case it is 1.25 + 2.5 = 3.75;
        // in the second, where the north face is listed east to west, it is 1.25 - 2.5 = -1.25.
        EXPECT_EQ(rows_of(out.segment_pair_flows), (std::vector<std::vector<double>>{{1, 2, 1.25 + c.eastward}}));
    }
}

// A 4 x 3 grid of cells numbered in a scrambled order, in four segments,
// faces listed either way round, irregular flows.
struct GridCase {
    GeometryTable edge_probes;
    FaceTable faces;
    AnyArray flow;
};

// With seed 7 the shuffle, the face orientations and the flows are the same on each run, so the
// standard and chunked results can be compared exactly.
GridCase grid_case(std::size_t steps)
{
    const int nx = 4, ny = 3;
    std::mt19937 random(7);
    std::vector<long long> index(nx * ny);
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<long long>(i);
    std::shuffle(index.begin(), index.end(), random);
    auto cell = [&](int i, int j) { return index[static_cast<std::size_t>(j * nx + i)]; };
    // Quadrants of the 4 x 3 grid: columns i >= 2 add 1 and the top row j = 2 adds 2. This gives
    // segment 1 (south-west), 2 (south-east), 3 (north-west) and 4 (north-east).
    auto segment = [&](int i, int j) { return 1 + (i >= 2 ? 1 : 0) + (j >= 2 ? 2 : 0); };

    std::vector<std::pair<long long, long long>> faces;
    std::vector<std::vector<fixtures::Touch>> probes;
    auto add = [&](int i0, int j0, int i1, int j1) {
        const long long a = cell(i0, j0), b = cell(i1, j1);
        // Each face's listed direction is a coin flip, which consumes one random draw per face
        // before the flows are drawn.
        faces.push_back(random() % 2 ? std::make_pair(a, b) : std::make_pair(b, a));
        if (segment(i0, j0) == segment(i1, j1)) return;
        fixtures::Touch ta{a, segment(i0, j0)}, tb{b, segment(i1, j1)};
        // Only faces that cross segments get a probe. Its touches are ordered by cell number, not
        // by face direction, so many faces run against their probe and must be negated.
        probes.push_back(a < b ? std::vector<fixtures::Touch>{ta, tb} : std::vector<fixtures::Touch>{tb, ta});
    };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            if (i + 1 < nx) add(i, j, i + 1, j);
            if (j + 1 < ny) add(i, j, i, j + 1);
        }
    // Flows of either sign, so the net exchanges can cancel or add.
    std::uniform_real_distribution<float> q(-50.0f, 50.0f);
    std::vector<float> values(steps * faces.size());
    for (float& v : values) v = q(random);
    return {edge_cell_map(probes), face_table(faces), face_flows(steps, faces.size(), values)};
}

TEST(SegmentFlow, ChunkedAndStandardPathsAgree)
{
    const std::size_t steps = 7;
    const GridCase g = grid_case(steps);
    // Segment 1 is inflow and 4 is outlet, so the boundary substitution is exercised on both
    // paths.
    const BoundarySegments b = boundary_of({1}, {4}, steps);
    const GeometryTable segment_layer = segment_table(4);

    CapturedConsole console;
    const auto reference = inter_segment_flows(b, segment_layer, g.edge_probes, g.faces, g.flow, standard());
    ASSERT_GT(reference.segment_pair_flows.rows(), 1u);
    EXPECT_EQ(reference.segment_pair_flows.columns(), steps);
    // With plenty of memory and no forcing, the reference comes from the standard path.
    EXPECT_NE(console.text().find("Using standard flow processing...\n"), std::string::npos);

    const struct {
        FlowStageOptions options;
        const char* lines;
    } cases[] = {
        {{std::uint64_t{1}, false, std::nullopt},
         "Using chunked processing for flow data due to memory constraints...\n"
         "Using temporal chunk size: 100 time steps\n"
         "Processing flow chunk: time steps 0 to 6\n"
         "Combining flow chunks...\n"},
        {{kPlenty, true, std::size_t{3}},
         "Using chunked processing for flow data due to memory constraints...\n"
         "Using temporal chunk size: 3 time steps\n"
         "Processing flow chunk: time steps 0 to 2\n"
         "Processing flow chunk: time steps 3 to 5\n"
         "Processing flow chunk: time steps 6 to 6\n"
         "Combining flow chunks...\n"},
        {{kPlenty, true, std::size_t{1}}, "Using temporal chunk size: 1 time steps\n"},
    };
    for (const auto& c : cases) {
        CapturedConsole chunked_console;
        // Ids and values are compared with EXPECT_EQ, so the chunked sums must match the standard
        // ones bit for bit.
        const auto chunked = inter_segment_flows(b, segment_layer, g.edge_probes, g.faces, g.flow, c.options);
        EXPECT_EQ(chunked.segment_pair_flows.ids, reference.segment_pair_flows.ids);
        EXPECT_EQ(chunked.segment_pair_flows.values, reference.segment_pair_flows.values);
        EXPECT_NE(chunked_console.text().find(c.lines), std::string::npos) << chunked_console.text();
    }
}

// Flows of very different sizes, so that any other order of the sums would
// round differently.
template <typename T>
void expect_columns_sum_as_rows(const FlowPaths& paths, std::size_t steps, std::size_t faces, std::mt19937& random)
{
    // Values of mantissa × 2^e with e in -8..12 differ by up to 20 binary orders of magnitude, so
    // adding them in another order changes the float result.
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-8, 12);
    TypedArray<T> flow;
    flow.shape = {steps, faces};
    for (std::size_t i = 0; i < steps * faces; ++i)
        flow.data.push_back(static_cast<T>(std::ldexp(mantissa(random), exponent(random))));
    // Both outputs start filled with -1 so that an entry left unwritten cannot match by accident.
    std::vector<float> by_rows(paths.rows() * steps, -1.0f);
    add_block_totals(paths, flow.data.data(), faces, steps, 0, steps, by_rows.data());
    const AnyArray held = flow;
    // Three slab sizes, 0, 1 and 4 steps. With 13 steps, 4 leaves a short last slab.
    for (std::size_t slab : {std::size_t(0), std::size_t(1), std::size_t(4)}) {
        std::vector<float> by_columns(by_rows.size(), -1.0f);
        add_column_totals(paths, RowSource(held), by_columns.data(), slab);
        // memcmp compares bits, so even a sign-of-zero difference would fail.
        EXPECT_EQ(0, std::memcmp(by_columns.data(), by_rows.data(), by_rows.size() * sizeof(float)))
            << "slabs of " << slab << " steps";
    }
}

TEST(SegmentFlow, FacesReadOneByOneGiveTheBitsOfTheRows)
{
    // Many faces per pair, in ascending face order as flow_paths makes them.
    std::mt19937 random(11);
    // Each face draws 0..5. Draws 4 and 5 leave the face in no row, so rows hold many faces with
    // gaps between them.
    const std::size_t faces = 300, steps = 13;
    FlowPaths paths;
    paths.From = {1, 1, 2, 3};
    paths.To = {2, 3, 3, 4};
    std::uniform_int_distribution<int> pick(0, 5);
    for (std::size_t f = 0; f < faces; ++f) {
        const int p = pick(random);
        if (p >= 4) continue;
        paths.face.push_back(f);
        paths.row.push_back(static_cast<std::uint32_t>(p));
        // Every third face is negated, so subtraction mixes with addition in each row.
        paths.negate.push_back(static_cast<unsigned char>(f % 3 == 0));
    }
    // Both element types of the flow array are checked against the same row totals.
    expect_columns_sum_as_rows<float>(paths, steps, faces, random);
    expect_columns_sum_as_rows<double>(paths, steps, faces, random);
}

TEST(SegmentFlow, ReportsTheMemoryEstimateAndThePathChosen)
{
    {
        CapturedConsole console;
        inter_segment_flows(boundary_of({}, {}, 1), segment_table(2), edge_cell_map({{{0, 1}, {1, 2}}}),
                            face_table({{0, 1}}), face_flows(1, 1, {1.0f}), {8ull << 30, false, std::nullopt});
        // With 8 GB and one face the estimate rounds to 0.00 GB, and the full sequence of stage
        // messages is pinned down.
        EXPECT_EQ(console.text(),
                  "Processing flow direction with memory optimization...\n"
                  "Processing flow data: 1 time steps, 1 faces\n"
                  "Estimated memory for flow transpose: 0.00 GB\n"
                  "Available memory: 8.00 GB, Required: 0.00 GB\n"
                  "Using standard flow processing...\n"
                  "Removing duplicate flow paths...\n"
                  "Converting to integrated flow with memory optimization...\n");
    }
    {
        // 1000 steps x 1400 faces need 0.0104 GB as doubles, more than 0.7 of
        // 0.012 GB: chunks of trunc(0.012 GB / 2 / (1400 x 8)) = 575 steps.
        const std::size_t steps = 1000, faces = 1400;
        std::vector<std::pair<long long, long long>> cells;
        // Faces join cells 2f and 2f + 1, so only face 0 (cells 0 and 1) lies under the probe. The
        // other 1399 faces make the array large without adding rows.
        for (std::size_t f = 0; f < faces; ++f) cells.emplace_back(2 * f, 2 * f + 1);
        std::vector<float> flow(steps * faces, 0.0f);
        CapturedConsole console;
        inter_segment_flows(boundary_of({}, {}, steps), segment_table(2), edge_cell_map({{{0, 1}, {1, 2}}}),
                            face_table(cells), face_flows(steps, faces, std::move(flow)),
                            {std::uint64_t{12884902}, false, std::nullopt});
        // 575-step chunks split the 1000 steps into 0..574 and a shorter 425-step chunk, 575..999.
        EXPECT_EQ(console.text(),
                  "Processing flow direction with memory optimization...\n"
                  "Processing flow data: 1000 time steps, 1400 faces\n"
                  "Estimated memory for flow transpose: 0.01 GB\n"
                  "Available memory: 0.01 GB, Required: 0.01 GB\n"
                  "Using chunked processing for flow data due to memory constraints...\n"
                  "Using temporal chunk size: 575 time steps\n"
                  "Processing flow chunk: time steps 0 to 574\n"
                  "Processing flow chunk: time steps 575 to 999\n"
                  "Combining flow chunks...\n"
                  "Removing duplicate flow paths...\n"
                  "Converting to integrated flow with memory optimization...\n");
    }
}

TEST(SegmentFlow, FailsWithoutAnyFlowBetweenSegmentsOrWithInconsistentInputs)
{
    CapturedConsole console;
    const GeometryTable segment_layer = segment_table(2);
    const GeometryTable pair = edge_cell_map({{{0, 1}, {1, 2}}});
    // Passes only if inter_segment_flows throws Error and its message contains `text`. Returning
    // normally is recorded as a failure.
    auto fails_with = [&](const BoundarySegments& b, const GeometryTable& cdmap, const FaceTable& faces,
                          const AnyArray& flow, const std::string& text) {
        try {
            inter_segment_flows(b, segment_layer, cdmap, faces, flow, standard());
            ADD_FAILURE() << "no error for " << text;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    };
    // The boundary input has no boundary segments, so these cases fail on the mesh inputs alone.
    const BoundarySegments none = boundary_of({}, {}, 1);
    // Only outer edges: no probe touches two segment cells.
    fails_with(none, edge_cell_map({{{0, 1}}, {{1, 2}}, {}}), face_table({{0, 1}}), face_flows(1, 1, {1.0f}),
               "edge probe");
    // A probe pair with no face between its cells.
    fails_with(none, pair, face_table({{0, 2}}), face_flows(1, 1, {1.0f}), "Faces Cell Indexes");
    // Flows for another number of faces.
    fails_with(none, pair, face_table({{0, 1}}), face_flows(1, 2, {1.0f, 2.0f}), "Faces Cell Indexes");

    BoundarySegments internal_only = boundary_of({}, {}, 1);
    internal_only.internal_boundary_segments = {1};
    // An internal boundary segment with no inflow segments listed is rejected.
    fails_with(internal_only, pair, face_table({{0, 1}}), face_flows(1, 1, {1.0f}), "no inflow boundary segment");

    BoundarySegments short_series = boundary_of({1}, {}, 2);
    short_series.internal_boundary_segments = {1};
    // The line series holds 2 steps while the face flows hold 1, and the message names the line
    // and its step count.
    fails_with(short_series, pair, face_table({{0, 1}}), face_flows(1, 1, {1.0f}), "\"Upstream\" hold 2 time steps");
}

}  // namespace
}  // namespace vantrel
