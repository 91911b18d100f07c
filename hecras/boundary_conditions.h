#pragma once
// Which boundary lines are outlets, as the plan says: the type of each
// line's boundary condition under "/Event Conditions/Unsteady/Boundary
// Conditions/<type>/<name>", and, for a type that can be either and for a
// plan without those groups, the line's net flow out of the area over the run.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "hecras/boundary_roles.h"
#include "hecras/plan_results.h"
#include "hecras/time_blocks.h"

namespace vantrel {

inline constexpr const char* kEventBoundaryConditionsGroup = "/Event Conditions/Unsteady/Boundary Conditions";

// One member of a type's group: the type ("Flow Hydrographs"), the member's
// name, and the area and line it is for: from its "2D Flow Area" and "BC
// Line" attributes where present, else from a name "SA: <area> BCLine:
// <line>"; unset when neither says.
struct BoundaryConditionRecord {
    std::string type;
    std::string name;
    std::optional<std::string> area;
    std::optional<std::string> line;
};
// Every member of every type's group; none when the plan has no such group.
std::vector<BoundaryConditionRecord> read_boundary_condition_records(const PlanResults& plan);


// What a type says: "Flow Hydrographs" an inflow, "Normal Depths" and
// "Rating Curves" an outlet; nothing for any other ("Stage Hydrographs" can
// be either).
std::optional<BoundaryRole> role_of_type(const std::string& type);

// A face on the edge of water that leaves or enters: its column in the face
// flows, and +1 when its positive flow leaves (from "Cell1", the real cell,
// to "Cell2" outside), -1 when it enters.
struct OutwardFace {
    std::size_t face = 0;
    int outward = 1;
};
// The sign that makes a face's flow outward from the real cells, for a face
// between cells first and second of an area with real_cells real cells:
// -1 when only the second is real, +1 otherwise.
int outward_sign(long long first, long long second, long long real_cells);

// The net flow out over the run of each group of faces: the sum over steps
// and faces of the outward face flow, read from flows in blocks of steps.
// Shared by every rule that tells an outlet from an inflow by its flow.
std::vector<double> net_outward_flows(const RowSource& flows, const std::vector<std::vector<OutwardFace>>& groups);
// The role by net flow out: positive is an outlet (suggested_role, the
// rule connections share).
BoundaryRole role_of_net_flow(double net_outward);

// A boundary line of the plan's area with its suggested role and why.
struct SuggestedRole {
    std::string line;
    std::optional<std::string> type;  // its condition's type, where the plan has one for it
    BoundaryRole role = BoundaryRole::Inflow;
    std::optional<double> net_flow;   // net outward flow summed over steps, where the role came from it
};
// For every line of plan.boundary_names, in that order. The net flows are
// read only for the lines whose type does not decide. Throws Error when a
// dataset they need cannot be read.
std::vector<SuggestedRole> suggest_boundary_roles(const PlanResults& plan);
// "<line>: <type>, outlet" or "<line>: no condition type, inflow (net
// flow out over the run -11.3)".
std::string suggested_role_text(const SuggestedRole& role);
// The names of the lines suggested as outlets, in the same order.
std::vector<std::string> suggested_outlets(const std::vector<SuggestedRole>& roles);

}  // namespace vantrel
