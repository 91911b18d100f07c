/*
 * Maps a boundary's net outflow over the run to a suggested role and to the wording that explains
 * it.
 */
#include "hecras/boundary_roles.h"

namespace vantrel {

BoundaryRole suggested_role(double net_outflow)
{
    // Only a positive sum makes an outlet; zero and negative sums both give inflow.
    return net_outflow > 0.0 ? BoundaryRole::Outlet : BoundaryRole::Inflow;
}

const char* role_name(BoundaryRole role) { return role == BoundaryRole::Outlet ? "outlet" : "inflow"; }

std::string suggested_role_reason(double net_outflow)
{
    if (net_outflow > 0.0) return "its net flow over the run leaves the area";
    if (net_outflow < 0.0) return "its net flow over the run enters the area";
    return "its net flow over the run is zero";
}

}  // namespace vantrel
