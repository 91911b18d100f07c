#include "convert/run_driver.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <new>
#include <variant>

#include "adjust/flow_adjustment.h"
#include "hecras/face_flow_rebuild.h"
#include "hecras/plan_datasets.h"
#include "convert/cell_arrays.h"
#include "convert/cell_layer_check.h"
#include "convert/cell_velocity.h"
#include "hecras/time_blocks.h"
#include "support/progress.h"
#include "support/atomic_file.h"
#include "support/output_lock.h"
#include "support/console.h"
#include "support/number_text.h"
#include "convert/depth_volume.h"
#include "support/error.h"
#include "convert/hydro_input.h"
#include "convert/minimum_volume_depth.h"
#include "convert/output_staging.h"
#include "hecras/plan_consistency.h"
#include "geometry/reproject.h"
#include "convert/run_checks.h"
#include "convert/run_products.h"
#include "convert/segment_flow.h"
#include "convert/segment_mapping.h"
#include "hecras/stage_storage.h"
#include "support/series_csv.h"
#include "geometry/shapefile.h"
#include "convert/temporal_aggregation.h"
#include "convert/water_balance.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

template <typename T>
TypedArray<T> as_real(AnyArray array, const char* name)
{
    return std::visit(
        [name](auto&& a) -> TypedArray<T> {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, TypedArray<T>>) {
                return std::move(a);
            } else if constexpr (std::is_same_v<A, TypedArray<float>> || std::is_same_v<A, TypedArray<double>>) {
                TypedArray<T> out;
                out.shape = a.shape;
                out.data.assign(a.data.begin(), a.data.end());
                return out;
            } else {
                throw Error(std::string("The plan's \"") + name + "\" holds whole numbers where reals are expected");
            }
        },
        std::move(array));
}

template <typename T>
std::vector<T> reals_of(AnyArray array, const char* name)
{
    return as_real<T>(std::move(array), name).data;
}

bool holds_reals(ElementType type) { return type == ElementType::Float32 || type == ElementType::Float64; }

// The per-cell arrays of a run, in the element type of "Water Surface".
template <typename T>
struct CellArrays {
    std::size_t steps = 0;
    std::size_t cells = 0;
    std::vector<T> cell_area;
    std::vector<T> minimum_elevation;
};

template <typename T>
CellArrays<T> prepare_cells(const RowSource& ws, AnyArray area_any, AnyArray bed_any,
                            const std::optional<RowSource>& volume)
{
    if (!holds_reals(ws.element_type()))
        throw Error(std::string("The plan's \"") + kWaterSurface + "\" holds whole numbers where reals are expected");
    const std::vector<T> area = reals_of<T>(std::move(area_any), kCellsSurfaceArea);
    CellArrays<T> out;
    out.minimum_elevation = reals_of<T>(std::move(bed_any), kCellsMinimumElevation);
    out.steps = ws.rows();
    out.cells = ws.cols();
    if (out.minimum_elevation.size() != out.cells)
        throw Error(std::string("The plan's \"") + kCellsMinimumElevation + "\" holds " +
                    std::to_string(out.minimum_elevation.size()) + " cells but \"" + kWaterSurface + "\" holds " +
                    std::to_string(out.cells));
    if (area.size() != out.cells)
        throw Error(std::string("The plan's \"") + kCellsSurfaceArea + "\" holds " + std::to_string(area.size()) +
                    " cells but \"" + kWaterSurface + "\" holds " + std::to_string(out.cells));
    if (volume) {
        const auto& volume_shape = volume->shape();
        if (volume_shape.size() != 2 || volume_shape[0] != out.steps || volume_shape[1] != out.cells)
            throw Error(std::string("The plan's \"") + kCellVolume + "\" is " + shape_text(volume_shape) +
                        " but \"" + kWaterSurface + "\" is " + shape_text(ws.shape()));
    }
    out.cell_area = prepare_cell_area(area.data(), out.cells);
    return out;
}

// Segment mapping needs only the two shapefiles, so it runs on its own
// thread while the plan is read. Its console lines are held and shown where
// the mapping stands in the run's order; so is its failure.
struct BackgroundMapping {
    std::vector<std::string> console;
    std::exception_ptr failure;
    std::optional<GeometryTable> wasp;  // the WASP grid in the cells' CRS
    std::optional<SegmentMapping> mapping;
};

BackgroundMapping map_in_background(const RunSnapshot& s)
{
    BackgroundMapping out;
    HeldConsoleWrites held;
    try {
        out.wasp = wasp_grid_in_cell_crs(s.inputs);
        out.mapping = map_segments(*s.inputs.cell_layer, *out.wasp);
    } catch (...) {
        out.failure = std::current_exception();
    }
    out.console = held.take();
    return out;
}

// The per-step work of one pass over the plan's time series; every part
// keeps only its small per-segment series.
template <typename T>
struct StepSums {
    std::optional<SegmentDepthVolume<T>> depth_volume;
    std::optional<SegmentVelocitySeries<float>> velocity_f;
    std::optional<SegmentVelocitySeries<double>> velocity_d;
    GatheredFlowTotals flow;
};

void write_error_log(const std::optional<std::string>& folder, const std::string& text)
{
    if (!folder || folder->empty()) return;
    std::error_code ec;
    if (!fs::is_directory(*folder, ec)) return;
    try {
        AtomicFile log((fs::path(*folder) / "Vantrel Log.log").string());
        log.write(text);
        log.commit();
    } catch (const Error& e) {
        console_print(std::string("Error occurred: ") + e.what());
    }
}

void check_output_folder_exists(const std::string& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw Error("The output folder " + folder + " does not exist");
}

// A run that would make a wrong result or cannot finish is refused before
// anything is read or written.
void refuse_unusable_plan_facts(const RunSnapshot& s)
{
    const PlanResults& plan = *s.inputs.plan;
    const std::optional<double>& interval = s.settings.output_interval_seconds;
    if (!interval || !std::isfinite(*interval) || *interval <= 0) {
        if (!plan.output_interval_problem.empty()) throw Error(plan.output_interval_problem);
        if (!interval)
            throw Error("The plan results file " + plan.plan + " gives no output interval (\"" +
                        kOutputIntervalAttribute + "\")");
        throw Error("The output interval is " + number_text(*interval) + " seconds, not a positive time (\"" +
                    kOutputIntervalAttribute + "\" of the plan results file " + plan.plan + ")");
    }
    if (!s.settings.start)
        throw Error("The plan results file " + plan.plan + " gives no usable start date-time (\"" +
                    kStartTimeAttribute + "\") and none has been set");
}

// A stage's console line, which also names it on the progress channel; a
// cancel asked for stops the run here, between stages.
void begin_stage(std::string_view line)
{
    throw_if_cancelled();
    report_progress(line, 0, 0);
    console_print(line);
}

// A floor of nan or inf would turn every value it touches into it.
void refuse_numbers_that_are_not_finite(const RunSettings& settings)
{
    for (const auto& [value, name] : {std::pair{settings.minimum_volume.value, "minimum volume"},
                                      std::pair{settings.minimum_depth.value, "minimum depth"},
                                      std::pair{settings.sediment_initial_depth.value, "sediment layer depth"}})
        if (!std::isfinite(value))
            throw Error(std::string("The ") + name + " is " + number_text(value) + ", not a finite number");
}


// The run's work after the plan is open: cell arrays, mapping, one pass over
// the time series in blocks, every stage and every product, in order.
template <typename T>
RunOutcome run_stages(const RunSnapshot& s, FaceHolders& holders, const PlanResults& plan,
                      const RowSource& ws, const RunOptions& options,
                      std::chrono::steady_clock::time_point run_start, std::future<BackgroundMapping>& mapping_job,
                      const RunStaging& staging)
{
    // Products go to the staging folder; the minimum CSV is the output folder's.
    const std::string& folder = staging.folder();
    const std::string& output_folder = staging.output_folder();
    const auto& ws_shape = ws.shape();
    console_print("Processing " + std::to_string(ws_shape.empty() ? 0 : ws_shape[0]) + " time steps and " +
                  std::to_string(ws_shape.size() < 2 ? 0 : ws_shape[1]) + " cells");
    const FaceTable face_cell_table = read_face_table(plan);
    std::optional<RowSource> volume;
    std::optional<StageStorage> stage_storage;
    if (has_cell_volume(plan)) {
        volume.emplace(cell_volume_rows(plan));
    } else {
        console_print(std::string("No \"") + kCellVolume + "\" in the plan: cell volumes computed from the "
                      "stage-storage tables \"" + kCellsVolumeElevationInfo + "\" and \"" +
                      kCellsVolumeElevationValues + "\"");
        if (ws_shape.size() != 2)
            throw Error(std::string("The plan's \"") + kWaterSurface + "\" is " + shape_text(ws_shape) +
                        ", where time steps x cells are expected");
        stage_storage = read_stage_storage(plan, ws_shape[1]);
    }
    throw_if_cancelled();
    const CellArrays<T> cells =
        prepare_cells<T>(ws, read_cells_surface_area(plan), read_cells_minimum_elevation(plan), volume);

    // With the filter option on, the run takes the filtered face flows from
    // the holders and the velocities from the plan. With it off, it reads
    // the plan's face arrays block by block and leaves the holders empty: a
    // whole face array no longer has to fit in memory, and nothing uses the
    // plan's own arrays after the run (a run with the filter option on needs
    // Filter first either way).
    std::optional<RowSource> flow, velocity;
    if (s.settings.filter_flow_state != 2) {
        // From here on they hold nothing, even if a read below fails.
        holders = FaceHolders{};
        if (face_flow_is_before6(plan))
            console_print(std::string("No \"") + kFaceFlow + "\" in the plan: face flows read from \"" +
                          kFaceFlowBefore6 + "\", the HEC-RAS 5.x name");
        else if (face_flow_is_rebuilt(plan))
            console_print(rebuilt_face_flow_line(plan));
        flow.emplace(face_flow_rows(plan));
        velocity.emplace(face_velocity_rows(plan));
    } else {
        if (!holders.Flow) throw Error("No face flows are loaded: run the face-flow filter or turn it off");
        flow.emplace(*holders.Flow);
        velocity.emplace(face_velocity_rows(plan));
    }

    // The reading starts while the mapping still works; the blocks come in
    // step order, one read ahead of the one being summed.
    std::vector<RowSource> sources{ws, *flow, *velocity};
    if (volume) sources.push_back(*volume);
    std::size_t steps = 0;
    for (const RowSource& source : sources) steps = std::max(steps, source.rows());
    const std::size_t block_rows = options.block_rows ? *options.block_rows : default_block_rows(sources);
    TimeBlockReader blocks(sources, steps, block_rows);

    begin_stage("Aligning WASP Segments to HEC-RAS Cells");
    BackgroundMapping mapped = mapping_job.get();
    // A cancel asked for while the mapping ran stops the run before its lines show.
    throw_if_cancelled();
    write_held(mapped.console);
    if (mapped.failure) std::rethrow_exception(mapped.failure);
    const GeometryTable& cell_layer = *s.inputs.cell_layer;
    const GeometryTable& wasp = *mapped.wasp;
    auto& mapping = mapped.mapping;
    if (!mapping) {
        console_print("Error: WASP segment generation failed. Cannot continue.");
        return RunOutcome::NoSegments;
    }
    for (const std::string& line : polygon_check_lines(wasp.row_count(), mapping->wasp_number, mapping->polygon_overlaps))
        console_print(line);

    begin_stage("Calculating initial volume and depth for WASP segments");
    const ElementType volume_type = volume ? volume->element_type() : ws.element_type();
    if (!holds_reals(volume_type))
        throw Error(std::string("The plan's \"") + kCellVolume + "\" holds whole numbers where reals are expected");
    StepSums<T> sums;
    sums.depth_volume.emplace(mapping->segment_cells, cells.cell_area, cells.cells, cells.steps);
    // Velocities and flows that cannot be summed are reported at their own stage below.
    const EdgeCells edge_probe_cells = edge_cells(mapping->edge_probes);
    const std::vector<float> area_f(cells.cell_area.begin(), cells.cell_area.end());
    const std::vector<double> area_d(cells.cell_area.begin(), cells.cell_area.end());
    if (velocity->element_type() == ElementType::Float32)
        sums.velocity_f.emplace(velocity->cols(), face_cell_table, area_f, edge_probe_cells, velocity->rows());
    else if (velocity->element_type() == ElementType::Float64)
        sums.velocity_d.emplace(velocity->cols(), face_cell_table, area_d, edge_probe_cells, velocity->rows());
    sums.flow.flow_shape = flow->shape();
    sums.flow.reals = holds_reals(flow->element_type());
    sums.flow.paths =
        flow_paths_to_gather(mapping->edge_probes, face_cell_table, sums.flow.flow_shape, sums.flow.reals,
                             sums.flow.failure);
    if (sums.flow.paths) sums.flow.totals.assign(sums.flow.paths->rows() * flow->rows(), 0.0f);

    std::size_t rows_done = 0;
    while (std::optional<TimeBlock> block = blocks.next()) {
        report_progress("Reading HEC-RAS 2D Ouput", rows_done, steps);
        throw_if_cancelled();
        const AnyArray& ws_rows = block->arrays[0];
        const std::size_t ws_count = shape_of(ws_rows).empty() ? 0 : shape_of(ws_rows)[0];
        if (ws_count > 0) {
            const std::vector<T> depth = prepare_cell_depth(std::get<TypedArray<T>>(ws_rows).data.data(), ws_count,
                                                            cells.cells, cells.minimum_elevation.data());
            AnyArray stage_volumes;
            if (!volume) stage_volumes = stage_storage_volumes(*stage_storage, ws_rows);
            const AnyArray& volume_rows = volume ? block->arrays[3] : stage_volumes;
            std::visit(
                [&](const auto& v) {
                    using A = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<A, TypedArray<float>> || std::is_same_v<A, TypedArray<double>>)
                        sums.depth_volume->add_steps(v.data.data(), depth.data(), block->first, ws_count);
                },
                volume_rows);
        }
        const AnyArray& velocity_rows = block->arrays[2];
        const std::size_t velocity_count = shape_of(velocity_rows).empty() ? 0 : shape_of(velocity_rows)[0];
        if (sums.velocity_f)
            sums.velocity_f->add_steps(std::get<TypedArray<float>>(velocity_rows).data.data(), block->first, velocity_count);
        if (sums.velocity_d)
            sums.velocity_d->add_steps(std::get<TypedArray<double>>(velocity_rows).data.data(), block->first, velocity_count);
        if (sums.flow.paths) {
            const AnyArray& flow_rows = block->arrays[1];
            const std::size_t flow_count = shape_of(flow_rows).empty() ? 0 : shape_of(flow_rows)[0];
            std::visit(
                [&](const auto& q) {
                    using A = std::decay_t<decltype(q)>;
                    if constexpr (std::is_same_v<A, TypedArray<float>> || std::is_same_v<A, TypedArray<double>>)
                        add_block_totals(*sums.flow.paths, q.data.data(), flow->cols(), flow->rows(), block->first,
                                         flow_count, sums.flow.totals.data());
                },
                flow_rows);
        }
        rows_done = block->first + block->count;
        blocks.give_back(std::move(*block));
    }
    report_progress("Reading HEC-RAS 2D Ouput", rows_done, steps);
    DepthVolume dv = sums.depth_volume->take();
    // Written only once every sum is done.
    write_series_csv(dv.segment_volumes, (fs::path(folder) / "SegmentVolume.csv").string(), IdText::Integer);
    write_shapefile(mapping->segment_layer, (fs::path(folder) / "Initial-WASP-Segments.shp").string());

    begin_stage("Calculating segment velocity");
    if (!sums.velocity_f && !sums.velocity_d) throw Error("The face velocities do not hold reals");
    SeriesTable SegmentVelocity = sums.velocity_f ? sums.velocity_f->take() : sums.velocity_d->take();

    begin_stage("Calculating flow for WASP segments");
    SegmentFlowResult flows = segment_flows(plan, mapping->segment_layer, mapping->segment_cells, mapping->edge_probes,
                                            face_cell_table, std::move(sums.flow), s.settings.outlet, options.flow);
    mapping->segment_layer = std::move(flows.segment_layer);
    begin_stage("Calculating volume for WASP segments");
    SeriesTable pair_flows = std::move(flows.segment_pair_flows);
    SeriesTable segment_volumes = std::move(dv.segment_volumes);
    SeriesTable SegmentDepth = std::move(dv.SegmentDepth);

    // Volume floor and per-segment minima.
    apply_volume_floor(segment_volumes, s.settings.minimum_volume.value);
    apply_specific_volume_depth_file(segment_volumes, SegmentDepth, output_folder, s.settings.minimum_csv_file_name);

    const auto aggregated = aggregate_run_series({pair_flows, segment_volumes, SegmentDepth, SegmentVelocity},
                                                 s.settings.aggregation_multiplier, *s.settings.output_interval_seconds);
    if (!aggregated) return RunOutcome::AggregationFailed;
    const double interval = *aggregated;

    const fs::path adjustment_folder = fs::path(folder) / "Flow Adjustment";
    fs::create_directories(adjustment_folder);
    if (s.AdjustFlows) {
        begin_stage("Adjusting Flow");
        try {
            pair_flows = adjust::adjust_flows(
                pair_flows, segment_volumes, (adjustment_folder / "adjusted flow.csv").string(), interval, 128, 1e-09,
                (fs::path(output_folder) / "Flow Adjustment" / "adjusted flow.csv").string());
        } catch (const Cancelled&) {
            throw;
        } catch (const WriteError&) {
            throw;  // a product that cannot be written fails the run, it does not turn the adjustment off
        } catch (const std::exception& e) {
            console_print(std::string("Warning: Failed to adjust flows: ") + e.what() + ". Proceeding without adjusting.");
        }
    } else {
        console_print("'Adjusted Flows' is not enabled: Using Flow data without adjustment.");
    }

    throw_if_cancelled();
    report_progress("Writing run products", 0, 0);
    const RunProducts products = write_run_products(mapping->segment_layer, segment_volumes, SegmentDepth, SegmentVelocity,
                                              std::move(pair_flows), flows.inflow_segments, flows.outlet_segments, s.settings,
                                              interval, folder);
    // Beside the statistics: which WASP feature became which segment.
    {
        const auto names = wasp_name_field(*s.inputs.wasp_grid);
        write_segment_map(segment_map(wasp.row_count(), names.value_or(std::vector<std::string>{}),
                                      mapping->wasp_number, flows.inflow_segments, flows.outlet_segments,
                                      mapping->polygon_overlaps),
                          names.has_value(), (fs::path(folder) / "Hydrodynamic Data" / "Segment Map.csv").string());
    }
    throw_if_cancelled();
    write_hydrodynamic_input(products, s.settings, interval, cell_layer.row_count(), folder, run_start, output_folder);
    report_water_balance(products, products.final_segment_layer, interval, folder);
    return RunOutcome::Complete;
}

}  // namespace

RunOutcome run_conversion(const RunSnapshot& s, FaceHolders& holders, const RunOptions& options)
{
    const auto run_start = std::chrono::steady_clock::now();
    // Held while the run writes into the output folder; its products are
    // written into the staging folder and moved into place only when complete.
    std::optional<OutputFolderLock> lock;
    std::optional<RunStaging> staging;
    auto fail = [&](const std::string& reason) {
        const std::string text = staging ? staging->as_shown(reason) : reason;
        console_print("Error occurred: " + text);
        if (staging) staging->keep_incomplete();
        // Another run's folder is left alone.
        if (!lock && s.settings.output_folder && !s.settings.output_folder->empty()) {
            try {
                lock.emplace(*s.settings.output_folder);
            } catch (const Error&) {
                return RunOutcome::Failed;
            }
        }
        write_error_log(s.settings.output_folder, text);
        return RunOutcome::Failed;
    };
    try {
        if (s.inputs.plan) {
            for (const std::string& line : outlet_check_lines(s.inputs.plan->boundary_names, s.settings.outlet))
                console_print(line);
            for (const std::string& line : units_check_lines(*s.inputs.plan, s.settings)) console_print(line);
        }
        report_progress("Reading HEC-RAS 2D Ouput", 0, 0);
        console_print("Reading HEC-RAS 2D Ouput");
        if (!s.inputs.plan) throw Error("No HEC-RAS plan results file has been read");
        if (!s.inputs.cell_layer) throw Error("No HEC-RAS cell shapefile has been read");
        if (!s.inputs.wasp_grid) throw Error("No WASP grid shapefile has been read");
        if (!s.settings.output_folder || s.settings.output_folder->empty()) throw Error("No output folder has been chosen");
        const std::string& output_folder = *s.settings.output_folder;
        check_output_folder_exists(output_folder);
        try {
            lock.emplace(output_folder);
        } catch (const Error& e) {
            // Stops at once and writes nothing: the folder is another run's.
            console_print(std::string("Error occurred: ") + e.what());
            return RunOutcome::Failed;
        }
        refuse_numbers_that_are_not_finite(s.settings);
        refuse_unusable_plan_facts(s);
        if (const std::string collision = product_collision(s); !collision.empty()) throw Error(collision);
        const PlanResults& plan = *s.inputs.plan;
        refuse_unusable_layers(s.inputs);
        // Without this a run with the filter option on would quietly convert
        // whatever flows an earlier run or filter left behind.
        if (s.settings.filter_flow_state == 2) {
            if (const std::string reason = unfiltered_reason(holders, plan, s.settings); !reason.empty())
                throw Error("The filter option is on but " + reason +
                            ": press Filter before Run, or turn the filter option off");
        }
        throw_if_cancelled();
        check_plan_consistency(plan, s.settings.filter_flow_state != 2);
        // Also the check that the folder takes files.
        staging.emplace(output_folder);
        std::future<BackgroundMapping> mapping_job = std::async(std::launch::async, map_in_background, std::cref(s));
        const RowSource ws = water_surface_rows(plan);
        const RunOutcome outcome =
            ws.element_type() == ElementType::Float32
                ? run_stages<float>(s, holders, plan, ws, options, run_start, mapping_job, *staging)
                : run_stages<double>(s, holders, plan, ws, options, run_start, mapping_job, *staging);
        if (outcome == RunOutcome::Complete)
            staging->complete(run_product_paths(s.settings.hydrodynamic_name));
        else
            staging->keep_incomplete();
        return outcome;
    } catch (const Cancelled&) {
        // Nothing of a run cut short reaches the folder; the earlier products stay.
        if (staging) staging->discard();
        console_print("Run cancelled");
        return RunOutcome::Cancelled;
    } catch (const std::bad_alloc&) {
        return fail("not enough memory for this run");
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        // Nothing in the run should throw anything else; a failure still never ends the application.
        return fail("unknown failure");
    }
}

}  // namespace vantrel
