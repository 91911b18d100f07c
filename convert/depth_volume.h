#pragma once
// Segment volume (sum of the cells' volumes) and depth (area-weighted mean of
// the cells' depths) per output step.
#include <cstddef>
#include <vector>

#include "convert/segment_cells.h"
#include "support/series_table.h"

namespace vantrel {

struct DepthVolume {
    SeriesTable SegmentDepth;      // `Segment` and the steps; the stage's own table puts `Segment` last
    SeriesTable segment_volumes;  // `Segment`, then the steps
};

// cell_volume and cell_depth are steps x cells, row-major, in the plan's
// element types; CArea has one entry per cell. Sums run in double and are
// rounded back to the element type; the depth quotient is taken in that type.
// Throws Error when a `CellIndex` lies outside the cell arrays.
template <typename TV, typename TD>
DepthVolume compute_depth_volume(const TV* cell_volume, const TD* cell_depth, std::size_t steps,
                                 std::size_t cells, const SegmentCells& segment_cells, const std::vector<TD>& CArea);

}  // namespace vantrel
