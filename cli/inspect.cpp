#include <iostream>

#include "commands.h"

namespace vantrel::cli {

// Placeholder until the command is written.
int inspect_command(const std::vector<std::string>&)
{
    std::cerr << "not available yet\n";
    return 2;
}

}  // namespace vantrel::cli
