#pragma once
// `segment_cells`, the segment-cell table: one row per (segment, cell) whose cell
// centroid lies in the segment, ordered by segment, then by cell position.
#include <cstddef>
#include <optional>
#include <vector>

namespace vantrel {

struct SegmentCells {
    std::vector<long long> Segment;
    std::vector<long long> CellIndex;

    std::size_t size() const { return Segment.size(); }
};

// The cells along the segments' edges: the `CellIndex` and `Segment` columns
// of the edge probes, in their row order.
struct EdgeCells {
    std::vector<std::optional<long long>> CellIndex;
    std::vector<std::optional<long long>> Segment;
};

}  // namespace vantrel
