#include "convert/depth_volume.h"

#include <algorithm>
#include <limits>
#include <map>

#include "support/error.h"

namespace vantrel {

template <typename TV, typename TD>
DepthVolume compute_depth_volume(const TV* cell_volume, const TD* cell_depth, std::size_t steps,
                                 std::size_t cells, const SegmentCells& segment_cells, const std::vector<TD>& CArea)
{
    if (CArea.size() < cells)
        throw Error("The cell area array holds " + std::to_string(CArea.size()) + " cells but the results hold " +
                    std::to_string(cells));
    const std::size_t K = segment_cells.size();

    // Resolve each row's segment to its output row once.
    std::map<long long, std::size_t> segment_row;
    for (long long s : segment_cells.Segment) segment_row.emplace(s, 0);
    std::vector<double> segments;
    segments.reserve(segment_row.size());
    for (auto& [s, row] : segment_row) {
        row = segments.size();
        segments.push_back(static_cast<double>(s));
    }
    std::vector<std::size_t> row_of(K);
    std::vector<std::size_t> cell_of(K);
    for (std::size_t k = 0; k < K; ++k) {
        const long long c = segment_cells.CellIndex[k];
        if (c < 0 || static_cast<std::size_t>(c) >= cells)
            throw Error("CellIndex " + std::to_string(c) + " lies outside the plan's cell arrays (" +
                        std::to_string(cells) + " cells)");
        cell_of[k] = static_cast<std::size_t>(c);
        row_of[k] = segment_row[segment_cells.Segment[k]];
    }

    const std::size_t S = segments.size();
    std::vector<double> area_sum(S, 0.0);
    for (std::size_t k = 0; k < K; ++k) area_sum[row_of[k]] += static_cast<double>(CArea[cell_of[k]]);
    std::vector<TD> area_total(S);
    for (std::size_t s = 0; s < S; ++s) area_total[s] = static_cast<TD>(area_sum[s]);

    DepthVolume out;
    out.segment_volumes = make_segment_series(segments, steps);
    out.SegmentDepth = make_segment_series(segments, steps);
    std::vector<double> volume(S), weighted(S);
    for (std::size_t t = 0; t < steps; ++t) {
        std::fill(volume.begin(), volume.end(), 0.0);
        std::fill(weighted.begin(), weighted.end(), 0.0);
        const TV* v = cell_volume + t * cells;
        const TD* d = cell_depth + t * cells;
        for (std::size_t k = 0; k < K; ++k) {
            const std::size_t c = cell_of[k];
            volume[row_of[k]] += static_cast<double>(v[c]);
            weighted[row_of[k]] += static_cast<double>(static_cast<TD>(d[c] * CArea[c]));
        }
        for (std::size_t s = 0; s < S; ++s) {
            out.segment_volumes.at(s, t) = static_cast<double>(static_cast<TV>(volume[s]));
            // 0/0 for a segment without area: NaN, a missing depth.
            out.SegmentDepth.at(s, t) = static_cast<double>(static_cast<TD>(static_cast<TD>(weighted[s]) / area_total[s]));
        }
    }
    return out;
}

template DepthVolume compute_depth_volume(const float*, const float*, std::size_t, std::size_t,
                                          const SegmentCells&, const std::vector<float>&);
template DepthVolume compute_depth_volume(const double*, const double*, std::size_t, std::size_t,
                                          const SegmentCells&, const std::vector<double>&);
template DepthVolume compute_depth_volume(const float*, const double*, std::size_t, std::size_t,
                                          const SegmentCells&, const std::vector<double>&);
template DepthVolume compute_depth_volume(const double*, const float*, std::size_t, std::size_t,
                                          const SegmentCells&, const std::vector<float>&);

}  // namespace vantrel
