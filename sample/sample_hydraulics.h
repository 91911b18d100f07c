#pragma once
// The sample's flows and volumes, in double precision, before they are
// rounded to the plan's single precision.
#include <vector>

#include "sample/sample_mesh.h"

namespace vantrel {

struct SampleHydraulics {
    int steps = 0;
    double dt = 0.0;
    std::vector<double> east_north_flow;  // steps x faces, positive east or north
    std::vector<double> volume;           // steps x real cells
};

SampleHydraulics compute_sample_hydraulics(const SampleMesh& mesh, const SampleOptions& options);

}  // namespace vantrel
