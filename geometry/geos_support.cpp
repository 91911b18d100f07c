/*
 * Converts between plain Geometry values and GEOS geometries through a per-thread GEOS context,
 * and turns GEOS failures into Error exceptions. The context's message handler stores GEOS's
 * latest error text, and fail attaches it to the thrown message and clears it. to_geos copies each
 * coordinate range into a fresh GEOS sequence, then assembles rings, polygons and multi-polygons,
 * destroying partly built pieces when a step throws. from_geos reads results back through the
 * make_ functions, so their checks also apply to GEOS output.
 */
#include "geometry/geos_support.h"

#include <type_traits>
#include <vector>

#include "support/error.h"

namespace vantrel::geos {

// Coordinates are handed to GEOS as an interleaved x, y buffer.
static_assert(std::is_standard_layout_v<Coord> && sizeof(Coord) == 2 * sizeof(double));

Context::Context() : handle_(GEOS_init_r())
{
    // GEOS_init_r returns null when it cannot start.
    if (handle_ == nullptr) throw Error("Cannot start the GEOS geometry library");
    // The handler receives this pointer, so the context must stay at this address while the handle
    // lives.
    GEOSContext_setErrorMessageHandler_r(handle_, &Context::on_error, this);
}

Context::~Context() { GEOS_finish_r(handle_); }

void Context::on_error(const char* message, void* self)
{
    // Only the latest message is kept; a null message becomes empty text.
    static_cast<Context*>(self)->last_error_ = message != nullptr ? message : "";
}

void Context::fail(const std::string& what) const
{
    std::string detail;
    // Swapping clears the stored text, so a later failure does not reuse stale detail.
    detail.swap(last_error_);
    // For example "Cannot build a GEOS polygon: " followed by GEOS's own text, or just the given
    // words when GEOS said nothing.
    throw Error(detail.empty() ? what : what + ": " + detail);
}

Context& thread_context()
{
    // One context per thread, started on first use and finished at thread exit, so GEOS handles
    // are never shared between threads.
    thread_local Context context;
    return context;
}

namespace {

GEOSCoordSequence* sequence(const Context& context, const Geometry& g, std::size_t begin, std::size_t end)
{
    // Reads end - begin interleaved x, y pairs starting at coordinate begin, without Z or M. This
    // relies on the layout asserted above.
    GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(
        context.handle(), &g.coords()[begin].x, static_cast<unsigned>(end - begin), 0, 0);
    if (seq == nullptr) context.fail("Cannot build a GEOS coordinate sequence");
    return seq;
}

GEOSGeometry* polygon(const Context& context, const Geometry& g, std::size_t first_ring, std::size_t end_ring)
{
    const GEOSContextHandle_t h = context.handle();
    std::vector<GEOSGeometry*> rings;
    rings.reserve(end_ring - first_ring);
    try {
        for (std::size_t r = first_ring; r < end_ring; ++r) {
            GEOSGeometry* ring = GEOSGeom_createLinearRing_r(h, sequence(context, g, g.ring_begin(r), g.ring_ends()[r]));
            if (ring == nullptr) context.fail("Cannot build a GEOS polygon ring");
            rings.push_back(ring);
        }
    } catch (...) {
        // Rings already built belong to no polygon yet and must be destroyed here.
        for (GEOSGeometry* done : rings) GEOSGeom_destroy_r(h, done);
        throw;
    }
    // The first ring is the exterior and the rest are holes, matching GeometryData's order.
    GEOSGeometry* p = GEOSGeom_createPolygon_r(h, rings[0], rings.data() + 1, static_cast<unsigned>(rings.size() - 1));
    if (p == nullptr) context.fail("Cannot build a GEOS polygon");
    return p;
}

std::vector<Coord> read_sequence(const Context& context, const GEOSGeometry* g)
{
    const GEOSContextHandle_t h = context.handle();
    const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(h, g);
    unsigned size = 0;
    // GEOSCoordSeq_getSize_r returns 0 on failure.
    if (seq == nullptr || GEOSCoordSeq_getSize_r(h, seq, &size) == 0) context.fail("Cannot read GEOS coordinates");
    std::vector<Coord> coords(size);
    // The size guard avoids indexing an empty vector.
    if (size > 0 && GEOSCoordSeq_copyToBuffer_r(h, seq, &coords[0].x, 0, 0) == 0)
        context.fail("Cannot read GEOS coordinates");
    return coords;
}

Geometry read_polygon(const Context& context, const GEOSGeometry* g)
{
    const GEOSContextHandle_t h = context.handle();
    std::vector<std::vector<Coord>> rings;
    // Exterior first, then holes in GEOS order, as make_polygon expects.
    rings.push_back(read_sequence(context, GEOSGetExteriorRing_r(h, g)));
    const int holes = GEOSGetNumInteriorRings_r(h, g);
    for (int i = 0; i < holes; ++i) rings.push_back(read_sequence(context, GEOSGetInteriorRingN_r(h, g, i)));
    // GEOS rings are already closed, so make_polygon appends nothing but still checks each ring's
    // length.
    return make_polygon(rings);
}

std::string type_name(const Context& context, const GEOSGeometry* g)
{
    char* name = GEOSGeomType_r(context.handle(), g);
    // The returned string is GEOS-allocated, so it is copied and then released with GEOSFree_r.
    std::string text = name != nullptr ? name : "unknown";
    GEOSFree_r(context.handle(), name);
    return text;
}

}  // namespace

GeometryPtr to_geos(const Context& context, const Geometry& g)
{
    const GEOSContextHandle_t h = context.handle();
    GEOSGeometry* out = nullptr;
    switch (g.type()) {
    case GeometryType::Empty:
        // The empty geometry becomes an empty collection, so GEOS calls still receive a geometry.
        out = GEOSGeom_createEmptyCollection_r(h, GEOS_GEOMETRYCOLLECTION);
        break;
    case GeometryType::Point:
        out = GEOSGeom_createPointFromXY_r(h, g.coords()[0].x, g.coords()[0].y);
        break;
    case GeometryType::LineString:
        out = GEOSGeom_createLineString_r(h, sequence(context, g, 0, g.coords().size()));
        break;
    case GeometryType::Polygon:
        out = polygon(context, g, 0, g.ring_ends().size());
        break;
    case GeometryType::MultiPolygon: {
        std::vector<GEOSGeometry*> members;
        std::size_t first_ring = 0;
        try {
            for (std::size_t end_ring : g.part_ends()) {
                members.push_back(polygon(context, g, first_ring, end_ring));
                // Each part's rings begin where the previous part's ended.
                first_ring = end_ring;
            }
        } catch (...) {
            for (GEOSGeometry* m : members) GEOSGeom_destroy_r(h, m);
            throw;
        }
        out = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, members.data(), static_cast<unsigned>(members.size()));
        break;
    }
    }
    // One null check covers every branch above.
    if (out == nullptr) context.fail("Cannot build a GEOS geometry");
    return GeometryPtr(out, GeometryDeleter{h});
}

Geometry from_geos(const Context& context, const GEOSGeometry* g)
{
    const GEOSContextHandle_t h = context.handle();
    // Any empty GEOS result, whatever its type, becomes the empty geometry before the type is
    // dispatched.
    if (GEOSisEmpty_r(h, g) == 1) return Geometry{};
    switch (GEOSGeomTypeId_r(h, g)) {
    case GEOS_POINT: {
        double x = 0.0;
        double y = 0.0;
        if (GEOSGeomGetX_r(h, g, &x) == 0 || GEOSGeomGetY_r(h, g, &y) == 0) context.fail("Cannot read a GEOS point");
        return make_point({x, y});
    }
    case GEOS_LINESTRING:
        return make_line(read_sequence(context, g));
    case GEOS_POLYGON:
        return read_polygon(context, g);
    case GEOS_MULTIPOLYGON:
    // A collection is accepted only when every member is a polygon. Empty members are skipped, and
    // if all are skipped, make_multi_polygon returns the empty geometry.
    case GEOS_GEOMETRYCOLLECTION: {
        std::vector<Geometry> members;
        const int n = GEOSGetNumGeometries_r(h, g);
        for (int i = 0; i < n; ++i) {
            const GEOSGeometry* member = GEOSGetGeometryN_r(h, g, i);
            if (GEOSGeomTypeId_r(h, member) != GEOS_POLYGON)
                throw Error("Unsupported geometry type " + type_name(context, member) + " in a collection");
            if (GEOSisEmpty_r(h, member) == 0) members.push_back(read_polygon(context, member));
        }
        return make_multi_polygon(members);
    }
    default:
        throw Error("Unsupported geometry type " + type_name(context, g));
    }
}

}  // namespace vantrel::geos
