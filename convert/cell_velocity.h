#pragma once
// Segment velocity: face speeds |v| averaged into cell speeds, then the
// area-weighted mean of the speeds of the cells along each segment's edges:
//   u(c, t) = mean of |v(f, t)| over the faces f with c on either side
//   v(s, t) = sum(u(c, t) * a_c) / sum(a_c) over the edge-cell rows of s
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "hecras/face_table.h"
#include "hecras/typed_array.h"
#include "convert/segment_cells.h"
#include "support/series_table.h"

namespace vantrel {

// The same series gathered a block of steps at a time, while the plan is
// read. Keeps a copy of what it needs of cell_area.
template <typename T>
class SegmentVelocitySeries {
public:
    SegmentVelocitySeries(std::size_t faces, const FaceTable& face_cell_table, const std::vector<T>& cell_area,
                          const EdgeCells& edge_probes, std::size_t steps);
    // Steps [first, first + count): face_velocity holds count x faces.
    void add_steps(const T* face_velocity, std::size_t first, std::size_t count);
    SeriesTable take() { return std::move(out_); }

private:
    std::size_t faces_;
    std::size_t slots_ = 0;
    std::vector<std::size_t> pair_face_, pair_slot_, face_count_, row_slot_, row_segment_;
    std::vector<T> slot_area_, area_total_, speed_;
    std::vector<double> speed_sum_, weighted_;
    SeriesTable out_;
};

// face_velocity is steps x faces, row-major, in the plan's element type. Faces
// are matched by position: a face beyond either array takes no part.
template <typename T>
SeriesTable compute_segment_velocity(const T* face_velocity, std::size_t steps, std::size_t faces,
                                     const FaceTable& face_cell_table, const std::vector<T>& cell_area,
                                     const EdgeCells& edge_probes);

}  // namespace vantrel
