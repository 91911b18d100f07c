#pragma once
// Lower bounds on the segment volume and depth series, before aggregation:
// the volume floor of every run and the per-segment minima of the minimum
// depth/volume CSV in the output folder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/csv_reader.h"
#include "support/series_table.h"

namespace vantrel {

// Every time value of segment_volumes that is not >= floor (smaller, or
// missing) becomes floor.
void apply_volume_floor(SeriesTable& segment_volumes, double floor);

// The minimum CSV file_name in folder when there is one, saying which it
// found; an unreadable CSV throws Error naming it.
std::optional<CsvTable> read_minimum_csv(const std::string& folder, const std::string& file_name);

// The text of the window's "Invalid CSV" box.
inline constexpr const char* kMinimumCsvColumnsMessage =
    "Missing required columns. CSV must include: ['Minimum Depth', 'Minimum Volume', 'Segment']";

// Whether the table has the columns "Segment", "Minimum Volume" and
// "Minimum Depth", names compared without the blanks around them.
bool has_minimum_csv_columns(const CsvTable& csv);

// How a chosen minimum depth/volume CSV reached an output folder.
struct MinimumCsvCopy {
    std::string file_name;    // the CSV's name, without folder
    std::string destination;  // folder joined with that name
    bool copied = false;      // false: a file of that name was there and is kept
};

// Creates folder (with its parents) when missing, then copies source into
// it under its own name unless a file of that name is there already, which
// stays as it is. Throws Error when the folder cannot be made or the file
// cannot be copied.
MinimumCsvCopy copy_minimum_csv(const std::string& source, const std::string& folder);

// Raises every value below its segment's minimum in csv (named file_name in
// messages). A CSV without the three required columns gives a warning and
// changes nothing; a fractional or text segment key, or a key on two rules
// throws Error naming the CSV.
void apply_minimum_csv(SeriesTable& segment_volumes, SeriesTable& segment_depths, const CsvTable& csv,
                       const std::string& file_name);
// The same with the CSV read from csv_path, which may be unreadable.
void specific_volume_depth_adjustment(SeriesTable& segment_volumes, SeriesTable& segment_depths,
                                      const std::string& csv_path);

// Segment keys: integers (missing where a value is no number) when at least
// max(1, 4n div 5) of the n values are numbers, texts otherwise.
struct SegmentKeys {
    bool integer = true;
    std::vector<std::optional<std::int64_t>> integers;  // integer keys
    std::vector<std::string> texts;                     // text keys, blanks trimmed
    std::size_t size() const { return integer ? integers.size() : texts.size(); }
};

// Throws Error naming source when a number has a fractional part.
SegmentKeys normalize_seg_key(const CsvColumn& column, const std::string& source);
SegmentKeys normalize_seg_key(const std::vector<double>& column, const std::string& source);

}  // namespace vantrel
