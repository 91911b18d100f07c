#pragma once
// The progress channel beside the console sink, and cancellation of the
// running job. The stages report their progress here, not as console lines:
// the window shows it in a bar and the command line on standard error, so the
// console stays as it is. The one console bar is the system's own: the flow
// adjustment writes its bar lines ending in a bare carriage return
// (adjust/progress.h, console_write), which the command line redraws in place
// and the log pane shows as ordinary lines; it reports on this channel too.
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace vantrel {

// Where a long job stands: a stage and how many of its units are done.
// total == 0 means the stage has no count (shown as busy).
struct Progress {
    std::string stage;
    std::size_t done = 0;
    std::size_t total = 0;
};

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // May be called from any worker thread, one call at a time.
    virtual void report(const Progress& progress) = 0;
};

// Installs sink; nullptr drops progress. The caller keeps it alive while installed.
void set_progress_sink(ProgressSink* sink);
void report_progress(std::string_view stage, std::size_t done, std::size_t total);

// A share [from, to] of one stage's progress, so that a step reports its own
// count and the stage shows it in its place, as GEOS scales a progress
// function for a sub-step. Reported as thousandths of the stage.
class ProgressRange {
public:
    explicit ProgressRange(std::string stage, double from = 0.0, double to = 1.0);
    // A part of this range; from and to are fractions of it.
    ProgressRange part(double from, double to) const;
    // done of total units of this range's work (total 0: its start).
    void report(std::size_t done, std::size_t total) const;
    void report_fraction(double fraction) const;

private:
    std::string stage_;
    double from_, to_;
};

// Asked for from any thread or from a signal handler; the job stops at its
// next check. Whoever starts a job clears an earlier request just before (a
// job does not clear it itself, so a cancel asked for while it gets going
// still counts) and after it ends.
void request_cancel() noexcept;
void clear_cancel() noexcept;
bool cancel_requested() noexcept;

// While one lives (the last renames of a run), a program that ends itself on
// a second interrupt waits: its handler calls hold_interrupt() instead of
// ending, and the hold re-raises the signal when it ends.
class InterruptHold {
public:
    InterruptHold() noexcept;
    ~InterruptHold();
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;
};
// For signal handlers: true when a hold lives, and the signal is then kept
// to be raised again with its default action when the hold ends.
bool hold_interrupt(int signal) noexcept;

// Thrown at a check once cancellation has been asked for.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// Throws Cancelled when cancellation has been asked for.
void throw_if_cancelled();

}  // namespace vantrel
