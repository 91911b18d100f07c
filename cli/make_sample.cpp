#include <iostream>

#include "cli/commands.h"
#include "support/error.h"
#include "sample/sample_project.h"

namespace vantrel::cli {

int make_sample_command(const std::vector<std::string>& args)
{
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        std::cerr << "usage: vantrel-cli make-sample DIR\n";
        return 2;
    }
    try {
        const SampleProject project = make_sample_project(args[0]);
        for (const std::string& path : project.written) std::cout << path << "\n";
    } catch (const Error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace vantrel::cli
