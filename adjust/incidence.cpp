/*
 * Turns the flow table's From and To rows into numbered faces and builds the sparse
 * segments-by-faces incidence matrix from them. build_incidence_lists reads both id columns and
 * truncates each id. It folds rows between two nonzero ids onto one face per unordered pair, with
 * a sign for the way each row reads, and numbers faces in order of first appearance through a map
 * keyed by the pair. build_sparse_A gives each listed segment a row and puts -1 at the face's from
 * and +1 at its to, skipping ids that own no row.
 */
#include "adjust/incidence.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "support/error.h"

namespace vantrel::adjust {

namespace {

const std::vector<double>& id_column(const SeriesTable& table, const char* name)
{
    // The search stops at the shorter of id_names and ids, so a name without its column counts as
    // absent.
    for (std::size_t i = 0; i < table.id_names.size() && i < table.ids.size(); ++i)
        if (table.id_names[i] == name) return table.ids[i];
    throw Error(std::string("The flow table has no ") + name + " column");
}

}  // namespace

std::int64_t id_value(double id, const char* what, std::size_t row)
{
    // Magnitudes at or above 2^63 cannot be converted to int64_t, so they are rejected like NaN
    // and infinities.
    if (!std::isfinite(id) || std::fabs(id) >= 9.2233720368547758e18)
        throw Error(std::string("The ") + what + " of row " + std::to_string(row) + " is not a number");
    return static_cast<std::int64_t>(id);  // truncation, as the ids are whole-valued reals
}

IncidenceLists build_incidence_lists(const SeriesTable& flow_df)
{
    const std::vector<double>& from = id_column(flow_df, "From");
    const std::vector<double>& to = id_column(flow_df, "To");
    const std::size_t rows = from.size();
    if (to.size() != rows) throw Error("The flow table's From and To columns differ in length");

    IncidenceLists lists;
    lists.face_of_row.reserve(rows);
    lists.sign_of_row.reserve(rows);
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> number_of_face;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::int64_t a = id_value(from[r], "flow table's From", r);
        const std::int64_t b = id_value(to[r], "flow table's To", r);
        Face face{a, b};
        double sign = 1.0;
        // For example, rows (7, 3) and (3, 7) both map to face (3, 7), the first with sign -1 and
        // the second with +1; (0, 5) and (5, 0) stay two faces.
        if (a != 0 && b != 0) {
            face = {std::min(a, b), std::max(a, b)};
            sign = a <= b ? 1.0 : -1.0;
        }
        // emplace keeps an existing entry and returns it, so a repeated pair reuses its number.
        // The offered number, the current face count, becomes the new face's index only when
        // added.
        const auto [it, added] =
            number_of_face.emplace(std::make_pair(face.from, face.to), static_cast<std::int64_t>(lists.idx_to_face.size()));
        if (added) lists.idx_to_face.push_back(face);
        lists.face_of_row.push_back(it->second);
        lists.sign_of_row.push_back(sign);
    }
    return lists;
}

SparseA build_sparse_A(const std::vector<Face>& idx_to_face, const std::vector<std::int64_t>& segments)
{
    SparseA out;
    out.row_of_segment.reserve(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i)
        out.row_of_segment.emplace(segments[i], static_cast<Eigen::Index>(i));

    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(2 * idx_to_face.size());
    for (std::size_t j = 0; j < idx_to_face.size(); ++j) {
        const auto col = static_cast<Eigen::Index>(j);
        // An id missing from segments, such as 0, adds no entry, so a face to the outside has a
        // single nonzero in its column.
        if (auto it = out.row_of_segment.find(idx_to_face[j].from); it != out.row_of_segment.end())
            entries.emplace_back(it->second, col, -1.0);
        if (auto it = out.row_of_segment.find(idx_to_face[j].to); it != out.row_of_segment.end())
            entries.emplace_back(it->second, col, 1.0);
    }
    out.A.resize(static_cast<Eigen::Index>(segments.size()), static_cast<Eigen::Index>(idx_to_face.size()));
    out.A.setFromTriplets(entries.begin(), entries.end());  // (s, s) sums to 0 ...
    out.A.prune([](Eigen::Index, Eigen::Index, double v) { return v != 0.0; });  // ... and is dropped
    return out;
}

}  // namespace vantrel::adjust
