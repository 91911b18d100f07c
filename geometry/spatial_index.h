#pragma once
// A bounding-box STR-tree over one table's geometries, built once and asked
// by every spatial join against that table. It holds its own GEOS context and
// copies of the geometries, so it stays valid when the table goes away; the
// GEOS form of a row is built the first time a predicate needs it. It is not
// a value: move it, do not share it between threads.
#include <cstddef>
#include <memory>
#include <vector>

#include "geometry/geometry_table.h"

namespace vantrel {

// Evaluated with the subject (left) geometry first, as GEOS defines them.
// Intersects: a common point, boundaries included. Contains: no point of the
// object outside the subject and one in its interior.
enum class Predicate { Intersects, Contains };

class SpatialIndex {
public:
    // Throws Error when the table has no geometry column.
    explicit SpatialIndex(const GeometryTable& table);
    ~SpatialIndex();
    SpatialIndex(SpatialIndex&&) noexcept;
    SpatialIndex& operator=(SpatialIndex&&) noexcept;

    // Rows of the indexed table, empty geometries included.
    std::size_t row_count() const;
    // Ascending positions of the indexed rows whose bounding box meets the
    // subject's and for which predicate(subject, row) holds. Rows with an
    // empty geometry, and an empty subject, never match.
    std::vector<std::size_t> matches(const Geometry& subject, Predicate predicate) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
