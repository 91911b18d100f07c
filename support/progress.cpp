/*
 * Keeps the process-wide progress and cancellation state. This is one installed sink guarded by a
 * mutex, an atomic cancel flag, and a count of live InterruptHold objects together with a signal
 * held for them. ProgressRange maps a step's own count into its share of a stage and reports it as
 * thousandths through report_progress. Signal handlers touch only the atomics, which are checked
 * at compile time to be lock-free.
 */
#include "support/progress.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vantrel {

namespace {

std::mutex mutex;
ProgressSink* current = nullptr;
// Lock-free, so a signal handler may set it.
std::atomic<bool> cancel_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<int> holds{0};
std::atomic<int> held_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void set_progress_sink(ProgressSink* sink)
{
    std::lock_guard<std::mutex> lock(mutex);
    current = sink;
}

namespace {

// For tests that stop a run from outside at a known point: with
// VANTREL_TEST_HOLD_STAGE set, a report of that stage waits until
// cancellation is asked for, so the run cannot end before the request lands.
void hold_for_a_test(std::string_view stage)
{
    static const char* const held = std::getenv("VANTREL_TEST_HOLD_STAGE");
    if (held == nullptr || stage != held) return;
    while (!cancel_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

void report_progress(std::string_view stage, std::size_t done, std::size_t total)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The mutex serialises calls to the sink, so it sees one report at a time, and
        // set_progress_sink cannot swap it out during a call.
        if (current) current->report(Progress{std::string(stage), done, total});
    }
    // This runs outside the lock, so a report held for a test does not block other threads'
    // reports.
    hold_for_a_test(stage);
}

ProgressRange::ProgressRange(std::string stage, double from, double to) : stage_(std::move(stage)), from_(from), to_(to) {}

ProgressRange ProgressRange::part(double from, double to) const
{
    // Nested shares compose: part(0.5, 1.0) of a range [0.2, 0.6] covers [0.4, 0.6].
    return ProgressRange(stage_, from_ + (to_ - from_) * from, from_ + (to_ - from_) * to);
}

void ProgressRange::report(std::size_t done, std::size_t total) const
{
    // done beyond total is capped at total, and total 0 reports the range's start.
    report_fraction(total == 0 ? 0.0 : static_cast<double>(std::min(done, total)) / static_cast<double>(total));
}

void ProgressRange::report_fraction(double fraction) const
{
    constexpr std::size_t kUnits = 1000;
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    const double at = std::clamp(from_ + (to_ - from_) * clamped, 0.0, 1.0);
    // For example, a range [0.4, 0.6] at fraction 0.5 sits at 0.5 of the stage and is reported as
    // 500 of 1000.
    report_progress(stage_, static_cast<std::size_t>(std::lround(at * kUnits)), kUnits);
}

void request_cancel() noexcept { cancel_flag.store(true); }
void clear_cancel() noexcept { cancel_flag.store(false); }
bool cancel_requested() noexcept { return cancel_flag.load(); }

InterruptHold::InterruptHold() noexcept { holds.fetch_add(1); }

InterruptHold::~InterruptHold()
{
    // fetch_sub returns the count before the decrement, so only the last hold to end re-raises a
    // kept signal.
    if (holds.fetch_sub(1) != 1) return;
    if (const int signal = held_signal.exchange(0); signal != 0) {
        // The default action is restored first, so raising the signal takes that action instead of
        // reaching the program's handler again.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

bool hold_interrupt(int signal) noexcept
{
    if (holds.load() == 0) return false;
    // Only the latest signal is kept when several arrive during a hold.
    held_signal.store(signal);
    return true;
}

void throw_if_cancelled()
{
    if (cancel_flag.load()) throw Cancelled();
}

}  // namespace vantrel
