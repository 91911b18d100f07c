#pragma once
// The arguments after a command's name: --help or -h anywhere asks for the
// command's usage; options that take a value take the next argument; any
// other argument starting with '-' is refused by name, and a switch stands alone.
#include <string>
#include <utility>
#include <vector>

namespace vantrel::cli {

struct ValuedOption {
    std::string name;   // "--outlet"
    std::string value;  // what its value is, for messages: "the name of a boundary line"
    bool takes_value = true;  // false for a switch ("--suggested-outlets"), whose value is empty
};

struct Arguments {
    bool help = false;
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // name, value, in command-line order
    std::string error;                                          // empty when the line is usable

    std::vector<std::string> values_of(const std::string& name) const;
    bool has(const std::string& name) const { return !values_of(name).empty(); }
};

Arguments parse_arguments(const std::vector<std::string>& args, const std::vector<ValuedOption>& valued = {});

}  // namespace vantrel::cli
