#pragma once
// Boundary segments and their flow series, from the plan's boundary
// condition lines. A segment that holds the first cell of a face on a line
// is a boundary segment of that line's group.
//
// Where a line's flow dataset names the face of each column (HEC-RAS 6
// "Faces", or the ghost cell outside each face in HEC-RAS 5.x "Cells"), each
// column goes to the segment of its own face. Where no dataset of the group
// names them, the columns are taken in face-list order: with M the group's
// line flows side by side (steps x columns) and n_k the number of the group's
// faces in its k-th segment,
//   flow_k(t) = sum of M(t, c) for r_k <= c < r_k + n_k,  r_k = n_0 + ... + n_(k-1).
// Either way sums run in double and are rounded to single precision.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hecras/boundary_lines.h"
#include "hecras/boundary_series.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_results.h"
#include "convert/cell_velocity.h"
#include "convert/segment_cells.h"

namespace vantrel {

struct BoundaryLines {
    std::vector<BoundaryLine> inflow;  // "Attributes" order
    std::vector<BoundaryLine> outlet;
    std::vector<std::string> other_areas;  // lines left out: of another 2D area or a 1D reach
};

// A line is an outlet line when its name is one of outlet (exact text);
// every other line is an inflow line.
BoundaryLines classify_boundary_lines(const std::vector<std::string>& names, const std::vector<std::string>& outlet);
// The same for the lines of `area` only, where the records name their area.
BoundaryLines classify_boundary_lines(const std::vector<BoundaryLineRecord>& records, const std::string& area,
                                      const std::vector<std::string>& outlet);

// The plan's lines of its 2D area, classified. Throws Error when
// "Attributes" is missing.
BoundaryLines read_boundary_lines(const PlanResults& plan, const std::vector<std::string>& outlet);

struct BoundaryFlow {
    std::vector<long long> segments;   // boundary segments, first appearance along the faces
    std::vector<long long> outside_ends;  // a 0 per segment: the outside end
    std::vector<float> flows;     // segment after segment, `steps` values each
    std::size_t steps = 0;
};

// The series of one group from flows already read (see the top of this
// file). Throws Error naming the face and line when a face is not in
// face_cell_table; naming the cell when the first cell of a face lies in no segment
// of segment_cells or in more than one; naming the dataset when a column's named face
// or cell is not on its line; and naming the line and both counts when a
// dataset that names nothing has another number of columns than its line
// has faces, since the columns could not be placed.
BoundaryFlow boundary_series(const LineFlows& flows, const std::vector<BoundaryLine>& lines,
                             const std::vector<BoundaryFace>& faces, const FaceTable& face_cell_table,
                             const SegmentCells& segment_cells);

// read_line_flows and boundary_series; a group without lines reads nothing
// and gives three empty lists.
BoundaryFlow boundary_flow_of_lines(const PlanResults& plan, const std::vector<BoundaryLine>& lines,
                           const std::vector<BoundaryFace>& faces, const FaceTable& face_cell_table,
                           const SegmentCells& segment_cells);

// The segments reached by the "Internal Faces" of inflow lines: for each such
// face, the first segment_cells segment of its first cell. Never fails: what it cannot
// find (group, datasets, faces, cells) it skips.
std::set<long long> internal_boundary_segments(const PlanResults& plan, const FaceTable& face_cell_table,
                                                   const SegmentCells& segment_cells, const std::vector<std::string>& outlet);

}  // namespace vantrel
