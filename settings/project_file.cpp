/*
 * Reads the project file and writes it back. read_project_file bounds the file's size and splits
 * it into lines for parse_project_lines. That function restores the 18 positional lines in a fixed
 * order, then the named lines; it keeps the first unusable line as the stop and leaves every later
 * value unset. apply_project_settings passes the restored values through the window's field rules,
 * and project_file_lines makes the lines again, with paths made relative by portable_path.
 * missing_project_inputs and locate_project_input look for input files that are not where the file
 * says.
 */
#include "settings/project_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "hecras/plan_information.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// Indexed by line number minus one, so its order must stay that of the 18 lines written by
// project_file_lines.
const char* const kLineNames[] = {
    "the HEC-RAS cell shapefile", "the WASP grid shapefile", "the plan results file", "the output folder",
    "the unit", "the minimum depth", "the minimum volume", "the number of layers", "the segment flag",
    "the filter option", "the hydrodynamic input name", "the output time step", "the start date-time",
    "the sediment layer depth", "the sampling rate", "the cutoff frequency", "the flow adjustment switch",
    "the aggregation multiplier"};

// An empty path or folder is returned as is, and an absolute path is kept. A relative path is
// joined to the folder and normalised, so folder "/p" and "data/../cells.shp" give "/p/cells.shp".
std::string resolved(const std::string& folder, const std::string& path)
{
    if (path.empty() || folder.empty()) return path;
    const fs::path p(path);
    return p.is_absolute() ? path : (fs::path(folder) / p).lexically_normal().string();
}

// Restores one line after another and stops at the first that cannot be used.
class LineReader {
public:
    LineReader(const std::vector<std::string>& lines, ProjectFile& out) : lines_(lines), out_(out) {}

    bool stopped() const { return out_.stop.has_value(); }

    // Once a stop is set every read gives nothing, so the first problem is the one kept; line
    // counts from 1.
    const std::string* text(int line)
    {
        if (stopped()) return nullptr;
        if (static_cast<std::size_t>(line) > lines_.size()) {
            stop(line, project_line_name(line) + ", is missing: the file has " + std::to_string(lines_.size()) +
                           " lines");
            return nullptr;
        }
        return &lines_[static_cast<std::size_t>(line) - 1];
    }

    std::optional<double> number(int line)
    {
        const std::string* t = text(line);
        if (!t) return std::nullopt;
        const auto value = parse_real(*t);
        if (!value) stop(line, project_line_name(line) + ", holds no number: '" + *t + "'");
        return value;
    }

    // The trimmed text of the line when it is one of words; a stop otherwise.
    std::optional<std::string> word(int line, std::initializer_list<const char*> words, const char* expected)
    {
        const std::string* t = text(line);
        if (!t) return std::nullopt;
        // The comparison is on the trimmed text, but the message quotes the line as written.
        const std::string_view w = trimmed(*t);
        for (const char* allowed : words)
            if (w == allowed) return std::string(w);
        stop(line, project_line_name(line) + ", is not " + expected + ": '" + *t + "'");
        return std::nullopt;
    }

    // A line too long to be a value is refused before anything is restored.
    bool lines_fit()
    {
        // Every line is checked before any value, so an overlong line anywhere stops the restore
        // with nothing set but line_count.
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].size() > kMaxProjectLineBytes) {
                const int line = static_cast<int>(i) + 1;
                stop(line, project_line_name(line) + ", holds " + std::to_string(lines_[i].size()) +
                               " bytes, more than the 64 KiB a line may hold");
                return false;
            }
        return true;
    }

private:
    void stop(int line, std::string message) { out_.stop = ProjectFileProblem{line, std::move(message)}; }

    const std::vector<std::string>& lines_;
    ProjectFile& out_;
};

// The lines after 18, each "<name>=<value>"; a value a known name cannot use
// stops the restore as a line of the 18 does.
void parse_named_lines(const std::vector<std::string>& lines, ProjectFile& out)
{
    for (std::size_t i = 18; i < lines.size() && !out.stop; ++i) {
        const std::string& text = lines[i];
        const int line = static_cast<int>(i) + 1;
        if (trimmed(text).empty()) continue;
        const std::size_t equals = text.find('=');
        // A line without '=' has an empty name and falls to the warning; names are not trimmed, so
        // " Outlet=x" is unknown too.
        const std::string name = equals == std::string::npos ? std::string() : text.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : text.substr(equals + 1);
        const auto refuse = [&](const std::string& expected) {
            out.stop = ProjectFileProblem{line, "line " + std::to_string(line) + ", " + name + ", is not " +
                                                    expected + ": '" + text + "'"};
        };
        if (name == "Outlet") {
            out.outlets.push_back(value);
        } else if (name == "Area") {
            if (value.empty()) refuse("the name of a 2D flow area or \"all\"");
            else out.areas.push_back(value);
        } else if (name == "MinimumCsv") {
            // A name in the output folder, never a path that leaves it.
            if (value.empty() || value.find_first_of("/\\") != std::string::npos || value == "." || value == "..")
                refuse("a file name in the output folder");
            else out.minimum_csv = value;
        } else if (name == "RainFlows") {
            const std::string_view word = trimmed(value);
            if (word == "0" || word == "1") out.rain_flows = word == "1";
            else refuse("0 or 1");
        } else if (name == "From" || name == "To") {
            const auto time = parse_window_time(trimmed(value));
            if (!time) refuse("a date-time YYYY-MM-DD HH:MM:SS");
            else (name == "From" ? out.from : out.to) = time;
        } else {
            // An unknown name only warns, so a line this version does not know never stops the
            // restore.
            out.warnings.push_back("line " + std::to_string(line) + ", '" + text +
                                   "', is not a setting of this version and is ignored");
        }
    }
}

}  // namespace

std::string project_line_name(int line)
{
    if (line < 1 || line > 18) return "line " + std::to_string(line);
    return "line " + std::to_string(line) + ", " + kLineNames[line - 1];
}

namespace {

// The inputs of lines 1 to 3, in line order.
template <class Project>
auto project_inputs(Project& project)
{
    // Pointers to the three optional fields, so index line - 1 reaches the field of that line; as
    // a template it serves a const and a non-const project alike.
    return std::array{&project.cells_shapefile, &project.wasp_grid, &project.plan};
}

}  // namespace

std::vector<int> missing_project_inputs(const ProjectFile& project)
{
    std::vector<int> lines;
    const auto inputs = project_inputs(project);
    for (int line = 1; line <= 3; ++line) {
        const std::optional<std::string>& input = *inputs[line - 1];
        std::error_code ec;
        // An unset input is never counted; one whose existence cannot be checked counts as
        // missing, as exists then returns false.
        if (input && !fs::exists(*input, ec)) lines.push_back(line);
    }
    return lines;
}

void locate_project_input(ProjectFile& project, int line, const std::string& path)
{
    if (line < 1 || line > 3) return;
    const auto inputs = project_inputs(project);
    *inputs[line - 1] = path;
    const fs::path folder = fs::path(path).parent_path();
    // Each input still missing after the choice is looked for by file name beside the chosen one.
    // Choosing "/new/plan.p01.hdf" finds a missing "/old/HECRAS_Cells.shp" as
    // "/new/HECRAS_Cells.shp" when that is a regular file.
    for (const int other : missing_project_inputs(project)) {
        std::optional<std::string>& input = *inputs[other - 1];
        const fs::path beside = folder / fs::path(*input).filename();
        std::error_code ec;
        if (fs::is_regular_file(beside, ec)) input = beside.string();
    }
}

std::vector<std::string> split_project_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(line);
            line.clear();
            // CR LF counts as one break, and a lone CR or LF as one each, so "a\r\nb\n\nc" gives
            // "a", "b", "" and "c".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // A last line with no break is kept unless empty, so a trailing break adds no empty line.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

ProjectFile parse_project_lines(const std::vector<std::string>& lines, const std::string& folder)
{
    ProjectFile out;
    out.line_count = lines.size();
    LineReader read(lines, out);
    if (!read.lines_fit()) return out;
    if (lines.size() < 12) {
        out.stop = ProjectFileProblem{
            0, "the file has " + std::to_string(lines.size()) + " lines; a project file has 18, at least 12"};
        return out;
    }
    out.cells_shapefile = resolved(folder, lines[0]);
    out.wasp_grid = resolved(folder, lines[1]);
    out.plan = resolved(folder, lines[2]);
    out.output_folder = resolved(folder, lines[3]);
    // Any other text would run as Standard without a word.
    if (!(out.unit = read.word(5, {"Standard", "English"}, "Standard or English"))) return out;
    // The reads go 5, 6, 7, 8, 14, 11, 12; a stop returns at once, leaving every later field
    // unset.
    if (!(out.minimum_depth = read.number(6))) return out;
    if (!(out.minimum_volume = read.number(7))) return out;
    if (!(out.layers = read.word(8, {"1", "2"}, "1 or 2"))) return out;
    if (!(out.sediment_depth = read.number(14))) return out;
    out.hydrodynamic_name = lines[10];
    if (!(out.time_step = read.number(12))) return out;
    // Only the exact text "2" turns the filter on; " 2" or "1" leave it off. The two filter lines
    // are kept as text and converted by apply_project_settings.
    out.filter_on = lines[9] == "2";
    if (*out.filter_on) {
        // Missing filter lines leave the fields as they are.
        if (lines.size() > 14) out.sampling_rate = lines[14];
        if (lines.size() > 15) out.cutoff = lines[15];
    }
    if (lines.size() > 16) {
        const std::string_view word = trimmed(lines[16]);
        // Anything other than these words, including an empty line, turns the switch off.
        out.adjust_flows = word == "2" || word == "1" || word == "True" || word == "true" || word == "checked";
    }
    if (lines.size() > 17) {
        // A line that is not a number is skipped.
        if (const auto value = parse_real(trimmed(lines[17])); value && std::isfinite(*value)) {
            // Beyond the range of long long the cast is undefined; such a value is no usable multiplier.
            const double cut = std::clamp(std::trunc(*value), -9.0e18, 9.0e18);
            // Cut toward zero: "3.7" gives "3", "-2.9" gives "-2"; aggregation_multiplier_value
            // later raises values below 1 to 1.
            out.aggregation_multiplier = std::to_string(static_cast<long long>(cut));
        }
    }
    parse_named_lines(lines, out);
    return out;
}

ProjectFile read_project_file(const std::string& path)
{
    // A folder opens as a stream and reads as nothing, which would pass for an empty file.
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        ProjectFile out;
        out.stop = ProjectFileProblem{0, "cannot read the project file: it is a folder"};
        return out;
    }
    const auto refused = [](std::string message) {
        ProjectFile out;
        out.stop = ProjectFileProblem{0, std::move(message)};
        return out;
    };
    const auto too_large = [&] {
        return refused("cannot read the project file: it is larger than 1 MiB, far more than 18 lines of settings");
    };
    // Refused by its size, not by reading it: a huge file would be held whole.
    if (const std::uintmax_t size = fs::file_size(path, ec); !ec && size > kMaxProjectFileBytes)
        return too_large();
    std::ifstream in(path, std::ios::binary);
    if (!in) return refused("cannot read the project file");
    // One byte more than allowed tells a file that grew, or one whose size the folder does not tell.
    std::string text(kMaxProjectFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Reading fewer bytes than asked sets failbit at end of file, which is normal; only badbit
    // means a failed read.
    if (in.bad()) return refused("cannot read the project file");
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxProjectFileBytes) return too_large();
    // Relative paths in the file start from the folder of its absolute path, not from the working
    // folder.
    const fs::path absolute = fs::absolute(fs::path(path));
    return parse_project_lines(split_project_lines(text), absolute.parent_path().string());
}

void apply_project_settings(const ProjectFile& p, RunSettings& s)
{
    // Only values the restore set are applied; every other setting keeps what it had.
    if (p.output_folder) s.output_folder = *p.output_folder;
    if (p.unit) s.unit = *p.unit;
    // Each value goes through the text its field would show.
    if (p.minimum_depth) s.minimum_depth = real_field_value(number_text(*p.minimum_depth), s.minimum_depth);
    if (p.minimum_volume) s.minimum_volume = real_field_value(number_text(*p.minimum_volume), s.minimum_volume);
    if (p.layers) s.wasp_layers = layer_count(*p.layers, s.wasp_layers);
    if (p.sediment_depth) s.sediment_initial_depth = real_field_value(number_text(*p.sediment_depth), s.sediment_initial_depth);
    if (p.hydrodynamic_name) s.hydrodynamic_name = *p.hydrodynamic_name;
    if (p.time_step) s.time_step_text = number_text(*p.time_step);
    if (p.filter_on) s.filter_option = *p.filter_on ? FilterOption::On : FilterOption::Off;
    // The untrimmed text goes through whole_field_value: "12.9" gives 12, empty gives 0, and
    // unreadable text keeps the current rate.
    if (p.sampling_rate) s.sampling_rate = whole_field_value(*p.sampling_rate, s.sampling_rate);
    if (p.cutoff) s.cutoff = real_field_value(*p.cutoff, s.cutoff);
    if (p.aggregation_multiplier)
        s.aggregation_multiplier = aggregation_multiplier_value(*p.aggregation_multiplier, 1);
    if (p.minimum_csv) s.minimum_csv_file_name = *p.minimum_csv;
    if (p.from) s.from = p.from;
    if (p.to) s.to = p.to;
}

std::string portable_path(const std::string& path, const std::string& folder)
{
    if (path.empty() || folder.empty()) return path;
    const fs::path p = fs::path(path).lexically_normal(), base = fs::path(folder).lexically_normal();
    // A relative path against an absolute folder, or the reverse, cannot be related and stays as
    // is.
    if (p.is_absolute() != base.is_absolute()) return path;
    const fs::path relative = p.lexically_relative(base);
    // Outside the folder: "/p" with "/q/a.shp" gives "../q/a.shp" and the path is kept;
    // "/p/in/a.shp" gives "in/a.shp".
    if (relative.empty() || *relative.begin() == "..") return path;
    return relative.string();
}

std::optional<std::vector<std::string>> project_file_lines(const ProjectSaveValues& v, const RunSettings& s)
{
    // Nothing is written while any of these is unset, not even a partial file.
    if (!v.cells_shapefile || !v.wasp_grid || !v.plan || !s.output_folder || !s.time_step_text || !s.start) return std::nullopt;
    const StartDateTime& t = *s.start;
    std::vector<std::string> lines{
        portable_path(*v.cells_shapefile, v.project_folder),
        portable_path(*v.wasp_grid, v.project_folder),
        portable_path(*v.plan, v.project_folder),
        portable_path(*s.output_folder, v.project_folder),
        s.unit,
        number_text(s.minimum_depth),
        number_text(s.minimum_volume),
        std::to_string(s.wasp_layers),
        "0",  // line 9: a flag no one reads, kept so the lines stay in place
        std::to_string(static_cast<int>(s.filter_option)),
        s.hydrodynamic_name,
        *s.time_step_text,
        std::to_string(t.Year) + "," + std::to_string(t.Month) + "," + std::to_string(t.Day) + "," +
            std::to_string(t.Hour) + "," + std::to_string(t.Minute) + "," + std::to_string(t.Second),
        number_text(s.sediment_initial_depth),
        std::to_string(s.sampling_rate),
        number_text(s.cutoff),
        v.adjust_flows ? "2" : "0",
        std::to_string(v.aggregation_multiplier),
    };
    // The outlets come from the settings, the areas and the rest from the save values, as
    // parse_named_lines reads them back.
    for (const std::string& outlet : s.outlet) lines.push_back("Outlet=" + outlet);
    for (const std::string& area : v.areas) lines.push_back("Area=" + area);
    if (v.minimum_csv) lines.push_back("MinimumCsv=" + *v.minimum_csv);
    if (v.rain_flows) lines.push_back(std::string("RainFlows=") + (*v.rain_flows ? "1" : "0"));
    if (s.from) lines.push_back("From=" + start_time_text(*s.from));
    if (s.to) lines.push_back("To=" + start_time_text(*s.to));
    return lines;
}

}  // namespace vantrel
