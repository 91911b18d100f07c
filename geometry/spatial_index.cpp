#include "geometry/spatial_index.h"

#include <algorithm>

#include "support/error.h"
#include "geometry/geos_support.h"

namespace vantrel {

namespace {
constexpr std::size_t kNodeCapacity = 10;
// Preparing the subject costs more than it saves for fewer tests than this
// (a probe disk against its two cells ran four times slower prepared).
constexpr std::size_t kPrepareFrom = 4;
}  // namespace

struct SpatialIndex::Impl {
    geos::Context context;  // declared first: destroyed after everything built in it
    std::vector<geos::GeometryPtr> geometries;
    std::vector<std::size_t> positions;  // the tree's items point into this
    GEOSSTRtree* tree = nullptr;

    ~Impl()
    {
        if (tree != nullptr) GEOSSTRtree_destroy_r(context.handle(), tree);
    }
};

SpatialIndex::SpatialIndex(const GeometryTable& table) : impl_(std::make_unique<Impl>())
{
    const std::vector<Geometry>& source = table.geometry();
    const GEOSContextHandle_t h = impl_->context.handle();
    impl_->geometries.reserve(source.size());
    impl_->positions.resize(source.size());
    impl_->tree = GEOSSTRtree_create_r(h, kNodeCapacity);
    if (impl_->tree == nullptr) impl_->context.fail("Cannot build a spatial index");
    for (std::size_t i = 0; i < source.size(); ++i) {
        impl_->positions[i] = i;
        if (source[i].empty()) {
            impl_->geometries.emplace_back(nullptr, geos::GeometryDeleter{h});
            continue;
        }
        impl_->geometries.push_back(geos::to_geos(impl_->context, source[i]));
        GEOSSTRtree_insert_r(h, impl_->tree, impl_->geometries.back().get(), &impl_->positions[i]);
    }
    // GEOS builds the tree on its first query: pay for that here, once.
    for (const geos::GeometryPtr& g : impl_->geometries) {
        if (!g) continue;
        GEOSSTRtree_query_r(h, impl_->tree, g.get(), [](void*, void*) {}, nullptr);
        break;
    }
}

SpatialIndex::~SpatialIndex() = default;
SpatialIndex::SpatialIndex(SpatialIndex&&) noexcept = default;
SpatialIndex& SpatialIndex::operator=(SpatialIndex&&) noexcept = default;

std::size_t SpatialIndex::row_count() const { return impl_->positions.size(); }

std::vector<std::size_t> SpatialIndex::matches(const Geometry& subject, Predicate predicate) const
{
    std::vector<std::size_t> found;
    if (subject.empty()) return found;
    const geos::Context& context = impl_->context;
    const GEOSContextHandle_t h = context.handle();
    const geos::GeometryPtr left = geos::to_geos(context, subject);
    GEOSSTRtree_query_r(
        h, impl_->tree, left.get(),
        [](void* item, void* out) { static_cast<std::vector<std::size_t>*>(out)->push_back(*static_cast<std::size_t*>(item)); },
        &found);
    std::sort(found.begin(), found.end());

    geos::PreparedPtr prepared(nullptr, geos::PreparedDeleter{h});
    if (found.size() >= kPrepareFrom) {
        prepared.reset(GEOSPrepare_r(h, left.get()));
        if (!prepared) context.fail("Cannot prepare a geometry");
    }
    std::size_t kept = 0;
    for (std::size_t position : found) {
        const GEOSGeometry* right = impl_->geometries[position].get();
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
