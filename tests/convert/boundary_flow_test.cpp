// Boundary lines, boundary segments and their flow series, read from tiny
// plan files shaped like the boundary parts of a HEC-RAS plan.
#include <gtest/gtest.h>

#include <functional>

#include "hecras/boundary_lines.h"
#include "tests/captured_console.h"
#include "tests/convert/flow_fixtures.h"
#include "convert/boundary_flow.h"
#include "support/error.h"
#include "tests/failure_text.h"
#include "tests/hecras/h5_fixture.h"

namespace vantrel {
namespace {

using vantrel::fixtures::RecordField;

const std::string kBound = "/Geometry/Boundary Condition Lines";
const std::string kBoundarySeries =
    "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/2D Flow Areas/Pond/Boundary Conditions/";

struct LineSeries {
    std::string dataset;  // "<line> - Flow per Face", "<line> - Flow per Cell" or "<line> - Flow"
    std::vector<hsize_t> shape;
    std::vector<double> values;
    std::vector<int> faces = {};  // its "Faces" attribute; empty: none
    std::vector<int> cells = {};  // its "Cells" attribute; empty: none
};

struct PlanLayout {
    std::vector<std::string> names;  // "Attributes", empty: no dataset
    std::vector<std::string> areas;  // their "SA-2D" field; empty: no such field
    std::vector<std::int32_t> lines, faces;
    bool external = true;
    std::vector<RecordField> internal;  // empty: no "Internal Faces"
    std::vector<LineSeries> series;     // empty: no boundary output group
};

PlanLayout layout_of(std::vector<std::string> names, std::vector<std::int32_t> lines, std::vector<std::int32_t> faces)
{
    PlanLayout layout;
    layout.names = std::move(names);
    layout.lines = std::move(lines);
    layout.faces = std::move(faces);
    return layout;
}

std::vector<RecordField> face_records(std::vector<std::int32_t> lines, std::vector<std::int32_t> faces)
{
    std::vector<float> stations(lines.size(), 0.0f);
    return {{"BC Line ID", std::move(lines)}, {"Face Index", std::move(faces)}, {"Station Start", stations}};
}

PlanResults plan_of(const PlanLayout& layout)
{
    // A new file each time: an earlier plan may still be open.
    static int count = 0;
    const std::string path = fixtures::scratch_path("plan" + std::to_string(++count) + ".hdf");
    {
        fixtures::H5Fixture h5(path);
        h5.group("/Geometry");
        if (!layout.names.empty() && layout.areas.empty())
            h5.records(kBound + "/Attributes", {{"Name", layout.names, 32}});
        if (!layout.names.empty() && !layout.areas.empty())
            h5.records(kBound + "/Attributes", {{"Name", layout.names, 32}, {"SA-2D", layout.areas, 16}});
        if (layout.external) h5.records(kBound + "/External Faces", face_records(layout.lines, layout.faces));
        if (!layout.internal.empty()) h5.records(kBound + "/Internal Faces", layout.internal);
        for (const LineSeries& s : layout.series) {
            h5.array(kBoundarySeries + s.dataset, H5T_IEEE_F32LE, s.shape, s.values);
            if (!s.faces.empty()) h5.int_list_attribute(kBoundarySeries + s.dataset, "Faces", s.faces);
            if (!s.cells.empty()) h5.int_list_attribute(kBoundarySeries + s.dataset, "Cells", s.cells);
        }
    }
    PlanResults plan = open_plan(path);
    plan.area = "Pond";
    plan.boundary_series_group = kBoundarySeries;
    return plan;
}

// Faces 0..6 each lead from real cell i to ghost cell 10 + i. Cells 0 and 1
// lie in segment 1, cells 2 and 3 in segment 2, cell 4 in segment 3, cell 5
// in none and cell 6 in segments 7 and 8.
FaceTable faces()
{
    return fixtures::face_table({{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}, {6, 16}});
}

SegmentCells dsc() { return {{1, 1, 2, 2, 3, 7, 8}, {0, 1, 2, 3, 4, 6, 6}}; }

using fixtures::failure_text;

TEST(BoundaryLines, OutletsAreTheSelectedNamesExactly)
{
    const std::vector<std::string> names = {"Up", "Down", "Side"};
    const struct {
        std::vector<std::string> outlet;
        std::vector<std::int64_t> inflow_ids, outlet_ids;
    } cases[] = {
        {{"Down"}, {0, 2}, {1}},
        {{}, {0, 1, 2}, {}},
        {{"down"}, {0, 1, 2}, {}},  // case-sensitive
        {{"Side", "Up"}, {1}, {0, 2}},
    };
    for (const auto& c : cases) {
        const BoundaryLines lines = classify_boundary_lines(names, c.outlet);
        std::vector<std::int64_t> in, out;
        for (const auto& l : lines.inflow) in.push_back(l.id);
        for (const auto& l : lines.outlet) out.push_back(l.id);
        EXPECT_EQ(in, c.inflow_ids);
        EXPECT_EQ(out, c.outlet_ids);
        if (!lines.inflow.empty()) {
            EXPECT_EQ(lines.inflow[0].name, names[static_cast<std::size_t>(in[0])]);
        }
    }
}

TEST(BoundaryFlow, SumsContiguousColumnBlocksPerSegment)
{
    // North (per face, 3 faces) and South (per cell, 1 column); segment 2
    // holds a face of each line and takes columns 2 and 3.
    PlanLayout layout;
    layout.names = {"North", "South"};
    layout.lines = {0, 0, 0, 1};
    layout.faces = {0, 1, 2, 3};
    layout.series = {{"North - Flow per Face", {2, 3}, {1, 2, 4, 8, 16, 32}},
                   {"South - Flow per Cell", {2, 1}, {64, 128}}};
    const PlanResults plan = plan_of(layout);
    const BoundaryLines lines = read_boundary_lines(plan, {});
    const BoundaryFlow flow = boundary_flow_of_lines(plan, lines.inflow, read_boundary_face_list(plan), faces(), dsc());
    EXPECT_EQ(flow.segments, (std::vector<long long>{1, 2}));
    EXPECT_EQ(flow.outside_ends, (std::vector<long long>{0, 0}));
    EXPECT_EQ(flow.steps, 2u);
    EXPECT_EQ(flow.flows, (std::vector<float>{3, 24, 68, 160}));
}

TEST(BoundaryFlow, PerCellSeriesComeAfterEveryPerFaceSeries)
{
    PlanLayout layout;
    layout.names = {"South", "North"};
    layout.series = {{"North - Flow per Face", {1, 2}, {1, 2}}, {"South - Flow per Cell", {1, 1}, {64}}};
    const PlanResults plan = plan_of(layout);
    const LineFlows flows = read_line_flows(plan, read_boundary_lines(plan, {}).inflow);
    EXPECT_EQ(flows.steps, 1u);
    EXPECT_EQ(flows.columns, 3u);
    EXPECT_EQ(flows.values, (std::vector<double>{1, 2, 64}));
}

TEST(BoundaryFlow, ColumnsGoToTheSegmentOfTheFaceTheirDatasetNames)
{
    // Line "North" has faces 0, 2 and 4 (segments 1, 2 and 3) in its
    // "External Faces" order; the flows 1, 10 and 100 belong to faces 0, 2
    // and 4, whichever order the dataset stores them in.
    struct Case {
        const char* name;
        LineSeries series;
        std::vector<float> expected;   // segments 1, 2, 3; empty: the read fails
        std::vector<std::string> failure = {};
    };
    const Case cases[] = {
        {"per face, faces in another order", {"North - Flow per Face", {1, 3}, {100, 1, 10}, {4, 0, 2}}, {1, 10, 100}},
        {"per face, fewer columns than faces", {"North - Flow per Face", {1, 2}, {100, 1}, {4, 0}}, {1, 0, 100}},
        {"per cell, naming faces", {"North - Flow per Cell", {1, 2}, {10, 1}, {2, 0}}, {1, 10, 0}},
        {"HEC-RAS 5.x, ghost cells", {"North - Flow", {1, 3}, {100, 1, 10}, {}, {14, 10, 12}}, {1, 10, 100}},
        {"nothing named, one column per face", {"North - Flow per Face", {1, 3}, {1, 10, 100}}, {1, 10, 100}},
        {"nothing named, a column short",
         {"North - Flow per Face", {1, 2}, {1, 10}},
         {},
         {"line \"North\" has 3 faces", "holds 2 columns", "North - Flow per Face"}},
        {"a face not on the line",
         {"North - Flow per Face", {1, 3}, {1, 10, 100}, {0, 2, 3}},
         {},
         {"North - Flow per Face", "face 3", "line \"North\""}},
        {"a ghost cell beside no face of the line",
         {"North - Flow", {1, 3}, {1, 10, 100}, {}, {10, 12, 13}},
         {},
         {"North - Flow", "cell 13", "line \"North\""}},
        {"fewer faces named than columns",
         {"North - Flow per Face", {1, 3}, {1, 10, 100}, {0, 2}},
         {},
         {"North - Flow per Face", "names 2 faces", "3 columns"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlanLayout layout = layout_of({"North"}, {0, 0, 0}, {0, 2, 4});
        layout.series = {c.series};
        const PlanResults plan = plan_of(layout);
        const auto run = [&] {
            return boundary_flow_of_lines(plan, read_boundary_lines(plan, {}).inflow, read_boundary_face_list(plan), faces(),
                                 dsc());
        };
        if (c.expected.empty()) {
            const std::string text = failure_text(run);
            for (const std::string& part : c.failure) EXPECT_NE(text.find(part), std::string::npos) << text;
            continue;
        }
        const BoundaryFlow flow = run();
        EXPECT_EQ(flow.segments, (std::vector<long long>{1, 2, 3}));
        EXPECT_EQ(flow.flows, c.expected);
    }
}

TEST(BoundaryFlow, NamedAndUnnamedLinesOfOneGroupEachKeepTheirColumns)
{
    // "North" (faces 2, 0: segments 2, 1) names its faces in the opposite
    // order; "South" (face 4, segment 3) names nothing and comes last as a
    // per-cell series, though its record is first.
    PlanLayout layout = layout_of({"South", "North"}, {1, 1, 0}, {2, 0, 4});
    layout.series = {{"North - Flow per Face", {2, 2}, {1, 10, 2, 20}, {0, 2}},
                     {"South - Flow per Cell", {2, 1}, {100, 200}}};
    const PlanResults plan = plan_of(layout);
    const BoundaryFlow flow =
        boundary_flow_of_lines(plan, read_boundary_lines(plan, {}).inflow, read_boundary_face_list(plan), faces(), dsc());
    EXPECT_EQ(flow.segments, (std::vector<long long>{2, 1, 3}));
    EXPECT_EQ(flow.flows, (std::vector<float>{10, 20, 1, 2, 100, 200}));
}

TEST(BoundaryFlow, OnlyTheLinesOfTheAreaConvertedAreClassifiedAndRead)
{
    // "Side" belongs to another 2D area and has no flow series here: reading
    // it would fail. Its faces are left out too; the IDs stay record positions.
    PlanLayout layout = layout_of({"Up", "Side", "Down"}, {0, 1, 2}, {0, 2, 4});
    layout.areas = {"Pond", "Other", "Pond"};
    layout.series = {{"Up - Flow per Face", {1, 1}, {5}}, {"Down - Flow per Face", {1, 1}, {7}}};
    const PlanResults plan = plan_of(layout);
    const BoundaryLines lines = read_boundary_lines(plan, {"Down"});
    ASSERT_EQ(lines.inflow.size(), 1u);
    EXPECT_EQ(lines.inflow[0].name, "Up");
    EXPECT_EQ(lines.inflow[0].id, 0);
    ASSERT_EQ(lines.outlet.size(), 1u);
    EXPECT_EQ(lines.outlet[0].id, 2);
    EXPECT_EQ(lines.other_areas, (std::vector<std::string>{"Side"}));
    const auto list = read_boundary_face_list(plan);
    EXPECT_EQ(boundary_flow_of_lines(plan, lines.inflow, list, faces(), dsc()).flows, (std::vector<float>{5}));
    EXPECT_EQ(boundary_flow_of_lines(plan, lines.outlet, list, faces(), dsc()).segments, (std::vector<long long>{3}));

    // An inflow line of another area reaches no internal boundary segment.
    layout.internal = face_records({1, 0}, {2, 0});
    EXPECT_EQ(internal_boundary_segments(plan_of(layout), faces(), dsc(), {"Down"}), (std::set<long long>{1}));
}

TEST(BoundaryFlow, AGroupWithoutLinesReadsNothing)
{
    const PlanResults plan = plan_of(layout_of({"Up"}, {0}, {0}));  // no boundary output at all
    const BoundaryFlow flow = boundary_flow_of_lines(plan, {}, read_boundary_face_list(plan), faces(), dsc());
    EXPECT_TRUE(flow.segments.empty());
    EXPECT_TRUE(flow.outside_ends.empty());
    EXPECT_TRUE(flow.flows.empty());
}

TEST(BoundaryFlow, BadLinesAndCellsAreErrorsNamingThem)
{
    PlanLayout layout;
    layout.names = {"Up", "Ghost", "Late"};
    layout.lines = {0, 0, 0};
    layout.faces = {0, 5, 6};
    layout.series = {{"Up - Flow per Face", {2, 1}, {1, 2}}, {"Late - Flow per Face", {3, 1}, {1, 2, 3}}};
    const PlanResults plan = plan_of(layout);
    const auto face_list = read_boundary_face_list(plan);
    auto flow_of = [&](std::vector<BoundaryLine> lines, std::vector<BoundaryFace> list) {
        return [&, lines, list] { boundary_flow_of_lines(plan, lines, list, faces(), dsc()); };
    };
    EXPECT_NE(failure_text(flow_of({{"Ghost", 1}}, face_list)).find("line \"Ghost\" has no flow series"),
              std::string::npos);
    EXPECT_NE(failure_text(flow_of({{"Up", 0}, {"Late", 2}}, face_list)).find("\"Late\""), std::string::npos);
    EXPECT_NE(failure_text(flow_of({{"Up", 0}}, {{0, 5}})).find("cell 5 beside the boundary face 5 of line \"Up\" lies in no"),
              std::string::npos);
    EXPECT_NE(failure_text(flow_of({{"Up", 0}}, {{0, 6}})).find("cell 6 beside the boundary face 6 of line \"Up\" lies in 2"),
              std::string::npos);
    EXPECT_NE(failure_text(flow_of({{"Up", 0}}, {{0, 99}})).find("face 99"), std::string::npos);

    const PlanResults no_output = plan_of(layout_of({"Up"}, {0}, {0}));
    EXPECT_NE(failure_text([&] { boundary_flow_of_lines(no_output, {{"Up", 0}}, {{0, 0}}, faces(), dsc()); })
                  .find("Boundary Conditions"),
              std::string::npos);
}

TEST(BoundaryFaceList, AppendsInternalFacesOnlyWithTheSameFields)
{
    PlanLayout layout = layout_of({"Up"}, {0}, {1});
    layout.internal = face_records({0, 0}, {2, 3});
    std::vector<std::int64_t> listed;
    for (const auto& f : read_boundary_face_list(plan_of(layout))) listed.push_back(f.face_index);
    EXPECT_EQ(listed, (std::vector<std::int64_t>{1, 2, 3}));

    layout.internal = {{"BC Line ID", std::vector<std::int32_t>{0}}, {"Face Index", std::vector<std::int32_t>{2}}};
    EXPECT_EQ(read_boundary_face_list(plan_of(layout)).size(), 1u);

    // The same fields, but faces that are no numbers: left out, and said so.
    layout.internal = {{"BC Line ID", std::vector<std::int32_t>{0, 0}},
                       {"Face Index", std::vector<std::string>{"two", "three"}, 8},
                       {"Station Start", std::vector<float>{0.0f, 0.0f}}};
    fixtures::CapturedConsole console;
    listed.clear();
    for (const auto& f : read_boundary_face_list(plan_of(layout))) listed.push_back(f.face_index);
    EXPECT_EQ(listed, (std::vector<std::int64_t>{1}));
    ASSERT_EQ(console.lines().size(), 1u) << console.text();
    EXPECT_EQ(console.lines()[0].rfind("Warning: the boundary faces of " + kBound + "/Internal Faces cannot be read (", 0),
              0u)
        << console.text();
}

TEST(BoundaryFaceList, NeedsTheLinesAndTheirExternalFaces)
{
    PlanLayout no_external = layout_of({"Up"}, {0}, {0});
    no_external.external = false;
    EXPECT_NE(failure_text([&] { read_boundary_face_list(plan_of(no_external)); }).find("External Faces"),
              std::string::npos);
    EXPECT_NE(failure_text([&] { read_boundary_lines(plan_of(layout_of({}, {0}, {0})), {}); }).find("Attributes"),
              std::string::npos);
}

TEST(InternalBoundarySegments, TakeInflowLinesOnlyAndSkipWhatIsMissing)
{
    // Line 0 "Up" is an inflow line, line 1 "Down" an outlet. Faces: 2 (cell
    // in segment 2), 4 of the outlet line, 99 unknown, 5 (cell in no segment),
    // 6 (cell in segments 7 and 8: the first counts).
    PlanLayout layout = layout_of({"Up", "Down"}, {0}, {0});
    layout.internal = {{"Line", std::vector<std::int32_t>{0, 1, 0, 0, 0}},
                     {"Face", std::vector<std::int32_t>{2, 4, 99, 5, 6}}};
    EXPECT_EQ(internal_boundary_segments(plan_of(layout), faces(), dsc(), {"Down"}),
              (std::set<long long>{2, 7}));

    layout.internal = {{"Line", std::vector<std::int32_t>{0}}};  // a single field
    EXPECT_TRUE(internal_boundary_segments(plan_of(layout), faces(), dsc(), {"Down"}).empty());

    layout.internal = {};  // absent
    EXPECT_TRUE(internal_boundary_segments(plan_of(layout), faces(), dsc(), {"Down"}).empty());

    PlanLayout nothing;  // no lines group content at all
    nothing.external = false;
    EXPECT_TRUE(internal_boundary_segments(plan_of(nothing), faces(), dsc(), {}).empty());
}

}  // namespace
}  // namespace vantrel
