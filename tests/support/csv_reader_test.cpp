// The shared CSV reader: fields, names and the kind of each column.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/csv_reader.h"
#include "support/error.h"
#include "tests/temp_folder.h"

namespace vantrel {
namespace {

TEST(CsvReader, InfersOneKindPerColumn)
{
    // Each case lists the fields of one column and the kind the reader must infer for it.
    struct Case {
        const char* values;  // one field per line
        CsvKind kind;
    } cases[] = {
        {"1\n2\n3\n", CsvKind::Integer},
        {"1\n\n3\n", CsvKind::Real},  // a whole-number column with a missing value
        {"1\nNA\n-3\n", CsvKind::Real},
        {"1.5\n2\n", CsvKind::Real},
        {"1e3\n-inf\n", CsvKind::Real},
        {"\n\n", CsvKind::Real},  // nothing present
        {"True\nfalse\n\n", CsvKind::Boolean},
        {"True\n1\n", CsvKind::Text},
        {"2024-01-01\n2024-01-02\n", CsvKind::Text},
        {"3\nabc\n", CsvKind::Text},
    };
    for (const auto& c : cases) {
        // A second column keeps lines with an empty first field from being blank.
        std::string text = "a,b\n";
        // Each newline becomes ",x\n", so "1\n\n3\n" gives the lines "1,x", ",x" and "3,x" under
        // "a,b". The middle line then reads as a missing value, not as a skipped blank line.
        for (const char* p = c.values; *p; ++p) text += *p == '\n' ? std::string(",x\n") : std::string(1, *p);
        const CsvTable t = parse_csv(text, "case");
        ASSERT_EQ(t.columns.size(), 2u);
        // Read together, the cases show the rules: a missing value turns a whole-number column
        // Real, an all-missing column is Real, and a mix of booleans and numbers is Text.
        EXPECT_EQ(t.columns[0].kind(), c.kind) << c.values;
    }
}

TEST(CsvReader, ReadsValuesOfEveryKind)
{
    // One input covers a byte-order mark, CRLF ends, a quoted field with doubled quotes, a blank
    // line, NULL as a missing value and a line shorter than the header.
    const CsvTable t = parse_csv(
        "\xEF\xBB\xBFid,x,flag,name\r\n"
        "1,2.5,True,\"a, \"\"quoted\"\" name\"\r\n"
        "\r\n"
        "2,,false,NULL\r\n"
        "3,1e-3\r\n",
        "case");
    // Three rows, not four: the blank "\r\n" line is skipped and gives no row.
    ASSERT_EQ(t.rows, 3u);
    const CsvColumn& id = t.columns[0];
    EXPECT_EQ(id.name(), "id");  // the byte-order mark is not part of it
    EXPECT_EQ(id.integer(2), 3);
    const CsvColumn& x = *t.find("x");
    EXPECT_EQ(x.number(0), 2.5);
    EXPECT_TRUE(x.is_missing(1));
    EXPECT_EQ(x.number(2), 0.001);  // a short line leaves the rest missing
    const CsvColumn& flag = *t.find("flag");
    EXPECT_TRUE(flag.boolean(0));
    EXPECT_FALSE(flag.boolean(1));
    EXPECT_TRUE(flag.is_missing(2));
    const CsvColumn& name = *t.find("name");
    EXPECT_EQ(name.kind(), CsvKind::Text);
    EXPECT_EQ(name.text(0), "a, \"quoted\" name");
    EXPECT_TRUE(name.is_missing(1));
    // number() on a Text column gives NaN rather than failing.
    EXPECT_TRUE(std::isnan(name.number(0)));
}

std::vector<std::string> column_names(const CsvTable& t)
{
    std::vector<std::string> names;
    for (const auto& c : t.columns) names.push_back(c.name());
    return names;
}

TEST(CsvReader, NamesEmptyAndRepeatedColumns)
{
    const struct Case {
        const char* header;
        std::vector<std::string> names;
    } cases[] = {
        {"a,,a,a", {"a", "Unnamed: 1", "a.1", "a.2"}},
        {"a,a,a.1,a", {"a", "a.1", "a.1.1", "a.2"}},  // a suffixed name already taken is skipped
        {"a.2,a,a,a", {"a.2", "a", "a.1", "a.3"}},
        {"Unnamed: 1,,", {"Unnamed: 1", "Unnamed: 1.1", "Unnamed: 2"}},
    };
    // Traced: in "a,,a,a" the empty field at index 1 becomes "Unnamed: 1" and the repeats get .1
    // and .2. In "a.2,a,a,a" the last "a" skips a.2, which the first column already holds, and
    // gets a.3.
    for (const Case& c : cases) EXPECT_EQ(column_names(parse_csv(std::string(c.header) + "\n", "case")), c.names) << c.header;
}

TEST(CsvReader, AHeaderOfThousandsOfEqualNamesIsRead)
{
    // Such a header once took time growing with the cube of its length.
    const std::size_t n = 20000;
    // Builds a header of 20000 equal names separated by commas.
    std::string header = "x";
    for (std::size_t i = 1; i < n; ++i) header += ",x";
    const std::vector<std::string> names = column_names(parse_csv(header + "\n", "case"));
    ASSERT_EQ(names.size(), n);
    EXPECT_EQ(names[1], "x.1");
    // The last of the 20000 names is x.19999, so the suffixes count up without gaps.
    EXPECT_EQ(names[n - 1], "x." + std::to_string(n - 1));
}

TEST(CsvReader, AHeaderWithoutRowsGivesTextColumns)
{
    // With no data rows there is nothing to infer from, and every column is Text.
    const CsvTable t = parse_csv("Segment,Minimum Volume\n", "case");
    EXPECT_EQ(t.rows, 0u);
    ASSERT_EQ(t.columns.size(), 2u);
    EXPECT_EQ(t.columns[1].kind(), CsvKind::Text);
}

TEST(CsvReader, FailuresNameTheFile)
{
    fixtures::TempFolder folder;
    std::ofstream(folder / "empty.csv").close();
    std::ofstream(folder / "long.csv") << "a,b\n1,2\n1,2,3\n";
    const std::pair<std::string, std::string> cases[] = {
        {folder / "empty.csv", "no column names"},
        {folder / "long.csv", "line 3 has 3 fields"},
        {folder / "absent.csv", "absent.csv"},
        {folder / "folder.csv", "it is a folder"},  // once an attempt to take 2^63 bytes
    };
    // The folder is made under the name read_csv will be given, so that case reads a directory.
    std::filesystem::create_directory(folder / "folder.csv");
    for (const auto& [path, part] : cases) {
        try {
            read_csv(path);
            ADD_FAILURE() << path;
        } catch (const Error& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(path), std::string::npos) << m;
            // Each error must name the file and also the particular reason.
            EXPECT_NE(m.find(part), std::string::npos) << m;
        }
    }
}

TEST(CsvReader, NumbersAreReadWithoutTheLocale)
{
    // Surrounding spaces, a leading plus, a bare leading dot and overflow to HUGE_VAL are
    // accepted. A decimal comma, a doubled sign, nan, an empty field and trailing letters are
    // rejected.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {" 3 ", 3.0}, {"+2.5", 2.5}, {"-1e-2", -0.01}, {".5", 0.5}, {"1e400", HUGE_VAL},
        {"1,5", std::nullopt}, {"--1", std::nullopt}, {"nan", std::nullopt}, {"", std::nullopt}, {"3x", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(csv_number(text), value) << text;
}

}  // namespace
}  // namespace vantrel
