// The project file without the window: which lines are restored in which
// order, where a restore stops and what it says, relative paths, and what
// Save writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "settings/project_file.h"
#include "support/number_text.h"
#include "tests/temp_folder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// The 18 lines of a saved project, line n at index n - 1.
std::vector<std::string> full_lines()
{
    return {"/data/cells.shp", "/data/grid.shp", "/data/run.p01.hdf", "/data/out", "English", "0.2", "15.5", "2",
            "0", "2", "Bay", "300.0", "2021,3,4,6,30,0", "0.3", "12", "0.5", "0", "4"};
}

// Replaces the 1-based line `line` of the full file, then resizes to `count`. A count below 18
// drops the tail, so with_line(1, "/data/cells.shp", 12) is just the first 12 lines unchanged. A
// count above 18 would pad with empty lines. A `line` of 0 or above 18 indexes outside the vector.
std::vector<std::string> with_line(std::size_t line, const std::string& text, std::size_t count = 18)
{
    auto lines = full_lines();
    lines[line - 1] = text;
    lines.resize(count);
    return lines;
}

TEST(ProjectFile, FullFileRestoresEveryReadLine)
{
    // Every path here is absolute, so the folder "/elsewhere" is joined to none of them. In each
    // EXPECT_EQ below, an optional holding its value compares equal to the plain value.
    const ProjectFile p = parse_project_lines(full_lines(), "/elsewhere");
    EXPECT_FALSE(p.stop);
    EXPECT_EQ(p.line_count, 18u);
    EXPECT_EQ(p.cells_shapefile, "/data/cells.shp");
    EXPECT_EQ(p.wasp_grid, "/data/grid.shp");
    EXPECT_EQ(p.plan, "/data/run.p01.hdf");
    EXPECT_EQ(p.output_folder, "/data/out");
    EXPECT_EQ(p.unit, "English");
    EXPECT_EQ(p.minimum_depth, 0.2);
    EXPECT_EQ(p.minimum_volume, 15.5);
    EXPECT_EQ(p.layers, "2");
    EXPECT_EQ(p.sediment_depth, 0.3);
    EXPECT_EQ(p.hydrodynamic_name, "Bay");
    EXPECT_EQ(p.time_step, 300.0);
    EXPECT_EQ(p.filter_on, true);
    EXPECT_EQ(p.sampling_rate, "12");
    EXPECT_EQ(p.cutoff, "0.5");
    EXPECT_EQ(p.adjust_flows, false);
    EXPECT_EQ(p.aggregation_multiplier, "4");
}

// How far a restore gets: the last value restored, the first one not, and
// the message of the stop.
TEST(ProjectFile, RestoreStopsAtTheFirstUnusableLine)
{
    const struct {
        const char* what;
        std::vector<std::string> lines;
        int stop_line;
        std::string message;
    } cases[] = {
        {"no lines", {}, 0, "the file has 0 lines; a project file has 18, at least 12"},
        {"11 lines", with_line(1, "/data/cells.shp", 11), 0, "the file has 11 lines; a project file has 18, at least 12"},
        {"12 lines", with_line(1, "/data/cells.shp", 12), 14,
         "line 14, the sediment layer depth, is missing: the file has 12 lines"},
        {"13 lines", with_line(1, "/data/cells.shp", 13), 14,
         "line 14, the sediment layer depth, is missing: the file has 13 lines"},
        {"minimum depth", with_line(6, "abc"), 6, "line 6, the minimum depth, holds no number: 'abc'"},
        {"minimum volume", with_line(7, ""), 7, "line 7, the minimum volume, holds no number: ''"},
        {"sediment depth", with_line(14, "0,3"), 14, "line 14, the sediment layer depth, holds no number: '0,3'"},
        {"time step", with_line(12, "300 s"), 12, "line 12, the output time step, holds no number: '300 s'"},
        {"unit in lower case", with_line(5, "english"), 5, "line 5, the unit, is not Standard or English: 'english'"},
        {"unit of another system", with_line(5, "Metric"), 5, "line 5, the unit, is not Standard or English: 'Metric'"},
        {"no unit", with_line(5, ""), 5, "line 5, the unit, is not Standard or English: ''"},
        {"three layers", with_line(8, "3"), 8, "line 8, the number of layers, is not 1 or 2: '3'"},
        {"layers as a real", with_line(8, "1.0"), 8, "line 8, the number of layers, is not 1 or 2: '1.0'"},
        {"a line over 64 KiB", with_line(11, std::string(kMaxProjectLineBytes + 1, 'x')), 11,
         "line 11, the hydrodynamic input name, holds 65537 bytes, more than the 64 KiB a line may hold"},
        {"a long line in a short file", with_line(2, std::string(kMaxProjectLineBytes + 1, 'x'), 3), 2,
         "line 2, the WASP grid shapefile, holds 65537 bytes, more than the 64 KiB a line may hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty folder is enough here: every path in these lines is absolute, or the stop comes
        // before any path.
        const ProjectFile p = parse_project_lines(c.lines, "");
        ASSERT_TRUE(p.stop);
        EXPECT_EQ(p.stop->line, c.stop_line);
        EXPECT_EQ(p.stop->message, c.message);
    }

    // What each stop keeps: everything restored before it, nothing after.
    const ProjectFile twelve = parse_project_lines(with_line(1, "/data/cells.shp", 12), "");
    EXPECT_EQ(twelve.layers, "2");  // line 8, the last before line 14
    EXPECT_FALSE(twelve.sediment_depth);
    EXPECT_FALSE(twelve.hydrodynamic_name);
    EXPECT_FALSE(twelve.filter_on);

    const ProjectFile depth = parse_project_lines(with_line(6, "abc"), "");
    EXPECT_EQ(depth.unit, "English");
    EXPECT_FALSE(depth.minimum_depth);
    EXPECT_FALSE(depth.minimum_volume);
    EXPECT_FALSE(depth.layers);

    // Line 12 is restored after lines 14 and 11, before the filter line.
    const ProjectFile step = parse_project_lines(with_line(12, "300 s"), "");
    EXPECT_EQ(step.sediment_depth, 0.3);
    EXPECT_EQ(step.hydrodynamic_name, "Bay");
    EXPECT_FALSE(step.time_step);
    EXPECT_FALSE(step.filter_on);
    EXPECT_FALSE(step.adjust_flows);

    const ProjectFile none = parse_project_lines({"a", "b"}, "");
    EXPECT_FALSE(none.cells_shapefile);

    // Lines 5 and 8 stop before what follows them is restored.
    const ProjectFile unit = parse_project_lines(with_line(5, "english"), "");
    EXPECT_EQ(unit.output_folder, "/data/out");
    EXPECT_FALSE(unit.unit);
    EXPECT_FALSE(unit.minimum_depth);
    const ProjectFile layers = parse_project_lines(with_line(8, "3"), "");
    EXPECT_EQ(layers.minimum_volume, 15.5);
    EXPECT_FALSE(layers.layers);
    EXPECT_FALSE(layers.sediment_depth);

    // A line too long stops the restore before any value.
    const ProjectFile long_line = parse_project_lines(with_line(17, std::string(kMaxProjectLineBytes + 1, ' ')), "");
    EXPECT_FALSE(long_line.cells_shapefile);
}

TEST(ProjectFile, UnitAndLayerLinesAreTrimmedWords)
{
    const struct {
        std::size_t line;
        std::string text;
        std::string restored;
    } cases[] = {
        {5, "English ", "English"}, {5, " Standard\t", "Standard"}, {5, "Standard", "Standard"},
        {8, " 1 ", "1"},            {8, "2", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        const ProjectFile p = parse_project_lines(with_line(c.line, c.text), "");
        ASSERT_FALSE(p.stop) << p.stop->message;
        EXPECT_EQ(c.line == 5 ? p.unit : p.layers, c.restored);
    }
    // The longest line allowed is kept whole.
    const std::string longest(kMaxProjectLineBytes, 'x');
    EXPECT_EQ(parse_project_lines(with_line(11, longest), "").hydrodynamic_name, longest);
}

TEST(ProjectFile, OnlyLines17And18AreTrimmed)
{
    const struct {
        std::size_t line;
        std::string text;
        std::optional<bool> filter_on;
        std::optional<bool> adjust_flows;
    } cases[] = {
        {10, "2", true, false},      {10, " 2", false, false},   {10, "2 ", false, false},
        {10, "1", false, false},     {10, "0", false, false},    {17, " true ", true, true},
        {17, "True", true, true},    {17, "checked", true, true}, {17, "1", true, true},
        {17, "2", true, true},       {17, "TRUE", true, false},  {17, "yes", true, false},
        {17, "0", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ": '" + c.text + "'");
        const ProjectFile p = parse_project_lines(with_line(c.line, c.text), "");
        EXPECT_FALSE(p.stop);
        EXPECT_EQ(p.filter_on, c.filter_on);
        EXPECT_EQ(p.adjust_flows, c.adjust_flows);
        // Lines 15 and 16 count only with the filter on.
        EXPECT_EQ(p.sampling_rate.has_value(), *c.filter_on);
        EXPECT_EQ(p.cutoff.has_value(), *c.filter_on);
    }
    // Untrimmed, as the fields receive them.
    const ProjectFile padded = parse_project_lines(with_line(15, " 12 "), "");
    EXPECT_EQ(padded.sampling_rate, " 12 ");
}

TEST(ProjectFile, ShortFilesLeaveTheSwitchAndTheMultiplier)
{
    const ProjectFile sixteen = parse_project_lines(with_line(1, "/data/cells.shp", 16), "");
    EXPECT_FALSE(sixteen.stop);
    EXPECT_FALSE(sixteen.adjust_flows);
    EXPECT_FALSE(sixteen.aggregation_multiplier);
    const ProjectFile seventeen = parse_project_lines(with_line(17, "2", 17), "");
    EXPECT_EQ(seventeen.adjust_flows, true);
    EXPECT_FALSE(seventeen.aggregation_multiplier);
    // A filter line of "2" without its two values: the filter is on, its fields stay.
    const ProjectFile fourteen = parse_project_lines(with_line(10, "2", 14), "");
    EXPECT_FALSE(fourteen.stop);
    EXPECT_EQ(fourteen.filter_on, true);
    EXPECT_FALSE(fourteen.sampling_rate);
}

TEST(ProjectFile, MultiplierLineIsCutToAWholeNumber)
{
    const struct {
        std::string text;
        std::optional<std::string> field;  // the text the field receives
        int multiplier;                    // what the setting becomes from 5
    } cases[] = {
        {"2.9", "2", 2},  {"-3", "-3", 1},     {" 4 ", "4", 4},   {"-0.5", "0", 1}, {"abc", std::nullopt, 5},
        {"", std::nullopt, 5}, {"nan", std::nullopt, 5}, {"inf", std::nullopt, 5},
        {"1e30", "9000000000000000000", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ProjectFile p = parse_project_lines(with_line(18, c.text), "");
        EXPECT_FALSE(p.stop);
        EXPECT_EQ(p.aggregation_multiplier, c.field);
        RunSettings settings;
        // Starting the setting at 5, a value no case produces from its own line, shows whether
        // applying changed it.
        settings.aggregation_multiplier = 5;
        apply_project_settings(p, settings);
        EXPECT_EQ(settings.aggregation_multiplier, c.multiplier);
    }
}

TEST(ProjectFile, LinesSplitAtEveryLineBreak)
{
    // Each of "\n", "\r\n" and a lone "\r" ends a line. "a\r\n\rb" is three lines because "\r\n"
    // is one break and the "\r" after it is another. A break at the very end adds no empty line,
    // so "" gives no lines and "\n" gives one empty line. Spaces inside a line are kept.
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nb\n", {"a", "b"}},        {"a\r\nb\r\n", {"a", "b"}}, {"a\rb\r", {"a", "b"}},
        {"a\r\n\rb", {"a", "", "b"}}, {"a\n\nb", {"a", "", "b"}}, {"", {}},
        {"\n", {""}},                  {" a \n", {" a "}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_project_lines(c.text), c.lines) << c.text;
}

TEST(ProjectFile, RelativePathsStartAtTheProjectFilesFolder)
{
    auto lines = full_lines();
    lines[0] = "cells.shp";
    lines[1] = "../grids/grid.shp";
    lines[2] = "/abs/run.p01.hdf";
    lines[3] = "";
    // Relative lines are joined to "/projects/bay" and normalised, so "../grids/grid.shp" climbs
    // to "/projects/grids". An absolute line stays as it is, and the empty output line stays empty
    // instead of becoming the folder.
    const ProjectFile p = parse_project_lines(lines, "/projects/bay");
    EXPECT_EQ(p.cells_shapefile, "/projects/bay/cells.shp");
    EXPECT_EQ(p.wasp_grid, "/projects/grids/grid.shp");
    EXPECT_EQ(p.plan, "/abs/run.p01.hdf");
    EXPECT_EQ(p.output_folder, "");

    fixtures::TempFolder folder;
    std::ofstream(folder / "p.txt", std::ios::binary) << "cells.shp\r\ngrid.shp\r\nrun.p01.hdf\r\nout\r\n";
    const ProjectFile read = read_project_file(folder / "p.txt");
    EXPECT_EQ(read.line_count, 4u);
    ASSERT_TRUE(read.stop);
    EXPECT_EQ(read.stop->line, 0);

    const ProjectFile missing = read_project_file(folder / "absent.txt");
    ASSERT_TRUE(missing.stop);
    EXPECT_EQ(missing.stop->message, "cannot read the project file");

    std::filesystem::create_directory(folder / "folder.txt");
    const ProjectFile folder_file = read_project_file(folder / "folder.txt");
    ASSERT_TRUE(folder_file.stop);
    EXPECT_EQ(folder_file.stop->line, 0);
    EXPECT_EQ(folder_file.stop->message, "cannot read the project file: it is a folder");
}

// A file too large is refused without being read whole: by its size where
// the folder tells it, by a capped read where it does not.
TEST(ProjectFile, ALargeFileIsRefusedUnread)
{
    fixtures::TempFolder folder;
    const std::string too_large = "cannot read the project file: it is larger than 1 MiB, far more than 18 lines of settings";
    const fs::path huge = folder / "huge.txt";
    std::ofstream(huge, std::ios::binary) << "a";
    fs::resize_file(huge, std::uintmax_t(1) << 30);  // sparse: takes no disk
    // This file is one byte over the limit and holds only line breaks, so its refusal comes from
    // its size and not from any line.
    const fs::path over = folder / "over.txt";
    std::ofstream(over, std::ios::binary) << std::string(kMaxProjectFileBytes + 1, '\n');
    // /dev/zero reports no size and never ends, so only a read capped at the limit can refuse it;
    // reading it whole, this loop would not finish.
    for (const fs::path& path : {huge, over, fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        const ProjectFile p = read_project_file(path.string());
        ASSERT_TRUE(p.stop);
        EXPECT_EQ(p.stop->line, 0);
        EXPECT_EQ(p.stop->message, too_large);
    }

    // 1 MiB exactly is read: 18 lines and blank ones after them.
    const fs::path full = folder / "full.txt";
    {
        std::string text;
        for (const std::string& line : full_lines()) text += line + "\n";
        text.resize(kMaxProjectFileBytes, '\n');
        std::ofstream(full, std::ios::binary) << text;
    }
    const ProjectFile p = read_project_file(full.string());
    EXPECT_FALSE(p.stop);
    EXPECT_EQ(p.aggregation_multiplier, "4");
}

TEST(ProjectFile, ApplyingGivesTheFieldsRules)
{
    RunSettings s;
    s.wasp_layers = 2;
    auto lines = full_lines();
    lines[7] = " 1 ";  // trimmed to a layer count
    lines[14] = "7.9"; // the sampling rate field cuts a real
    apply_project_settings(parse_project_lines(lines, ""), s);
    EXPECT_EQ(s.output_folder, "/data/out");
    EXPECT_EQ(s.unit, "English");
    EXPECT_EQ(s.minimum_depth, SettingNumber::real(0.2));
    EXPECT_EQ(s.minimum_volume, SettingNumber::real(15.5));
    EXPECT_EQ(s.wasp_layers, 1);
    EXPECT_EQ(s.sediment_initial_depth, SettingNumber::real(0.3));
    EXPECT_EQ(s.hydrodynamic_name, "Bay");
    // The time step stays as its line text "300.0" rather than a number, and Save writes that text
    // back unchanged.
    EXPECT_EQ(s.time_step_text, "300.0");
    EXPECT_EQ(s.filter_option, FilterOption::On);
    EXPECT_EQ(s.sampling_rate, 7);
    EXPECT_EQ(s.cutoff, SettingNumber::real(0.5));
    EXPECT_EQ(s.aggregation_multiplier, 4);
    // Start date-time and segment flag are never read.
    EXPECT_FALSE(s.start);
}

TEST(ProjectFile, SaveWritesEighteenLinesInNumberText)
{
    RunSettings s;
    s.output_folder = "/data/out";
    s.time_step_text = "600.0";
    s.start = StartDateTime{2021, 3, 4, 6, 30, 0};
    s.minimum_depth = SettingNumber::whole_zero();  // an emptied field
    s.filter_option = FilterOption::OffAtStart;
    ProjectSaveValues v{"/data/cells.shp", "/data/grid.shp", "/data/run.p01.hdf", true, 3};
    const auto lines = project_file_lines(v, s);
    ASSERT_TRUE(lines);
    const std::vector<std::string> expected = {
        "/data/cells.shp", "/data/grid.shp", "/data/run.p01.hdf", "/data/out", "Standard", "0", "0.0", "1", "0",
        "1", "Hydrodynamic", "600.0", "2021,3,4,6,30,0", "0.1", "10", "0.8", "2", "3"};
    EXPECT_EQ(*lines, expected);

    // Read back, every read line gives the same settings.
    RunSettings back;
    apply_project_settings(parse_project_lines(*lines, ""), back);
    EXPECT_EQ(back.minimum_depth, SettingNumber::real(0.0));  // "0" reads as a real zero
    EXPECT_EQ(back.minimum_volume, s.minimum_volume);
    EXPECT_EQ(back.time_step_text, s.time_step_text);
    EXPECT_EQ(back.filter_option, FilterOption::Off);  // 1 was off; off reads back as 0
    EXPECT_EQ(back.aggregation_multiplier, 3);
}

TEST(ProjectFile, SaveWritesNothingWhileAValueIsUnset)
{
    // base sets the three RunSettings values that the loop unsets. Unsetting any one of the six
    // values alone makes project_file_lines return no lines.
    const auto base = [] {
        RunSettings s;
        s.output_folder = "/data/out";
        s.time_step_text = "600.0";
        s.start = StartDateTime{2021, 3, 4, 6, 30, 0};
        return s;
    };
    const ProjectSaveValues all{"/c.shp", "/g.shp", "/p.hdf", true, 1};
    ASSERT_TRUE(project_file_lines(all, base()));
    for (int unset = 0; unset < 6; ++unset) {
        SCOPED_TRACE(unset);
        ProjectSaveValues v = all;
        RunSettings s = base();
        switch (unset) {
        case 0: v.cells_shapefile.reset(); break;
        case 1: v.wasp_grid.reset(); break;
        case 2: v.plan.reset(); break;
        case 3: s.output_folder.reset(); break;
        case 4: s.time_step_text.reset(); break;
        case 5: s.start.reset(); break;
        }
        EXPECT_FALSE(project_file_lines(v, s));
    }
}

// The named lines after the 18: written after them, read back, each kind
// optional; an unknown name is a warning naming the line, a known one with a
// value it cannot use stops the restore there.
TEST(ProjectFile, NamedLinesFollowTheEighteenAndReadBack)
{
    RunSettings s;
    s.output_folder = "/data/out";
    s.time_step_text = "600.0";
    s.start = StartDateTime{2021, 3, 4, 6, 30, 0};
    s.outlet = {" Outlet A ", "Downstream=2"};
    s.from = StartDateTime{2021, 3, 4, 8, 0, 0};
    s.to = StartDateTime{2021, 3, 5, 0, 0, 30};
    ProjectSaveValues v{"/data/cells.shp", "/data/grid.shp", "/data/run.p01.hdf", true, 1};
    v.areas = {"Perimeter 1", "Perimeter 2"};
    v.minimum_csv = "limits.csv";
    v.rain_flows = true;
    // Named lines follow the 18 in a fixed order (each outlet, each area, MinimumCsv, RainFlows,
    // From, To), giving 26 lines here. Outlet values are written untouched, spaces included.
    // "Outlet=Downstream=2" reads back as "Downstream=2", so the name ends at the first "=".
    // RainFlows true is written "1", and the times as YYYY-MM-DD HH:MM:SS.
    const auto lines = project_file_lines(v, s);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 26u);
    const std::vector<std::string> named(lines->begin() + 18, lines->end());
    const std::vector<std::string> expected = {"Outlet= Outlet A ",       "Outlet=Downstream=2",
                                               "Area=Perimeter 1",        "Area=Perimeter 2",
                                               "MinimumCsv=limits.csv",   "RainFlows=1",
                                               "From=2021-03-04 08:00:00", "To=2021-03-05 00:00:30"};
    EXPECT_EQ(named, expected);
    // The 18 lines are those of a file without named lines.
    RunSettings plain = s;
    plain.outlet.clear();
    plain.from.reset();
    plain.to.reset();
    const auto eighteen = project_file_lines({"/data/cells.shp", "/data/grid.shp", "/data/run.p01.hdf", true, 1}, plain);
    ASSERT_TRUE(eighteen);
    EXPECT_EQ(*eighteen, std::vector<std::string>(lines->begin(), lines->begin() + 18));

    // Parsing restores each named value unchanged, including the outlet's spaces, and gives no
    // warnings.
    const ProjectFile p = parse_project_lines(*lines, "");
    ASSERT_FALSE(p.stop) << p.stop->message;
    EXPECT_EQ(p.outlets, s.outlet);
    EXPECT_EQ(p.areas, v.areas);
    EXPECT_EQ(p.minimum_csv, "limits.csv");
    EXPECT_EQ(p.rain_flows, true);
    EXPECT_EQ(p.from, s.from);
    EXPECT_EQ(p.to, s.to);
    EXPECT_TRUE(p.warnings.empty());
    RunSettings back;
    apply_project_settings(p, back);
    // Applying copies the csv name and both window times into the settings.
    EXPECT_EQ(back.minimum_csv_file_name, "limits.csv");
    EXPECT_EQ(back.from, s.from);
    EXPECT_EQ(back.to, s.to);

    // A file of the previous version: no named line, nothing of theirs set.
    const ProjectFile old = parse_project_lines(full_lines(), "");
    EXPECT_FALSE(old.stop);
    EXPECT_TRUE(old.outlets.empty() && old.areas.empty() && old.warnings.empty());
    EXPECT_FALSE(old.minimum_csv || old.rain_flows || old.from || old.to);
}

TEST(ProjectFile, NamedLinesOfNoKnownNameWarnAndBadValuesStop)
{
    auto lines = full_lines();
    lines.insert(lines.end(), {"Outlet=Bay", "", "Colour=blue", "just text", "Area=all", "RainFlows=0"});
    const ProjectFile p = parse_project_lines(lines, "");
    ASSERT_FALSE(p.stop) << p.stop->message;
    EXPECT_EQ(p.outlets, std::vector<std::string>{"Bay"});
    EXPECT_EQ(p.areas, std::vector<std::string>{"all"});
    EXPECT_EQ(p.rain_flows, false);
    const std::vector<std::string> warnings = {
        "line 21, 'Colour=blue', is not a setting of this version and is ignored",
        "line 22, 'just text', is not a setting of this version and is ignored"};
    EXPECT_EQ(p.warnings, warnings);

    const struct {
        std::string line;
        std::string message;
    } cases[] = {
        {"From=2021-02-30 00:00:00", "line 19, From, is not a date-time YYYY-MM-DD HH:MM:SS: 'From=2021-02-30 00:00:00'"},
        {"To=4 March 2021", "line 19, To, is not a date-time YYYY-MM-DD HH:MM:SS: 'To=4 March 2021'"},
        {"RainFlows=yes", "line 19, RainFlows, is not 0 or 1: 'RainFlows=yes'"},
        {"MinimumCsv=../limits.csv", "line 19, MinimumCsv, is not a file name in the output folder: 'MinimumCsv=../limits.csv'"},
        {"Area=", "line 19, Area, is not the name of a 2D flow area or \"all\": 'Area='"},
    };
    for (const auto& c : cases) {
        auto bad = full_lines();
        bad.push_back(c.line);
        const ProjectFile q = parse_project_lines(bad, "");
        ASSERT_TRUE(q.stop) << c.line;
        EXPECT_EQ(q.stop->line, 19);
        EXPECT_EQ(q.stop->message, c.message);
    }
}

TEST(ProjectFile, PathsInOrBelowTheProjectFolderAreWrittenRelative)
{
    // A path at or under the folder is normalised and written relative, and the folder itself is
    // written as ".". "/work/projects" starts with the text "/work/project" but is another folder,
    // so folders are compared by component, not by string. A relative path, or an empty folder,
    // leaves the text as it is.
    const struct {
        const char* path;
        const char* written;
    } cases[] = {
        {"/work/project/cells.shp", "cells.shp"},
        {"/work/project/inputs/grid.shp", "inputs/grid.shp"},
        {"/work/project", "."},
        {"/work/project/./out/../out", "out"},
        {"/work/other/plan.hdf", "/work/other/plan.hdf"},
        {"/work/projects/plan.hdf", "/work/projects/plan.hdf"},
        {"relative/plan.hdf", "relative/plan.hdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(portable_path(c.path, "/work/project"), c.written) << c.path;
    EXPECT_EQ(portable_path("/work/project/cells.shp", ""), "/work/project/cells.shp");

    RunSettings s;
    s.output_folder = "/work/project/out";
    s.time_step_text = "600.0";
    s.start = StartDateTime{2021, 3, 4, 6, 30, 0};
    // The grid lies in the parent of the project folder, so it is the only one of the first four
    // lines that stays absolute.
    ProjectSaveValues v{"/work/project/cells.shp", "/work/grid.shp", "/work/project/run.p01.hdf", true, 1};
    v.project_folder = "/work/project";
    const auto lines = project_file_lines(v, s);
    ASSERT_TRUE(lines);
    EXPECT_EQ(std::vector<std::string>(lines->begin(), lines->begin() + 4),
              (std::vector<std::string>{"cells.shp", "/work/grid.shp", "run.p01.hdf", "out"}));
    // Read back from the project's folder, they are where they were.
    const ProjectFile p = parse_project_lines(*lines, "/work/project");
    EXPECT_EQ(p.cells_shapefile, "/work/project/cells.shp");
    EXPECT_EQ(p.output_folder, "/work/project/out");
}

TEST(ProjectFile, WindowTimesAreStrict)
{
    // Seconds are optional and default to 0. Each bad text fails on one point: 2023 has no 29
    // February, months and days need two digits, the time is required, hour 24 and second 60 are
    // out of range, and neither a "T" nor a leading space is accepted.
    EXPECT_EQ(parse_window_time("2021-03-04 06:30"), (StartDateTime{2021, 3, 4, 6, 30, 0}));
    EXPECT_EQ(parse_window_time("2024-02-29 23:59:59"), (StartDateTime{2024, 2, 29, 23, 59, 59}));
    for (const char* bad : {"2023-02-29 00:00", "2021-3-4 06:30", "2021-03-04", "2021-03-04 24:00", "2021-03-04T06:30",
                            "2021-03-04 06:30:60", " 2021-03-04 06:30", "2021-13-01 00:00"})
        EXPECT_FALSE(parse_window_time(bad)) << bad;
}

}  // namespace
}  // namespace vantrel
