#pragma once
// The 18-line project file: what File > Save writes, and what File > Open and
// `vantrel-cli run` read back. Both readers go through read_project_file, so
// they restore the same values in the same order. Plain C++.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "settings/run_settings.h"

namespace vantrel {

// Larger files and longer lines are refused: a project file is 18 short lines.
inline constexpr std::size_t kMaxProjectFileBytes = std::size_t(1) << 20;
inline constexpr std::size_t kMaxProjectLineBytes = std::size_t(64) << 10;

// What ended a restore early, with the line it concerns (0 for the file as
// a whole): "line 6, the minimum depth, holds no number: 'abc'".
struct ProjectFileProblem {
    int line = 0;
    std::string message;
};

// A project file as the window restores it. A value is present only when
// every line restored before it could be used; `stop` tells what ended the
// restore early. Lines 9 and 13 are never read: the start date-time comes
// from the plan.
struct ProjectFile {
    std::size_t line_count = 0;
    // Lines 1-4; a relative path is taken relative to the project file's folder.
    std::optional<std::string> cells_shapefile;
    std::optional<std::string> wasp_grid;
    std::optional<std::string> plan;
    std::optional<std::string> output_folder;
    std::optional<std::string> unit;               // line 5, trimmed: "Standard" or "English"
    std::optional<double> minimum_depth;           // line 6
    std::optional<double> minimum_volume;          // line 7
    std::optional<std::string> layers;             // line 8, trimmed: "1" or "2"
    std::optional<double> sediment_depth;          // line 14
    std::optional<std::string> hydrodynamic_name;  // line 11
    std::optional<double> time_step;               // line 12
    std::optional<bool> filter_on;                 // line 10 exactly "2"
    std::optional<std::string> sampling_rate;      // lines 15 and 16, untrimmed, read
    std::optional<std::string> cutoff;             // only with the filter on
    std::optional<bool> adjust_flows;              // line 17, trimmed
    std::optional<std::string> aggregation_multiplier;  // line 18 cut to a whole number
    // Named lines after line 18, "<name>=<value>", which a reader of the 18
    // lines never reads. Each kind may be absent.
    std::vector<std::string> outlets;         // "Outlet=", one per outlet, untrimmed
    std::vector<std::string> areas;           // "Area=", one per 2D flow area, or "all"
    std::optional<std::string> minimum_csv;   // "MinimumCsv=", a file name in the output folder
    std::optional<bool> rain_flows;           // "RainFlows=0" or "=1"
    std::optional<StartDateTime> from;        // "From=YYYY-MM-DD HH:MM:SS"
    std::optional<StartDateTime> to;          // "To=..."
    // A line after 18 of no known name, ignored: "line 20, 'Colour=blue', is
    // not a setting of this version and is ignored".
    std::vector<std::string> warnings;
    std::optional<ProjectFileProblem> stop;
};

// "line 1, the HEC-RAS cell shapefile" and so on, for messages.
std::string project_line_name(int line);

// The lines of text, split at LF, CR LF or CR.
std::vector<std::string> split_project_lines(const std::string& text);

// The lines restored in order; folder is where relative paths start. A line
// over kMaxProjectLineBytes stops the restore before any value.
ProjectFile parse_project_lines(const std::vector<std::string>& lines, const std::string& folder);

// Reads and parses the file; a file that cannot be read, or one over
// kMaxProjectFileBytes (never read whole), gives a stop on line 0.
ProjectFile read_project_file(const std::string& path);

// Lines 1 to 3, the input files, whose file does not exist, in order.
std::vector<int> missing_project_inputs(const ProjectFile& project);
// The input of line 1, 2 or 3 set to path, as chosen for a missing one; each
// other missing input is then looked for under its own file name in path's
// folder and taken from there when it is found.
void locate_project_input(ProjectFile& project, int line, const std::string& path);

// The settings an open sets from lines 4 to 18, each through the same rule
// as the field the window puts it in, and the minimum CSV's name and the
// window of the named lines; the switch of line 17 is not a setting, and the
// outlets are chosen among those the plan offers.
void apply_project_settings(const ProjectFile& project, RunSettings& settings);

// What File > Save writes, or nothing while an input, the output folder, the
// time-step text or the start date-time is unset.
// The named lines follow the 18: the outlets and the window from the
// settings, the rest from these values.
struct ProjectSaveValues {
    std::optional<std::string> cells_shapefile, wasp_grid, plan;
    bool adjust_flows = true;
    int aggregation_multiplier = 1;
    std::vector<std::string> areas{};          // none: no Area line
    std::optional<std::string> minimum_csv{};  // the staged CSV's file name
    std::optional<bool> rain_flows{};
    // The project file's folder: the three inputs and the output folder lying
    // in it, or below it, are written relative to it. Empty: as they are.
    std::string project_folder{};
};

// path relative to folder when it lies in folder or below it ("." for folder
// itself); otherwise path unchanged.
std::string portable_path(const std::string& path, const std::string& folder);
std::optional<std::vector<std::string>> project_file_lines(const ProjectSaveValues& values,
                                                           const RunSettings& settings);

}  // namespace vantrel
