// Cell preparation, segment volume/depth and segment velocity on tiny
// hand-made arrays whose results can be worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "convert/cell_arrays.h"
#include "convert/cell_velocity.h"
#include "convert/depth_volume.h"
#include "support/error.h"

namespace vantrel {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(CellArea, RoundsToTwoDecimalsHalfToEvenThenClearsNonPositive)
{
    const double in[] = {10.0, 0.004, -3.0, std::nan(""), 1.005, 0.125, 0.135, 2.344999};
    const double expected[] = {10.0, 0.0, 0.0, 0.0, 1.0, 0.12, 0.14, 2.34};
    const auto out = prepare_cell_area(in, std::size(in));
    for (std::size_t i = 0; i < std::size(in); ++i) EXPECT_DOUBLE_EQ(out[i], expected[i]) << i;

    // Tiny negative ghost-cell areas of real plans become 0, not -0.0.
    const float ghost[] = {-1.1e-13f};
    EXPECT_FALSE(std::signbit(prepare_cell_area(ghost, 1)[0]));
}

TEST(CellDepth, IsTheAbsoluteDifferenceWithMissingAsOneCentimetre)
{
    // Two steps, three cells.
    const float ws[] = {5.0f, 0.8f, kNaN, 6.5f, 1.0f, 3.0f};
    const float bed[] = {4.0f, 1.0f, 2.0f};
    const auto d = prepare_cell_depth(ws, 2, 3, bed);
    EXPECT_FLOAT_EQ(d[0], 1.0f);
    EXPECT_FLOAT_EQ(d[1], 0.2f);  // surface below the bed still gives a positive depth
    EXPECT_FLOAT_EQ(d[2], 0.01f);
    EXPECT_FLOAT_EQ(d[3], 2.5f);
    EXPECT_FLOAT_EQ(d[5], 1.0f);

    const float nan_bed[] = {kNaN};
    const float one[] = {3.0f};
    EXPECT_FLOAT_EQ(prepare_cell_depth(one, 1, 1, nan_bed)[0], 0.01f);
}

TEST(DepthVolume, SumsVolumesAndWeightsDepthsByArea)
{
    // Cells 0..4; segment 7 = cells 1, 2, 3 (areas 10, 20, 30, depths 1, 2, 3);
    // segment 2 = cells 0 and 4, both without area; cell 3 also in segment 2.
    const std::vector<float> area = {0.0f, 10.0f, 20.0f, 30.0f, 0.0f};
    const float volume[] = {1, 10, 20, 30, 5,    // step 0
                            2, 11, 21, 31, 6};   // step 1
    const float depth[] = {9, 1, 2, 3, 9,
                           9, 2, 2, 2, 9};
    SegmentCells dsc;
    dsc.Segment = {7, 7, 7, 2, 2};
    dsc.CellIndex = {1, 2, 3, 0, 4};
    const auto r = compute_depth_volume(volume, depth, 2, 5, dsc, area);

    ASSERT_EQ(r.segment_volumes.rows(), 2u);
    EXPECT_EQ(r.segment_volumes.ids[0], (std::vector<double>{2, 7}));  // ascending, whatever segment_cells's order
    EXPECT_EQ(r.segment_volumes.time_labels, (std::vector<std::string>{"0", "1"}));
    EXPECT_DOUBLE_EQ(r.segment_volumes.at(0, 0), 6.0);
    EXPECT_DOUBLE_EQ(r.segment_volumes.at(1, 0), 60.0);
    EXPECT_DOUBLE_EQ(r.segment_volumes.at(1, 1), 63.0);
    // (10 + 40 + 90) / 60 in single precision.
    EXPECT_DOUBLE_EQ(r.segment_depths.at(1, 0), static_cast<double>(140.0f / 60.0f));
    EXPECT_DOUBLE_EQ(r.segment_depths.at(1, 1), 2.0);
    // A segment whose cells have no area has a missing depth at every step.
    EXPECT_TRUE(std::isnan(r.segment_depths.at(0, 0)));
    EXPECT_TRUE(std::isnan(r.segment_depths.at(0, 1)));
}

TEST(DepthVolume, ACellIndexOutsideThePlanArraysIsAnError)
{
    const std::vector<float> area = {1.0f};
    const float v[] = {1.0f};
    SegmentCells dsc;
    dsc.Segment = {1};
    dsc.CellIndex = {3};
    EXPECT_THROW(compute_depth_volume(v, v, 1, 1, dsc, area), Error);
}

TEST(FaceTable, ListsFacesInOrder)
{
    const int cells[] = {0, 1, 1, 2, 2, 5};
    const auto t = face_table_from(cells, 3);
    EXPECT_EQ(t.face, (std::vector<long long>{0, 1, 2}));
    EXPECT_EQ(t.first_cell, (std::vector<long long>{0, 1, 2}));
    EXPECT_EQ(t.second_cell, (std::vector<long long>{1, 2, 5}));
}

// Cell 0 has four faces with speeds 1, 2, 3, -6 -> speed 3; cell 1 (area 30)
// has one face with speed 1 in step 0; cell 2 is interior to segment 1.
struct VelocityFixture {
    //                    c0-c1 c0-c3 c0-c4 c0-c5 c2-c3
    std::vector<int> faces = {0, 1, 0, 3, 4, 0, 0, 5, 2, 3};
    std::vector<float> fvel = {1, 2, 3, -6, 50,
                               2, 2, 2, 2, 70};
    std::vector<float> area = {10, 30, 5, 0, 0, 0};
};

TEST(segment_velocities, WeightsEdgeCellSpeedsByAreaAndProbeCount)
{
    VelocityFixture f;
    const auto fc = face_table_from(f.faces.data(), 5);
    struct Case {
        std::vector<std::optional<long long>> cells;
        double expected_step0;
    } cases[] = {
        // speeds 3 (area 10) and 1 (area 30): (30 + 30) / 40
        {{0, 1}, (30.0 + 30.0) / 40.0},
        // cell 1 touched by two probes: (30 + 30 + 30) / 70
        {{0, 1, 1}, static_cast<double>(90.0f / 70.0f)},
        // a probe touching nothing and a cell without area take no part
        {{std::nullopt, 0, 3}, 3.0},
    };
    for (const auto& c : cases) {
        EdgeCells cd;
        cd.CellIndex = c.cells;
        for (const auto& cell : c.cells) cd.Segment.push_back(cell ? std::optional<long long>(1) : std::nullopt);
        const auto v = compute_segment_velocity(f.fvel.data(), 2, 5, fc, f.area, cd);
        ASSERT_EQ(v.rows(), 1u);
        EXPECT_DOUBLE_EQ(v.at(0, 0), c.expected_step0);
    }
}

TEST(segment_velocities, InteriorCellsAndAreaLessSegmentsDoNotCount)
{
    VelocityFixture f;
    const auto fc = face_table_from(f.faces.data(), 5);
    EdgeCells cd;
    cd.CellIndex = {0, 1, 3};
    cd.Segment = {1, 1, 2};  // segment 2's only cell has no area
    const auto before = compute_segment_velocity(f.fvel.data(), 2, 5, fc, f.area, cd);
    f.fvel[4] = 500;  // the interior cell 2's face
    const auto after = compute_segment_velocity(f.fvel.data(), 2, 5, fc, f.area, cd);
    ASSERT_EQ(before.rows(), 1u);
    EXPECT_EQ(before.ids[0], std::vector<double>{1});
    EXPECT_EQ(before.values, after.values);
    EXPECT_DOUBLE_EQ(before.at(0, 1), 2.0);
}

}  // namespace
}  // namespace vantrel
