// The connections between 2D areas: their sides, cells, flows and faces, on
// the real two-area plan (HEC-RAS 5.0.0, sides found from face points) and on
// a made plan whose structures' table names them (6.x, 7.0).
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "hecras/area_connections.h"
#include "hecras/area_set.h"
#include "hecras/plan_check.h"
#include "hecras/boundary_roles.h"
#include "hecras/plan_results.h"
#include "hecras/water_paths.h"
#include "support/error.h"
#include "tests/hecras/h5_fixture.h"

namespace vantrel {
namespace {

const char* const kConnection =
    "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/SA 2D Area Conn/Spillway";

TEST(AreaConnections, TwoAreaPlanOfHecRas50FindsItsSidesFromTheFacePoints)
{
    const std::string path = fixtures::test_data_file("baldeagle_multi2d.hdf");
    const PlanResults plan = read_plan_results(path, "lower");
    const std::vector<AreaConnection> connections = read_area_connections(plan);
    ASSERT_EQ(connections.size(), 1u);
    const AreaConnection& c = connections[0];
    EXPECT_EQ(c.name, "upper_lower");
    // Tailwater cells 314 and 315 do not exist in "upper" (223 real cells).
    EXPECT_EQ(c.sides, ConnectionSides::FacePoints);
    EXPECT_EQ(c.headwater, "upper");
    EXPECT_EQ(c.tailwater, "lower");
    ASSERT_EQ(c.headwater_cells.size(), 40u);
    ASSERT_EQ(c.tailwater_cells.size(), 40u);
    EXPECT_EQ(c.headwater_cells.front(), 101);
    EXPECT_EQ(c.tailwater_cells[17], 314);
    EXPECT_EQ(&c.cells_in("upper"), &c.headwater_cells);
    EXPECT_TRUE(c.cells_in("elsewhere").empty());

    // The segments add up to Total Flow of "Structure Variables" (94,889.39 cfs at step 3).
    const ConnectionFlow flow = read_connection_flow(plan, c.name);
    ASSERT_EQ(flow.steps, 7u);
    ASSERT_EQ(flow.segments, 40u);
    const double step3 = std::accumulate(flow.values.begin() + 3 * 40, flow.values.begin() + 4 * 40, 0.0);
    EXPECT_NEAR(step3, 94889.39, 1.0);
    EXPECT_TRUE(std::all_of(flow.values.begin(), flow.values.end(), [](double q) { return q >= 0.0; }));
    // Positive from headwater to tailwater: out of "upper", into "lower".
    EXPECT_GT(net_outflow_of(c, flow, "upper"), 0.0);
    EXPECT_LT(net_outflow_of(c, flow, "lower"), 0.0);
    EXPECT_EQ(suggested_role(net_outflow_of(c, flow, "upper")), BoundaryRole::Outlet);
    EXPECT_EQ(suggested_role(net_outflow_of(c, flow, "lower")), BoundaryRole::Inflow);

    // The perimeter faces under each side, in the area of that side.
    EXPECT_EQ(connection_faces(plan, c, "upper"),
              (std::vector<std::int64_t>{312, 315, 322, 402, 407, 434, 457, 459, 470, 480}));
    EXPECT_EQ(connection_faces(plan, c, "lower"),
              (std::vector<std::int64_t>{11, 42, 48, 57, 74, 96, 118, 126, 135, 153, 180, 216}));

    // Offered after each area's own lines.
    EXPECT_EQ(plan.boundary_names, (std::vector<std::string>{"lower_outflow", "upper_lower"}));
    EXPECT_EQ(read_plan_results(path, "upper").boundary_names,
              (std::vector<std::string>{"upper_inflow", "upper_lower"}));
}

// A plan with the connection "Spillway" between the storage area "Storage 1"
// (headwater) and "Pond" (tailwater), named by the structures' table, whose
// flows run back from Pond to the storage area.
std::string plan_with_spillway(const std::string& name, const std::vector<std::string>& tailwater_cells)
{
    const std::string path = fixtures::scratch_path(name);
    fixtures::write_plan(path);
    fixtures::H5Fixture h5(path, /*open_existing=*/true);
    h5.records("/Geometry/Structures/Attributes",
               {{"Type", std::vector<std::string>{"Lateral", "Connection"}, 16},
                {"US SA/2D", std::vector<std::string>{"", "Storage 1"}, 16},
                {"DS SA/2D", std::vector<std::string>{"", "Pond"}, 16}});
    h5.group(kConnection);
    h5.int_attribute(kConnection, "Node Pointer", 1);
    h5.text_array(std::string(kConnection) + "/HW TW Segments/Headwater Cells", {"0", "0"}, 10);
    h5.text_array(std::string(kConnection) + "/HW TW Segments/Tailwater Cells", tailwater_cells, 10);
    h5.array(std::string(kConnection) + "/HW TW Segments/Flow", H5T_IEEE_F32LE, {3, 3},
             {-1.0, -2.0, 0.0, -3.0, -4.0, 0.0, 0.5, -6.0, 0.0});
    return path;
}

TEST(AreaConnections, StructuresTableNamesTheSidesAndANegativeFlowLeavesTheTailwaterArea)
{
    const PlanResults plan = read_plan_results(plan_with_spillway("spillway.hdf", {"         2", "         0"}));
    const std::vector<AreaConnection> connections = read_area_connections(plan);
    ASSERT_EQ(connections.size(), 1u);
    const AreaConnection& c = connections[0];
    EXPECT_EQ(c.sides, ConnectionSides::StructureTable);
    EXPECT_EQ(c.headwater, "Storage 1");
    EXPECT_EQ(c.tailwater, "Pond");
    EXPECT_EQ(c.tailwater_cells, (std::vector<std::int64_t>{2, 0}));
    const ConnectionFlow flow = read_connection_flow(plan, c.name);
    EXPECT_EQ(flow.segments, 2u);
    EXPECT_EQ(flow.values, (std::vector<double>{-1.0, -2.0, -3.0, -4.0, 0.5, -6.0}));
    // -15.5 from headwater to tailwater: 15.5 out of Pond, an outlet.
    EXPECT_DOUBLE_EQ(net_outflow_of(c, flow, "Pond"), 15.5);
    EXPECT_EQ(suggested_role(net_outflow_of(c, flow, "Pond")), BoundaryRole::Outlet);
    EXPECT_EQ(plan.boundary_names.back(), "Spillway");
    // No face points in the plan: no faces, the cells alone place it.
    EXPECT_TRUE(connection_faces(plan, c, "Pond").empty());
}

TEST(AreaConnections, ACellThatIsNoNumberIsRefusedNamingTheDataset)
{
    const PlanResults plan = read_plan_results(plan_with_spillway("spillway_text.hdf", {"       2", "   cell"}));
    try {
        read_area_connections(plan);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Spillway/HW TW Segments/Tailwater Cells holding \"   cell\""),
                  std::string::npos)
            << e.what();
    }
    // The lines are still offered, with a warning, when the connections cannot be read.
    EXPECT_EQ(plan.boundary_names, (std::vector<std::string>{"Inflow", "Outfall"}));
}

TEST(WaterPaths, EveryConnectionAndStructureIsToldWithWhatTheConversionDoesWithIt)
{
    using Lines = std::vector<std::string>;
    const std::string path = fixtures::test_data_file("baldeagle_multi2d.hdf");
    const std::string connection = "Connection \"upper_lower\" from \"upper\" to \"lower\" (\"HW TW Segments/Flow\"): ";
    const WaterPaths lower = water_paths(read_plan_results(path, "lower"));
    EXPECT_EQ(lower.lines, Lines{connection + "a boundary of \"lower\""});
    EXPECT_TRUE(lower.checks.empty());
    EXPECT_EQ(water_paths(read_plan_results(path, Lines{"all"})).lines, Lines{connection + "flows between segments"});
    // The plan check lists it and looks for no line series of the connection.
    const PlanCheck upper = check_plan(path, "upper");
    EXPECT_TRUE(upper.ready()) << report_lines(upper).back() << (upper.problems.empty() ? "" : upper.problems[0]);
    const std::vector<std::string> report = report_lines(upper);
    EXPECT_NE(std::find(report.begin(), report.end(), connection + "a boundary of \"upper\""), report.end());

    // A connection whose areas the plan does not name, a culvert inside the
    // area and rain on its cells: each a check line.
    const std::string made = fixtures::scratch_path("paths.hdf");
    fixtures::write_plan(made);
    {
        fixtures::H5Fixture h5(made, /*open_existing=*/true);
        const std::string series = "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series";
        const std::string ghost = series + "/SA 2D Area Conn/Ghost";
        h5.text_array(ghost + "/HW TW Segments/Headwater Cells", {"0"}, 10);
        h5.text_array(ghost + "/HW TW Segments/Tailwater Cells", {"1"}, 10);
        h5.group(series + "/2D Flow Areas/Pond/2D Hyd Conn/Culvert 1");
        h5.float_array(series + "/2D Flow Areas/Pond/Cell Cumulative Precipitation Depth", {3, 4});
    }
    const WaterPaths pond = water_paths(read_plan_results(made));
    EXPECT_EQ(pond.lines,
              (Lines{"Connection \"Ghost\" from a side the plan does not name to a side the plan does not name "
                     "(\"HW TW Segments/Flow\"): cannot be placed: the plan names neither of its areas",
                     "Structure \"Culvert 1\" inside \"Pond\" (\"2D Hyd Conn/Culvert 1\"): cannot be placed: this "
                     "conversion does not read the flows between its headwater and tailwater cells"}));
    ASSERT_EQ(pond.checks.size(), 3u);
    EXPECT_EQ(pond.checks[0].rfind("Check: connection \"Ghost\" carries water", 0), 0u) << pond.checks[0];
    EXPECT_EQ(pond.checks[1].rfind("Check: structure \"Culvert 1\" inside \"Pond\"", 0), 0u) << pond.checks[1];
    EXPECT_NE(pond.checks[2].find("\"Cell Cumulative Precipitation Depth\""), std::string::npos) << pond.checks[2];
}

}  // namespace
}  // namespace vantrel
