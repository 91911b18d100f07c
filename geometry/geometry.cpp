/*
 * Builds geometries and reads them back from their flat layout. The make_ functions check rings
 * and pack every vertex into one coordinate array, with running ring and part end offsets. parts,
 * bounds and boundary_coordinates read that layout. An empty geometry holds no data at all. Its
 * accessors then answer from a shared empty GeometryData, so callers always get valid empty
 * vectors.
 */
#include "geometry/geometry.h"

#include <algorithm>
#include <limits>

#include "support/error.h"

namespace vantrel {

namespace {
// Lets the accessors return a const reference when there is no data, with no allocation.
const GeometryData kEmpty;
}

Geometry::Geometry(GeometryData data)
{
    // Empty-typed data is discarded, so every empty geometry has a null pointer and any two
    // compare equal even if the data held coordinates.
    if (data.type != GeometryType::Empty) data_ = std::make_shared<const GeometryData>(std::move(data));
}

const std::vector<Coord>& Geometry::coords() const { return (data_ ? *data_ : kEmpty).coords; }
const std::vector<std::size_t>& Geometry::ring_ends() const { return (data_ ? *data_ : kEmpty).ring_ends; }
const std::vector<std::size_t>& Geometry::part_ends() const { return (data_ ? *data_ : kEmpty).part_ends; }
GeometryData Geometry::data() const { return data_ ? *data_ : GeometryData{}; }

std::size_t Geometry::part_count() const
{
    switch (type()) {
    case GeometryType::Empty: return 0;
    case GeometryType::MultiPolygon: return part_ends().size();
    default: return 1;
    }
}

bool operator==(const Geometry& a, const Geometry& b)
{
    // Structural equality: the same ring with a different starting vertex compares unequal.
    return a.type() == b.type() && a.coords() == b.coords() && a.ring_ends() == b.ring_ends() &&
           a.part_ends() == b.part_ends();
}

Geometry make_point(Coord c)
{
    GeometryData g;
    g.type = GeometryType::Point;
    g.coords.push_back(c);
    return Geometry(std::move(g));
}

Geometry make_line(std::vector<Coord> coords)
{
    // Repeated coordinates are not checked, so two equal positions still pass.
    if (coords.size() < 2) throw Error("A line needs at least two coordinates");
    GeometryData g;
    g.type = GeometryType::LineString;
    g.coords = std::move(coords);
    return Geometry(std::move(g));
}

Geometry make_polygon(const std::vector<std::vector<Coord>>& rings)
{
    if (rings.empty()) throw Error("A polygon needs an exterior ring");
    GeometryData g;
    g.type = GeometryType::Polygon;
    for (const auto& ring : rings) {
        // A ring of fewer than two positions counts as open, which keeps the subtraction below
        // from underflowing. [a,b,a] is closed and has 2 positions left, so it throws. The open
        // ring [a,b,c] passes and is stored as four positions.
        const bool closed = ring.size() > 1 && ring.front() == ring.back();
        if (ring.size() - (closed ? 1 : 0) < 3) throw Error("A polygon ring needs at least three positions");
        g.coords.insert(g.coords.end(), ring.begin(), ring.end());
        if (!closed) g.coords.push_back(ring.front());
        // The offsets run across rings: an exterior stored with 5 positions and a hole with 4 give
        // ring_ends {5, 9}.
        g.ring_ends.push_back(g.coords.size());
    }
    // A single polygon has one part, and that part ends after all its rings.
    g.part_ends.push_back(g.ring_ends.size());
    return Geometry(std::move(g));
}

Geometry make_multi_polygon(const std::vector<Geometry>& polygons)
{
    GeometryData g;
    // An empty list yields the empty geometry, not a multi-polygon with no parts.
    if (polygons.empty()) return Geometry{};
    g.type = GeometryType::MultiPolygon;
    for (const auto& p : polygons) {
        if (p.type() != GeometryType::Polygon) throw Error("A multi-polygon holds polygons only");
        const std::size_t offset = g.coords.size();
        g.coords.insert(g.coords.end(), p.coords().begin(), p.coords().end());
        // Shifts each polygon's ring ends past the coordinates already packed: ring end 4 after 9
        // stored coordinates becomes 13.
        for (std::size_t end : p.ring_ends()) g.ring_ends.push_back(offset + end);
        // part_ends counts rings, not coordinates.
        g.part_ends.push_back(g.ring_ends.size());
    }
    return Geometry(std::move(g));
}

std::vector<Geometry> parts(const Geometry& g)
{
    // An empty geometry comes back as a one-element vector holding itself.
    if (g.type() != GeometryType::MultiPolygon) return {g};
    std::vector<Geometry> out;
    out.reserve(g.part_count());
    std::size_t first_ring = 0;
    for (std::size_t ring_end : g.part_ends()) {
        GeometryData p;
        p.type = GeometryType::Polygon;
        // Rebases the part's ring ends to its own coordinates. With ring_ends {5, 9, 13} and
        // part_ends {2, 3}, the second part has offset 9, ring_ends {4} and coordinates [9, 13).
        const std::size_t offset = g.ring_begin(first_ring);
        for (std::size_t r = first_ring; r < ring_end; ++r) p.ring_ends.push_back(g.ring_ends()[r] - offset);
        p.coords.assign(g.coords().begin() + static_cast<std::ptrdiff_t>(offset),
                        g.coords().begin() + static_cast<std::ptrdiff_t>(g.ring_ends()[ring_end - 1]));
        p.part_ends.push_back(p.ring_ends.size());
        out.emplace_back(std::move(p));
        first_ring = ring_end;
    }
    return out;
}

Bounds bounds(const Geometry& g)
{
    const std::vector<Coord>& coords = g.coords();
    if (coords.empty()) {
        // NaN marks the lack of extent; any comparison against it is false.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan, nan, nan};
    }
    // Seeding from the first vertex avoids infinity sentinels.
    Bounds b{coords[0].x, coords[0].y, coords[0].x, coords[0].y};
    for (const Coord& c : coords) {
        b.minx = std::min(b.minx, c.x);
        b.miny = std::min(b.miny, c.y);
        b.maxx = std::max(b.maxx, c.x);
        b.maxy = std::max(b.maxy, c.y);
    }
    return b;
}

std::vector<Coord> boundary_coordinates(const Geometry& g)
{
    // Only a single-ring polygon has one coordinate sequence.
    if (g.type() == GeometryType::MultiPolygon || (g.type() == GeometryType::Polygon && g.ring_count() > 1))
        throw Error("A multi-part geometry has no single coordinate sequence: the boundary of a polygon with "
                    "interior rings or of a multi-polygon has several rings");
    if (g.type() != GeometryType::Polygon) throw Error("Boundary coordinates need a polygon");
    return g.coords();
}

}  // namespace vantrel
