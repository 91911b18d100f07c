#include "settings/project_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "support/error.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

double number_line(const std::vector<std::string>& lines, std::size_t number)
{
    if (lines.size() < number) throw Error("The project file has no line " + std::to_string(number));
    const auto value = parse_real(lines[number - 1]);
    if (!value)
        throw Error("Line " + std::to_string(number) + " of the project file holds no number: \"" +
                    lines[number - 1] + "\"");
    return *value;
}

}  // namespace

std::vector<std::string> read_project_lines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("Cannot read the project file " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

ProjectValues apply_project_lines(const std::vector<std::string>& lines, RunSettings settings)
{
    if (lines.size() < 12)
        throw Error("The project file has " + std::to_string(lines.size()) + " lines; it needs at least 12");
    ProjectValues out;
    out.cell_layer_path = lines[0];
    out.wasp_grid_path = lines[1];
    out.plan = lines[2];
    out.output_folder = lines[3];
    settings.output_folder = lines[3];
    settings.unit = lines[4];
    settings.minimum_depth = SettingNumber::real(number_line(lines, 6));
    settings.minimum_volume = SettingNumber::real(number_line(lines, 7));
    settings.wasp_layers = layer_count(lines[7], settings.wasp_layers);
    settings.sediment_initial_depth = SettingNumber::real(number_line(lines, 14));
    settings.hydrodynamic_name = lines[10];
    settings.time_step_text = number_text(number_line(lines, 12));
    if (lines[9] == "2") {
        settings.filter_flow_state = 2;
        if (lines.size() > 14) settings.sampling_rate = whole_field_value(lines[14], settings.sampling_rate);
        if (lines.size() > 15) settings.cutoff = real_field_value(lines[15], settings.cutoff);
    } else {
        settings.filter_flow_state = 0;
    }
    if (lines.size() > 16) {
        const std::string_view switch_text = trimmed(lines[16]);
        out.AdjustFlows = switch_text == "2" || switch_text == "1" || switch_text == "True" ||
                          switch_text == "true" || switch_text == "checked";
    }
    if (lines.size() > 17) {
        // A line that is not a number is skipped.
        if (const auto value = parse_real(trimmed(lines[17])); value && std::isfinite(*value)) {
            // Beyond the range of long long the cast is undefined; such a value is no usable multiplier.
            const double cut = std::clamp(std::trunc(*value), -9.0e18, 9.0e18);
            const long long whole = static_cast<long long>(cut);
            settings.aggregation_multiplier =
                aggregation_multiplier_value(std::to_string(whole), settings.aggregation_multiplier);
        }
    }
    out.settings = std::move(settings);
    return out;
}

}  // namespace vantrel
