#pragma once
// A series table: id columns (`Segment`, or `From` and `To`) followed by one
// real column per output step, labelled 0, 1, 2, ... in time order. Values are
// held row-major in one contiguous array; a missing value is NaN.
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace vantrel {

struct SeriesTable {
    std::vector<std::string> id_names;          // {"Segment"} or {"From", "To"}
    std::vector<std::vector<double>> ids;       // one vector per id column, one entry per row
    std::vector<std::string> time_labels;       // "0", "1", ...
    std::vector<double> values;                 // rows() x columns(), row-major

    std::size_t rows() const { return ids.empty() ? 0 : ids[0].size(); }
    std::size_t columns() const { return time_labels.size(); }
    double& at(std::size_t row, std::size_t column) { return values[row * columns() + column]; }
    double at(std::size_t row, std::size_t column) const { return values[row * columns() + column]; }
    const double* row(std::size_t r) const { return values.data() + r * columns(); }
    double* row(std::size_t r) { return values.data() + r * columns(); }

    // Labels "0".."n-1".
    static std::vector<std::string> step_labels(std::size_t n)
    {
        std::vector<std::string> labels;
        labels.reserve(n);
        for (std::size_t i = 0; i < n; ++i) labels.push_back(std::to_string(i));
        return labels;
    }
};

// "(rows, columns)", the id columns counted.
inline std::string table_shape_text(const SeriesTable& table)
{
    return "(" + std::to_string(table.rows()) + ", " + std::to_string(table.id_names.size() + table.columns()) + ")";
}

// A table keyed by `Segment` with rows x steps zero-filled values.
inline SeriesTable make_segment_series(const std::vector<double>& segments, std::size_t steps)
{
    SeriesTable t;
    t.id_names = {"Segment"};
    t.ids = {segments};
    t.time_labels = SeriesTable::step_labels(steps);
    t.values.assign(segments.size() * steps, 0.0);
    return t;
}

}  // namespace vantrel
