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
template <typename Coords>
double twice_signed_area(const Coords& ring)
{
    const Coord o = ring.front();
    double sum = 0.0;
    for (std::size_t i = 1; i + 2 < ring.size(); ++i)
        sum += (ring[i].x - o.x) * (ring[i + 1].y - o.y) - (ring[i + 1].x - o.x) * (ring[i].y - o.y);
    return sum;
}

// A member's ring where its geometry holds it.
struct RingView {
    const Coord* coords;
    std::size_t count;
    std::size_t size() const { return count; }
    const Coord& operator[](std::size_t i) const { return coords[i]; }
    const Coord& front() const { return coords[0]; }
    const Coord& back() const { return coords[count - 1]; }
    const Coord* begin() const { return coords; }
    const Coord* end() const { return coords + count; }
};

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

// The coverage members' rings, checked: each a closed, clockwise ring of
// finite, distinct consecutive vertices; nothing when a member is anything else.
std::optional<std::vector<RingView>> coverage_rings(const std::vector<Geometry>& geometries,
                                                    const std::vector<std::size_t>& rows)
{
    std::vector<RingView> rings;
    rings.reserve(rows.size());
    for (std::size_t r : rows) {
        const Geometry& g = geometries[r];
        if (g.empty()) continue;
        if (g.type() != GeometryType::Polygon || g.ring_count() != 1) return std::nullopt;
        const RingView ring{g.coords().data(), g.coords().size()};
        if (ring.size() < 4 || ring.front() != ring.back()) return std::nullopt;
        for (std::size_t i = 0; i + 1 < ring.size(); ++i)
            if (ring[i] == ring[i + 1] || !std::isfinite(ring[i].x) || !std::isfinite(ring[i].y)) return std::nullopt;
        if (!(twice_signed_area(ring) < 0.0)) return std::nullopt;
        rings.push_back(ring);
    }
    return rings;
}

// The order in which the general union pairs the members: that of its packed
// R-tree over their bounding boxes. The tree is given a two-point line per
// member, which has the member's box, so it orders them as it would the members.
std::optional<std::vector<std::size_t>> packed_order(const geos::Context& context, const std::vector<RingView>& rings)
{
    const GEOSContextHandle_t h = context.handle();
    std::vector<geos::GeometryPtr> boxes;
    boxes.reserve(rings.size());
    for (const RingView& ring : rings) {
        Coord corners[2] = {ring.front(), ring.front()};
        for (const Coord& c : ring) {
            corners[0] = {std::min(corners[0].x, c.x), std::min(corners[0].y, c.y)};
            corners[1] = {std::max(corners[1].x, c.x), std::max(corners[1].y, c.y)};
        }
        GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(h, &corners[0].x, 2, 0, 0);
        if (seq == nullptr) context.fail("Cannot build a GEOS coordinate sequence");
        GEOSGeometry* line = GEOSGeom_createLineString_r(h, seq);
        if (line == nullptr) context.fail("Cannot build a GEOS line");
        boxes.emplace_back(line, geos::GeometryDeleter{h});
    }
    std::vector<std::size_t> order;
    GEOSSTRtree* tree = GEOSSTRtree_create_r(h, 10);
    if (tree == nullptr) return std::nullopt;
    std::vector<std::size_t> ids(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        ids[i] = i;
        GEOSSTRtree_insert_r(h, tree, boxes[i].get(), &ids[i]);
    }
    // A query packs the tree; iterating then visits the members in packed order.
    GEOSSTRtree_query_r(h, tree, boxes[0].get(), [](void*, void*) {}, nullptr);
    GEOSSTRtree_iterate_r(
        h, tree, [](void* item, void* out) { static_cast<std::vector<std::size_t>*>(out)->push_back(*static_cast<std::size_t*>(item)); },
        &order);
    GEOSSTRtree_destroy_r(h, tree);
    if (order.size() != rings.size()) return std::nullopt;
    return order;
}

// The general union's result as the pairwise merging above gives it, for
// coverages whose outside is one ring; nothing otherwise.
std::optional<Geometry> merged_coverage(const std::vector<RingView>& views, const std::vector<std::size_t>& order)
{
    std::vector<Ring> rings;
    rings.reserve(views.size());
    for (const RingView& v : views) rings.emplace_back(v.begin(), v.end());
    auto merged = merge_range(rings, order, 0, order.size());
    if (!merged || merged->size() != 1) return std::nullopt;
    Geometry out = make_polygon({merged->front()});
    if (invalidity(out)) return std::nullopt;
    return out;
}

// The same merging on numbered vertices and edges: no hashing after the
// numbering, so a group of thousands of cells costs little more than reading
// its vertices. It gives exactly what merge_range and merge_shapes give; where
// their result could hang on the order of a hash table's equal keys (three or
// more edges leaving one vertex in a merge) or on the sign of a zero
// coordinate, it leaves the group to them.
class NumberedCoverage {
public:
    enum class Outcome { Merged, NotOneRing, LeftToGeneral };

    // Numbers the vertices and edges; LeftToGeneral for a -0.0 coordinate,
    // NotOneRing for a repeated directed edge or an outside that is not one ring.
    Outcome number(const std::vector<RingView>& rings)
    {
        std::size_t edge_total = 0;
        for (const RingView& ring : rings) edge_total += ring.size() - 1;
        vertex_slots_.assign(table_size(edge_total), kNone);
        edge_slots_.assign(table_size(edge_total), kNone);
        vertices_.clear();
        vertices_.reserve(edge_total);
        from_.clear();
        to_.clear();
        from_.reserve(edge_total);
        to_.reserve(edge_total);
        ring_ends_.clear();
        for (const RingView& ring : rings) {
            for (const Coord& c : ring)
                if ((c.x == 0.0 && std::signbit(c.x)) || (c.y == 0.0 && std::signbit(c.y))) return Outcome::LeftToGeneral;
            std::uint32_t previous = vertex_id(ring[0]);
            for (std::size_t i = 1; i < ring.size(); ++i) {
                const std::uint32_t v = vertex_id(ring[i]);
                if (!add_edge(previous, v)) return Outcome::NotOneRing;
                previous = v;
            }
            ring_ends_.push_back(static_cast<std::uint32_t>(from_.size()));
        }
        const std::size_t edges = from_.size();
        twin_.assign(edges, kNone);
        std::vector<std::uint32_t> outside_next(vertices_.size(), kNone);
        std::size_t outside = 0;
        for (std::uint32_t e = 0; e < edges; ++e) {
            twin_[e] = find_edge(to_[e], from_[e]);
            if (twin_[e] != kNone) continue;
            if (outside_next[from_[e]] != kNone) return Outcome::NotOneRing;
            outside_next[from_[e]] = to_[e];
            ++outside;
        }
        // From any outside vertex the walk must come back after visiting every one.
        std::uint32_t start = kNone;
        for (std::uint32_t e = 0; e < edges && start == kNone; ++e)
            if (twin_[e] == kNone) start = from_[e];
        if (start == kNone) return Outcome::NotOneRing;
        std::uint32_t at = start;
        std::size_t steps = 0;
        do {
            if (outside_next[at] == kNone || ++steps > outside) return Outcome::NotOneRing;
            at = outside_next[at];
        } while (at != start);
        if (steps != outside) return Outcome::NotOneRing;
        return Outcome::Merged;
    }

    // The pairwise merge in the given member order; on Merged, result holds the polygon.
    Outcome merge(const std::vector<std::size_t>& order, std::optional<Geometry>& result)
    {
        const std::size_t edges = from_.size();
        edge_mark_.assign(edges, 0);
        used_.assign(edges, 0);
        first_out_.assign(vertices_.size(), kNone);
        first_mark_.assign(vertices_.size(), 0);
        second_out_.assign(vertices_.size(), kNone);
        second_mark_.assign(vertices_.size(), 0);
        call_ = 0;
        Shape merged;
        const Outcome outcome = merge_range(order, 0, order.size(), merged);
        if (outcome != Outcome::Merged) return outcome;
        if (merged.ring_ends.size() != 1) return Outcome::NotOneRing;
        std::vector<Coord> coords;
        coords.reserve(merged.edges.size() + 1);
        coords.push_back(vertices_[from_[merged.edges.front()]]);
        for (std::uint32_t e : merged.edges) coords.push_back(vertices_[to_[e]]);
        Geometry out = make_polygon({coords});
        if (invalidity(out)) return Outcome::NotOneRing;
        result = std::move(out);
        return Outcome::Merged;
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // Rings as edge numbers: a ring's edges in order, each starting where the one before ends.
    struct Shape {
        std::vector<std::uint32_t> edges;
        std::vector<std::uint32_t> ring_ends;
    };

    static std::size_t table_size(std::size_t items)
    {
        std::size_t size = 16;
        while (size < 2 * items) size *= 2;
        return size;
    }

    static std::uint64_t bits(double v)
    {
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }

    static std::size_t mix(std::uint64_t h)
    {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }

    // Without -0.0 and NaN, equal coordinates are equal bits.
    std::uint32_t vertex_id(const Coord& c)
    {
        const std::size_t mask = vertex_slots_.size() - 1;
        for (std::size_t slot = mix(bits(c.x) * 0x9E3779B97F4A7C15ULL ^ bits(c.y)) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t id = vertex_slots_[slot];
            if (id == kNone) {
                vertex_slots_[slot] = static_cast<std::uint32_t>(vertices_.size());
                vertices_.push_back(c);
                return vertex_slots_[slot];
            }
            if (bits(vertices_[id].x) == bits(c.x) && bits(vertices_[id].y) == bits(c.y)) return id;
        }
    }

    std::size_t edge_slot(std::uint32_t from, std::uint32_t to) const
    {
        return mix((static_cast<std::uint64_t>(from) << 32 | to) + 0x9E3779B97F4A7C15ULL) & (edge_slots_.size() - 1);
    }

    // False when the directed edge is there already.
    bool add_edge(std::uint32_t from, std::uint32_t to)
    {
        const std::size_t mask = edge_slots_.size() - 1;
        for (std::size_t slot = edge_slot(from, to);; slot = (slot + 1) & mask) {
            const std::uint32_t e = edge_slots_[slot];
            if (e == kNone) {
                edge_slots_[slot] = static_cast<std::uint32_t>(from_.size());
                from_.push_back(from);
                to_.push_back(to);
                return true;
            }
            if (from_[e] == from && to_[e] == to) return false;
        }
    }

    std::uint32_t find_edge(std::uint32_t from, std::uint32_t to) const
    {
        const std::size_t mask = edge_slots_.size() - 1;
        for (std::size_t slot = edge_slot(from, to);; slot = (slot + 1) & mask) {
            const std::uint32_t e = edge_slots_[slot];
            if (e == kNone) return kNone;
            if (from_[e] == from && to_[e] == to) return e;
        }
    }

    Shape member(std::size_t ring) const
    {
        Shape s;
        const std::uint32_t begin = ring == 0 ? 0 : ring_ends_[ring - 1];
        for (std::uint32_t e = begin; e < ring_ends_[ring]; ++e) s.edges.push_back(e);
        s.ring_ends.push_back(static_cast<std::uint32_t>(s.edges.size()));
        return s;
    }

    Outcome merge_range(const std::vector<std::size_t>& order, std::size_t begin, std::size_t end, Shape& out)
    {
        if (end - begin == 1) {
            out = member(order[begin]);
            return Outcome::Merged;
        }
        Shape left;
        Shape right;
        if (end - begin == 2) {
            left = member(order[begin]);
            right = member(order[begin + 1]);
        } else {
            const std::size_t mid = (begin + end) / 2;
            Outcome o = merge_range(order, begin, mid, left);
            if (o != Outcome::Merged) return o;
            o = merge_range(order, mid, end, right);
            if (o != Outcome::Merged) return o;
        }
        return merge_shapes(left, right, out);
    }

    // As merge_shapes: shared edges drop out, the remaining edges keep their
    // order (a's, then b's) and are walked into rings from the first unused one.
    Outcome merge_shapes(const Shape& a, const Shape& b, Shape& out)
    {
        const std::uint32_t call = ++call_;
        const std::uint32_t in_a = 2 * call - 1;
        const std::uint32_t in_b = 2 * call;
        for (std::uint32_t e : a.edges) edge_mark_[e] = in_a;
        for (std::uint32_t e : b.edges) edge_mark_[e] = in_b;
        remaining_.clear();
        const auto keep = [&](const Shape& shape, std::uint32_t other) {
            for (std::uint32_t e : shape.edges) {
                if (twin_[e] != kNone && edge_mark_[twin_[e]] == other) continue;
                remaining_.push_back(e);
                const std::uint32_t v = from_[e];
                if (first_mark_[v] != call) {
                    first_mark_[v] = call;
                    first_out_[v] = e;
                } else if (second_mark_[v] != call) {
                    second_mark_[v] = call;
                    second_out_[v] = e;
                } else {
                    return false;
                }
            }
            return true;
        };
        if (!keep(a, in_b) || !keep(b, in_a)) return Outcome::LeftToGeneral;

        out.edges.clear();
        out.ring_ends.clear();
        out.edges.reserve(remaining_.size());
        std::size_t used = 0;
        Ring coords;
        for (std::uint32_t first : remaining_) {
            if (used_[first] == call) continue;
            const std::size_t ring_begin = out.edges.size();
            coords.assign(1, vertices_[from_[first]]);
            std::uint32_t edge = first;
            while (true) {
                if (used_[edge] == call) return Outcome::NotOneRing;
                used_[edge] = call;
                ++used;
                out.edges.push_back(edge);
                coords.push_back(vertices_[to_[edge]]);
                // Where rings touch, the edge that turns least anticlockwise from the way back.
                const std::uint32_t v = to_[edge];
                if (first_mark_[v] != call) return Outcome::NotOneRing;
                std::uint32_t leave = first_out_[v];
                if (second_mark_[v] == call) {
                    const Coord& u = vertices_[from_[edge]];
                    const double best = turn(u, vertices_[v], vertices_[to_[leave]]);
                    const double other = turn(u, vertices_[v], vertices_[to_[second_out_[v]]]);
                    if (other == best) return Outcome::NotOneRing;
                    if (other < best) leave = second_out_[v];
                }
                edge = leave;
                if (edge == first) break;
            }
            if (!(twice_signed_area(coords) < 0.0)) return Outcome::NotOneRing;
            // The ring is written from the end of its first edge.
            std::rotate(out.edges.begin() + static_cast<std::ptrdiff_t>(ring_begin),
                        out.edges.begin() + static_cast<std::ptrdiff_t>(ring_begin) + 1, out.edges.end());
            out.ring_ends.push_back(static_cast<std::uint32_t>(out.edges.size()));
        }
        if (used != remaining_.size()) return Outcome::NotOneRing;
        return Outcome::Merged;
    }

    std::vector<std::uint32_t> vertex_slots_;
    std::vector<std::uint32_t> edge_slots_;
    std::vector<Coord> vertices_;
    std::vector<std::uint32_t> from_;
    std::vector<std::uint32_t> to_;
    std::vector<std::uint32_t> twin_;
    std::vector<std::uint32_t> ring_ends_;
    std::vector<std::uint32_t> edge_mark_;
    std::vector<std::uint32_t> used_;
    std::vector<std::uint32_t> first_out_;
    std::vector<std::uint32_t> first_mark_;
    std::vector<std::uint32_t> second_out_;
    std::vector<std::uint32_t> second_mark_;
    std::vector<std::uint32_t> remaining_;
    std::uint32_t call_ = 0;
};

// The union of a clean coverage of simple clockwise polygons, computed by
// cancelling shared edges and equal, vertex for vertex and start for start,
// to the general union's: every member's edges either meet the reverse edge
// of exactly one other member or lie on the outside, which is one ring.
// Nothing when the members are not such a coverage (overlaps, gaps, holes,
// pinches, a vertex inside another member's edge) or a step of the pairing
// is not one ring; the caller then takes the general union.
std::optional<Geometry> coverage_union(const geos::Context& context, const std::vector<Geometry>& geometries,
                                       const std::vector<std::size_t>& rows)
{
    const auto rings = coverage_rings(geometries, rows);
    // The general union of one polygon is cheap.
    if (!rings || rings->size() < 2) return std::nullopt;

    thread_local NumberedCoverage numbered;
    NumberedCoverage::Outcome outcome = numbered.number(*rings);
    if (outcome == NumberedCoverage::Outcome::NotOneRing) return std::nullopt;
    const auto order = packed_order(context, *rings);
    if (!order) return std::nullopt;
    std::optional<Geometry> out;
    if (outcome == NumberedCoverage::Outcome::Merged) outcome = numbered.merge(*order, out);
    if (outcome == NumberedCoverage::Outcome::Merged) return out;
    if (outcome == NumberedCoverage::Outcome::NotOneRing) return std::nullopt;

    // Every directed edge once; unmatched edges form one simple ring.
    {
        EdgeSet all;
        for (const RingView& ring : *rings)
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
    return merged_coverage(*rings, *order);
}

Geometry union_of(const std::vector<Geometry>& geometries, const std::vector<std::size_t>& rows)
{
    const geos::Context& context = geos::thread_context();
    const GEOSContextHandle_t h = context.handle();
    if (std::none_of(rows.begin(), rows.end(), [&](std::size_t r) { return !geometries[r].empty(); })) return Geometry{};
    if (std::optional<Geometry> fast = coverage_union(context, geometries, rows)) return std::move(*fast);
    std::vector<GEOSGeometry*> members;
    try {
        for (std::size_t r : rows)
            if (!geometries[r].empty()) members.push_back(geos::to_geos(context, geometries[r]).release());
    } catch (...) {
        for (GEOSGeometry* m : members) GEOSGeom_destroy_r(h, m);
        throw;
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
    if (key_column.type() == ColumnType::Integer) {
        // Whole-number keys, as a run's are: grouped without a Value per row.
        std::map<std::int64_t, std::vector<std::size_t>> by_number;
        const std::vector<std::int64_t>& numbers = key_column.integer_values();
        for (std::size_t r = 0; r < table.row_count(); ++r)
            if (!key_column.is_missing(r)) by_number[numbers[r]].push_back(r);
        for (auto& [number, rows] : by_number) groups.emplace_hint(groups.end(), Value{number}, std::move(rows));
    } else {
        for (std::size_t r = 0; r < table.row_count(); ++r) {
            Value value = key_column.value(r);
            if (compare_values(value, std::monostate{}) == 0) continue;  // missing or NaN
            groups[std::move(value)].push_back(r);
        }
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
