/*
 * Tests geometry construction, area, centroid, bounds, boundary_coordinates and buffer on small
 * shapes whose values are traced by hand. Two shared shapes, a square with a hole and a C shape
 * whose centroid falls outside it, give cases where holes and concavity change the answer. One
 * test requires centroid to equal GEOS's own centroid exactly, over seeded random mesh cells and
 * edge cases, using a helper that calls GEOS through the thread's context.
 */
#include "geometry/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/geometry/geometry_fixtures.h"
#include "support/error.h"
#include "geometry/geos_support.h"

namespace vantrel {
namespace {

using fixtures::box;
using fixtures::point;

Geometry square_with_hole()
{
    // Outer 4x4 ring (area 16) with a 1x1 hole from (1,1) to (2,2), leaving area 15.
    return make_polygon({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}});
}

// A C shape: the 3x3 square without [1,3]x[1,2]; its centroid lies in the gap.
Geometry c_shape()
{
    // Area 9 - 2 = 7; centroid x = (9*1.5 - 2*2)/7 = 9.5/7, about 1.36, and y = 1.5.
    return make_polygon({{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 2}, {3, 2}, {3, 3}, {0, 3}}});
}

TEST(GeometryBuild, PolygonRingsAreClosedAndMultiPolygonsSplitBackIntoTheirParts)
{
    // Three open points get a fourth equal to the first, and an explicitly closed ring builds an
    // equal geometry.
    const Geometry open = make_polygon({{{0, 0}, {1, 0}, {1, 1}}});
    ASSERT_EQ(open.coords().size(), 4u);
    EXPECT_EQ(open.coords().front(), open.coords().back());
    EXPECT_EQ(make_polygon({{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}), open);

    // A multi-polygon of two polygons splits back into equal parts; a lone polygon splits into
    // itself.
    const Geometry multi = make_multi_polygon({square_with_hole(), box(5, 5, 6, 6)});
    EXPECT_EQ(multi.part_count(), 2u);
    const std::vector<Geometry> split = parts(multi);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0], square_with_hole());
    EXPECT_EQ(split[1], box(5, 5, 6, 6));
    EXPECT_EQ(parts(box(0, 0, 1, 1)), std::vector<Geometry>{box(0, 0, 1, 1)});

    // A ring closed after three coordinates, a one-point line and a multi-polygon of a point all
    // throw.
    EXPECT_THROW(make_polygon({{{0, 0}, {1, 0}, {0, 0}}}), Error);
    EXPECT_THROW(make_line({{0, 0}}), Error);
    EXPECT_THROW(make_multi_polygon({point(0, 0)}), Error);
}

TEST(GeometryMeasures, AreaSubtractsHolesAndIsNeverNegative)
{
    // Clockwise 3x2 ring, whose area must still come out as +6.
    const Geometry clockwise = make_polygon({{{0, 0}, {0, 2}, {3, 2}, {3, 0}}});
    const struct {
        const char* name;
        Geometry g;
        double area;
    } cases[] = {
        {"unit square", box(0, 0, 1, 1), 1.0},
        {"clockwise ring", clockwise, 6.0},
        {"square with hole", square_with_hole(), 15.0},
        {"C shape", c_shape(), 7.0},
        {"multi-polygon", make_multi_polygon({box(0, 0, 1, 1), box(2, 0, 4, 1)}), 3.0},
        {"point", point(1, 1), 0.0},
        {"line", make_line({{0, 0}, {1, 1}}), 0.0},
        {"empty", Geometry{}, 0.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(area(c.g), c.area) << c.name;
}

TEST(GeometryMeasures, CentroidIsAreaWeightedForPolygonsAndTheMidpointForLines)
{
    // L shape: a 2x1 box centred (1, 0.5) plus a 1x1 box centred (0.5, 1.5), area 3, giving 2.5/3
    // on both axes; the holed square gives (16*2 - 1*1.5)/15 = 30.5/15.
    const struct {
        const char* name;
        Geometry g;
        double x;
        double y;
    } cases[] = {
        {"rectangle", box(0, 0, 4, 2), 2.0, 1.0},
        {"L shape", make_polygon({{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}), 2.5 / 3, 2.5 / 3},
        {"C shape, outside itself", c_shape(), 9.5 / 7, 1.5},
        {"square with hole", square_with_hole(), 30.5 / 15, 30.5 / 15},
        {"two-point line", make_line({{1, 2}, {5, -2}}), 3.0, 0.0},
        {"point", point(7, 8), 7.0, 8.0},
    };
    for (const auto& c : cases) {
        const Geometry p = centroid(c.g);
        ASSERT_EQ(p.type(), GeometryType::Point) << c.name;
        EXPECT_NEAR(p.coords()[0].x, c.x, 1e-12) << c.name;
        EXPECT_NEAR(p.coords()[0].y, c.y, 1e-12) << c.name;
    }
    // An empty geometry gives an empty centroid rather than a point.
    EXPECT_TRUE(centroid(Geometry{}).empty());
}

// GEOS's own centroid of g.
Coord geos_centroid(const Geometry& g)
{
    // Converts g with the thread's GEOS context, takes the centroid into a GeometryPtr whose
    // deleter frees it, and reads its X and Y.
    const geos::Context& context = geos::thread_context();
    const geos::GeometryPtr subject = geos::to_geos(context, g);
    const geos::GeometryPtr point(GEOSGetCentroid_r(context.handle(), subject.get()), geos::GeometryDeleter{context.handle()});
    Coord c;
    GEOSGeomGetX_r(context.handle(), point.get(), &c.x);
    GEOSGeomGetY_r(context.handle(), point.get(), &c.y);
    return c;
}

// Cell centroids place cells in segments, so they must be GEOS's to the bit,
// however they are computed: cells of a mesh far from the origin in either
// direction, many-sided and concave rings, rings of no area, holes, parts.
TEST(GeometryMeasures, CentroidIsGeosCentroidToTheBit)
{
    // The fixed seed 17 makes the jittered cells the same on every run.
    std::mt19937 random(17);
    std::uniform_real_distribution<double> shift(-3.0, 3.0);
    std::vector<Geometry> mesh_cells;
    for (int i = 0; i < 200; ++i) {
        // 200 cells on a 20 by 10 grid of 20-unit spacing far from the origin; each ring has 3 to
        // 8 vertices at radius 10, each coordinate jittered by up to 3.
        const double x = 512345.678 + 20.0 * (i % 20), y = 4234567.891 + 20.0 * (i / 20);
        std::vector<Coord> ring;
        const int sides = 3 + i % 6;
        for (int k = 0; k < sides; ++k) {
            const double angle = -2.0 * M_PI * k / sides;  // clockwise, as shapefiles store cells
            ring.push_back({x + 10.0 * std::cos(angle) + shift(random), y + 10.0 * std::sin(angle) + shift(random)});
        }
        // Every third ring is reversed to counter-clockwise so both orientations are tested.
        if (i % 3 == 0) std::reverse(ring.begin(), ring.end());
        mesh_cells.push_back(make_polygon({ring}));
    }
    const struct {
        const char* name;
        std::vector<Geometry> shapes;
    } cases[] = {
        {"mesh cells in map coordinates, both orientations", mesh_cells},
        {"concave rings", {c_shape(), make_polygon({{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}})}},
        {"small cells far out", {box(-7.1e6, 3.3e6, -7.1e6 + 0.3, 3.3e6 + 0.7), box(1e-9, 1e-9, 3e-9, 2e-9)}},
        {"rings of no area", {make_polygon({{{0, 0}, {1, 1}, {2, 2}, {0, 0}}}), make_polygon({{{5, 5}, {6, 5}, {5, 5}, {6, 5}}})}},
        {"holes and parts", {square_with_hole(), make_multi_polygon({box(0, 0, 1, 1), box(2, 0, 4, 1)})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < c.shapes.size(); ++i) {
            const Geometry p = centroid(c.shapes[i]);
            const Coord expected = geos_centroid(c.shapes[i]);
            ASSERT_EQ(p.type(), GeometryType::Point) << i;
            // EXPECT_EQ rather than EXPECT_NEAR: the coordinates must match exactly.
            EXPECT_EQ(p.coords()[0].x, expected.x) << i;
            EXPECT_EQ(p.coords()[0].y, expected.y) << i;
        }
    }
}

TEST(GeometryMeasures, BoundsCoverAllVertices)
{
    // Extremes come from different parts: x runs from -1 to 6, y from -5 to 3.
    const Bounds b = bounds(make_multi_polygon({box(-1, 2, 0, 3), box(4, -5, 6, 0)}));
    EXPECT_EQ(b.minx, -1.0);
    EXPECT_EQ(b.miny, -5.0);
    EXPECT_EQ(b.maxx, 6.0);
    EXPECT_EQ(b.maxy, 3.0);
    // An empty geometry gives NaN bounds.
    EXPECT_TRUE(std::isnan(bounds(Geometry{}).minx));
}

TEST(BoundaryCoordinates, SquareGivesItsClosedRing)
{
    // The ring comes back as built, plus the closing coordinate.
    const std::vector<Coord> ring = boundary_coordinates(box(0, 0, 1, 1));
    const std::vector<Coord> expected = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    EXPECT_EQ(ring, expected);
}

TEST(BoundaryCoordinates, MultiPartBoundariesHaveNoSingleSequence)
{
    // A polygon with a hole and a two-part multi-polygon both lack a single ring, and the error
    // text must contain both phrases.
    for (const Geometry& g : {square_with_hole(), make_multi_polygon({box(0, 0, 1, 1), box(2, 2, 3, 3)})}) {
        try {
            boundary_coordinates(g);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("multi-part geometry"), std::string::npos) << text;
            EXPECT_NE(text.find("no single coordinate sequence"), std::string::npos) << text;
        }
    }
    // A point throws as well.
    EXPECT_THROW(boundary_coordinates(point(0, 0)), Error);
}

TEST(Buffer, SixtyFourVerticesOnTheCircleStartingAtAngleZero)
{
    const double r = 0.1;
    const Coord centre{1000.5, -20.25};
    // The buffered point must be a one-ring polygon of 64 vertices plus the closing one, vertex k
    // at angle k*pi/32, so vertices 0, 16 and 32 land exactly at angles 0, pi/2 and pi.
    const Geometry disk = buffer(make_point(centre), r);
    ASSERT_EQ(disk.type(), GeometryType::Polygon);
    ASSERT_EQ(disk.ring_count(), 1u);
    ASSERT_EQ(disk.coords().size(), 65u);
    EXPECT_EQ(disk.coords().front(), disk.coords().back());
    EXPECT_EQ(disk.coords()[0], (Coord{centre.x + r, centre.y}));
    EXPECT_EQ(disk.coords()[16], (Coord{centre.x, centre.y + r}));
    EXPECT_EQ(disk.coords()[32], (Coord{centre.x - r, centre.y}));
    const double step = std::acos(-1.0) / 32;
    for (std::size_t k = 0; k < 64; ++k) {
        const double dx = disk.coords()[k].x - centre.x;
        const double dy = disk.coords()[k].y - centre.y;
        EXPECT_NEAR(std::hypot(dx, dy), r, 1e-12) << k;
        double angle = std::atan2(dy, dx);
        // atan2 returns angles in (-pi, pi]; shifting negatives by 2 pi puts vertex k at k*step
        // within [0, 2 pi).
        if (angle < -1e-9) angle += 2 * std::acos(-1.0);
        EXPECT_NEAR(angle, static_cast<double>(k) * step, 1e-9) << k;
    }
    // A regular 64-gon inscribed in the circle: (64 / 2) r^2 sin(2 pi / 64).
    EXPECT_NEAR(area(disk), 32 * r * r * std::sin(step), 1e-12);
}

TEST(Buffer, RejectsANonPointCentreAndANonPositiveRadius)
{
    // A polygon as centre, radius 0 and radius -1 all throw.
    EXPECT_THROW(buffer(box(0, 0, 1, 1), 0.1), Error);
    EXPECT_THROW(buffer(point(0, 0), 0.0), Error);
    EXPECT_THROW(buffer(point(0, 0), -1.0), Error);
}

}  // namespace
}  // namespace vantrel
