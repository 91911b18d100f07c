#pragma once
// The face table: which two cells each face of the area lies between, from
// the plan's "Faces Cell Indexes".
#include <cstddef>
#include <vector>

#include "hecras/plan_results.h"
#include "hecras/typed_array.h"

namespace vantrel {

// One row per face in face order: its position and its two cells (-1 where
// a side has none).
struct FaceTable {
    std::vector<long long> face;
    std::vector<long long> first_cell;
    std::vector<long long> second_cell;

    std::size_t size() const { return face.size(); }
};

// faces_cells is the plan's faces x 2 "Faces Cell Indexes" array.
template <typename I>
FaceTable face_table_from(const I* faces_cells, std::size_t faces);

// The face table of the plan's "Faces Cell Indexes" as read, 32- or 64-bit;
// throws Error for another shape or element type.
FaceTable face_table_of(const AnyArray& faces_cells);

// Read from the plan's area.
FaceTable read_face_table(const PlanResults& plan);

}  // namespace vantrel
