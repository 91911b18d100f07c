// The hydrodynamic input text, segment names, control file and run log,
// written from small hand-made arrays whose every line can be written down.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <limits>
// GCC 12 takes std::regex's own automaton state for maybe uninitialized.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>

#include "support/error.h"
#include "convert/hydro_input.h"
#include "support/number_text.h"
#include "tests/captured_console.h"
#include "tests/convert/products_fixtures.h"

namespace vantrel {
namespace {

using namespace vantrel::fixtures;

// Stands for a missing value; the writer puts it out as "nan", and the depth floor leaves it
// missing.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two segments, two time columns, one inflow into segment 1.
RunProducts two_segments()
{
    // Values are stored one row per segment with one value per time column, so index = segment ×
    // steps + step: volume[2] = 200 is segment 2 at time column 0, and volume[1] = 101 is segment
    // 1 at time column 1.
    RunProducts p;
    p.segments = 2;
    p.steps = 2;
    p.volume = {100.5, 101, 200, 0.25};
    p.depth = {0.0, 0.2, kNaN, 0.05};
    p.velocity = {1, 1.5, 0, 2};
    // One sediment volume per segment, not per step; with two layers every time block repeats
    // these same two values.
    p.sediment_volume = {2.5, 10};
    // A single pair from boundary 0 into segment 1, with one flow for each of the two time
    // columns.
    p.pair_flows = flow_series({{0, 1}}, {{3.5, -1e-05}}, 2);
    return p;
}

// The start 2021-03-04 06:30:15 shows up as "3,4,2021,6,30" in the header, without seconds, and as
// day, month, year, hour, minute and second lines in the control file; layers becomes the header's
// last field.
RunSettings example_settings(int layers = 1)
{
    RunSettings s;
    s.start = StartDateTime{2021, 3, 4, 6, 30, 15};
    s.wasp_layers = layers;
    return s;
}

// Fixes the interval at 600 seconds and the cell count at 12, which the log reports; the default
// start is taken at each call, so the logged runtime is near zero.
void write(const RunProducts& p, const RunSettings& s, const TempFolder& folder,
           std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now())
{
    write_hydrodynamic_input(p, s, 600.0, 12, folder.str(), start);
}

TEST(HydroInput, OneLayerFileControlFileAndNames)
{
    TempFolder folder;
    CapturedConsole console;
    write(two_segments(), example_settings(), folder);

    // The header holds the segment lines per block, the pair count, the interval, month, day,
    // year, hour, minute and layers, with a trailing comma; after the pair lines, each time column
    // lists volume, depth and velocity per segment and then one flow per pair. Whole numbers gain
    // ".0" and -1e-05 stays in exponent form.
    EXPECT_EQ(read_bytes(folder.path() / "Hydrodynamic.txt"),
              text_lines({"2,1,600.0,3,4,2021,6,30,1,", "0,1",
                          // time column 0: the depth 0.0 is raised to 0.05, a missing one is not
                          "100.5,0.05,1.0", "200.0,nan,0.0", "3.5",
                          // time column 1
                          "101.0,0.2,1.5", "0.25,0.05,2.0", "-1e-05"}));
    // Day before month; the last line without a line end.
    EXPECT_EQ(read_bytes(folder.path() / "hydrolink.ctl"),
              text_lines({"a", "H", "Hydrodynamic.txt", "Hydrodynamic2D.hyd", "   4", "   3", "   2021", "   6",
                          "   30", "   15", "Segment-name.txt"}) +
                  "   0");
    // Four names for two segments, numbered on to twice the segments; the last name carries a
    // carriage return before the platform line end.
    EXPECT_EQ(read_bytes(folder.path() / "Segment-name.txt"), text_lines({"1", "2", "3", "4\r"}));
}

TEST(HydroInput, TwoLayersAddTheSameSedimentLinesToEveryBlock)
{
    TempFolder folder;
    CapturedConsole console;
    write(two_segments(), example_settings(2), folder);
    // The first header field becomes 4, two segments times two layers; each time column gains one
    // line per segment holding its sediment volume, a depth of 0.1, a velocity of 0 and a trailing
    // comma.
    EXPECT_EQ(read_bytes(folder.path() / "Hydrodynamic.txt"),
              text_lines({"4,1,600.0,3,4,2021,6,30,2,", "0,1",                          //
                          "100.5,0.05,1.0", "200.0,nan,0.0", "2.5,0.1,0,", "10.0,0.1,0,", "3.5",  //
                          "101.0,0.2,1.5", "0.25,0.05,2.0", "2.5,0.1,0,", "10.0,0.1,0,", "-1e-05"}));
    const auto log = read_lines(folder.path() / "Vantrel Log.txt");
    // Two lines more than the seven of a one-layer run, both about the sediment layer; the depth
    // line ends in a blank.
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[7], "Sediment layer is included");
    EXPECT_EQ(log[8], "Depth of sediment layer: 0.1 ");
}

TEST(HydroInput, DepthIsRaisedToTheMinimumDepth)
{
    struct Case {
        double depth;
        SettingNumber minimum;
        const char* written;
    };
    // Values under the minimum, negative ones included, take the minimum; equal and larger values
    // stay; NaN stays "nan"; a whole zero minimum writes "0.0", and a minimum of 1.0 lifts 0.2.
    const Case cases[] = {
        {0.0, SettingNumber::real(0.05), "0.05"}, {0.2, SettingNumber::real(0.05), "0.2"},
        {0.05, SettingNumber::real(0.05), "0.05"}, {-0.3, SettingNumber::real(0.05), "0.05"},
        {kNaN, SettingNumber::real(0.05), "nan"},  {-0.3, SettingNumber::whole_zero(), "0.0"},
        {0.2, SettingNumber::real(1.0), "1.0"},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder and console, so no file of an earlier case is read.
        TempFolder folder;
        CapturedConsole console;
        RunProducts p;
        p.segments = 1;
        p.steps = 1;
        p.volume = {1};
        p.depth = {c.depth};
        p.velocity = {1};
        p.sediment_volume = {1};
        // No pairs and one time column mean no pair lines and no flow lines, so the file is the
        // header and the single segment line.
        p.pair_flows = flow_series({}, {}, 1);
        RunSettings s = example_settings();
        s.minimum_depth = c.minimum;
        write(p, s, folder);
        const auto lines = read_lines(folder.path() / "Hydrodynamic.txt");
        ASSERT_EQ(lines.size(), 2u);
        // Volume and velocity of 1 are written as "1.0", so only the middle field varies between
        // cases.
        EXPECT_EQ(lines[1], std::string("1.0,") + c.written + ",1.0") << c.depth;
    }
}

TEST(HydroInput, SegmentNamesRunToTwiceTheSegmentsWhateverTheLayers)
{
    for (int layers : {1, 2}) {
        TempFolder folder;
        CapturedConsole console;
        RunProducts p;
        p.segments = 3;
        p.steps = 1;
        // The chained assignment gives all four arrays the same three values, one per segment for
        // the single step.
        p.volume = p.depth = p.velocity = p.sediment_volume = {1, 2, 3};
        p.pair_flows = flow_series({}, {}, 1);
        write(p, example_settings(layers), folder);
        // Six names for three segments, with one layer as with two.
        EXPECT_EQ(read_bytes(folder.path() / "Segment-name.txt"), text_lines({"1", "2", "3", "4", "5", "6\r"}))
            << layers;
    }
}

TEST(HydroInput, TooFewFlowColumnsFailBeforeAnyFileIsWritten)
{
    TempFolder folder;
    CapturedConsole console;
    RunProducts p = two_segments();
    // One flow column against the two steps of the segment series.
    p.pair_flows = flow_series({{0, 1}}, {{3.5}}, 1);
    try {
        write(p, example_settings(), folder);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("The flow series has 1 time columns but the segment series have 2"),
                  std::string::npos)
            << e.what();
    }
    // The check comes before any file is opened, so not even the log is left behind.
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(HydroInput, FlowColumnsMatterOnlyWhenThereAreFlows)
{
    {
        // No flow row: the missing columns do no harm.
        TempFolder folder;
        CapturedConsole console;
        RunProducts p = two_segments();
        // With no pair rows, the single flow column is never compared with the two steps.
        p.pair_flows = flow_series({}, {}, 1);
        write(p, example_settings(), folder);
        // The header plus two steps of two segment lines; there are no pair lines.
        EXPECT_EQ(read_lines(folder.path() / "Hydrodynamic.txt").size(), 1u + 2 * 2);
    }
    {
        // A column beyond the segment series is never written.
        TempFolder folder;
        CapturedConsole console;
        RunProducts p = two_segments();
        // A third flow column, 99, beyond the two steps of the segment series.
        p.pair_flows = flow_series({{0, 1}}, {{3.5, -1e-05, 99}}, 3);
        write(p, example_settings(), folder);
        const auto lines = read_lines(folder.path() / "Hydrodynamic.txt");
        // Header, one pair line, then two blocks of two segment lines and one flow line; the 99 is
        // dropped, so the last line is the second column's flow.
        ASSERT_EQ(lines.size(), 2u + 2 * 3);
        EXPECT_EQ(lines.back(), "-1e-05");
    }
}

TEST(HydroInput, ANameThatIsNoPlainFileNameIsRefused)
{
    // Empty and dot names, path separators of either kind, a colon, a star, a line break, and
    // device names in any case, even with an extension as in "Lpt9.x", are all refused.
    const char* names[] = {"", ".", "..", "../escape", "sub/name", "sub\\name", "a:b", "a*b", "line\nbreak",
                           "CON", "nul", "com1", "Lpt9.x"};
    TempFolder outer;
    // Writes go into "out" inside outer, so a name climbing out with "../escape" would land in
    // outer, where the check after the loop looks.
    const fs::path folder = outer.path() / "out";
    fs::create_directory(folder);
    for (const char* name : names) {
        CapturedConsole console;
        RunSettings s = example_settings();
        s.hydrodynamic_name = name;
        try {
            write_hydrodynamic_input(two_segments(), s, 600.0, 12, folder.string(), std::chrono::steady_clock::now());
            ADD_FAILURE() << '"' << name << "\" accepted";
        } catch (const Error& e) {
            // Each message names the refused file as the name plus ".txt".
            EXPECT_NE(std::string(e.what()).find(std::string(name) + ".txt"), std::string::npos) << e.what();
        }
        // The refusal comes before any file, log included, is written.
        EXPECT_TRUE(fs::is_empty(folder)) << name;
    }
    EXPECT_FALSE(fs::exists(outer.path() / "escape.txt"));
    // Dots and blanks inside a name are fine.
    CapturedConsole console;
    RunSettings s = example_settings();
    s.hydrodynamic_name = "Run 2.final";
    // Dots and blanks pass: the file becomes "Run 2.final.txt".
    write_hydrodynamic_input(two_segments(), s, 600.0, 12, folder.string(), std::chrono::steady_clock::now());
    EXPECT_TRUE(fs::exists(folder / "Run 2.final.txt"));
    // The fourth control line is the name with "2D.hyd" appended.
    EXPECT_EQ(read_lines(folder / "hydrolink.ctl")[3], "Run 2.final2D.hyd");
}

TEST(HydroInput, AFolderThatCannotBeWrittenIsNamed)
{
    TempFolder folder;
    CapturedConsole console;
    // Never created, so opening the first output file fails.
    const fs::path missing = folder.path() / "missing";
    try {
        write_hydrodynamic_input(two_segments(), example_settings(), 600.0, 12, missing.string(), std::chrono::steady_clock::now());
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // The message carries the full path of the file that could not be opened.
        EXPECT_NE(std::string(e.what()).find((missing / "Hydrodynamic.txt").string()), std::string::npos)
            << e.what();
    }
}

TEST(HydroInput, RunLogAndClosingMessages)
{
    TempFolder folder;
    CapturedConsole console;
    // Started 42 seconds back, so the logged runtime is at least 42.
    write(two_segments(), example_settings(), folder, std::chrono::steady_clock::now() - std::chrono::seconds(42));
    const auto log = read_lines(folder.path() / "Vantrel Log.txt");
    // Seven lines for one layer: time, runtime, cells, segments, pairs, steps and the hydrolink
    // name.
    ASSERT_EQ(log.size(), 7u);
    // The fraction is optional because log_time_text leaves it out on a whole second.
    EXPECT_TRUE(std::regex_match(log[0], std::regex(R"(Date and time :\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?)")))
        << log[0];
    std::smatch m;
    // Whole seconds of runtime followed by ".0".
    ASSERT_TRUE(std::regex_match(log[1], m, std::regex(R"(Vantrel runtime: (\d+)\.0 \(seconds\))"))) << log[1];
    EXPECT_GE(std::stoi(m[1]), 42);
    EXPECT_EQ(log[2], "Number of HEC-RAS 2D cells: 12");
    EXPECT_EQ(log[3], "Number of WASP segments: 2");
    EXPECT_EQ(log[4], "Number of flow for WASP segment: 1");
    EXPECT_EQ(log[5], "Total time steps for hydrodynamic data: 2");
    // The name plus ".hyd", without the "2D" of the control file's line.
    EXPECT_EQ(log[6], "Hydrolink file: Hydrodynamic.hyd");
    // The console text must match to the character, the folder path included.
    EXPECT_EQ(console.text(), "Generating input file for WASP Hydrolink API\n"
                              "The WASP Hydrodynamic input file was sucessfully generated and data are stored at " +
                                  folder.str() +
                                  "\n"
                                  "Please see Vantrel Log.txt for more infomration\n");
}

TEST(HydroInput, LogTimeShowsMicrosecondsOnlyWhenThereAreAny)
{
    // Builds local 14:05:09 on 4 March 2021: tm_year counts from 1900, tm_mon from 0, and tm_isdst
    // of -1 lets mktime work out daylight saving.
    std::tm tm{};
    tm.tm_year = 2021 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 14;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    const auto second = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    // A whole second prints without a fraction.
    EXPECT_EQ(log_time_text(second), "2021-03-04 14:05:09");
    EXPECT_EQ(log_time_text(second + std::chrono::microseconds(123456)), "2021-03-04 14:05:09.123456");
    // The fraction is zero padded to six digits: 5 microseconds gives ".000005".
    EXPECT_EQ(log_time_text(second + std::chrono::microseconds(5)), "2021-03-04 14:05:09.000005");
}

}  // namespace
}  // namespace vantrel
