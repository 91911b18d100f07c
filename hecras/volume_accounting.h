#pragma once
// HEC-RAS's own volume accounting of a 2D flow area, and the time its
// solution went unstable: what the simulation itself says of its water,
// beside what the conversion's flows leave unexplained.
#include <optional>
#include <string>
#include <vector>

#include "hecras/plan_results.h"

namespace vantrel {

// In m³; the percentage as HEC-RAS gives it (already in %).
struct VolumeAccounting {
    std::string area;
    double error = 0.0;
    double error_percent = 0.0;
    double inflow = 0.0;   // external and internal (other areas, structures)
    double outflow = 0.0;
    double starting = 0.0;
    double ending = 0.0;
};

// The area's attributes under ".../Base Output/Summary Output/2D Flow
// Areas/<area>" (HEC-RAS 5.0 to 6.x: "Vol Accounting Error", ...), else its
// group under "/Results/Unsteady/Summary/Volume Accounting" (6.x, 7.0).
// Nothing when the plan holds neither, or gives a unit this reader does not
// know (1000 m³, m³, acre-feet, 1000 ft³ and ft³ are known).
std::optional<VolumeAccounting> read_volume_accounting(const PlanResults& plan, const std::string& area);

// "Time Solution Went Unstable" of "/Results/Unsteady/Summary" when present
// and not NaN: the plan's "Time Stamp Solution Went Unstable" when it gives
// one, otherwise the number as HEC-RAS wrote it.
std::optional<std::string> unstable_solution_time(const PlanResults& plan);

// The cubic metres of one unit of a volume accounting's unit text
// ("Volume Accounting in 1000 m^3", "Acre Feet", ...); nothing for a unit
// not known.
std::optional<double> volume_unit_in_cubic_metres(const std::string& unit);

// "HEC-RAS volume accounting for <area>: error E m³ (P %) of inflow I m³
// and outflow O m³", and a "Check:" line when P is above 1 %.
std::vector<std::string> volume_accounting_lines(const VolumeAccounting& accounting);
// "Check: HEC-RAS says the solution went unstable at <time>: ...".
std::string unstable_solution_line(const std::string& time);

// The lines a run and the plan check print: the volume accounting of the
// plan's area (plan.area) and the unstable solution, each when the plan has it.
std::vector<std::string> plan_accounting_lines(const PlanResults& plan);

}  // namespace vantrel
