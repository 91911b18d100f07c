// Which boundary lines the plan suggests as outlets: by the type of each
// line's condition, else by its net flow out over the run; on the small plan
// of h5_fixture ("Inflow": faces 0 and 2, "Outfall": face 3, all with the
// real cell first) and on real HEC-RAS plans.
#include "hecras/boundary_conditions.h"

#include <gtest/gtest.h>

#include "hecras/plan_check.h"
#include "hecras/plan_results.h"
#include "tests/hecras/h5_fixture.h"

namespace vantrel {
namespace {

using fixtures::PlanParts;
using fixtures::scratch_path;
using fixtures::test_data_file;
using fixtures::write_plan;

// Face flows (3 steps x 5 faces) whose lines net the given flow out at every step.
std::vector<double> face_flows(double inflow_line, double outfall_line)
{
    std::vector<double> values(15, 100.0);  // faces off the lines count for nothing
    for (int step = 0; step < 3; ++step) {
        values[step * 5 + 0] = inflow_line / 2;
        values[step * 5 + 2] = inflow_line / 2;
        values[step * 5 + 3] = outfall_line;
    }
    return values;
}

std::vector<SuggestedRole> roles_of(const PlanParts& parts, const std::string& name)
{
    const std::string path = scratch_path(name);
    write_plan(path, parts);
    return suggest_boundary_roles(read_plan_results(path));
}

TEST(BoundaryConditions, TheTypeDecidesWhereItCan)
{
    PlanParts parts;
    // Flows that say the opposite: the type wins.
    parts.face_flow_values = face_flows(5.0, -5.0);
    parts.conditions = {{"Flow Hydrographs", "SA: Pond BCLine: Inflow"}, {"Normal Depths", "SA: Pond BCLine: Outfall"}};
    const auto roles = roles_of(parts, "bc_types.hdf");
    ASSERT_EQ(roles.size(), 2u);
    EXPECT_EQ(roles[0].line, "Inflow");
    EXPECT_EQ(roles[0].type, std::optional<std::string>("Flow Hydrographs"));
    EXPECT_EQ(roles[0].role, BoundaryRole::Inflow);
    EXPECT_EQ(roles[1].role, BoundaryRole::Outlet);
    EXPECT_FALSE(roles[0].net_flow || roles[1].net_flow);
    EXPECT_EQ(suggested_outlets(roles), std::vector<std::string>{"Outfall"});
    EXPECT_EQ(suggested_role_text(roles[1]), "Outfall: Normal Depths, outlet");

    parts.conditions = {{"Rating Curves", "SA: Pond BCLine: Outfall"}, {"Flow Hydrographs", "SA: Other BCLine: Outfall"}};
    const auto rated = roles_of(parts, "bc_rating.hdf");
    EXPECT_EQ(rated[1].role, BoundaryRole::Outlet);
    // "Inflow" has no condition: its flow (5 out per step) decides.
    EXPECT_EQ(rated[0].type, std::nullopt);
    EXPECT_EQ(rated[0].role, BoundaryRole::Outlet);
    EXPECT_DOUBLE_EQ(*rated[0].net_flow, 15.0);
}

TEST(BoundaryConditions, NetFlowDecidesOtherTypesAndPlansWithoutConditions)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> conditions;
        double inflow_line, outfall_line;
        std::vector<std::string> outlets;
    };
    const Case cases[] = {
        {"no conditions", {}, -4.0, 2.0, {"Outfall"}},
        {"stage either way", {{"Stage Hydrographs", "SA: Pond BCLine: Outfall"}}, -4.0, -2.0, {}},
        {"stage leaving", {{"Stage Hydrographs", "SA: Pond BCLine: Outfall"}}, -4.0, 0.5, {"Outfall"}},
        {"both leaving", {}, 1.0, 1.0, {"Inflow", "Outfall"}},
        {"nothing moves: an inflow", {}, 0.0, 0.0, {}},
    };
    for (const Case& c : cases) {
        PlanParts parts;
        parts.face_flow_values = face_flows(c.inflow_line, c.outfall_line);
        parts.conditions = c.conditions;
        const auto roles = roles_of(parts, "bc_flow.hdf");
        EXPECT_EQ(suggested_outlets(roles), c.outlets) << c.name;
        ASSERT_TRUE(roles[1].net_flow) << c.name;
        EXPECT_DOUBLE_EQ(*roles[1].net_flow, 3 * c.outfall_line) << c.name;
    }
}

TEST(BoundaryConditions, AttributesWinOverTheName)
{
    const std::string path = scratch_path("bc_attributes.hdf");
    PlanParts parts;
    parts.face_flow_values = face_flows(-1.0, -1.0);
    parts.conditions = {{"Normal Depths", "BC 1"}, {"Normal Depths", "SA: Pond BCLine: Inflow"}};
    write_plan(path, parts);
    {
        // A 6.x plan's attributes on the member; the second's name says another line.
        fixtures::H5Fixture::append_text_attribute(path, "/Event Conditions/Unsteady/Boundary Conditions/Normal Depths/BC 1",
                                                   "2D Flow Area", "Pond");
        fixtures::H5Fixture::append_text_attribute(path, "/Event Conditions/Unsteady/Boundary Conditions/Normal Depths/BC 1",
                                                   "BC Line", "Outfall");
    }
    const PlanResults plan = read_plan_results(path);
    const auto records = read_boundary_condition_records(plan);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].line, std::optional<std::string>("Outfall"));
    EXPECT_EQ(records[0].area, std::optional<std::string>("Pond"));
    EXPECT_EQ(records[1].line, std::optional<std::string>("Inflow"));
    EXPECT_EQ(suggested_outlets(suggest_boundary_roles(plan)), (std::vector<std::string>{"Inflow", "Outfall"}));
}

TEST(BoundaryConditions, FlowCountsOutwardFromTheRealCell)
{
    // Faces with the ghost cell (3) first flow in when their flow is positive.
    EXPECT_EQ(outward_sign(0, 3, 3), 1);
    EXPECT_EQ(outward_sign(3, 2, 3), -1);
    EXPECT_EQ(outward_sign(1, -1, 3), 1);
    EXPECT_EQ(outward_sign(-1, 1, 3), -1);
    EXPECT_EQ(role_of_net_flow(1e-9), BoundaryRole::Outlet);
    EXPECT_EQ(role_of_net_flow(-1e-9), BoundaryRole::Inflow);
    EXPECT_EQ(role_of_type("Stage Hydrographs"), std::nullopt);
    EXPECT_EQ(role_of_type("Lateral Inflow Hydrographs"), std::nullopt);

    // Two groups over one block of flows: each sums its own faces, signed.
    const AnyArray flows = TypedArray<float>{{2, 3}, {1, 2, 3, 4, 5, 6}};
    const auto totals = net_outward_flows(RowSource(flows), {{{0, 1}, {2, -1}}, {{1, 1}}, {}});
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_DOUBLE_EQ(totals[0], (1 - 3) + (4 - 6));
    EXPECT_DOUBLE_EQ(totals[1], 2 + 5);
    EXPECT_DOUBLE_EQ(totals[2], 0.0);
}

TEST(BoundaryConditions, RealPlansSayTheirTypes)
{
    // HEC-RAS 5.0.0: the only line "ds" is a stage hydrograph whose flow nets inward.
    const PlanResults plan = read_plan_results(test_data_file("test.p01.hdf"));
    const auto roles = suggest_boundary_roles(plan);
    ASSERT_EQ(roles.size(), 1u);
    EXPECT_EQ(roles[0].line, "ds");
    EXPECT_EQ(roles[0].type, std::optional<std::string>("Stage Hydrographs"));
    ASSERT_TRUE(roles[0].net_flow);
    EXPECT_NEAR(*roles[0].net_flow, -11.3, 0.05);
    EXPECT_EQ(roles[0].role, BoundaryRole::Inflow);
    // inspect prints it with the rest of the plan.
    const auto lines = report_lines(check_plan(plan.path));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "  ds: Stage Hydrographs, inflow (net flow out over the run -11.3)"),
              lines.end());

    const struct {
        const char* file;
        std::vector<std::string> texts;
    } cases[] = {
        {"temp.p01.hdf", {"inflow: Flow Hydrographs, inflow", "outlet: Normal Depths, outlet"}},
        // A connection to the area not converted is a boundary too, by its own flow.
        {"baldeagle_multi2d.hdf",
         {"lower_outflow: Normal Depths, outlet", "upper_lower: no condition type, inflow (net flow out over the run 0.0)"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> texts;
        for (const SuggestedRole& role : suggest_boundary_roles(read_plan_results(test_data_file(c.file))))
            texts.push_back(suggested_role_text(role));
        EXPECT_EQ(texts, c.texts) << c.file;
    }
    // A stage hydrograph downstream nets outward: an outlet.
    const auto backwater = suggest_boundary_roles(read_plan_results(test_data_file("backwater_curve.p01.hdf")));
    ASSERT_EQ(backwater.size(), 2u);
    EXPECT_EQ(backwater[0].role, BoundaryRole::Inflow);
    EXPECT_EQ(backwater[1].type, std::optional<std::string>("Stage Hydrographs"));
    EXPECT_EQ(backwater[1].role, BoundaryRole::Outlet);
    EXPECT_GT(*backwater[1].net_flow, 0.0);
}

}  // namespace
}  // namespace vantrel
