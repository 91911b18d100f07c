#pragma once
// The network of the flow adjustment: faces between segments, and the
// incidence matrix A (segments x faces) with A x = each segment's net inflow
// for face flows x.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <Eigen/SparseCore>

#include "support/series_table.h"

namespace vantrel::adjust {

// A face's flow counts positive from `from` to `to`.
struct Face {
    std::int64_t from;
    std::int64_t to;
    bool operator==(const Face& o) const { return from == o.from && to == o.to; }
};

struct IncidenceLists {
    std::vector<std::int64_t> face_of_row;  // the face of every flow row
    std::vector<double> sign_of_row;        // +1 when the row reads along its face, -1 against
    std::vector<Face> idx_to_face;          // faces in order of first appearance
};

// Faces of the flow rows (From and To truncated to integers). Rows between
// two segments share one face per unordered pair, oriented low -> high: (a, b)
// and (b, a) are one face, signs +1 and -1. A row with the outside (0) at one
// end keeps its direction as a face of its own, so a segment's inflow (0, s)
// and outflow (s, 0) never cancel. Throws Error for a missing id.
IncidenceLists build_incidence_lists(const SeriesTable& flow_df);

using RowSparse = Eigen::SparseMatrix<double, Eigen::RowMajor>;

struct SparseA {
    RowSparse A;  // segments x faces: -1 in the row of `from`, +1 in the row of `to`
    std::unordered_map<std::int64_t, Eigen::Index> row_of_segment;
};

// segments in ascending order; ids that are not among them (0, the outside)
// own no row. A face (s, s) has an empty column.
SparseA build_sparse_A(const std::vector<Face>& idx_to_face, const std::vector<std::int64_t>& segments);

// An id held as a real, truncated; Error naming what when it is not a number.
std::int64_t id_value(double id, const char* what, std::size_t row);

}  // namespace vantrel::adjust
