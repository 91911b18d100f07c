#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "support/error.h"
#include "support/progress.h"
#include "geometry/geos_support.h"
#include "geometry/spatial_ops.h"

namespace vantrel {

namespace {

struct ValueLess {
    bool operator()(const Value& a, const Value& b) const { return compare_values(a, b) < 0; }
};

// A vertex as a hash key: equal coordinates (0.0 and -0.0 alike) hash alike.
struct CoordHash {
    std::size_t operator()(const Coord& c) const
    {
        const auto bits = [](double v) {
            if (v == 0.0) v = 0.0;
            std::uint64_t b = 0;
            std::memcpy(&b, &v, sizeof b);
            return b;
        };
        const std::uint64_t h = bits(c.x) * 0x9E3779B97F4A7C15ULL ^ bits(c.y);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

struct EdgeHash {
    std::size_t operator()(const std::pair<Coord, Coord>& e) const
    {
        return CoordHash{}(e.first) * 31 + CoordHash{}(e.second);
    }
};
using EdgeSet = std::unordered_set<std::pair<Coord, Coord>, EdgeHash>;

// A closed ring, clockwise, first vertex first.
using Ring = std::vector<Coord>;

// Twice the signed area; negative for a clockwise ring. Taken about the
// first vertex, so that large map coordinates keep their precision.
double twice_signed_area(const Ring& ring)
{
    const Coord o = ring.front();
    double sum = 0.0;
    for (std::size_t i = 1; i + 2 < ring.size(); ++i)
        sum += (ring[i].x - o.x) * (ring[i + 1].y - o.y) - (ring[i + 1].x - o.x) * (ring[i].y - o.y);
    return sum;
}

// Polygons without holes, each a clockwise ring, in order.
using Shape = std::vector<Ring>;

// Anticlockwise angle, in [0, 2 pi), from direction (u - v) to direction (w - v).
double turn(const Coord& u, const Coord& v, const Coord& w)
{
    double angle = std::atan2(w.y - v.y, w.x - v.x) - std::atan2(u.y - v.y, u.x - v.x);
    if (angle < 0.0) angle += 2.0 * M_PI;
    return angle;
}

// The union of two shapes whose polygons meet only along whole edges or at
// vertices, in the form the general union gives it: edges shared by the two
// sides drop out, each remaining ring starts at the end of its first edge in
// the order of the first shape's rings, then the second's, and the rings are
// ordered by that edge. Where rings touch at a vertex each keeps to its own side.
// Nothing when a remaining ring runs anticlockwise (a hole): the general
// union shapes those otherwise.
std::optional<Shape> merge_shapes(const Shape& a, const Shape& b)
{
    EdgeSet edges_a;
    EdgeSet edges_b;
    std::size_t size = 0;
    for (const Ring& ring : a) size += ring.size();
    edges_a.reserve(size);
    for (const Ring& ring : a)
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) edges_a.insert({ring[i], ring[i + 1]});
    size = 0;
    for (const Ring& ring : b) size += ring.size();
    edges_b.reserve(size);
    for (const Ring& ring : b)
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) edges_b.insert({ring[i], ring[i + 1]});

    // The remaining edges in order; from each vertex its first one, and any
    // further ones where rings touch.
    std::vector<std::pair<Coord, Coord>> remaining;
    remaining.reserve(edges_a.size() + edges_b.size());
    std::unordered_map<Coord, Coord, CoordHash> next;
    next.reserve(edges_a.size() + edges_b.size());
    std::unordered_multimap<Coord, Coord, CoordHash> more;
    const auto keep = [&](const Shape& shape, const EdgeSet& other) {
        for (const Ring& ring : shape)
            for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
                if (other.count({ring[i + 1], ring[i]}) != 0) continue;
                remaining.emplace_back(ring[i], ring[i + 1]);
                if (!next.emplace(ring[i], ring[i + 1]).second) more.emplace(ring[i], ring[i + 1]);
            }
    };
    keep(a, edges_b);
    keep(b, edges_a);

    // Where rings touch, a ring coming from u into v leaves by the edge that
    // turns least anticlockwise from the way back to u.
    const auto leave = [&](const Coord& u, const Coord& v) -> std::optional<Coord> {
        const auto found = next.find(v);
        if (found == next.end()) return std::nullopt;
        Coord best = found->second;
        const auto others = more.equal_range(v);
        if (others.first == others.second) return best;
        double best_turn = turn(u, v, best);
        for (auto it = others.first; it != others.second; ++it) {
            const double t = turn(u, v, it->second);
            if (t == best_turn) return std::nullopt;
            if (t < best_turn) {
                best_turn = t;
                best = it->second;
            }
        }
        return best;
    };

    Shape out;
    EdgeSet used;
    used.reserve(remaining.size());
    for (const auto& first : remaining) {
        if (used.count(first) != 0) continue;
        Ring ring{first.first};
        std::pair<Coord, Coord> edge = first;
        while (true) {
            if (!used.insert(edge).second) return std::nullopt;
            ring.push_back(edge.second);
            const auto to = leave(edge.first, edge.second);
            if (!to) return std::nullopt;
            edge = {edge.second, *to};
            if (edge == first) break;
        }
        if (!(twice_signed_area(ring) < 0.0)) return std::nullopt;
        // The general union writes each ring from the second vertex of its first edge.
        ring.erase(ring.begin());
        ring.push_back(ring.front());
        out.push_back(std::move(ring));
    }
    if (used.size() != remaining.size()) return std::nullopt;
    return out;
}

// The general union's pairing of the members: halves of the list in the
// order of a 10-wide packed R-tree, recursively.
std::optional<Shape> merge_range(const std::vector<Ring>& rings, const std::vector<std::size_t>& order,
                                 std::size_t begin, std::size_t end)
{
    if (end - begin == 1) return Shape{rings[order[begin]]};
    if (end - begin == 2) return merge_shapes(Shape{rings[order[begin]]}, Shape{rings[order[begin + 1]]});
    const std::size_t mid = (begin + end) / 2;
    const auto left = merge_range(rings, order, begin, mid);
    if (!left) return std::nullopt;
    const auto right = merge_range(rings, order, mid, end);
    if (!right) return std::nullopt;
    return merge_shapes(*left, *right);
}

// The union of a clean coverage of simple clockwise polygons, computed by
// cancelling shared edges and equal, vertex for vertex and start for start,
// to the general union's: every member's edges either meet the reverse edge
// of exactly one other member or lie on the outside, which is one ring.
// Nothing when the members are not such a coverage (overlaps, gaps, holes,
// pinches, a vertex inside another member's edge) or a step of the pairing
// is not one ring; the caller then takes the general union.
std::optional<Geometry> coverage_union(const geos::Context& context, const std::vector<Geometry>& geometries,
                                       const std::vector<std::size_t>& rows, const std::vector<GEOSGeometry*>& members)
{
    std::vector<Ring> rings;
    rings.reserve(rows.size());
    for (std::size_t r : rows) {
        const Geometry& g = geometries[r];
        if (g.empty()) continue;
        if (g.type() != GeometryType::Polygon || g.ring_count() != 1) return std::nullopt;
        Ring ring(g.coords().begin(), g.coords().end());
        if (ring.size() < 4 || ring.front() != ring.back()) return std::nullopt;
        for (std::size_t i = 0; i + 1 < ring.size(); ++i)
            if (ring[i] == ring[i + 1] || !std::isfinite(ring[i].x) || !std::isfinite(ring[i].y)) return std::nullopt;
        if (!(twice_signed_area(ring) < 0.0)) return std::nullopt;
        rings.push_back(std::move(ring));
    }
    // The general union of one polygon is cheap.
    if (rings.size() != members.size() || rings.size() < 2) return std::nullopt;

    // Every directed edge once; unmatched edges form one simple ring.
    {
        EdgeSet all;
        for (const Ring& ring : rings)
            for (std::size_t i = 0; i + 1 < ring.size(); ++i)
                if (!all.insert({ring[i], ring[i + 1]}).second) return std::nullopt;
        std::unordered_map<Coord, Coord, CoordHash> next;
        for (const auto& edge : all)
            if (all.count({edge.second, edge.first}) == 0 && !next.emplace(edge.first, edge.second).second)
                return std::nullopt;
        if (next.empty()) return std::nullopt;
        const Coord first = next.begin()->first;
        Coord at = first;
        std::size_t steps = 0;
        do {
            const auto found = next.find(at);
            if (found == next.end() || ++steps > next.size()) return std::nullopt;
            at = found->second;
        } while (at != first);
        if (steps != next.size()) return std::nullopt;
    }

    // The member order of the general union's packed R-tree.
    const GEOSContextHandle_t h = context.handle();
    std::vector<std::size_t> order;
    {
        GEOSSTRtree* tree = GEOSSTRtree_create_r(h, 10);
        if (tree == nullptr) return std::nullopt;
        std::vector<std::size_t> ids(members.size());
        for (std::size_t i = 0; i < members.size(); ++i) {
            ids[i] = i;
            GEOSSTRtree_insert_r(h, tree, members[i], &ids[i]);
        }
        // A query packs the tree; iterating then visits the members in packed order.
        GEOSSTRtree_query_r(h, tree, members[0], [](void*, void*) {}, nullptr);
        GEOSSTRtree_iterate_r(
            h, tree, [](void* item, void* out) { static_cast<std::vector<std::size_t>*>(out)->push_back(*static_cast<std::size_t*>(item)); },
            &order);
        GEOSSTRtree_destroy_r(h, tree);
    }
    if (order.size() != rings.size()) return std::nullopt;

    auto merged = merge_range(rings, order, 0, order.size());
    if (!merged || merged->size() != 1) return std::nullopt;
    Geometry out = make_polygon({merged->front()});
    if (invalidity(out)) return std::nullopt;
    return out;
}

Geometry union_of(const std::vector<Geometry>& geometries, const std::vector<std::size_t>& rows)
{
    const geos::Context& context = geos::thread_context();
    const GEOSContextHandle_t h = context.handle();
    std::vector<GEOSGeometry*> members;
    try {
        for (std::size_t r : rows)
            if (!geometries[r].empty()) members.push_back(geos::to_geos(context, geometries[r]).release());
    } catch (...) {
        for (GEOSGeometry* m : members) GEOSGeom_destroy_r(h, m);
        throw;
    }
    if (members.empty()) return Geometry{};
    std::optional<Geometry> fast;
    try {
        fast = coverage_union(context, geometries, rows, members);
    } catch (...) {
        for (GEOSGeometry* m : members) GEOSGeom_destroy_r(h, m);
        throw;
    }
    if (fast) {
        for (GEOSGeometry* m : members) GEOSGeom_destroy_r(h, m);
        return *fast;
    }
    const geos::GeometryPtr collection(
        GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, members.data(), static_cast<unsigned>(members.size())),
        geos::GeometryDeleter{h});
    if (!collection) context.fail("Cannot collect geometries for a union");
    const geos::GeometryPtr merged(GEOSUnaryUnion_r(h, collection.get()), geos::GeometryDeleter{h});
    if (!merged) context.fail("Cannot compute a union");
    return geos::from_geos(context, merged.get());
}

// The union of each group, groups spread over the cores. Each union is the
// same whichever thread computes it, so the result does not depend on the
// number of threads. A cancel asked for stops it before the next group.
std::vector<Geometry> unions_of(const std::vector<Geometry>& geometries,
                                const std::vector<const std::vector<std::size_t>*>& groups)
{
    std::vector<Geometry> unions(groups.size());
    const std::size_t threads =
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), groups.size());
    if (threads <= 1) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            throw_if_cancelled();
            unions[g] = union_of(geometries, *groups[g]);
        }
        return unions;
    }
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    const auto work = [&] {
        for (std::size_t g = next++; g < groups.size(); g = next++) {
            try {
                throw_if_cancelled();
                unions[g] = union_of(geometries, *groups[g]);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failure_mutex);
                if (!failure) failure = std::current_exception();
                next = groups.size();
            }
        }
    };
    std::vector<std::thread> workers;
    try {
        for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones started and this one share the groups.
    }
    work();
    for (std::thread& worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
    return unions;
}

}  // namespace

GeometryTable dissolve(const GeometryTable& table, std::string_view key)
{
    const Column& key_column = table.column(key);
    if (key_column.type() == ColumnType::Geometry) throw Error("Cannot dissolve by the geometry column");
    const std::vector<Geometry>& geometries = table.geometry();

    std::map<Value, std::vector<std::size_t>, ValueLess> groups;
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        Value value = key_column.value(r);
        if (compare_values(value, std::monostate{}) == 0) continue;  // missing or NaN
        groups[std::move(value)].push_back(r);
    }

    std::vector<RowLabel> labels;
    std::vector<const std::vector<std::size_t>*> group_rows;
    for (const auto& [value, rows] : groups) {
        group_rows.push_back(&rows);
        labels.emplace_back(std::visit(
            [](const auto& v) -> LabelKey {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) {
                    return std::int64_t{0};
                } else {
                    return v;
                }
            },
            value));
    }
    std::vector<Geometry> unions = unions_of(geometries, group_rows);

    GeometryTable out(std::move(labels));
    out.add_column(Column::geometries(std::move(unions)));
    for (const Column& c : table.columns()) {
        if (c.type() == ColumnType::Geometry || c.name() == key) continue;
        std::vector<std::size_t> first;
        first.reserve(groups.size());
        for (const auto& group : groups) {
            std::size_t pick = kNoRow;
            for (std::size_t r : group.second) {
                if (!c.is_missing(r)) {
                    pick = r;
                    break;
                }
            }
            first.push_back(pick);
        }
        out.add_column(c.take(first));
    }
    out.set_crs(table.crs());
    return out;
}

}  // namespace vantrel
