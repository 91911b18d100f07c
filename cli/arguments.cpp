/*
 * Splits a command's arguments into positional words and named options, checked against the
 * options the command accepts. An option's value is the next argument, taken as it stands.
 * values_of gathers every value of one name in command-line order and keeps duplicates.
 */
#include "cli/arguments.h"

#include <algorithm>

namespace vantrel::cli {

std::vector<std::string> Arguments::values_of(const std::string& name) const
{
    std::vector<std::string> values;
    for (const auto& [option, value] : options)
        if (option == name) values.push_back(value);
    return values;
}

Arguments parse_arguments(const std::vector<std::string>& args, const std::vector<ValuedOption>& valued)
{
    Arguments out;
    // Help wins over every other mistake on the line.
    out.help = std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "-h" || a == "--help"; });
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is positional too, because it is shorter than two characters.
        if (a.size() < 2 || a[0] != '-') {
            out.positional.push_back(a);
            continue;
        }
        if (a == "-h" || a == "--help") continue;
        const auto option = std::find_if(valued.begin(), valued.end(), [&](const ValuedOption& v) { return v.name == a; });
        if (option == valued.end()) {
            // Only the first problem is kept, but parsing goes on so that later positionals are
            // still gathered.
            if (out.error.empty()) out.error = "Unknown option: " + a;
            continue;
        }
        if (!option->takes_value) {
            out.options.emplace_back(a, std::string());
            continue;
        }
        if (i + 1 >= args.size()) {
            if (out.error.empty()) out.error = a + " needs " + option->value;
            continue;
        }
        out.options.emplace_back(a, args[++i]);
    }
    return out;
}

}  // namespace vantrel::cli
