#pragma once
// Boundary segments and their flow series, from the plan's boundary
// condition lines. A segment that holds the first cell of a face on a line
// is a boundary segment of that line's group. With M the group's line flows
// side by side (steps x columns) and n_k the number of the group's faces in
// its k-th segment, that segment's series is
//   SEGFLOW_k(t) = sum of M(t, c) for r_k <= c < r_k + n_k,  r_k = n_0 + ... + n_(k-1)
// summed in double and rounded to single precision.
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "hecras/plan_datasets.h"
#include "hecras/plan_results.h"
#include "convert/cell_velocity.h"
#include "convert/segment_cells.h"

namespace vantrel {

struct BoundaryLine {
    std::string name;       // the "Attributes" name as stored (UTF-8)
    std::int64_t id = 0;    // its record's position
};

struct BoundaryLines {
    std::vector<BoundaryLine> inflow;  // "Attributes" order
    std::vector<BoundaryLine> outlet;
};

// A line is an outlet line when its name is one of outlet (exact text);
// every other line is an inflow line.
BoundaryLines classify_boundary_lines(const std::vector<std::string>& names, const std::vector<std::string>& outlet);

// The plan's lines, classified. Throws Error when "Attributes" is missing.
BoundaryLines read_boundary_lines(const PlanResults& plan, const std::vector<std::string>& outlet);

// "External Faces", followed by "Internal Faces" when that dataset exists
// with the same fields. Throws Error when "External Faces" is missing; any
// trouble with "Internal Faces" just leaves it out.
std::vector<BoundaryFace> read_boundary_face_list(const PlanResults& plan);

// The flows of a group's lines side by side, steps x columns, row-major.
struct LineFlows {
    std::size_t steps = 0;
    std::size_t columns = 0;
    std::vector<double> values;
};

// Each line's " - Flow per Face" series, then, for the lines without one,
// their " - Flow per Cell" series, each group in line order. Throws Error
// naming the line when it has neither, and when two lines' series differ in
// their number of steps.
LineFlows read_line_flows(const PlanResults& plan, const std::vector<BoundaryLine>& lines);

struct BoundaryFlow {
    std::vector<long long> SEGNT;   // boundary segments, first appearance along the faces
    std::vector<long long> SEGOUT;  // a 0 per segment: the outside end
    std::vector<float> SEGFLOW;     // segment after segment, `steps` values each
    std::size_t steps = 0;
};

// The series of one group from flows already read. Columns are given to
// the segments in face-list order, one per face. Throws Error naming the
// face and line when a face is not in face_cell_table, and naming the cell when the
// first cell of a face lies in no segment of segment_cells or in more than one.
BoundaryFlow boundary_series(const LineFlows& flows, const std::vector<BoundaryLine>& lines,
                             const std::vector<BoundaryFace>& faces, const FaceTable& face_cell_table,
                             const SegmentCells& segment_cells);

// read_line_flows and boundary_series; a group without lines reads nothing
// and gives three empty lists.
BoundaryFlow Boundary_Flow(const PlanResults& plan, const std::vector<BoundaryLine>& lines,
                           const std::vector<BoundaryFace>& faces, const FaceTable& face_cell_table,
                           const SegmentCells& segment_cells);

// The segments reached by the "Internal Faces" of inflow lines: for each such
// face, the first segment_cells segment of its first cell. Never fails: what it cannot
// find (group, datasets, faces, cells) it skips.
std::set<long long> get_internal_boundary_segments(const PlanResults& plan, const FaceTable& face_cell_table,
                                                   const SegmentCells& segment_cells, const std::vector<std::string>& outlet);

}  // namespace vantrel
