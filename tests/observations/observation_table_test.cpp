// The observation CSV as a table: UTF-8 only, failures naming the file and
// line, and the text each value shows in the window's table.
#include <gtest/gtest.h>

#include <fstream>

#include "observations/observation_table.h"
#include "support/error.h"
#include "tests/failure_text.h"
#include "tests/temp_folder.h"

namespace vantrel {
namespace {

using fixtures::failure_text;

TEST(ObservationTable, FindsTheFirstLineThatIsNotUtf8)
{
    const std::pair<std::string, std::size_t> cases[] = {
        {"plain,ascii\n1,2\n", 0},
        {"\xEF\xBB\xBF" "caf\xC3\xA9,\xE2\x82\xAC,\xF0\x9F\x8C\x8A\n", 0},  // BOM, 2-, 3- and 4-byte forms
        {"a\nb\nD\xE9" "bit\n", 3},                                           // Latin-1
        {"\x80\n", 1},                                                      // a lone continuation byte
        {"a\n\xC0\x80\n", 2},                                               // overlong NUL
        {"a\n\xE0\x80\xAF\n", 2},                                           // overlong slash
        {"\xED\xA0\x80\n", 1},                                              // a surrogate
        {"\xF4\x90\x80\x80\n", 1},                                          // past U+10FFFF
        {"ok\n\xE2\x82", 2},                                                // cut short at the end
        {"ok\n\xE2\x82x\n", 2},                                             // cut short by ASCII
        {"\xF5\x80\x80\x80", 1},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(first_line_not_utf8(text), line) << text;
}

TEST(ObservationTable, RefusesWhatItCannotReadNamingFileAndLine)
{
    fixtures::TempFolder folder;
    std::ofstream(folder / "empty.csv").close();
    std::ofstream(folder / "latin1.csv") << "Station_ID,Result\nS1,1\n\"D\xE9" "bit\",2\n";
    std::ofstream(folder / "long.csv") << "a,b\r\n1,2\r\n\"x\ny\",2,3\r\n";
    const std::pair<std::string, std::string> cases[] = {
        {folder / "empty.csv", "no column names"},
        {folder / "latin1.csv", "line 3 is not UTF-8 text"},
        {folder / "long.csv", "line 3 has 3 fields"},
        {folder / "absent.csv", "Cannot open"},
    };
    for (const auto& [path, part] : cases) {
        const std::string message = failure_text([&] { read_observations(path); });
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

// Every value of every row as the window shows it.
std::vector<std::vector<std::string>> shown(const ObservationTable& table)
{
    const bool whole_as_real = shows_whole_numbers_as_reals(table);
    std::vector<std::vector<std::string>> rows(table.rows);
    for (std::size_t r = 0; r < table.rows; ++r)
        for (const CsvColumn& column : table.columns) rows[r].push_back(shown_value(column, r, whole_as_real));
    return rows;
}

TEST(ObservationTable, ShowsEachValueAsItsKindReads)
{
    struct Case {
        const char* csv;
        std::vector<std::vector<std::string>> rows;
    } cases[] = {
        // Mixed kinds: whole numbers stay whole; text exactly as written.
        {"id,x,flag,name,when\n"
         "1,2.5,True, a  b ,2024-01-01 00:00\n"
         "-2,,false,NA,\n",
         {{"1", "2.5", "True", " a  b ", "2024-01-01 00:00"}, {"-2", "nan", "False", "nan", "nan"}}},
        // Every column numeric and one real: whole numbers show as reals.
        {"a,b\n5,1.5\n6,\n", {{"5.0", "1.5"}, {"6.0", "nan"}}},
        {"a,b\n5,1e20\n-7,0.0001\n", {{"5.0", "1e+20"}, {"-7.0", "0.0001"}}},
        // Whole numbers only, or beside true/false: no reals.
        {"a,b\n5,7\n", {{"5", "7"}}},
        {"a,b,c\n5,True,0.5\n", {{"5", "True", "0.5"}}},
        {"a,b\n1,\n2,\n", {{"1.0", "nan"}, {"2.0", "nan"}}},  // an all-missing column holds reals
    };
    for (const Case& c : cases) EXPECT_EQ(shown(parse_observations(c.csv, "case")), c.rows) << c.csv;
}

TEST(ObservationTable, AHeaderOnlyFileIsATableWithoutRows)
{
    const ObservationTable table = parse_observations("Station_ID,Date_Time,PCode,Result\r\n", "case");
    EXPECT_EQ(table.rows, 0u);
    ASSERT_EQ(table.columns.size(), 4u);
    EXPECT_EQ(table.columns[3].name(), "Result");
    EXPECT_FALSE(shows_whole_numbers_as_reals(table));
}

}  // namespace
}  // namespace vantrel
