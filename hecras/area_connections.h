#pragma once
// The connections of a plan's 2D areas ("SA 2D Area Conn"): which area lies
// on each side, the cell each segment of the connection line lies in on
// either side, the segments' flows, and the perimeter faces of an area under
// the connection. Water passes a connection between those cells, not through
// the faces, which carry almost none of it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hecras/plan_results.h"

namespace vantrel {

inline constexpr const char* kAreaConnectionsGroup =
    "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/SA 2D Area Conn";
// The structures' table a connection's "Node Pointer" points into (HEC-RAS
// 6.x and 7.0), with the areas on its two sides.
inline constexpr const char* kStructureAttributes = "/Geometry/Structures/Attributes";
inline constexpr const char* kNodePointerAttribute = "Node Pointer";
inline constexpr const char* kUpstreamAreaField = "US SA/2D";
inline constexpr const char* kDownstreamAreaField = "DS SA/2D";
// Below a connection's group: steps x (segments + 1), the last column 0.
inline constexpr const char* kSegmentFlow = "HW TW Segments/Flow";
// Fixed-length text such as "       101", each index local to its own area.
inline constexpr const char* kHeadwaterCells = "HW TW Segments/Headwater Cells";
inline constexpr const char* kTailwaterCells = "HW TW Segments/Tailwater Cells";
inline constexpr const char* kHeadwaterFacePoints = "Geometric Info/Headwater Face Points";
inline constexpr const char* kTailwaterFacePoints = "Geometric Info/Tailwater Face Points";

// Where the sides of a connection were read from.
enum class ConnectionSides {
    StructureTable,  // "US SA/2D" and "DS SA/2D" of the structures' table
    FacePoints,      // the face points of each side matched to an area's perimeter (HEC-RAS 5.0)
    Unknown,         // neither tells
};

struct AreaConnection {
    std::string name;
    // The area, storage area or reach on each side as the plan names it;
    // empty when the plan does not say (a side found from face points that
    // fit no 2D area).
    std::string headwater;
    std::string tailwater;
    ConnectionSides sides = ConnectionSides::Unknown;
    std::vector<std::int64_t> headwater_cells;  // one per segment
    std::vector<std::int64_t> tailwater_cells;
    std::vector<std::int64_t> headwater_face_points;
    std::vector<std::int64_t> tailwater_face_points;

    // Whether `area` is the headwater side, the tailwater side or neither.
    bool is_headwater(const std::string& area) const { return !area.empty() && headwater == area; }
    bool is_tailwater(const std::string& area) const { return !area.empty() && tailwater == area; }
    bool touches(const std::string& area) const { return is_headwater(area) || is_tailwater(area); }
    // The cells of `area`'s side, or none.
    const std::vector<std::int64_t>& cells_in(const std::string& area) const;
};

// The connections' names, in member order; none when the plan has no such group.
std::vector<std::string> area_connection_names(const PlanResults& plan);
// Every connection with its sides and cells. Throws Error when a
// connection's cells cannot be read.
std::vector<AreaConnection> read_area_connections(const PlanResults& plan);

// A connection's segment flows, positive from headwater to tailwater:
// steps x segments, row-major, the last (zero) column left out.
struct ConnectionFlow {
    std::size_t steps = 0;
    std::size_t segments = 0;
    std::vector<double> values;
};
ConnectionFlow read_connection_flow(const PlanResults& plan, const std::string& name);

// The sum over steps and segments of the flow out of `area` (the
// connection's flow on its headwater side, its negation on its tailwater side).
double net_outflow_of(const AreaConnection& connection, const ConnectionFlow& flow, const std::string& area);

// The perimeter faces of `area` whose two face points are both among the
// connection's face points on that area's side, in face order.
std::vector<std::int64_t> connection_faces(const PlanResults& plan, const AreaConnection& connection,
                                           const std::string& area);

// The geometry group of a 2D area.
std::string area_geometry_group(const std::string& area);

}  // namespace vantrel
