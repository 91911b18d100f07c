// The written plan file as HDF5 sees it: the layout the plan reader
// expects, the element types, the strings as HEC-RAS stores them,
// continuity recomputed from the file, and the plan reader's view of it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "hecras/boundary_lines.h"
#include "hecras/face_flows.h"
#include "hecras/plan_access.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_results.h"
#include "tests/sample/plan_checks.h"
#include "tests/sample/raw_hdf5.h"
#include "support/error.h"
#include "tests/temp_folder.h"
#include "sample/sample_project.h"

namespace vantrel {
namespace {

// HDF5 paths in the plan file: the time series root, the output and geometry groups of the sample
// area, and the boundary line geometry.
const std::string kSeries = "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series";
const std::string kOdir = kSeries + "/2D Flow Areas/Sample Area";
const std::string kGdir = "/Geometry/2D Flow Areas/Sample Area";
const std::string kBoundaryLinesGroupPath = "/Geometry/Boundary Condition Lines";

// Writes one sample plan file for the whole suite, and every TEST_F reads that same file. The
// members are static pointers because they are created in SetUpTestSuite and destroyed in
// TearDownTestSuite, and the path is deleted before the folder it names.
class WrittenPlan : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new fixtures::TempFolder();
        path = new std::string(*folder / "plan.p01.hdf");
        write_plan_file(*path, build_sample_plan());
    }
    static void TearDownTestSuite()
    {
        delete path;
        delete folder;
    }
    static fixtures::TempFolder* folder;
    static std::string* path;
};

fixtures::TempFolder* WrittenPlan::folder = nullptr;
std::string* WrittenPlan::path = nullptr;

// Returns an empty string if the file cannot be opened. The comparing tests assert a non-empty
// result first, so two missing files never count as equal.
std::string bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(WrittenPlan, HoldsEveryDatasetTheRunReadsWithItsTypeAndShape)
{
    const fixtures::RawFile file(*path);
    ASSERT_TRUE(file.is_open());
    // T time steps, N cells including ghosts, and F faces of the default sample plan.
    const hsize_t T = 25, N = 308, F = 514;
    struct Expect {
        std::string path;
        H5T_class_t type_class;
        std::size_t size;
        std::vector<hsize_t> shape;
    };
    const Expect expect[] = {
        {kOdir + "/Water Surface", H5T_FLOAT, 4, {T, N}},
        {kOdir + "/Cell Volume", H5T_FLOAT, 4, {T, N}},
        {kOdir + "/Face Flow", H5T_FLOAT, 4, {T, F}},
        {kOdir + "/Face Velocity", H5T_FLOAT, 4, {T, F}},
        {kOdir + "/Boundary Conditions/Upstream Inflow - Flow per Face", H5T_FLOAT, 4, {T, 10}},
        {kOdir + "/Boundary Conditions/Downstream Outlet - Flow per Face", H5T_FLOAT, 4, {T, 10}},
        {kGdir + "/Faces Cell Indexes", H5T_INTEGER, 4, {F, 2}},
        {kGdir + "/Cells Surface Area", H5T_FLOAT, 4, {N}},
        {kGdir + "/Cells Minimum Elevation", H5T_FLOAT, 4, {N}},
        {"/Geometry/2D Flow Areas/Attributes", H5T_COMPOUND, 0, {1}},
        {kBoundaryLinesGroupPath + "/Attributes", H5T_COMPOUND, 0, {2}},
        {kBoundaryLinesGroupPath + "/External Faces", H5T_COMPOUND, 0, {20}},
        {kSeries + "/Boundary Conditions/Upstream Inflow", H5T_FLOAT, 4, {T, 2}},
        {kSeries + "/Boundary Conditions/Upstream Inflow - Flow per Face", H5T_FLOAT, 4, {T, 10}},
    };
    for (const Expect& e : expect) {
        // ASSERT, so a missing dataset stops the test before its type and shape are queried.
        ASSERT_TRUE(file.is_dataset(e.path)) << e.path;
        const fixtures::StoredType type = file.type(e.path);
        EXPECT_EQ(type.type_class, e.type_class) << e.path;
        // A size of 0 in the table means the size is not checked; the compound records use it.
        if (e.size) {
            EXPECT_EQ(type.size, e.size) << e.path;
        }
        if (type.type_class == H5T_INTEGER) {
            // H5T_SGN_2 is two's complement, so every integer dataset must be signed.
            EXPECT_EQ(type.sign, H5T_SGN_2) << e.path;
        }
        EXPECT_EQ(file.shape(e.path), e.shape) << e.path;
    }
    EXPECT_EQ(T % 2, 1u);
}

TEST_F(WrittenPlan, StoresTextAttributesExactlyAsLongAsTheirText)
{
    const fixtures::RawFile file(*path);
    const std::string info = "/Plan Data/Plan Information";
    struct Expect {
        const char* name;
        const char* text;
    };
    // The expected texts carry no terminator or padding, so the stored bytes must match the text
    // length exactly.
    for (const Expect& e : {Expect{"Base Output Interval", "10MIN"}, Expect{"Simulation Start Time", "01Jan2021 00:00:00"},
                            Expect{"Simulation End Time", "01Jan2021 04:00:00"}}) {
        const fixtures::StoredString s = file.text_attribute(info, e.name);
        EXPECT_EQ(s.bytes, e.text) << e.name;  // no terminator, no padding
    }
}

TEST_F(WrittenPlan, DescribesTheAreaAndItsLinesInCompoundRecordsLikeHecRas)
{
    const fixtures::RawFile file(*path);
    const std::string areas = "/Geometry/2D Flow Areas/Attributes";
    EXPECT_EQ(file.text_field(areas, "Name"), std::vector<std::string>{"Sample Area"});
    // The area records 240 real cells, while its cell datasets hold 308 rows that include ghost
    // cells.
    EXPECT_EQ(file.int_field(areas, "Cell Count"), std::vector<int>{240});

    const std::string lines = kBoundaryLinesGroupPath + "/Attributes";
    const std::vector<std::string> fields = file.field_names(lines);
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields[0], "Name");
    EXPECT_EQ(file.field_type(lines, "Name").type_class, H5T_STRING);
    EXPECT_EQ(file.text_field(lines, "Name"), (std::vector<std::string>{"Upstream Inflow", "Downstream Outlet"}));
    EXPECT_EQ(file.text_field(lines, "SA-2D"), (std::vector<std::string>{"Sample Area", "Sample Area"}));

    const std::string faces = kBoundaryLinesGroupPath + "/External Faces";
    for (const char* field : {"BC Line ID", "Face Index", "FP Start Index", "FP End Index"})
        EXPECT_EQ(file.field_type(faces, field).type_class, H5T_INTEGER) << field;
    const std::vector<int> ids = file.int_field(faces, "BC Line ID");
    const std::vector<int> index = file.int_field(faces, "Face Index");
    const std::vector<int> cells = file.ints(kGdir + "/Faces Cell Indexes");
    ASSERT_EQ(ids.size(), 20u);
    for (std::size_t r = 0; r < ids.size(); ++r) {
        EXPECT_EQ(ids[r], r < 10 ? 0 : 1) << r;
        // A boundary face lies on the perimeter: real cell first, ghost second.
        EXPECT_LT(cells[2 * index[r]], 240) << r;
        EXPECT_GE(cells[2 * index[r] + 1], 240) << r;
    }
}

TEST_F(WrittenPlan, OffersExactlyTheLineNamesThroughTheTopLevelBoundaryGroup)
{
    const fixtures::RawFile file(*path);
    const std::vector<std::string> members = file.members(kSeries + "/Boundary Conditions");
    // The group also holds the per-face series. The expected names below are in alphabetical
    // order, not in the order of the line records.
    EXPECT_GT(members.size(), 2u);  // the per-face series are there to be filtered out
    std::vector<std::string> offered;
    for (const std::string& m : members)
        if (is_offered_boundary_name(m)) offered.push_back(m);
    EXPECT_EQ(offered, (std::vector<std::string>{"Downstream Outlet", "Upstream Inflow"}));
}

TEST_F(WrittenPlan, SatisfiesContinuityAsReadBackFromTheFile)
{
    const fixtures::RawFile file(*path);
    fixtures::PlanArrays a;
    // 308 cells in all, of which the attribute gives 240 as real and the remaining 68 are ghosts.
    // The real count is read from the file rather than written into the test.
    a.cells = 308;
    a.real_cells = file.int_field("/Geometry/2D Flow Areas/Attributes", "Cell Count").at(0);
    a.faces = 514;
    a.steps = 25;
    // 600 seconds, the "10MIN" base output interval.
    a.dt = 600.0;
    a.face_cells = file.ints(kGdir + "/Faces Cell Indexes");
    a.face_flow = file.floats(kOdir + "/Face Flow");
    a.cell_volume = file.floats(kOdir + "/Cell Volume");
    const fixtures::ContinuityResult r = fixtures::check_continuity(a);
    EXPECT_LE(r.worst, 1.0) << "cell " << r.worst_cell << " step " << r.worst_step;
    // Makes sure the balance passes on real volume changes and not because the tolerance dwarfs
    // them.
    EXPECT_GT(r.largest_change, 100.0 * r.largest_tolerance);

    // The boundary series agree with the face flows: into the area on the
    // inflow line, out of it on the outlet.
    const std::vector<int> faces = file.int_field(kBoundaryLinesGroupPath + "/External Faces", "Face Index");
    const std::vector<float> in = file.floats(kOdir + "/Boundary Conditions/Upstream Inflow - Flow per Face");
    const std::vector<float> out = file.floats(kOdir + "/Boundary Conditions/Downstream Outlet - Flow per Face");
    // Face flow is positive from a real cell out to its ghost, so it points out of the area. The
    // inflow series is therefore its negation and the outlet series is the flow itself. Negation
    // is exact in floating point, which allows EXPECT_EQ here.
    for (int t = 0; t < a.steps; ++t)
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(in[t * 10 + k], -a.face_flow[t * a.faces + faces[k]]);
            EXPECT_EQ(out[t * 10 + k], a.face_flow[t * a.faces + faces[10 + k]]);
        }
}

TEST_F(WrittenPlan, IsReadByThePlanReader)
{
    const PlanResults plan = read_plan_results(*path);
    EXPECT_EQ(plan.area, kSampleAreaName);
    EXPECT_TRUE(plan.has_series);
    // The reader lists the line names sorted, whereas read_boundary_line_names below keeps the
    // order of the Attributes records.
    EXPECT_EQ(plan.boundary_names, (std::vector<std::string>{"Downstream Outlet", "Upstream Inflow"}));
    ASSERT_TRUE(plan.output_interval_seconds.has_value());
    EXPECT_EQ(*plan.output_interval_seconds, 600.0);
    ASSERT_TRUE(plan.start.has_value());
    EXPECT_EQ(*plan.start, (StartDateTime{2021, 1, 1, 0, 0, 0}));
    EXPECT_EQ(read_real_cell_count(plan), 240);
    EXPECT_EQ(read_boundary_line_names(plan), (std::vector<std::string>{"Upstream Inflow", "Downstream Outlet"}));
    EXPECT_EQ(read_external_faces(plan).records.size(), 20u);
    // The sample plan has no internal faces, so the result is an empty optional.
    EXPECT_FALSE(read_internal_faces(plan).has_value());
}

TEST_F(WrittenPlan, IsTheSameByteForByteWhenWrittenAgain)
{
    // Writes a second file into the same folder. Anything that varies between two writes, such as
    // a timestamp, would make the bytes differ.
    const std::string again = *folder / "again.p01.hdf";
    write_plan_file(again, build_sample_plan());
    const std::string first = bytes_of(*path);
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == bytes_of(again));
}

TEST(PlanWriter, IntervalAndStartReachThePlanReaderForEveryUnit)
{
    struct Case {
        int seconds;
        const char* text;
        StartDateTime start;
    };
    // The intervals cover each unit. 5400 s is not a whole number of hours, so it is written as
    // "90MIN", while 7200 s is "2HOUR". The start times include a leap day and the end of a year.
    // A 2 by 1 grid with 3 steps keeps each file small.
    const Case cases[] = {
        {30, "30SEC", {1999, 12, 31, 23, 59, 30}},
        {900, "15MIN", {2020, 2, 29, 6, 30, 0}},
        {5400, "90MIN", {2021, 3, 4, 6, 30, 0}},
        {7200, "2HOUR", {1899, 12, 30, 0, 0, 0}},
        {86400, "1DAY", {2024, 10, 9, 12, 0, 5}},
    };
    const fixtures::TempFolder folder;
    for (const Case& c : cases) {
        EXPECT_EQ(interval_text(c.seconds), c.text);
        SampleOptions o;
        o.cells_x = 2;
        o.cells_y = 1;
        o.steps = 3;
        o.interval_seconds = c.seconds;
        o.start = c.start;
        o.wasp_columns = 2;
        o.wasp_rows = 1;
        const std::string path = folder / (std::string(c.text) + ".hdf");
        write_plan_file(path, build_sample_plan(o));
        const PlanResults plan = read_plan_results(path);
        ASSERT_TRUE(plan.output_interval_seconds.has_value()) << c.text;
        EXPECT_EQ(*plan.output_interval_seconds, c.seconds) << c.text;
        ASSERT_TRUE(plan.start.has_value()) << c.text;
        EXPECT_EQ(*plan.start, c.start)
            << c.text;
    }
}

TEST(PlanWriter, MovesTimeAcrossDaysMonthsAndYears)
{
    struct Case {
        StartDateTime from;
        long long seconds;
        const char* text;
    };
    // 24 * 600 s is 4 hours. 1900 is not a leap year, because it is a century not divisible by
    // 400, while 2000 and 2020 are. A step of -1 s goes back across a year boundary.
    const Case cases[] = {
        {{2021, 1, 1, 0, 0, 0}, 0, "01Jan2021 00:00:00"},
        {{2021, 1, 1, 0, 0, 0}, 24 * 600, "01Jan2021 04:00:00"},
        {{2020, 2, 28, 23, 50, 0}, 600, "29Feb2020 00:00:00"},
        {{2021, 2, 28, 23, 50, 0}, 600, "01Mar2021 00:00:00"},
        {{2021, 12, 31, 23, 59, 0}, 120, "01Jan2022 00:01:00"},
        {{1900, 2, 28, 12, 0, 0}, 86400, "01Mar1900 12:00:00"},
        {{2000, 2, 28, 12, 0, 0}, 86400, "29Feb2000 12:00:00"},
        {{2021, 1, 1, 0, 0, 0}, -1, "31Dec2020 23:59:59"},
    };
    for (const Case& c : cases) EXPECT_EQ(plan_time_text(add_seconds(c.from, c.seconds)), c.text);
}

TEST(PlanWriter, RefusesInconsistentContentsAndUnwritablePaths)
{
    const fixtures::TempFolder folder;
    PlanContents good = build_sample_plan();
    struct Case {
        const char* what;
        void (*spoil)(PlanContents&);
    };
    // Each captureless lambda converts to the function pointer and spoils one thing in a fresh
    // copy of the good contents.
    const Case cases[] = {
        {"short flows", [](PlanContents& p) { p.face_flow.pop_back(); }},
        {"face cell out of range", [](PlanContents& p) { p.face_cells[1] = static_cast<int>(p.cells()); }},
        {"long area name", [](PlanContents& p) { p.area_name = "An area name of more than sixteen bytes"; }},
        {"line face out of range", [](PlanContents& p) { p.lines[0].faces[0] = -1; }},
        {"short line series", [](PlanContents& p) { p.lines[1].flow.pop_back(); }},
    };
    for (const Case& c : cases) {
        PlanContents p = good;
        c.spoil(p);
        EXPECT_THROW(write_plan_file(folder / "bad.hdf", p), Error) << c.what;
    }
    // The writer does not create missing parent folders, so this path cannot be written.
    EXPECT_THROW(write_plan_file(folder / "missing/folder/plan.hdf", good), Error);
}

// Benchmarks store the big series as HEC-RAS does; the reader must give back
// exactly what was written, whichever way it inflates them.
TEST(PlanWriter, DeflatedTimeSeriesAreStoredInWholeRowChunksAndReadBackExactly)
{
    SampleOptions o;
    o.cells_x = 12;
    o.cells_y = 5;
    o.steps = 7;
    o.wasp_columns = 3;
    o.wasp_rows = 1;
    // Level 1 turns on deflate for the four large time series read back below.
    o.time_series_deflate_level = 1;
    const PlanContents contents = build_sample_plan(o);
    const fixtures::TempFolder folder;
    const std::string path = folder / "deflated.hdf";
    write_plan_file(path, contents);

    const PlanResults plan = read_plan_results(path);
    struct Series {
        const char* name;
        const std::vector<float>& written;
        AnyArray (*read)(const PlanResults&);
    };
    const Series series[] = {
        {"Water Surface", contents.water_surface, read_water_surface},
        {"Cell Volume", contents.cell_volume, read_cell_volume},
        {"Face Flow", contents.face_flow, read_face_flow},
        {"Face Velocity", contents.face_velocity, read_face_velocity},
    };
    for (const Series& s : series) {
        SCOPED_TRACE(s.name);
        const hdf5::Dataset dataset = vantrel::file_of(plan).open_dataset(output_path(plan, s.name));
        hdf5::PropertyList create(H5Dget_create_plist(dataset.id()));
        // A chunk of one row along the time dimension holds exactly one time step.
        hsize_t chunk[2] = {0, 0};
        ASSERT_EQ(H5Pget_chunk(create.id(), 2, chunk), 2);
        EXPECT_EQ(chunk[0], 1u);
        // Exactly one filter, and it must be deflate.
        ASSERT_EQ(H5Pget_nfilters(create.id()), 1);
        unsigned flags = 0;
        std::size_t count = 0;
        EXPECT_EQ(H5Pget_filter2(create.id(), 0, &flags, &count, nullptr, 0, nullptr, nullptr), H5Z_FILTER_DEFLATE);

        const auto array = std::get<TypedArray<float>>(s.read(plan));
        EXPECT_EQ(array.shape[0], 7u);
        ASSERT_EQ(array.data.size(), s.written.size());
        // memcmp compares bit for bit, so NaNs and signed zeros must also match, which float ==
        // would not check.
        EXPECT_EQ(std::memcmp(array.data.data(), s.written.data(), s.written.size() * sizeof(float)), 0);
    }
}

// Large plans are written a block of time steps at a time; the file must
// be the one the whole arrays give, also when the blocks do not divide the
// steps and cut through chunks of several rows (uncompressed series).
TEST(PlanWriter, SampleWrittenInBlocksIsTheFileOfTheWholeArrays)
{
    struct Case {
        const char* what;
        int cells_x, cells_y, steps;
        int deflate_level;
        std::size_t block_rows;
    };
    // A deflate level of -1 leaves the series uncompressed. block_rows is the number of steps
    // written per block, and 0 lets the writer choose the block size. The cases include blocks of
    // 4 that do not divide 25 or 49 steps, and 10 rows for only 6 steps.
    const Case cases[] = {
        {"uncompressed, one chunk of all steps", 24, 10, 25, -1, 4},
        {"deflated, a chunk per step", 24, 10, 25, 1, 4},
        {"uncompressed, chunks of 9 rows", 60, 25, 49, -1, 4},
        {"deflated, single rows", 60, 25, 49, 6, 1},
        {"uncompressed, more rows than steps", 7, 3, 6, -1, 10},
        {"deflated, blocks chosen by size", 24, 10, 25, 1, 0},
    };
    const fixtures::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleOptions o;
        o.cells_x = c.cells_x;
        o.cells_y = c.cells_y;
        o.steps = c.steps;
        o.wasp_columns = 3;
        o.wasp_rows = 2;
        o.time_series_deflate_level = c.deflate_level;
        const PlanContents whole = build_sample_plan(o);
        write_plan_file(folder / "whole.hdf", whole);
        // Writes the file block by block and returns contents in which only the line series are
        // kept whole.
        const PlanContents blocks = write_sample_plan(folder / "blocks.hdf", o, c.block_rows);
        const std::string expected = bytes_of(folder / "whole.hdf");
        ASSERT_FALSE(expected.empty());
        // The block-written file must be byte-for-byte the one written from the whole arrays.
        EXPECT_TRUE(expected == bytes_of(folder / "blocks.hdf"));
        // Only the line series are held whole.
        EXPECT_TRUE(blocks.water_surface.empty() && blocks.cell_volume.empty() && blocks.face_flow.empty() &&
                    blocks.face_velocity.empty());
        ASSERT_EQ(blocks.lines.size(), whole.lines.size());
        for (std::size_t k = 0; k < whole.lines.size(); ++k) {
            EXPECT_EQ(blocks.lines[k].stage, whole.lines[k].stage);
            EXPECT_EQ(blocks.lines[k].flow_per_face, whole.lines[k].flow_per_face);
        }
    }
}

}  // namespace
}  // namespace vantrel
