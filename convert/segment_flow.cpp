/*
 * Turns the plan's face flows into flows between WASP segment pairs. read_boundary_segments
 * gathers the inflow and outlet boundary segments, the internal boundary segments and, when
 * several 2D areas are converted, the flows between them, area by area. inter_segment_flows checks
 * the face flows' shape, finds the paths of faces between neighbouring segments and sums them per
 * path and step, either in one pass or in chunks of steps. flow_table then stacks boundary, path
 * and connection rows, turns the boundary segments into the outside, orients each row, averages
 * pairs of steps and sums the rows per (From, To). The gathered overloads take totals summed while
 * the plan was read; flow_paths_to_gather makes the checks at that time and keeps any failure for
 * the flow stage.
 */
#include "convert/segment_flow.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <variant>

#include "hecras/boundary_lines.h"
#include "hecras/plan_datasets.h"
#include "support/text_list.h"
#include "support/console.h"
#include "support/error.h"
#include "convert/connection_boundaries.h"
#include "convert/flow_paths.h"
#include "hecras/area_set.h"
#include "convert/flow_rules.h"
#include "support/memory.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

// 2^30 bytes, so memory figures print in binary gigabytes.
constexpr double kGigabyte = 1073741824.0;


std::string quoted_list(const std::vector<std::string>& names) { return comma_list(quoted_texts(names)); }

// An explicit chunk_size wins and is raised to at least 1. Otherwise the chunk is the number of
// steps whose double-precision flows fill half the available memory, and never fewer than 100. For
// example, 4 GB and 1,000,000 faces give 4 * 0.5 * 2^30 / 8,000,000 = 268 steps. With zero faces
// the count is 0 and becomes 100. The cap at 1e18 keeps the cast to size_t in range.
std::size_t chunk_steps(double available_gb, std::size_t faces, const FlowStageOptions& options)
{
    if (options.chunk_size) return std::max<std::size_t>(1, *options.chunk_size);
    const double steps = faces ? available_gb * 0.5 * kGigabyte / (static_cast<double>(faces) * 8.0) : 0.0;
    return std::max<std::size_t>(100, static_cast<std::size_t>(std::min(steps, 1e18)));
}

// Totals of every segment pair at every step, rows x steps. The two ways
// differ in how many steps one pass takes; both give the same values.
// Without flow (the totals were gathered while the plan was read) only the
// lines are printed.
template <typename T>
std::vector<float> segment_totals(const FlowPaths& paths, const T* flow, std::size_t steps, std::size_t faces,
                                  const FlowStageOptions& options)
{
    console_print("Processing flow data: " + std::to_string(steps) + " time steps, " + std::to_string(faces) +
                  " faces");
    // Gigabytes of a double-precision copy of the face flows.
    const double required = static_cast<double>(steps) * static_cast<double>(faces) * 8.0 / kGigabyte;
    console_print("Estimated memory for flow transpose: " + fixed_text(required, 2) + " GB");
    // A memory figure given in the options overrides the system's. When neither is known, the 8 GB
    // fallback below is used and no "Available memory" line is printed.
    const std::optional<std::uint64_t> bytes =
        options.available_memory ? options.available_memory : available_physical_memory();
    double available = 8.0;
    if (bytes) {
        available = static_cast<double>(*bytes) / kGigabyte;
        console_print("Available memory: " + fixed_text(available, 2) + " GB, Required: " + fixed_text(required, 2) +
                      " GB");
    }

    // The totals are sized rows x steps only when flow is given. With null flow the function
    // returns an empty vector after printing the same lines.
    std::vector<float> totals(flow ? paths.rows() * steps : 0);
    // The one-pass way is used when the copy needs at most 70% of the available memory, unless
    // chunking is forced. With 10 GB available, 7 GB passes and 7.1 GB chunks.
    if (!options.force_chunked && required <= 0.7 * available) {
        console_print("Using standard flow processing...");
        if (flow) add_step_totals(paths, flow, faces, steps, 0, steps, totals.data());
        return totals;
    }
    console_print("Using chunked processing for flow data due to memory constraints...");
    const std::size_t chunk = chunk_steps(available, faces, options);
    console_print("Using temporal chunk size: " + std::to_string(chunk) + " time steps");
    // Each chunk writes its own step range into the one full-size totals array, and the last chunk
    // is clipped to steps. With 250 steps and chunk 100 the passes are 0-99, 100-199 and 200-249;
    // the printed end is inclusive.
    for (std::size_t start = 0; start < steps; start += chunk) {
        const std::size_t end = std::min(start + chunk, steps);
        console_print("Processing flow chunk: time steps " + std::to_string(start) + " to " + std::to_string(end - 1));
        if (flow) add_step_totals(paths, flow, faces, steps, start, end, totals.data());
    }
    // The chunks have already filled the one array, so only the console line remains here.
    console_print("Combining flow chunks...");
    return totals;
}

// Keeps the rows whose `Segment` is in neither list, comparing as doubles because the column
// yields numbers. The rows are then relabelled 0..n-1, so the labels run without gaps after the
// removal.
GeometryTable without_segments(const GeometryTable& segment_layer, const std::vector<long long>& a, const std::vector<long long>& b)
{
    const Column& segment = segment_layer.column("Segment");
    auto listed = [](const std::vector<long long>& list, double s) {
        return std::any_of(list.begin(), list.end(), [s](long long v) { return static_cast<double>(v) == s; });
    };
    GeometryTable out = select_rows(segment_layer, [&](std::size_t r) {
        const double s = segment.number(r);
        return !listed(a, s) && !listed(b, s);
    });
    std::vector<RowLabel> labels;
    for (std::size_t r = 0; r < out.row_count(); ++r) labels.emplace_back(r);
    out.set_labels(std::move(labels));
    return out;
}

}  // namespace

namespace {

// One area's lines and its connections to areas not converted.
BoundarySegments area_boundary_segments(const PlanResults& plan, const FaceTable& face_cell_table,
                                        const SegmentCells& segment_cells, const std::vector<std::string>& outlet,
                                        const std::vector<std::string>& converted = {})
{
    // Plans without the boundary condition output group take their lines from the line records,
    // and a console line says so.
    if (plan.boundary_source == BoundaryNameSource::LineRecords)
        console_print(std::string("No boundary condition output group in the plan (HEC-RAS 5.x): boundary lines "
                                  "taken from ") + kBoundaryLinesGroup + "/" + kBoundaryAttributes);
    const BoundaryLines lines = read_boundary_lines(plan, outlet);
    // The note about other areas' lines is printed only when a single area is converted. With
    // several areas the converted list is passed and each area's lines are read on their own.
    if (!lines.other_areas.empty() && converted.empty())
        console_print("Boundary condition lines of other areas than \"" + plan.area +
                      "\" left out: " + quoted_list(lines.other_areas));
    const std::vector<BoundaryFace> faces = read_boundary_face_list(plan);
    BoundarySegments out;
    // The inflow line names are kept for flow_table's error message about the inflow series'
    // length.
    for (const BoundaryLine& line : lines.inflow) out.inflow_lines.push_back(line.name);
    out.inflow = boundary_flow_of_lines(plan, lines.inflow, faces, face_cell_table, segment_cells);
    // Of the outlet lines only the segments are kept; their flows are not used.
    out.outlet_segments = boundary_flow_of_lines(plan, lines.outlet, faces, face_cell_table, segment_cells).segments;
    out.internal_boundary_segments = internal_boundary_segments(plan, face_cell_table, segment_cells, outlet);
    add_connection_boundaries(plan, face_cell_table, segment_cells, outlet, out, converted);
    return out;
}

}  // namespace

BoundarySegments read_boundary_segments(const PlanResults& plan, const FaceTable& face_cell_table, const SegmentCells& segment_cells,
                                        const std::vector<std::string>& outlet)
{
    // A plan converting one area is handled whole, with run-wide cells and faces.
    if (!converts_several_areas(plan))
        return area_boundary_segments(plan, face_cell_table, segment_cells, outlet);
    // Area by area, each with its own faces, numbered as its lines give them,
    // between run-wide cells.
    const AreaOffsets offsets = read_area_offsets(plan);
    const std::vector<AreaBoundary> offered = area_boundaries(plan);
    const std::vector<PlanResults> areas = area_plans(plan);
    BoundarySegments out;
    for (std::size_t a = 0; a < areas.size(); ++a) {
        // The area's cells by their own numbers, as its lines and connections name them.
        const auto first = static_cast<long long>(offsets.first_cell[a]);
        const auto end = first + static_cast<long long>(offsets.cells[a]);
        SegmentCells own_cells;
        for (std::size_t r = 0; r < segment_cells.size(); ++r)
            if (segment_cells.CellIndex[r] >= first && segment_cells.CellIndex[r] < end) {
                own_cells.Segment.push_back(segment_cells.Segment[r]);
                own_cells.CellIndex.push_back(segment_cells.CellIndex[r] - first);
            }
        // Each area uses its own face table and its own outlets among those offered. offsets.areas
        // is passed as the converted list.
        BoundarySegments part = area_boundary_segments(areas[a], read_face_table(areas[a]), own_cells,
                                                       outlets_of_area(offered, areas[a].area, outlet), offsets.areas);
        out.inflow_lines.insert(out.inflow_lines.end(), part.inflow_lines.begin(), part.inflow_lines.end());
        // The area's inflow is merged into the run's, and the text names the area for the merge's
        // messages.
        add_boundary_flow(out.inflow, part.inflow, "The boundaries of 2D area " + quoted(areas[a].area));
        // The outlet segments are deduplicated in first-seen order, so a segment on outlets of two
        // areas appears once.
        for (const long long s : part.outlet_segments)
            if (std::find(out.outlet_segments.begin(), out.outlet_segments.end(), s) == out.outlet_segments.end())
                out.outlet_segments.push_back(s);
        out.internal_boundary_segments.insert(part.internal_boundary_segments.begin(),
                                              part.internal_boundary_segments.end());
    }
    // The connection flows between converted areas are taken once, after the loop, from the whole
    // plan and the run-wide segment cells.
    out.connection_flows = connection_flows_between_segments(plan, segment_cells);
    (void)face_cell_table;
    return out;
}

namespace {

// The checks of the face flows' shape and type, in the order the stage makes them.
void check_face_flows(const std::vector<std::size_t>& shape, bool reals, const FaceTable& face_cell_table)
{
    // The checks run in this order: two dimensions, then the face count against the face table,
    // then a real element type. For example, a 3-D array fails on the first check whatever its
    // type.
    if (shape.size() != 2)
        throw Error("The face flows are " + shape_text(shape) + ", where time steps x faces are expected");
    if (shape[1] != face_cell_table.size())
        throw Error("The face flows hold " + std::to_string(shape[1]) + " faces, but \"" + kFacesCellIndexes + "\" lists " +
                    std::to_string(face_cell_table.size()));
    if (!reals) throw Error("The face flows hold whole numbers where reals are expected");
}

// Finds the segment pairs that edge probes touch, then the faces between each pair's cells. It
// throws when there is no pair, or when no face lies between any pair.
FlowPaths paths_between_segments(const GeometryTable& edge_probes, const FaceTable& face_cell_table)
{
    const std::vector<ProbePair> pairs = probe_pairs(edge_probes);
    if (pairs.empty())
        throw Error("No edge probe of the edge-cell map touches cells of two WASP segments, so there is no flow "
                    "between segments: the grid needs at least two neighbouring segments");
    FlowPaths paths = flow_paths(pairs, face_cell_table);
    if (paths.rows() == 0)
        throw Error(std::string("No face of \"") + kFacesCellIndexes +
                    "\" lies between the two cells of any edge probe, so there is no flow between segments");
    return paths;
}

// Only float and double arrays count as reals; any other element type fails check_face_flows.
bool holds_reals(const AnyArray& a)
{
    return std::holds_alternative<TypedArray<float>>(a) || std::holds_alternative<TypedArray<double>>(a);
}

// The stage after its totals: the flow table of every (From, To).
SegmentFlowResult flow_table(const BoundarySegments& boundary, const GeometryTable& segment_layer,
                             const FlowPaths& paths, const std::vector<float>& totals, std::size_t T);

}  // namespace

// Makes the flow stage's checks and path search before the totals are gathered while the plan is
// read. On failure it returns nullopt with the message in failure; the gathered overload of
// inter_segment_flows throws that message again.
std::optional<FlowPaths> flow_paths_to_gather(const GeometryTable& edge_probes, const FaceTable& face_cell_table,
                                              const std::vector<std::size_t>& flow_shape, bool reals,
                                              std::string& failure)
{
    try {
        check_face_flows(flow_shape, reals, face_cell_table);
        return paths_between_segments(edge_probes, face_cell_table);
    } catch (const Error& e) {
        // Held, not dropped: the flow stage throws it again in its place, so
        // the run stops after the lines of the stages before it.
        failure = e.what();
        return std::nullopt;
    }
}

SegmentFlowResult inter_segment_flows(const BoundarySegments& boundary, const GeometryTable& segment_layer,
                                      const GeometryTable& edge_probes, const FaceTable& face_cell_table, const AnyArray& Flow,
                                      const FlowStageOptions& options)
{
    console_print("Processing flow direction with memory optimization...");
    const auto& shape = shape_of(Flow);
    check_face_flows(shape, holds_reals(Flow), face_cell_table);
    const std::size_t T = shape[0];
    const std::size_t F = shape[1];
    const FlowPaths paths = paths_between_segments(edge_probes, face_cell_table);
    // The array is dispatched on its element type. Non-real arrays would give empty totals, but
    // check_face_flows has already thrown for them.
    const std::vector<float> totals = std::visit(
        [&](const auto& a) -> std::vector<float> {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, TypedArray<float>> || std::is_same_v<A, TypedArray<double>>)
                return segment_totals(paths, a.data.data(), T, F, options);
            else
                return {};
        },
        Flow);
    return flow_table(boundary, segment_layer, paths, totals, T);
}

SegmentFlowResult inter_segment_flows(const BoundarySegments& boundary, const GeometryTable& segment_layer,
                                      const GeometryTable& edge_probes, const FaceTable& face_cell_table,
                                      GatheredFlowTotals gathered, const FlowStageOptions& options)
{
    console_print("Processing flow direction with memory optimization...");
    // A failure held from the gathering is thrown first, then the shape checks are repeated on the
    // recorded shape.
    if (!gathered.failure.empty()) throw Error(gathered.failure);
    check_face_flows(gathered.flow_shape, gathered.reals, face_cell_table);
    const std::size_t T = gathered.flow_shape[0];
    const std::size_t F = gathered.flow_shape[1];
    // Paths found during the gathering are reused; otherwise they are searched again from the edge
    // probes.
    const FlowPaths paths = gathered.paths ? std::move(*gathered.paths) : paths_between_segments(edge_probes, face_cell_table);
    // The gathered totals must hold one value per path row and step: 12 rows and 100 steps need
    // 1200 floats.
    if (gathered.totals.size() != paths.rows() * T)
        throw Error("The face flows were not summed for every segment pair and time step");
    // With null flow this only prints the memory lines, so the console reads as it does for the
    // other overload.
    segment_totals<float>(paths, nullptr, T, F, options);
    return flow_table(boundary, segment_layer, paths, gathered.totals, T);
}

namespace {

SegmentFlowResult flow_table(const BoundarySegments& boundary, const GeometryTable& segment_layer,
                             const FlowPaths& paths, const std::vector<float>& totals, std::size_t T)
{
    console_print("Removing duplicate flow paths...");

    // The flow table: with internal boundary segments, one row (0, s) per
    // inflow boundary segment first, carrying its boundary series.
    const std::vector<long long>& inflow_segments = boundary.inflow.segments;
    std::vector<std::int32_t> from, to;
    std::vector<const float*> series;
    // Boundary rows are added only when there are internal boundary segments, and they need at
    // least one inflow segment.
    if (!boundary.internal_boundary_segments.empty()) {
        if (inflow_segments.empty())
            throw Error("Internal faces of the inflow boundary lines reach WASP segments, but no inflow boundary "
                        "segment was found along the lines' faces");
        // The inflow flows hold each inflow segment's series back to back, each one run long. For
        // example, 3 segments and 300 values give 100 steps, which must equal T.
        const std::size_t run = boundary.inflow.flows.size() / inflow_segments.size();
        if (run != T)
            throw Error("The flow series of the inflow boundary lines " + quoted_list(boundary.inflow_lines) +
                        " hold " + std::to_string(run) + " time steps, but the face flows hold " + std::to_string(T));
        for (std::size_t k = 0; k < inflow_segments.size(); ++k) {
            // Each row runs from the segment's outside end to the segment. The series pointer
            // points into boundary's flows, which outlive this call.
            from.push_back(segment_id(boundary.inflow.outside_ends[k]));
            to.push_back(segment_id(inflow_segments[k]));
            series.push_back(boundary.inflow.flows.data() + k * run);
        }
    }
    for (std::size_t r = 0; r < paths.rows(); ++r) {
        from.push_back(paths.From[r]);
        to.push_back(paths.To[r]);
        // Each path row points to its T totals in the totals array.
        series.push_back(totals.data() + r * T);
    }
    // Connections between converted areas join the face flows' pairs.
    std::vector<std::vector<float>> connection_series;
    // The connection flows are all copied first and pointed to afterwards. Pointers taken while
    // emplacing could dangle when the vector grows.
    for (const SegmentPairFlow& pair : boundary.connection_flows) {
        if (pair.flows.size() != T)
            throw Error("The connections' flows hold " + std::to_string(pair.flows.size()) +
                        " time steps, but the face flows hold " + std::to_string(T));
        connection_series.emplace_back(pair.flows.begin(), pair.flows.end());
    }
    for (std::size_t k = 0; k < connection_series.size(); ++k) {
        from.push_back(segment_id(boundary.connection_flows[k].from));
        to.push_back(segment_id(boundary.connection_flows[k].to));
        series.push_back(connection_series[k].data());
    }

    // Internal boundary segments stay in the model; the other boundary
    // segments become the outside: 0 at an inflow, -1 at an outlet.
    SegmentFlowResult out;
    // Inflow segments that are internal boundary segments stay as model segments; every other
    // inflow segment, and every outlet segment, becomes the outside.
    for (long long s : inflow_segments)
        if (!boundary.internal_boundary_segments.count(s)) out.inflow_segments.push_back(s);
    out.outlet_segments = boundary.outlet_segments;
    // The inflow check comes first, so a segment on both lists is marked 0.
    auto mark = [&](std::int32_t id) -> std::int32_t {
        if (std::find(out.inflow_segments.begin(), out.inflow_segments.end(), id) != out.inflow_segments.end()) return 0;
        if (std::find(out.outlet_segments.begin(), out.outlet_segments.end(), id) != out.outlet_segments.end()) return -1;
        return id;
    };

    // Orient each row, then average and sum per (From, To) in row order.
    console_print("Converting to integrated flow with memory optimization...");
    // Rows for which orient_marked_pair gives nothing are left out. The std::map orders the (From,
    // To) keys ascending, so -1 comes before 0, and each group's row index follows that order.
    std::vector<std::optional<OrientedPair>> oriented(from.size());
    std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> groups;
    for (std::size_t r = 0; r < from.size(); ++r) {
        oriented[r] = orient_marked_pair(mark(from[r]), mark(to[r]));
        if (oriented[r]) groups.emplace(std::make_pair(oriented[r]->From, oriented[r]->To), 0);
    }
    std::vector<double> ids_from, ids_to;
    for (auto& [key, g] : groups) {
        g = ids_from.size();
        ids_from.push_back(key.first);
        ids_to.push_back(key.second);
    }
    // Each output column is the mean of the two steps that averaging_pairs names. For example,
    // steps holding 2.0 and 4.0 give 3.0, which becomes -3.0 on a reversed row.
    const auto columns = averaging_pairs(T);
    const std::size_t n = columns.size();
    std::vector<double> values(groups.size() * n, 0.0);
    for (std::size_t r = 0; r < from.size(); ++r) {
        if (!oriented[r]) continue;
        // Rows that orient to the same (From, To), whether boundary, path or connection rows, are
        // summed into one row.
        double* sum = values.data() + groups.at({oriented[r]->From, oriented[r]->To}) * n;
        const float* q = series[r];
        for (std::size_t k = 0; k < n; ++k) {
            // The mean is taken in float and widened to double only for the sum.
            const float mean = (q[columns[k].first] + q[columns[k].second]) / 2.0f;
            const double v = mean;
            sum[k] += oriented[r]->negate ? -v : v;
        }
    }

    out.segment_pair_flows.id_names = {"From", "To"};
    out.segment_pair_flows.ids = {std::move(ids_from), std::move(ids_to)};
    out.segment_pair_flows.time_labels = SeriesTable::step_labels(n);
    out.segment_pair_flows.values = std::move(values);
    // The returned layer lacks the segments that became the outside, so it lines up with the
    // renumbered flows' model segments.
    out.segment_layer = without_segments(segment_layer, out.inflow_segments, out.outlet_segments);
    return out;
}

}  // namespace

// Reads the boundaries, then sums the face flows from the full array.
SegmentFlowResult segment_flows(const PlanResults& plan, const GeometryTable& segment_layer, const SegmentCells& segment_cells,
                               const GeometryTable& edge_probes, const FaceTable& face_cell_table, const AnyArray& Flow,
                               const std::vector<std::string>& outlet, const FlowStageOptions& options)
{
    const BoundarySegments boundary = read_boundary_segments(plan, face_cell_table, segment_cells, outlet);
    return inter_segment_flows(boundary, segment_layer, edge_probes, face_cell_table, Flow, options);
}

// Reads the boundaries, then uses the totals gathered while the plan was read.
SegmentFlowResult segment_flows(const PlanResults& plan, const GeometryTable& segment_layer, const SegmentCells& segment_cells,
                               const GeometryTable& edge_probes, const FaceTable& face_cell_table,
                               GatheredFlowTotals gathered, const std::vector<std::string>& outlet,
                               const FlowStageOptions& options)
{
    const BoundarySegments boundary = read_boundary_segments(plan, face_cell_table, segment_cells, outlet);
    return inter_segment_flows(boundary, segment_layer, edge_probes, face_cell_table, std::move(gathered), options);
}

}  // namespace vantrel
