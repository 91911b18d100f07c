// The entry and the writer of its CSV: their messages and the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "adjust/flow_adjustment.h"
#include "support/csv_writer.h"
#include "support/error.h"
#include "support/number_text.h"
#include "tests/adjust/adjust_fixtures.h"
// Before captured_console.h, whose vantrel::testing would hide ::testing in it.
#include "tests/temp_folder.h"
#include "tests/captured_console.h"

namespace vantrel::adjust {
namespace {

using fixtures::flow_table;
using fixtures::volume_table;

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// 0 -> 3 -> 0 with a reversed interior pair: 3 -> 4 and 4 -> 3.
SeriesTable small_flows()
{
    return flow_table({{0, 3, {2, 2, 2}}, {3, 4, {1, 1, 1}}, {4, 3, {0, 0, 0}}, {4, 0, {2, 2, 2}}});
}
SeriesTable small_volumes() { return volume_table({{3, {10, 10, 10}}, {4, {20, 20, 20}}}); }

TEST(FlowAdjustmentEntry, PrintsWritesAndReturnsTheAdjustedTable)
{
    fixtures::TempFolder folder;
    const std::string out = folder / "Flow Adjustment/deeper/adjusted flow.csv";
    fixtures::CapturedConsole console;
    const SeriesTable adjusted = adjust_flows(small_flows(), small_volumes(), 600.0);
    write_adjusted_flows(adjusted, out);

    const auto lines = console.lines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "📊 Input validation:");
    EXPECT_EQ(lines[1], "   - Flow data shape: (4, 5)");
    EXPECT_EQ(lines[2], "   - Volume data shape: (2, 4)");
    EXPECT_EQ(lines[3], "   - Time step: 600.0 seconds");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "🚀 Starting flow adjustment (sparse)...");
    EXPECT_NE(console.text().find("\n✅ Flow adjustment completed in "), std::string::npos);
    EXPECT_NE(console.text().find("s (nSeg=2, nFace=3, steps=3)\n💾 Saving results...\n"), std::string::npos);
    EXPECT_EQ(lines.back(), "✓ Wrote " + out + "  (4 rows, 5 columns)");

    // Three faces in series (3 -> 4 starting at (1 - 0) / 2) must carry one
    // flow with steady volumes: the least change makes it the mean of 2, 0.5, 2.
    const double expected_flow[] = {1.5, 1.5, -1.5, 1.5};
    for (std::size_t r = 0; r < 4; ++r) EXPECT_NEAR(adjusted.at(r, 0), expected_flow[r], 1e-6) << r;
    std::ostringstream expected;
    const SeriesTable& a = adjusted;
    expected << "From,To,0,1,2" << kLineEnd;
    const char* ids[] = {"0.0,3.0", "3.0,4.0", "4.0,3.0", "4.0,0.0"};
    for (std::size_t r = 0; r < 4; ++r) {
        expected << ids[r];
        for (std::size_t c = 0; c < 3; ++c) expected << ',' << number_text(a.at(r, c));
        expected << kLineEnd;
    }
    EXPECT_EQ(read_text(out), expected.str());
}

TEST(FlowAdjustmentEntry, AnUnwritableOutputFailsAsAWriteError)
{
    fixtures::TempFolder folder;
    write_text(folder / "file", "x");  // a file where the folder should be
    fixtures::CapturedConsole console;
    EXPECT_THROW(write_adjusted_flows(small_flows(), folder / "file/adjusted flow.csv"), WriteError);
}

}  // namespace
}  // namespace vantrel::adjust
