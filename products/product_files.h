#pragma once
// The names of the products in a run's output folder, as the run writes them
// and the results reader finds them again.
namespace vantrel {

inline constexpr const char* kControlFile = "hydrolink.ctl";
inline constexpr const char* kSegmentNamesFile = "Segment-name.txt";
inline constexpr const char* kSegmentLayerFile = "WASP-Segments.shp";
inline constexpr const char* kRunLogFile = "Vantrel Log.txt";

// "Boundaries/WASP_Boundaries.shp"
inline constexpr const char* kBoundaryFolder = "Boundaries";
inline constexpr const char* kBoundaryLayerFile = "WASP_Boundaries.shp";

// The reports in "Hydrodynamic Data".
inline constexpr const char* kReportFolder = "Hydrodynamic Data";
inline constexpr const char* kWaterBalanceFile = "Water Balance.csv";
inline constexpr const char* kSegmentMapFile = "Segment Map.csv";
inline constexpr const char* kAdjustmentChangesFile = "Flow Adjustment Changes.csv";

}  // namespace vantrel
