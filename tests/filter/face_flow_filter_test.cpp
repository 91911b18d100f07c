/*
 * Tests the column-by-column low-pass filtering of HEC-RAS face flows, first on in-memory arrays,
 * then on plan files written with HDF5, then through the filter button's run that keeps its
 * results in FaceHolders. The in-memory tests check the progress lines, that every column matches
 * the single-series filter bit for bit, that float input stays float, and which faces the review
 * data holds. The plan tests write a fixture plan with their own "Face Flow" and "Face Velocity"
 * datasets and read it back with read_plan_results before filtering. The button tests check that
 * failures, cancels and unwritable temporary folders leave the earlier holders and their origin in
 * place. Each test captures the console with CapturedConsole and compares its lines exactly.
 */
#include "hecras/plan_access.h"
#include "filter/face_flow_filter.h"
#include "hecras/face_flows.h"

#include <gtest/gtest.h>
#include <hdf5.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "hecras/plan_datasets.h"
#include "tests/cancel_when.h"
#include "tests/captured_console.h"
#include "tests/failure_text.h"
#include "tests/filter/scratch_folder.h"
#include "tests/hecras/h5_fixture.h"

namespace vantrel {
namespace {

using fixtures::CapturedConsole;
using fixtures::failure_text;

// A steps x faces array whose columns differ: noise of a different period
// and level on every face.
template <typename T>
TypedArray<T> face_array(std::size_t steps, std::size_t faces)
{
    TypedArray<T> a;
    a.shape = {steps, faces};
    a.data.resize(steps * faces);
    // Row-major steps x faces, element (t, f) at t * faces + f. Each value is 10 f + 25 sin(0.9 t
    // + 0.13 f) + ((7 t + 3 f) mod 11) - 0.01 t f, so t = 1, f = 0 gives 25 sin(0.9) + 7, about
    // 26.58, and no two columns are equal.
    for (std::size_t t = 0; t < steps; ++t)
        for (std::size_t f = 0; f < faces; ++f)
            a.data[t * faces + f] =
                static_cast<T>(10.0 * f + 25.0 * std::sin(0.9 * t + 0.13 * f) + ((t * 7 + f * 3) % 11) - 0.01 * t * f);
    return a;
}

// Copies column f out of a row-major array as doubles, reading shape[0] rows with a stride of
// shape[1]. Float arrays are widened, so comparisons with the double filter are exact.
template <typename T>
std::vector<double> column(const TypedArray<T>& a, std::size_t f)
{
    std::vector<double> out(a.shape[0]);
    for (std::size_t t = 0; t < a.shape[0]; ++t) out[t] = a.data[t * a.shape[1] + f];
    return out;
}

// The console lines the filter is expected to print: a header with the face count and the block
// size, then one line per block with its first and last column, both inclusive.
std::vector<std::string> progress_lines(std::size_t faces, const std::vector<std::pair<std::size_t, std::size_t>>& blocks,
                                        std::size_t block)
{
    std::vector<std::string> out{"Processing " + std::to_string(faces) + " flow columns in chunks of " + std::to_string(block)};
    for (const auto& [s, e] : blocks) out.push_back("Processed columns " + std::to_string(s) + " to " + std::to_string(e));
    return out;
}

TEST(FaceFlowFilter, BlocksOfAThousandFacesReportedInOrder)
{
    // The header's block size is 1000, or the face count when there are fewer faces (50 faces give
    // 50). A 1001-face array ends with the one-column block "1000 to 1000". Worker counts of 0, 1,
    // 2 and 3 must all give the same lines in the same order.
    const LowpassCoefficients c = butterworth_lowpass_design(0.8, 10);
    struct Case {
        std::size_t faces;
        unsigned workers;
        std::vector<std::string> lines;
    };
    for (const Case& k : std::vector<Case>{{2500, 1, progress_lines(2500, {{0, 999}, {1000, 1999}, {2000, 2499}}, 1000)},
                                           {2500, 3, progress_lines(2500, {{0, 999}, {1000, 1999}, {2000, 2499}}, 1000)},
                                           {50, 0, progress_lines(50, {{0, 49}}, 50)},
                                           {1000, 2, progress_lines(1000, {{0, 999}}, 1000)},
                                           {1001, 2, progress_lines(1001, {{0, 999}, {1000, 1000}}, 1000)}}) {
        // Twenty steps, over the 18-value minimum the filter requires.
        AnyArray flow = face_array<float>(20, k.faces);
        CapturedConsole console;
        filter_flow_columns(flow, c, k.workers);
        EXPECT_EQ(console.lines(), k.lines) << k.faces << " faces, " << k.workers << " workers";
    }
}

TEST(FaceFlowFilter, EveryColumnFilteredAsAlone)
{
    // Interleaved filtering, blocks and workers change nothing: each column
    // equals the single-series filter of that column, to the last bit.
    const std::size_t steps = 31, faces = 2013;
    // 2013 faces make two full blocks of 1000 and a last block of 13. The checked faces sit on
    // either side of the block edges at 1000 and 2000, of several multiples of 8, and at the last
    // face, 2012.
    const TypedArray<double> raw = face_array<double>(steps, faces);
    for (unsigned workers : {1u, 2u, 5u}) {
        AnyArray flow = raw;
        CapturedConsole console;
        filter_flow_columns(flow, butterworth_lowpass_design(1.1, 9), workers);
        const auto& filtered = std::get<TypedArray<double>>(flow);
        ASSERT_EQ(filtered.shape, raw.shape);
        for (std::size_t f : {0u, 1u, 7u, 8u, 99u, 999u, 1000u, 1007u, 2000u, 2007u, 2008u, 2012u}) {
            const std::vector<double> expected = butterworth_lowpass_filter(column(raw, f), 1.1, 9);
            // Vector equality compares every double exactly, so no tolerance hides a difference
            // between the array filter and the single-series filter.
            ASSERT_EQ(column(filtered, f), expected) << "face " << f << ", " << workers << " workers";
        }
    }
}

TEST(FaceFlowFilter, StoresFloatFlowsAsFloatAndReviewsWhatIsStored)
{
    const std::size_t steps = 25, faces = 250;
    const TypedArray<float> raw = face_array<float>(steps, faces);
    AnyArray flow = raw;
    CapturedConsole console;
    // Two workers for 250 faces. The review keeps only the first 100 faces, both filtered and
    // unfiltered, each named by its index in decimal.
    const FlowReviewData review = filter_flow_columns(flow, butterworth_lowpass_design(0.8, 10), 2);
    ASSERT_TRUE(std::holds_alternative<TypedArray<float>>(flow));
    const auto& filtered = std::get<TypedArray<float>>(flow);

    ASSERT_EQ(review.flow_data.size(), 100u);
    ASSERT_EQ(review.unfiltered_flow_data.size(), 100u);
    for (std::size_t f = 0; f < 100; ++f) {
        EXPECT_EQ(review.flow_data[f].face, std::to_string(f));
        EXPECT_EQ(review.unfiltered_flow_data[f].face, std::to_string(f));
        EXPECT_EQ(review.flow_data[f].values, column(filtered, f)) << f;
        EXPECT_EQ(review.unfiltered_flow_data[f].values, column(raw, f)) << f;
    }
    // Face "100" is past the reviewed faces, so find_face returns nullptr instead of a series.
    EXPECT_EQ(find_face(review.flow_data, "100"), nullptr);
    ASSERT_NE(find_face(review.flow_data, "42"), nullptr);
    EXPECT_EQ(find_face(review.flow_data, "42")->values, column(filtered, 42));

    // Computed in double, rounded once to float.
    const std::vector<double> exact = butterworth_lowpass_filter(column(raw, 137), 0.8, 10);
    // Exact equality with a single cast of the double result: the float column is not filtered in
    // float arithmetic.
    for (std::size_t t = 0; t < steps; ++t) EXPECT_EQ(filtered.data[t * faces + 137], static_cast<float>(exact[t]));
    // And it did filter: the noise is smaller.
    double raw_step = 0, filtered_step = 0;
    // The noise measure is the sum of absolute changes between successive steps. Filtering must at
    // least halve it for face 137.
    for (std::size_t t = 1; t < steps; ++t) {
        raw_step += std::abs(raw.at(t, 137) - raw.at(t - 1, 137));
        filtered_step += std::abs(filtered.at(t, 137) - filtered.at(t - 1, 137));
    }
    EXPECT_LT(filtered_step, 0.5 * raw_step);
}

TEST(FaceFlowFilter, FewFacesAllReviewed)
{
    // Nineteen steps is the shortest accepted series, and 50 faces are fewer than the 100 the
    // review keeps, so all of them are reviewed.
    AnyArray flow = face_array<double>(19, 50);
    CapturedConsole console;
    const FlowReviewData review = filter_flow_columns(flow, butterworth_lowpass_design(0.8, 10));
    ASSERT_EQ(review.flow_data.size(), 50u);
    EXPECT_EQ(review.flow_data.back().face, "49");
    // face_array is deterministic, so building it again gives the unfiltered values that were
    // passed in.
    EXPECT_EQ(review.unfiltered_flow_data.back().values, column(face_array<double>(19, 50), 49));
}

TEST(FaceFlowFilter, RefusesWhatCannotBeFiltered)
{
    // Three refusals: 18 steps (too short), zero faces, and an int32 array. No "Processed" line
    // may appear, so each refusal comes before any block is filtered.
    const LowpassCoefficients c = butterworth_lowpass_design(0.8, 10);
    struct Case {
        AnyArray flow;
        std::string says;
    };
    TypedArray<std::int32_t> whole;
    whole.shape = {30, 2};
    whole.data.assign(60, 1);
    for (Case& k : std::vector<Case>{{face_array<float>(18, 4), "longer than 18 values"},
                                     {face_array<float>(30, 0), "no faces"},
                                     {whole, "whole numbers"}}) {
        CapturedConsole console;
        const std::string text = failure_text([&] { filter_flow_columns(k.flow, c); });
        EXPECT_NE(text.find(k.says), std::string::npos) << text;
        EXPECT_EQ(console.text().find("Processed"), std::string::npos);
    }
}

// ---- From a plan file ----

const std::string kOdir = "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/2D Flow Areas/Pond";

// The fixture plan with "Face Flow" and "Face Velocity" of our own.
std::string plan_with_faces(const std::string& name, hid_t type, std::size_t steps, std::size_t faces)
{
    // Writes the fixture plan without its own face flows, then adds a "Face Flow" dataset of the
    // given file type under kOdir. HDF5 converts the double values to that type on write.
    const std::string path = fixtures::scratch_path(name);
    fixtures::PlanParts parts;
    parts.face_flow = false;
    fixtures::write_plan(path, parts);
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    const hsize_t dims[2] = {steps, faces};
    const auto flow = face_array<double>(steps, faces);
    {
        const hid_t space = H5Screate_simple(2, dims, nullptr);
        const hid_t set = H5Dcreate2(file, (kOdir + "/Face Flow").c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        // With a zero dimension the dataset is created empty and nothing is written to it.
        if (steps > 0 && faces > 0) H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, flow.data.data());
        H5Dclose(set);
        H5Sclose(space);
    }
    // The velocities are the flows halved, so that the two are told apart.
    H5Ldelete(file, (kOdir + "/Face Velocity").c_str(), H5P_DEFAULT);
    {
        const hid_t space = H5Screate_simple(2, dims, nullptr);
        // The velocity dataset is always 32-bit float, whatever the flow type, and holds half of
        // each flow value.
        const hid_t set = H5Dcreate2(file, (kOdir + "/Face Velocity").c_str(), H5T_IEEE_F32LE, space, H5P_DEFAULT,
                                     H5P_DEFAULT, H5P_DEFAULT);
        std::vector<double> half(flow.data);
        for (double& v : half) v /= 2;
        if (steps > 0 && faces > 0) H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, half.data());
        H5Dclose(set);
        H5Sclose(space);
    }
    H5Fclose(file);
    return path;
}

TEST(FaceFlowFilterPlan, KeepsTheElementTypeInMemoryAndInAScratchFile)
{
    // Covers all four combinations of 64-bit or 32-bit file data and memory or scratch-file
    // storage. The worker argument is 0, and 130 faces form one block, so the header's block size
    // is 130.
    for (hid_t type : {H5T_IEEE_F64LE, H5T_IEEE_F32LE})
    for (FlowStorage storage : {FlowStorage::Memory, FlowStorage::ScratchFile}) {
        const bool doubles = type == H5T_IEEE_F64LE;
        SCOPED_TRACE(std::string(doubles ? "doubles" : "floats") + (storage == FlowStorage::Memory ? " in memory" : " in a file"));
        const PlanResults plan = read_plan_results(plan_with_faces(doubles ? "d.p01.hdf" : "f.p01.hdf", type, 24, 130));
        CapturedConsole console;
        const FilteredFaceFlows out = filter_face_flows(plan, 0.8, 10, 0, storage);
        EXPECT_EQ(console.lines(), progress_lines(130, {{0, 129}}, 130));
        const AnyArray flow = read_all_rows(out.Flow);
        EXPECT_EQ(std::holds_alternative<TypedArray<double>>(flow), doubles);
        EXPECT_EQ(std::holds_alternative<TypedArray<float>>(flow), !doubles);
        EXPECT_EQ(shape_of(flow), (std::vector<std::size_t>{24, 130}));
        const auto raw = face_array<double>(24, 130);
        ASSERT_EQ(out.review.flow_data.size(), 100u);
        std::vector<double> as_read = column(raw, 77);
        // A float file holds each value rounded to float, so the expected series rounds the source
        // values the same way before the double filter is applied.
        if (!doubles)
            for (double& v : as_read) v = static_cast<float>(v);
        const std::vector<double> expected = butterworth_lowpass_filter(as_read, 0.8, 10);
        for (std::size_t t = 0; t < 24; ++t) {
            const double stored = doubles ? std::get<TypedArray<double>>(flow).at(t, 77)
                                          : std::get<TypedArray<float>>(flow).at(t, 77);
            // Doubles must match the filter result exactly; floats must match it rounded once to
            // float. The review series must hold the stored value and the value as read.
            EXPECT_EQ(stored, doubles ? expected[t] : static_cast<float>(expected[t])) << t;
            EXPECT_EQ(out.review.flow_data[77].values[t], stored);
            EXPECT_EQ(out.review.unfiltered_flow_data[77].values[t], as_read[t]);
        }
    }
}

TEST(FaceFlowFilterPlan, RefusalsNameThePlanBeforeReading)
{
    struct Case {
        std::string file;
        std::size_t steps, faces;
        double cutoff;
        int rate;
        std::string says;
    };
    // Both the short case (18 steps) and the no-faces case must name the plan file path. The
    // frequency and rate refusals are checked only for their wording.
    for (const Case& k : std::vector<Case>{{"short.p01.hdf", 18, 10, 0.8, 10, "18 output time steps"},
                                           {"nofaces.p01.hdf", 30, 0, 0.8, 10, "no faces"},
                                           {"ok.p01.hdf", 19, 3, 5.0, 10, "strictly between 0 and 1"},
                                           {"ok.p01.hdf", 19, 3, 0.8, 0, "sampling rate is 0"}}) {
        const std::string path = plan_with_faces(k.file, H5T_IEEE_F32LE, k.steps, k.faces);
        const PlanResults plan = read_plan_results(path);
        CapturedConsole console;
        const std::string text = failure_text([&] { filter_face_flows(plan, k.cutoff, k.rate); });
        EXPECT_NE(text.find(k.says), std::string::npos) << text;
        if (k.says.find("faces") != std::string::npos || k.says.find("steps") != std::string::npos) {
            EXPECT_NE(text.find(path), std::string::npos) << text;
        }
        // The console stays empty, so every refusal is raised before any progress is printed.
        EXPECT_EQ(console.text(), "");
    }
    const PlanResults ok = read_plan_results(plan_with_faces("ok19.p01.hdf", H5T_IEEE_F32LE, 19, 3));
    CapturedConsole console;
    // A cutoff of 4.99 at rate 10 is just inside the accepted range and passes with 19 steps and 3
    // faces.
    EXPECT_EQ(failure_text([&] { filter_face_flows(ok, 4.99, 10); }), "no failure");
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Builds a run snapshot from a plan path, with the cutoff stored as a real SettingNumber and an
// integer sampling rate.
RunSnapshot snapshot_of(const std::string& plan_path, double cutoff, int rate)
{
    RunSnapshot s;
    s.inputs.plan = read_plan_results(plan_path);
    s.settings.cutoff = SettingNumber::real(cutoff);
    s.settings.sampling_rate = rate;
    return s;
}

TEST(FilterButton, StoresFlowsAndTheirOrigin)
{
    const RunSnapshot s = snapshot_of(plan_with_faces("button.p01.hdf", H5T_IEEE_F32LE, 21, 130), 0.8, 10);
    FaceHolders holders;
    CapturedConsole console;
    // A successful run prints "Filtering Flow", the filter's progress lines, then "Flow is
    // Filtered", and it returns the review data.
    const auto review = run_face_flow_filter(s, holders);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"Filtering Flow",
                                                         "Processing 130 flow columns in chunks of 130",
                                                         "Processed columns 0 to 129", "Flow is Filtered"}));
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->flow_data.size(), 100u);
    ASSERT_TRUE(holders.Flow);
    const AnyArray flow = read_all_rows(*holders.Flow);
    // At the last step of face 99 the held flow equals the review's filtered value and differs
    // from the unfiltered one.
    EXPECT_EQ(std::get<TypedArray<float>>(flow).at(20, 99), review->flow_data[99].values[20]);
    EXPECT_NE(std::get<TypedArray<float>>(flow).at(20, 99), review->unfiltered_flow_data[99].values[20]);

    // Every face can be reviewed, beyond the first 100: read from the rows
    // kept and the plan's own, as the first faces' series hold them.
    const AnyArray raw = read_face_flow(*s.inputs.plan);
    const auto& raw_floats = std::get<TypedArray<float>>(raw);
    // largest_flow has one entry for every face, all 130 of them, and each entry is the largest
    // absolute raw flow of that face.
    ASSERT_EQ(review->largest_flow.size(), 130u);
    for (std::size_t face : {std::size_t(5), std::size_t(99), std::size_t(129)}) {
        std::vector<double> as_read, stored;
        double largest = 0;
        for (std::size_t t = 0; t < raw_floats.rows(); ++t) {
            as_read.push_back(raw_floats.at(t, face));
            stored.push_back(std::get<TypedArray<float>>(flow).at(t, face));
            largest = std::max(largest, std::abs(double(raw_floats.at(t, face))));
        }
        // face_series gives the raw series as read from the plan when its flag is false, and the
        // held filtered rows when it is true.
        EXPECT_EQ(face_series(*review, face, false), as_read) << face;
        EXPECT_EQ(face_series(*review, face, true), stored) << face;
        EXPECT_EQ(review->largest_flow[face], largest) << face;
    }
    const std::size_t top = face_of_largest_flow(*review);
    // face_of_largest_flow returns an index whose largest_flow entry is not smaller than any other
    // face's.
    for (double largest : review->largest_flow) EXPECT_LE(largest, review->largest_flow[top]);
    // A face index past the last face gives an empty series.
    EXPECT_TRUE(face_series(*review, 130, true).empty());
    EXPECT_EQ(review->area, s.inputs.plan->area);
    // The fixture's face table holds 5 faces, not 130: the faces go unnamed.
    EXPECT_TRUE(review->first_cell.empty() && review->centre_x.empty());

    // filtered_for holds only for the same plan object with the same cutoff and sampling rate.
    // Changing either setting, or reading the same path again, makes it false.
    EXPECT_TRUE(filtered_for(holders, *s.inputs.plan, s.settings));
    RunSettings other = s.settings;
    other.cutoff = SettingNumber::real(0.7);
    EXPECT_FALSE(filtered_for(holders, *s.inputs.plan, other));
    other = s.settings;
    other.sampling_rate = 20;
    EXPECT_FALSE(filtered_for(holders, *s.inputs.plan, other));
    // The same file read again is not what was filtered.
    EXPECT_FALSE(filtered_for(holders, read_plan_results(s.inputs.plan->path), s.settings));

    // The review series carry the holders' origin, for the review window to name.
    ASSERT_TRUE(review->origin && holders.filtered);
    // The review's origin and the holders' origin must both record the plan path, the cutoff, the
    // rate, and a plan handle that file_of recognises as the opened file.
    for (const FilterOrigin* origin : std::vector<const FilterOrigin*>{&*review->origin, &*holders.filtered}) {
        EXPECT_EQ(origin->plan_path, s.inputs.plan->path);
        EXPECT_EQ(origin->cutoff, SettingNumber::real(0.8));
        EXPECT_EQ(origin->sampling_rate, 10);
        EXPECT_TRUE(vantrel::file_of(*s.inputs.plan).is_opening(origin->plan));
    }
}

TEST(FilterButton, TheOriginOutlastsOpeningAnotherPlan)
{
    const RunSnapshot first = snapshot_of(plan_with_faces("first.p01.hdf", H5T_IEEE_F32LE, 21, 5), 1.5, 10);
    FaceHolders holders;
    std::shared_ptr<const FlowReviewData> review;
    {
        CapturedConsole quiet;
        review = run_face_flow_filter(first, holders);
    }
    ASSERT_NE(review, nullptr);
    const RunSnapshot second = snapshot_of(plan_with_faces("second.p02.hdf", H5T_IEEE_F32LE, 21, 5), 0.8, 10);
    ASSERT_TRUE(holders.filtered);
    // After a second plan is opened, the holders still name the first plan and its cutoff of 1.5.
    // unfiltered_reason explains the mismatch by quoting the first plan's path.
    EXPECT_EQ(holders.filtered->plan_path, first.inputs.plan->path);
    EXPECT_EQ(holders.filtered->cutoff, SettingNumber::real(1.5));
    EXPECT_EQ(unfiltered_reason(holders, *second.inputs.plan, second.settings),
              "the face flows were filtered from another plan, " + first.inputs.plan->path);
    EXPECT_EQ(review->origin->plan_path, first.inputs.plan->path);
}

TEST(FilterButton, AFailureLeavesTheEarlierResultsInPlace)
{
    const RunSnapshot good = snapshot_of(plan_with_faces("good.p01.hdf", H5T_IEEE_F64LE, 25, 40), 0.8, 10);
    FaceHolders holders;
    {
        CapturedConsole quiet;
        // A successful 64-bit run fills the holders, and later failures must leave them as they
        // are.
        ASSERT_NE(run_face_flow_filter(good, holders), nullptr);
    }
    const AnyArray flow = read_all_rows(*holders.Flow);

    RunSnapshot no_plan;
    struct Case {
        RunSnapshot snapshot;
        std::string says;
    };
    for (const Case& k : std::vector<Case>{
             {snapshot_of(plan_with_faces("short.p01.hdf", H5T_IEEE_F32LE, 18, 40), 0.8, 10), "18 output time steps"},
             {snapshot_of(plan_with_faces("none.p01.hdf", H5T_IEEE_F32LE, 30, 0), 0.8, 10), "no faces"},
             {snapshot_of(good.inputs.plan->path, 5, 10), "strictly between 0 and 1"},
             {snapshot_of(good.inputs.plan->path, 0.8, 0), "sampling rate is 0"},
             {no_plan, "No HEC-RAS plan results file"}}) {
        CapturedConsole console;
        EXPECT_EQ(run_face_flow_filter(k.snapshot, holders), nullptr);
        const auto lines = console.lines();
        // Each failure prints exactly two lines: the stage name, then a line starting "Error in
        // FilterFlow: " that contains the expected wording.
        ASSERT_EQ(lines.size(), 2u) << console.text();
        EXPECT_EQ(lines[0], "Filtering Flow");
        EXPECT_EQ(lines[1].rfind("Error in FilterFlow: ", 0), 0u) << lines[1];
        EXPECT_NE(lines[1].find(k.says), std::string::npos) << lines[1];
        // The held flow data stays equal to the earlier run's, and filtered_for still holds for
        // the earlier plan and settings.
        EXPECT_TRUE(std::get<TypedArray<double>>(read_all_rows(*holders.Flow)).data ==
                    std::get<TypedArray<double>>(flow).data);
        EXPECT_TRUE(filtered_for(holders, *good.inputs.plan, good.settings));
    }
}

TEST(FilterButton, CancelStopsAtTheNextBlockAndLeavesTheHoldersAlone)
{
    const RunSnapshot earlier = snapshot_of(plan_with_faces("kept.p01.hdf", H5T_IEEE_F64LE, 25, 40), 0.8, 10);
    FaceHolders holders;
    {
        CapturedConsole quiet;
        ASSERT_NE(run_face_flow_filter(earlier, holders), nullptr);
    }
    const AnyArray flow = read_all_rows(*holders.Flow);

    // Four blocks on one worker, so the blocks finish in order.
    const RunSnapshot s = snapshot_of(plan_with_faces("cancel.p01.hdf", H5T_IEEE_F32LE, 30, 3500), 0.8, 10);
    const std::vector<std::string> header = {"Filtering Flow", "Processing 3500 flow columns in chunks of 1000"};
    const struct {
        std::size_t after_blocks;  // cancel at the report of this many blocks done
        std::vector<std::string> lines;
    } cases[] = {
        {0, {"Filtering Flow", "Filter cancelled"}},
        {1, {header[0], header[1], "Processed columns 0 to 999", "Filter cancelled"}},
        {3, {header[0], header[1], "Processed columns 0 to 999", "Processed columns 1000 to 1999",
             "Processed columns 2000 to 2999", "Filter cancelled"}},
    };
    const std::string scratch = fixtures::scratch_path("cancel_scratch");
    std::filesystem::create_directories(scratch);
    // Points the temporary folder at scratch for the rest of the test, so that any file the filter
    // creates there can be counted.
    const fixtures::TemporaryFolderOverride temporary(scratch);
    for (FlowStorage storage : {FlowStorage::Memory, FlowStorage::ScratchFile})
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.after_blocks) + (storage == FlowStorage::Memory ? " in memory" : " in a file"));
        CapturedConsole console;
        // Nothing of the filter is ever named in the temporary folder.
        std::size_t named = 0;
        // Called for every progress report. It counts the entries in the scratch folder at that
        // moment, then cancels once the filter stage reports after_blocks blocks done. With 0, the
        // cancel comes before the header line is printed.
        const fixtures::CancelWhen cancel([&](const Progress& p) {
            named += fixtures::entries_in(scratch);
            return p.stage == "Filtering Flow" && p.done == k.after_blocks;
        });
        EXPECT_EQ(run_face_flow_filter(s, holders, 1, storage), nullptr);
        EXPECT_EQ(console.lines(), k.lines);
        EXPECT_EQ(named, 0u);
        // After a cancel the scratch folder is empty again, and no entry was seen during the run
        // either.
        EXPECT_EQ(fixtures::entries_in(scratch), 0u);
        // Blocks counted out of four, none past the cancel.
        for (const Progress& p : cancel.reports()) {
            // The total is checked only once a block has been reported done. No report may count
            // more blocks than the cancel point.
            if (p.done > 0) {
                EXPECT_EQ(p.total, 4u);
            }
            EXPECT_LE(p.done, k.after_blocks);
        }
        EXPECT_TRUE(std::get<TypedArray<double>>(read_all_rows(*holders.Flow)).data ==
                    std::get<TypedArray<double>>(flow).data);
        EXPECT_TRUE(filtered_for(holders, *earlier.inputs.plan, earlier.settings));
    }

    // Not cancelled, it reports every block up to the last.
    CapturedConsole console;
    // A null condition never cancels, but the reports are still recorded.
    const fixtures::CancelWhen never(nullptr);
    ASSERT_NE(run_face_flow_filter(s, holders, 1, FlowStorage::ScratchFile), nullptr);
    const auto reports = never.reports();
    ASSERT_FALSE(reports.empty());
    // The uncancelled scratch-file run ends with a report of 4 of 4 blocks and leaves the
    // temporary folder empty.
    EXPECT_EQ(reports.back().done, 4u);
    EXPECT_EQ(reports.back().total, 4u);
    EXPECT_EQ(fixtures::entries_in(scratch), 0u);
}

// The file size limit makes the temporary folder full for this process.
class FileSizeLimit {
public:
    // Lowers only the soft limit on file size for the whole process, keeping the hard limit that
    // getrlimit returned. SIGXFSZ is ignored so that a write past the limit fails with an error
    // instead of ending the process. The destructor restores both the limit and the handler.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST(FilterButton, ATemporaryFolderThatCannotTakeTheFileIsNamed)
{
    const RunSnapshot s = snapshot_of(plan_with_faces("scratch.p01.hdf", H5T_IEEE_F32LE, 30, 1500), 0.8, 10);
    FaceHolders holders;
    {
        CapturedConsole quiet;
        // An in-memory run first fills the holders with float flows, which the failing
        // scratch-file runs must leave unchanged.
        ASSERT_NE(run_face_flow_filter(s, holders, 1, FlowStorage::Memory), nullptr);
    }
    const AnyArray before = read_all_rows(*holders.Flow);

    const std::filesystem::path missing = fixtures::scratch_path("no_such_folder");
    std::filesystem::remove_all(missing);
    const std::filesystem::path file = fixtures::scratch_path("a_file_not_a_folder");
    // Creates a regular file where the temporary folder should be.
    std::ofstream(file) << "x";
    const std::filesystem::path full = fixtures::scratch_path("full_folder");
    std::filesystem::create_directories(full);
    const struct {
        std::filesystem::path folder;
        bool full;
        std::string says;
    } cases[] = {{missing, false, "The temporary folder " + missing.string() + " cannot be written ("},
                 {file, false, "The temporary folder " + file.string() + " cannot be written ("},
                 {full, true, "The temporary folder " + full.string() + " has no room for the filtered face flows ("}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.folder.string());
        const fixtures::TemporaryFolderOverride temporary(k.folder.string());
        CapturedConsole console;
        std::shared_ptr<const FlowReviewData> review;
        {
            // The limit is scoped to the single run, so the assertions after it and the next case
            // run without it.
            std::optional<FileSizeLimit> limit;
            if (k.full) limit.emplace(64);
            review = run_face_flow_filter(s, holders, 1, FlowStorage::ScratchFile);
        }
        EXPECT_EQ(review, nullptr);
        const std::vector<std::string> lines = console.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("Error in FilterFlow: " + k.says, 0), 0u) << lines.back();
        EXPECT_TRUE(std::get<TypedArray<float>>(read_all_rows(*holders.Flow)).data == std::get<TypedArray<float>>(before).data);
        EXPECT_TRUE(filtered_for(holders, *s.inputs.plan, s.settings));
        // The failed write leaves nothing behind in the full folder.
        EXPECT_EQ(fixtures::entries_in(full), 0u);
    }
}

}  // namespace
}  // namespace vantrel
