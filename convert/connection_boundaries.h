#pragma once
// Connections that a run treats as boundaries of its area: a connection to
// another 2D area that is not converted, to a storage area or to a 1D reach.
// Like a boundary line, the segments holding the area's cells along it (the
// first cells of its perimeter faces, and the cells its segments lie in)
// stand for the outside. It is an outlet when named among the outlets or
// when its net flow over the run leaves the area, an inflow otherwise; as an
// inflow its series is the connection's segment flows at the area's cells,
// positive into the area.
#include <string>
#include <vector>

#include "convert/segment_flow.h"
#include "hecras/area_connections.h"
#include "hecras/boundary_roles.h"
#include "hecras/face_table.h"

namespace vantrel {

struct ConnectionBoundary {
    std::string name;
    BoundaryRole role = BoundaryRole::Inflow;
    bool named_outlet = false;  // the role came from the outlet list
    double net_outflow = 0.0;
    BoundaryFlow flow;          // its segments, outside ends and flows into the area
};

// Throws Error when a cell along the connection lies in no segment or in
// more than one, or when the flows do not give one column per segment.
// cell_offset: the area's first run-wide cell number, added to the
// connection's cells as face_cell_table and segment_cells hold them.
ConnectionBoundary connection_boundary(const AreaConnection& connection, const ConnectionFlow& flow,
                                       const std::string& area, const std::vector<std::int64_t>& faces,
                                       const FaceTable& face_cell_table, const SegmentCells& segment_cells,
                                       const std::vector<std::string>& outlet, long long cell_offset = 0);

// The run's line for it: "Connection "<name>" ("<hw>" to "<tw>"): a boundary
// of "<area>", <role> (<why>)".
std::string connection_boundary_line(const AreaConnection& connection, const ConnectionBoundary& boundary,
                                     const std::string& area);

// Every connection of plan.area whose other side the run does not convert,
// added to the boundary segments: an inflow's segments and flows beside the
// inflow lines', an outlet's segments beside the outlet lines'.
// converted: the areas of the run, whose connections between each other are
// no boundary; cell_offset as above.
void add_connection_boundaries(const PlanResults& plan, const FaceTable& face_cell_table,
                               const SegmentCells& segment_cells, const std::vector<std::string>& outlet,
                               BoundarySegments& boundaries, const std::vector<std::string>& converted = {},
                               long long cell_offset = 0);

// more's segments and flows beside into's: a segment both hold adds the
// flows. Throws Error naming `what` when the steps differ.
void add_boundary_flow(BoundaryFlow& into, const BoundaryFlow& more, const std::string& what);

// The flows of the connections between two converted areas: each segment
// flow from the segment holding its headwater cell to the segment holding its
// tailwater cell (run-wide cells: each area's offset added), as a segment pair
// with the smaller segment first and the flow negated where that reverses it;
// segments of one segment add nothing. Throws Error naming a cell that lies
// in no segment or several.
std::vector<SegmentPairFlow> connection_flows_between_segments(const PlanResults& plan,
                                                               const SegmentCells& segment_cells);

}  // namespace vantrel
