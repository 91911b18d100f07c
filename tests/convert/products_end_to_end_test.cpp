// The run products and the hydrodynamic input writer one after the other on
// hand-made working tables, checking that the counts of every file agree.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "convert/hydro_input.h"
#include "convert/run_products.h"
#include "geometry/shapefile.h"
#include "tests/captured_console.h"
#include "tests/convert/products_fixtures.h"

namespace vantrel {
namespace {

using namespace vantrel::fixtures;

// Splits at commas; getline gives no empty field after a trailing comma, so "2.5,0.1,0," yields
// three fields.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');) out.push_back(f);
    return out;
}

TEST(ProductsEndToEnd, SegmentsFlowsAndTimeBlocksAgreeAcrossFiles)
{
    TempFolder folder;
    CapturedConsole console;
    // Inflow boundary 1 and outlet boundary 10 around the chain 3-4-6-8, with a
    // branch 4 -> 8; three time columns.
    const GeometryTable segment_layer = segment_table({3, 4, 6, 8}, {30, 40, 60, 80});
    const std::vector<double> ids = {1, 3, 4, 6, 8, 10};
    std::vector<std::vector<double>> rows;
    // Each row holds s, s + 0.5 and s + 1 over three steps. The same series serves as volume,
    // depth and velocity, and it covers boundaries 1 and 10, which are not in the segment layer.
    for (double s : ids) rows.push_back({s, s + 0.5, s + 1});
    const SeriesTable series = segment_series(ids, rows);
    // Pair (0,3) appears twice and (0,0) once, which the row count below relies on.
    const SeriesTable flows =
        flow_series({{0, 3}, {3, 4}, {4, 6}, {6, 8}, {8, 0}, {4, 8}, {0, 3}, {0, 0}},
                    {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}, {8, 8, 8}}, 3);
    RunSettings settings;
    settings.start = StartDateTime{2021, 3, 4, 0, 0, 0};
    settings.wasp_layers = 2;
    settings.hydrodynamic_name = "Chain";

    // An interval of 86400 seconds, so each time column is a day.
    const RunProducts p = finish_run_products(segment_layer, series, series, series, flows, {1}, {10}, settings, 86400.0);
    write_run_products(p, folder.str());
    write_hydrodynamic_input(p, settings, 86400.0, 25, folder.str(), std::chrono::steady_clock::now());

    // Of eight rows, the two (0,3) merge into one and (0,0) goes, leaving six.
    const std::size_t N = 4, T = 3, F = 6;  // (0,3) twice -> one row; (0,0) removed
    ASSERT_EQ(p.segments, N);
    ASSERT_EQ(p.steps, T);
    ASSERT_EQ(p.pair_flows.rows(), F);

    const auto hydro = read_lines(folder.path() / "Chain.txt");
    const auto header = fields(hydro.at(0));
    ASSERT_EQ(header.size(), 9u);
    // The header counts segment lines per block: 2 × 4 with two layers.
    EXPECT_EQ(header[0], std::to_string(2 * N));
    EXPECT_EQ(header[1], std::to_string(F));
    EXPECT_EQ(header[2], "86400.0");
    EXPECT_EQ(header[8], "2");
    // 1 + 6 + 3 × (4 + 4 + 6) = 49: the header, the pair lines, then per step the segment lines,
    // sediment lines and flow lines.
    ASSERT_EQ(hydro.size(), 1 + F + T * (N + N + F));
    for (std::size_t f = 0; f < F; ++f)
        EXPECT_EQ(hydro[1 + f], std::to_string(static_cast<long long>(p.pair_flows.ids[0][f])) + "," +
                                    std::to_string(static_cast<long long>(p.pair_flows.ids[1][f])));
    // Segments 3, 4, 6 and 8 become 1 to 4 while boundary 0 stays 0, so (4,8) becomes "2,4" and
    // (8,0) becomes "4,0", listed in sorted order.
    EXPECT_EQ(std::vector<std::string>(hydro.begin() + 1, hydro.begin() + 1 + F),
              (std::vector<std::string>{"0,1", "1,2", "2,3", "2,4", "3,4", "4,0"}));
    for (std::size_t r = 0; r < T; ++r) {
        // Each block is 2N + F lines long and starts after the header and the pair lines.
        const std::size_t block = 1 + F + r * (2 * N + F);
        for (std::size_t i = 0; i < N; ++i) EXPECT_EQ(fields(hydro[block + i]).size(), 3u) << r << " " << i;
        // Sediment lines end in a comma.
        for (std::size_t i = 0; i < N; ++i) EXPECT_EQ(hydro[block + N + i].back(), ',') << r << " " << i;
        for (std::size_t f = 0; f < F; ++f) EXPECT_EQ(fields(hydro[block + 2 * N + f]).size(), 1u) << r << " " << f;
    }
    // Two inflows into segment 3 (new 1) added together.
    EXPECT_EQ(hydro[1 + F + 2 * N], "8.0");

    EXPECT_EQ(read_lines(folder.path() / "Segment-name.txt").size(), 2 * N);
    const auto log = read_lines(folder.path() / "Vantrel Log.txt");
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[2], "Number of HEC-RAS 2D cells: 25");
    EXPECT_EQ(log[3], "Number of WASP segments: " + std::to_string(N));
    EXPECT_EQ(log[4], "Number of flow for WASP segment: " + std::to_string(F));
    EXPECT_EQ(log[5], "Total time steps for hydrodynamic data: " + std::to_string(T));
    // Eleven lines with line ends and a last one without.
    EXPECT_EQ(read_lines(folder.path() / "hydrolink.ctl").size(), 12u);

    for (const char* name : {"Velocity_Stats.csv", "Segment_Volume_Stats.csv", "Segment_Depth_Stats.csv"})
        EXPECT_EQ(read_lines(folder.path() / "Hydrodynamic Data" / name).size(), N + 1) << name;
    EXPECT_EQ(read_shapefile((folder.path() / "WASP-Segments.shp").string()).row_count(), N);
    // Boundary rows: upstream 1, downstream 4; three days for three daily columns plus the end.
    EXPECT_EQ(read_shapefile((folder.path() / "Boundaries" / "WASP_Boundaries.shp").string()).row_count(), 2u);
    EXPECT_EQ(read_lines(folder.path() / "Boundaries" / "WASP_Boundaries.csv").size(), 1 + 2 * (T + 1));
}

}  // namespace
}  // namespace vantrel
