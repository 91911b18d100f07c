// Lower bounds: v' = floor when not (v >= floor); per segment s with a rule,
// v' = max(v, min_s) for present values, missing values staying missing.
#include "convert/minimum_volume_depth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "convert/output_staging.h"
#include "support/atomic_file.h"
#include "support/console.h"
#include "support/error.h"
#include "support/output_lock.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// Header names are compared with these after trimming; kSegment is also the id column name looked
// up in the segment tables.
constexpr const char* kSegment = "Segment";
constexpr const char* kMinimumVolume = "Minimum Volume";
constexpr const char* kMinimumDepth = "Minimum Depth";

// Trims spaces, tabs, CR, LF, form feeds and vertical tabs from both ends, so "  Segment\r"
// becomes "Segment"; an empty or all-blank view gives "".
std::string trim_space(std::string_view s)
{
    const char* blanks = " \t\r\n\f\v";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return "";
    return std::string(s.substr(first, s.find_last_not_of(blanks) - first + 1));
}

// A value of a CSV column as a number, when it is one.
std::optional<double> cell_number(const CsvColumn& column, std::size_t row)
{
    // A missing cell is never a number, whatever its column kind, so it never counts toward the
    // integer threshold in normalize.
    if (column.is_missing(row)) return std::nullopt;
    switch (column.kind()) {
    case CsvKind::Integer:
    case CsvKind::Real: return column.number(row);
    // A text cell is a number only when csv_number reads it as one; a boolean cell never is.
    case CsvKind::Text: return csv_number(column.text(row));
    case CsvKind::Boolean: return std::nullopt;
    }
    return std::nullopt;
}

// The text form used for text keys: numbers through number_text, text trimmed, booleans as "True"
// or "False", and a missing cell as "".
std::string cell_text(const CsvColumn& column, std::size_t row)
{
    if (column.is_missing(row)) return "";
    switch (column.kind()) {
    case CsvKind::Integer:
    case CsvKind::Real: return number_text(column.number(row));
    case CsvKind::Text: return trim_space(column.text(row));
    case CsvKind::Boolean: return column.boolean(row) ? "True" : "False";
    }
    return "";
}

// The rule pass over the numbers of a key column: integer keys when enough
// values are numbers.
template <typename NumberAt, typename TextAt>
SegmentKeys normalize(std::size_t n, NumberAt number_at, TextAt text_at, const std::string& source)
{
    std::vector<std::optional<double>> numbers(n);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        numbers[i] = number_at(i);
        if (numbers[i]) ++count;
    }
    SegmentKeys keys;
    // Integer division sets the threshold. With n = 10, 8 numbers are needed; with n = 3, 4*3/5 =
    // 2 are needed; with n = 0, the threshold is 1, so an empty column always gives text keys.
    if (count >= std::max<std::size_t>(1, 4 * n / 5)) {
        keys.integer = true;
        keys.integers.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // In integer mode a value that is not a number stays an empty key, so up to a fifth of
            // the rows can have no key; later steps skip those rows.
            if (!numbers[i]) continue;
            const double x = *numbers[i];
            // Whole and inside the range of a 64-bit integer.
            if (!std::isfinite(x) || x != std::trunc(x) || std::fabs(x) >= 9.2233720368547758e18)
                throw Error(source + ": the segment number " + number_text(x) + " is not a whole number");
            // The check above keeps the magnitude below 2^63, so the conversion stays in range.
            keys.integers[i] = static_cast<std::int64_t>(x);
        }
    } else {
        // Every row gets a text, "" for a missing cell, so texts has n entries.
        keys.integer = false;
        keys.texts.reserve(n);
        for (std::size_t i = 0; i < n; ++i) keys.texts.push_back(text_at(i));
    }
    return keys;
}

// The minima for one segment; NaN means that quantity has no minimum.
struct Rule {
    double minimum_volume;
    double minimum_depth;
};

// Returns the id column by reference; name is used only in the error message.
std::vector<double>& segment_ids(SeriesTable& table, const char* name)
{
    for (std::size_t i = 0; i < table.id_names.size(); ++i)
        if (table.id_names[i] == kSegment) return table.ids[i];
    throw Error(std::string(name) + " has no Segment column");
}

// Raises the values of each row to its minimum; returns the count raised.
std::size_t raise_to_minima(SeriesTable& table, const SegmentKeys& keys,
                            const std::unordered_map<std::int64_t, Rule>& rules, double Rule::*field)
{
    std::size_t raised = 0;
    for (std::size_t r = 0; r < table.rows(); ++r) {
        // keys must have one entry per row of table, which holds because they are built from this
        // table's own Segment column.
        if (!keys.integers[r]) continue;
        const auto rule = rules.find(*keys.integers[r]);
        if (rule == rules.end()) continue;
        // The member pointer selects the volume or the depth minimum, so one loop serves both
        // tables.
        const double minimum = rule->second.*field;
        // A segment whose minimum cell was missing leaves this table's rows unchanged.
        if (std::isnan(minimum)) continue;
        double* row = table.row(r);
        // This counts cells, not rows. With a minimum of 2.5, the row {1.0, 3.0, NaN} becomes
        // {2.5, 3.0, NaN} and adds 1 to the count.
        for (std::size_t c = 0; c < table.columns(); ++c) {
            if (row[c] < minimum) {  // false for a missing value
                row[c] = minimum;
                ++raised;
            }
        }
    }
    return raised;
}

}  // namespace

bool has_minimum_csv_columns(const CsvTable& csv)
{
    // Each name may appear in any column and more than once; one column of each name is enough.
    bool segment = false, volume = false, depth = false;
    for (const auto& column : csv.columns) {
        const std::string name = trim_space(column.name());
        segment = segment || name == kSegment;
        volume = volume || name == kMinimumVolume;
        depth = depth || name == kMinimumDepth;
    }
    return segment && volume && depth;
}

MinimumCsvCopy copy_minimum_csv(const std::string& source, const std::string& folder)
{
    MinimumCsvCopy out;
    out.file_name = fs::path(source).filename().string();
    out.destination = (fs::path(folder) / out.file_name).string();
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    // The list is built with an empty hydrodynamic name, so only the fixed product names are
    // compared, ignoring case; for example, "segmentvolume.csv" is refused.
    for (const fs::path& product : run_product_paths({}))
        if (lower(product.string()) == lower(out.file_name))
            throw Error("The minimum depth/volume CSV " + source + " has the name of a product of the run, " +
                        out.destination + ": rename the CSV");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) throw Error("Cannot create the folder " + folder);
    // The lock is held from before the check of the destination until the copy is committed at the
    // end of the function.
    const OutputFolderLock lock(folder);
    // A file of the name is kept; a link of the name is replaced, never written through.
    const fs::file_status status = fs::symlink_status(out.destination, ec);
    // A file already there is kept, and copied stays false.
    if (fs::exists(status) && !fs::is_symlink(status)) return out;
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The state is checked after the read, so a source that cannot be opened gives an empty read
    // and then this Error.
    if (!in.is_open() || in.bad())
        throw Error("Cannot copy " + source + " to " + out.destination + ": the file cannot be read");
    AtomicFile copy(out.destination);
    copy.write(bytes);
    copy.commit();
    // copied is set only after commit returns without throwing.
    out.copied = true;
    return out;
}

void apply_volume_floor(SeriesTable& segment_volumes, double floor)
{
    // With a floor of 0.1, the values {0.05, NaN, 2} become {0.1, 0.1, 2}.
    for (double& v : segment_volumes.values)
        if (!(v >= floor)) v = floor;
}

std::optional<CsvTable> read_minimum_csv(const std::string& folder, const std::string& file_name)
{
    const fs::path path = fs::path(folder) / file_name;
    std::error_code ec;
    // An error while checking existence also counts as no file and skips the adjustments.
    if (!fs::exists(path, ec)) {
        console_print("No " + file_name + " loaded: skipping minimum volume/depth adjustments.");
        return std::nullopt;
    }
    console_print(file_name + " detected: applying minimum volume/depth adjustments...");
    return read_csv(path.string());
}

SegmentKeys normalize_seg_key(const CsvColumn& column, const std::string& source)
{
    return normalize(
        column.size(), [&](std::size_t i) { return cell_number(column, i); },
        [&](std::size_t i) { return cell_text(column, i); }, source);
}

SegmentKeys normalize_seg_key(const std::vector<double>& column, const std::string& source)
{
    return normalize(
        column.size(),
        [&](std::size_t i) { return std::isnan(column[i]) ? std::nullopt : std::optional<double>(column[i]); },
        [&](std::size_t i) { return std::isnan(column[i]) ? std::string() : number_text(column[i]); }, source);
}

void specific_volume_depth_adjustment(SeriesTable& segment_volumes, SeriesTable& segment_depths,
                                      const std::string& csv_path)
{
    // Only the file's name, not its folder, appears in messages.
    apply_minimum_csv(segment_volumes, segment_depths, read_csv(csv_path), fs::path(csv_path).filename().string());
}

void apply_minimum_csv(SeriesTable& segment_volumes, SeriesTable& segment_depths, const CsvTable& csv,
                       const std::string& file_name)
{

    // These point into csv.columns and are valid only while csv lives.
    const CsvColumn* segment = nullptr;
    const CsvColumn* minimum_volume = nullptr;
    const CsvColumn* minimum_depth = nullptr;
    for (const auto& column : csv.columns) {
        const std::string name = trim_space(column.name());
        // The first column of a name counts, as the window's check sees it.
        if (name == kSegment && !segment) segment = &column;
        if (name == kMinimumVolume && !minimum_volume) minimum_volume = &column;
        if (name == kMinimumDepth && !minimum_depth) minimum_depth = &column;
    }
    if (!segment || !minimum_volume || !minimum_depth) {
        console_print("Warning: " + file_name +
                      " is missing required columns (needs {'Segment', 'Minimum Volume', 'Minimum Depth'}). "
                      "No min adjustments applied.");
        return;
    }

    // The CSV keys are built first, so a fractional number in the CSV is reported before the
    // tables are looked at.
    const SegmentKeys csv_keys = normalize_seg_key(*segment, file_name);
    const SegmentKeys volume_keys = normalize_seg_key(segment_ids(segment_volumes, "SegmentVolume_df"), "SegmentVolume_df");
    const SegmentKeys depth_keys = normalize_seg_key(segment_ids(segment_depths, "SegmentDepth"), "SegmentDepth");
    // The table ids must give integer keys, because matching is done only on integers.
    if (!volume_keys.integer || !depth_keys.integer)
        throw Error("The segment tables hold segment numbers that are not numbers");

    // An empty CSV passes this check and builds no rules, so nothing is raised. The example is the
    // first text that csv_number cannot read.
    if (!csv_keys.integer && csv.rows > 0) {
        std::string example;
        for (const auto& t : csv_keys.texts)
            if (!csv_number(t)) {
                example = t;
                break;
            }
        throw Error(file_name + ": the Segment column holds text, not segment numbers ('" + example +
                    "' cannot be matched with a segment)");
    }

    std::unordered_map<std::int64_t, Rule> rules;
    if (csv_keys.integer) {
        for (std::size_t r = 0; r < csv.rows; ++r) {
            if (!csv_keys.integers[r]) continue;
            // A missing or non-numeric minimum becomes NaN, meaning no minimum, but the segment
            // still gets a rule and is counted in the message.
            const double v = cell_number(*minimum_volume, r).value_or(std::nan(""));
            const double d = cell_number(*minimum_depth, r).value_or(std::nan(""));
            // Missing means no minimum; an infinite one would fill the products with infinities.
            for (const auto& [value, name] : {std::pair{v, kMinimumVolume}, std::pair{d, kMinimumDepth}})
                if (std::isinf(value))
                    throw Error(file_name + ": segment " + std::to_string(*csv_keys.integers[r]) + " has a " + name +
                                " of " + number_text(value) + ", not a finite number");
            // A second row for the same segment is refused even when the first row's minima are
            // both missing.
            if (!rules.emplace(*csv_keys.integers[r], Rule{v, d}).second)
                throw Error(file_name + ": segment " + std::to_string(*csv_keys.integers[r]) +
                            " has more than one rule");
        }
    }

    // Volumes are raised before depths; each call returns how many cells it changed.
    const std::size_t volume_cells = raise_to_minima(segment_volumes, volume_keys, rules, &Rule::minimum_volume);
    const std::size_t depth_cells = raise_to_minima(segment_depths, depth_keys, rules, &Rule::minimum_depth);
    // rules.size() counts the CSV's keyed segments, whether or not the tables contain them.
    console_print("Applied minimum volume/depth from " + file_name + " for " + std::to_string(rules.size()) +
                  " segments (" + std::to_string(volume_cells) + " volume cells and " + std::to_string(depth_cells) +
                  " depth cells adjusted).");
}

}  // namespace vantrel
