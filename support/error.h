#pragma once
// The one error type of the system: a message for the modeller. Only the run
// driver's outer path, the window's handlers and the CLI's main catch it.
#include <stdexcept>
#include <string>

namespace vantrel {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vantrel
