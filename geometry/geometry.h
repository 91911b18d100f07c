#pragma once
// Plain geometries: coordinates in contiguous arrays and no library handles,
// so a geometry is an ordinary value that any thread may copy and read. GEOS
// sees them only inside an operation (geometry/geos_support.h).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct Coord {
    double x = 0.0;
    double y = 0.0;
};

inline bool operator==(const Coord& a, const Coord& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const Coord& a, const Coord& b) { return !(a == b); }

struct Bounds {
    double minx;
    double miny;
    double maxx;
    double maxy;
};

// Empty stands for a missing or empty geometry.
enum class GeometryType { Empty, Point, LineString, Polygon, MultiPolygon };

// Every vertex lies in coords. For the polygon types, ring_ends[i] is the end
// of ring i in coords and part_ends[j] the end of polygon j in ring_ends; the
// first ring of each polygon is its exterior. Rings are closed.
struct GeometryData {
    GeometryType type = GeometryType::Empty;
    std::vector<Coord> coords;
    std::vector<std::size_t> ring_ends;
    std::vector<std::size_t> part_ends;
};

// A value with immutable, shared coordinates: copying one (a join repeats a
// polygon on every matching row) costs a reference count, and copies may be
// read from any thread. Build through the make_ functions, which keep the
// rules of GeometryData.
class Geometry {
public:
    Geometry() = default;
    // data must keep the rules above (the make_ functions check them).
    explicit Geometry(GeometryData data);

    GeometryType type() const { return data_ ? data_->type : GeometryType::Empty; }
    bool empty() const { return type() == GeometryType::Empty; }
    const std::vector<Coord>& coords() const;
    const std::vector<std::size_t>& ring_ends() const;
    const std::vector<std::size_t>& part_ends() const;
    std::size_t ring_count() const { return ring_ends().size(); }
    std::size_t ring_begin(std::size_t ring) const { return ring == 0 ? 0 : ring_ends()[ring - 1]; }
    std::size_t part_count() const;
    // A copy of the coordinates and offsets, for building a changed geometry.
    GeometryData data() const;

private:
    std::shared_ptr<const GeometryData> data_;
};

bool operator==(const Geometry& a, const Geometry& b);
inline bool operator!=(const Geometry& a, const Geometry& b) { return !(a == b); }

Geometry make_point(Coord c);
// At least two coordinates.
Geometry make_line(std::vector<Coord> coords);
// Exterior ring first, then interior rings; an open ring is closed here.
// Throws Error for a ring of fewer than three distinct positions.
Geometry make_polygon(const std::vector<std::vector<Coord>>& rings);
// Every member must be a polygon.
Geometry make_multi_polygon(const std::vector<Geometry>& polygons);

// The parts of a multi-polygon as polygons; any other geometry as itself.
std::vector<Geometry> parts(const Geometry& g);

// Over all vertices; all NaN for an empty geometry.
Bounds bounds(const Geometry& g);

// The closed exterior ring of a polygon without interior rings. Throws Error
// for a polygon with interior rings or a multi-polygon (their boundary has
// several parts) and for points and lines.
std::vector<Coord> boundary_coordinates(const Geometry& g);

// Area-weighted centroid of a polygon or multi-polygon, midpoint of a line,
// the point itself for a point; empty for an empty geometry.
Geometry centroid(const Geometry& g);

// Planar area, interior rings subtracted, never negative; 0 for points and lines.
double area(const Geometry& g);

// Why a geometry is not valid in the simple-features sense (a ring that
// crosses itself, ...); nullopt for a valid or empty one.
std::optional<std::string> invalidity(const Geometry& g);

// Regular 64-gon (16 segments per quarter circle) with its vertices on the
// circle of the given radius, the first at angle 0. Throws Error for a
// non-point centre or a radius that is not positive.
Geometry buffer(const Geometry& point, double radius);

}  // namespace vantrel
