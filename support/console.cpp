#include "support/console.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace vantrel {

namespace {

class StdoutSink : public ConsoleSink {
public:
    void write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }
    bool flush() override { return std::fflush(stdout) == 0; }
};

StdoutSink stdout_sink;
ConsoleSink* current = &stdout_sink;
// Lines may come from a worker thread while the window installs its sink.
std::mutex mutex;
// The calling thread's held writes, while it holds them.
thread_local std::vector<std::string>* held = nullptr;

}  // namespace

HeldConsoleWrites::HeldConsoleWrites() : previous_(held) { held = &writes_; }

HeldConsoleWrites::~HeldConsoleWrites() { held = previous_; }

std::vector<std::string> HeldConsoleWrites::take() { return std::exchange(writes_, {}); }

void write_held(const std::vector<std::string>& writes)
{
    for (const std::string& text : writes) console_write(text);
}

void set_console_sink(ConsoleSink* sink)
{
    std::lock_guard<std::mutex> lock(mutex);
    current = sink ? sink : &stdout_sink;
}

void console_write(std::string_view text)
{
    if (held) {
        held->emplace_back(text);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    current->write(text);
}

void console_print(std::string_view line)
{
    std::string text(line);
    text += '\n';
    if (held) {
        held->push_back(std::move(text));
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    current->write(text);
}

bool console_flush()
{
    std::lock_guard<std::mutex> lock(mutex);
    return current->flush();
}

}  // namespace vantrel
