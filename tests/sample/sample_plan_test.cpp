// The sample plan in memory, for the default sample and for other shapes:
// continuity, the ghost cells, the boundary lines and the derived arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "tests/sample/plan_checks.h"
#include "support/error.h"
#include "sample/sample_project.h"

namespace vantrel {
namespace {

using fixtures::arrays_of;

// The WASP grid's columns and rows are clamped to the mesh so small shapes like 2×1 stay valid.
// Validation rejects more WASP columns or rows than cells.
SampleOptions shape(int nx, int ny, int steps, int interval = 600)
{
    SampleOptions o;
    o.cells_x = nx;
    o.cells_y = ny;
    o.steps = steps;
    o.interval_seconds = interval;
    o.wasp_columns = std::min(o.wasp_columns, nx);
    o.wasp_rows = std::min(o.wasp_rows, ny);
    return o;
}

// A named parameter. case_name makes the name the test's suffix, and PrintTo prints the name
// instead of the option bytes.
struct Case {
    const char* name;
    SampleOptions options;
};

std::string case_name(const testing::TestParamInfo<Case>& info) { return info.param.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// SmallestMesh sits at the limits validation accepts: two columns, one row, two steps. EvenSteps
// differs from the default's odd step count. The last two vary the interval.
const Case kCases[] = {
    {"Default", SampleOptions{}},
    {"SmallestMesh", shape(2, 1, 2)},
    {"EvenSteps", shape(7, 4, 6)},
    {"LongAndWide", shape(60, 25, 49, 300)},
    {"HourlySteps", shape(12, 3, 13, 3600)},
};

class SamplePlan : public testing::TestWithParam<Case> {
protected:
    // Each test builds its own plan from the parameter. arrays holds the views check_continuity
    // reads.
    void SetUp() override
    {
        options = GetParam().options;
        plan = build_sample_plan(options);
        arrays = arrays_of(plan);
    }
    SampleOptions options;
    PlanContents plan;
    fixtures::PlanArrays arrays;
};

TEST_P(SamplePlan, VolumesFollowTheFaceFlowsInEveryRealCell)
{
    const fixtures::ContinuityResult r = fixtures::check_continuity(arrays);
    EXPECT_LE(r.worst, 1.0) << "cell " << r.worst_cell << " step " << r.worst_step;
    // The check has something to check: volumes change far beyond the tolerance.
    EXPECT_GT(r.largest_change, 100.0 * r.largest_tolerance);
}

TEST_P(SamplePlan, CountsRealGhostCellsAndFacesOfTheRectangle)
{
    const int nx = options.cells_x;
    const int ny = options.cells_y;
    // One ghost cell per perimeter face. For the default 24×10 mesh that is 68 ghosts, 308 cells,
    // and 23·10 + 24·9 + 68 = 514 faces.
    const int perimeter = 2 * (nx + ny);
    EXPECT_EQ(plan.cell_count, nx * ny);
    EXPECT_EQ(static_cast<int>(plan.cells()), nx * ny + perimeter);
    EXPECT_EQ(static_cast<int>(plan.faces()), (nx - 1) * ny + nx * (ny - 1) + perimeter);
    EXPECT_EQ(plan.steps, options.steps);
    // Time series are stored step-major: steps × cells, and steps × faces.
    EXPECT_EQ(plan.water_surface.size(), plan.steps * plan.cells());
    EXPECT_EQ(plan.face_flow.size(), plan.steps * plan.faces());
}

TEST_P(SamplePlan, GhostCellsFollowTheRealCellsOnePerPerimeterFace)
{
    const int real = plan.cell_count;
    std::vector<int> faces_of(plan.cells(), 0);
    std::vector<int> second_of_ghost(plan.cells(), 0);
    for (std::size_t f = 0; f < plan.faces(); ++f) {
        const int a = plan.face_cells[2 * f];
        const int b = plan.face_cells[2 * f + 1];
        // Ghost cells only ever appear as a face's second cell. That lets the counts below tell
        // them apart.
        ASSERT_LT(a, real) << "face " << f << " lists a ghost cell first";
        ASSERT_NE(a, b);
        ++faces_of[a];
        ++faces_of[b];
        if (b >= real) ++second_of_ghost[b];
    }
    for (int c = 0; c < static_cast<int>(plan.cells()); ++c) {
        if (c < real) {
            // Every real cell has four faces, with boundary faces toward ghosts included. Each
            // ghost belongs to exactly one face.
            EXPECT_EQ(faces_of[c], 4) << c;
            EXPECT_FLOAT_EQ(plan.cell_surface_area[c], static_cast<float>(options.cell_size * options.cell_size));
            EXPECT_FALSE(std::isnan(plan.cell_minimum_elevation[c]));
        } else {
            EXPECT_EQ(second_of_ghost[c], 1) << c;
            EXPECT_EQ(plan.cell_surface_area[c], 0.0f);
            EXPECT_TRUE(std::isnan(plan.cell_minimum_elevation[c]));
        }
    }
}

TEST_P(SamplePlan, WaterSurfaceIsBedPlusVolumeOverAreaAndGhostsCopyTheirNeighbour)
{
    const std::size_t N = plan.cells();
    std::vector<int> inside(N, -1);
    for (std::size_t f = 0; f < plan.faces(); ++f)
        if (plan.face_cells[2 * f + 1] >= plan.cell_count) inside[plan.face_cells[2 * f + 1]] = plan.face_cells[2 * f];
    for (int t = 0; t < plan.steps; ++t)
        for (std::size_t c = 0; c < N; ++c) {
            const float ws = plan.water_surface[t * N + c];
            if (static_cast<int>(c) < plan.cell_count) {
                const double depth = plan.cell_volume[t * N + c] / plan.cell_surface_area[c];
                // Every real cell stays wet by more than 0.5 at every step.
                EXPECT_GT(depth, 0.5);
                EXPECT_NEAR(ws, plan.cell_minimum_elevation[c] + depth, 1e-4) << "cell " << c << " step " << t;
            } else {
                EXPECT_EQ(ws, plan.water_surface[t * N + inside[c]]);
                EXPECT_EQ(plan.cell_volume[t * N + c], 0.0f);
            }
        }
}

TEST_P(SamplePlan, VelocityIsFlowOverFaceLengthTimesMeanDepth)
{
    const std::size_t N = plan.cells();
    const std::size_t F = plan.faces();
    const double area = options.cell_size * options.cell_size;
    for (int t = 0; t < plan.steps; ++t)
        for (std::size_t f = 0; f < F; ++f) {
            const int a = plan.face_cells[2 * f];
            const int b = plan.face_cells[2 * f + 1];
            const double da = plan.cell_volume[t * N + a] / area;
            // A ghost holds no volume, so a perimeter face uses only its real cell's depth. For
            // example, depths 2 and 3, cell size 10 and flow 50 give a velocity of 50 / (10 · 2.5)
            // = 2.
            const double depth = b >= plan.cell_count ? da : 0.5 * (da + plan.cell_volume[t * N + b] / area);
            const double q = plan.face_flow[t * F + f];
            const double v = plan.face_velocity[t * F + f];
            // The tolerance is relative, 1e-5 · (1 + |v|). The sign check also catches a velocity
            // pointing against its flow.
            EXPECT_NEAR(v, q / (options.cell_size * depth), 1e-5 * (1.0 + std::fabs(v))) << f;
            EXPECT_EQ(std::signbit(v), std::signbit(q)) << f;
        }
}

TEST_P(SamplePlan, LinesRunAlongTheWestAndEastPerimeterAndReportFlowIntoAndOutOfTheArea)
{
    ASSERT_EQ(plan.lines.size(), 2u);
    const std::size_t F = plan.faces();
    struct Expect {
        const char* name;
        double x;          // the perimeter the line's faces lie on
        float into_area;   // sign that turns face flow into the line's flow
    };
    const Expect expect[] = {
        {kSampleInflowLine, options.origin_x, -1.0f},
        {kSampleOutletLine, options.origin_x + options.cells_x * options.cell_size, 1.0f},
    };
    for (std::size_t l = 0; l < 2; ++l) {
        const PlanBoundaryLine& line = plan.lines[l];
        EXPECT_EQ(line.name, expect[l].name);
        // One face per row, with no face listed twice.
        ASSERT_EQ(static_cast<int>(line.faces.size()), options.cells_y);
        std::set<int> distinct(line.faces.begin(), line.faces.end());
        EXPECT_EQ(distinct.size(), line.faces.size());
        for (std::size_t k = 0; k < line.faces.size(); ++k) {
            const int f = line.faces[k];
            EXPECT_GE(plan.face_cells[2 * f + 1], plan.cell_count) << "not a perimeter face: " << f;
            // Both facepoints of each line face must lie on that line's perimeter x.
            for (const int p : {plan.face_facepoints[2 * f], plan.face_facepoints[2 * f + 1]})
                EXPECT_DOUBLE_EQ(plan.facepoint_coordinate[2 * p], expect[l].x);
            for (int t = 0; t < plan.steps; ++t)
                EXPECT_EQ(line.flow_per_face[t * line.faces.size() + k], expect[l].into_area * plan.face_flow[t * F + f]);
        }
    }
}

TEST_P(SamplePlan, FlowRunsEastWithAVaryingHydrographAndSomeExchangeAcross)
{
    const PlanBoundaryLine& in = plan.lines[0];
    const PlanBoundaryLine& out = plan.lines[1];
    // Inflow stays positive at every step. Runs of four steps or fewer are not required to reach
    // 1.5 times their lowest flow.
    const auto [low, high] = std::minmax_element(in.flow.begin(), in.flow.end());
    EXPECT_GT(*low, 0.0f);
    if (plan.steps > 4) {
        EXPECT_GT(*high, 1.5f * *low);
    }
    for (int t = 0; t < plan.steps; ++t) EXPECT_GT(out.flow[t], 0.0f);
    // Faces across y: the perimeter walls carry nothing, some inner faces do.
    double lateral = 0.0;
    for (std::size_t f = 0; f < plan.faces(); ++f)
        if (plan.face_normal_length[3 * f + 1] != 0.0f)
            for (int t = 0; t < plan.steps; ++t) {
                const float q = plan.face_flow[t * plan.faces() + f];
                if (plan.face_cells[2 * f + 1] >= plan.cell_count) {
                    EXPECT_EQ(q, 0.0f);
                }
                lateral = std::max(lateral, static_cast<double>(std::fabs(q)));
            }
    // A one-row mesh has no inner faces across y, so only taller meshes must show lateral
    // exchange.
    if (options.cells_y > 1) {
        EXPECT_GT(lateral, 0.01);
    }
}

// Runs every SamplePlan test once per entry of kCases, each named by its case.
INSTANTIATE_TEST_SUITE_P(Shapes, SamplePlan, testing::ValuesIn(kCases), case_name);

TEST(SamplePlanDefaults, AreTheSmallSampleWithAnOddNumberOfSteps)
{
    const PlanContents plan = build_sample_plan();
    // 240 real cells come from the default 24×10 mesh.
    EXPECT_EQ(plan.cell_count, 240);
    EXPECT_EQ(plan.steps % 2, 1);
    EXPECT_EQ(plan.interval_seconds, 600);
    EXPECT_EQ(plan.area_name, kSampleAreaName);
}

TEST(SamplePlanDefaults, SomeInteriorFacesListTheirEasternOrNorthernCellFirst)
{
    // Readers must follow "Faces Cell Indexes", not assume an order.
    const PlanContents plan = build_sample_plan();
    int higher_first = 0;
    int lower_first = 0;
    for (std::size_t f = 0; f < plan.faces(); ++f) {
        // Perimeter faces are skipped, because their ghost is always second.
        if (plan.face_cells[2 * f + 1] >= plan.cell_count) continue;
        (plan.face_cells[2 * f] > plan.face_cells[2 * f + 1] ? higher_first : lower_first)++;
    }
    EXPECT_GT(higher_first, 0);
    EXPECT_GT(lower_first, higher_first);
}

TEST(SampleOptionsValidation, RejectsShapesThatCannotMakeASample)
{
    struct Bad {
        const char* what;
        SampleOptions options;
    };
    // Each bad case starts from the defaults and changes one field, so every expected throw points
    // to that field alone.
    std::vector<Bad> bad;
    auto add = [&](const char* what, auto change) {
        SampleOptions o;
        change(o);
        bad.push_back({what, o});
    };
    add("one column", [](SampleOptions& o) { o.cells_x = 1; });
    add("no rows", [](SampleOptions& o) { o.cells_y = 0; });
    add("one step", [](SampleOptions& o) { o.steps = 1; });
    add("zero interval", [](SampleOptions& o) { o.interval_seconds = 0; });
    add("zero cell size", [](SampleOptions& o) { o.cell_size = 0.0; });
    // 25 is one more than the default 24 columns, and 11 is one more than the default 10 rows.
    add("more WASP columns than cells", [](SampleOptions& o) { o.wasp_columns = 25; });
    add("more WASP rows than cells", [](SampleOptions& o) { o.wasp_rows = 11; });
    add("no WASP rows", [](SampleOptions& o) { o.wasp_rows = 0; });
    for (const Bad& b : bad) EXPECT_THROW(build_sample_plan(b.options), Error) << b.what;
}

}  // namespace
}  // namespace vantrel
