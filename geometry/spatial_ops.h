#pragma once
// Spatial operations on whole geometry tables. Each returns a new table and
// leaves its inputs unchanged; failures throw Error.
#include <string_view>

#include "geometry/geometry_table.h"
#include "geometry/spatial_index.h"

namespace vantrel {

enum class JoinKind { Inner, Left };

// The column that names the matched right row.
inline constexpr const char* kIndexRight = "index_right";

// One row per (left row, right row) pair for which predicate(left, right)
// holds: left rows in order, for each its matches in ascending right position.
// Kind left gives an unmatched left row one row with every right-side value
// missing. Columns: the left's (its geometry stays the geometry), then
// index_right (the right row's label), then the right's attribute columns; a
// name on both sides ends in _left on the left and _right on the right.
// Labels are the left rows' labels; the CRS is the left's.
// right_index must have been built from right; pass it to reuse one index
// for several joins against the same table.
GeometryTable spatial_join(const GeometryTable& left, const GeometryTable& right, const SpatialIndex& right_index,
                           JoinKind kind, Predicate predicate);
// Builds a one-off index over right.
GeometryTable spatial_join(const GeometryTable& left, const GeometryTable& right, JoinKind kind, Predicate predicate);

// One row per group of equal key values, groups in ascending key order; rows
// with a missing key join no group. The geometry is the GEOS unary union of
// the group's geometries; every other column takes its first non-missing
// value in the group. The key value becomes the label and leaves the columns;
// the geometry column comes first. Throws Cancelled before the next group
// once cancellation is asked for.
GeometryTable dissolve(const GeometryTable& table, std::string_view key);

// Every multi-polygon row becomes one polygon row per part, in part order,
// with copies of its other values; other rows stay as they are. Labels become
// (source label, part from 0); the geometry column moves to the end. Throws
// Error when the labels already carry a part.
GeometryTable split_multipart(const GeometryTable& table);

}  // namespace vantrel
