#pragma once
// The 2D areas one conversion takes together. Inside a run a cell is known by
// one run-wide number, its area's offset (the cells, ghost cells included, of
// the areas before it) plus its own index, and a face likewise, so that every
// table keyed by cell or face stays as it is for one area. The series of the
// areas are read side by side, one block of steps at a time. A plan of one
// converted area reads exactly as the single-area readers read it.
#include <cstddef>
#include <string>
#include <vector>

#include "hecras/face_flows.h"
#include "hecras/face_table.h"
#include "hecras/plan_results.h"
#include "hecras/stage_storage.h"
#include "hecras/time_blocks.h"
#include "hecras/typed_array.h"

namespace vantrel {

// The areas converted: plan.converted_areas, or plan.area alone.
std::vector<std::string> converted_areas(const PlanResults& plan);
bool converts_several_areas(const PlanResults& plan);
// A plan value for each converted area, its groups set, in converted order.
std::vector<PlanResults> area_plans(const PlanResults& plan);

// The plan with the areas named converted: none, the first; "all" (where no
// area has that name), every area; otherwise the named areas, each once.
// Throws Error listing the plan's areas for a name it does not hold.
PlanResults read_plan_results(const std::string& path, const std::vector<std::string>& areas);
void choose_areas(PlanResults& plan, const std::vector<std::string>& areas);

// A boundary of one converted area as several areas offer it: its name in
// the area, and the name offered ("<line> (<area>)" when two converted areas
// hold a boundary of that name).
struct AreaBoundary {
    std::string area;
    std::string name;
    std::string offered;
    bool connection = false;
};
// Each converted area's lines and its connections to areas not converted.
std::vector<AreaBoundary> area_boundaries(const PlanResults& plan);
// The boundaries of `area` selected in outlet (offered names), by their names in the area.
std::vector<std::string> outlets_of_area(const std::vector<AreaBoundary>& boundaries, const std::string& area,
                                         const std::vector<std::string>& outlet);

// Cells (ghost cells included) and faces of each converted area, and their
// offsets, in converted order.
struct AreaOffsets {
    std::vector<std::string> areas;
    std::vector<std::size_t> cells, faces;
    std::vector<std::size_t> first_cell, first_face;

    std::size_t total_cells() const { return first_cell.empty() ? 0 : first_cell.back() + cells.back(); }
    std::size_t total_faces() const { return first_face.empty() ? 0 : first_face.back() + faces.back(); }
    // Position of `area` in areas; areas.size() when not converted.
    std::size_t index_of(const std::string& area) const;
};
// Throws Error naming the area whose cell or face count cannot be read.
AreaOffsets read_area_offsets(const PlanResults& plan);

// Several sources of as many rows and one element type, their columns side
// by side. Throws Error naming `what` when the rows or types differ.
RowSource side_by_side(std::vector<RowSource> parts, const std::string& what);

// The run's series and tables over every converted area.
RowSource run_water_surface_rows(const PlanResults& plan);
RowSource run_cell_volume_rows(const PlanResults& plan);
RowSource run_face_velocity_rows(const PlanResults& plan);
bool run_has_cell_volume(const PlanResults& plan);  // every converted area holds "Cell Volume"
AnyArray run_cells_surface_area(const PlanResults& plan);
AnyArray run_cells_minimum_elevation(const PlanResults& plan);
// Faces and cells in run-wide numbers.
FaceTable run_face_table(const PlanResults& plan);
PlanFaceSeries run_face_series(const PlanResults& plan);

// Each converted area's stage-storage tables, for water surfaces of all
// areas side by side; the volumes computed area by area.
struct RunStageStorage {
    std::vector<StageStorage> areas;
};
RunStageStorage read_run_stage_storage(const PlanResults& plan);
AnyArray stage_storage_volumes(const RunStageStorage& storage, const AnyArray& water_surface);

}  // namespace vantrel
