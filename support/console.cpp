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
// The innermost recorder alive; guarded by mutex.
ConsoleLineRecorder* recorder = nullptr;

}  // namespace

// With mutex held: text as it reaches the sink.
void note_written(std::string_view text)
{
    for (ConsoleLineRecorder* r = recorder; r; r = r->previous_) {
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            r->partial_.append(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos) break;
            // A bar redrawn in place ends in a carriage return: only what follows the last one counts.
            std::string line = r->partial_.substr(r->partial_.rfind('\r') == std::string::npos ? 0 : r->partial_.rfind('\r') + 1);
            if (line.compare(0, r->prefix_.size(), r->prefix_) == 0) r->lines_.push_back(std::move(line));
            r->partial_.clear();
            start = end + 1;
        }
    }
}

ConsoleLineRecorder::ConsoleLineRecorder(std::string prefix) : prefix_(std::move(prefix))
{
    std::lock_guard<std::mutex> lock(mutex);
    previous_ = recorder;
    recorder = this;
}

ConsoleLineRecorder::~ConsoleLineRecorder()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Recorders end in the reverse order they began, each on its own run.
    ConsoleLineRecorder** link = &recorder;
    while (*link && *link != this) link = &(*link)->previous_;
    if (*link) *link = previous_;
}

std::vector<std::string> ConsoleLineRecorder::lines() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return lines_;
}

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
    note_written(text);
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
    note_written(text);
}

bool console_flush()
{
    std::lock_guard<std::mutex> lock(mutex);
    return current->flush();
}

}  // namespace vantrel
