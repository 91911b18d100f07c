#pragma once
// The plan's datasets for one area checked against each other before a run
// reads its large series: shapes and element types from the headers, and
// the face lists' references from the small face tables. A plan written by
// another program, cut short or edited by hand is refused with the file and
// the dataset named, rather than read past its ends.
#include "hecras/plan_results.h"

namespace vantrel {

// Throws Error naming the plan file and the dataset that does not fit.
// face_series: whether the run reads "Face Flow" and "Face Velocity" from
// the plan (not when it takes the face-flow filter's arrays).
void check_plan_consistency(const PlanResults& plan, bool face_series = true);

}  // namespace vantrel
