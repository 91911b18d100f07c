#include "convert/segment_polygons.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "geometry/spatial_ops.h"
#include "support/error.h"

namespace vantrel {

namespace {

// Puts column in place of one of the same name (a cell layer may carry its
// own `FID`), or adds it at the end.
void set_column(GeometryTable& table, Column column)
{
    if (table.has_column(column.name()))
        table.replace_column(std::move(column));
    else
        table.add_column(std::move(column));
}

// Counts, while the polygons are matched in order, the centroids each meets
// and those a later polygon meets again. Only centroids met twice take more
// than a slot of the owner array.
class OverlapCounter {
public:
    OverlapCounter(std::size_t polygons, std::size_t centroids) : met_(polygons, 0), owner_(centroids, kNone) {}

    void hit(std::size_t centroid, std::size_t polygon)
    {
        ++met_[polygon];
        std::uint32_t& owner = owner_[centroid];
        if (owner == kNone)
            owner = static_cast<std::uint32_t>(polygon);
        else
            later_[centroid].push_back(static_cast<std::uint32_t>(polygon));
    }

    PolygonOverlaps result() const
    {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> shared;
        for (const auto& [centroid, others] : later_) {
            std::vector<std::uint32_t> all{owner_[centroid]};
            all.insert(all.end(), others.begin(), others.end());
            std::sort(all.begin(), all.end());
            all.erase(std::unique(all.begin(), all.end()), all.end());
            for (std::size_t i = 0; i < all.size(); ++i)
                for (std::size_t j = i + 1; j < all.size(); ++j) ++shared[{all[i], all[j]}];
        }
        PolygonOverlaps out;
        out.centroids = met_;
        for (const auto& [pair, count] : shared)
            out.pairs.push_back({static_cast<std::int64_t>(pair.first) + 1, static_cast<std::int64_t>(pair.second) + 1, count});
        return out;
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::vector<std::size_t> met_;
    std::vector<std::uint32_t> owner_;
    std::unordered_map<std::size_t, std::vector<std::uint32_t>> later_;
};

}  // namespace

GeometryTable number_wasp_polygons(const GeometryTable& WASP)
{
    GeometryTable wasp = WASP;
    if (wasp.has_column("Segment")) wasp.drop_column("Segment");
    std::vector<std::int64_t> numbers(wasp.row_count());
    for (std::size_t r = 0; r < numbers.size(); ++r) numbers[r] = static_cast<std::int64_t>(r) + 1;
    if (auto position = wasp.find_column("CellIndex")) {
        wasp.drop_column("CellIndex");
        wasp.insert_column(*position, Column::integers("Segment", numbers));
    } else {
        wasp.insert_column(0, Column::integers("Segment", numbers));
    }
    return wasp;
}

std::optional<GeometryTable> cells_in_index_order(const GeometryTable& cells)
{
    const Column& index = cells.column("CellIndex");
    const std::size_t n = cells.row_count();
    bool ordered = true;
    std::optional<long long> previous;
    for (std::size_t r = 0; r < n && ordered; ++r) {
        const auto key = whole_value(index, r);
        // A number after a missing one or after a larger one.
        if (r > 0 && key && (!previous || *key < *previous)) ordered = false;
        previous = key;
    }
    if (ordered) return std::nullopt;
    std::vector<std::optional<long long>> key(n);
    for (std::size_t r = 0; r < n; ++r) key[r] = whole_value(index, r);
    std::vector<std::size_t> rows(n);
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        if (!key[a] || !key[b]) return key[a].has_value() && !key[b].has_value();
        return *key[a] < *key[b];
    });
    return take_rows(cells, rows);
}

GeometryTable cell_centroids(const GeometryTable& cells)
{
    std::vector<Geometry> points;
    points.reserve(cells.row_count());
    for (const auto& g : cells.geometry()) points.push_back(centroid(g));
    // The cells' columns but for the polygons, which are not copied only to be replaced.
    GeometryTable out(cells.labels());
    for (const Column& c : cells.columns()) {
        if (c.type() == ColumnType::Geometry)
            out.add_column(Column::geometries(std::move(points)));
        else
            out.add_column(c);
    }
    out.set_crs(cells.crs());
    return out;
}

std::optional<GeometryTable> assign_cells(const GeometryTable& numbered_wasp, const GeometryTable& centroids,
                                          const SpatialIndex& centroid_index, PolygonOverlaps* overlaps)
{
    const auto attribute = [](const GeometryTable& t, const char* name) {
        const auto at = t.find_column(name);
        return at && t.columns()[*at].type() != ColumnType::Geometry;
    };
    // The join's own checks and names hold when Segment comes from the left
    // side only, CellIndex from the right only: then only those two columns
    // of the matching pairs need to be taken.
    const bool plain = centroid_index.row_count() == centroids.row_count() && !numbered_wasp.has_column(kIndexRight) &&
                       !centroids.has_column(kIndexRight) && attribute(numbered_wasp, "Segment") &&
                       !centroids.has_column("Segment") && attribute(centroids, "CellIndex") &&
                       !numbered_wasp.has_column("CellIndex");
    if (!plain) {
        const GeometryTable hits =
            spatial_join(numbered_wasp, centroids, centroid_index, JoinKind::Inner, Predicate::Intersects);
        if (overlaps) {
            // The join names the centroid by its label: each distinct one is a centroid.
            const Column& segment = hits.column("Segment");
            const Column& centroid = hits.column(kIndexRight);
            std::map<Value, std::size_t> key;
            for (std::size_t r = 0; r < hits.row_count(); ++r) key.emplace(centroid.value(r), key.size());
            OverlapCounter counter(numbered_wasp.row_count(), key.size());
            for (std::size_t r = 0; r < hits.row_count(); ++r) {
                const auto number = whole_value(segment, r);
                if (number && *number >= 1 && static_cast<std::size_t>(*number) <= numbered_wasp.row_count())
                    counter.hit(key.at(centroid.value(r)), static_cast<std::size_t>(*number - 1));
            }
            *overlaps = counter.result();
        }
        if (hits.row_count() == 0) return std::nullopt;
        const Column& hit_cell = hits.column("CellIndex");
        std::vector<std::size_t> first_rows;
        std::unordered_set<long long> assigned_cells;
        assigned_cells.reserve(hits.row_count());
        for (std::size_t r = 0; r < hits.row_count(); ++r) {
            const auto c = whole_value(hit_cell, r);
            if (c && assigned_cells.insert(*c).second) first_rows.push_back(r);
        }
        return take_rows(select_columns(hits, {"Segment", "CellIndex"}), first_rows);
    }

    // Each cell once, with the first polygon that holds its centroid.
    const Column& cell = centroids.column("CellIndex");
    const std::vector<Geometry>& shapes = numbered_wasp.geometry();
    std::vector<std::size_t> wasp_rows;
    std::vector<std::size_t> cell_rows;
    bool any_hit = false;
    // Cell numbers below twice the cell count, as a run's are, are marked in
    // a flat array; any others in a set.
    std::vector<bool> assigned_small(2 * centroids.row_count());
    std::unordered_set<long long> assigned_other;
    const auto first_time = [&](long long c) {
        if (c >= 0 && static_cast<unsigned long long>(c) < assigned_small.size()) {
            if (assigned_small[static_cast<std::size_t>(c)]) return false;
            assigned_small[static_cast<std::size_t>(c)] = true;
            return true;
        }
        return assigned_other.insert(c).second;
    };
    std::optional<OverlapCounter> counter;
    if (overlaps) counter.emplace(shapes.size(), centroids.row_count());
    for (std::size_t w = 0; w < shapes.size(); ++w) {
        for (std::size_t r : centroid_index.matches(shapes[w], Predicate::Intersects)) {
            any_hit = true;
            if (counter) counter->hit(r, w);
            const auto c = whole_value(cell, r);
            if (!c || !first_time(*c)) continue;
            wasp_rows.push_back(w);
            cell_rows.push_back(r);
        }
    }
    if (counter) *overlaps = counter->result();
    if (!any_hit) return std::nullopt;
    std::vector<RowLabel> labels;
    labels.reserve(wasp_rows.size());
    for (std::size_t w : wasp_rows) labels.push_back(numbered_wasp.labels()[w]);
    GeometryTable out(std::move(labels));
    out.add_column(numbered_wasp.column("Segment").take(wasp_rows));
    out.add_column(cell.take(cell_rows));
    out.set_crs(numbered_wasp.crs());
    return out;
}

SegmentPolygons build_segment_polygons(const GeometryTable& cells, const GeometryTable& assignment)
{
    GeometryTable assigned = key_join(cells, assignment, {"CellIndex"});
    set_column(assigned, Column::integers("FID", assigned.column("Segment").integer_values()));
    SegmentPolygons out;
    out.segments = split_multipart(dissolve(assigned, "FID"));
    const std::size_t n = out.segments.row_count();
    // After the dissolve and the split each label is (WASP number, piece).
    const Column& wasp_segment = out.segments.column("Segment");
    std::vector<std::int64_t> numbers(n);
    std::vector<RowLabel> labels;
    labels.reserve(n);
    out.wasp_number.resize(n);
    for (std::size_t r = 0; r < n; ++r) {
        out.wasp_number[r] = wasp_segment.integer(r);
        numbers[r] = static_cast<std::int64_t>(r) + 1;
        labels.emplace_back(numbers[r]);
    }
    out.segments.replace_column(Column::integers("Segment", numbers));
    out.segments.set_labels(std::move(labels));
    return out;
}

}  // namespace vantrel
