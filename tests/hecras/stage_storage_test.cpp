// Cell volumes from stage-storage tables, for plans without "Cell Volume".
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hecras/stage_storage.h"
#include "support/error.h"

namespace vantrel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(StageStorage, VolumeBelowInsideAndAboveATable)
{
    // Elevations 10, 11, 13 hold 0, 4, 20; the cell's area is 12.
    const double e[] = {10, 11, 13};
    const double v[] = {0, 4, 20};
    const struct {
        double z, expected;
    } cases[] = {
        {9.0, 0.0},          // below the first elevation
        {10.0, 0.0},         // at it
        {10.5, 2.0},         // halfway to the second row
        {11.0, 4.0},         // on a row
        {12.5, 16.0},        // 4 + 16 * 1.5 / 2
        {13.0, 20.0},        // the last row
        {14.5, 38.0},        // 20 + 12 * 1.5
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(stage_storage_volume(c.z, e, v, 3, 12.0), c.expected) << c.z;
    EXPECT_TRUE(std::isnan(stage_storage_volume(kNaN, e, v, 3, 12.0)));
}

TEST(StageStorage, OnePointAndEmptyTables)
{
    const double e[] = {5.0};
    const double v[] = {3.0};
    EXPECT_DOUBLE_EQ(stage_storage_volume(4.0, e, v, 1, 2.0), 0.0);
    EXPECT_DOUBLE_EQ(stage_storage_volume(5.0, e, v, 1, 2.0), 0.0);
    EXPECT_DOUBLE_EQ(stage_storage_volume(6.5, e, v, 1, 2.0), 6.0);  // 3 + 2 * 1.5
    EXPECT_DOUBLE_EQ(stage_storage_volume(6.5, e, v, 0, 2.0), 0.0);
    EXPECT_TRUE(std::isnan(stage_storage_volume(kNaN, e, v, 1, 2.0)));
}

TEST(StageStorage, EveryStepAndCellWithGhostCellsAtZeroInThePlansType)
{
    // Cells 0 and 1 are real (tables rows 0-1 and 2), cell 2 a ghost cell.
    StageStorageTables tables;
    tables.first = {0, 2, 3};
    tables.count = {2, 1, 0};
    tables.elevation = {1.0, 2.0, 0.5};
    tables.volume = {0.0, 10.0, 1.0};
    const std::vector<double> area = {10.0, 4.0, -1e-13};
    const float ws[] = {1.5f, 0.25f, 9.0f,  // step 0
                        3.1f, 1.0f, NAN};   // step 1
    const std::vector<float> volumes = stage_storage_volumes(ws, 2, 3, tables, area, 2);
    ASSERT_EQ(volumes.size(), 6u);
    EXPECT_FLOAT_EQ(volumes[0], 5.0f);
    EXPECT_FLOAT_EQ(volumes[1], 0.0f);
    EXPECT_EQ(volumes[2], 0.0f);
    // Computed in double from the float surface, rounded once.
    EXPECT_EQ(volumes[3], static_cast<float>(10.0 + 10.0 * (static_cast<double>(3.1f) - 2.0)));
    EXPECT_FLOAT_EQ(volumes[4], 3.0f);  // 1 + 4 * 0.5
    EXPECT_EQ(volumes[5], 0.0f);        // a ghost cell, whatever its surface

    const double nan_ws[] = {kNaN, 1.0, 1.0};
    EXPECT_TRUE(std::isnan(stage_storage_volumes(nan_ws, 1, 3, tables, area, 2)[0]));

    tables.count = {2, 5, 0};  // runs past the rows
    EXPECT_THROW(stage_storage_volumes(ws, 2, 3, tables, area, 2), Error);
}

}  // namespace
}  // namespace vantrel
