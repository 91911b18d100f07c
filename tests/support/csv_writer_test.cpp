/*
 * Checks the CSV writer's quoting and number text, the UTF-8 repair of text, and the replacement
 * of an earlier file. The writer tests write into gtest's temporary folder, read the bytes back
 * and compare them with lines joined by kLineEnd, so the expected text follows the writer's line
 * end; then they delete the file. The UTF-8 test checks valid_utf8 and is_valid_utf8 against each
 * other.
 */
#include "support/csv_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "support/error.h"
#include "support/utf8_text.h"

namespace vantrel {
namespace {

// Binary mode keeps the line ends exactly as written, so comparing with kLineEnd is exact.
std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CsvQuote, QuotesOnlyWhenNeeded)
{
    // Only a comma, a double quote, LF or CR forces quoting, and quotes inside are doubled; a
    // semicolon and a single quote stay bare.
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
        // 600.0 keeps its ".0", and the float 0.1f is written as "0.1", its shortest text at
        // single precision.
        w.number(3).number(600.0).number(0.1f).end_row();
        // missing() and NaN both give an empty field, so the row reads "4,,".
        w.number(4).missing().number(std::numeric_limits<double>::quiet_NaN()).end_row();
        // Empty text also gives an empty field, which leaves the trailing comma in "x,1e-05,".
        w.text("x").number(1e-05).text("").end_row();
        w.close();
    }
    const std::string nl = kLineEnd;
    EXPECT_EQ(read_all(path), "Segment,0,\"1,2\"" + nl + "3,600.0,0.1" + nl + "4,," + nl + "x,1e-05," + nl);
    std::remove(path.c_str());
}

// Each maximal part that could have begun a character becomes one U+FFFD,
// as Unicode recommends; well-formed text stays byte for byte.
TEST(Utf8Text, IllFormedPartsBecomeOneReplacementEach)
{
    // r is the three-byte UTF-8 form of U+FFFD.
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x8A", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x8A"},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},  // U+FFFF, U+10FFFF
        {"caf\xE9", "caf" + r},                        // Latin-1 under a UTF-8 label
        {"caf\xE9 au lait", "caf" + r + " au lait"},
        {"\x80", r},                                   // a lone continuation byte
        {"\xC0\xAF", r + r},                          // overlong: C0 never starts a character
        {"\xE0\x80\xAF", r + r + r},                 // overlong three bytes
        {"\xED\xA0\x80", r + r + r},                 // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},        // above U+10FFFF
        {"\xF5" "A", r + "A"},
        {"\xE2\x82", r},                              // cut short at the end
        {"\xE2\x82x", r + "x"},                       // cut short by an ASCII byte
        {"\xF0\x9F\x8C", r},
        {"\xC3\xA9\xFF\xC3\xA9", "\xC3\xA9" + r + "\xC3\xA9"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(valid_utf8(in), out);
        // For every case, repair leaves the text unchanged exactly when the check calls it valid,
        // and the repaired text always passes the check.
        EXPECT_EQ(is_valid_utf8(in), in == out);
        EXPECT_TRUE(is_valid_utf8(valid_utf8(in)));
    }
}

TEST(CsvWriter, TextIsWrittenAsUtf8)
{
    const std::string path = ::testing::TempDir() + "csv_writer_utf8.csv";
    {
        CsvWriter w(path);
        w.header({"Name", "Note"});
        // The Latin-1 byte E9 in "Caf\xE9" becomes U+FFFD, and the comma still forces quotes. The
        // already valid "été" is written unchanged.
        w.text("Caf\xE9, north").text("\xC3\xA9t\xC3\xA9").end_row();
        w.close();
    }
    const std::string nl = kLineEnd;
    EXPECT_EQ(read_all(path), "Name,Note" + nl + "\"Caf\xEF\xBF\xBD, north\",\xC3\xA9t\xC3\xA9" + nl);
    std::remove(path.c_str());
}

TEST(CsvWriter, ReplacesAnEarlierFileAndNamesAnUnwritablePath)
{
    const std::string path = ::testing::TempDir() + "csv_writer_replace.csv";
    {
        std::ofstream old(path);
        // The earlier content is longer than the new file, so any of its bytes left behind would
        // show after "A".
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
        // The constructor fails because the folder does not exist, and its message must contain
        // the path.
        CsvWriter w("/nonexistent-folder/out.csv");
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/out.csv"), std::string::npos);
    }
}

}  // namespace
}  // namespace vantrel
