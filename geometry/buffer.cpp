// The probe disk: a regular 64-gon whose vertices lie on the circle. The first
// quadrant is computed from cos/sin; the other three are exact quarter-turn
// rotations of it, so the vertices at 0, 90, 180 and 270 degrees are exact
// and the polygon is symmetric.
#include <array>
#include <cmath>

#include "support/error.h"
#include "geometry/geometry.h"

namespace vantrel {

namespace {
constexpr int kSegmentsPerQuarter = 16;
}

Geometry buffer(const Geometry& point, double radius)
{
    if (point.type() != GeometryType::Point) throw Error("A disk needs a point as its centre");
    if (!(radius > 0.0) || !std::isfinite(radius)) throw Error("A disk needs a positive radius");
    const double pi = std::acos(-1.0);
    std::array<Coord, kSegmentsPerQuarter> quarter{};
    quarter[0] = {1.0, 0.0};
    for (int j = 1; j < kSegmentsPerQuarter; ++j) {
        const double angle = pi / 2.0 * j / kSegmentsPerQuarter;
        quarter[j] = {std::cos(angle), std::sin(angle)};
    }
    const Coord centre = point.coords()[0];
    std::vector<Coord> ring;
    ring.reserve(4 * kSegmentsPerQuarter + 1);
    for (int q = 0; q < 4; ++q) {
        for (Coord unit : quarter) {
            for (int turn = 0; turn < q; ++turn) unit = {-unit.y, unit.x};
            ring.push_back({centre.x + radius * unit.x, centre.y + radius * unit.y});
        }
    }
    ring.push_back(ring.front());
    return make_polygon({ring});
}

}  // namespace vantrel
