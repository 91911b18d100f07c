#pragma once
// The terminal: whether a stream shows on one, how wide it is, and the
// signals by which it (or the system) asks a program to stop.
#include <cstddef>
#include <cstdio>
#include <memory>

namespace vantrel {

// Whether stream is written to a terminal.
bool is_terminal(std::FILE* stream);

// The columns of the terminal behind stream; 0 when unknown.
std::size_t terminal_columns(std::FILE* stream);

// While one lives, handler runs on SIGINT (Ctrl-C), SIGTERM and SIGHUP, and
// the calls they interrupt are restarted. A signal the process was started to
// ignore stays ignored; the earlier handling comes back afterwards.
class InterruptSignals {
public:
    using Handler = void (*)(int signal);
    explicit InterruptSignals(Handler handler);
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

private:
    struct Earlier;
    std::unique_ptr<Earlier> earlier_;
};

// From a handler: ends the process as signal does when nothing handles it.
void end_by_signal(int signal);

}  // namespace vantrel
