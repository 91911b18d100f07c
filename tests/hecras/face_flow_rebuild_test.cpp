// Face flows rebuilt from face velocities and the face area tables, checked
// against the flows HEC-RAS wrote itself: a copy of backwater_curve with its
// "Face Q" (and "Face WSEL") removed.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <variant>

#include "hecras/boundary_lines.h"
#include "hecras/boundary_series.h"
#include "hecras/face_flow_rebuild.h"
#include "hecras/face_flows.h"
#include "hecras/face_table.h"
#include "hecras/plan_check.h"
#include "hecras/plan_consistency.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_results.h"
#include "support/error.h"
#include "tests/hecras/h5_fixture.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using fixtures::scratch_path;
using fixtures::test_data_file;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FaceWettedArea, ZeroBelowTheTableLinearWithinItAndWideningAboveIt)
{
    const double elevation[] = {10.0, 11.0, 13.0};
    const double area[] = {0.0, 4.0, 12.0};
    const double length = 5.0;
    struct Case {
        double z;
        std::size_t rows;
        double expected;
    };
    const Case cases[] = {
        {9.0, 3, 0.0},           // below the first elevation
        {10.0, 3, 0.0},          // at it
        {10.25, 3, 1.0},         // between the first two rows
        {11.0, 3, 4.0},          // at a row
        {12.5, 3, 10.0},         // between the last two
        {13.0, 3, 12.0},         // at the last
        {14.0, 3, 17.0},         // above: the last area plus length x rise
        {kNaN, 3, 0.0},          // no water surface
        {12.0, 0, 0.0},          // no table
        {12.0, 1, 5.0 * 2.0},    // one row: the length from its elevation up
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(face_wetted_area(c.z, elevation, area, c.rows, length), c.expected) << "z " << c.z << ", "
                                                                                            << c.rows << " rows";
}

const char* const kOutput =
    "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/2D Flow Areas/channel/";
const char* const kGeometry = "/Geometry/2D Flow Areas/channel/";

// A copy of backwater_curve without the given datasets.
std::string backwater_without(const std::string& name, const std::vector<std::string>& paths)
{
    const std::string path = scratch_path(name);
    fs::copy_file(test_data_file("backwater_curve.p01.hdf"), path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    EXPECT_GE(file, 0);
    for (const std::string& p : paths) EXPECT_GE(H5Ldelete(file, p.c_str(), H5P_DEFAULT), 0) << p;
    H5Fclose(file);
    return path;
}

std::vector<double> doubles(const AnyArray& array)
{
    return std::visit([](const auto& a) { return std::vector<double>(a.data.begin(), a.data.end()); }, array);
}

// Every row of a source, read in blocks as a run reads them.
std::vector<double> read_in_blocks(const RowSource& source, std::size_t block_rows)
{
    std::vector<double> out;
    TimeBlockReader reader({source}, source.rows(), block_rows);
    while (auto block = reader.next()) {
        const std::vector<double> rows = doubles(block->arrays[0]);
        out.insert(out.end(), rows.begin(), rows.end());
        reader.give_back(std::move(*block));
    }
    return out;
}

TEST(RebuiltFaceFlows, BackwaterWithoutFaceQAgreesWithFaceQOnTheInteriorFaces)
{
    const PlanResults original = read_plan_results(test_data_file("backwater_curve.p01.hdf"));
    EXPECT_FALSE(face_flow_is_rebuilt(original));
    const std::vector<double> face_q = doubles(read_face_flow(original));
    const FaceTable faces = read_face_table(original);
    const std::int64_t real_cells = *read_real_cell_count(original);

    struct Case {
        const char* name;
        std::vector<std::string> removed;
        const char* surface;  // as the console line names it
    };
    const Case cases[] = {
        {"face_wsel", {std::string(kOutput) + "Face Q"}, "(\"Face WSEL\" water surface)"},
        {"upwind", {std::string(kOutput) + "Face Q", std::string(kOutput) + "Face WSEL"}, "(upwind water surface)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanResults plan = read_plan_results(backwater_without(std::string(c.name) + ".hdf", c.removed));
        ASSERT_TRUE(face_flow_is_rebuilt(plan));
        EXPECT_EQ(rebuilt_face_flow_line(plan),
                  std::string("Face Flow: absent; computed from Face Velocity and the face area tables ") + c.surface);
        EXPECT_NO_THROW(check_plan_consistency(plan, true));

        const RowSource rows = face_flow_rows(plan);
        EXPECT_EQ(rows.element_type(), ElementType::Float32);  // the plan's own type
        ASSERT_EQ(rows.shape(), (std::vector<std::size_t>{13, 5012}));
        // Blocks of 4 steps give what one whole read gives.
        const std::vector<double> rebuilt = read_in_blocks(rows, 4);
        ASSERT_EQ(rebuilt, doubles(read_face_flow(plan)));
        ASSERT_EQ(rebuilt.size(), face_q.size());

        double difference = 0.0, total = 0.0;
        std::size_t line_faces = 0;
        for (std::size_t t = 0; t < 13; ++t)
            for (std::size_t f = 0; f < faces.size(); ++f) {
                const double r = rebuilt[t * faces.size() + f], q = face_q[t * faces.size() + f];
                const bool interior = faces.first_cell[f] < real_cells && faces.second_cell[f] >= 0 && faces.second_cell[f] < real_cells;
                if (interior) {
                    difference += std::abs(r - q);
                    total += std::abs(q);
                } else if (q != 0.0 && r != 0.0) {
                    // Faces of the lines take their line's series, in Face Q's sign.
                    EXPECT_EQ(std::signbit(r), std::signbit(q)) << "step " << t << ", face " << f;
                    ++line_faces;
                }
            }
        ASSERT_GT(total, 0.0);
        std::printf("[ figure ] %s: total |rebuilt - Face Q| / total |Face Q| on interior faces = %.6f\n", c.name,
                    difference / total);
        EXPECT_LT(difference / total, 1e-3);
        EXPECT_GT(line_faces, 0u);
    }
}

// A run's velocity source takes the blocks the flows' source read; read in
// the other order it reads them itself (and nothing piles up for it): the
// same values either way.
TEST(RebuiltFaceFlows, ARunsVelocitiesAreThePlansInWhateverOrderTheSourcesAreRead)
{
    const PlanResults plan = read_plan_results(backwater_without("no_face_q.hdf", {std::string(kOutput) + "Face Q"}));
    const std::vector<double> velocity = doubles(read_face_velocity(plan));
    const std::vector<double> flow = doubles(read_face_flow(plan));
    for (const bool flow_first : {true, false}) {
        SCOPED_TRACE(flow_first ? "flows first" : "velocities first");
        const PlanFaceSeries series = open_face_series(plan);
        const RowSource& flows = series.flow;
        const RowSource& velocities = series.velocity;
        std::vector<double> read[2];
        TimeBlockReader reader(flow_first ? std::vector<RowSource>{flows, velocities}
                                          : std::vector<RowSource>{velocities, flows},
                               13, 3);
        while (auto block = reader.next()) {
            for (int k = 0; k < 2; ++k) {
                const std::vector<double> rows = doubles(block->arrays[k]);
                read[k].insert(read[k].end(), rows.begin(), rows.end());
            }
            reader.give_back(std::move(*block));
        }
        EXPECT_EQ(read[flow_first ? 0 : 1], flow);
        EXPECT_EQ(read[flow_first ? 1 : 0], velocity);
    }
}

// What no fallback covers stops a run with the dataset's path and the advice
// inspect gives for it.
TEST(MissingData, ARunIsToldWhatToDoInHecRasAsInspectTellsIt)
{
    const std::string lines = "/Geometry/Boundary Condition Lines/";
    const std::string series = std::string(kOutput) + "Boundary Conditions/";
    struct Case {
        const char* name;
        std::vector<std::string> removed;
        std::string missing;  // the path named
        const char* advice;
        bool series_read;  // fails reading the lines' series, not the dataset check
    };
    const Case cases[] = {
        {"no_tables", {std::string(kOutput) + "Face Q", std::string(kGeometry) + kFacesAreaElevationInfo},
         std::string(kOutput) + "Face Flow", "In HEC-RAS, tick \"Face Flow\" among the additional time-series outputs",
         false},
        {"no_velocity", {std::string(kOutput) + "Face Velocity"}, std::string(kOutput) + "Face Velocity",
         "In HEC-RAS, tick \"Face Velocity\"", false},
        {"no_storage", {std::string(kGeometry) + "Cells Volume Elevation Info"},
         std::string(kGeometry) + "Cells Volume Elevation Info", "In HEC-RAS, tick \"Cell Volume\"", false},
        {"no_lines", {lines + "Attributes"}, lines + "Attributes",
         "In the HEC-RAS geometry, draw the boundary condition lines", true},
        {"no_line_series", {series + "outlet - Flow"}, series + "outlet - Flow per Face",
         "In HEC-RAS, give the line \"outlet\" a boundary condition", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = backwater_without(std::string(c.name) + ".hdf", c.removed);
        const PlanResults plan = read_plan_results(path);
        std::string text;
        try {
            if (c.series_read) {
                read_boundary_line_records(plan);
                read_line_flows(plan, {{"inlet", 0}, {"outlet", 1}});
            } else {
                check_plan_consistency(plan, true);
            }
        } catch (const Error& e) {
            text = e.what();
        }
        EXPECT_NE(text.find(c.missing), std::string::npos) << text;
        EXPECT_NE(text.find(c.advice), std::string::npos) << text;
        // inspect stops there too, with the same advice.
        const PlanCheck check = check_plan(path);
        EXPECT_FALSE(check.ready());
        bool told = false;
        for (const std::string& problem : check.problems) told = told || problem.find(c.advice) != std::string::npos;
        EXPECT_TRUE(told) << (check.problems.empty() ? "" : check.problems.front());
    }
}

}  // namespace
}  // namespace vantrel
