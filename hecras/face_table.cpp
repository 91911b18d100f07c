/*
 * Builds the face table from the plan's faces x 2 "Faces Cell Indexes": one row per face with its
 * position and its two cells, each widened to long long. face_table_of checks the shape, picks the
 * integer width the array holds and hands the flat pair data to the template.
 */
#include "hecras/face_table.h"

#include <variant>

#include "hecras/plan_datasets.h"
#include "support/error.h"

namespace vantrel {

template <typename I>
FaceTable face_table_from(const I* faces_cells, std::size_t faces)
{
    FaceTable t;
    t.face.resize(faces);
    t.first_cell.resize(faces);
    t.second_cell.resize(faces);
    for (std::size_t f = 0; f < faces; ++f) {
        t.face[f] = static_cast<long long>(f);
        // Face f's pair sits at 2f and 2f+1 of the flat data; for face 3, elements 6 and 7.
        t.first_cell[f] = static_cast<long long>(faces_cells[2 * f]);
        t.second_cell[f] = static_cast<long long>(faces_cells[2 * f + 1]);
    }
    return t;
}

// Explicit instantiations let the header declare the template while its body stays here.
template FaceTable face_table_from(const int*, std::size_t);
template FaceTable face_table_from(const long long*, std::size_t);
template FaceTable face_table_from(const long*, std::size_t);

FaceTable face_table_of(const AnyArray& faces)
{
    const auto& shape = shape_of(faces);
    if (shape.size() != 2 || shape[1] != 2)
        throw Error(std::string("The plan's \"") + kFacesCellIndexes + "\" is " + shape_text(shape) +
                    ", expected one pair of cells per face");
    if (auto a = std::get_if<TypedArray<std::int32_t>>(&faces)) return face_table_from(a->data.data(), shape[0]);
    if (auto a = std::get_if<TypedArray<std::int64_t>>(&faces))
        return face_table_from(reinterpret_cast<const long long*>(a->data.data()), shape[0]);
    throw Error(std::string("The plan's \"") + kFacesCellIndexes + "\" does not hold whole numbers");
}

FaceTable read_face_table(const PlanResults& plan) { return face_table_of(read_faces_cell_indexes(plan)); }

}  // namespace vantrel
