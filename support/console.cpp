#include "support/console.h"

#include <cstdio>
#include <mutex>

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

}  // namespace

void set_console_sink(ConsoleSink* sink)
{
    std::lock_guard<std::mutex> lock(mutex);
    current = sink ? sink : &stdout_sink;
}

void console_write(std::string_view text)
{
    std::lock_guard<std::mutex> lock(mutex);
    current->write(text);
}

void console_print(std::string_view line)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::string text(line);
    text += '\n';
    current->write(text);
}

bool console_flush()
{
    std::lock_guard<std::mutex> lock(mutex);
    return current->flush();
}

}  // namespace vantrel
