/*
 * Tests the readers that pull arrays and boundary-face records out of a plan results file. Most
 * tests write a small fixture plan with write_plan, load it through read_plan_results via the pond
 * helper, and check the shape, stored element type and a few values of what each reader returns.
 * The RealPlans tests read stored sample plans instead. Missing datasets and unreadable cell
 * counts are checked through the exact or partial failure text they raise, captured with
 * failure_text.
 */
#include "hecras/plan_datasets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "hecras/boundary_lines.h"
#include "hecras/face_flows.h"
#include "tests/hecras/h5_fixture.h"
#include "support/error.h"
#include "tests/failure_text.h"

namespace vantrel {
namespace {

using fixtures::PlanParts;
using fixtures::RecordField;
using fixtures::scratch_path;
using fixtures::test_data_file;
using fixtures::write_plan;

using fixtures::failure_text;

using Shape = std::vector<std::size_t>;

// Writes the fixture to a fixed scratch name, then reads it back. A default PlanParts gives the
// complete fixture, and tests switch single fields off or on to remove or alter one part. Any
// failure in read_plan_results surfaces here, before the test's own reader runs.
PlanResults pond(const PlanParts& parts = {})
{
    const std::string path = scratch_path("pond.p01.hdf");
    write_plan(path, parts);
    return read_plan_results(path);
}

TEST(PlanDatasets, EveryArrayTheRunReadsKeepsItsShapeAndStoredType)
{
    const PlanResults plan = pond();
    struct Case {
        const char* name;
        std::function<AnyArray(const PlanResults&)> read;
        Shape shape;
        ElementType type;
    };
    // The fixture has 3 output times, 4 cells and 5 faces, so per-time arrays are {3, 4} for cells
    // and {3, 5} for faces, and static geometry has no time axis. Faces Cell Indexes is {5, 2}:
    // one row per face holding its two cell indexes. The Inflow line has 2 faces, and Outfall is
    // read per cell with a single column.
    const Case cases[] = {
        {"Water Surface", read_water_surface, {3, 4}, ElementType::Float32},
        {"Cell Volume", read_cell_volume, {3, 4}, ElementType::Float32},
        {"Face Flow", read_face_flow, {3, 5}, ElementType::Float32},
        {"Face Velocity", read_face_velocity, {3, 5}, ElementType::Float32},
        {"Faces Cell Indexes", read_faces_cell_indexes, {5, 2}, ElementType::Int32},
        {"Cells Surface Area", read_cells_surface_area, {4}, ElementType::Float32},
        {"Cells Minimum Elevation", read_cells_minimum_elevation, {4}, ElementType::Float32},
        {"Inflow - Flow per Face", [](const PlanResults& p) { return read_line_flow_per_face(p, "Inflow"); },
         {3, 2}, ElementType::Float32},
        {"Outfall - Flow per Cell", [](const PlanResults& p) { return read_line_flow_per_cell(p, "Outfall"); },
         {3, 1}, ElementType::Float32},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags each failing expectation with the dataset name, since all cases share
        // one loop.
        SCOPED_TRACE(c.name);
        const AnyArray array = c.read(plan);
        EXPECT_EQ(shape_of(array), c.shape);
        EXPECT_EQ(element_type_of(array), c.type);
    }
    // std::get would throw if the reader returned another element type. The loop above has already
    // checked Int32, so this only fails alongside that check.
    const auto faces = std::get<TypedArray<std::int32_t>>(read_faces_cell_indexes(plan));
    // Face 4 joins cell 1 to cell 3. With 3 real cells, index 3 is the ghost cell, so this is a
    // perimeter face listing its real cell first.
    EXPECT_EQ(faces.at(4, 0), 1);
    EXPECT_EQ(faces.at(4, 1), 3);
    const auto bottoms = std::get<TypedArray<float>>(read_cells_minimum_elevation(plan));
    // Cell 3 is at or past the real-cell count of 3, so it is a ghost and has no bottom elevation
    // (NaN).
    EXPECT_TRUE(std::isnan(bottoms.data[3]));
    EXPECT_EQ(read_real_cell_count(plan), std::optional<std::int64_t>(3));
}

TEST(PlanDatasets, MissingDatasetNamesThePlanFileAndThePath)
{
    PlanParts parts;
    parts.cell_volume = false;
    const PlanResults plan = pond(parts);
    // The expected path is series_group plus the dataset name.
    EXPECT_EQ(failure_text([&] { read_cell_volume(plan); }),
              "The plan results file " + plan.path + " has no dataset " + plan.series_group + "Cell Volume");
    // Boundary series live under boundary_series_group as "<line> - Flow per Face". The fixture
    // gives Outfall only a per-cell series, so asking for its per-face flow is a missing dataset.
    EXPECT_EQ(failure_text([&] { read_line_flow_per_face(plan, "Outfall"); }),
              "The plan results file " + plan.path + " has no dataset " + plan.boundary_series_group + "Outfall - Flow per Face");
}

// The real-cell count decides which columns are checked: an areas' table
// that cannot be read stops the read with its own reason, rather than
// leaving the ghost cells checked too, and a plan whose cells cannot be
// counted says why.
TEST(PlanDatasets, AnUnreadableCellCountIsToldNotPassedOver)
{
    PlanParts parts;
    // Writes the areas' names in a form that cannot be read as names. The cell count cannot then
    // be found, and each of the three per-cell reads must fail with a message naming the areas'
    // attributes table.
    parts.area_names_as_numbers = true;
    const PlanResults plan = pond(parts);
    for (const auto& read : std::vector<std::function<void()>>{[&] { read_cell_volume(plan); },
                                                              [&] { read_water_surface(plan); },
                                                              [&] { read_cells_surface_area(plan); }}) {
        const std::string failure = failure_text(read);
        EXPECT_NE(failure.find("/Geometry/2D Flow Areas/Attributes"), std::string::npos) << failure;
    }
    // A default PlanResults has no file open, so counting its cells fails with that reason instead
    // of reading anything.
    EXPECT_EQ(failure_text([] { plan_cell_count(PlanResults{}); }), "No plan results file is open");
}

TEST(PlanDatasets, FaceFlowFallsBackToThe5xNameOnlyWhenAbsent)
{
    struct Case {
        bool face_flow;
        bool face_q;
        const char* read;
        ElementType type;  // the fixture's "Face Q" is float64
    };
    // Face Flow is used whenever it exists, and Face Q only when Face Flow is absent. The stored
    // type shows which dataset was actually read.
    const Case cases[] = {
        {true, true, "Face Flow", ElementType::Float32},
        {false, true, "Face Q", ElementType::Float64},
        {true, false, "Face Flow", ElementType::Float32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        PlanParts parts;
        parts.face_flow = c.face_flow;
        parts.face_q = c.face_q;
        const PlanResults plan = pond(parts);
        EXPECT_EQ(face_flow_path(plan), plan.series_group + c.read);
        EXPECT_EQ(element_type_of(read_face_flow(plan)), c.type);
    }
    // Face Flow is off and face_q is left at its default. The failure names the preferred Face
    // Flow path, not the fallback.
    PlanParts neither;
    neither.face_flow = false;
    const PlanResults plan = pond(neither);
    EXPECT_EQ(failure_text([&] { read_face_flow(plan); }),
              "The plan results file " + plan.path + " has no dataset " + plan.series_group + "Face Flow");
}

TEST(BoundaryRecords, ExternalFacesByFieldNameAndLineNamesInIdOrder)
{
    const PlanResults plan = pond();
    // Line names come in id order, so id 0 is Inflow and id 1 is Outfall, which the records below
    // refer to.
    EXPECT_EQ(read_boundary_line_names(plan), (std::vector<std::string>{"Inflow", "Outfall"}));
    const BoundaryFaces external = read_external_faces(plan);
    // Fields are found by name, so field_names keeps the table's full field list in stored order.
    EXPECT_EQ(external.field_names, (std::vector<std::string>{"BC Line ID", "Face Index", "Station Start"}));
    ASSERT_EQ(external.records.size(), 3u);
    EXPECT_EQ(external.records[1].line_id, 0);
    EXPECT_EQ(external.records[1].face_index, 2);
    EXPECT_EQ(external.records[2].line_id, 1);
    EXPECT_EQ(external.records[2].face_index, 3);
}

TEST(BoundaryRecords, InternalFacesTakeTheFirstTwoFieldsWhateverTheirNames)
{
    struct Case {
        const char* name;
        std::vector<RecordField> fields;
        bool present;
        std::size_t records;
    };
    // Absent gives no value. Fields under other names are still taken by position, the first as
    // line id and the second as face index. A table with a single field is present but yields no
    // records, having no face column.
    const Case cases[] = {
        {"absent", {}, false, 0},
        {"other names",
         {{"Line", std::vector<std::int32_t>{1, 0}}, {"Face", std::vector<std::int32_t>{7, 8}},
          {"Station Start", std::vector<float>{0, 1}}},
         true, 2},
        {"single field", {{"BC Line ID", std::vector<std::int32_t>{1, 0}}}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlanParts parts;
        parts.internal_faces = c.fields;
        const auto internal = read_internal_faces(pond(parts));
        ASSERT_EQ(internal.has_value(), c.present);
        if (!internal) continue;
        EXPECT_EQ(internal->field_names.size(), c.fields.size());
        EXPECT_EQ(internal->records.size(), c.records);
    }
    PlanParts parts;
    // With two renamed fields, line_id must come from "Line" and face_index from "Face", in record
    // order.
    parts.internal_faces = {{"Line", std::vector<std::int32_t>{1, 0}}, {"Face", std::vector<std::int32_t>{7, 8}}};
    const auto internal = read_internal_faces(pond(parts));
    EXPECT_EQ(internal->records[0].line_id, 1);
    EXPECT_EQ(internal->records[0].face_index, 7);
    EXPECT_EQ(internal->records[1].face_index, 8);
}

TEST(RealPlans, BackwaterCurveArraysAsHecRas5xWroteThem)
{
    PlanResults plan = open_plan(test_data_file("backwater_curve.p01.hdf"));
    // Called before any dataset read so the plan's area groups, which the dataset paths are built
    // from, are set.
    read_flow_area(plan);

    const auto water = std::get<TypedArray<float>>(read_water_surface(plan));
    EXPECT_EQ(water.shape, (Shape{13, 2824}));
    EXPECT_EQ(face_flow_path(plan), plan.series_group + "Face Q");
    const auto flow = std::get<TypedArray<float>>(read_face_flow(plan));
    EXPECT_EQ(flow.shape, (Shape{13, 5012}));
    EXPECT_EQ(shape_of(read_face_velocity(plan)), (Shape{13, 5012}));
    const auto faces = std::get<TypedArray<std::int32_t>>(read_faces_cell_indexes(plan));
    EXPECT_EQ(faces.shape, (Shape{5012, 2}));

    const std::optional<std::int64_t> real = read_real_cell_count(plan);
    // 2824 stored cells of which 2400 are real, leaving 424 ghost cells at the end.
    ASSERT_EQ(real, std::optional<std::int64_t>(2400));
    // Ghost cells follow the real ones: no bottom, and a perimeter face lists
    // its real cell first.
    const auto bottoms = std::get<TypedArray<float>>(read_cells_minimum_elevation(plan));
    ASSERT_EQ(bottoms.data.size(), 2824u);
    // Each cell index i has NaN bottom exactly when i >= 2400.
    for (std::size_t i = 0; i < bottoms.data.size(); ++i)
        ASSERT_EQ(std::isnan(bottoms.data[i]), static_cast<std::int64_t>(i) >= *real) << "cell " << i;
    std::size_t perimeter = 0;
    // A perimeter face is one whose second cell is a ghost. The test expects one such face per
    // ghost cell, 2824 − 2400 = 424, each with a real first cell.
    for (std::size_t f = 0; f < faces.rows(); ++f) {
        if (faces.at(f, 1) < *real) continue;
        ++perimeter;
        EXPECT_LT(faces.at(f, 0), *real) << "face " << f;
    }
    EXPECT_EQ(perimeter, 2824u - 2400u);

    EXPECT_THROW(read_cell_volume(plan), Error);  // 5.x writes none
    EXPECT_EQ(read_boundary_line_names(plan), (std::vector<std::string>{"inlet", "outlet"}));
    const BoundaryFaces external = read_external_faces(plan);
    EXPECT_EQ(external.records.size(), 24u);
    // Every external face belongs to one of the two lines and indexes into the 5012 faces.
    for (const BoundaryFace& face : external.records) {
        EXPECT_TRUE(face.line_id == 0 || face.line_id == 1);
        EXPECT_LT(face.face_index, 5012);
    }
    EXPECT_FALSE(read_internal_faces(plan).has_value());
    EXPECT_THROW(read_line_flow_per_face(plan, "inlet"), Error);  // 5.x: "inlet - Flow"
}

TEST(RealPlans, LowerKanawhaBoundaryRecordsByFieldName)
{
    const PlanResults plan = open_plan(test_data_file("LowerKanawha.p01.bclines.hdf"));
    // The ten names keep their id order ("ElkRiver" first), not name order.
    const std::vector<std::string> names = read_boundary_line_names(plan);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), "ElkRiver");
    EXPECT_EQ(names[2], "Charleston LK6_loc_baseflow");
    EXPECT_EQ(names.back(), "Ohio_DSRCByrd");

    const BoundaryFaces external = read_external_faces(plan);
    ASSERT_EQ(external.records.size(), 880u);
    EXPECT_EQ(external.records.front().line_id, 0);
    EXPECT_EQ(external.records.front().face_index, 20124);
    EXPECT_EQ(external.records.back().line_id, 9);
    EXPECT_EQ(external.records.back().face_index, 508);

    const auto internal = read_internal_faces(plan);
    ASSERT_TRUE(internal.has_value());
    // Internal faces here use the same field names as the external table, and records are checked
    // at both ends.
    EXPECT_EQ(internal->field_names, external.field_names);
    ASSERT_EQ(internal->records.size(), 20u);
    EXPECT_EQ(internal->records.front().line_id, 1);
    EXPECT_EQ(internal->records.front().face_index, 41297);
    EXPECT_EQ(internal->records.back().line_id, 6);
    EXPECT_EQ(internal->records.back().face_index, 23181);
}

}  // namespace
}  // namespace vantrel
