#pragma once
// Small builders shared by the flow stage tests.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/captured_console.h"
#include "hecras/typed_array.h"
#include "convert/cell_velocity.h"
#include "geometry/geometry_table.h"

namespace vantrel::fixtures {

// One touched cell of a probe: (CellIndex, Segment).
using Touch = std::pair<long long, long long>;

// `edge_probes` without geometry: probe k gets OBJECTID k + 1 and one row per
// touched cell as given; a probe touching nothing gets one row without cell
// and segment.
inline GeometryTable edge_cell_map(const std::vector<std::vector<Touch>>& probes)
{
    Column objectid("OBJECTID", ColumnType::Integer);
    Column cell("CellIndex", ColumnType::Integer);
    Column segment("Segment", ColumnType::Integer);
    for (std::size_t k = 0; k < probes.size(); ++k) {
        if (probes[k].empty()) {
            objectid.push_back(Value(static_cast<std::int64_t>(k + 1)));
            cell.push_back(Value());
            segment.push_back(Value());
        }
        for (const auto& [c, s] : probes[k]) {
            objectid.push_back(Value(static_cast<std::int64_t>(k + 1)));
            cell.push_back(Value(static_cast<std::int64_t>(c)));
            segment.push_back(Value(static_cast<std::int64_t>(s)));
        }
    }
    GeometryTable t(objectid.size());
    t.add_column(std::move(objectid));
    t.add_column(std::move(cell));
    t.add_column(std::move(segment));
    return t;
}

// `segment_layer` reduced to what the stage reads: `Segment` 1..n, labels 1..n.
inline GeometryTable segment_table(int n)
{
    std::vector<std::int64_t> segments;
    std::vector<RowLabel> labels;
    for (int s = 1; s <= n; ++s) {
        segments.push_back(s);
        labels.emplace_back(s);
    }
    GeometryTable t(labels);
    t.add_column(Column::integers("Segment", segments));
    return t;
}

inline FaceTable face_table(const std::vector<std::pair<long long, long long>>& cells)
{
    FaceTable t;
    for (std::size_t f = 0; f < cells.size(); ++f) {
        t.face.push_back(static_cast<long long>(f));
        t.first_cell.push_back(cells[f].first);
        t.second_cell.push_back(cells[f].second);
    }
    return t;
}

// steps x faces face flows in float32.
inline AnyArray face_flows(std::size_t steps, std::size_t faces, std::vector<float> values)
{
    TypedArray<float> a;
    a.shape = {steps, faces};
    a.data = std::move(values);
    return a;
}

}  // namespace vantrel::fixtures
