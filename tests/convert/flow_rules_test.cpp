// The rules of the flow stage as tables: averaging pairs, orientation of
// marked pairs, and the probe pairs taken from the edge-cell map.
#include <gtest/gtest.h>

#include "tests/convert/flow_fixtures.h"
#include "support/error.h"
#include "convert/flow_paths.h"
#include "convert/flow_rules.h"

namespace vantrel {
namespace {

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

TEST(AveragingPairs, GiveOneColumnPerStepForOddAndEvenCounts)
{
    const struct {
        std::size_t steps;
        Pairs pairs;
    } cases[] = {
        {1, {{0, 0}}},
        {2, {{0, 1}, {0, 1}}},
        {3, {{0, 2}, {0, 2}, {1, 2}}},
        {4, {{0, 2}, {0, 2}, {2, 3}, {2, 3}}},
        {5, {{0, 2}, {0, 2}, {2, 4}, {2, 4}, {3, 4}}},
        {6, {{0, 2}, {0, 2}, {2, 4}, {2, 4}, {4, 5}, {4, 5}}},
    };
    for (const auto& c : cases) EXPECT_EQ(averaging_pairs(c.steps), c.pairs) << "T = " << c.steps;
    EXPECT_TRUE(averaging_pairs(0).empty());
}

TEST(OrientMarkedPair, FollowsTheTableOfMarkedPairs)
{
    struct Case {
        std::int32_t from, to;
        bool kept;
        std::int32_t out_from, out_to;
        bool negate;
    };
    const Case cases[] = {
        {7, 0, true, 0, 7, true},     // into an inflow boundary: reversed
        {0, 7, true, 0, 7, false},    // from an inflow boundary
        {-1, 7, true, 7, 0, true},    // from an outlet boundary: reversed
        {7, -1, true, 7, 0, false},   // into an outlet boundary
        {3, 5, true, 3, 5, false},    // between segments
        {5, 3, true, 5, 3, false},
        {4, 4, true, 4, 4, false},    // within one segment
        {0, 0, false, 0, 0, false},
        {-1, -1, false, 0, 0, false},
        {0, -1, false, 0, 0, false},
        {-1, 0, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        const auto p = orient_marked_pair(c.from, c.to);
        SCOPED_TRACE("(" + std::to_string(c.from) + ", " + std::to_string(c.to) + ")");
        ASSERT_EQ(p.has_value(), c.kept);
        if (!p) continue;
        EXPECT_EQ(p->From, c.out_from);
        EXPECT_EQ(p->To, c.out_to);
        EXPECT_EQ(p->negate, c.negate);
    }
}

TEST(ProbePairs, JoinTheFirstAndLastTouchedCellOfProbesWithTwoSegmentCells)
{
    using fixtures::edge_cell_map;
    const auto pairs = probe_pairs(edge_cell_map({
        {{3, 1}, {4, 2}},          // 1: an ordinary shared face
        {{5, 2}},                  // 2: an outer edge, one cell
        {},                        // 3: touches no mapped cell
        {{6, 1}, {7, 1}, {9, 3}},  // 4: three cells: the middle one is ignored
        {{8, 2}, {10, 2}},         // 5: both cells in one segment
    }));
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(std::vector<long long>({pairs[0].first_cell, pairs[0].second_cell, pairs[0].From, pairs[0].To}),
              std::vector<long long>({3, 4, 1, 2}));
    EXPECT_EQ(std::vector<long long>({pairs[1].first_cell, pairs[1].second_cell, pairs[1].From, pairs[1].To}),
              std::vector<long long>({6, 9, 1, 3}));
    EXPECT_EQ(std::vector<long long>({pairs[2].first_cell, pairs[2].second_cell, pairs[2].From, pairs[2].To}),
              std::vector<long long>({8, 10, 2, 2}));
}

TEST(ProbePairs, NeedTheEdgeCellMapColumns)
{
    GeometryTable no_objectid = fixtures::edge_cell_map({{{1, 1}, {2, 2}}});
    no_objectid.drop_column("OBJECTID");
    EXPECT_THROW(probe_pairs(no_objectid), Error);
}

TEST(FlowPaths, CountEachFaceOncePerSegmentPairWithItsDirection)
{
    // Two probes over the same two cells, and a face listed from the higher
    // cell: counted once, negated. A probe pair across no face adds no row.
    const auto paths = flow_paths({{0, 1, 1, 2}, {0, 1, 1, 2}, {2, 3, 2, 3}, {4, 5, 3, 4}},
                                  fixtures::face_table({{1, 0}, {2, 3}, {3, 9}}));
    EXPECT_EQ(paths.From, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(paths.To, (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(paths.face, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(paths.row, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(paths.negate, (std::vector<unsigned char>{1, 0}));
}

}  // namespace
}  // namespace vantrel
