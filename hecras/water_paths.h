#pragma once
// Every path water takes in the plan besides the faces of its 2D areas, and
// what a conversion of the chosen areas does with each: the connections
// between areas, the structures inside an area and the rain and losses on
// its cells. Nothing is passed over in silence: a path the conversion cannot
// place is a "Check:" line naming it.
#include <string>
#include <vector>

#include "hecras/plan_results.h"

namespace vantrel {

// Below an area's time series group.
inline constexpr const char* kAreaStructuresGroup = "2D Hyd Conn";
inline constexpr const char* kAreaBridgesGroup = "2D Bridges";
inline constexpr const char* kCumulativePrecipitation = "Cell Cumulative Precipitation Depth";
inline constexpr const char* kCumulativeInfiltration = "Cell Cumulative Infiltration Depth";

struct WaterPaths {
    // One line per connection and structure: its areas, its flow datasets,
    // and what the conversion does with it.
    std::vector<std::string> lines;
    // "Check: " lines for the water the conversion cannot place.
    std::vector<std::string> checks;
};

// For the areas plan converts (plan.converted_areas, or plan.area). Never
// throws: a connection that cannot be read is a check line saying why.
WaterPaths water_paths(const PlanResults& plan);

}  // namespace vantrel
