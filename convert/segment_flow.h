#pragma once
// The flow stage: flows between WASP segments and across the model edge,
// from the HEC-RAS face flows and the plan's boundary condition lines.
// Inflow boundary segments stand for the outside (`From` 0), outlet boundary
// segments too (`To` 0); both leave the segment table. Flows are averaged
// over pairs of steps (convert/flow_rules.h) and summed per (`From`, `To`).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hecras/plan_results.h"
#include "hecras/typed_array.h"
#include "convert/boundary_flow.h"
#include "convert/cell_velocity.h"
#include "convert/flow_paths.h"
#include "geometry/geometry_table.h"
#include "convert/segment_cells.h"
#include "support/series_table.h"

namespace vantrel {

// For tests and benchmarks; by default the stage asks the machine.
struct FlowStageOptions {
    std::optional<std::uint64_t> available_memory;  // bytes
    bool force_chunked = false;
    std::optional<std::size_t> chunk_size;          // time steps per chunk
};

struct SegmentFlowResult {
    SeriesTable segment_pair_flows;                 // "From", "To" (whole-valued reals), then T time columns
    std::vector<long long> inflow_segments;     // inflow boundary segments, internal ones removed
    std::vector<long long> outlet_segments;  // outlet boundary segments
    GeometryTable segment_layer;                  // without those segments, labels 0..n-1
};

// A flow between two segments that passes no face (a connection between two
// converted areas): from < to, positive from `from` to `to`, one value per step.
struct SegmentPairFlow {
    long long from = 0;
    long long to = 0;
    std::vector<double> flows;
};

// What the stage takes from the boundary lines.
struct BoundarySegments {
    std::vector<std::string> inflow_lines;  // names, for messages
    BoundaryFlow inflow;                    // the segments, their outside ends and their flows
    std::vector<long long> outlet_segments;
    std::set<long long> internal_boundary_segments;
    std::vector<SegmentPairFlow> connection_flows;  // added to the face flows' pairs
};

// Line classification, boundary face list, `boundary_flow_of_lines` on the inflow and
// on the outlet lines, `internal_boundary_segments`.
BoundarySegments read_boundary_segments(const PlanResults& plan, const FaceTable& face_cell_table, const SegmentCells& segment_cells,
                                        const std::vector<std::string>& outlet);

// The stage after the boundary lines. Flow is steps x faces in its stored
// element type (float32 or float64), one column per row of face_cell_table.
// Throws Error when Flow does not fit face_cell_table, when no probe pair or no
// face between probe cells gives any flow, and when internal boundary
// segments come without inflow boundary segments or with inflow series of
// another length than Flow.
SegmentFlowResult inter_segment_flows(const BoundarySegments& boundary, const GeometryTable& segment_layer,
                                      const GeometryTable& edge_probes, const FaceTable& face_cell_table, const AnyArray& Flow,
                                      const FlowStageOptions& options = {});

SegmentFlowResult segment_flows(const PlanResults& plan, const GeometryTable& segment_layer, const SegmentCells& segment_cells,
                               const GeometryTable& edge_probes, const FaceTable& face_cell_table, const AnyArray& Flow,
                               const std::vector<std::string>& outlet, const FlowStageOptions& options = {});

// The face flows already summed per segment pair and step, block by block
// while the plan was read, in place of the whole face-flow array.
struct GatheredFlowTotals {
    std::vector<std::size_t> flow_shape;  // of the face flows
    bool reals = true;                    // whether they hold reals
    std::optional<FlowPaths> paths;       // what they were summed along; nullopt: not summed
    std::vector<float> totals;            // paths->rows() x steps, row-major
    std::string failure;                  // why they were not summed: the stage stops with it
};

// The paths the stage sums the face flows along; nullopt with failure set
// where the stage must stop with an error (it stops in its turn, after the
// stages before it, so the console keeps the run's order).
std::optional<FlowPaths> flow_paths_to_gather(const GeometryTable& edge_probes, const FaceTable& face_cell_table,
                                              const std::vector<std::size_t>& flow_shape, bool reals,
                                              std::string& failure);

// As above, with the same console lines and errors, the memory estimate and
// the standard or chunked choice included: they are printed from the size of
// the face flows as before.
SegmentFlowResult inter_segment_flows(const BoundarySegments& boundary, const GeometryTable& segment_layer,
                                      const GeometryTable& edge_probes, const FaceTable& face_cell_table,
                                      GatheredFlowTotals gathered, const FlowStageOptions& options = {});
SegmentFlowResult segment_flows(const PlanResults& plan, const GeometryTable& segment_layer, const SegmentCells& segment_cells,
                               const GeometryTable& edge_probes, const FaceTable& face_cell_table,
                               GatheredFlowTotals gathered, const std::vector<std::string>& outlet,
                               const FlowStageOptions& options = {});

}  // namespace vantrel
