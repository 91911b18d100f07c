#include <cmath>
#include <optional>
#include <string>

#include "support/error.h"
#include "geometry/geometry.h"
#include "geometry/geos_support.h"

namespace vantrel {

Geometry centroid(const Geometry& g)
{
    if (g.empty()) return Geometry{};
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
