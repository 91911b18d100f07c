// A connection taken as a boundary of the converted area: its segments, its
// flows into the area and its role, on tiny hand-made tables.
#include <gtest/gtest.h>

#include "convert/connection_boundaries.h"
#include "support/error.h"
#include "tests/failure_text.h"

namespace vantrel {
namespace {

// Cells 0..3 in segments 5, 6, 7, 7; face 1 lies between cell 1 and a ghost cell.
FaceTable faces()
{
    FaceTable t;
    t.face = {0, 1};
    t.first_cell = {0, 1};
    t.second_cell = {2, 9};
    return t;
}

SegmentCells cells()
{
    SegmentCells s;
    s.Segment = {5, 6, 7, 7};
    s.CellIndex = {0, 1, 2, 3};
    return s;
}

AreaConnection connection(const std::string& headwater, const std::string& tailwater)
{
    AreaConnection c;
    c.name = "Weir";
    c.headwater = headwater;
    c.tailwater = tailwater;
    c.headwater_cells = {0, 2, 3};
    c.tailwater_cells = {0, 2, 3};
    return c;
}

// 2 steps x 3 segments, negative: back from tailwater to headwater.
ConnectionFlow backward_flow() { return {2, 3, {-1.0, -2.0, -4.0, -8.0, -16.0, -32.0}}; }

TEST(ConnectionBoundaries, FlowsIntoTheAreaGoToTheSegmentsOfItsCellsAfterThoseOfItsFaces)
{
    struct Case {
        const char* name;
        AreaConnection c;
        std::vector<std::string> outlet;
        std::vector<float> flows;  // per segment 6, 5, 7
        BoundaryRole role;
        bool named;
    };
    const Case cases[] = {
        // Tailwater area: the negative flow leaves it (net 63 out), an outlet by its flow.
        {"tailwater", connection("Lake", "Pond"), {}, {0, 0, -1, -8, -6, -48}, BoundaryRole::Outlet, false},
        // Headwater area: the same flow enters it, an inflow.
        {"headwater", connection("Pond", "Lake"), {}, {0, 0, 1, 8, 6, 48}, BoundaryRole::Inflow, false},
        // Named among the outlets, whatever its flow.
        {"named", connection("Pond", "Lake"), {"Outfall", "Weir"}, {0, 0, 1, 8, 6, 48}, BoundaryRole::Outlet, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ConnectionBoundary b = connection_boundary(k.c, backward_flow(), "Pond", {1}, faces(), cells(), k.outlet);
        EXPECT_EQ(b.flow.segments, (std::vector<long long>{6, 5, 7}));
        EXPECT_EQ(b.flow.outside_ends, (std::vector<long long>{0, 0, 0}));
        EXPECT_EQ(b.flow.steps, 2u);
        EXPECT_EQ(b.flow.flows, k.flows);
        EXPECT_EQ(b.role, k.role);
        EXPECT_EQ(b.named_outlet, k.named);
    }
    const ConnectionBoundary b = connection_boundary(connection("Lake", "Pond"), backward_flow(), "Pond", {1},
                                                     faces(), cells(), {});
    EXPECT_EQ(connection_boundary_line(connection("Lake", "Pond"), b, "Pond"),
              "Connection \"Weir\" (\"Lake\" to \"Pond\"): a boundary of \"Pond\", outlet (its net flow over the run "
              "leaves the area)");
}

TEST(ConnectionBoundaries, ACellOutsideTheGridOrFlowsOfAnotherWidthAreRefused)
{
    AreaConnection c = connection("Lake", "Pond");
    c.tailwater_cells = {0, 2, 4};
    EXPECT_NE(fixtures::failure_text([&] { connection_boundary(c, backward_flow(), "Pond", {}, faces(), cells(), {}); })
                  .find("HEC-RAS cell 4 of \"Pond\" along connection \"Weir\" lies in no WASP segment"),
              std::string::npos);
    const ConnectionFlow narrow{2, 2, {1, 2, 3, 4}};
    EXPECT_NE(fixtures::failure_text([&] {
                  connection_boundary(connection("Lake", "Pond"), narrow, "Pond", {}, faces(), cells(), {});
              }).find("gives flows for 2 segments but names the cells of 3"),
              std::string::npos);
}

}  // namespace
}  // namespace vantrel
