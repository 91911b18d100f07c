#include "support/csv_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "support/error.h"

namespace vantrel {
namespace {

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CsvQuote, QuotesOnlyWhenNeeded)
{
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"semi;colon 'x'", "semi;colon 'x'"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(csv_quote(in), out) << in;
}

TEST(CsvWriter, WritesHeaderRowsNumbersAndMissingValues)
{
    const std::string path = ::testing::TempDir() + "csv_writer_test.csv";
    {
        CsvWriter w(path);
        w.header({"Segment", "0", "1,2"});
        w.number(3).number(600.0).number(0.1f).end_row();
        w.number(4).missing().number(std::numeric_limits<double>::quiet_NaN()).end_row();
        w.text("x").number(1e-05).text("").end_row();
        w.close();
    }
    const std::string nl = kLineEnd;
    EXPECT_EQ(read_all(path), "Segment,0,\"1,2\"" + nl + "3,600.0,0.1" + nl + "4,," + nl + "x,1e-05," + nl);
    std::remove(path.c_str());
}

TEST(CsvWriter, ReplacesAnEarlierFileAndNamesAnUnwritablePath)
{
    const std::string path = ::testing::TempDir() + "csv_writer_replace.csv";
    {
        std::ofstream old(path);
        old << "a much longer earlier content that must disappear\n";
    }
    {
        CsvWriter w(path);
        w.header({"A"});
        w.close();
    }
    EXPECT_EQ(read_all(path), std::string("A") + kLineEnd);
    std::remove(path.c_str());

    try {
        CsvWriter w("/nonexistent-folder/out.csv");
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/out.csv"), std::string::npos);
    }
}

}  // namespace
}  // namespace vantrel
