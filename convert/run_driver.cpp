#include "convert/run_driver.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <new>
#include <variant>

#include "adjust/flow_adjustment.h"
#include "hecras/plan_datasets.h"
#include "convert/cell_arrays.h"
#include "convert/cell_velocity.h"
#include "support/atomic_file.h"
#include "support/console.h"
#include "convert/depth_volume.h"
#include "support/error.h"
#include "support/progress.h"
#include "convert/hydro_input.h"
#include "convert/minimum_volume_depth.h"
#include "geometry/reproject.h"
#include "convert/run_checks.h"
#include "convert/run_products.h"
#include "convert/segment_flow.h"
#include "convert/segment_mapping.h"
#include "convert/stage_storage.h"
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

bool is_float32(const AnyArray& a) { return std::holds_alternative<TypedArray<float>>(a); }

// The cell arrays of a run: areas and depths in the element type of "Water
// Surface", volumes in their own stored type.
template <typename T>
struct CellArrays {
    std::size_t steps = 0;
    std::size_t cells = 0;
    std::vector<T> CArea;
    std::vector<T> CellDepth;
    AnyArray CellVolume;
};

template <typename T>
CellArrays<T> prepare_cells(AnyArray ws_any, AnyArray area_any, AnyArray bed_any, AnyArray volume_any)
{
    const TypedArray<T> ws = as_real<T>(std::move(ws_any), kWaterSurface);
    const TypedArray<T> area = as_real<T>(std::move(area_any), kCellsSurfaceArea);
    const TypedArray<T> bed = as_real<T>(std::move(bed_any), kCellsMinimumElevation);
    CellArrays<T> out;
    out.CellVolume = std::move(volume_any);
    out.steps = ws.rows();
    out.cells = ws.cols();
    if (bed.data.size() != out.cells)
        throw Error(std::string("The plan's \"") + kCellsMinimumElevation + "\" holds " +
                    std::to_string(bed.data.size()) + " cells but \"" + kWaterSurface + "\" holds " +
                    std::to_string(out.cells));
    if (area.data.size() != out.cells)
        throw Error(std::string("The plan's \"") + kCellsSurfaceArea + "\" holds " + std::to_string(area.data.size()) +
                    " cells but \"" + kWaterSurface + "\" holds " + std::to_string(out.cells));
    const auto& volume_shape = shape_of(out.CellVolume);
    if (volume_shape.size() != 2 || volume_shape[0] != out.steps || volume_shape[1] != out.cells)
        throw Error(std::string("The plan's \"") + kCellVolume + "\" is " + shape_text(volume_shape) +
                    " but \"" + kWaterSurface + "\" is " + shape_text(ws.shape));
    out.CArea = prepare_cell_area(area.data.data(), out.cells);
    out.CellDepth = prepare_cell_depth(ws.data.data(), out.steps, out.cells, bed.data.data());
    return out;
}

template <typename T>
SeriesTable segment_velocity(const AnyArray& fvelocity, const std::vector<T>& CArea, const FaceTable& faces,
                             const EdgeCells& cdmap)
{
    auto run = [&](const auto& v) {
        using V = typename std::decay_t<decltype(v)>::value_type;
        const std::vector<V> area(CArea.begin(), CArea.end());
        const auto& shape = shape_of(fvelocity);
        const std::size_t steps = shape.empty() ? 0 : shape[0];
        const std::size_t cols = shape.size() < 2 ? 0 : shape[1];
        return compute_segment_velocity(v.data(), steps, cols, faces, area, cdmap);
    };
    if (auto a = std::get_if<TypedArray<float>>(&fvelocity)) return run(a->data);
    if (auto a = std::get_if<TypedArray<double>>(&fvelocity)) return run(a->data);
    throw Error("The face velocities do not hold reals");
}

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

// The output folder must exist and take files before anything is read.
void check_output_folder(const std::string& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw Error("The output folder " + folder + " does not exist");
    const fs::path probe = fs::path(folder) / ".vantrel-write-test.partial";
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out || !(out << "x") || !out.flush())
            throw Error("The output folder " + folder + " cannot be written");
    }
    fs::remove(probe, ec);
}

// The files this run writes, by their exact names: removed before it starts,
// so that after a failure no file of an earlier run looks current.
void remove_earlier_products(const RunSettings& settings, const fs::path& folder)
{
    std::vector<fs::path> files = {"SegmentVolume.csv",
                                   "Segment-name.txt",
                                   "hydrolink.ctl",
                                   "Vantrel Log.txt",
                                   "Vantrel Log.log",
                                   fs::path("Flow Adjustment") / "adjusted flow.csv",
                                   fs::path("Boundaries") / "WASP_Boundaries.csv",
                                   fs::path("Hydrodynamic Data") / "Velocity_Stats.csv",
                                   fs::path("Hydrodynamic Data") / "Segment_Volume_Stats.csv",
                                   fs::path("Hydrodynamic Data") / "Segment_Depth_Stats.csv",
                                   fs::path("Hydrodynamic Data") / "Water Balance.csv",
                                   fs::path("Hydrodynamic Data") / "Segment Map.csv"};
    for (const fs::path& layer : {fs::path("Initial-WASP-Segments"), fs::path("WASP-Segments"),
                                 fs::path("Boundaries") / "WASP_Boundaries",
                                 fs::path("Hydrodynamic Data") / "Water Balance"})
        for (const char* extension : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
            files.push_back(fs::path(layer).concat(extension));
    // Only a plain name: the name is the user's text and must not reach outside the folder.
    const std::string& name = settings.hydrodynamic_name;
    if (!name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos)
        files.push_back(name + ".txt");
    for (const fs::path& file : files) {
        std::error_code ec;
        const fs::path path = folder / file;
        if (fs::is_regular_file(fs::symlink_status(path, ec)) && !fs::remove(path, ec) && ec)
            throw Error("The earlier run's " + path.string() + " cannot be removed: " + ec.message());
    }
}

// A stage's console line, which also names it on the progress channel; a
// cancel asked for stops the run here, between stages.
void begin_stage(std::string_view line)
{
    throw_if_cancelled();
    report_progress(line, 0, 0);
    console_print(line);
}

// The run's work after the plan is open: cell arrays, mapping, every stage
// and every product, in order.
template <typename T>
RunOutcome run_stages(const RunSnapshot& s, FaceHolders& holders, const PlanResults& plan, AnyArray ws,
                      const RunOptions& options, std::chrono::steady_clock::time_point run_start)
{
    const std::string& folder = *s.settings.output_folder;
    const auto& ws_shape = shape_of(ws);
    console_print("Processing " + std::to_string(ws_shape.empty() ? 0 : ws_shape[0]) + " time steps and " +
                  std::to_string(ws_shape.size() < 2 ? 0 : ws_shape[1]) + " cells");
    const FaceTable face_cell_table = face_table_of(read_faces_cell_indexes(plan));
    AnyArray volume;
    if (plan.hdf5_file.has_dataset(output_path(plan, kCellVolume))) {
        volume = read_cell_volume(plan);
    } else {
        console_print(std::string("No \"") + kCellVolume + "\" in the plan: cell volumes computed from the "
                      "stage-storage tables \"" + kCellsVolumeElevationInfo + "\" and \"" +
                      kCellsVolumeElevationValues + "\"");
        volume = read_stage_storage_volumes(plan, ws);
    }
    throw_if_cancelled();
    CellArrays<T> cells = prepare_cells<T>(std::move(ws), read_cells_surface_area(plan),
                                           read_cells_minimum_elevation(plan), std::move(volume));

    if (s.settings.filter_flow_state != 2) {
        // From here on they hold the plan's own arrays, even if a read below fails.
        holders.filtered.reset();
        if (face_flow_path(plan) != output_path(plan, kFaceFlow))
            console_print(std::string("No \"") + kFaceFlow + "\" in the plan: face flows read from \"" +
                          kFaceFlowBefore6 + "\", the HEC-RAS 5.x name");
        holders.Flow = read_face_flow(plan);
        throw_if_cancelled();
        holders.FVelocity = read_face_velocity(plan);
    }

    begin_stage("Aligning WASP Segments to HEC-RAS Cells");
    const GeometryTable& cell_layer = *s.inputs.cell_layer;
    if (!cell_layer.crs())
        throw Error("The HEC-RAS cell shapefile " + s.inputs.cell_layer_path.value_or("") + " has no coordinate reference system (.prj)");
    if (!s.inputs.wasp_grid->crs())
        throw Error("The WASP grid shapefile " + s.inputs.wasp_grid_path.value_or("") + " has no coordinate reference system (.prj)");
    const GeometryTable wasp = reproject(*s.inputs.wasp_grid, *cell_layer.crs());

    auto mapping = map_segments(cell_layer, wasp);
    if (!mapping) {
        console_print("Error: WASP segment generation failed. Cannot continue.");
        return RunOutcome::NoSegments;
    }
    for (const std::string& line : polygon_check_lines(wasp.row_count(), mapping->wasp_number)) console_print(line);

    begin_stage("Calculating initial volume and depth for WASP segments");
    DepthVolume dv = std::visit(
        [&](const auto& volume) -> DepthVolume {
            using A = std::decay_t<decltype(volume)>;
            if constexpr (std::is_same_v<A, TypedArray<float>> || std::is_same_v<A, TypedArray<double>>)
                return compute_depth_volume(volume.data.data(), cells.CellDepth.data(), cells.steps, cells.cells,
                                            mapping->segment_cells, cells.CArea);
            else
                throw Error(std::string("The plan's \"") + kCellVolume + "\" holds whole numbers where reals are expected");
        },
        cells.CellVolume);
    // Written only once every sum is done.
    write_series_csv(dv.segment_volumes, (fs::path(folder) / "SegmentVolume.csv").string(), IdText::Integer);
    write_shapefile(mapping->segment_layer, (fs::path(folder) / "Initial-WASP-Segments.shp").string());
    cells.CellDepth = {};
    cells.CellVolume = {};

    begin_stage("Calculating segment velocity");
    if (!holders.FVelocity) throw Error("No face velocities are loaded: run the face-flow filter or turn it off");
    SeriesTable SegmentVelocity =
        segment_velocity(*holders.FVelocity, cells.CArea, face_cell_table, edge_cells(mapping->edge_probes));

    begin_stage("Calculating flow for WASP segments");
    if (!holders.Flow) throw Error("No face flows are loaded: run the face-flow filter or turn it off");
    SegmentFlowResult flows = segment_flows(plan, mapping->segment_layer, mapping->segment_cells, mapping->edge_probes, face_cell_table, *holders.Flow,
                                           s.settings.outlet, options.flow);
    mapping->segment_layer = std::move(flows.segment_layer);

    begin_stage("Calculating volume for WASP segments");
    SeriesTable pair_flows = std::move(flows.segment_pair_flows);
    SeriesTable segment_volumes = std::move(dv.segment_volumes);
    SeriesTable SegmentDepth = std::move(dv.SegmentDepth);

    // Volume floor and per-segment minima.
    apply_volume_floor(segment_volumes, s.settings.minimum_volume.value);
    apply_specific_volume_depth_file(segment_volumes, SegmentDepth, folder, s.settings.minimum_csv_file_name);

    const auto aggregated = aggregate_run_series({pair_flows, segment_volumes, SegmentDepth, SegmentVelocity},
                                                 s.settings.aggregation_multiplier, *s.settings.output_interval_seconds);
    if (!aggregated) return RunOutcome::AggregationFailed;
    const double interval = *aggregated;

    const fs::path adjustment_folder = fs::path(folder) / "Flow Adjustment";
    fs::create_directories(adjustment_folder);
    if (s.AdjustFlows) {
        begin_stage("Adjusting Flow");
        try {
            pair_flows = adjust::adjust_flows(pair_flows, segment_volumes, (adjustment_folder / "adjusted flow.csv").string(), interval,
                                 128, 1e-09);
        } catch (const Cancelled&) {
            throw;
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
                                      mapping->wasp_number, flows.inflow_segments, flows.outlet_segments),
                          names.has_value(), (fs::path(folder) / "Hydrodynamic Data" / "Segment Map.csv").string());
    }
    throw_if_cancelled();
    write_hydrodynamic_input(products, s.settings, interval, cell_layer.row_count(), folder, run_start);
    report_water_balance(products, products.final_segment_layer, interval, folder);
    return RunOutcome::Complete;
}

}  // namespace

RunOutcome RunVantrel(const RunSnapshot& s, FaceHolders& holders, const RunOptions& options)
{
    const auto run_start = std::chrono::steady_clock::now();
    // Set once this run has cleared the folder: from then on what is there is its own.
    bool writing = false;
    try {
        if (s.inputs.plan)
            for (const std::string& line : outlet_check_lines(s.inputs.plan->boundary_names, s.settings.outlet))
                console_print(line);
        report_progress("Reading HEC-RAS 2D Ouput", 0, 0);
        console_print("Reading HEC-RAS 2D Ouput");
        if (!s.inputs.plan) throw Error("No HEC-RAS plan results file has been read");
        if (!s.inputs.cell_layer) throw Error("No HEC-RAS cell shapefile has been read");
        if (!s.inputs.wasp_grid) throw Error("No WASP grid shapefile has been read");
        if (!s.settings.output_folder || s.settings.output_folder->empty()) throw Error("No output folder has been chosen");
        check_output_folder(*s.settings.output_folder);
        remove_earlier_products(s.settings, *s.settings.output_folder);
        writing = true;
        if (!s.settings.output_interval_seconds) throw Error("The plan results file gives no output interval (\"Base Output Interval\")");
        const PlanResults& plan = *s.inputs.plan;
        // Without this a run with the filter option on would quietly convert
        // whatever flows an earlier run or filter left behind.
        if (s.settings.filter_flow_state == 2) {
            if (const std::string reason = unfiltered_reason(holders, plan, s.settings); !reason.empty())
                throw Error("The filter option is on but " + reason +
                            ": press Filter before Run, or turn the filter option off");
        }
        throw_if_cancelled();
        AnyArray ws = read_water_surface(plan);
        throw_if_cancelled();
        if (is_float32(ws)) return run_stages<float>(s, holders, plan, std::move(ws), options, run_start);
        return run_stages<double>(s, holders, plan, std::move(ws), options, run_start);
    } catch (const Cancelled&) {
        // What it wrote is removed, so that nothing of a run cut short looks current.
        if (writing) {
            try {
                remove_earlier_products(s.settings, *s.settings.output_folder);
            } catch (const Error& e) {
                console_print(std::string("Warning: ") + e.what());
            }
        }
        console_print("Run cancelled");
        return RunOutcome::Cancelled;
    } catch (const std::bad_alloc&) {
        const std::string text = "not enough memory for this run";
        console_print("Error occurred: " + text);
        write_error_log(s.settings.output_folder, text);
        return RunOutcome::Failed;
    } catch (const std::exception& e) {
        console_print(std::string("Error occurred: ") + e.what());
        write_error_log(s.settings.output_folder, e.what());
        return RunOutcome::Failed;
    } catch (...) {
        // Nothing in the run should throw anything else; a failure still never ends the application.
        const std::string text = "unknown failure";
        console_print("Error occurred: " + text);
        write_error_log(s.settings.output_folder, text);
        return RunOutcome::Failed;
    }
}

}  // namespace vantrel
