// The project file as File > Open and `vantrel-cli run` read it: split into
// lines, restored line by line and applied to the run settings. What is
// restored, saved as File > Save writes it and opened again, must give the
// same settings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "settings/project_file.h"
#include "settings/run_settings.h"

namespace {

using namespace vantrel;

// The same folder is given to the first parse and to the reparse after saving, so both read the
// lines against one base.
const char* const kFolder = "/projects/river";

bool same(const SettingNumber& a, const SettingNumber& b)
{
    // NaN never equals itself, so two NaN values count as the same number here.
    return a.value == b.value || (std::isnan(a.value) && std::isnan(b.value));
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    // A newline follows every line, the last included, building the text that split_project_lines
    // reads again.
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

void check_save_and_open(const ProjectFile& project, RunSettings settings)
{
    // A fixed valid start is set before saving; the start is not among the settings compared after
    // reopening.
    settings.start = StartDateTime{2021, 1, 1, 0, 0, 0};
    ProjectSaveValues values;
    values.cells_shapefile = project.cells_shapefile;
    values.wasp_grid = project.wasp_grid;
    values.plan = project.plan;
    // An absent switch is saved as true, and the reopened value is compared with this saved value
    // rather than with the original optional.
    values.adjust_flows = project.adjust_flows.value_or(true);
    values.aggregation_multiplier = settings.aggregation_multiplier;
    const auto lines = project_file_lines(values, settings);
    // When no lines can be produced for these settings, the round trip is skipped without failing.
    if (!lines) return;

    const ProjectFile again = parse_project_lines(split_project_lines(joined(*lines)), kFolder);
    // A saved project must parse to its end with no stop.
    fuzz::require(!again.stop, "a saved project opens to the end");
    fuzz::require(again.cells_shapefile == project.cells_shapefile && again.wasp_grid == project.wasp_grid &&
                      again.plan == project.plan,
                  "the inputs are kept");
    fuzz::require(again.adjust_flows == values.adjust_flows, "the flow adjustment switch is kept");
    // Reapplied onto fresh default settings, so every field compared below must come from the
    // saved text.
    RunSettings reopened;
    apply_project_settings(again, reopened);
    fuzz::require(reopened.output_folder == settings.output_folder, "the output folder is kept");
    fuzz::require(reopened.unit == settings.unit, "the unit is kept");
    fuzz::require(same(reopened.minimum_depth, settings.minimum_depth), "the minimum depth is kept");
    fuzz::require(same(reopened.minimum_volume, settings.minimum_volume), "the minimum volume is kept");
    fuzz::require(reopened.wasp_layers == settings.wasp_layers, "the layers are kept");
    fuzz::require(same(reopened.sediment_initial_depth, settings.sediment_initial_depth), "the sediment depth is kept");
    fuzz::require(reopened.time_step_text == settings.time_step_text, "the time step is kept");
    fuzz::require(reopened.hydrodynamic_name == settings.hydrodynamic_name, "the name is kept");
    fuzz::require(reopened.filter_option == settings.filter_option, "the filter state is kept");
    fuzz::require(reopened.sampling_rate == settings.sampling_rate, "the sampling rate is kept");
    fuzz::require(same(reopened.cutoff, settings.cutoff), "the cutoff is kept");
    fuzz::require(reopened.aggregation_multiplier == settings.aggregation_multiplier, "the multiplier is kept");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = split_project_lines(text);
    const ProjectFile project = parse_project_lines(lines, kFolder);
    // The line count must equal the number of split lines even when parsing stopped early.
    fuzz::require(project.line_count == lines.size(), "line count");
    if (project.stop) {
        const std::string name = project_line_name(project.stop->line);
        // A stop must always carry a message to show.
        fuzz::require(!project.stop->message.empty(), "a stop has a message");
    }
    RunSettings settings;
    // Settings are applied even after a stop, and the ranges checked next must hold for any input.
    apply_project_settings(project, settings);
    fuzz::require(settings.aggregation_multiplier >= 1, "aggregation multiplier at least 1");
    fuzz::require(settings.wasp_layers == 1 || settings.wasp_layers == 2, "one or two layers");
    check_save_and_open(project, settings);
    return 0;
}
