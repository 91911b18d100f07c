// The project file as File > Open and `vantrel-cli run` read it: split into
// lines, restored line by line, then applied to the run settings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "settings/project_file.h"
#include "settings/run_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = split_project_lines(text);
    const ProjectFile project = parse_project_lines(lines, "/projects/river");
    fuzz::require(project.line_count == lines.size(), "line count");
    if (project.stop) {
        const std::string name = project_line_name(project.stop->line);
        fuzz::require(!project.stop->message.empty(), "a stop has a message");
    }
    RunSettings settings;
    apply_project_settings(project, settings);
    fuzz::require(settings.aggregation_multiplier >= 1, "aggregation multiplier at least 1");
    fuzz::require(settings.wasp_layers == 1 || settings.wasp_layers == 2, "one or two layers");
    return 0;
}
