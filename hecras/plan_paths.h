#pragma once
// Where the datasets a run reads lie in a plan: their names and the paths
// formed from the area's groups. Names only; nothing here opens the file.
#include <string>

#include "hecras/plan_results.h"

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
std::string line_flow_per_face_path(const PlanResults& plan, const std::string& line);
std::string line_flow_per_cell_path(const PlanResults& plan, const std::string& line);
std::string line_flow_before6_path(const PlanResults& plan, const std::string& line);

}  // namespace vantrel
