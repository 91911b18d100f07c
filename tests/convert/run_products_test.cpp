// The run products stage on tiny hand-made segment tables and series: the
// renumbering, units, flow grouping, boundary layer and template, statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/error.h"
#include "support/number_text.h"
#include "convert/run_products.h"
#include "geometry/shapefile.h"
#include "tests/captured_console.h"
#include "tests/convert/products_fixtures.h"

namespace vantrel {
namespace {

using namespace vantrel::fixtures;

// Tests for finish_run_products followed by write_run_products, using small hand-made segment
// tables, series and flow tables. Each test builds a fresh Inputs, changes only the fields it
// needs, and runs both steps through Inputs::run into a TempFolder while CapturedConsole collects
// the console output. The tests then check the returned RunProducts, the files written (segment
// and boundary shapefiles, the boundary CSV template, the statistics CSVs) and the console
// messages. The last tests check that bad input throws Error before any file exists, and that a
// failed write names the file and keeps the files already written.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// WKT text for a geographic CRS. One test attaches it to segment_layer to show that both written
// layers keep the CRS.
const char* const kWgs84 =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]";

// Only start is set. Every other RunSettings field keeps its default, and the tests rely on those
// defaults, for example a sediment volume of Area times 0.1.
RunSettings settings_at(StartDateTime start)
{
    RunSettings s;
    s.start = start;
    return s;
}

// Segments 2, 5 and 9 stay; 7 is an inflow boundary segment that the
// series and segment_layer still hold. Rows are out of order on purpose.
struct Inputs {
    // The second list is the Area that sediment volume is computed from. Segment 2's 20 gives 20 *
    // 0.1 = 2 with the default settings.
    GeometryTable segment_layer = segment_table({5, 2, 9, 7}, {50, 20, 90, 70});
    // Rows are given in an order different from segment_layer. The products re-sort each series by
    // new segment number, and segment 7's row is dropped.
    SeriesTable volume = segment_series({9, 7, 5, 2}, {{90, 91}, {70, 71}, {50, 51}, {20, 21}});
    SeriesTable depth = segment_series({2, 5, 7, 9}, {{0.2, 0.3}, {0.5, 0.6}, {0.7, 0.8}, {0.9, 1.0}});
    SeriesTable velocity = segment_series({7, 2, 9, 5}, {{7, 8}, {1, 2}, {9, 10}, {5, 6}});
    // Each pair is (From, To), where 0 stands for outside the grid. (0, 2) is an inflow into 2 and
    // (9, 0) an outflow from 9. The last argument is the number of time columns and must match the
    // segment series.
    SeriesTable flows = flow_series({{5, 9}, {0, 2}, {9, 0}}, {{1, 2}, {3, 4}, {5, 6}}, 2);
    // An inflow segment is removed from the layer and every series, so 2, 5 and 9 are left and
    // renumbered 1, 2 and 3.
    std::vector<long long> inflow_segments{7};
    std::vector<long long> outlet_segments;
    RunSettings settings = settings_at({2021, 3, 4, 0, 0, 0});
    // The time step between columns in seconds. One test uses 3600 for hourly columns.
    double interval = 600.0;

    // Errors from either step propagate to the caller. The products are returned so that tests can
    // check them after the files are written.
    RunProducts run(const TempFolder& folder) const
    {
        RunProducts products = finish_run_products(segment_layer, volume, depth, velocity, flows, inflow_segments,
                                                   outlet_segments, settings, interval);
        write_run_products(products, folder.str());
        return products;
    }
};

// Reads the From and To ids of each flow row as a pair, in row order.
std::vector<std::pair<double, double>> pairs_of(const SeriesTable& t)
{
    std::vector<std::pair<double, double>> out;
    for (std::size_t r = 0; r < t.rows(); ++r) out.emplace_back(t.ids[0][r], t.ids[1][r]);
    return out;
}

using Pairs = std::vector<std::pair<double, double>>;

TEST(RunProducts, SegmentsTwoFiveNineBecomeOneTwoThree)
{
    TempFolder folder;
    CapturedConsole console;
    const RunProducts p = Inputs{}.run(folder);

    ASSERT_EQ(p.segments, 3u);
    ASSERT_EQ(p.steps, 2u);
    // The series are flattened segment by segment, and time within each segment: new segment 1
    // (old 2) holds 20 and 21, then segment 2, then segment 3.
    EXPECT_EQ(p.volume, (std::vector<double>{20, 21, 50, 51, 90, 91}));
    EXPECT_EQ(p.depth, (std::vector<double>{0.2, 0.3, 0.5, 0.6, 0.9, 1.0}));
    EXPECT_EQ(p.velocity, (std::vector<double>{1, 2, 5, 6, 9, 10}));
    ASSERT_EQ(p.sediment_volume.size(), 3u);
    EXPECT_DOUBLE_EQ(p.sediment_volume[0], 20 * 0.1);
    EXPECT_DOUBLE_EQ(p.sediment_volume[1], 50 * 0.1);
    EXPECT_DOUBLE_EQ(p.sediment_volume[2], 90 * 0.1);
    // 5 -> 9 becomes 2 -> 3 and 0 -> 2 becomes 0 -> 1; rows by From, then To.
    EXPECT_EQ(pairs_of(p.pair_flows), (Pairs{{0, 1}, {2, 3}, {3, 0}}));
    // The values follow the sorted rows: (0, 1) came from (0, 2) with 3 and 4, (2, 3) from (5, 9)
    // with 1 and 2, and (3, 0) from (9, 0) with 5 and 6.
    EXPECT_EQ(p.pair_flows.values, (std::vector<double>{3, 4, 1, 2, 5, 6}));

    // Only Segment and geometry are written. Area is not carried into the shapefile.
    const GeometryTable layer = read_shapefile((folder.path() / "WASP-Segments.shp").string());
    ASSERT_EQ(layer.column_names(), (std::vector<std::string>{"Segment", "geometry"}));
    ASSERT_EQ(layer.row_count(), 3u);
    const double old_segment[] = {2, 5, 9};  // each box starts at x = its old number
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(layer.column("Segment").integer(i), static_cast<std::int64_t>(i + 1));
        // The geometry stays with its segment, so new segment 1 still has the box of old segment
        // 2.
        EXPECT_EQ(bounds(layer.geometry()[i]).minx, old_segment[i]) << i;
    }
    EXPECT_NE(console.text().find("Saved 3 WASP segments\n"), std::string::npos);
}

TEST(RunProducts, FlowsAreRenumberedInOneMapping)
{
    // 2, 3, 5 become 1, 2, 3: 3 -> 5 must end as 2 -> 3, not as 1 -> 2 by
    // renumbering 3 to 2 and then that 2 to 1. 7 is no segment and stays.
    TempFolder folder;
    CapturedConsole console;
    Inputs in;
    in.segment_layer = segment_table({2, 3, 5}, {1, 1, 1});
    in.volume = in.depth = in.velocity = segment_series({2, 3, 5}, {{1}, {1}, {1}});
    in.inflow_segments = {};
    // Segment 7 is absent from segment_layer, so 7 -> 3 keeps its 7 and only the 3 is renumbered,
    // to 2.
    in.flows = flow_series({{3, 5}, {2, 3}, {0, 5}, {5, 0}, {7, 3}}, {{35}, {23}, {5}, {50}, {73}}, 1);
    const RunProducts p = in.run(folder);
    // Rows are sorted by From and then To after renumbering. The values on the next line show that
    // each row kept its own flow: (0, 3) has 5 from 0 -> 5.
    EXPECT_EQ(pairs_of(p.pair_flows), (Pairs{{0, 3}, {1, 2}, {2, 3}, {3, 0}, {7, 2}}));
    EXPECT_EQ(p.pair_flows.values, (std::vector<double>{5, 23, 35, 50, 73}));
}

TEST(RunProducts, EnglishUnitsConvertTheSeriesButNotTheSediment)
{
    struct Case {
        const char* unit;
        double length, volume;
    };
    // Only the exact text "English" converts, with feet to metres for lengths and cubic feet to
    // cubic metres for volumes. "Standard" and lower-case "english" both keep factor 1.
    const Case cases[] = {{"English", 0.3048, 0.0283168}, {"Standard", 1, 1}, {"english", 1, 1}};
    for (const Case& c : cases) {
        TempFolder folder;
        CapturedConsole console;
        Inputs in;
        in.segment_layer = segment_table({4}, {250});
        in.volume = in.depth = in.velocity = segment_series({4}, {{1, 2}});
        in.flows = flow_series({{0, 4}}, {{1, 2}}, 2);
        in.inflow_segments = {};
        in.settings.unit = c.unit;
        in.settings.sediment_initial_depth = SettingNumber::real(0.5);
        const RunProducts p = in.run(folder);
        // Velocity and depth take the length factor, while volume and flows take the volume
        // factor.
        EXPECT_DOUBLE_EQ(p.velocity[0], c.length) << c.unit;
        EXPECT_DOUBLE_EQ(p.depth[1], 2 * c.length) << c.unit;
        EXPECT_DOUBLE_EQ(p.volume[0], c.volume) << c.unit;
        EXPECT_DOUBLE_EQ(p.pair_flows.values[1], 2 * c.volume) << c.unit;
        // Sediment volume is Area times sediment_initial_depth, 250 * 0.5 = 125, for every unit.
        // It is never converted.
        EXPECT_DOUBLE_EQ(p.sediment_volume[0], 125.0) << c.unit;
        // The statistics see the converted values.
        const auto vol = read_lines(folder.path() / "Hydrodynamic Data" / "Segment_Volume_Stats.csv");
        // The volume series for segment 1 is 1 and 2, so its maximum appears in the statistics row
        // as 2 times the volume factor. This shows the statistics are computed after conversion.
        EXPECT_NE(vol[1].find("," + number_text(2 * c.volume)), std::string::npos) << vol[1];
    }
}

TEST(RunProducts, RepeatedPairsAreSummedSkippingMissingValues)
{
    TempFolder folder;
    CapturedConsole console;
    Inputs in;
    in.segment_layer = segment_table({2, 5}, {1, 1});
    in.volume = in.depth = in.velocity = segment_series({2, 5}, {{1, 1}, {1, 1}});
    in.inflow_segments = {};
    in.flows = flow_series({{5, 0}, {0, 5}, {0, 5}, {0, 2}, {2, 5}},
                           {{1, 1}, {1, kNaN}, {2, kNaN}, {kNaN, 4}, {1, 1}}, 2);
    // With 2 -> 1 and 5 -> 2, the two (0, 5) rows merge into (0, 2) as 1 + 2 = 3 in the first
    // column. In the second column both values are NaN, and the sum is 0.
    const RunProducts p = in.run(folder);
    EXPECT_EQ(pairs_of(p.pair_flows), (Pairs{{0, 1}, {0, 2}, {1, 2}, {2, 0}}));
    // (0, 1) comes from the single row {NaN, 4}, so a lone NaN also becomes 0 rather than staying
    // missing.
    EXPECT_EQ(p.pair_flows.values, (std::vector<double>{0, 4, 3, 0, 1, 1, 1, 1}));
}

// The flows make new segment 2 an upstream boundary through (0, 5) and a downstream boundary
// through (5, 0). New segment 3 touches no outside flow and is not a boundary.
TEST(RunProducts, ASegmentBothUpstreamAndDownstreamIsListedTwice)
{
    // 48 hourly columns from 2021-03-04 06:30: three template days.
    TempFolder folder;
    CapturedConsole console;
    Inputs in;
    in.segment_layer = segment_table({2, 5, 9}, {1, 1, 1});
    const std::vector<double> row(48, 1.0);
    in.volume = in.depth = in.velocity = segment_series({2, 5, 9}, {row, row, row});
    in.inflow_segments = {};
    in.flows = flow_series({{0, 5}, {0, 2}, {5, 0}, {2, 5}}, {row, row, row, row}, 48);
    in.segment_layer.set_crs(std::string(kWgs84));
    // The seconds are dropped in the template, which writes 06:30:00. The 48 hourly steps from
    // 06:30 end at 05:30 on 2021-03-06, which covers three calendar dates.
    in.settings.start = StartDateTime{2021, 3, 4, 6, 30, 15};
    in.interval = 3600.0;
    in.run(folder);
    // Both layers carry the CRS of segment_layer.
    EXPECT_TRUE(read_shapefile((folder.path() / "WASP-Segments.shp").string()).crs().has_value());

    const GeometryTable layer = read_shapefile((folder.path() / "Boundaries" / "WASP_Boundaries.shp").string());
    EXPECT_TRUE(layer.crs().has_value());
    ASSERT_EQ(layer.column_names(), (std::vector<std::string>{"Segment", "type", "geometry"}));
    ASSERT_EQ(layer.row_count(), 3u);
    // All upstream rows come first, in new-number order, and the downstream rows follow.
    const std::pair<std::int64_t, std::string> expected[] = {{1, "Upstream"}, {2, "Upstream"}, {2, "Downstream"}};
    const double old_segment[] = {2, 5};  // each box starts at x = its old number
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(layer.column("Segment").integer(i), expected[i].first) << i;
        EXPECT_EQ(layer.column("type").text(i), expected[i].second) << i;
        EXPECT_EQ(bounds(layer.geometry()[i]).minx, old_segment[expected[i].first - 1]) << i;
    }

    std::vector<std::string> csv = {"Station_ID,Date_Time,PCode,Result"};
    // There is one template row per boundary row per date, with Station_ID as the new segment
    // number, so segment 2 is listed twice per date.
    for (int s : {1, 2, 2})
        for (const char* day : {"2021-03-04", "2021-03-05", "2021-03-06"})
            csv.push_back(std::to_string(s) + "," + day + " 06:30:00,Tracer,1");
    EXPECT_EQ(read_bytes(folder.path() / "Boundaries" / "WASP_Boundaries.csv"), text_lines(csv));
    EXPECT_NE(console.text().find("Found 2 upstream boundaries and 1 downstream boundaries\n"), std::string::npos);
    EXPECT_NE(console.text().find("Saved 3 boundary segments\n"), std::string::npos);
}

TEST(RunProducts, WithoutBoundarySegmentsTheTemplateHoldsOnlyItsHeader)
{
    TempFolder folder;
    CapturedConsole console;
    Inputs in;
    // The only flow runs between two segments, with no 0 on either side. The inflow segment 7
    // alone therefore yields no boundary.
    in.flows = flow_series({{5, 9}}, {{1, 2}}, 2);
    in.run(folder);
    EXPECT_FALSE(fs::exists(folder.path() / "Boundaries" / "WASP_Boundaries.shp"));
    EXPECT_EQ(read_bytes(folder.path() / "Boundaries" / "WASP_Boundaries.csv"),
              text_lines({"Station_ID,Date_Time,PCode,Result"}));
    const std::string expected = "Found 0 upstream boundaries and 0 downstream boundaries\n"
                                 "Warning: No boundary segments found in WASP grid.\n"
                                 "Warning: No boundary segments found. WASP_Boundaries.shp not created.\n"
                                 "Created empty boundary template file.\n";
    EXPECT_NE(console.text().find(expected), std::string::npos) << console.text();
}

TEST(RunProducts, StatisticsPerSegmentWithEmptyFieldsWhereUndefined)
{
    TempFolder folder;
    CapturedConsole console;
    Inputs in;
    in.segment_layer = segment_table({2, 5, 9}, {1, 1, 1});
    in.inflow_segments = {};
    // Statistics skip NaN. Segment 2's only value, 4, gives mean, min and max but no std, and
    // segment 3 with no values gets every field empty.
    in.velocity = segment_series({2, 5, 9}, {{1, 2, 3}, {kNaN, 4, kNaN}, {kNaN, kNaN, kNaN}});
    in.volume = segment_series({2, 5, 9}, {{2, 2, 2}, {0, 10, 20}, {1, 1, 1}});
    in.depth = segment_series({2, 5, 9}, {{0, 0, 0}, {0.5, 0.5, 0.5}, {kNaN, 1, 3}});
    in.flows = flow_series({}, {}, 3);
    in.run(folder);
    const fs::path stats = folder.path() / "Hydrodynamic Data";
    EXPECT_EQ(read_bytes(stats / "Velocity_Stats.csv"),
              text_lines({"Segment,mean,std,min,max", "1,2.0,1.0,1.0,3.0", "2,4.0,,4.0,4.0", "3,,,,"}));
    EXPECT_EQ(read_bytes(stats / "Segment_Volume_Stats.csv"),
              text_lines({"Segment,mean,std,min,max", "1,2.0,0.0,2.0,2.0", "2,10.0,10.0,0.0,20.0",
                          "3,1.0,0.0,1.0,1.0"}));
    // Depths below the minimum depth are not raised yet.
    EXPECT_EQ(read_bytes(stats / "Segment_Depth_Stats.csv"),
              text_lines({"Segment,mean,std,min,max", "1,0.0,0.0,0.0,0.0", "2,0.5,0.0,0.5,0.5",
                          "3,2.0," + number_text(std::sqrt(2.0)) + ",1.0,3.0"}));
    const std::string expected = "Creating statistical summaries for output data...\n"
                                 "Calculating velocity statistics...\n"
                                 "Calculating volume statistics...\n"
                                 "Calculating depth statistics...\n"
                                 "Saving statistics to CSV files...\n";
    EXPECT_NE(console.text().find(expected), std::string::npos) << console.text();
}

TEST(RunProducts, ASingleTimeColumnLeavesEveryStdEmpty)
{
    TempFolder folder;
    CapturedConsole console;
    Inputs in;
    in.volume = segment_series({2, 5, 7, 9}, {{1}, {2}, {3}, {4}});
    in.depth = in.velocity = in.volume;
    in.flows = flow_series({{5, 9}}, {{1}}, 1);
    in.run(folder);
    for (const char* name : {"Velocity_Stats.csv", "Segment_Volume_Stats.csv", "Segment_Depth_Stats.csv"}) {
        const auto lines = read_lines(folder.path() / "Hydrodynamic Data" / name);
        // The header plus three rows, because segment 7 is removed as an inflow segment.
        ASSERT_EQ(lines.size(), 4u) << name;
        for (std::size_t i = 1; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].substr(lines[i].find(',', lines[i].find(',') + 1), 2), ",,") << name << lines[i];
    }
}

TEST(RunProducts, FlowsFromOutsideToOutsideAreRemovedLast)
{
    TempFolder folder;
    CapturedConsole console;
    Inputs in;
    // A (0, 0) row is counted before it is removed, both as an upstream boundary and as a
    // downstream boundary. Together with (0, 2), the console reports 2 upstream boundaries and 1
    // downstream boundary.
    in.flows = flow_series({{0, 0}, {0, 2}, {5, 9}}, {{1, 1}, {2, 2}, {3, 3}}, 2);
    const RunProducts p = in.run(folder);
    // The (0, 0) row is gone from pair_flows. The two remaining rows keep their values.
    EXPECT_EQ(pairs_of(p.pair_flows), (Pairs{{0, 1}, {2, 3}}));
    EXPECT_EQ(p.pair_flows.values, (std::vector<double>{2, 2, 3, 3}));
    // Still counted among the boundary rows, which are counted before.
    EXPECT_NE(console.text().find("Found 2 upstream boundaries and 1 downstream boundaries\n"), std::string::npos);
    EXPECT_NE(console.text().find("Removed 1 invalid flows (0 to 0) from flow data\n"), std::string::npos);
}

TEST(RunProducts, BadInputFailsBeforeAnyFileIsWritten)
{
    struct Case {
        const char* name;
        void (*spoil)(Inputs&);
        const char* message;
    };
    // Each message is a fragment that e.what() must contain. The depth case has three columns
    // against two in the other series.
    const Case cases[] = {
        {"a depth row missing", [](Inputs& in) { in.depth = segment_series({2, 9}, {{1, 1}, {1, 1}}); },
         "The segment depth series has no row for segment 5"},
        {"a velocity row twice",
         [](Inputs& in) { in.velocity = segment_series({2, 5, 5, 9}, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}); },
         "The segment velocity series holds segment 5 twice"},
        {"volumes without segment 9", [](Inputs& in) { in.volume = segment_series({2, 5}, {{1, 1}, {1, 1}}); },
         "The segment volume series has no row for segment 9"},
        {"depth with another length",
         [](Inputs& in) { in.depth = segment_series({2, 5, 9}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}); },
         "time columns"},
        {"a flow id that is no whole number", [](Inputs& in) { in.flows.ids[1][0] = 2.5; }, "2.5"},
        {"a missing flow id", [](Inputs& in) { in.flows.ids[0][1] = kNaN; }, "nan"},
        {"no start date-time", [](Inputs& in) { in.settings.start.reset(); }, "start date-time"},
        {"an impossible start date", [](Inputs& in) { in.settings.start = StartDateTime{2021, 2, 30, 0, 0, 0}; },
         "2021-2-30"},
        {"a segment twice in MD", [](Inputs& in) { in.segment_layer = segment_table({2, 5, 5, 9}, {1, 1, 1, 1}); },
         "segment 5 twice"},
        {"MD without Area", [](Inputs& in) { in.segment_layer.drop_column("Area"); }, "Area"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        CapturedConsole console;
        Inputs in;
        c.spoil(in);
        try {
            in.run(folder);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        // Each error is raised before anything is written, so the folder stays empty.
        EXPECT_TRUE(fs::is_empty(folder.path())) << c.name;
    }
}

TEST(RunProducts, AFileThatCannotBeWrittenIsNamedAndEarlierFilesStay)
{
    {
        TempFolder folder;
        CapturedConsole console;
        // A plain file named Boundaries blocks the boundary output folder.
        std::ofstream(folder.path() / "Boundaries") << "a file where the folder belongs";
        try {
            Inputs{}.run(folder);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("Boundaries"), std::string::npos) << e.what();
        }
        // The segment shapefile is written before the boundary outputs and survives the error. The
        // statistics folder comes later and is never created.
        EXPECT_TRUE(fs::exists(folder.path() / "WASP-Segments.shp"));
        EXPECT_FALSE(fs::exists(folder.path() / "Hydrodynamic Data"));
    }
    {
        TempFolder folder;
        CapturedConsole console;
        Inputs in;
        try {
            // Writing into a folder that does not exist fails on the first file, and the error
            // names WASP-Segments.
            write_run_products(finish_run_products(in.segment_layer, in.volume, in.depth, in.velocity, in.flows,
                                                   in.inflow_segments, in.outlet_segments, in.settings, in.interval),
                               (folder.path() / "missing").string());
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("WASP-Segments"), std::string::npos) << e.what();
        }
    }
}

TEST(RunProducts, NoSegmentsLeftIsOnlyAWarning)
{
    TempFolder folder;
    CapturedConsole console;
    Inputs in;
    // The only segment is 7, which is an inflow segment, so no segment is left.
    in.segment_layer = segment_table({7}, {1});
    in.flows = flow_series({}, {}, 2);
    const RunProducts p = in.run(folder);
    EXPECT_EQ(p.segments, 0u);
    EXPECT_FALSE(fs::exists(folder.path() / "WASP-Segments.shp"));
    EXPECT_NE(console.text().find("Warning: No WASP segments to save.\n"), std::string::npos);
    // Even with zero segments, the statistics file is written with its header alone.
    EXPECT_EQ(read_bytes(folder.path() / "Hydrodynamic Data" / "Velocity_Stats.csv"),
              text_lines({"Segment,mean,std,min,max"}));
}

}  // namespace
}  // namespace vantrel
