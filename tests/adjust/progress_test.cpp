// The progress line: its bar, percent and elapsed forms, and how it reaches
// sinks that refuse flushes or cannot take it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "adjust/progress.h"
#include "support/console.h"
#include "support/number_text.h"
#include "tests/captured_console.h"

namespace vantrel::adjust {
namespace {

std::string bar(int filled)
{
    std::string out;
    for (int i = 0; i < 30; ++i) out += i < filled ? "█" : "░";
    return out;
}

TEST(Progress, LineHasBarPercentAndElapsedTime)
{
    struct Case {
        const char* stage;
        double percent;
        std::optional<double> elapsed;
        int filled;
        const char* tail;
    } cases[] = {
        {"Preprocessing", 5, std::nullopt, 1, "5.0%"},
        {"Building sparse A", 10, 0.04, 3, "10.0% | Elapsed: 0.0s"},
        {"Factoring Laplacian", 45, 1.26, 13, "45.0% | Elapsed: 1.3s"},
        {"Solving (batched)", 55 + 40.0 / 3, 60.0, 20, "68.3% | Elapsed: 60.0s"},
        {"Solving (batched)", 95, 125.7, 28, "95.0% | Elapsed: 2m 5s"},
        {"Complete", 100, 3599.99, 30, "100.0% | Elapsed: 59m 59s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progress_text(c.stage, c.percent, c.elapsed),
                  std::string("⏳ ") + c.stage + ": [" + bar(c.filled) + "] " + c.tail);
}

TEST(Progress, NumberForms)
{
    EXPECT_EQ(elapsed_text(60.0), "60.0s");
    EXPECT_EQ(elapsed_text(60.5), "1m 0s");
    EXPECT_EQ(elapsed_text(125.7), "2m 5s");
    EXPECT_EQ(fixed_text(0.125, 2), "0.12");  // an exact tie rounds to even, as printf does
    EXPECT_EQ(fixed_text(3.14159, 2), "3.14");
    const std::pair<std::size_t, const char*> counts[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {15000, "15,000"}, {1234567, "1,234,567"}};
    for (const auto& [n, text] : counts) EXPECT_EQ(thousands_text(n), text);
}

TEST(Progress, EndsWithACarriageReturnEvenWhenTheFlushIsRefused)
{
    fixtures::CapturedConsole console;  // refuses flushes, as the log pane does
    print_progress("Complete", 100, 2.0);
    EXPECT_EQ(console.text(), "⏳ Complete: [" + bar(30) + "] 100.0% | Elapsed: 2.0s\r");
}

// A sink that cannot take a line ending in a bare carriage return.
class NoCarriageReturn : public ConsoleSink {
public:
    NoCarriageReturn() { set_console_sink(this); }
    ~NoCarriageReturn() override { set_console_sink(nullptr); }
    void write(std::string_view text) override
    {
        if (!text.empty() && text.back() == '\r') throw std::runtime_error("no");
        text_ += text;
    }
    bool flush() override { return true; }
    std::string text_;
};

TEST(Progress, AnUnwritableLineIsPrintedOnceAsAnOrdinaryLine)
{
    NoCarriageReturn sink;
    print_progress("Preprocessing", 5);
    EXPECT_EQ(sink.text_, "⏳ Preprocessing: [" + bar(1) + "] 5.0%\n");
}

}  // namespace
}  // namespace vantrel::adjust
