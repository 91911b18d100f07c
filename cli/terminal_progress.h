#pragma once
// Progress of a run or filter on standard error, one line redrawn in place,
// and Ctrl-C as a request to cancel.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "support/console.h"
#include "support/progress.h"
#include "support/terminal.h"

namespace vantrel::cli {

// "<stage>: 45% (450 of 1000)", or "<stage>..." without a total, cut to at
// most width - 1 characters (width 0: not cut) so it never wraps.
std::string progress_line(const Progress& progress, std::size_t width);

// Draws the progress line on `terminal` and passes console text to `console`.
// Before console text the line is wiped, and after a console line it is
// drawn again, so the two never share a line when both streams are the same
// terminal.
class TerminalProgress : public ProgressSink, public ConsoleSink {
public:
    // width: the terminal's columns (0: unknown). same_screen: the console
    // text shows on the terminal too (not written to a file).
    TerminalProgress(std::FILE* terminal, std::FILE* console, std::size_t width, bool same_screen = true);
    // Wipes the line.
    ~TerminalProgress() override;

    void report(const Progress& progress) override;
    void write(std::string_view text) override;
    bool flush() override;

private:
    void draw();
    void wipe();

    std::mutex mutex_;
    std::FILE* terminal_;
    std::FILE* console_;
    std::size_t width_;
    bool same_screen_;
    std::string line_;        // the line as last drawn or due
    bool shown_ = false;
    // The last console text ended in a carriage return: the next one
    // overwrites its line, and meanwhile the progress line stands below it.
    bool overwritable_ = false;
    std::chrono::steady_clock::time_point drawn_at_{};
};

// While alive and standard error is a terminal: progress goes to standard
// error and console lines to standard output through a TerminalProgress.
// Otherwise it changes nothing.
class ProgressOnTerminal {
public:
    ProgressOnTerminal();
    ~ProgressOnTerminal();
    ProgressOnTerminal(const ProgressOnTerminal&) = delete;
    ProgressOnTerminal& operator=(const ProgressOnTerminal&) = delete;

private:
    TerminalProgress* progress_ = nullptr;
};

// While one lives, the first SIGINT, SIGTERM or SIGHUP asks the running job
// to stop (request_cancel) and a second one ends the process at once, or just
// after the last renames of a run when it comes during them. A signal the
// process was started to ignore stays ignored; the earlier handling comes
// back afterwards.
class InterruptCancels {
public:
    InterruptCancels();
    ~InterruptCancels();
    InterruptCancels(const InterruptCancels&) = delete;
    InterruptCancels& operator=(const InterruptCancels&) = delete;

private:
    std::optional<InterruptSignals> signals_;
};

}  // namespace vantrel::cli
