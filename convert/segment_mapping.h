#pragma once
// Segment mapping: which whole HEC-RAS cells make up which WASP segment, the
// segment polygons, the edges between segments and the cells on either side
// of each edge.
#include <cstdint>
#include <optional>
#include <vector>

#include "convert/cell_velocity.h"
#include "geometry/geometry_table.h"
#include "convert/segment_cells.h"
#include "convert/segment_polygons.h"

namespace vantrel {

struct SegmentMapping {
    GeometryTable segment_layer;     // cell attributes, `Segment` 1..n, geometry, `Area`; labels 1..n
    SegmentCells segment_cells;     // (segment, cell) by centroid, by segment then CellIndex
    GeometryTable edge_probes;  // geometry (probe), `OBJECTID`, `CellIndex`, `Segment`
    // Per segment (row i = segment i + 1): the WASP polygon it came from,
    // numbered from 1 in file order.
    std::vector<std::int64_t> wasp_number;
    // WASP polygons that meet the same cell centroids, for polygon_check_lines and segment_map.
    PolygonOverlaps polygon_overlaps;
};

// cells: the cell layer as read, its features in any order; every table
// returned follows ascending `CellIndex`.
// WASP: the grid, already in the cell layer's CRS. Returns nothing (after
// printing why) when no cell falls in the grid or no segment remains; throws
// Error for a cell layer without `CellIndex` or with `Segment`, and for a
// segment polygon with a hole; throws Cancelled between its steps and WASP
// polygons once cancellation is asked for.
// "has no CellIndex field; its fields are: FID, Area", for a cell layer
// without its index field.
std::string missing_cell_index_text(const GeometryTable& cell_layer);

std::optional<SegmentMapping> map_segments(const GeometryTable& cells, const GeometryTable& wasp_grid);

// The `CellIndex` and `Segment` columns of `edge_probes`.
EdgeCells edge_cells(const GeometryTable& edge_probes);

}  // namespace vantrel
