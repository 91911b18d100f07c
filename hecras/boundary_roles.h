#pragma once
// The role a boundary's own flow over the run suggests, for boundaries whose
// role the plan does not state: a net flow out of the area makes it an
// outlet, any other an inflow. One rule, worded once, for the run, the plan
// check and the window.
#include <string>

namespace vantrel {

enum class BoundaryRole { Inflow, Outlet };

// net_outflow: the sum over the run's steps of the flow out of the area.
BoundaryRole suggested_role(double net_outflow);

// "outlet" or "inflow".
const char* role_name(BoundaryRole role);

// "its net flow over the run leaves the area" or "... enters the area"
// ("... is zero" when nothing passes).
std::string suggested_role_reason(double net_outflow);

}  // namespace vantrel
