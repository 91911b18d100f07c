#include <cmath>
#include <optional>
#include <string>

#include "support/error.h"
#include "geometry/geometry.h"
#include "geometry/geos_support.h"

namespace vantrel {

namespace {

// GEOS's centroid of a polygon without holes, summed as GEOS sums it:
// triangles fanned from the first vertex, in ring order. GEOS signs every
// term by the ring's orientation, which cancels in the quotient, bit for bit.
// Nothing for a ring of zero area (GEOS then takes the ring's line centroid)
// or with a coordinate that is not finite.
std::optional<Coord> simple_polygon_centroid(const Geometry& g)
{
    if (g.type() != GeometryType::Polygon || g.ring_count() != 1) return std::nullopt;
    const std::vector<Coord>& pts = g.coords();
    for (const Coord& c : pts)
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) return std::nullopt;
    const Coord base = pts[0];
    double sum_x = 0.0;
    double sum_y = 0.0;
    double twice_area = 0.0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const Coord& p1 = pts[i];
        const Coord& p2 = pts[i + 1];
        const double three_x = base.x + p1.x + p2.x;
        const double three_y = base.y + p1.y + p2.y;
        const double a2 = (p1.x - base.x) * (p2.y - base.y) - (p2.x - base.x) * (p1.y - base.y);
        sum_x += a2 * three_x;
        sum_y += a2 * three_y;
        twice_area += a2;
    }
    if (!(std::fabs(twice_area) > 0.0)) return std::nullopt;
    return Coord{sum_x / 3 / twice_area, sum_y / 3 / twice_area};
}

}  // namespace

Geometry centroid(const Geometry& g)
{
    if (g.empty()) return Geometry{};
    if (const auto c = simple_polygon_centroid(g)) return make_point(*c);
    const geos::Context& context = geos::thread_context();
    const geos::GeometryPtr subject = geos::to_geos(context, g);
    const geos::GeometryPtr point(GEOSGetCentroid_r(context.handle(), subject.get()),
                                  geos::GeometryDeleter{context.handle()});
    if (!point) context.fail("Cannot compute a centroid");
    return geos::from_geos(context, point.get());
}

double area(const Geometry& g)
{
    if (g.type() != GeometryType::Polygon && g.type() != GeometryType::MultiPolygon) return 0.0;
    const geos::Context& context = geos::thread_context();
    const geos::GeometryPtr subject = geos::to_geos(context, g);
    double value = 0.0;
    if (GEOSArea_r(context.handle(), subject.get(), &value) == 0) context.fail("Cannot compute an area");
    return std::fabs(value);
}

std::optional<std::string> invalidity(const Geometry& g)
{
    if (g.empty()) return std::nullopt;
    const geos::Context& context = geos::thread_context();
    const geos::GeometryPtr subject = geos::to_geos(context, g);
    const char valid = GEOSisValid_r(context.handle(), subject.get());
    if (valid == 1) return std::nullopt;
    if (valid != 0) context.fail("Cannot test a geometry's validity");
    char* reason = GEOSisValidReason_r(context.handle(), subject.get());
    std::string text = reason ? reason : "invalid";
    GEOSFree_r(context.handle(), reason);
    return text;
}

}  // namespace vantrel
