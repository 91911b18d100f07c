#pragma once
// The datasets of the area's cells and the boundary lines' flow series,
// read whole or in blocks of rows. A missing one is an Error naming the plan
// file and the dataset path. The face flows, stored or rebuilt, are read
// through hecras/face_flows.h; the boundary lines' records through
// hecras/boundary_lines.h.
#include <cstdint>
#include <optional>
#include <string>

#include "hecras/plan_paths.h"
#include "hecras/plan_results.h"
#include "hecras/time_blocks.h"
#include "hecras/typed_array.h"

namespace vantrel {

// The time series, areas and elevations below are refused, naming the file,
// the dataset and the place, when they hold an infinity, or a missing value
// (NaN) where a missing value has no meaning: in volumes and flows. Per-cell
// arrays are checked over the real cells only; the ghost cells after them
// hold missing elevations in files HEC-RAS writes. An areas' table that
// cannot be read stops the read, naming the table.
AnyArray read_water_surface(const PlanResults& plan);
AnyArray read_cell_volume(const PlanResults& plan);
AnyArray read_face_velocity(const PlanResults& plan);

// The same series for reading in blocks of rows, every block checked as
// the whole reads above check theirs.
RowSource water_surface_rows(const PlanResults& plan);
RowSource cell_volume_rows(const PlanResults& plan);
RowSource face_velocity_rows(const PlanResults& plan);
// Any series of the plan by its path, unchecked: for tests and benchmarks.
RowSource dataset_rows(const PlanResults& plan, const std::string& path);
AnyArray read_faces_cell_indexes(const PlanResults& plan);
AnyArray read_cells_surface_area(const PlanResults& plan);
AnyArray read_cells_minimum_elevation(const PlanResults& plan);
AnyArray read_line_flow_per_face(const PlanResults& plan, const std::string& line);
AnyArray read_line_flow_per_cell(const PlanResults& plan, const std::string& line);

// The "Cell Count" of the area's row in the areas' table: the real cells,
// before the ghost cells on the perimeter. nullopt when not recorded.
std::optional<std::int64_t> read_real_cell_count(const PlanResults& plan);

// Cells of the area, ghost cells included: the columns the run indexes by
// `CellIndex`; nullopt when the plan does not tell. Throws Error when a
// header it looks at cannot be read.
std::optional<std::size_t> plan_cell_count(const PlanResults& plan);
// "The plan results file <path> ", the start of messages about it.
std::string plan_description(const PlanResults& plan);

// Whether the plan holds "Cell Volume" (HEC-RAS 6 writes it only when asked).
bool has_cell_volume(const PlanResults& plan);

// The file's "Projection" (WKT); nullopt when absent or empty.
std::optional<std::string> read_projection(const PlanResults& plan);

}  // namespace vantrel
