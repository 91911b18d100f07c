#include "convert/cell_velocity.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <variant>

#include "hecras/plan_datasets.h"
#include "support/error.h"

namespace vantrel {

template <typename I>
FaceTable FC_Index(const I* faces_cells, std::size_t faces)
{
    FaceTable t;
    t.Index.resize(faces);
    t.Cell1.resize(faces);
    t.Cell2.resize(faces);
    for (std::size_t f = 0; f < faces; ++f) {
        t.Index[f] = static_cast<long long>(f);
        t.Cell1[f] = static_cast<long long>(faces_cells[2 * f]);
        t.Cell2[f] = static_cast<long long>(faces_cells[2 * f + 1]);
    }
    return t;
}

template <typename T>
SeriesTable compute_segment_velocity(const T* FVelocity, std::size_t steps, std::size_t faces,
                                     const FaceTable& face_cell_table, const std::vector<T>& CArea,
                                     const EdgeCells& edge_probes)
{
    const std::size_t F = std::min(faces, face_cell_table.size());
    auto kept = [&](long long c) {
        return c >= 0 && static_cast<std::size_t>(c) < CArea.size() && CArea[static_cast<std::size_t>(c)] > T(0);
    };

    // Only the cells that edge probes touch are carried: give each a slot.
    std::map<long long, std::size_t> slot;
    for (const auto& c : edge_probes.CellIndex)
        if (c && kept(*c)) slot.emplace(*c, 0);
    std::size_t n = 0;
    for (auto& [c, s] : slot) s = n++;
    auto slot_of = [&](long long c) -> long long {
        auto it = slot.find(c);
        return it == slot.end() ? -1 : static_cast<long long>(it->second);
    };

    // The (face side, cell) pairs that feed a carried cell.
    std::vector<std::size_t> pair_face, pair_slot;
    std::vector<std::size_t> face_count(n, 0);
    for (std::size_t f = 0; f < F; ++f) {
        for (long long c : {face_cell_table.Cell1[f], face_cell_table.Cell2[f]}) {
            const long long s = slot_of(c);
            if (s < 0) continue;
            pair_face.push_back(f);
            pair_slot.push_back(static_cast<std::size_t>(s));
            ++face_count[static_cast<std::size_t>(s)];
        }
    }

    // Rows of the segment weighting, from `edge_probes` in order; cells without
    // any face have no speed and drop out like cells without area.
    std::map<long long, std::size_t> segment_row;
    std::vector<std::size_t> row_slot, row_segment;
    for (std::size_t r = 0; r < edge_probes.CellIndex.size(); ++r) {
        const auto& c = edge_probes.CellIndex[r];
        const auto& s = edge_probes.Segment[r];
        if (!c || !s) continue;
        const long long k = slot_of(*c);
        if (k < 0 || face_count[static_cast<std::size_t>(k)] == 0) continue;
        row_slot.push_back(static_cast<std::size_t>(k));
        row_segment.push_back(static_cast<std::size_t>(*s));
        segment_row.emplace(*s, 0);
    }
    std::vector<double> segments;
    for (auto& [s, row] : segment_row) {
        row = segments.size();
        segments.push_back(static_cast<double>(s));
    }
    std::vector<T> slot_area(n);
    for (auto& [c, s] : slot) slot_area[s] = CArea[static_cast<std::size_t>(c)];
    std::vector<double> area_sum(segments.size(), 0.0);
    for (std::size_t r = 0; r < row_slot.size(); ++r) {
        row_segment[r] = segment_row[static_cast<long long>(row_segment[r])];
        area_sum[row_segment[r]] += static_cast<double>(slot_area[row_slot[r]]);
    }
    std::vector<T> area_total(segments.size());
    for (std::size_t s = 0; s < segments.size(); ++s) area_total[s] = static_cast<T>(area_sum[s]);

    SeriesTable out = make_segment_series(segments, steps);
    std::vector<double> speed_sum(n);
    std::vector<T> speed(n);
    std::vector<double> weighted(segments.size());
    for (std::size_t t = 0; t < steps; ++t) {
        const T* v = FVelocity + t * faces;
        std::fill(speed_sum.begin(), speed_sum.end(), 0.0);
        for (std::size_t p = 0; p < pair_face.size(); ++p)
            speed_sum[pair_slot[p]] += static_cast<double>(std::fabs(v[pair_face[p]]));
        for (std::size_t k = 0; k < n; ++k)
            if (face_count[k]) speed[k] = static_cast<T>(speed_sum[k] / static_cast<double>(face_count[k]));
        std::fill(weighted.begin(), weighted.end(), 0.0);
        for (std::size_t r = 0; r < row_slot.size(); ++r)
            weighted[row_segment[r]] += static_cast<double>(static_cast<T>(speed[row_slot[r]] * slot_area[row_slot[r]]));
        for (std::size_t s = 0; s < segments.size(); ++s)
            out.at(s, t) = static_cast<double>(static_cast<T>(static_cast<T>(weighted[s]) / area_total[s]));
    }
    return out;
}

template FaceTable FC_Index(const int*, std::size_t);
template FaceTable FC_Index(const long long*, std::size_t);
template FaceTable FC_Index(const long*, std::size_t);
template SeriesTable compute_segment_velocity(const float*, std::size_t, std::size_t, const FaceTable&,
                                              const std::vector<float>&, const EdgeCells&);
template SeriesTable compute_segment_velocity(const double*, std::size_t, std::size_t, const FaceTable&,
                                              const std::vector<double>&, const EdgeCells&);

FaceTable face_table_of(const AnyArray& faces)
{
    const auto& shape = shape_of(faces);
    if (shape.size() != 2 || shape[1] != 2)
        throw Error(std::string("The plan's \"") + kFacesCellIndexes + "\" is " + shape_text(shape) +
                    ", expected one pair of cells per face");
    if (auto a = std::get_if<TypedArray<std::int32_t>>(&faces)) return FC_Index(a->data.data(), shape[0]);
    if (auto a = std::get_if<TypedArray<std::int64_t>>(&faces))
        return FC_Index(reinterpret_cast<const long long*>(a->data.data()), shape[0]);
    throw Error(std::string("The plan's \"") + kFacesCellIndexes + "\" does not hold whole numbers");
}

}  // namespace vantrel
