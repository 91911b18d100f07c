/*
 * Reports what a conversion of a plan's chosen areas does with the water that moves along
 * connections between 2D areas, and through structures, bridges, rain and infiltration inside
 * those areas. Each connection is classed by which of its two named areas are converted. Each
 * structure and each cumulative depth dataset found under an area's time series group adds a check
 * line. Read failures are caught per stage and become check lines, so the structure stage still
 * runs after the connection stage fails.
 */
#include "hecras/water_paths.h"

#include <algorithm>

#include "hecras/area_connections.h"
#include "hecras/area_set.h"
#include "hecras/plan_access.h"
#include "hecras/plan_file.h"
#include "support/error.h"
#include "support/text_list.h"

namespace vantrel {

namespace {

// An empty area name means the plan names no side; it reads as words instead of an empty pair of
// quotes.
std::string side(const std::string& area) { return area.empty() ? std::string("a side the plan does not name") : quoted(area); }

}  // namespace

WaterPaths water_paths(const PlanResults& plan)
{
    WaterPaths out;
    const std::vector<std::string> areas = converted_areas(plan);
    const auto converted = [&](const std::string& area) {
        // An empty name never counts as converted, even if the list held an empty entry.
        return !area.empty() && std::find(areas.begin(), areas.end(), area) != areas.end();
    };
    const std::string flows = std::string("\"") + kSegmentFlow + "\"";
    try {
        for (const AreaConnection& c : read_area_connections(plan)) {
            const std::string head = "Connection " + quoted(c.name) + " from " + side(c.headwater) + " to " +
                                     side(c.tailwater) + " (" + flows + "): ";
            // The order of tests matters. Both sides unnamed is tested first, then both sides
            // converted (segment flows), then one converted side (a boundary). What is left is a
            // connection outside the conversion, which is left out without a check.
            if (c.headwater.empty() && c.tailwater.empty()) {
                out.lines.push_back(head + "cannot be placed: the plan names neither of its areas");
                out.checks.push_back("Check: connection " + quoted(c.name) +
                                     " carries water the conversion cannot place: the plan names neither of its areas");
            } else if (converted(c.headwater) && converted(c.tailwater)) {
                out.lines.push_back(head + "flows between segments");
            } else if (converted(c.headwater) || converted(c.tailwater)) {
                // Exactly one side is converted here, and that side is named as the boundary.
                out.lines.push_back(head + "a boundary of " +
                                    quoted(converted(c.headwater) ? c.headwater : c.tailwater));
            } else {
                out.lines.push_back(head + "left out: neither of its areas is converted");
            }
        }
    } catch (const Error& e) {
        out.checks.push_back(std::string("Check: the connections between 2D areas cannot be read (") + e.what() +
                             "): the water they carry is in no flow");
    }
    try {
        for (const PlanResults& area : area_plans(plan)) {
            const PlanFile& file = file_of(area);
            // Both the hydraulic-connection group and the bridge group are scanned, and each
            // member name counts as one structure. A group the area lacks is skipped.
            for (const char* group : {kAreaStructuresGroup, kAreaBridgesGroup}) {
                const std::string path = join_path(area.series_group, group);
                if (!file.has_group(path)) continue;
                for (const std::string& name : file.member_names(path)) {
                    out.lines.push_back("Structure " + quoted(name) + " inside " + quoted(area.area) + " (\"" + group +
                                        "/" + name + "\"): cannot be placed: this conversion does not read the flows "
                                        "between its headwater and tailwater cells");
                    out.checks.push_back("Check: structure " + quoted(name) + " inside " + quoted(area.area) +
                                         " carries water between its headwater and tailwater cells that no flow of "
                                         "the conversion holds; the adjustment, when on, spreads it over the segments");
                }
            }
            // Only the presence of each dataset is tested; its values are not read.
            for (const char* depth : {kCumulativePrecipitation, kCumulativeInfiltration})
                if (file.has_dataset(join_path(area.series_group, depth)))
                    out.checks.push_back("Check: 2D area " + quoted(area.area) + " holds \"" + depth +
                                         "\": water the conversion does not add to the flows; the adjustment, when "
                                         "on, spreads it over the segments");
        }
    } catch (const Error& e) {
        out.checks.push_back(std::string("Check: the structures inside the 2D areas cannot be read (") + e.what() + ")");
    }
    return out;
}

}  // namespace vantrel
