/*
 * Formats the adjustment's console output: thousands-separated counts, elapsed times, and a
 * 30-cell progress bar line. print_progress ends that line with a carriage return, so the next
 * call overwrites it.
 */
#include "adjust/progress.h"

#include <charconv>
#include <cmath>
#include <exception>

#include "support/console.h"
#include "support/number_text.h"

namespace vantrel::adjust {

namespace {

constexpr int kCells = 30;

}  // namespace

std::string thousands_text(std::size_t value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before digit i when the digits left from i are a multiple of three: 1234567
        // gets commas before index 1 (6 left) and index 4 (3 left).
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string elapsed_text(double seconds)
{
    if (seconds <= 60.0) return fixed_text(seconds, 1) + "s";
    const double minutes = std::floor(seconds / 60.0);
    // For example, 125.7 s gives floor 2 minutes and fmod 5.7 truncated to 5, so "2m 5s".
    const double rest = std::trunc(std::fmod(seconds, 60.0));
    return fixed_text(minutes, 0) + "m " + fixed_text(rest, 0) + "s";
}

std::string progress_text(const std::string& stage_name, double progress_percent, std::optional<double> elapsed_time)
{
    const double cells = std::floor(kCells * progress_percent / 100.0);
    // Percentages outside 0..100 are clamped to 0 or 30 cells; 50% gives floor(15) = 15 filled
    // cells.
    const int filled = cells < 0 ? 0 : cells > kCells ? kCells : static_cast<int>(cells);
    std::string bar;
    for (int i = 0; i < kCells; ++i) bar += i < filled ? "█" : "░";
    std::string line = "⏳ " + stage_name + ": [" + bar + "] " + fixed_text(progress_percent, 1) + "%";
    if (elapsed_time) line += " | Elapsed: " + elapsed_text(*elapsed_time);
    return line;
}

void print_progress(const std::string& stage_name, double progress_percent, std::optional<double> elapsed_time)
{
    const std::string line = progress_text(stage_name, progress_percent, elapsed_time);
    try {
        // If the write throws, the line is printed whole instead and no flush is asked for.
        console_write(line + "\r");
    } catch (const std::exception&) {
        console_print(line);
        return;
    }
    console_flush();  // the log pane refuses; the line stands as written
}

}  // namespace vantrel::adjust
