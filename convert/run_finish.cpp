/*
 * Carries a gathered run through its remaining stages: velocities, inter-segment flows, volume
 * floors, temporal aggregation, optional flow adjustment, then the final products, the segment map
 * and the water balance. The GatheredRun is taken by value and its tables are moved out stage by
 * stage, so it is spent after the call. The flow stage's segment layer replaces the mapping's one
 * before any later step reads it. A failed aggregation returns nothing and a failed adjustment
 * only warns; cancellation and the missing-velocity Error propagate to the caller.
 */
#include "convert/run_finish.h"

#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "adjust/flow_adjustment.h"
#include "convert/minimum_volume_depth.h"
#include "convert/run_stage.h"
#include "convert/temporal_aggregation.h"
#include "support/console.h"
#include "support/error.h"
#include "support/progress.h"

namespace vantrel {

std::optional<FinishedRun> finish_run(GatheredRun g, const RunSnapshot& s, const FlowStageOptions& flow_options,
                                      std::string* aggregation_failure)
{
    SegmentMapping& mapping = *g.grid.mapping;

    begin_stage(kVelocityStage);
    // When the gathered run has no velocity table, the run stops here instead of aggregating
    // without one.
    if (!g.segment_velocities) throw Error("The face velocities do not hold reals");
    SeriesTable segment_velocities = std::move(*g.segment_velocities);

    begin_stage(kFlowStage);
    SegmentFlowResult flows = inter_segment_flows(g.boundaries.show(), mapping.segment_layer, mapping.edge_probes,
                                                  g.face_table, std::move(g.flow), flow_options);
    // Storing the returned layer back means that finish_run_products, final_pair_flows and
    // segment_map all see the updated layer.
    mapping.segment_layer = std::move(flows.segment_layer);

    begin_stage(kVolumeStage);
    SeriesTable pair_flows = std::move(flows.segment_pair_flows);
    SeriesTable segment_volumes = std::move(g.depth_volume.segment_volumes);
    SeriesTable segment_depths = std::move(g.depth_volume.segment_depths);
    // The floor from the settings goes on first, then the minimums from the CSV when one was read,
    // which change depths too. Only the CSV's file name, without its folder, is passed.
    apply_volume_floor(segment_volumes, s.settings.minimum_volume.value);
    if (const std::optional<CsvTable>& csv = g.minimum_csv.show())
        apply_minimum_csv(segment_volumes, segment_depths, *csv,
                          std::filesystem::path(s.settings.minimum_csv_file_name).filename().string());

    const auto aggregated = aggregate_run_series({pair_flows, segment_volumes, segment_depths, segment_velocities},
                                                 s.settings.aggregation_multiplier, *s.settings.output_interval_seconds,
                                                 aggregation_failure);
    // The four tables are aggregated together; when this fails, run_steps reports
    // AggregationFailed.
    if (!aggregated) return std::nullopt;
    FinishedRun out;
    out.output_interval = *aggregated;

    // The flows before the adjustment, for what it made up (the water balance before it).
    std::optional<SeriesTable> unadjusted;
    if (s.adjust_flows) {
        begin_stage(adjust::kAdjustingStage);
        try {
            out.adjusted_flows = adjust::adjust_flows(pair_flows, segment_volumes, out.output_interval, 128, 1e-09);
            // The move comes after adjust_flows returns, so a throw leaves pair_flows whole for
            // the warning path. On success, pair_flows becomes a copy of the adjusted flows.
            unadjusted = std::move(pair_flows);
            pair_flows = *out.adjusted_flows;
        } catch (const Cancelled&) {
            // Rethrown so that run_steps discards the staging instead of this being caught below
            // as an adjustment failure.
            throw;
        } catch (const std::exception& e) {
            // Warned, not failed: the unadjusted flows are a complete product.
            console_print(std::string("Warning: Failed to adjust flows: ") + e.what() + ". Proceeding without adjusting.");
        }
    } else {
        console_print("'Adjusted Flows' is not enabled: Using Flow data without adjustment.");
    }

    throw_if_cancelled();
    out.products = finish_run_products(mapping.segment_layer, segment_volumes, segment_depths, segment_velocities,
                                       std::move(pair_flows), flows.inflow_segments, flows.outlet_segments,
                                       s.settings, out.output_interval);
    // Set only when the adjustment succeeded. It uses the same inflow and outlet segments, so both
    // flow products share one numbering.
    if (unadjusted)
        out.products.flows_before_adjustment = final_pair_flows(mapping.segment_layer, std::move(*unadjusted),
                                                                flows.inflow_segments, flows.outlet_segments, s.settings);
    // Beside the statistics: which WASP feature became which segment.
    const auto names = wasp_name_field(*s.inputs.wasp_grid);
    out.segment_map_has_names = names.has_value();
    // Without a name field the name list is empty, and every row's name stays unset.
    out.segment_map = segment_map(g.grid.wasp_grid.row_count(), names.value_or(std::vector<std::string>{}),
                                  mapping.wasp_number, flows.inflow_segments, flows.outlet_segments,
                                  mapping.polygon_overlaps);
    out.water_balance = water_balance_report(out.products, out.output_interval);
    // Changes are computed only when a before-adjustment table exists to compare with.
    if (out.products.flows_before_adjustment)
        out.adjustment_changes = adjustment_changes(*out.products.flows_before_adjustment, out.products.pair_flows);
    return out;
}

}  // namespace vantrel
