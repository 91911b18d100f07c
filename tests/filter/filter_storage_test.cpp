// The filter read from a source of rows, its face blocks kept in memory or in
// a scratch file: the same bits as filtering the whole array, and a
// temporary folder that cannot take the file named in the failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "filter/face_flow_filter.h"
#include "support/scratch_file.h"
#include "support/error.h"
#include "tests/captured_console.h"
#include "tests/failure_text.h"
#include "tests/filter/scratch_folder.h"
#include "tests/hecras/h5_fixture.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using fixtures::CapturedConsole;
using fixtures::failure_text;

// Builds a row-major array of steps by faces where each value is a baseline rising by 3 per face,
// plus a sine wave, plus a repeating step of 0 to 6, so every column differs and carries noise;
// step 0, face 0 gives 0 + 0 + 0 = 0.
template <typename T>
TypedArray<T> noisy_flows(std::size_t steps, std::size_t faces)
{
    TypedArray<T> a;
    a.shape = {steps, faces};
    a.data.resize(steps * faces);
    for (std::size_t t = 0; t < steps; ++t)
        for (std::size_t f = 0; f < faces; ++f)
            a.data[t * faces + f] = static_cast<T>(3.0 * f + 17.0 * std::sin(0.7 * t + 0.21 * f) + ((t * 5 + f) % 7));
    return a;
}

// Compares shapes and raw bytes rather than values, so any rounding difference between the two
// filter paths fails; std::get throws if either array holds another element type.
template <typename T>
bool same_bits(const AnyArray& a, const AnyArray& b)
{
    const auto& x = std::get<TypedArray<T>>(a);
    const auto& y = std::get<TypedArray<T>>(b);
    return x.shape == y.shape && std::memcmp(x.data.data(), y.data.data(), x.data.size() * sizeof(T)) == 0;
}

// Two reviews match only when both face lists, filtered and unfiltered, hold the same faces in the
// same order with equal values.
bool same_review(const FlowReviewData& a, const FlowReviewData& b)
{
    auto same = [](const FaceSeriesList& x, const FaceSeriesList& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i].face != y[i].face || x[i].values != y[i].values) return false;
        return true;
    };
    return same(a.flow_data, b.flow_data) && same(a.unfiltered_flow_data, b.unfiltered_flow_data);
}

// Empties and recreates the named scratch folder so that later entry counts start from zero.
fs::path fresh_folder(const std::string& name)
{
    const fs::path dir = fixtures::scratch_path(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Filters a copy of the whole array once as the reference and keeps its console lines, then, for
// each storage, runs the row-by-row filter and checks its console output, its full result, its
// review, its reads in blocks of steps and its reads of single columns against that reference.
template <typename T>
void expect_same_as_whole_array(std::size_t steps, std::size_t faces, std::size_t block_rows, unsigned workers)
{
    const LowpassCoefficients c = butterworth_lowpass_design(0.9, 10);
    const AnyArray raw = noisy_flows<T>(steps, faces);
    AnyArray whole = raw;
    CapturedConsole whole_console;
    const FlowReviewData whole_review = filter_flow_columns(whole, c, workers);
    const std::vector<std::string> whole_lines = whole_console.lines();
    for (FlowStorage storage : {FlowStorage::Memory, FlowStorage::ScratchFile}) {
        SCOPED_TRACE(storage == FlowStorage::Memory ? "in memory" : "in a file");
        CapturedConsole console;
        // The row source wraps the same raw array the reference copied, so both paths filter
        // identical input.
        const FilteredFaceFlows out = filter_flow_rows(RowSource(raw), c, workers, storage, block_rows);
        EXPECT_EQ(console.lines(), whole_lines);
        EXPECT_TRUE(same_bits<T>(read_all_rows(out.Flow), whole));
        EXPECT_TRUE(same_review(out.review, whole_review));
        // Read back in blocks of steps as a run reads it.
        TimeBlockReader blocks({out.Flow}, steps, 3);
        const auto& expected = std::get<TypedArray<T>>(whole);
        // next gives an empty optional after the last block; each block's rows are compared with
        // the reference from row block->first onward.
        while (std::optional<TimeBlock> block = blocks.next()) {
            const auto& rows = std::get<TypedArray<T>>(block->arrays[0]);
            ASSERT_EQ(rows.shape, (std::vector<std::size_t>{block->count, faces}));
            EXPECT_TRUE(std::equal(rows.data.begin(), rows.data.end(), expected.data.begin() + block->first * faces))
                << "steps from " << block->first;
        }
        // Or face by face, as a run reads the faces it needs.
        ASSERT_TRUE(out.Flow.gives_columns());
        // Columns are read from step 2 for steps minus 3 values, so the read starts and ends
        // inside the series; value t sits at reference row t + 2. The shortest case, 19 steps,
        // still reads 16 values.
        std::vector<T> column(steps - 3);
        for (std::size_t face : {std::size_t(0), faces / 2, faces - 1}) {
            out.Flow.read_column(face, 2, steps - 3, column.data());
            for (std::size_t t = 0; t < column.size(); ++t)
                ASSERT_EQ(column[t], expected.data[(t + 2) * faces + face]) << "face " << face << ", step " << t + 2;
        }
    }
}

TEST(FilterStorage, FaceBlocksFromRowsGiveTheBitsOfTheWholeArray)
{
    // Blocks of steps that cut across chunks of faces, a last face block of
    // one face, one face alone, and more workers than blocks.
    const struct {
        std::size_t steps, faces, block_rows;
        unsigned workers;
    } cases[] = {{19, 1, 0, 1}, {31, 2013, 7, 2}, {25, 1000, 1, 3}, {40, 1001, 40, 0}, {23, 50, 4, 5}};
    // Every case runs for both float and double flows, since same_bits compares the bytes of the
    // element type.
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.steps) + " steps x " + std::to_string(k.faces) + " faces, blocks of " +
                     std::to_string(k.block_rows) + " steps, " + std::to_string(k.workers) + " workers");
        expect_same_as_whole_array<float>(k.steps, k.faces, k.block_rows, k.workers);
        expect_same_as_whole_array<double>(k.steps, k.faces, k.block_rows, k.workers);
    }
}

TEST(FilterStorage, RefusesWhatCannotBeFilteredBeforeStoringAnything)
{
    const fs::path scratch = fresh_folder("refused_scratch");
    // Points TMPDIR at the fresh folder so that entries_in can see any scratch file the filter
    // creates.
    const fixtures::TemporaryFolderOverride temporary(scratch.string());
    TypedArray<std::int32_t> whole;
    whole.shape = {30, 2};
    whole.data.assign(60, 1);
    const struct {
        AnyArray flow;
        std::string says;
    } cases[] = {{noisy_flows<float>(18, 4), "longer than 18 values"},
                 {noisy_flows<double>(30, 0), "no faces"},
                 {whole, "whole numbers"}};
    // Each input must fail with its own text and print nothing to the console.
    for (const auto& k : cases) {
        CapturedConsole console;
        const std::string text = failure_text(
            [&] { filter_flow_rows(RowSource(k.flow), butterworth_lowpass_design(0.8, 10), 1, FlowStorage::ScratchFile); });
        EXPECT_NE(text.find(k.says), std::string::npos) << text;
        EXPECT_EQ(console.text(), "");
    }
    // Counted after all three refusals, so a scratch file left by any of them shows here.
    EXPECT_EQ(fixtures::entries_in(scratch), 0u);
}

TEST(FilterStorage, ScratchFileHasNoNameAndTheAutomaticChoiceKeepsSmallFlowsInMemory)
{
    const fs::path scratch = fresh_folder("nameless");
    const fixtures::TemporaryFolderOverride temporary(scratch.string());
    {
        // The scratch file reports the overridden folder yet leaves no entry in it while open, and
        // still reads back what was written at offset 1000; 12 bytes hold the three ints where an
        // int takes 4 bytes.
        const ScratchFile file(1 << 16, "test values");
        EXPECT_EQ(file.folder(), scratch.string());
        EXPECT_EQ(fixtures::entries_in(scratch), 0u);
        const std::vector<int> written{1, 2, 3};
        file.write(1000, written.data(), 12);
        std::vector<int> read(3);
        file.read(1000, read.data(), 12);
        EXPECT_EQ(read, written);
    }
    // 1 MiB is kept in memory and 257 MiB is not, so the automatic threshold lies between them; a
    // 19 by 5 float store under Automatic stays in memory, while ScratchFile forces a file.
    EXPECT_TRUE(keeps_in_memory(std::uint64_t(1) << 20));
    EXPECT_FALSE(keeps_in_memory(std::uint64_t(257) << 20));
    EXPECT_FALSE(FaceBlockStore(ElementType::Float32, 19, 5, 4, FlowStorage::Automatic).in_file());
    EXPECT_TRUE(FaceBlockStore(ElementType::Float32, 19, 5, 4, FlowStorage::ScratchFile).in_file());
    // Counted after the scratch file and both stores are destroyed, so nothing they made may
    // remain.
    EXPECT_EQ(fixtures::entries_in(scratch), 0u);
}

}  // namespace
}  // namespace vantrel
