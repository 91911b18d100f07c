#include "geometry/spatial_index.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "support/error.h"
#include "geometry/geos_support.h"

namespace vantrel {

namespace {
constexpr std::size_t kNodeCapacity = 10;
// Preparing the subject costs more than it saves for fewer tests than this
// (a probe disk against its two cells ran four times slower prepared).
constexpr std::size_t kPrepareFrom = 4;
// Entries per node of the packed tree of boxes.
constexpr std::size_t kFanOut = 16;

struct Box {
    double minx, miny, maxx, maxy;
};

// Closed boxes, as GEOS compares envelopes.
bool meet(const Box& a, const Box& b)
{
    return !(b.minx > a.maxx || b.maxx < a.minx || b.miny > a.maxy || b.maxy < a.miny);
}

// The box GEOS gives a geometry: over the exterior rings of a polygon's
// parts, over every vertex of a point or line. Nothing for an empty geometry
// or one with a coordinate that is not finite (GEOS's boxes of those are
// left to GEOS).
std::optional<Box> envelope(const Geometry& g)
{
    if (g.empty()) return std::nullopt;
    const std::vector<Coord>& coords = g.coords();
    Box box{coords[0].x, coords[0].y, coords[0].x, coords[0].y};
    const auto take = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const Coord& c = coords[i];
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) return false;
            box.minx = std::min(box.minx, c.x);
            box.miny = std::min(box.miny, c.y);
            box.maxx = std::max(box.maxx, c.x);
            box.maxy = std::max(box.maxy, c.y);
        }
        return true;
    };
    if (g.type() == GeometryType::Polygon || g.type() == GeometryType::MultiPolygon) {
        std::size_t first_ring = 0;
        for (std::size_t end_ring : g.part_ends()) {
            if (!take(g.ring_begin(first_ring), g.ring_ends()[first_ring])) return std::nullopt;
            first_ring = end_ring;
        }
        // Interior rings do not widen the box, but a non-finite one is still GEOS's to judge.
        for (const Coord& c : coords)
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) return std::nullopt;
    } else if (!take(0, coords.size())) {
        return std::nullopt;
    }
    return box;
}

// The sign of the orientation of (a, b, p): positive when p lies to the left
// of a -> b, as GEOS's orientation index, when the plain double evaluation
// cannot have got it wrong (the forward error bound of orient2d); 0 when it
// might have.
int sure_orientation(const Coord& a, const Coord& b, const Coord& p)
{
    constexpr double kEpsilon = 1.1102230246251565e-16;  // 2^-53
    constexpr double kBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
    const double left = (a.x - p.x) * (b.y - p.y);
    const double right = (a.y - p.y) * (b.x - p.x);
    const double det = left - right;
    const double sum = std::fabs(left) + std::fabs(right);
    // Below the normal range the relative bound does not hold.
    if (!std::isfinite(det) || !std::isfinite(sum) || sum < 1e-280) return 0;
    const double bound = kBound * sum;
    if (det > bound) return 1;
    if (-det > bound) return -1;
    return 0;
}

// Whether points lie inside a polygon's area, by counting the crossings of
// a ray to the right with its rings, as GEOS's point-in-area locator counts
// them: a point whose every test is sure and that lies on no ring is inside
// exactly when the count is odd, which is what GEOS finds for it. Points on
// or too near a ring are left to GEOS. Edges are kept in bands of y, so a
// point meets only the few edges that reach its height.
class RingCrossings {
public:
    enum class Side { Inside, Outside, Unsure };

    // Nothing unless g is a polygon or multi-polygon of finite coordinates.
    static std::optional<RingCrossings> of(const Geometry& g)
    {
        if (g.type() != GeometryType::Polygon && g.type() != GeometryType::MultiPolygon) return std::nullopt;
        RingCrossings r;
        const std::vector<Coord>& coords = g.coords();
        r.low_ = r.high_ = coords[0].y;
        for (const Coord& c : coords) {
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) return std::nullopt;
            r.low_ = std::min(r.low_, c.y);
            r.high_ = std::max(r.high_, c.y);
        }
        for (std::size_t ring = 0; ring < g.ring_count(); ++ring)
            for (std::size_t i = g.ring_begin(ring); i + 1 < g.ring_ends()[ring]; ++i)
                r.edges_.push_back({coords[i], coords[i + 1]});
        if (!(r.high_ > r.low_) || r.edges_.empty()) return std::nullopt;
        r.bands_ = r.edges_.size();
        r.height_ = (r.high_ - r.low_) / static_cast<double>(r.bands_);
        if (!(r.height_ > 0.0) || !std::isfinite(r.height_)) return std::nullopt;
        // Each edge in every band its y range reaches, counted then placed.
        r.band_ends_.assign(r.bands_ + 1, 0);
        for (const Edge& e : r.edges_)
            for (std::size_t b = r.band(std::min(e.a.y, e.b.y)); b <= r.band(std::max(e.a.y, e.b.y)); ++b) ++r.band_ends_[b + 1];
        for (std::size_t b = 0; b < r.bands_; ++b) r.band_ends_[b + 1] += r.band_ends_[b];
        r.band_edges_.resize(r.band_ends_[r.bands_]);
        std::vector<std::size_t> at(r.band_ends_.begin(), r.band_ends_.end() - 1);
        for (std::uint32_t e = 0; e < r.edges_.size(); ++e) {
            const Edge& edge = r.edges_[e];
            for (std::size_t b = r.band(std::min(edge.a.y, edge.b.y)); b <= r.band(std::max(edge.a.y, edge.b.y)); ++b)
                r.band_edges_[at[b]++] = e;
        }
        return r;
    }

    Side side(const Coord& p) const
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return Side::Unsure;
        if (p.y < low_ || p.y > high_) return Side::Outside;
        const std::size_t b = band(p.y);
        std::size_t crossings = 0;
        for (std::size_t k = band_ends_[b]; k < band_ends_[b + 1]; ++k) {
            const Coord& a = edges_[band_edges_[k]].a;
            const Coord& c = edges_[band_edges_[k]].b;
            if (p == a || p == c) return Side::Unsure;
            if (a.x < p.x && c.x < p.x) continue;
            if (a.y == p.y && c.y == p.y) {
                if (std::min(a.x, c.x) <= p.x && p.x <= std::max(a.x, c.x)) return Side::Unsure;
                continue;
            }
            if ((a.y > p.y && c.y <= p.y) || (c.y > p.y && a.y <= p.y)) {
                int orientation = sure_orientation(a, c, p);
                if (orientation == 0) return Side::Unsure;
                if (c.y < a.y) orientation = -orientation;
                if (orientation > 0) ++crossings;
            }
        }
        return crossings % 2 == 1 ? Side::Inside : Side::Outside;
    }

private:
    struct Edge {
        Coord a;
        Coord b;
    };

    std::size_t band(double y) const
    {
        const double at = std::floor((y - low_) / height_);
        if (!(at > 0.0)) return 0;
        return std::min(bands_ - 1, static_cast<std::size_t>(at));
    }

    double low_ = 0.0;
    double high_ = 0.0;
    double height_ = 0.0;
    std::size_t bands_ = 0;
    std::vector<Edge> edges_;
    std::vector<std::size_t> band_ends_;
    std::vector<std::uint32_t> band_edges_;
};

}  // namespace

// Rows are found through a packed tree of their boxes (sort-tile-recursive,
// as GEOS packs its own); GEOS geometries of rows are built only when a
// predicate needs them. A table with a geometry whose box is not plain finite
// numbers, and any subject of that kind, are left to a GEOS tree over
// every row, as before.
struct SpatialIndex::Impl {
    geos::Context context;  // declared first: destroyed after everything built in it
    std::vector<Geometry> source;
    mutable std::vector<GEOSGeometry*> geometries;  // built on first use, owned here

    // Tree levels, leaves first: level 0 holds row numbers in packed order;
    // each higher level holds one box per node of the level below.
    std::vector<std::uint32_t> packed_rows;
    std::vector<Box> row_boxes;  // in packed order
    std::vector<std::vector<Box>> node_boxes;

    // GEOS's own tree over every row, when one is needed.
    bool all_plain = true;
    mutable std::vector<std::size_t> positions;  // the tree's items point into this
    mutable GEOSSTRtree* tree = nullptr;

    ~Impl()
    {
        if (tree != nullptr) GEOSSTRtree_destroy_r(context.handle(), tree);
        for (GEOSGeometry* g : geometries)
            if (g != nullptr) GEOSGeom_destroy_r(context.handle(), g);
    }

    const GEOSGeometry* geometry(std::size_t row) const
    {
        if (geometries[row] == nullptr) geometries[row] = geos::to_geos(context, source[row]).release();
        return geometries[row];
    }

    // keys: twice the centre's x with each row; boxes: by row.
    void build_packed(std::vector<std::pair<double, std::uint32_t>>& keys, const std::vector<Box>& boxes)
    {
        // Vertical slices of whole leaves, each sorted bottom to top; sorting
        // contiguous keys is much faster than sorting rows by their boxes.
        std::sort(keys.begin(), keys.end());
        const std::size_t leaves = (keys.size() + kFanOut - 1) / kFanOut;
        const auto slices = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(leaves))));
        const std::size_t per_slice = slices == 0 ? 0 : ((leaves + slices - 1) / slices) * kFanOut;
        for (auto& key : keys) key.first = boxes[key.second].miny + boxes[key.second].maxy;
        for (std::size_t begin = 0; begin < keys.size(); begin += per_slice) {
            const auto first = keys.begin() + static_cast<std::ptrdiff_t>(begin);
            std::sort(first, keys.begin() + static_cast<std::ptrdiff_t>(std::min(keys.size(), begin + per_slice)));
        }
        packed_rows.reserve(keys.size());
        row_boxes.reserve(keys.size());
        for (const auto& key : keys) {
            packed_rows.push_back(key.second);
            row_boxes.push_back(boxes[key.second]);
        }
        const std::vector<Box>* below = &row_boxes;
        while (below->size() > 1) {
            std::vector<Box> level;
            level.reserve((below->size() + kFanOut - 1) / kFanOut);
            for (std::size_t i = 0; i < below->size(); i += kFanOut) {
                Box b = (*below)[i];
                for (std::size_t j = i + 1; j < std::min(below->size(), i + kFanOut); ++j) {
                    const Box& c = (*below)[j];
                    b = {std::min(b.minx, c.minx), std::min(b.miny, c.miny), std::max(b.maxx, c.maxx),
                         std::max(b.maxy, c.maxy)};
                }
                level.push_back(b);
            }
            node_boxes.push_back(std::move(level));
            below = &node_boxes.back();
        }
    }

    // Rows whose box meets the query box, in no particular order.
    void query_packed(const Box& query, std::vector<std::size_t>& found) const
    {
        if (row_boxes.empty()) return;
        // (level, node) pairs still to visit; level -1 would be a row.
        std::vector<std::pair<int, std::size_t>> stack;
        const int top = static_cast<int>(node_boxes.size()) - 1;
        if (top < 0) {
            for (std::size_t i = 0; i < row_boxes.size(); ++i)
                if (meet(row_boxes[i], query)) found.push_back(packed_rows[i]);
            return;
        }
        for (std::size_t i = 0; i < node_boxes[top].size(); ++i) stack.emplace_back(top, i);
        while (!stack.empty()) {
            const auto [level, node] = stack.back();
            stack.pop_back();
            if (!meet(node_boxes[level][node], query)) continue;
            const std::vector<Box>& children = level == 0 ? row_boxes : node_boxes[level - 1];
            const std::size_t end = std::min(children.size(), (node + 1) * kFanOut);
            for (std::size_t c = node * kFanOut; c < end; ++c) {
                if (level == 0) {
                    if (meet(children[c], query)) found.push_back(packed_rows[c]);
                } else {
                    stack.emplace_back(level - 1, c);
                }
            }
        }
    }

    GEOSSTRtree* geos_tree() const
    {
        if (tree != nullptr) return tree;
        const GEOSContextHandle_t h = context.handle();
        positions.resize(source.size());
        tree = GEOSSTRtree_create_r(h, kNodeCapacity);
        if (tree == nullptr) context.fail("Cannot build a spatial index");
        for (std::size_t i = 0; i < source.size(); ++i) {
            positions[i] = i;
            if (source[i].empty()) continue;
            GEOSSTRtree_insert_r(h, tree, geometry(i), &positions[i]);
        }
        return tree;
    }
};

SpatialIndex::SpatialIndex(const GeometryTable& table) : impl_(std::make_unique<Impl>())
{
    impl_->source = table.geometry();
    const std::size_t rows = impl_->source.size();
    if (rows >= 0xFFFFFFFFu) throw Error("Too many rows for a spatial index");
    impl_->geometries.resize(rows, nullptr);
    std::vector<Box> boxes(rows);
    std::vector<std::pair<double, std::uint32_t>> keys;
    keys.reserve(rows);
    for (std::size_t i = 0; i < rows && impl_->all_plain; ++i) {
        const Geometry& g = impl_->source[i];
        if (g.empty()) continue;
        const std::optional<Box> box = envelope(g);
        if (!box) {
            impl_->all_plain = false;
            break;
        }
        boxes[i] = *box;
        keys.emplace_back(box->minx + box->maxx, static_cast<std::uint32_t>(i));
    }
    if (impl_->all_plain) {
        impl_->build_packed(keys, boxes);
    } else {
        // GEOS builds its tree on the first query: pay for that here, once.
        const GEOSContextHandle_t h = impl_->context.handle();
        GEOSSTRtree* tree = impl_->geos_tree();
        for (std::size_t i = 0; i < rows; ++i) {
            if (impl_->source[i].empty()) continue;
            GEOSSTRtree_query_r(h, tree, impl_->geometry(i), [](void*, void*) {}, nullptr);
            break;
        }
    }
}

SpatialIndex::~SpatialIndex() = default;
SpatialIndex::SpatialIndex(SpatialIndex&&) noexcept = default;
SpatialIndex& SpatialIndex::operator=(SpatialIndex&&) noexcept = default;

std::size_t SpatialIndex::row_count() const { return impl_->source.size(); }

std::vector<std::size_t> SpatialIndex::matches(const Geometry& subject, Predicate predicate) const
{
    std::vector<std::size_t> found;
    if (subject.empty()) return found;
    const geos::Context& context = impl_->context;
    const GEOSContextHandle_t h = context.handle();
    geos::GeometryPtr left(nullptr, geos::GeometryDeleter{h});
    const std::optional<Box> box = envelope(subject);
    if (impl_->all_plain && box) {
        impl_->query_packed(*box, found);
    } else {
        left = geos::to_geos(context, subject);
        GEOSSTRtree_query_r(
            h, impl_->geos_tree(), left.get(),
            [](void* item, void* out) { static_cast<std::vector<std::size_t>*>(out)->push_back(*static_cast<std::size_t*>(item)); },
            &found);
    }
    if (found.empty()) return found;
    std::sort(found.begin(), found.end());
    if (!left) left = geos::to_geos(context, subject);

    geos::PreparedPtr prepared(nullptr, geos::PreparedDeleter{h});
    const auto prepare = [&] {
        if (prepared) return;
        prepared.reset(GEOSPrepare_r(h, left.get()));
        if (!prepared) context.fail("Cannot prepare a geometry");
    };
    // Where GEOS would test prepared, points that surely lie inside or
    // outside a polygon are settled without it: inside, a point is
    // intersected and contained; outside, neither.
    std::optional<RingCrossings> crossings;
    if (found.size() >= kPrepareFrom) {
        crossings = RingCrossings::of(subject);
        if (!crossings) prepare();
    }
    std::size_t kept = 0;
    for (std::size_t position : found) {
        if (crossings && impl_->source[position].type() == GeometryType::Point) {
            const auto side = crossings->side(impl_->source[position].coords()[0]);
            if (side == RingCrossings::Side::Inside) found[kept++] = position;
            if (side != RingCrossings::Side::Unsure) continue;
        }
        if (crossings) prepare();
        const GEOSGeometry* right = impl_->geometry(position);
        char holds = 0;
        if (predicate == Predicate::Intersects) {
            holds = prepared ? GEOSPreparedIntersects_r(h, prepared.get(), right) : GEOSIntersects_r(h, left.get(), right);
        } else {
            holds = prepared ? GEOSPreparedContains_r(h, prepared.get(), right) : GEOSContains_r(h, left.get(), right);
        }
        if (holds == 2) context.fail("Cannot evaluate a spatial predicate");
        if (holds == 1) found[kept++] = position;
    }
    found.resize(kept);
    return found;
}

}  // namespace vantrel
