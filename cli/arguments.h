#pragma once
// The arguments after a command's name: --help or -h anywhere asks for the
// command's usage; options that take a value take the next argument; any
// other argument starting with '-' is refused by name.
#include <string>
#include <utility>
#include <vector>

namespace vantrel::cli {

struct ValuedOption {
    std::string name;   // "--outlet"
    std::string value;  // what its value is, for messages: "the name of a boundary line"
};

struct Arguments {
    bool help = false;
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // name, value, in command-line order
    std::string error;                                          // empty when the line is usable

    std::vector<std::string> values_of(const std::string& name) const;
};

Arguments parse_arguments(const std::vector<std::string>& args, const std::vector<ValuedOption>& valued = {});

}  // namespace vantrel::cli
