/*
 * Tests reproject on known UTM points in both directions, on a round trip of a polygon with a hole
 * plus an empty geometry, and on tables or targets whose CRS is unset or unreadable. Each CRS
 * comes from fixtures::wkt_of, and the checks read the first coordinate of the first row.
 */
#include "geometry/reproject.h"

#include <gtest/gtest.h>

#include "tests/geometry/geometry_fixtures.h"
#include "support/error.h"

namespace vantrel {
namespace {

using fixtures::point;
using fixtures::wkt_of;

// On the central meridian of UTM zone 17N (81 W) easting is 500 000 m and
// northing is 0.9996 times the WGS84 meridian arc: 4 984 944.378 m at 45 N.
TEST(Reproject, KnownPointsBothWaysWithLongitudeAsX)
{
    const std::string utm = wkt_of("EPSG:32617");
    const std::string lonlat = wkt_of("EPSG:4326");
    ASSERT_FALSE(utm.empty());
    ASSERT_FALSE(lonlat.empty());
    const struct {
        double lon;
        double lat;
        double easting;
        double northing;
    } cases[] = {
        {-81.0, 0.0, 500000.0, 0.0},
        {-81.0, 45.0, 500000.0, 4982950.400},
    };
    for (const auto& c : cases) {
        GeometryTable geographic = fixtures::table_of({point(c.lon, c.lat)});
        geographic.set_crs(lonlat);
        // The forward check allows 1e-3 m and the inverse allows 1e-8 degrees, which is about a
        // millimetre of latitude on the ground.
        const Coord projected = reproject(geographic, utm).geometry()[0].coords()[0];
        EXPECT_NEAR(projected.x, c.easting, 1e-3) << c.lat;
        EXPECT_NEAR(projected.y, c.northing, 1e-3) << c.lat;

        GeometryTable metric = fixtures::table_of({point(c.easting, c.northing)});
        metric.set_crs(utm);
        const Coord back = reproject(metric, lonlat).geometry()[0].coords()[0];
        EXPECT_NEAR(back.x, c.lon, 1e-8) << c.lat;
        EXPECT_NEAR(back.y, c.lat, 1e-8) << c.lat;
    }
}

TEST(Reproject, RoundTripRestoresCoordinatesAndKeepsEverythingElse)
{
    const std::string utm = wkt_of("EPSG:32617");
    // Labels 4 and 2 are out of order, so the round trip must keep row labels as given rather than
    // renumber them.
    GeometryTable cells(std::vector<RowLabel>{4, 2});
    cells.add_column(Column::integers("CellIndex", {0, 1}));
    cells.add_column(Column::geometries(
        {make_polygon({{{612000.5, 3950000.25}, {612100, 3950000}, {612100, 3950100}, {612000, 3950100}},
                       {{612010, 3950010}, {612010, 3950020}, {612020, 3950020}}}),
         Geometry{}}));
    // The second row is an empty geometry, which must come back empty.
    cells.set_crs(utm);

    const GeometryTable geographic = reproject(cells, wkt_of("EPSG:4326"));
    EXPECT_EQ(geographic.crs(), std::optional<std::string>(wkt_of("EPSG:4326")));
    const Coord first = geographic.geometry()[0].coords()[0];
    EXPECT_GT(first.x, -80.0);  // east of the zone's central meridian, in its northern part
    EXPECT_LT(first.x, -79.0);
    EXPECT_GT(first.y, 35.0);
    EXPECT_LT(first.y, 36.0);

    const GeometryTable back = reproject(geographic, utm);
    EXPECT_EQ(back.labels(), cells.labels());
    EXPECT_EQ(back.column("CellIndex").integer_values(), cells.column("CellIndex").integer_values());
    EXPECT_TRUE(back.geometry()[1].empty());
    const Geometry& original = cells.geometry()[0];
    const Geometry& restored = back.geometry()[0];
    // Equal coordinate counts and ring ends mean no point was added or dropped, so the loop can
    // compare coordinates at equal positions.
    ASSERT_EQ(restored.coords().size(), original.coords().size());
    EXPECT_EQ(restored.ring_ends(), original.ring_ends());
    for (std::size_t i = 0; i < original.coords().size(); ++i) {
        // The tolerance is 1e-6 m after two transformations, which covers the fractional inputs
        // such as 612000.5 and 3950000.25.
        EXPECT_NEAR(restored.coords()[i].x, original.coords()[i].x, 1e-6) << i;
        EXPECT_NEAR(restored.coords()[i].y, original.coords()[i].y, 1e-6) << i;
    }
}

TEST(Reproject, BothCrsMustBeSetAndUsable)
{
    GeometryTable t = fixtures::table_of({point(0, 0)});
    // The table has no CRS yet, so this call must throw even though the target is valid.
    EXPECT_THROW(reproject(t, wkt_of("EPSG:4326")), Error);
    t.set_crs(wkt_of("EPSG:32617"));
    // Once the source is set, both an empty target and an unparseable one throw Error.
    EXPECT_THROW(reproject(t, ""), Error);
    EXPECT_THROW(reproject(t, "not a coordinate reference system"), Error);
}

}  // namespace
}  // namespace vantrel
