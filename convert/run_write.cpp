/*
 * Writes a run's products into its staging folder in two calls. write_early_products runs right
 * after the gathering and writes the segment volumes CSV and the initial segment shapefile.
 * write_final_products runs at the end and writes the adjusted flows, the run products, the
 * segment map, the hydrodynamic input, the water balance report and, after an adjustment, its
 * changes. Cancel checks sit only between groups of files, so a cancel never stops a file halfway.
 */
#include "convert/run_write.h"

#include <filesystem>

#include "adjust/flow_adjustment.h"
#include "convert/hydro_input.h"
#include "convert/run_checks.h"
#include "convert/run_products.h"
#include "convert/run_stage.h"
#include "convert/water_balance.h"
#include "geometry/shapefile.h"
#include "products/product_files.h"
#include "support/console.h"
#include "support/error.h"
#include "support/progress.h"
#include "support/series_csv.h"

namespace vantrel {

namespace fs = std::filesystem;

void write_early_products(const GatheredRun& gathered, const RunStaging& staging)
{
    const fs::path folder(staging.folder());
    write_series_csv(gathered.depth_volume.segment_volumes, (folder / "SegmentVolume.csv").string(), IdText::Integer);
    write_shapefile(gathered.grid.mapping->segment_layer, (folder / "Initial-WASP-Segments.shp").string());
}

void write_final_products(const FinishedRun& finished, const RunSnapshot& s, const RunStaging& staging,
                        std::chrono::steady_clock::time_point run_start)
{
    const std::string& folder = staging.folder();
    const fs::path adjustment_folder = fs::path(folder) / "Flow Adjustment";
    // The adjustment folder is created on every run, even when the flows were not adjusted and
    // nothing is written into it.
    fs::create_directories(adjustment_folder);
    if (finished.adjusted_flows)
        adjust::write_adjusted_flows(
            *finished.adjusted_flows, (adjustment_folder / "adjusted flow.csv").string(),
            (fs::path(staging.output_folder()) / "Flow Adjustment" / "adjusted flow.csv").string());

    // A cancel asked for during the adjustment writing stops the run here, before any run product
    // is written.
    throw_if_cancelled();
    report_progress(kWritingStage, 0, 0);
    write_run_products(finished.products, folder);
    write_segment_map(finished.segment_map, finished.segment_map_has_names,
                      (fs::path(folder) / kReportFolder / kSegmentMapFile).string());
    // A second cancel point, after the run products and segment map and before the hydrodynamic
    // input.
    throw_if_cancelled();
    write_hydrodynamic_input(finished.products, s.settings, finished.output_interval,
                             s.inputs.cell_layer->row_count(), folder, run_start, staging.output_folder());
    write_water_balance_report(finished.water_balance, finished.products.final_segment_layer, folder);
    // The changes report and its console line come only when the flows were adjusted. An empty
    // line from largest_changes_line prints nothing.
    if (finished.products.flows_before_adjustment) {
        write_adjustment_changes(finished.adjustment_changes,
                                 (fs::path(folder) / kReportFolder / kAdjustmentChangesFile).string());
        const std::string line = largest_changes_line(finished.adjustment_changes);
        if (!line.empty()) console_print(line);
    }
}

}  // namespace vantrel
