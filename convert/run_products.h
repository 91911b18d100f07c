#pragma once
// Run products: the boundary segments removed, the rest numbered 1..n, units
// converted, flows renumbered and grouped, the boundary layer and the
// per-segment statistics; then the writer of the final segment layer, the
// boundary layer and template, and the statistics.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "settings/run_settings.h"
#include "convert/series_stats.h"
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
    // The flows just before the adjustment, in the same form and rows; only
    // when the flows were adjusted.
    std::optional<SeriesTable> flows_before_adjustment;
    GeometryTable final_segment_layer;  // "WASP-Segments.shp": `Segment` 1..n and the polygons

    // What the writer adds beside them.
    GeometryTable boundary_layer;             // "WASP_Boundaries.shp": `Segment`, `type`
    std::vector<std::string> boundary_times;  // the date-times of its template
    std::size_t upstream_rows = 0;            // flow rows from the outside
    std::size_t downstream_rows = 0;          // and to it
    std::vector<RowStats> velocity_stats, volume_stats, depth_stats;
    std::size_t outside_to_outside_rows = 0;  // dropped from pair_flows
};

// segment_layer: segments with `Segment` (working numbers), `Area` and geometry.
// The three series are keyed by `Segment` (their first id column) and may
// hold other segments too; pair_flows has ids `From`, `To`. A series lacking
// a row for a segment of segment_layer, or holding one twice, series of
// different lengths, flow ids that are not whole numbers, or a missing or
// invalid start date-time throw Error.
RunProducts finish_run_products(const GeometryTable& segment_layer, const SeriesTable& segment_volumes,
                                const SeriesTable& segment_depths, const SeriesTable& segment_velocities,
                                SeriesTable pair_flows, const std::vector<long long>& inflow_segments,
                                const std::vector<long long>& outlet_segments, const RunSettings& settings,
                                double output_interval);

// pair_flows in the form finish_run_products gives its flows (units, final
// numbering, one row per (From, To), no row from outside to outside), so that
// flows of the same rows line up with the products' row for row.
SeriesTable final_pair_flows(const GeometryTable& segment_layer, SeriesTable pair_flows,
                             const std::vector<long long>& inflow_segments,
                             const std::vector<long long>& outlet_segments, const RunSettings& settings);

// Writes the segment layer, the boundary layer and template and the
// statistics into folder, with their console lines. A file that cannot be
// written throws Error naming it; files written before stay.
void write_run_products(const RunProducts& products, const std::string& folder);

// Throws Error unless the flow table has the id columns From and To holding
// whole numbers.
void check_flow_ids(const SeriesTable& pair_flows);

}  // namespace vantrel
