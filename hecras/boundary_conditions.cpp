/*
 * Decides whether each boundary line of a plan's area is an inflow or an outlet. The condition
 * type recorded for the line decides first, where that type has a fixed role. Lines left undecided
 * get a role from their net flow out over the run: their external faces are oriented outward from
 * the real cells, and their face flows are summed block by block. Area and line are taken from a
 * condition's attributes, or else from its member name.
 */
#include "hecras/boundary_conditions.h"

#include <algorithm>
#include <map>
#include <regex>
#include <variant>

#include "hecras/boundary_lines.h"
#include "hecras/face_flows.h"
#include "hecras/face_table.h"
#include "hecras/plan_access.h"
#include "hecras/plan_datasets.h"
#include "support/number_text.h"
#include "support/error.h"
#include "support/progress.h"

namespace vantrel {

namespace {

// "SA: <area> BCLine: <line>", the name HEC-RAS gives a 2D area's condition.
std::optional<std::pair<std::string, std::string>> area_and_line_of(const std::string& name)
{
    // Lazy groups split at the first "BCLine:" and trim spaces, so "SA: North BCLine: Out 1" gives
    // ("North", "Out 1"). A name not in that form gives nothing.
    static const std::regex pattern(R"(^\s*SA:\s*(.*?)\s+BCLine:\s*(.*?)\s*$)");
    std::smatch match;
    if (!std::regex_match(name, match, pattern)) return std::nullopt;
    return std::make_pair(match[1].str(), match[2].str());
}

}  // namespace

std::vector<BoundaryConditionRecord> read_boundary_condition_records(const PlanResults& plan)
{
    const PlanFile& file = file_of(plan);
    std::vector<BoundaryConditionRecord> records;
    // A plan without the conditions group simply gives no records.
    if (!file.has_group(kEventBoundaryConditionsGroup)) return records;
    for (const std::string& type : file.member_names(kEventBoundaryConditionsGroup)) {
        const std::string group = join_path(kEventBoundaryConditionsGroup, type);
        // Members of the conditions group that are not groups themselves are skipped.
        if (!file.has_group(group)) continue;
        for (const std::string& name : file.member_names(group)) {
            BoundaryConditionRecord record{type, name, std::nullopt, std::nullopt};
            const std::string path = join_path(group, name);
            // HEC-RAS 6.x may say it in attributes; they win over the name.
            record.area = read_text_attribute(file, path, "2D Flow Area");
            record.line = read_text_attribute(file, path, "BC Line");
            // The name fills only what the attributes leave unset or empty.
            if (const auto named = area_and_line_of(name)) {
                if (!record.area || record.area->empty()) record.area = named->first;
                if (!record.line || record.line->empty()) record.line = named->second;
            }
            // Empty text is turned into unset, so later code tests only whether a value is
            // present.
            if (record.line && record.line->empty()) record.line.reset();
            if (record.area && record.area->empty()) record.area.reset();
            records.push_back(std::move(record));
        }
    }
    return records;
}

std::optional<BoundaryRole> role_of_type(const std::string& type)
{
    if (type == "Flow Hydrographs") return BoundaryRole::Inflow;
    if (type == "Normal Depths" || type == "Rating Curves") return BoundaryRole::Outlet;
    return std::nullopt;
}

// A cell is real when its index lies in [0, real_cells). With real_cells 100, cells (120, 5) give
// -1 and (5, 120) give +1. Two real cells, or none, give +1.
int outward_sign(long long first, long long second, long long real_cells)
{
    const bool first_real = first >= 0 && first < real_cells;
    const bool second_real = second >= 0 && second < real_cells;
    return !first_real && second_real ? -1 : 1;
}

std::vector<double> net_outward_flows(const RowSource& flows, const std::vector<std::vector<OutwardFace>>& groups)
{
    std::vector<double> totals(groups.size(), 0.0);
    bool any = false;
    for (const auto& group : groups) any = any || !group.empty();
    const std::size_t steps = flows.rows();
    // No faces or no steps returns all zeros without reading any flows.
    if (!any || steps == 0) return totals;
    const std::size_t columns = flows.cols();
    // Every face column is checked before reading, so a bad index throws before any block is read.
    for (const auto& group : groups)
        for (const OutwardFace& face : group)
            if (face.face >= columns)
                throw Error("A boundary face " + std::to_string(face.face) + " lies beyond the plan's " +
                            std::to_string(columns) + " faces");
    TimeBlockReader reader({flows}, steps, default_block_rows({flows}));
    while (auto block = reader.next()) {
        // Cancellation is checked once per block of steps.
        throw_if_cancelled();
        std::visit(
            [&](const auto& array) {
                for (std::size_t row = 0; row < block->count; ++row)
                    for (std::size_t g = 0; g < groups.size(); ++g)
                        for (const OutwardFace& face : groups[g])
                            totals[g] += face.outward * static_cast<double>(array.at(row, face.face));
            },
            block->arrays.front());
        // Each block is handed back to the reader before the next one is requested.
        reader.give_back(std::move(*block));
    }
    return totals;
}

BoundaryRole role_of_net_flow(double net_outward) { return suggested_role(net_outward); }

std::vector<SuggestedRole> suggest_boundary_roles(const PlanResults& plan)
{
    std::vector<SuggestedRole> roles;
    // Every line starts as an inflow with no type; a plan without boundary lines returns before
    // reading anything.
    for (const std::string& line : plan.boundary_names) roles.push_back({line, std::nullopt, BoundaryRole::Inflow, {}});
    if (roles.empty()) return roles;

    for (const BoundaryConditionRecord& record : read_boundary_condition_records(plan)) {
        // A record with no line is skipped, and so is one whose known area differs from the plan's
        // area when the plan names one.
        if (!record.line || (record.area && !plan.area.empty() && *record.area != plan.area)) continue;
        for (SuggestedRole& role : roles)
            if (role.line == *record.line && !role.type) role.type = record.type;
    }
    std::vector<std::size_t> by_flow;
    for (std::size_t i = 0; i < roles.size(); ++i) {
        const std::optional<BoundaryRole> typed = roles[i].type ? role_of_type(*roles[i].type) : std::nullopt;
        if (typed)
            roles[i].role = *typed;
        else
            by_flow.push_back(i);
    }
    if (by_flow.empty()) return roles;

    // The faces of each line left, oriented outward from the real cells.
    const std::vector<BoundaryLineRecord> records = read_boundary_line_records(plan);
    // Line records are matched to undecided lines by name and area. emplace keeps the first
    // position when two undecided lines share a name.
    std::map<std::int64_t, std::size_t> group_of_id;  // line id -> position in by_flow
    for (std::size_t k = 0; k < by_flow.size(); ++k)
        for (std::size_t id = 0; id < records.size(); ++id)
            if (records[id].name == roles[by_flow[k]].line && is_line_of_area(records[id], plan.area))
                group_of_id.emplace(static_cast<std::int64_t>(id), k);
    const FaceTable table = read_face_table(plan);
    // An unknown real-cell count counts as 0, so no cell is real and every face keeps the sign +1.
    const long long real_cells = read_real_cell_count(plan).value_or(0);
    std::vector<std::vector<OutwardFace>> groups(by_flow.size());
    for (const BoundaryFace& face : read_external_faces(plan).records) {
        const auto found = group_of_id.find(face.line_id);
        // Faces of other lines and faces outside the face table are skipped.
        if (found == group_of_id.end() || face.face_index < 0 ||
            static_cast<std::size_t>(face.face_index) >= table.size())
            continue;
        const std::size_t f = static_cast<std::size_t>(face.face_index);
        groups[found->second].push_back(
            {f, outward_sign(table.first_cell[f], table.second_cell[f], real_cells)});
    }
    const std::vector<double> totals = net_outward_flows(face_flow_rows(plan), groups);
    for (std::size_t k = 0; k < by_flow.size(); ++k) {
        roles[by_flow[k]].net_flow = totals[k];
        // The net flow is kept next to the role so the text can show why the role was chosen.
        roles[by_flow[k]].role = role_of_net_flow(totals[k]);
    }
    return roles;
}

std::string suggested_role_text(const SuggestedRole& role)
{
    std::string text = role.line + ": " + (role.type ? *role.type : std::string("no condition type")) + ", " +
                       role_name(role.role);
    // The net flow is shown only for lines whose role came from flow, to one decimal.
    if (role.net_flow) text += " (net flow out over the run " + fixed_text(*role.net_flow, 1) + ")";
    return text;
}

// Keeps the roles' order, giving only the lines marked as outlets.
std::vector<std::string> suggested_outlets(const std::vector<SuggestedRole>& roles)
{
    std::vector<std::string> outlets;
    for (const SuggestedRole& role : roles)
        if (role.role == BoundaryRole::Outlet) outlets.push_back(role.line);
    return outlets;
}

}  // namespace vantrel
