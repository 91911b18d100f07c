#pragma once
// The one console sink: every line the system prints goes through here, to
// the window's log pane when one is installed, to standard output otherwise.
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class ConsoleSink {
public:
    virtual ~ConsoleSink() = default;
    virtual void write(std::string_view text) = 0;
    // False when the sink refuses to flush (the log pane does).
    virtual bool flush() = 0;
};

// Installs sink as the process's console output; nullptr restores stdout.
// The caller keeps the sink alive while installed.
void set_console_sink(ConsoleSink* sink);

// Writes text as it stands (progress lines use a bare carriage return).
void console_write(std::string_view text);
// Writes one line: text followed by a line feed.
void console_print(std::string_view line);
// Asks the sink to flush; returns false when it refuses.
bool console_flush();

// While one is alive on a thread, what that thread writes to the console is
// held here instead of written, so that work run on another thread can have
// its lines shown later, in the place they belong. One per thread at a time.
class HeldConsoleWrites {
public:
    HeldConsoleWrites();
    ~HeldConsoleWrites();
    HeldConsoleWrites(const HeldConsoleWrites&) = delete;
    HeldConsoleWrites& operator=(const HeldConsoleWrites&) = delete;

    // The writes so far, each as it was written, in order; the holder is emptied.
    std::vector<std::string> take();

private:
    std::vector<std::string> writes_;
    std::vector<std::string>* previous_;
};

// While one is alive, every line written to the console that starts with
// `prefix` is kept here too, from any thread, as it reaches the sink: a run
// repeats its "Check:" lines at its end, so that none scrolls away.
class ConsoleLineRecorder {
public:
    explicit ConsoleLineRecorder(std::string prefix);
    ~ConsoleLineRecorder();
    ConsoleLineRecorder(const ConsoleLineRecorder&) = delete;
    ConsoleLineRecorder& operator=(const ConsoleLineRecorder&) = delete;

    // The lines kept so far, without their line feeds, in order.
    std::vector<std::string> lines() const;

private:
    friend void note_written(std::string_view text);
    std::string prefix_;
    std::vector<std::string> lines_;
    std::string partial_;  // a line written in pieces, until its line feed
    ConsoleLineRecorder* previous_;
};

// Writes held writes to the console, in order.
void write_held(const std::vector<std::string>& writes);

}  // namespace vantrel
