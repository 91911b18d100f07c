#pragma once
// The 18-line project file: reading its lines and restoring the settings the
// way the window's Open does, without widgets.
#include <optional>
#include <string>
#include <vector>

#include "settings/run_settings.h"

namespace vantrel {

// The file's lines, split at LF, CR LF or CR. Throws Error naming the file
// when it cannot be read.
std::vector<std::string> read_project_lines(const std::string& path);

// What an open restores besides the inputs.
struct ProjectValues {
    std::string cell_layer_path;  // lines 1-4, as written
    std::string wasp_grid_path;
    std::string plan;
    std::string output_folder;
    RunSettings settings;                 // lines 5-8, 10-12, 14-16 and 18 applied
    std::optional<bool> AdjustFlows;      // line 17 when present
};

// Applies the lines in the order and with the rules of the window's Open,
// starting from settings. Throws Error naming the line when the file has
// fewer than 12 lines, misses line 14, or a number line holds no number.
ProjectValues apply_project_lines(const std::vector<std::string>& lines, RunSettings settings);

}  // namespace vantrel
