#pragma once
// The first steps of segment mapping, shared by a run and by the grid check:
// the WASP polygons numbered, the cell centroids, each cell given to a WASP
// polygon, and the segment polygons built from whole cells.
#include <cstdint>
#include <optional>
#include <vector>

#include "geometry/geometry_table.h"
#include "geometry/spatial_index.h"

namespace vantrel {

// `Segment` = feature position + 1, in place of any `Segment` column and of a
// `CellIndex` column (which it replaces at the same position).
GeometryTable number_wasp_polygons(const GeometryTable& WASP);

// The cell layer's features in ascending `CellIndex` (those without one last,
// equal ones in layer order), so that segment attributes, unions and the rows
// of every product follow the cells' own numbers whatever order a GIS saved
// the features in. Nothing when the layer is already in that order, as a
// layer written from a plan is: then it need not be copied.
std::optional<GeometryTable> cells_in_index_order(const GeometryTable& cells);

// The cell layer with each polygon replaced by its centroid.
GeometryTable cell_centroids(const GeometryTable& cells);

// Cell centroids met by two WASP polygons (inside both, or on an edge they
// share). Numbers are WASP numbers (feature position + 1), first < second.
struct PolygonOverlap {
    std::int64_t first = 0, second = 0;
    std::size_t shared = 0;
    bool operator==(const PolygonOverlap& o) const
    {
        return first == o.first && second == o.second && shared == o.shared;
    }
};

struct PolygonOverlaps {
    std::vector<PolygonOverlap> pairs;   // by first, then second
    std::vector<std::size_t> centroids;  // per WASP polygon (number - 1): the centroids it meets
};

// `Segment` (WASP number) and `CellIndex` of every cell whose centroid meets a
// WASP polygon, the lowest-numbered polygon when it meets several. Nothing
// when no centroid meets any polygon. overlaps, when given, receives what the
// same matching finds about polygons sharing centroids.
std::optional<GeometryTable> assign_cells(const GeometryTable& numbered_wasp, const GeometryTable& centroids,
                                          const SpatialIndex& centroid_index, PolygonOverlaps* overlaps = nullptr);

struct SegmentPolygons {
    // Cell attributes of each polygon's first cell, `Segment` 1..n, geometry;
    // labels 1..n. A WASP polygon whose cells fall apart gives one row per piece.
    GeometryTable segments;
    // Per segment row: the number of the WASP polygon it came from.
    std::vector<std::int64_t> wasp_number;
};

// The union of each WASP polygon's cells, split into its pieces.
SegmentPolygons build_segment_polygons(const GeometryTable& cells, const GeometryTable& assignment);

}  // namespace vantrel
