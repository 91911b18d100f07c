/*
 * Turns the connections touching a run's area into boundary flows expressed by WASP segment, and
 * gives the flows across connections whose two sides are both converted as flows between segment
 * pairs. add_connection_boundaries reads each connection, builds a ConnectionBoundary with
 * connection_boundary and prints its line. It then either adds the boundary's segments to the
 * outlet segments or merges its flow into the inflow boundaries through add_boundary_flow. Both
 * paths map cells to segments through a cell-to-segments table built from segment_cells, and they
 * reject a cell lying in no segment or in several.
 */
#include "convert/connection_boundaries.h"

#include <algorithm>
#include <unordered_map>

#include "hecras/area_set.h"
#include "support/console.h"
#include "support/error.h"
#include "support/text_list.h"

namespace vantrel {

namespace {

// An empty side name is printed as a phrase instead of as an empty quoted string.
std::string side_text(const std::string& area) { return area.empty() ? std::string("an unnamed side") : quoted(area); }

}  // namespace

// Builds one boundary: first the role, then one flow series per segment met along the connection,
// found from the perimeter faces' first cells and then from the connection's own cells shifted by
// cell_offset.
ConnectionBoundary connection_boundary(const AreaConnection& connection, const ConnectionFlow& flow,
                                       const std::string& area, const std::vector<std::int64_t>& faces,
                                       const FaceTable& face_cell_table, const SegmentCells& segment_cells,
                                       const std::vector<std::string>& outlet, long long cell_offset)
{
    ConnectionBoundary out;
    out.name = connection.name;
    out.net_outflow = net_outflow_of(connection, flow, area);
    out.named_outlet = std::find(outlet.begin(), outlet.end(), connection.name) != outlet.end();
    // The outlet list overrides the role suggested from the net outflow.
    out.role = out.named_outlet ? BoundaryRole::Outlet : suggested_role(out.net_outflow);

    const std::vector<std::int64_t>& cells = connection.cells_in(area);
    // The flow table must give exactly one column per cell of this area's side.
    if (cells.size() != flow.segments)
        throw Error("Connection " + quoted(connection.name) + " gives flows for " + std::to_string(flow.segments) +
                    " segments but names the cells of " + std::to_string(cells.size()));
    // Every segment of a cell is kept, not just the first, so that segment_of can reject a cell
    // lying in several segments.
    std::unordered_map<long long, std::vector<long long>> segments_of;
    for (std::size_t r = 0; r < segment_cells.size(); ++r)
        segments_of[segment_cells.CellIndex[r]].push_back(segment_cells.Segment[r]);
    std::unordered_map<long long, std::size_t> row_of_face;
    // When a face number repeats, emplace keeps its first row.
    for (std::size_t r = 0; r < face_cell_table.size(); ++r) row_of_face.emplace(face_cell_table.face[r], r);

    std::unordered_map<long long, std::size_t> position;
    const auto segment_of = [&](long long cell) {
        const auto found = segments_of.find(cell);
        const std::string where = "HEC-RAS cell " + std::to_string(cell) + " of " + quoted(area) +
                                  " along connection " + quoted(connection.name);
        if (found == segments_of.end())
            throw Error(where + " lies in no WASP segment: the WASP grid must cover the cells along the connection");
        if (found->second.size() != 1)
            throw Error(where + " lies in " + std::to_string(found->second.size()) + " WASP segments; it must lie in exactly one");
        const long long segment = found->second.front();
        // A segment gets the next position the first time it is met, so out.flow.segments keeps
        // first-seen order, each with outside end 0.
        const auto [it, added] = position.emplace(segment, out.flow.segments.size());
        if (added) {
            out.flow.segments.push_back(segment);
            out.flow.outside_ends.push_back(0);
        }
        return it->second;
    };
    // Faces go first, so their segments lead the list; a segment reached only through a face gets
    // a series of zeros, because no flow column maps to it.
    for (const std::int64_t face : faces) {
        const auto row = row_of_face.find(face);
        if (row == row_of_face.end())
            throw Error("Face " + std::to_string(face) + " under connection " + quoted(connection.name) +
                        " is not a face of \"" + kFacesCellIndexes + "\"");
        segment_of(face_cell_table.first_cell[row->second]);
    }
    std::vector<std::size_t> column_segment;
    // column_segment[j] is the position of the segment holding flow column j's cell.
    for (const std::int64_t cell : cells) column_segment.push_back(segment_of(cell + cell_offset));

    // Into the area: the flow on its tailwater side, the negated flow on its headwater side.
    const double sign = connection.is_headwater(area) ? -1.0 : 1.0;
    const std::size_t T = flow.steps;
    out.flow.steps = T;
    // sums is segment-major, with T values per segment, while flow.values is step-major; e.g. with
    // T = 2 and columns 0 and 1 both in the segment at position 0, sums[1] = sign * (values[2] +
    // values[3]).
    std::vector<double> sums(out.flow.segments.size() * T, 0.0);
    for (std::size_t t = 0; t < T; ++t)
        for (std::size_t j = 0; j < flow.segments; ++j)
            sums[column_segment[j] * T + t] += sign * flow.values[t * flow.segments + j];
    // The double sums are converted to the flows' element type only here, once.
    out.flow.flows.assign(sums.begin(), sums.end());
    return out;
}

std::string connection_boundary_line(const AreaConnection& connection, const ConnectionBoundary& boundary,
                                     const std::string& area)
{
    const std::string why = boundary.named_outlet ? std::string("named among the outlets")
                                                  : suggested_role_reason(boundary.net_outflow);
    return "Connection " + quoted(connection.name) + " (" + side_text(connection.headwater) + " to " +
           side_text(connection.tailwater) + "): a boundary of " + quoted(area) + ", " + role_name(boundary.role) +
           " (" + why + ")";
}

// Merges more's series into into segment by segment, keeping the segment-major layout of steps
// values per segment.
void add_boundary_flow(BoundaryFlow& into, const BoundaryFlow& more, const std::string& what)
{
    // An empty more changes nothing, even with a different step count; an empty into takes more's
    // step count.
    if (more.segments.empty()) return;
    if (into.segments.empty()) into.steps = more.steps;
    if (into.steps != more.steps)
        throw Error(what + " holds " + std::to_string(more.steps) + " time steps, but the inflow boundaries hold " +
                    std::to_string(into.steps));
    const std::size_t T = into.steps;
    for (std::size_t k = 0; k < more.segments.size(); ++k) {
        const auto at = std::find(into.segments.begin(), into.segments.end(), more.segments[k]);
        const float* series = more.flows.data() + k * T;
        // A new segment is appended with its outside end; a known one adds the series step by step
        // and keeps into's outside end.
        if (at == into.segments.end()) {
            into.segments.push_back(more.segments[k]);
            into.outside_ends.push_back(more.outside_ends[k]);
            into.flows.insert(into.flows.end(), series, series + T);
        } else {
            float* sum = into.flows.data() + (at - into.segments.begin()) * T;
            for (std::size_t t = 0; t < T; ++t) sum[t] += series[t];
        }
    }
}

void add_connection_boundaries(const PlanResults& plan, const FaceTable& face_cell_table,
                               const SegmentCells& segment_cells, const std::vector<std::string>& outlet,
                               BoundarySegments& boundaries, const std::vector<std::string>& converted,
                               long long cell_offset)
{
    const auto is_converted = [&](const std::string& area) {
        return std::find(converted.begin(), converted.end(), area) != converted.end();
    };
    for (const AreaConnection& connection : read_area_connections(plan)) {
        // Skips connections that do not touch the area, and those whose both sides are converted
        // areas, which are no boundary.
        if (!connection.touches(plan.area)) continue;
        if (is_converted(connection.headwater) && is_converted(connection.tailwater)) continue;
        const ConnectionFlow flow = read_connection_flow(plan, connection.name);
        const std::vector<std::int64_t> faces = connection_faces(plan, connection, plan.area);
        ConnectionBoundary boundary = connection_boundary(connection, flow, plan.area, faces, face_cell_table,
                                                          segment_cells, outlet, cell_offset);
        console_print(connection_boundary_line(connection, boundary, plan.area));
        // An outlet contributes only its segments, each added once to outlet_segments; its flow
        // series is dropped.
        if (boundary.role == BoundaryRole::Outlet) {
            for (const long long s : boundary.flow.segments)
                if (std::find(boundaries.outlet_segments.begin(), boundaries.outlet_segments.end(), s) ==
                    boundaries.outlet_segments.end())
                    boundaries.outlet_segments.push_back(s);
            continue;
        }
        // Beside the inflow lines' segments: a segment both hold adds the flows.
        add_boundary_flow(boundaries.inflow, boundary.flow, "Connection " + quoted(connection.name));
        boundaries.inflow_lines.push_back(connection.name);
    }
}

std::vector<SegmentPairFlow> connection_flows_between_segments(const PlanResults& plan,
                                                               const SegmentCells& segment_cells)
{
    std::vector<SegmentPairFlow> out;
    // Returns empty unless the plan converts several areas.
    if (!converts_several_areas(plan)) return out;
    const AreaOffsets offsets = read_area_offsets(plan);
    std::unordered_map<long long, std::vector<long long>> segments_of;
    for (std::size_t r = 0; r < segment_cells.size(); ++r)
        segments_of[segment_cells.CellIndex[r]].push_back(segment_cells.Segment[r]);
    for (const AreaConnection& connection : read_area_connections(plan)) {
        const std::size_t hw = offsets.index_of(connection.headwater), tw = offsets.index_of(connection.tailwater);
        // The connection is skipped when either side's area is not among the offsets' areas.
        if (hw >= offsets.areas.size() || tw >= offsets.areas.size()) continue;
        const ConnectionFlow flow = read_connection_flow(plan, connection.name);
        if (connection.headwater_cells.size() != flow.segments || connection.tailwater_cells.size() != flow.segments)
            throw Error("Connection " + quoted(connection.name) + " gives flows for " + std::to_string(flow.segments) +
                        " segments but names the cells of " + std::to_string(connection.headwater_cells.size()));
        const auto segment_of = [&](std::int64_t cell, std::size_t area) {
            // Connection cells are numbered per area; adding the area's first run-wide cell gives
            // the number segment_cells holds.
            const long long run_cell = cell + static_cast<long long>(offsets.first_cell[area]);
            const auto found = segments_of.find(run_cell);
            const std::string where = "HEC-RAS cell " + std::to_string(cell) + " of " + quoted(offsets.areas[area]) +
                                      " along connection " + quoted(connection.name);
            if (found == segments_of.end())
                throw Error(where + " lies in no WASP segment: the WASP grid must cover the cells along the connection");
            if (found->second.size() != 1)
                throw Error(where + " lies in " + std::to_string(found->second.size()) +
                            " WASP segments; it must lie in exactly one");
            return found->second.front();
        };
        for (std::size_t j = 0; j < flow.segments; ++j) {
            const long long from = segment_of(connection.headwater_cells[j], hw);
            const long long to = segment_of(connection.tailwater_cells[j], tw);
            // A column whose two cells share a segment moves nothing between segments.
            if (from == to) continue;
            const bool reversed = from > to;
            // Pairs are stored with the smaller segment first; e.g. a headwater cell in segment 7
            // and a tailwater cell in segment 3 give pair (3, 7), with the column's flow added
            // negated.
            const long long a = reversed ? to : from, b = reversed ? from : to;
            // Found by linear search; each pair's series starts at zeros and gathers columns from
            // every connection that maps to it.
            auto pair = std::find_if(out.begin(), out.end(), [&](const SegmentPairFlow& p) { return p.from == a && p.to == b; });
            if (pair == out.end()) {
                out.push_back({a, b, std::vector<double>(flow.steps, 0.0)});
                pair = out.end() - 1;
            }
            for (std::size_t t = 0; t < flow.steps; ++t)
                pair->flows[t] += (reversed ? -1.0 : 1.0) * flow.values[t * flow.segments + j];
        }
        console_print("Connection " + quoted(connection.name) + " (" + side_text(connection.headwater) + " to " +
                      side_text(connection.tailwater) + "): flows between the segments of its cells in both areas");
    }
    return out;
}

}  // namespace vantrel
