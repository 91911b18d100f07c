// Lines read a piece at a time: whatever the piece size, the lines are those
// of the whole text split at its line ends, so a line cut between two reads
// (or its CR and LF cut apart) comes out whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "results/file_lines.h"
#include "support/error.h"
#include "tests/temp_folder.h"

namespace vantrel {
namespace {

struct Line {
    std::string text;
    std::size_t next = 0;  // where the following line starts
    bool operator==(const Line& other) const { return text == other.text && next == other.next; }
};

// The whole text split at LF, one CR before it dropped; no line after a last LF.
std::vector<Line> split_whole(const std::string& text)
{
    std::vector<Line> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = std::min(end + 1, text.size());
        out.push_back({line, at});
    }
    return out;
}

void PrintTo(const Line& line, std::ostream* os) { *os << '"' << line.text << "\" then " << line.next; }

TEST(FileLines, GivesTheLinesOfTheWholeTextWhateverThePieceSize)
{
    const fixtures::TempFolder folder;
    const std::string long_line(700, 'x');
    const std::vector<std::string> texts = {
        "",
        "\n",
        "\n\n",
        "12.5,0.3,0.1",
        "12.5,0.3,0.1\n",
        "1,2\r\n3,4\r\n",
        "1,2\r\n\r\n3,4",
        "a\rb\nc\r",
        long_line + "\n" + long_line + "\r\nend",
    };
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const std::string path = folder / ("text" + std::to_string(t) + ".txt");
        std::ofstream(path, std::ios::binary) << texts[t];
        const std::vector<Line> expected = split_whole(texts[t]);
        for (const std::size_t piece : {1, 2, 3, 7, 64, 256 << 10}) {
            SCOPED_TRACE("text " + std::to_string(t) + ", pieces of " + std::to_string(piece));
            FileLines lines(path, piece);
            EXPECT_EQ(lines.size(), texts[t].size());
            std::vector<Line> got;
            std::string_view line;
            while (lines.next(line)) {
                got.push_back({std::string(line), static_cast<std::size_t>(lines.offset())});
                EXPECT_EQ(lines.number(), got.size());
            }
            EXPECT_EQ(got, expected);
            EXPECT_FALSE(lines.next(line));  // stays at the end
            EXPECT_EQ(lines.number(), expected.size());
        }
    }
}

TEST(FileLines, MissingFileOrFolderIsNamed)
{
    const fixtures::TempFolder folder;
    for (const std::string& path : {folder / "none.txt", folder.path().string()}) {
        try {
            FileLines lines(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open the file " + path);
        }
    }
}

}  // namespace
}  // namespace vantrel
