/*
 * Sums per-cell volumes and area-weighted depths into per-segment series. The constructor resolves
 * each segment_cells row to an output row and a cell, sums each segment's area and shapes the two
 * output tables. add_steps then fills any block of steps, and take hands the tables over once all
 * steps are added. compute_depth_volume runs all steps as one block. cell_area is held by
 * reference and must outlive the object.
 */
#include "convert/depth_volume.h"

#include <algorithm>
#include <limits>
#include <map>

#include "support/error.h"

namespace vantrel {

template <typename TD>
SegmentDepthVolume<TD>::SegmentDepthVolume(const SegmentCells& segment_cells, const std::vector<TD>& cell_area,
                                           std::size_t cells, std::size_t steps)
    : cell_area_(cell_area), cells_(cells)
{
    // cell_area must cover every cell that the step arrays hold.
    if (cell_area.size() < cells)
        throw Error("The cell area array holds " + std::to_string(cell_area.size()) + " cells but the results hold " +
                    std::to_string(cells));
    const std::size_t K = segment_cells.size();

    // Resolve each row's segment to its output row once.
    std::map<long long, std::size_t> segment_row;
    // The map collects the distinct segments in ascending order, so output row s is the s-th
    // smallest segment number.
    for (long long s : segment_cells.Segment) segment_row.emplace(s, 0);
    std::vector<double> segments;
    segments.reserve(segment_row.size());
    for (auto& [s, row] : segment_row) {
        row = segments.size();
        segments.push_back(static_cast<double>(s));
    }
    row_of_.resize(K);
    cell_of_.resize(K);
    for (std::size_t k = 0; k < K; ++k) {
        const long long c = segment_cells.CellIndex[k];
        // The sign is checked before the cast, so a negative index is rejected too.
        if (c < 0 || static_cast<std::size_t>(c) >= cells)
            throw Error("CellIndex " + std::to_string(c) + " lies outside the plan's cell arrays (" +
                        std::to_string(cells) + " cells)");
        cell_of_[k] = static_cast<std::size_t>(c);
        row_of_[k] = segment_row[segment_cells.Segment[k]];
    }

    const std::size_t S = segments.size();
    std::vector<double> area_sum(S, 0.0);
    for (std::size_t k = 0; k < K; ++k) area_sum[row_of_[k]] += static_cast<double>(cell_area[cell_of_[k]]);
    area_total_.resize(S);
    // The area total is rounded to TD so that the depth quotient below is taken in TD.
    for (std::size_t s = 0; s < S; ++s) area_total_[s] = static_cast<TD>(area_sum[s]);

    out_.segment_volumes = make_segment_series(segments, steps);
    out_.segment_depths = make_segment_series(segments, steps);
    volume_.resize(S);
    weighted_.resize(S);
}

template <typename TD>
template <typename TV>
void SegmentDepthVolume<TD>::add_steps(const TV* cell_volume, const TD* cell_depth, std::size_t first,
                                       std::size_t count)
{
    const std::size_t K = row_of_.size();
    const std::size_t S = area_total_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t t = first + i;
        // The accumulators are reset for every step.
        std::fill(volume_.begin(), volume_.end(), 0.0);
        std::fill(weighted_.begin(), weighted_.end(), 0.0);
        // The block holds only count rows, so it is indexed by i, while the tables are written at
        // the absolute step t.
        const TV* v = cell_volume + i * cells_;
        const TD* d = cell_depth + i * cells_;
        for (std::size_t k = 0; k < K; ++k) {
            const std::size_t c = cell_of_[k];
            volume_[row_of_[k]] += static_cast<double>(v[c]);
            // The product is rounded to TD before the double sum; e.g. depths 1 and 2 on areas 10
            // and 30 give 70 over a total area of 40, a depth of 1.75.
            weighted_[row_of_[k]] += static_cast<double>(static_cast<TD>(d[c] * cell_area_[c]));
        }
        for (std::size_t s = 0; s < S; ++s) {
            out_.segment_volumes.at(s, t) = static_cast<double>(static_cast<TV>(volume_[s]));
            // 0/0 for a segment without area: NaN, a missing depth.
            out_.segment_depths.at(s, t) =
                static_cast<double>(static_cast<TD>(static_cast<TD>(weighted_[s]) / area_total_[s]));
        }
    }
}

template <typename TV, typename TD>
DepthVolume compute_depth_volume(const TV* cell_volume, const TD* cell_depth, std::size_t steps,
                                 std::size_t cells, const SegmentCells& segment_cells, const std::vector<TD>& cell_area)
{
    SegmentDepthVolume<TD> sums(segment_cells, cell_area, cells, steps);
    // One block holding every step, starting at step 0.
    sums.add_steps(cell_volume, cell_depth, 0, steps);
    return sums.take();
}

// Instantiations for both depth types, each with either volume type.
template class SegmentDepthVolume<float>;
template class SegmentDepthVolume<double>;
template void SegmentDepthVolume<float>::add_steps(const float*, const float*, std::size_t, std::size_t);
template void SegmentDepthVolume<float>::add_steps(const double*, const float*, std::size_t, std::size_t);
template void SegmentDepthVolume<double>::add_steps(const float*, const double*, std::size_t, std::size_t);
template void SegmentDepthVolume<double>::add_steps(const double*, const double*, std::size_t, std::size_t);

template DepthVolume compute_depth_volume(const float*, const float*, std::size_t, std::size_t,
                                          const SegmentCells&, const std::vector<float>&);
template DepthVolume compute_depth_volume(const double*, const double*, std::size_t, std::size_t,
                                          const SegmentCells&, const std::vector<double>&);
template DepthVolume compute_depth_volume(const float*, const double*, std::size_t, std::size_t,
                                          const SegmentCells&, const std::vector<double>&);
template DepthVolume compute_depth_volume(const double*, const float*, std::size_t, std::size_t,
                                          const SegmentCells&, const std::vector<float>&);

}  // namespace vantrel
