/*
 * Decides where the plan's face flows come from and gives every reader the same answer: the stored
 * dataset under its current or HEC-RAS 5.x name, or flows rebuilt from the face velocities.
 * face_flow_origin makes the choice, and the other functions branch on it to give the header, read
 * the whole array, or open a block-wise row source. open_face_series pairs the flow and velocity
 * sources; for rebuilt flows the two share a hand-on, so the run reads the velocities once.
 */
#include "hecras/face_flows.h"

#include "hecras/chunk_reader.h"
#include "hecras/dataset_reader.h"
#include "hecras/face_flow_rebuild.h"
#include "hecras/plan_access.h"
#include "hecras/plan_datasets.h"

namespace vantrel {

// Checked in this order: "Face Flow" first, then "Face Q", then a rebuild. When none is possible
// the answer is Stored, so that the missing "Face Flow" is what gets reported.
FaceFlowOrigin face_flow_origin(const PlanResults& plan)
{
    const PlanFile& file = file_of(plan);
    if (file.has_dataset(output_path(plan, kFaceFlow))) return FaceFlowOrigin::Stored;
    if (file.has_dataset(output_path(plan, kFaceFlowBefore6))) return FaceFlowOrigin::StoredBefore6;
    return face_flows_can_be_rebuilt(plan) ? FaceFlowOrigin::Rebuilt : FaceFlowOrigin::Stored;
}

bool face_flow_is_rebuilt(const PlanResults& plan)
{
    // A plan value with no open file or no series group never counts as rebuilt; the short-circuit
    // keeps face_flow_origin, whose file_of throws without a file, from being reached then.
    return plan.file && !plan.series_group.empty() && face_flow_origin(plan) == FaceFlowOrigin::Rebuilt;
}

bool face_flow_is_before6(const PlanResults& plan) { return face_flow_origin(plan) == FaceFlowOrigin::StoredBefore6; }

std::string face_flow_path(const PlanResults& plan)
{
    return output_path(plan, face_flow_is_before6(plan) ? kFaceFlowBefore6 : kFaceFlow);
}

DatasetInfo face_flow_info(const PlanResults& plan)
{
    // Rebuilt flows have no header of their own, so the velocity dataset's element type and shape
    // stand in for them.
    return dataset_info(file_of(plan), face_flow_is_rebuilt(plan) ? output_path(plan, kFaceVelocity) : face_flow_path(plan));
}

AnyArray read_face_flow(const PlanResults& plan)
{
    if (face_flow_is_rebuilt(plan)) {
        const RowSource rows = rebuilt_face_flow_rows(plan);
        InflatePool pool;
        // The whole series is read as a single block, rows 0 to rows(), with a pool local to this
        // call.
        return rows.finish(rows.start(0, rows.rows(), {}, pool));
    }
    const std::string path = face_flow_path(plan);
    AnyArray array = read_array(file_of(plan), path);
    // Stored flows must be finite numbers: a NaN or an infinity is refused, naming the path.
    require_finite_values(file_of(plan), path, array, FiniteRule::NumbersOnly);
    return array;
}

RowSource face_flow_rows(const PlanResults& plan)
{
    if (face_flow_is_rebuilt(plan)) return rebuilt_face_flow_rows(plan);
    return checked_plan_rows(plan, face_flow_path(plan), FiniteRule::NumbersOnly);
}

PlanFaceSeries open_face_series(const PlanResults& plan)
{
    // Stored flows and the velocities are separate sources, each reading its own dataset.
    if (!face_flow_is_rebuilt(plan)) return {face_flow_rows(plan), face_velocity_rows(plan)};
    // Rebuilt flows read the velocities already: the run takes them from there.
    auto hand_on = make_velocity_hand_on();
    RowSource flow = rebuilt_face_flow_rows(plan, hand_on);
    return {std::move(flow), velocity_rows_handed_on(std::move(hand_on), face_velocity_rows(plan))};
}

}  // namespace vantrel
