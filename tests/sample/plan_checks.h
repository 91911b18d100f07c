#pragma once
// Checks shared by the in-memory and the on-disk tests of sample plans: they
// take plain arrays, so the same check runs on PlanContents and on what the
// raw HDF5 API reads back from a written file.
#include <string>
#include <vector>

#include "sample/plan_writer.h"

namespace vantrel::fixtures {

struct PlanArrays {
    int cells = 0;        // real + ghost
    int real_cells = 0;
    int faces = 0;
    int steps = 0;
    double dt = 0.0;
    std::vector<int> face_cells;            // faces x 2
    std::vector<float> cell_area;
    std::vector<float> cell_minimum_elevation;
    std::vector<float> face_flow;           // steps x faces
    std::vector<float> face_velocity;
    std::vector<float> cell_volume;         // steps x cells
    std::vector<float> water_surface;
};

PlanArrays arrays_of(const PlanContents& plan);

// V[t+1] - V[t] against dt times the trapezoid mean of the net inflows,
// recomputed from the face cells and flows, for every real cell and step.
struct ContinuityResult {
    double worst = 0.0;        // largest |error| / tolerance; at most 1 passes
    int worst_cell = -1;
    int worst_step = -1;
    double largest_change = 0.0;   // largest |V[t+1] - V[t]|
    double largest_tolerance = 0.0;
};
ContinuityResult check_continuity(const PlanArrays& p);

// Faces whose second cell is a ghost cell.
std::vector<bool> perimeter_faces(const PlanArrays& p);

}  // namespace vantrel::fixtures
