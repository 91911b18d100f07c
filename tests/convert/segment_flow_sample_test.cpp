// The flow stage end to end on the sample project: its cells mapped onto its
// WASP grid, its plan's face flows and boundary lines.
#include <gtest/gtest.h>

// Before any header that opens vantrel::testing, which would hide ::testing
// from its unqualified uses.
#include "tests/temp_folder.h"

#include <map>
#include <memory>

#include "tests/convert/flow_fixtures.h"
#include "hecras/boundary_lines.h"
#include "hecras/face_flows.h"
#include "hecras/plan_datasets.h"
#include "convert/flow_paths.h"
#include "geometry/reproject.h"
#include "convert/segment_flow.h"
#include "convert/segment_mapping.h"
#include "geometry/shapefile.h"
#include "sample/sample_project.h"

namespace vantrel {
namespace {

struct Sample {
    fixtures::TempFolder folder;
    SampleProject project;
    SegmentMapping mapping;
    PlanResults plan;
    FaceTable face_cell_table;
    TypedArray<float> flow;
    std::map<long long, long long> segment_of;  // cell -> segment
};

class SampleFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fixtures::CapturedConsole console;
        auto s = std::make_unique<Sample>();
        s->project = make_sample_project((s->folder.path() / "sample").string());
        const GeometryTable cells = read_shapefile(s->project.cells_shapefile);
        const GeometryTable wasp = reproject(read_shapefile(s->project.wasp_shapefile), *cells.crs());
        auto mapping = map_segments(cells, wasp);
        ASSERT_TRUE(mapping);
        s->mapping = std::move(*mapping);
        s->plan = read_plan_results(s->project.plan);
        const auto faces = std::get<TypedArray<std::int32_t>>(read_faces_cell_indexes(s->plan));
        s->face_cell_table = face_table_from(faces.data.data(), faces.rows());
        s->flow = std::get<TypedArray<float>>(read_face_flow(s->plan));
        for (std::size_t r = 0; r < s->mapping.segment_cells.size(); ++r)
            s->segment_of[s->mapping.segment_cells.CellIndex[r]] = s->mapping.segment_cells.Segment[r];
        sample = s.release();
    }
    static void TearDownTestSuite()
    {
        delete sample;
        sample = nullptr;
    }
    void SetUp() override { ASSERT_NE(sample, nullptr) << "the sample could not be mapped"; }

    // Cell (i, j) of the sample's 24 x 10 mesh, numbered row by row from the
    // south-west corner.
    static long long segment(int i, int j) { return sample->segment_of.at(j * 24 + i); }

    // The net flow from segment a into segment b at step t over the faces
    // joining their cells, each face in the direction it is listed in.
    static float across(long long a, long long b, std::size_t t)
    {
        const auto& s = *sample;
        double sum = 0.0;
        for (std::size_t f = 0; f < s.face_cell_table.size(); ++f) {
            const auto c1 = s.segment_of.find(s.face_cell_table.first_cell[f]);
            const auto c2 = s.segment_of.find(s.face_cell_table.second_cell[f]);
            if (c1 == s.segment_of.end() || c2 == s.segment_of.end()) continue;
            const double q = s.flow.at(t, f);
            if (c1->second == a && c2->second == b) sum += q;
            if (c1->second == b && c2->second == a) sum -= q;
        }
        return static_cast<float>(sum);
    }

    static Sample* sample;
};

Sample* SampleFlow::sample = nullptr;

TEST_F(SampleFlow, InterSegmentFlowIsTheSumOfTheFaceFlowsAcrossTheCommonEdge)
{
    // Cells 11 and 12 of the south row lie on either side of the boundary
    // between two WASP columns in the middle of the channel.
    const long long a = std::min(segment(11, 0), segment(12, 0));
    const long long b = std::max(segment(11, 0), segment(12, 0));
    ASSERT_NE(a, b);
    const auto& s = *sample;
    const std::size_t T = s.flow.rows();
    const std::size_t F = s.flow.cols();

    // Before time averaging.
    const FlowPaths paths = flow_paths(probe_pairs(s.mapping.edge_probes), s.face_cell_table);
    std::vector<float> totals(paths.rows() * T);
    add_step_totals(paths, s.flow.data.data(), F, T, 0, T, totals.data());
    std::size_t row = paths.rows();
    for (std::size_t r = 0; r < paths.rows(); ++r)
        if (paths.From[r] == a && paths.To[r] == b) row = r;
    ASSERT_LT(row, paths.rows());
    const std::size_t t = 12;
    ASSERT_NE(across(a, b, t), 0.0f);
    EXPECT_EQ(totals[row * T + t], across(a, b, t));

    // After: output steps 0 and 1 are the mean of steps 0 and 2.
    fixtures::CapturedConsole console;
    const auto out = segment_flows(s.plan, s.mapping.segment_layer, s.mapping.segment_cells, s.mapping.edge_probes, s.face_cell_table, AnyArray(s.flow),
                                  {kSampleOutletLine});
    const auto& D = out.segment_pair_flows;
    ASSERT_EQ(D.columns(), T);
    std::size_t d = D.rows();
    for (std::size_t r = 0; r < D.rows(); ++r)
        if (D.ids[0][r] == a && D.ids[1][r] == b) d = r;
    ASSERT_LT(d, D.rows());
    const float mean = (across(a, b, 0) + across(a, b, 2)) / 2.0f;
    EXPECT_EQ(D.at(d, 0), static_cast<double>(mean));
    EXPECT_EQ(D.at(d, 1), static_cast<double>(mean));
}

TEST_F(SampleFlow, TheEndColumnsBecomeTheOutsideAndLeaveTheSegments)
{
    const auto& s = *sample;
    fixtures::CapturedConsole console;
    const auto out = segment_flows(s.plan, s.mapping.segment_layer, s.mapping.segment_cells, s.mapping.edge_probes, s.face_cell_table, AnyArray(s.flow),
                                  {kSampleOutletLine});
    // The lines' faces run south to north: the south WASP row first.
    EXPECT_EQ(out.inflow_segments, (std::vector<long long>{segment(0, 0), segment(0, 9)}));
    EXPECT_EQ(out.outlet_segments, (std::vector<long long>{segment(23, 0), segment(23, 9)}));
    EXPECT_EQ(out.segment_layer.row_count(), s.mapping.segment_layer.row_count() - 4);

    // Water enters the second WASP column from outside and leaves the fifth
    // one to outside, both in the south row.
    std::map<std::pair<double, double>, std::size_t> rows;
    for (std::size_t r = 0; r < out.segment_pair_flows.rows(); ++r) {
        rows[{out.segment_pair_flows.ids[0][r], out.segment_pair_flows.ids[1][r]}] = r;
        EXPECT_NE(out.segment_pair_flows.ids[0][r], -1.0);
        EXPECT_NE(out.segment_pair_flows.ids[1][r], -1.0);
        EXPECT_FALSE(out.segment_pair_flows.ids[0][r] == 0.0 && out.segment_pair_flows.ids[1][r] == 0.0);
    }
    const auto in = rows.find({0.0, static_cast<double>(segment(4, 0))});
    const auto away = rows.find({static_cast<double>(segment(19, 0)), 0.0});
    ASSERT_NE(in, rows.end());
    ASSERT_NE(away, rows.end());
    const float inflow = (across(segment(0, 0), segment(4, 0), 0) + across(segment(0, 0), segment(4, 0), 2)) / 2.0f;
    EXPECT_GT(inflow, 0.0f);
    EXPECT_EQ(out.segment_pair_flows.at(in->second, 0), static_cast<double>(inflow));
    EXPECT_GT(out.segment_pair_flows.at(away->second, 0), 0.0);
}

TEST_F(SampleFlow, InflowSeriesAreTheFaceFlowsIntoTheArea)
{
    // Perimeter faces run from the real cell to its ghost cell, so the
    // inflow appears negated in "Face Flow" and positive in the line series.
    const auto& s = *sample;
    const BoundarySegments boundary = read_boundary_segments(s.plan, s.face_cell_table, s.mapping.segment_cells, {kSampleOutletLine});
    const BoundaryFlow& up = boundary.inflow;
    ASSERT_EQ(up.segments.size(), 2u);
    const std::size_t T = s.flow.rows();
    ASSERT_EQ(up.steps, T);
    const BoundaryFaces external = read_external_faces(s.plan);
    for (std::size_t k = 0; k < up.segments.size(); ++k)
        for (std::size_t t = 0; t < T; ++t) {
            double sum = 0.0;
            for (const BoundaryFace& f : external.records)
                if (f.line_id == 0 && s.segment_of.at(s.face_cell_table.first_cell[f.face_index]) == up.segments[k])
                    sum -= s.flow.at(t, static_cast<std::size_t>(f.face_index));
            EXPECT_EQ(up.flows[k * T + t], static_cast<float>(sum)) << "segment " << up.segments[k] << " step " << t;
        }
    EXPECT_TRUE(boundary.internal_boundary_segments.empty());
}

}  // namespace
}  // namespace vantrel
