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

// A product or file that could not be written. Stages that turn their own
// failures into warnings let it pass: a run that cannot write fails.
class WriteError : public Error {
public:
    using Error::Error;
};

}  // namespace vantrel
