#pragma once
// A program run from a test through the shell: the command line with every
// argument quoted, and the files it wrote read back whole.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::fixtures {

inline std::string shell_quoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string command_line(const std::string& program, const std::vector<std::string>& args)
{
    std::string command = shell_quoted(program);
    for (const std::string& a : args) command += " " + shell_quoted(a);
    return command;
}

inline std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace vantrel::fixtures
