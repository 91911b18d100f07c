#pragma once
// Segment volume (sum of the cells' volumes) and depth (area-weighted mean of
// the cells' depths) per output step.
#include <cstddef>
#include <utility>
#include <vector>

#include "convert/segment_cells.h"
#include "support/series_table.h"

namespace vantrel {

struct DepthVolume {
    SeriesTable segment_depths;      // `Segment` and the steps; the stage's own table puts `Segment` last
    SeriesTable segment_volumes;  // `Segment`, then the steps
};

// The same sums gathered a block of steps at a time, while the plan is read.
template <typename TD>
class SegmentDepthVolume {
public:
    // Throws Error when a `CellIndex` lies outside the cell arrays. Keeps a
    // reference to cell_area.
    SegmentDepthVolume(const SegmentCells& segment_cells, const std::vector<TD>& cell_area, std::size_t cells,
                       std::size_t steps);
    // Steps [first, first + count): cell_volume and cell_depth hold count x cells.
    template <typename TV>
    void add_steps(const TV* cell_volume, const TD* cell_depth, std::size_t first, std::size_t count);
    DepthVolume take() { return std::move(out_); }

private:
    const std::vector<TD>& cell_area_;
    std::size_t cells_;
    std::vector<std::size_t> row_of_, cell_of_;
    std::vector<TD> area_total_;
    std::vector<double> volume_, weighted_;
    DepthVolume out_;
};

// cell_volume and cell_depth are steps x cells, row-major, in the plan's
// element types; cell_area has one entry per cell. Sums run in double and are
// rounded back to the element type; the depth quotient is taken in that type.
// Throws Error when a `CellIndex` lies outside the cell arrays.
template <typename TV, typename TD>
DepthVolume compute_depth_volume(const TV* cell_volume, const TD* cell_depth, std::size_t steps,
                                 std::size_t cells, const SegmentCells& segment_cells, const std::vector<TD>& cell_area);

}  // namespace vantrel
