#pragma once
// The plan's face flows, wherever they come from: "Face Flow", its HEC-RAS
// 5.x name "Face Q", or, for a plan that holds neither, rebuilt from the face
// velocities (hecras/face_flow_rebuild.h). The choice is made here, once,
// for every reader of face flows.
#include <string>

#include "hecras/plan_results.h"
#include "hecras/time_blocks.h"
#include "hecras/typed_array.h"

namespace vantrel {

enum class FaceFlowOrigin {
    Stored,         // "Face Flow"; also when nothing can stand in for it, so that its absence is what is reported
    StoredBefore6,  // "Face Q", the HEC-RAS 5.x name
    Rebuilt,        // from "Face Velocity" and the face area tables
};
FaceFlowOrigin face_flow_origin(const PlanResults& plan);
bool face_flow_is_rebuilt(const PlanResults& plan);
bool face_flow_is_before6(const PlanResults& plan);

// "Face Flow", or "Face Q" where only the 5.x name is there.
std::string face_flow_path(const PlanResults& plan);
// Element type and shape of the face flows, from the dataset's header;
// rebuilt flows take those of the velocities.
DatasetInfo face_flow_info(const PlanResults& plan);

// steps x faces, refused, naming the dataset and the place, when a flow is
// no finite number.
AnyArray read_face_flow(const PlanResults& plan);
RowSource face_flow_rows(const PlanResults& plan);

// The face flows and velocities a run reads side by side. Where the flows
// are rebuilt, the velocity blocks they read are handed on to the
// velocities' source, which must then be read after the flows' source in
// each block.
struct PlanFaceSeries {
    RowSource flow;
    RowSource velocity;
};
PlanFaceSeries open_face_series(const PlanResults& plan);

}  // namespace vantrel
