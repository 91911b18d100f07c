#pragma once
// Hand-made flow and volume tables for the adjustment tests.
#include <cstddef>
#include <utility>
#include <vector>

#include "support/series_table.h"

namespace vantrel::fixtures {

struct FlowRow {
    double from;
    double to;
    std::vector<double> q;
};

inline SeriesTable flow_table(const std::vector<FlowRow>& rows)
{
    SeriesTable t;
    t.id_names = {"From", "To"};
    t.ids.resize(2);
    t.time_labels = SeriesTable::step_labels(rows.empty() ? 0 : rows[0].q.size());
    for (const auto& r : rows) {
        t.ids[0].push_back(r.from);
        t.ids[1].push_back(r.to);
        t.values.insert(t.values.end(), r.q.begin(), r.q.end());
    }
    return t;
}

inline SeriesTable volume_table(const std::vector<std::pair<double, std::vector<double>>>& rows)
{
    SeriesTable t;
    t.id_names = {"Segment"};
    t.ids.resize(1);
    t.time_labels = SeriesTable::step_labels(rows.empty() ? 0 : rows[0].second.size());
    for (const auto& [segment, v] : rows) {
        t.ids[0].push_back(segment);
        t.values.insert(t.values.end(), v.begin(), v.end());
    }
    return t;
}

// Net inflow of segment s in column t: rows into s count +, rows out of s -.
// Each pair of segments must appear in one row only.
inline double net_inflow(const SeriesTable& flow, double s, std::size_t t)
{
    double net = 0.0;
    for (std::size_t r = 0; r < flow.rows(); ++r) {
        if (flow.ids[1][r] == s) net += flow.at(r, t);
        if (flow.ids[0][r] == s) net -= flow.at(r, t);
    }
    return net;
}

}  // namespace vantrel::fixtures
