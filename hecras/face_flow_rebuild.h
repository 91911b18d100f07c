#pragma once
// Face flows rebuilt from face velocities, for plans that hold neither
// "Face Flow" nor "Face Q" (HEC-RAS writes face flows only when asked):
// flow = velocity x wetted face area at the face's water surface.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hecras/plan_results.h"
#include "hecras/time_blocks.h"

namespace vantrel {

// In the geometry group: (first row, row count) per face into (elevation, area, wetted
// perimeter, Manning's n) rows; the face length is the third column.
inline constexpr const char* kFacesAreaElevationInfo = "Faces Area Elevation Info";
inline constexpr const char* kFacesAreaElevationValues = "Faces Area Elevation Values";
inline constexpr const char* kFacesNormalUnitVectorAndLength = "Faces NormalUnitVector and Length";
// In the time series group: the water surface at each face, steps x faces.
inline constexpr const char* kFaceWaterSurface = "Face Water Surface";
inline constexpr const char* kFaceWaterSurfaceBefore6 = "Face WSEL";  // HEC-RAS 5.x name

// Wetted area at water surface z from one face's table of n rows: 0 at or
// below the first elevation, linear between rows, above the last row its
// area plus length x (z - its elevation). A missing z (NaN) and an empty
// table give 0: no water, no area.
double face_wetted_area(double z, const double* elevation, const double* area, std::size_t n, double length);

// Whether face flows would be rebuilt: no "Face Flow", no "Face Q", but
// "Face Velocity" and the face area tables.
bool face_flow_is_rebuilt(const PlanResults& plan);

// The path of the per-face water surface the rebuild uses; empty when the
// plan holds none and the upwind cell's water surface is used.
std::string face_water_surface_path(const PlanResults& plan);

// The one console line a run prints when it rebuilds the face flows.
std::string rebuilt_face_flow_line(const PlanResults& plan);

// steps x faces face flows in the element type of "Face Velocity", computed a
// block at a time as they are read. At the faces of a boundary line whose
// flow series names its faces ("Faces") or their ghost cells ("Cells"), the
// series' value with the velocity's sign. Throws Error naming the dataset
// that is missing or does not fit.
RowSource rebuilt_face_flow_rows(const PlanResults& plan);

// For the velocities of a run that reads rebuilt flows of the same open
// plan: a source that takes the velocity blocks the flows' source has read
// (when it reads each block before this source finishes it, as a run's block
// reader does), reading from plain otherwise. nullopt when no rebuilt source
// of the plan is alive or one already hands its blocks on.
std::optional<RowSource> velocity_rows_of_rebuilt_flows(const PlanResults& plan, RowSource plain);

}  // namespace vantrel
