#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "support/error.h"
#include "support/progress.h"
#include "geometry/geos_support.h"
#include "geometry/spatial_ops.h"

namespace vantrel {

namespace {

struct ValueLess {
    bool operator()(const Value& a, const Value& b) const { return compare_values(a, b) < 0; }
};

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
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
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
