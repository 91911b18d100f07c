#pragma once
// The datasets the run and the face-flow filter read from an open plan,
// where each lies and how it is read. Each read takes the whole dataset; a
// missing one is an Error naming the plan file and the dataset path.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hecras/plan_results.h"
#include "hecras/time_blocks.h"
#include "hecras/typed_array.h"

namespace vantrel {

// In the time series group: output times x cells, or output times x faces.
// "Cell Volume" is written by HEC-RAS 6 only when asked; without it the
// volumes come from the cells' stage-storage tables.
inline constexpr const char* kWaterSurface = "Water Surface";
inline constexpr const char* kCellVolume = "Cell Volume";
inline constexpr const char* kFaceFlow = "Face Flow";
inline constexpr const char* kFaceFlowBefore6 = "Face Q";  // HEC-RAS 5.x name
inline constexpr const char* kFaceVelocity = "Face Velocity";
// In the geometry group.
inline constexpr const char* kFacesCellIndexes = "Faces Cell Indexes";
inline constexpr const char* kCellsSurfaceArea = "Cells Surface Area";
inline constexpr const char* kCellsMinimumElevation = "Cells Minimum Elevation";
// Stage-storage tables: (first row, row count) per cell into (elevation, volume) rows.
inline constexpr const char* kCellsVolumeElevationInfo = "Cells Volume Elevation Info";
inline constexpr const char* kCellsVolumeElevationValues = "Cells Volume Elevation Values";
// The mesh: each cell's face points (padded with -1) and their x, y; each
// face's two face points, and the points of curved faces between them.
inline constexpr const char* kCellsFacePointIndexes = "Cells FacePoint Indexes";
inline constexpr const char* kFacePointsCoordinate = "FacePoints Coordinate";
inline constexpr const char* kFacesFacePointIndexes = "Faces FacePoint Indexes";
inline constexpr const char* kFacesPerimeterInfo = "Faces Perimeter Info";
inline constexpr const char* kFacesPerimeterValues = "Faces Perimeter Values";
// In the boundary lines group.
inline constexpr const char* kBoundaryAttributes = "Attributes";
inline constexpr const char* kExternalFaces = "External Faces";
inline constexpr const char* kInternalFaces = "Internal Faces";
inline constexpr const char* kLineIdField = "BC Line ID";
inline constexpr const char* kFaceIndexField = "Face Index";
inline constexpr const char* kLineAreaField = "SA-2D";  // the 2D area of a line
// In the boundary series group, after a line's name.
inline constexpr const char* kFlowPerFaceSuffix = " - Flow per Face";
inline constexpr const char* kFlowPerCellSuffix = " - Flow per Cell";
inline constexpr const char* kFlowBefore6Suffix = " - Flow";  // HEC-RAS 5.x, one column per ghost cell
inline constexpr const char* kStageBefore6Suffix = " - Stage";
// Attributes of a line's flow dataset naming what each column belongs to.
inline constexpr const char* kColumnFacesAttribute = "Faces";
inline constexpr const char* kColumnCellsAttribute = "Cells";
// The areas' table, with each area's real cell count.
inline constexpr const char* kFlowAreaAttributes = "/Geometry/2D Flow Areas/Attributes";

std::string output_path(const PlanResults& plan, const std::string& dataset);
std::string geometry_path(const PlanResults& plan, const std::string& dataset);
std::string boundary_path(const PlanResults& plan, const std::string& dataset);
// "Face Flow", or "Face Q" where only the 5.x name is there.
std::string face_flow_path(const PlanResults& plan);
std::string line_flow_per_face_path(const PlanResults& plan, const std::string& line);
std::string line_flow_per_cell_path(const PlanResults& plan, const std::string& line);
std::string line_flow_before6_path(const PlanResults& plan, const std::string& line);

// The time series, areas and elevations below are refused, naming the file,
// the dataset and the place, when they hold an infinity, or a missing value
// (NaN) where a missing value has no meaning: in volumes and flows. Per-cell
// arrays are checked over the real cells only; the ghost cells after them
// hold missing elevations in files HEC-RAS writes.
AnyArray read_water_surface(const PlanResults& plan);
AnyArray read_cell_volume(const PlanResults& plan);
AnyArray read_face_flow(const PlanResults& plan);
AnyArray read_face_velocity(const PlanResults& plan);

// The same four series for reading in blocks of rows, every block checked as
// the whole reads above check theirs.
RowSource water_surface_rows(const PlanResults& plan);
RowSource cell_volume_rows(const PlanResults& plan);
RowSource face_flow_rows(const PlanResults& plan);
RowSource face_velocity_rows(const PlanResults& plan);
// Any series of the plan by its path, unchecked: for tests and benchmarks.
RowSource dataset_rows(const PlanResults& plan, const std::string& path);
AnyArray read_faces_cell_indexes(const PlanResults& plan);
AnyArray read_cells_surface_area(const PlanResults& plan);
AnyArray read_cells_minimum_elevation(const PlanResults& plan);
AnyArray read_line_flow_per_face(const PlanResults& plan, const std::string& line);
AnyArray read_line_flow_per_cell(const PlanResults& plan, const std::string& line);

// The first field of each "Attributes" record: the line names as UTF-8
// bytes; a name's position is the line's ID.
std::vector<std::string> read_boundary_line_names(const PlanResults& plan);

// One "Attributes" record: the line's name and, where the records carry the
// field, the 2D area it belongs to (empty for a line of a 1D reach).
struct BoundaryLineRecord {
    std::string name;
    std::optional<std::string> area;
};
// Throws Error when "Attributes" is missing or holds no records with a name.
// A plan without the geometry's boundary lines (HEC-RAS 5.0.0) gives the
// lines its area's "<line> - Flow" and "<line> - Stage" series name, in the
// area, and "External Faces" gives their faces by the ghost cells those
// series name ("Cells").
std::vector<BoundaryLineRecord> read_boundary_line_records(const PlanResults& plan);
// True when the lines come from those series.
bool boundary_lines_from_series(const PlanResults& plan);
// nullopt when there is no "Attributes" dataset.
std::optional<std::vector<BoundaryLineRecord>> find_boundary_line_records(const PlanResults& plan);
// True when the record names no area, or names `area`, or `area` is empty.
bool is_line_of_area(const BoundaryLineRecord& record, const std::string& area);
bool has_area_field(const std::vector<BoundaryLineRecord>& records);

struct BoundaryFace {
    std::int64_t line_id = 0;
    std::int64_t face_index = 0;
};

// Records of "External Faces" or "Internal Faces", with the dataset's field
// names so that the two can be compared before they are joined.
struct BoundaryFaces {
    std::vector<std::string> field_names;
    std::vector<BoundaryFace> records;
};

// Fields read by name: "BC Line ID" and "Face Index".
BoundaryFaces read_external_faces(const PlanResults& plan);
// The first two fields, whatever their names; nullopt when the dataset is
// absent, no records when it has fewer than two fields.
std::optional<BoundaryFaces> read_internal_faces(const PlanResults& plan);

// The "Cell Count" of the area's row in the areas' table: the real cells,
// before the ghost cells on the perimeter. nullopt when not recorded.
std::optional<std::int64_t> read_real_cell_count(const PlanResults& plan);

// Cells of the area, ghost cells included: the columns the run indexes by
// `CellIndex`; nullopt when the plan does not tell.
std::optional<std::size_t> plan_cell_count(const PlanResults& plan);
// Element type and shape of the face flows, from the dataset's header.
DatasetInfo face_flow_info(const PlanResults& plan);
// "The plan results file <path> ", the start of messages about it.
std::string plan_description(const PlanResults& plan);

// Whether the plan holds "Cell Volume" (HEC-RAS 6 writes it only when asked).
bool has_cell_volume(const PlanResults& plan);
// True when face flows come from "Face Q", the HEC-RAS 5.x name.
bool face_flow_is_before6(const PlanResults& plan);

// The file's "Projection" (WKT); nullopt when absent or empty.
std::optional<std::string> read_projection(const PlanResults& plan);

}  // namespace vantrel
