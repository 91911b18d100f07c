#pragma once
// The frame every command runs in: its arguments parsed, --help answered,
// a wrong command line refused with the command's usage, and a failure
// printed as "Error: <message>" with the exit status of its kind.
#include <functional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "support/error.h"

namespace vantrel::cli {

// A command line the command cannot use: printed above its usage.
class WrongCommandLine : public Error {
public:
    explicit WrongCommandLine(const std::string& problem) : Error(problem, ErrorKind::Refused) {}
};

struct Command {
    std::string name;                  // "cells", for the message when memory runs out
    const char* usage = "";            // printed for --help and below a wrong command line
    std::vector<ValuedOption> options;  // those that take a value
};

// Runs body on the parsed arguments and returns its status; --help returns 0
// without calling it. Whatever body throws ends the command here: a
// WrongCommandLine (the parser's own refusal among them) with the usage, an
// Error with "Error: <message>", each with the status of its kind.
int run_command_in_frame(const Command& command, const std::vector<std::string>& args,
                         const std::function<int(const Arguments&)>& body);

}  // namespace vantrel::cli
