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

// Writes held writes to the console, in order.
void write_held(const std::vector<std::string>& writes);

}  // namespace vantrel
