#pragma once
// Face flows rebuilt from face velocities, for plans that hold neither
// "Face Flow" nor "Face Q" (HEC-RAS writes face flows only when asked):
// flow = velocity x wetted face area at the face's water surface.
#include <cstddef>
#include <memory>
#include <string>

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

// Whether the plan holds what a rebuild needs: "Face Velocity" and the
// face area tables. Whether it is used is decided in hecras/face_flows.h.
bool face_flows_can_be_rebuilt(const PlanResults& plan);

// The path of the per-face water surface the rebuild uses; empty when the
// plan holds none and the upwind cell's water surface is used.
std::string face_water_surface_path(const PlanResults& plan);

// The one console line a run prints when it rebuilds the face flows.
std::string rebuilt_face_flow_line(const PlanResults& plan);

// The velocity blocks a rebuilt flows' source reads, handed on to the
// velocity source of the same run, so that the run reads "Face Velocity"
// once, not twice. Made by whoever opens the two sources and given to both.
class VelocityHandOn;
std::shared_ptr<VelocityHandOn> make_velocity_hand_on();

// steps x faces face flows in the element type of "Face Velocity", computed a
// block at a time as they are read. At the faces of a boundary line whose
// flow series names its faces ("Faces") or their ghost cells ("Cells"), the
// series' value with the velocity's sign. Throws Error naming the dataset
// that is missing or does not fit. With hand_on, each velocity block read
// is handed on to the source made by velocity_rows_handed_on.
RowSource rebuilt_face_flow_rows(const PlanResults& plan, std::shared_ptr<VelocityHandOn> hand_on = nullptr);

// The velocities of a run that reads rebuilt flows with hand_on: the blocks
// the flows' source has read (when it reads each block before this source
// finishes it, as a run's block reader does), read from plain otherwise.
RowSource velocity_rows_handed_on(std::shared_ptr<VelocityHandOn> hand_on, RowSource plain);

}  // namespace vantrel
