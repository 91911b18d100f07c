/*
 * Gathers everything a run reads from a plan in one streamed pass. It checks the per-cell arrays,
 * picks the face-flow and velocity sources by the filter option, and builds one TimeBlockReader
 * over Water Surface, the flows, the velocities and any stored volumes. Each block is summed per
 * segment into small series as it arrives. The segment mapping runs on its own thread from
 * start_mapping; gather waits for it only after the reader is built, and returns nothing when no
 * mapping came back. gather_run picks the float or double instantiation from the Water Surface
 * element type, and every cell array follows that type.
 */
#include "convert/run_gather.h"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "convert/cell_arrays.h"
#include "convert/cell_layer_check.h"
#include "convert/cell_velocity.h"
#include "convert/minimum_volume_depth.h"
#include "convert/run_checks.h"
#include "convert/run_stage.h"
#include "convert/segment_cells.h"
#include "hecras/area_set.h"
#include "hecras/face_flow_rebuild.h"
#include "hecras/face_flows.h"
#include "hecras/plan_datasets.h"
#include "hecras/stage_storage.h"
#include "support/console.h"
#include "support/error.h"
#include "support/progress.h"

namespace vantrel {

namespace {

// Only builds the error; each caller throws it, so one message covers every dataset that holds
// whole numbers.
Error whole_numbers(const char* dataset)
{
    return Error(std::string("The plan's \"") + dataset + "\" holds whole numbers where reals are expected");
}

// An array already of type T is moved through untouched. A float or double array of the other real
// type is copied element by element into T, keeping its shape; for example, a double array asked
// for as float is narrowed value by value. Any other element type throws.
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
                throw whole_numbers(name);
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

// The Water Surface must hold reals. Its rows are the steps and its columns the cells; minimum
// elevation and surface area must each hold exactly one value per cell, and minimum elevation is
// checked first.
template <typename T>
CellArrays<T> prepare_cells(const RowSource& ws, AnyArray area_any, AnyArray bed_any,
                            const std::optional<RowSource>& volume)
{
    if (!holds_reals(ws.element_type()))
        throw whole_numbers(kWaterSurface);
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
        // A stored volume series must be two-dimensional and exactly steps x cells. For example, a
        // 100 x 500 Water Surface needs a 100 x 500 volume.
        if (volume_shape.size() != 2 || volume_shape[0] != out.steps || volume_shape[1] != out.cells)
            throw Error(std::string("The plan's \"") + kCellVolume + "\" is " + shape_text(volume_shape) +
                        " but \"" + kWaterSurface + "\" is " + shape_text(ws.shape()));
    }
    out.cell_area = prepare_cell_area(area.data(), out.cells);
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

template <typename T>
std::optional<GatheredRun> gather(const RunSnapshot& s, FaceHolders& holders, const RowSource& ws,
                                  std::future<HeldRead<MappedGrid>>& mapping_job,
                                  std::optional<std::size_t> block_rows_wanted, const StepWindow* window)
{
    // The window's steps of a series, as if the plan held only those.
    const auto in_window = [window](RowSource source) { return window ? window_rows(source, *window) : source; };
    const PlanResults& plan = *s.inputs.plan;
    const auto& ws_shape = ws.shape();
    // A missing dimension prints as 0, so a wrongly shaped Water Surface still gets this line
    // before a later check throws.
    console_print("Processing " + std::to_string(ws_shape.empty() ? 0 : ws_shape[0]) + " time steps and " +
                  std::to_string(ws_shape.size() < 2 ? 0 : ws_shape[1]) + " cells");
    FaceTable face_cell_table = run_face_table(plan);
    std::optional<RowSource> volume;
    std::optional<RunStageStorage> stage_storage;
    // Without stored volumes, each block's volumes are worked out from its own Water Surface rows
    // and the stage-storage tables. This is why Water Surface must then be steps x cells.
    if (run_has_cell_volume(plan)) {
        volume.emplace(in_window(run_cell_volume_rows(plan)));
    } else {
        console_print(std::string("No \"") + kCellVolume + "\" in the plan: cell volumes computed from the "
                      "stage-storage tables \"" + kCellsVolumeElevationInfo + "\" and \"" +
                      kCellsVolumeElevationValues + "\"");
        if (ws_shape.size() != 2)
            throw Error(std::string("The plan's \"") + kWaterSurface + "\" is " + shape_text(ws_shape) +
                        ", where time steps x cells are expected");
        stage_storage = read_run_stage_storage(plan);
    }
    // A cancel is honoured before the cell arrays are read and checked.
    throw_if_cancelled();
    const CellArrays<T> cells =
        prepare_cells<T>(ws, run_cells_surface_area(plan), run_cells_minimum_elevation(plan), volume);

    // With the filter option on, the run takes the filtered face flows from
    // the holders and the velocities from the plan. With it off, it reads
    // the plan's face arrays block by block and leaves the holders empty: a
    // whole face array no longer has to fit in memory, and nothing uses the
    // plan's own arrays after the run (a run with the filter option on needs
    // Filter first either way).
    std::optional<RowSource> flow, velocity;
    if (s.settings.filter_option != FilterOption::On) {
        // From here on they hold nothing, even if a read below fails.
        holders = FaceHolders{};
        const FaceFlowOrigin origin = face_flow_origin(plan);
        if (origin == FaceFlowOrigin::StoredBefore6)
            console_print(std::string("No \"") + kFaceFlow + "\" in the plan: face flows read from \"" +
                          kFaceFlowBefore6 + "\", the HEC-RAS 5.x name");
        else if (origin == FaceFlowOrigin::Rebuilt)
            console_print(rebuilt_face_flow_line(plan));
        // Rebuilt flows and their velocities are windowed alike, so the
        // blocks the flows hand on are those the velocities ask for.
        PlanFaceSeries series = run_face_series(plan);
        flow.emplace(in_window(std::move(series.flow)));
        velocity.emplace(in_window(std::move(series.velocity)));
    } else {
        if (converts_several_areas(plan))
            throw Error("The face-flow filter works on the faces of one 2D area: turn it off to convert several areas");
        // An empty holder means the filter has not been run, so there are no filtered flows to
        // take.
        if (!holders.Flow) throw Error("No face flows are loaded: run the face-flow filter or turn it off");
        flow.emplace(in_window(*holders.Flow));
        velocity.emplace(in_window(face_velocity_rows(plan)));
    }

    // The reading starts while the mapping still works; the blocks come in
    // step order, one read ahead of the one being summed. Filtered flows kept
    // face by face are not read by rows: the run reads only the faces
    // between segments, once the mapping says which.
    const bool flow_by_columns = flow->gives_columns();
    std::vector<RowSource> sources{ws};
    // Rebuilt flows hand the velocity blocks they read on to the velocities'
    // source, which must therefore come after them.
    const std::size_t flow_index = sources.size();
    if (!flow_by_columns) sources.push_back(*flow);
    const std::size_t velocity_index = sources.size();
    sources.push_back(*velocity);
    const std::size_t volume_index = sources.size();
    if (volume) sources.push_back(*volume);
    std::size_t steps = 0;
    // The pass runs to the longest source. A shorter source just yields fewer rows, so each
    // block's counts are taken from its own arrays.
    for (const RowSource& source : sources) steps = std::max(steps, source.rows());
    const std::size_t block_rows = block_rows_wanted ? *block_rows_wanted : default_block_rows(sources);
    TimeBlockReader blocks(sources, steps, block_rows);

    begin_stage(kAligningStage);
    // Waits here until the mapping thread ends, after the reader has already been built.
    HeldRead<MappedGrid> mapped = mapping_job.get();
    // A cancel asked for while the mapping ran stops the run before its lines show.
    throw_if_cancelled();
    GatheredRun out;
    out.grid = std::move(mapped.show());
    // No mapping is not an exception: the run prints why and returns nothing.
    if (!out.grid.mapping) {
        console_print("Error: WASP segment generation failed. Cannot continue.");
        return std::nullopt;
    }
    const SegmentMapping& mapping = *out.grid.mapping;
    for (const std::string& line :
         polygon_check_lines(out.grid.wasp_grid.row_count(), mapping.wasp_number, mapping.polygon_overlaps))
        console_print(line);

    begin_stage(kInitialVolumeStage);
    // For stage-storage volumes the check falls on the Water Surface type, which prepare_cells has
    // already required to be real.
    const ElementType volume_type = volume ? volume->element_type() : ws.element_type();
    if (!holds_reals(volume_type))
        throw whole_numbers(kCellVolume);
    StepSums<T> sums;
    sums.depth_volume.emplace(mapping.segment_cells, cells.cell_area, cells.cells, cells.steps);
    // Velocities and flows that cannot be summed are reported at their own stage.
    const EdgeCells edge_probe_cells = edge_cells(mapping.edge_probes);
    // Each velocity accumulator gets the cell areas converted to its own element type.
    if (velocity->element_type() == ElementType::Float32)
        sums.velocity_f.emplace(velocity->cols(), face_cell_table,
                                std::vector<float>(cells.cell_area.begin(), cells.cell_area.end()), edge_probe_cells,
                                velocity->rows());
    else if (velocity->element_type() == ElementType::Float64)
        sums.velocity_d.emplace(velocity->cols(), face_cell_table,
                                std::vector<double>(cells.cell_area.begin(), cells.cell_area.end()), edge_probe_cells,
                                velocity->rows());
    sums.flow.flow_shape = flow->shape();
    sums.flow.reals = holds_reals(flow->element_type());
    // paths may come back empty with failure set. Then no flow totals are kept, and the failure is
    // shown at the flow stage.
    sums.flow.paths = flow_paths_to_gather(mapping.edge_probes, face_cell_table, sums.flow.flow_shape,
                                           sums.flow.reals, sums.flow.failure);
    // The totals are laid out as one row per path, each row spanning all the flow's steps, and
    // start at zero.
    if (sums.flow.paths) sums.flow.totals.assign(sums.flow.paths->rows() * flow->rows(), 0.0f);
    // Flows kept face by face are summed here in one go, before any block arrives.
    if (sums.flow.paths && flow_by_columns) add_column_totals(*sums.flow.paths, *flow, sums.flow.totals.data());

    std::size_t rows_done = 0;
    while (std::optional<TimeBlock> block = blocks.next()) {
        report_progress(kReadingStage, rows_done, steps);
        throw_if_cancelled();
        const AnyArray& ws_rows = block->arrays[0];
        // ws_count is zero once Water Surface has run out in a longer pass; the depth and volume
        // sums then skip that block.
        const std::size_t ws_count = shape_of(ws_rows).empty() ? 0 : shape_of(ws_rows)[0];
        if (ws_count > 0) {
            // The std::get matches because T was chosen from the Water Surface element type.
            const std::vector<T> depth = prepare_cell_depth(std::get<TypedArray<T>>(ws_rows).data.data(), ws_count,
                                                            cells.cells, cells.minimum_elevation.data());
            AnyArray stage_volumes;
            if (!volume) stage_volumes = stage_storage_volumes(*stage_storage, ws_rows);
            const AnyArray& volume_rows = volume ? block->arrays[volume_index] : stage_volumes;
            std::visit(
                [&](const auto& v) {
                    using A = std::decay_t<decltype(v)>;
                    // Only float and double volume blocks are summed; stored volumes holding whole
                    // numbers were refused earlier.
                    if constexpr (std::is_same_v<A, TypedArray<float>> || std::is_same_v<A, TypedArray<double>>)
                        sums.depth_volume->add_steps(v.data.data(), depth.data(), block->first, ws_count);
                },
                volume_rows);
        }
        const AnyArray& velocity_rows = block->arrays[velocity_index];
        const std::size_t velocity_count = shape_of(velocity_rows).empty() ? 0 : shape_of(velocity_rows)[0];
        // The std::get matches because the accumulator was chosen by the velocities' element type.
        if (sums.velocity_f)
            sums.velocity_f->add_steps(std::get<TypedArray<float>>(velocity_rows).data.data(), block->first,
                                       velocity_count);
        if (sums.velocity_d)
            sums.velocity_d->add_steps(std::get<TypedArray<double>>(velocity_rows).data.data(), block->first,
                                       velocity_count);
        if (sums.flow.paths && !flow_by_columns) {
            const AnyArray& flow_rows = block->arrays[flow_index];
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
        // The progress count is the end of the last block, so a final report can show the whole
        // pass as done.
        rows_done = block->first + block->count;
        blocks.give_back(std::move(*block));
    }
    report_progress(kReadingStage, rows_done, steps);
    // depth_volume was always emplaced before the loop.
    out.depth_volume = sums.depth_volume->take();
    if (sums.velocity_f) out.segment_velocities = sums.velocity_f->take();
    // At most one of the two is filled, so segment_velocities stays empty when the velocities hold
    // no reals.
    if (sums.velocity_d) out.segment_velocities = sums.velocity_d->take();
    out.flow = std::move(sums.flow);

    // The rest of what the later stages read; each shows its lines and its
    // failure in its stage's turn.
    out.boundaries = HeldRead<BoundarySegments>::of([&] {
        BoundarySegments boundaries =
            read_boundary_segments(plan, face_cell_table, mapping.segment_cells, s.settings.outlet);
        // Connection flows are sliced with both ends clamped to their length. With window first
        // 10, count 5: a 12-value series keeps values 10 and 11, and an 8-value series becomes
        // empty.
        if (window) {
            keep_window_steps(boundaries.inflow, *window);
            for (SegmentPairFlow& pair : boundaries.connection_flows) {
                const std::size_t first = std::min(window->first, pair.flows.size());
                const std::size_t end = std::min(first + window->count, pair.flows.size());
                pair.flows = std::vector<double>(pair.flows.begin() + first, pair.flows.begin() + end);
            }
        }
        return boundaries;
    });
    out.minimum_csv = HeldRead<std::optional<CsvTable>>::of([&] {
        // The output folder is dereferenced, so the settings must hold one.
        return read_minimum_csv(*s.settings.output_folder, s.settings.minimum_csv_file_name);
    });
    out.face_table = std::move(face_cell_table);
    return out;
}

}  // namespace

// The task captures the snapshot by reference, so the snapshot must outlive the future. A cell
// layer that has the flow-area field, or a plan converting several areas, goes through
// run_cell_layer first.
std::future<HeldRead<MappedGrid>> start_mapping(const RunSnapshot& s)
{
    return std::async(std::launch::async, [&s] {
        return HeldRead<MappedGrid>::of([&s] {
            MappedGrid out{wasp_grid_in_cell_crs(s.inputs), std::nullopt};
            const GeometryTable& layer = *s.inputs.cell_layer;
            if (layer.has_column(kFlowAreaField) || converts_several_areas(*s.inputs.plan))
                out.mapping = map_segments(
                    run_cell_layer(layer, s.inputs.cell_layer_path.value_or(""), *s.inputs.plan), out.wasp_grid);
            else
                out.mapping = map_segments(layer, out.wasp_grid);
            return out;
        });
    });
}

std::optional<GatheredRun> gather_run(const RunSnapshot& snapshot, FaceHolders& holders,
                                      const RowSource& water_surface, std::future<HeldRead<MappedGrid>>& mapping,
                                      std::optional<std::size_t> block_rows, const StepWindow* window)
{
    // Any type other than Float32 takes the double path; there, prepare_cells rejects a type that
    // is not real.
    return water_surface.element_type() == ElementType::Float32
               ? gather<float>(snapshot, holders, water_surface, mapping, block_rows, window)
               : gather<double>(snapshot, holders, water_surface, mapping, block_rows, window);
}

}  // namespace vantrel
