#pragma once
// The one error type of the system: a message for the modeller and a kind,
// which is all the command line needs to choose its exit status. Only the
// command line's frame, the run driver's outer path and the window's handlers
// catch it, and the few handlers that turn a failure into a stated warning
// (each says why). A caller that only adds what it was doing to the message
// uses restated(), not a catch of its own.
#include <stdexcept>
#include <string>
#include <utility>

namespace vantrel {

// How a piece of work ended short, as its caller must tell it on.
enum class ErrorKind {
    Refused,    // a wrong command line, or a project file or input refused before the run
    Failed,     // a run or command that stopped or failed, could not write or found the folder busy
    Cancelled,  // stopped on request (vantrel::Cancelled, which is no Error)
};

// The command line's exit status for each kind: 2, 1 and 130 (128 + SIGINT,
// as a shell reports a program ended by Ctrl-C).
constexpr int exit_status(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Refused:
        return 2;
    case ErrorKind::Failed:
        return 1;
    case ErrorKind::Cancelled:
        return 130;
    }
    return 1;
}

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, ErrorKind kind = ErrorKind::Failed)
        : std::runtime_error(message), kind_(kind)
    {
    }
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

// A product or file that could not be written. Stages that turn their own
// failures into warnings let it pass: a run that cannot write fails.
class WriteError : public Error {
public:
    explicit WriteError(const std::string& message) : Error(message, ErrorKind::Failed) {}
};

// Runs work; an Error passing out of it is thrown again as what restate
// makes of it (the same failure said with what the caller was doing, or
// with another kind), e.g.
//   restated([&] { return read_layer(file); },
//            [&](const Error& e) { return Error(prefix + e.what(), e.kind()); });
// Whatever else passes (vantrel::Cancelled among it) passes unchanged.
template <class Work, class Restate>
decltype(auto) restated(Work&& work, Restate&& restate)
{
    try {
        return std::forward<Work>(work)();
    } catch (const Error& e) {
        throw restate(e);
    }
}

}  // namespace vantrel
