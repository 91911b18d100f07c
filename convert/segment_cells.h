#pragma once
// `segment_cells`, the segment-cell table: one row per (segment, cell) whose cell
// centroid lies in the segment, ordered by segment, then by cell position.
#include <vector>

namespace vantrel {

struct SegmentCells {
    std::vector<long long> Segment;
    std::vector<long long> CellIndex;

    std::size_t size() const { return Segment.size(); }
};

}  // namespace vantrel
