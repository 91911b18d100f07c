/*
 * Keeps one progress line at the bottom of a terminal and routes console text around it, with one
 * mutex over each report, write and flush. progress_line formats and trims the text, report
 * throttles redraws, and write wipes the line, prints the console text, then redraws the line.
 * ProgressOnTerminal installs one TerminalProgress as both sinks, only when standard error is a
 * terminal. InterruptCancels installs the handler that turns a first signal into a cancel request.
 */
#include "cli/terminal_progress.h"

#include <algorithm>
#include <atomic>

namespace vantrel::cli {

namespace {

// Counts change often; more redraws than this only make the line flicker.
constexpr std::chrono::milliseconds kRedrawInterval(100);

// Signals seen since the last InterruptCancels was built; fetch_add is atomic, so of two signals
// arriving together only one sees 0 and requests the cancel.
std::atomic<int> signals_seen{0};

extern "C" void cancel_on_signal(int signal)
{
    if (signals_seen.fetch_add(1) == 0) {
        request_cancel();
        return;
    }
    if (hold_interrupt(signal)) return;
    end_by_signal(signal);
}

}  // namespace

std::string progress_line(const Progress& progress, std::size_t width)
{
    std::string line = progress.stage;
    if (progress.total == 0) {
        line += "...";
    } else {
        const std::size_t done = std::min(progress.done, progress.total);
        // Truncates: 450 of 1000 gives 45 and 999 of 1000 gives 99; done is clamped first, so the
        // figure never passes 100.
        const auto percent = static_cast<unsigned>(100.0 * static_cast<double>(done) / static_cast<double>(progress.total));
        line += ": " + std::to_string(percent) + "% (" + std::to_string(done) + " of " + std::to_string(progress.total) + ")";
    }
    // Cut at a character's start, never inside a multi-byte one.
    if (width > 1 && line.size() > width - 1) {
        // One column stays free; e.g. width 10 keeps 9 bytes, or fewer when byte 9 is a UTF-8
        // continuation byte (10xxxxxx); width 0 or 1 leaves the line whole.
        std::size_t cut = width - 1;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line.resize(cut);
    }
    return line;
}

TerminalProgress::TerminalProgress(std::FILE* terminal, std::FILE* console, std::size_t width, bool same_screen)
    : terminal_(terminal), console_(console), width_(width), same_screen_(same_screen)
{
}

TerminalProgress::~TerminalProgress()
{
    std::lock_guard<std::mutex> lock(mutex_);
    wipe();
}

void TerminalProgress::draw()
{
    // Back to column 0, the line, then erase to end of line, so a shorter line leaves no tail of
    // the one before.
    std::fputs("\r", terminal_);
    std::fputs(line_.c_str(), terminal_);
    std::fputs("\033[K", terminal_);
    std::fflush(terminal_);
    shown_ = true;
    drawn_at_ = std::chrono::steady_clock::now();
}

void TerminalProgress::wipe()
{
    if (!shown_) return;
    std::fputs("\r\033[K", terminal_);
    std::fflush(terminal_);
    shown_ = false;
}

void TerminalProgress::report(const Progress& progress)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string line = progress_line(progress, width_);
    if (line == line_ && shown_) return;
    // Whether the stored line begins with this stage's name, i.e. the report continues the stage
    // already on screen.
    const bool same_stage = line_.compare(0, progress.stage.size(), progress.stage) == 0;
    const bool last = progress.total != 0 && progress.done >= progress.total;
    line_ = line;
    // Within one stage, redraws come at most every kRedrawInterval; a new stage, a hidden line or
    // the final count draws at once. line_ is set either way, so the next draw shows the newest
    // count.
    if (same_stage && shown_ && !last && std::chrono::steady_clock::now() - drawn_at_ < kRedrawInterval) return;
    draw();
}

void TerminalProgress::write(std::string_view text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    wipe();
    if (overwritable_ && !text.empty()) {
        // Back onto the line the text overwrites; cleared unless the text
        // only ends it, so no longer earlier text shows past a shorter one.
        std::fputs(text.front() == '\n' ? "\033[A\r" : "\033[A\r\033[K", terminal_);
        std::fflush(terminal_);
        overwritable_ = false;
    }
    std::fwrite(text.data(), 1, text.size(), console_);
    std::fflush(console_);
    if (text.empty()) return;
    // Only when the console text shows on this terminal does a trailing carriage return leave the
    // cursor on that text's line.
    if (text.back() == '\r' && same_screen_) {
        // A line drawn in place (the adjustment's bars): it stays in view
        // while the progress line is drawn on the line below.
        std::fputs("\n", terminal_);
        std::fflush(terminal_);
        overwritable_ = true;
        if (!line_.empty()) draw();
        return;
    }
    // Redrawn only after a complete line; text without a trailing newline leaves the cursor
    // mid-line, where the leading carriage return of draw would overwrite it.
    if (!line_.empty() && text.back() == '\n') draw();
}

bool TerminalProgress::flush()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::fflush(console_) == 0;
}

ProgressOnTerminal::ProgressOnTerminal()
{
    if (!is_terminal(stderr)) return;
    progress_ = new TerminalProgress(stderr, stdout, terminal_columns(stderr), is_terminal(stdout));
    set_console_sink(progress_);
    set_progress_sink(progress_);
}

ProgressOnTerminal::~ProgressOnTerminal()
{
    if (!progress_) return;
    // The sinks are cleared before the object is deleted, so nothing reaches it through them
    // afterwards.
    set_progress_sink(nullptr);
    set_console_sink(nullptr);
    delete progress_;
}

InterruptCancels::InterruptCancels()
{
    // Reset so the first signal in each lifetime cancels rather than ends the process.
    signals_seen.store(0);
    signals_.emplace(cancel_on_signal);
}

InterruptCancels::~InterruptCancels() = default;

}  // namespace vantrel::cli
