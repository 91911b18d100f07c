// The command line's progress line on a terminal: its text, and that console
// lines written to the same terminal never share a line with it.
#include "cli/terminal_progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vantrel::cli {
namespace {

TEST(ProgressLine, TextCountsAndWidth)
{
    const struct {
        Progress progress;
        std::size_t width;
        std::string line;
    } cases[] = {
        {{"Adjusting Flow", 0, 0}, 80, "Adjusting Flow..."},
        {{"Adjusting Flow", 3, 12}, 80, "Adjusting Flow: 25% (3 of 12)"},
        {{"Filtering Flow", 999, 1000}, 80, "Filtering Flow: 99% (999 of 1000)"},
        {{"Filtering Flow", 5, 4}, 80, "Filtering Flow: 100% (4 of 4)"},
        // Cut short of the last column so it never wraps, whole characters only.
        {{"Adjusting Flow", 3, 12}, 10, "Adjusting"},
        {{"D\xC3\xA9" "bit", 0, 0}, 3, "D"},
        {{"D\xC3\xA9" "bit", 0, 0}, 4, "D\xC3\xA9"},
        {{"Adjusting Flow", 3, 12}, 0, "Adjusting Flow: 25% (3 of 12)"},
    };
    for (const auto& k : cases) EXPECT_EQ(progress_line(k.progress, k.width), k.line) << k.progress.stage << " " << k.width;
}

// What a terminal shows for the bytes written: carriage return, erase to the
// end of the line, cursor up and line feed are followed; everything else is
// printed.
std::vector<std::string> screen(const std::string& bytes)
{
    std::vector<std::string> lines(1);
    std::size_t row = 0, column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string& line = lines[row];
        if (bytes[i] == '\r') {
            column = 0;
        } else if (bytes[i] == '\n') {
            if (++row == lines.size()) lines.emplace_back();
            column = 0;
        } else if (bytes.compare(i, 3, "\033[A") == 0) {
            if (row > 0) --row;
            i += 2;
        } else if (bytes.compare(i, 3, "\033[K") == 0) {
            line.resize(std::min(line.size(), column));
            i += 2;
        } else {
            if (column < line.size())
                line[column] = bytes[i];
            else
                line += bytes[i];
            ++column;
        }
    }
    return lines;
}

std::string contents(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string out;
    for (int c; (c = std::fgetc(file)) != EOF;) out += static_cast<char>(c);
    return out;
}

TEST(TerminalProgress, ConsoleLinesNeverShareTheProgressLine)
{
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    {
        TerminalProgress progress(terminal, terminal, 80);
        progress.report({"Reading HEC-RAS 2D Ouput", 0, 0});
        progress.write("Processing 25 time steps and 308 cells\n");
        progress.write("Aligning WASP");
        progress.write(" Segments to HEC-RAS Cells\n");
        progress.report({"Adjusting Flow", 1, 4});
        progress.write("x\n");
        progress.report({"Adjusting Flow", 4, 4});
    }
    EXPECT_EQ(screen(contents(terminal)),
              (std::vector<std::string>{"Processing 25 time steps and 308 cells", "Aligning WASP Segments to HEC-RAS Cells",
                                        "x", ""}));
    std::fclose(terminal);
}

// Lines drawn in place with a carriage return (the adjustment's bars): each
// overwrites the one before whole, the last stays when a line feed ends it,
// and the progress line never writes over them.
TEST(TerminalProgress, LinesDrawnInPlaceKeepTheirOwnLine)
{
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    {
        TerminalProgress progress(terminal, terminal, 80);
        progress.report({"Adjusting Flow", 0, 0});
        progress.write("Adjusting Flow\n");
        progress.write("Bar: [##] 95.0% | Elapsed: 0.1s\r");
        progress.report({"Adjusting Flow", 95, 100});
        progress.write("Done: [###] 100.0%\r");
        progress.report({"Adjusting Flow", 100, 100});
        progress.write("\n");
        progress.write("Completed\n");
        progress.write("Again: 5.0%\r");
        progress.write("Next line\n");
    }
    EXPECT_EQ(screen(contents(terminal)),
              (std::vector<std::string>{"Adjusting Flow", "Done: [###] 100.0%", "Completed", "Next line", ""}));
    std::fclose(terminal);
}

}  // namespace
}  // namespace vantrel::cli
