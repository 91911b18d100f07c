// The volume floor, the minimum depth/volume CSV and its segment keys.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "support/error.h"
#include "convert/minimum_volume_depth.h"
// Before captured_console.h, whose vantrel::testing would hide ::testing in it.
#include "tests/temp_folder.h"
#include "tests/captured_console.h"

namespace vantrel {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The steps are the values per segment: 3 ids and 9 values give 3 steps; the values, one row per
// segment, replace whatever make_segment_series put there.
SeriesTable segments(std::vector<double> ids, std::vector<double> values)
{
    SeriesTable t = make_segment_series(ids, values.size() / ids.size());
    t.values = std::move(values);
    return t;
}

// Segments 3, 5, 7 over three steps.
SeriesTable volumes() { return segments({3, 5, 7}, {50, 150, kNaN, 50, 60, 70, 10, 500, 20}); }
// Segment 3 holds 0.1, 0.9, NaN; segment 5 holds 0.1, 0.2, 0.3; segment 7 holds 0.1, 0.5, 0.15.
// The expected depths below are traced from these.
SeriesTable depths() { return segments({3, 5, 7}, {0.1, 0.9, kNaN, 0.1, 0.2, 0.3, 0.1, 0.5, 0.15}); }

// NaN never equals itself, so a missing expected value is checked with isnan; the others use
// EXPECT_DOUBLE_EQ, which allows four units in the last place.
void expect_values(const SeriesTable& t, const std::vector<double>& expected)
{
    ASSERT_EQ(t.values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(t.values[i])) << i;
        else
            EXPECT_DOUBLE_EQ(t.values[i], expected[i]) << i;
    }
}

TEST(VolumeFloor, RaisesSmallerAndMissingVolumes)
{
    // Two segments over two steps.
    SeriesTable v = segments({1, 2}, {-1, 0, kNaN, 2.5});
    apply_volume_floor(v, 0.0);
    // Values below the floor and missing values both go up to it; a value equal to the floor
    // stays.
    expect_values(v, {0, 0, 0, 2.5});
    EXPECT_EQ(v.ids[0], (std::vector<double>{1, 2}));
    // A second floor of 1 lifts the zeros left by the first, and 2.5 stays.
    apply_volume_floor(v, 1.0);
    expect_values(v, {1, 1, 1, 2.5});
}

// Each test gets a fresh folder, a captured console, and its own copies of the volume and depth
// tables.
class MinimumCsv : public ::testing::Test {
protected:
    std::string write(const std::string& text, const std::string& name = "specific_volume_depth.csv")
    {
        // Binary, so the text lands byte for byte with its "\n" line ends.
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }
    fixtures::TempFolder folder;
    fixtures::CapturedConsole console;
    SeriesTable volume = volumes();
    SeriesTable depth = depths();
};

TEST_F(MinimumCsv, RaisesEachSegmentToItsMinima)
{
    // 3 gets volume 100 and depth 0.5; 7 gets depth 0.2 only; 9 does not exist.
    const std::string path = write(" Segment ,Minimum Volume ,Minimum Depth,Note\n3,100,0.5,x\n7,,0.2,\n9,1,1,\n");
    // Headers are trimmed and the extra column is ignored. Volume 100 raises only segment 3's 50,
    // leaving 150 and the missing value; depth raises 0.1 of segment 3 and 0.1 and 0.15 of segment
    // 7, giving 1 volume cell and 3 depth cells. Segment 9 still counts among the 3 segments of
    // the message.
    specific_volume_depth_adjustment(volume, depth, path);
    expect_values(volume, {100, 150, kNaN, 50, 60, 70, 10, 500, 20});
    expect_values(depth, {0.5, 0.9, kNaN, 0.1, 0.2, 0.3, 0.2, 0.5, 0.2});
    EXPECT_EQ(volume.ids[0], (std::vector<double>{3, 5, 7}));
    EXPECT_EQ(console.lines().back(),
              "Applied minimum volume/depth from specific_volume_depth.csv for 3 segments "
              "(1 volume cells and 3 depth cells adjusted).");
}

TEST_F(MinimumCsv, RulesWithoutANumberAreIgnoredWhileFourFifthsAreNumbers)
{
    // Ten rules, two of them keyed by a word and an empty cell.
    std::string text = "Segment,Minimum Volume,Minimum Depth\nabc,1000,1\n,1000,1\n5,65,\n";
    for (int s = 11; s < 18; ++s) text += std::to_string(s) + ",1,1\n";
    specific_volume_depth_adjustment(volume, depth, write(text));
    // Segment 5's 50 and 60 go to 65, which is 2 cells; its empty depth cell sets no depth, and
    // segments 11 to 17 are not in the tables.
    expect_values(volume, {50, 150, kNaN, 65, 65, 70, 10, 500, 20});
    expect_values(depth, depths().values);
    // Eight numbered rules; the word key and the empty key are dropped.
    EXPECT_NE(console.lines().back().find("for 8 segments (2 volume cells and 0 depth cells adjusted)"),
              std::string::npos);
}

TEST_F(MinimumCsv, AHeaderWithoutRulesChangesNothing)
{
    // With a header alone nothing changes, and the message counts 0.
    specific_volume_depth_adjustment(volume, depth, write("Segment,Minimum Volume,Minimum Depth\n"));
    expect_values(volume, volumes().values);
    EXPECT_EQ(console.lines().back(),
              "Applied minimum volume/depth from specific_volume_depth.csv for 0 segments "
              "(0 volume cells and 0 depth cells adjusted).");
}

TEST_F(MinimumCsv, AMissingColumnWarnsAndChangesNothing)
{
    // Without "Minimum Depth" the file only warns, under its own file name.
    specific_volume_depth_adjustment(volume, depth, write("Segment,Minimum Volume\n3,100\n", "limits.csv"));
    expect_values(volume, volumes().values);
    expect_values(depth, depths().values);
    EXPECT_EQ(console.lines().back(),
              "Warning: limits.csv is missing required columns (needs {'Segment', 'Minimum Volume', "
              "'Minimum Depth'}). No min adjustments applied.");
}

TEST_F(MinimumCsv, BadCsvsFailNamingTheFileAndTheValue)
{
    // Three keys of ten are not numbers, below four fifths, so the keys stay text.
    std::string three_words = "Segment,Minimum Volume,Minimum Depth\nabc,1,1\nxyz,1,1\n,1,1\n";
    for (int s = 11; s < 18; ++s) three_words += std::to_string(s) + ",1,1\n";
    // A file without header, a key that is no whole number, a duplicate key, and text keys; each
    // message must name the file and the given value or key.
    const std::pair<const char*, const char*> cases[] = {
        {"", "no column names"},
        {"Segment,Minimum Volume,Minimum Depth\n3.5,1,1\n", "3.5"},
        {"Segment,Minimum Volume,Minimum Depth\n3,1,1\n4,1,1\n3,2,2\n", "segment 3"},
        {"Segment,Minimum Volume,Minimum Depth\nthree,1,1\n", "'three'"},
        {three_words.c_str(), "'abc'"},
    };
    for (const auto& [text, value] : cases) {
        const std::string path = write(text);
        try {
            specific_volume_depth_adjustment(volume, depth, path);
            ADD_FAILURE() << text;
        } catch (const Error& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("specific_volume_depth.csv"), std::string::npos) << m;
            EXPECT_NE(m.find(value), std::string::npos) << m;
        }
    }
    // Every case threw, and none of them changed the tables.
    expect_values(volume, volumes().values);
}

TEST_F(MinimumCsv, TheFileInTheOutputFolderIsReadWhenPresent)
{
    // With the file absent the result is empty, and a skipping message is printed.
    EXPECT_FALSE(read_minimum_csv(folder.path().string(), "limits.csv"));
    EXPECT_EQ(console.lines().back(), "No limits.csv loaded: skipping minimum volume/depth adjustments.");

    write("Segment,Minimum Volume,Minimum Depth\n5,1000,\n", "limits.csv");
    const std::optional<CsvTable> csv = read_minimum_csv(folder.path().string(), "limits.csv");
    ASSERT_TRUE(csv);
    apply_minimum_csv(volume, depth, *csv, "limits.csv");
    const auto lines = console.lines();
    // One line before the last, because apply_minimum_csv prints its summary after the detection
    // line.
    EXPECT_EQ(lines[lines.size() - 2], "limits.csv detected: applying minimum volume/depth adjustments...");
    // A rule for segment 5 with only a volume: all three of its steps go to 1000.
    expect_values(volume, {50, 150, kNaN, 1000, 1000, 1000, 10, 500, 20});
}

TEST(SegmentKeys, IntegerWhenFourFifthsAreNumbers)
{
    struct Case {
        std::vector<double> values;
        bool integer;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, kNaN, kNaN}, true},  // n = 10 needs 8
        {{1, 2, 3, 4, 5, 6, 7, kNaN, kNaN, kNaN}, false},
        {{1, 2, 3, kNaN}, true},  // n = 4 needs 3
        {{1, 2, kNaN, kNaN}, false},
        {{7}, true},  // n = 1 needs 1
        {{kNaN}, false},
        {{}, false},
    };
    // The keys keep one entry per value, whatever their kind, as the size check shows.
    for (const auto& c : cases) {
        const SegmentKeys keys = normalize_seg_key(c.values, "case");
        EXPECT_EQ(keys.integer, c.integer) << c.values.size();
        EXPECT_EQ(keys.size(), c.values.size());
    }
    const SegmentKeys keys = normalize_seg_key(std::vector<double>{4, kNaN, 2, 3, 1}, "case");
    EXPECT_EQ(keys.integers[0], 4);
    // A NaN among integer keys is an empty entry, not a number.
    EXPECT_FALSE(keys.integers[1].has_value());
    // Both values are numbers, but 2.5 is not whole, so the call throws.
    EXPECT_THROW(normalize_seg_key(std::vector<double>{1, 2.5}, "case"), Error);
}

TEST(SegmentKeys, TextKeysAreTrimmed)
{
    const CsvTable t = parse_csv("Segment\n a \nb\n3\n", "case");
    // Only "3" of three values is a number, so the keys are text, trimmed of blanks, with "3" kept
    // as text.
    const SegmentKeys keys = normalize_seg_key(t.columns[0], "case");
    EXPECT_FALSE(keys.integer);
    EXPECT_EQ(keys.texts, (std::vector<std::string>{"a", "b", "3"}));
}

}  // namespace
}  // namespace vantrel
