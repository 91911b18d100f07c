/*
 * Writes the sample project into one folder through make_sample_project and lists each file it
 * wrote. It then prints a run command, with the program name and quoted paths, that converts the
 * sample.
 */
#include <iostream>

#include "cli/command_frame.h"
#include "cli/commands.h"
#include "sample/sample_project.h"

namespace vantrel::cli {

namespace {

const char* const kMakeSampleUsage =
    "usage: vantrel-cli make-sample DIR\n"
    "\n"
    "Writes a small, self-consistent sample project into DIR: a HEC-RAS plan results\n"
    "file, the cell and WASP grid shapefiles and a project file, and prints the\n"
    "command that converts it.\n";

// In double quotes, for a shell to read back as one word.
std::string shell_word(const std::string& text)
{
    // Puts a backslash before the four characters that keep a meaning inside double quotes in a
    // POSIX shell: a"b becomes "a\"b" and $HOME stays literal.
    std::string q = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\' || c == '$' || c == '`') q += '\\';
        q += c;
    }
    return q + "\"";
}

}  // namespace

int make_sample_command(const std::vector<std::string>& args, const std::string& program)
{
    return run_command_in_frame({"make-sample", kMakeSampleUsage, {}}, args, [&](const Arguments& parsed) {
        // An empty folder name is refused just like a missing or second folder.
        if (parsed.positional.size() != 1 || parsed.positional[0].empty())
            throw WrongCommandLine("Give one folder to write the sample into.");
        const SampleProject project = make_sample_project(parsed.positional[0]);
        for (const std::string& path : project.written) std::cout << path << "\n";
        std::cout << "\nTo convert the sample:\n  " << program << " run " << shell_word(project.project_file)
                  << " --outlet " << shell_word(kSampleOutletLine) << "\n";
        return 0;
    });
}

}  // namespace vantrel::cli
