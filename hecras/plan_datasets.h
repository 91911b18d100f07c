#pragma once
// The datasets the run and the face-flow filter read from an open plan,
// where each lies and how it is read. Each read takes the whole dataset; a
// missing one is an Error naming the plan file and the dataset path.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hecras/plan_results.h"
#include "hecras/typed_array.h"

namespace vantrel {

// Under Output (Odir): output times x cells, or output times x faces.
inline constexpr const char* kWaterSurface = "Water Surface";
inline constexpr const char* kCellVolume = "Cell Volume";
inline constexpr const char* kFaceFlow = "Face Flow";
inline constexpr const char* kFaceFlowBefore6 = "Face Q";  // HEC-RAS 5.x name
inline constexpr const char* kFaceVelocity = "Face Velocity";
// Under Gdir.
inline constexpr const char* kFacesCellIndexes = "Faces Cell Indexes";
inline constexpr const char* kCellsSurfaceArea = "Cells Surface Area";
inline constexpr const char* kCellsMinimumElevation = "Cells Minimum Elevation";
// Under BoundDir.
inline constexpr const char* kBoundaryAttributes = "Attributes";
inline constexpr const char* kExternalFaces = "External Faces";
inline constexpr const char* kInternalFaces = "Internal Faces";
inline constexpr const char* kLineIdField = "BC Line ID";
inline constexpr const char* kFaceIndexField = "Face Index";
// Under Odir2, after a line's name.
inline constexpr const char* kFlowPerFaceSuffix = " - Flow per Face";
inline constexpr const char* kFlowPerCellSuffix = " - Flow per Cell";
// The areas' table, with each area's real cell count.
inline constexpr const char* kFlowAreaAttributes = "/Geometry/2D Flow Areas/Attributes";

std::string output_path(const PlanResults& plan, const std::string& dataset);
std::string geometry_path(const PlanResults& plan, const std::string& dataset);
std::string boundary_path(const PlanResults& plan, const std::string& dataset);
// "Face Flow", or "Face Q" where only the 5.x name is there.
std::string face_flow_path(const PlanResults& plan);
std::string line_flow_per_face_path(const PlanResults& plan, const std::string& line);
std::string line_flow_per_cell_path(const PlanResults& plan, const std::string& line);

AnyArray read_water_surface(const PlanResults& plan);
AnyArray read_cell_volume(const PlanResults& plan);
AnyArray read_face_flow(const PlanResults& plan);
AnyArray read_face_velocity(const PlanResults& plan);
AnyArray read_faces_cell_indexes(const PlanResults& plan);
AnyArray read_cells_surface_area(const PlanResults& plan);
AnyArray read_cells_minimum_elevation(const PlanResults& plan);
AnyArray read_line_flow_per_face(const PlanResults& plan, const std::string& line);
AnyArray read_line_flow_per_cell(const PlanResults& plan, const std::string& line);

// The first field of each "Attributes" record: the line names as UTF-8
// bytes; a name's position is the line's ID.
std::vector<std::string> read_boundary_line_names(const PlanResults& plan);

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

}  // namespace vantrel
