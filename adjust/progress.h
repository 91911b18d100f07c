#pragma once
// The adjustment's console lines: a progress bar redrawn in place and the
// number forms of its messages.
#include <cstddef>
#include <optional>
#include <string>

namespace vantrel::adjust {

// Writes "⏳ <stage>: [<bar>] <percent>%" (30 cells, floor(30 p / 100) of
// them filled), with " | Elapsed: ..." when elapsed_time is given, ended by a
// bare carriage return, then asks for a flush (a refusal changes nothing).
// Only when the line cannot be written is it printed as an ordinary line.
void print_progress(const std::string& stage_name, double progress_percent,
                    std::optional<double> elapsed_time = std::nullopt);

// The progress line without its carriage return.
std::string progress_text(const std::string& stage_name, double progress_percent,
                          std::optional<double> elapsed_time = std::nullopt);

// "60.0s" up to 60 seconds, "2m 5s" (whole minutes, truncated seconds) above.
std::string elapsed_text(double seconds);

// 1234567 as "1,234,567".
std::string thousands_text(std::size_t value);

}  // namespace vantrel::adjust
