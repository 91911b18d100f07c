#pragma once
// Builders and file helpers shared by the run-product tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/csv_writer.h"
#include "geometry/geometry_table.h"
#include "support/series_table.h"

namespace vantrel::fixtures {

namespace fs = std::filesystem;

// A fresh empty folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("vantrel-products-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

inline std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The lines of a text file split at the platform's line end; a final line
// end gives no empty last line.
inline std::vector<std::string> read_lines(const fs::path& path)
{
    const std::string text = read_bytes(path);
    const std::string end = kLineEnd;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t at = text.find(end, start);
        if (at == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, at - start));
        start = at + end.size();
    }
    return lines;
}

// Lines joined by the platform's line end, each followed by one.
inline std::string text_lines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines) out += l + kLineEnd;
    return out;
}

// A series keyed by `Segment`: one row of values per segment.
inline SeriesTable segment_series(const std::vector<double>& segments, const std::vector<std::vector<double>>& rows)
{
    SeriesTable t;
    t.id_names = {"Segment"};
    t.ids = {segments};
    t.time_labels = SeriesTable::step_labels(rows.empty() ? 0 : rows[0].size());
    for (const auto& r : rows) t.values.insert(t.values.end(), r.begin(), r.end());
    return t;
}

// A flow table: (From, To) and one row of values per pair.
inline SeriesTable flow_series(const std::vector<std::pair<double, double>>& pairs,
                               const std::vector<std::vector<double>>& rows, std::size_t steps)
{
    SeriesTable t;
    t.id_names = {"From", "To"};
    t.ids.assign(2, {});
    for (const auto& [from, to] : pairs) {
        t.ids[0].push_back(from);
        t.ids[1].push_back(to);
    }
    t.time_labels = SeriesTable::step_labels(steps);
    for (const auto& r : rows) t.values.insert(t.values.end(), r.begin(), r.end());
    return t;
}

// `segment_layer` as the flow stage hands it over: a cell attribute, `Segment`,
// geometry (a unit box per segment, placed by its number) and `Area`.
inline GeometryTable segment_table(const std::vector<std::int64_t>& segments, const std::vector<double>& areas)
{
    std::vector<Geometry> boxes;
    std::vector<std::int64_t> cells;
    for (std::int64_t s : segments) {
        const double x = static_cast<double>(s);
        boxes.push_back(make_polygon({{{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}}}));
        cells.push_back(10 * s);
    }
    GeometryTable t(segments.size());
    t.add_column(Column::integers("CellIndex", cells));
    t.add_column(Column::integers("Segment", segments));
    t.add_column(Column::geometries(boxes));
    t.add_column(Column::reals("Area", areas));
    return t;
}

}  // namespace vantrel::fixtures
