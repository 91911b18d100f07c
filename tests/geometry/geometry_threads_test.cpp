/*
 * Checks that the geometry pipeline of reproject, centroid, spatial index, dissolve, split and
 * join gives the same output when four threads run it at once, each on its own copy of the input
 * table. A single-threaded run first gives the expected values, and each thread's result must
 * equal them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "tests/geometry/geometry_fixtures.h"
#include "geometry/reproject.h"
#include "geometry/spatial_ops.h"

namespace vantrel {
namespace {

using fixtures::box;

// The work a run does on its copy of the window's tables.
std::vector<std::int64_t> run_on(const GeometryTable& cells, const std::string& target_crs)
{
    const GeometryTable moved = reproject(cells, target_crs);
    std::vector<Geometry> centres;
    for (const Geometry& g : moved.geometry()) centres.push_back(centroid(g));
    // Points keeps every column of the reprojected cells, so the join's right side carries
    // CellIndex, read back as CellIndex_right.
    GeometryTable points = moved;
    points.set_geometry(centres);
    const SpatialIndex index(points);
    const GeometryTable segments = split_multipart(dissolve(moved, "FID"));
    const GeometryTable joined = spatial_join(segments, points, index, JoinKind::Inner, Predicate::Contains);
    return joined.column("CellIndex_right").integer_values();
}

TEST(GeometryThreads, CopiesGiveTheSameResultsOnSeveralThreadsAtOnce)
{
    std::vector<Geometry> squares;
    std::vector<std::int64_t> index;
    std::vector<std::int64_t> fid;
    for (int i = 0; i < 30; ++i) {
        for (int j = 0; j < 30; ++j) {
            squares.push_back(box(600000 + 10 * i, 3900000 + 10 * j, 600010 + 10 * i, 3900010 + 10 * j));
            index.push_back(static_cast<std::int64_t>(index.size()));
            // Each ten-by-ten block of cells shares one FID, giving nine groups numbered 0 to 8;
            // for example, cell i = 15, j = 25 gets 1 + 3 * 2 = 7.
            fid.push_back(i / 10 + 3 * (j / 10));
        }
    }
    GeometryTable cells = fixtures::table_of(squares);
    cells.add_column(Column::integers("CellIndex", index));
    cells.add_column(Column::integers("FID", fid));
    cells.set_crs(fixtures::wkt_of("EPSG:32617"));
    const std::string target = fixtures::wkt_of("EPSG:32618");

    const std::vector<std::int64_t> expected = run_on(cells, target);
    // Each centre lies inside exactly one dissolved block, so the join yields one row per cell:
    // 900.
    ASSERT_EQ(expected.size(), squares.size());
    std::vector<std::vector<std::int64_t>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        // Exceptions are caught and reported through ADD_FAILURE, because one escaping a
        // std::thread function would call std::terminate.
        threads.emplace_back([&result, copy = cells, &target] {
            try {
                result = run_on(copy, target);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace vantrel
