// A filtered run on the sample: whether the filter keeps its flows in memory
// or in a scratch file, the holders and every product are those of the
// flows filtered whole in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "convert/run_driver.h"
#include "filter/face_flow_filter.h"
#include "hecras/face_flows.h"
#include "hecras/plan_datasets.h"
#include "tests/captured_console.h"
#include "tests/convert/sample_run_fixtures.h"
#include "tests/filter/scratch_folder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using fixtures::CapturedConsole;

// Every file the run wrote, by its path in the output folder; the run log
// without its clock lines.
std::map<std::string, std::string> products(const fs::path& out)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string kept = text.str();
        if (entry.path().filename() == "Vantrel Log.txt") {
            std::stringstream lines(kept), rest;
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("Date and time :", 0) != 0 && line.rfind("Vantrel runtime:", 0) != 0) rest << line << "\n";
            kept = rest.str();
        }
        files[fs::relative(entry.path(), out).string()] = std::move(kept);
    }
    return files;
}

std::map<std::string, std::string> run(const RunSnapshot& s, FaceHolders& holders)
{
    fs::remove_all(*s.settings.output_folder);
    fs::create_directories(*s.settings.output_folder);
    CapturedConsole console;
    EXPECT_EQ(run_conversion(s, holders), RunOutcome::Complete) << console.text();
    return products(*s.settings.output_folder);
}

// A source that hands out rows only, as a plan's dataset does: the run then
// sums the flows row by row.
class RowsOnly : public RowSource::Rows {
public:
    explicit RowsOnly(const AnyArray& memory) : memory_(memory) {}
    const std::vector<std::size_t>& shape() const override { return memory_.shape(); }
    std::size_t rows() const override { return memory_.rows(); }
    std::size_t cols() const override { return memory_.cols(); }
    ElementType element_type() const override { return memory_.element_type(); }
    RowSource::Pending start(std::size_t first, std::size_t count, AnyArray spare, InflatePool& pool) const override
    {
        return memory_.start(first, count, std::move(spare), pool);
    }
    AnyArray finish(RowSource::Pending&& pending) const override { return memory_.finish(std::move(pending)); }

private:
    RowSource memory_;
};

TEST(FilteredRun, ProductsOfFlowsInMemoryAndInAScratchFileAreTheWholeFiltersBytes)
{
    const fs::path dir = fixtures::fresh_sample_project("filter_storage_run");
    RunSnapshot s = fixtures::sample_snapshot(dir);
    s.adjust_flows = false;
    s.settings.filter_option = FilterOption::On;
    const PlanResults& plan = *s.inputs.plan;

    // The flows filtered whole, as one array in memory.
    AnyArray whole = read_face_flow(plan);
    FlowReviewData whole_review;
    {
        CapturedConsole quiet;
        whole_review = filter_flow_columns(whole, butterworth_lowpass_design(s.settings.cutoff.value, s.settings.sampling_rate));
    }
    const FilterOrigin origin{opening_of(plan), plan.path, s.settings.cutoff, s.settings.sampling_rate};
    // Summed row by row from the whole array; the filtered holders give
    // their flows face by face.
    FaceHolders whole_holders{RowSource(std::make_shared<RowsOnly>(whole)), origin};
    ASSERT_FALSE(whole_holders.Flow->gives_columns());
    const auto expected = run(s, whole_holders);
    ASSERT_GT(expected.size(), 5u);

    const fs::path scratch = fs::path(::testing::TempDir()) / "filter_storage_run_tmp";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const fixtures::TemporaryFolderOverride temporary(scratch.string());
    for (FlowStorage storage : {FlowStorage::Memory, FlowStorage::ScratchFile}) {
        SCOPED_TRACE(storage == FlowStorage::Memory ? "in memory" : "in a file");
        FaceHolders holders;
        std::shared_ptr<const FlowReviewData> review;
        {
            CapturedConsole quiet;
            review = run_face_flow_filter(s, holders, 0, storage);
        }
        ASSERT_NE(review, nullptr);
        EXPECT_EQ(std::get<TypedArray<float>>(read_all_rows(*holders.Flow)).data,
                  std::get<TypedArray<float>>(whole).data);
        ASSERT_EQ(review->flow_data.size(), whole_review.flow_data.size());
        for (std::size_t f = 0; f < whole_review.flow_data.size(); ++f) {
            EXPECT_EQ(review->flow_data[f].values, whole_review.flow_data[f].values) << f;
            EXPECT_EQ(review->unfiltered_flow_data[f].values, whole_review.unfiltered_flow_data[f].values) << f;
        }
        const auto got = run(s, holders);
        ASSERT_EQ(got.size(), expected.size());
        for (const auto& [name, text] : expected) EXPECT_TRUE(got.at(name) == text) << name;
        // The holders outlive the run, for the next one.
        EXPECT_TRUE(filtered_for(holders, plan, s.settings));
    }
    EXPECT_EQ(fixtures::entries_in(scratch), 0u);
}

}  // namespace
}  // namespace vantrel
