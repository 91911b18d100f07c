#pragma once
// Run products: the boundary segments removed, the rest numbered 1..n, units
// converted, flows renumbered and grouped; writes the final segment layer,
// the boundary layer and template, and the per-segment statistics.
#include <cstddef>
#include <string>
#include <vector>

#include "settings/run_settings.h"
#include "geometry/geometry_table.h"
#include "support/series_table.h"

namespace vantrel {

// What the hydrodynamic input writer needs; arrays are segments x steps,
// row-major, row i holding final segment i + 1.
struct RunProducts {
    std::size_t segments = 0;
    std::size_t steps = 0;
    std::vector<double> volume;
    std::vector<double> depth;
    std::vector<double> velocity;
    std::vector<double> sediment_volume;  // one per segment
    SeriesTable pair_flows;             // `From`, `To` in the new numbering, 0 outside
    GeometryTable final_segment_layer;  // "WASP-Segments.shp": `Segment` 1..n and the polygons
};

// segment_layer: segments with `Segment` (working numbers), `Area` and geometry.
// The three series are keyed by `Segment` (their first id column) and may
// hold other segments too; pair_flows has ids `From`, `To`. Writes into folder.
// Every input is checked before the first file is written: a series lacking
// a row for a segment of segment_layer, or holding one twice, series of different
// lengths, flow ids that are not whole numbers, or a missing or invalid start
// date-time throw Error. A file that cannot be written throws Error naming it;
// files written before stay.
RunProducts write_run_products(const GeometryTable& segment_layer, const SeriesTable& segment_volumes,
                         const SeriesTable& SegmentDepth, const SeriesTable& SegmentVelocity, SeriesTable pair_flows,
                         const std::vector<long long>& inflow_segments, const std::vector<long long>& outlet_segments,
                         const RunSettings& settings, double output_interval, const std::string& folder);

// Throws Error unless the flow table has the id columns From and To holding
// whole numbers.
void check_flow_ids(const SeriesTable& pair_flows);

}  // namespace vantrel
