#pragma once
// Installs itself as the console sink for its lifetime and keeps the text.
#include <sstream>
#include <string>
#include <vector>

#include "support/console.h"

namespace vantrel::fixtures {

class CapturedConsole : public ConsoleSink {
public:
    CapturedConsole() { set_console_sink(this); }
    ~CapturedConsole() override { set_console_sink(nullptr); }
    void write(std::string_view text) override { text_ += text; }
    bool flush() override { return false; }
    const std::string& text() const { return text_; }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::istringstream in(text_);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

private:
    std::string text_;
};

}  // namespace vantrel::fixtures
