/*
 * Computes an area-weighted mean speed per segment and step from face velocities. The constructor
 * does all indexing once: it gives a slot to each cell that the edge probes name and that has
 * positive area, lists the (face, slot) pairs feeding those cells, and maps probe rows to output
 * rows of the sorted segments with their summed areas. add_steps then fills blocks of steps over
 * any number of calls, and take returns the series; compute_segment_velocity does all steps in one
 * call.
 */
#include "convert/cell_velocity.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <variant>

#include "hecras/plan_datasets.h"
#include "support/error.h"

namespace vantrel {

template <typename T>
SegmentVelocitySeries<T>::SegmentVelocitySeries(std::size_t faces, const FaceTable& face_cell_table,
                                                const std::vector<T>& cell_area, const EdgeCells& edge_probes,
                                                std::size_t steps)
    : faces_(faces)
{
    // Faces beyond the face-cell table have no cells and are never read.
    const std::size_t F = std::min(faces, face_cell_table.size());
    auto kept = [&](long long c) {
        return c >= 0 && static_cast<std::size_t>(c) < cell_area.size() && cell_area[static_cast<std::size_t>(c)] > T(0);
    };

    // Only the cells that edge probes touch are carried: give each a slot.
    std::map<long long, std::size_t> slot;
    for (const auto& c : edge_probes.CellIndex)
        if (c && kept(*c)) slot.emplace(*c, 0);
    std::size_t n = 0;
    // std::map iterates in ascending cell number, so slots follow cell order.
    for (auto& [c, s] : slot) s = n++;
    slots_ = n;
    auto slot_of = [&](long long c) -> long long {
        auto it = slot.find(c);
        return it == slot.end() ? -1 : static_cast<long long>(it->second);
    };

    // The (face side, cell) pairs that feed a carried cell.
    face_count_.assign(n, 0);
    for (std::size_t f = 0; f < F; ++f) {
        // A face feeds each of its two cells; a side whose cell is negative or has no slot is
        // skipped.
        for (long long c : {face_cell_table.first_cell[f], face_cell_table.second_cell[f]}) {
            const long long s = slot_of(c);
            if (s < 0) continue;
            pair_face_.push_back(f);
            pair_slot_.push_back(static_cast<std::size_t>(s));
            ++face_count_[static_cast<std::size_t>(s)];
        }
    }

    // Rows of the segment weighting, from `edge_probes` in order; cells without
    // any face have no speed and drop out like cells without area.
    std::map<long long, std::size_t> segment_row;
    for (std::size_t r = 0; r < edge_probes.CellIndex.size(); ++r) {
        const auto& c = edge_probes.CellIndex[r];
        const auto& s = edge_probes.Segment[r];
        if (!c || !s) continue;
        const long long k = slot_of(*c);
        // Dropping rows whose cell has no face means every segment that gets an output row has at
        // least one positive area, so area_total_ is never 0 in add_steps.
        if (k < 0 || face_count_[static_cast<std::size_t>(k)] == 0) continue;
        row_slot_.push_back(static_cast<std::size_t>(k));
        row_segment_.push_back(static_cast<std::size_t>(*s));
        segment_row.emplace(*s, 0);
    }
    std::vector<double> segments;
    for (auto& [s, row] : segment_row) {
        row = segments.size();
        segments.push_back(static_cast<double>(s));
    }
    slot_area_.resize(n);
    for (auto& [c, s] : slot) slot_area_[s] = cell_area[static_cast<std::size_t>(c)];
    std::vector<double> area_sum(segments.size(), 0.0);
    for (std::size_t r = 0; r < row_slot_.size(); ++r) {
        // row_segment_ held segment numbers until now; this replaces each with its row in the
        // sorted segment list.
        row_segment_[r] = segment_row[static_cast<long long>(row_segment_[r])];
        area_sum[row_segment_[r]] += static_cast<double>(slot_area_[row_slot_[r]]);
    }
    area_total_.resize(segments.size());
    for (std::size_t s = 0; s < segments.size(); ++s) area_total_[s] = static_cast<T>(area_sum[s]);

    out_ = make_segment_series(segments, steps);
    speed_sum_.resize(n);
    speed_.resize(n);
    weighted_.resize(segments.size());
}

template <typename T>
void SegmentVelocitySeries<T>::add_steps(const T* face_velocity, std::size_t first, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t t = first + i;
        // face_velocity points at the block of step first: the faces_ values of step t start at i
        // * faces_.
        const T* v = face_velocity + i * faces_;
        std::fill(speed_sum_.begin(), speed_sum_.end(), 0.0);
        for (std::size_t p = 0; p < pair_face_.size(); ++p)
            speed_sum_[pair_slot_[p]] += static_cast<double>(std::fabs(v[pair_face_[p]]));
        for (std::size_t k = 0; k < slots_; ++k)
            if (face_count_[k]) speed_[k] = static_cast<T>(speed_sum_[k] / static_cast<double>(face_count_[k]));
        std::fill(weighted_.begin(), weighted_.end(), 0.0);
        for (std::size_t r = 0; r < row_slot_.size(); ++r)
            weighted_[row_segment_[r]] += static_cast<double>(static_cast<T>(speed_[row_slot_[r]] * slot_area_[row_slot_[r]]));
        for (std::size_t s = 0; s < area_total_.size(); ++s)
            out_.at(s, t) = static_cast<double>(static_cast<T>(static_cast<T>(weighted_[s]) / area_total_[s]));
    }
}

template <typename T>
SeriesTable compute_segment_velocity(const T* face_velocity, std::size_t steps, std::size_t faces,
                                     const FaceTable& face_cell_table, const std::vector<T>& cell_area,
                                     const EdgeCells& edge_probes)
{
    SegmentVelocitySeries<T> series(faces, face_cell_table, cell_area, edge_probes, steps);
    series.add_steps(face_velocity, 0, steps);
    return series.take();
}

template class SegmentVelocitySeries<float>;
template class SegmentVelocitySeries<double>;
template SeriesTable compute_segment_velocity(const float*, std::size_t, std::size_t, const FaceTable&,
                                              const std::vector<float>&, const EdgeCells&);
template SeriesTable compute_segment_velocity(const double*, std::size_t, std::size_t, const FaceTable&,
                                              const std::vector<double>&, const EdgeCells&);

}  // namespace vantrel
