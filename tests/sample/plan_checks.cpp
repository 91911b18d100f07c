/*
 * Turns a plan's contents into flat arrays and runs two checks over them: a volume balance for
 * every real cell between consecutive steps, and a flag for every face whose second cell is a
 * ghost. arrays_of copies the counts and arrays out of a PlanContents, so the checks read the same
 * PlanArrays fields whether they come from memory or from a file read back. check_continuity reads
 * only the counts, dt, face_cells, face_flow and cell_volume.
 */
#include "tests/sample/plan_checks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel::fixtures {

PlanArrays arrays_of(const PlanContents& plan)
{
    PlanArrays a;
    // cells counts real and ghost cells and sizes the per-step rows; real_cells is the plan's
    // cell_count, and ghost cells are numbered from it upward.
    a.cells = static_cast<int>(plan.cells());
    a.real_cells = plan.cell_count;
    a.faces = static_cast<int>(plan.faces());
    a.steps = plan.steps;
    a.dt = plan.interval_seconds;
    a.face_cells = plan.face_cells;
    a.cell_area = plan.cell_surface_area;
    a.cell_minimum_elevation = plan.cell_minimum_elevation;
    a.face_flow = plan.face_flow;
    a.face_velocity = plan.face_velocity;
    a.cell_volume = plan.cell_volume;
    a.water_surface = plan.water_surface;
    return a;
}

ContinuityResult check_continuity(const PlanArrays& p)
{
    const std::size_t F = p.faces;
    const std::size_t N = p.cells;
    // Net inflow and the sum of the magnitudes that went into it, per step.
    std::vector<double> net(p.steps * N, 0.0);
    // The sums of |q| scale the tolerance, so cells with large flows that cancel out still get
    // room for rounding.
    std::vector<double> magnitude(p.steps * N, 0.0);
    for (int t = 0; t < p.steps; ++t)
        for (std::size_t f = 0; f < F; ++f) {
            const double q = p.face_flow[t * F + f];
            const int from = p.face_cells[2 * f];
            const int to = p.face_cells[2 * f + 1];
            net[t * N + from] -= q;
            net[t * N + to] += q;
            magnitude[t * N + from] += std::fabs(q);
            magnitude[t * N + to] += std::fabs(q);
        }
    // Float epsilon, about 1.19e-7, because the volumes and flows are stored as 32-bit floats.
    const double eps = std::numeric_limits<float>::epsilon();
    ContinuityResult r;
    // Pairs step t with step t+1, so 25 steps give 24 balances. Ghost cells are skipped.
    for (int t = 0; t + 1 < p.steps; ++t)
        for (int c = 0; c < p.real_cells; ++c) {
            const std::size_t a = t * N + c;
            const std::size_t b = a + N;
            const double change = static_cast<double>(p.cell_volume[b]) - p.cell_volume[a];
            // Trapezoid rule: with dt 600, a net inflow of 2 at t and 4 at t+1 gives 600 * 0.5 * 6
            // = 1800.
            const double inflow = p.dt * 0.5 * (net[a] + net[b]);
            const double tolerance =
                4.0 * eps * (std::fabs(p.cell_volume[a]) + std::fabs(p.cell_volume[b]) +
                             p.dt * (magnitude[a] + magnitude[b]));
            double ratio = std::fabs(change - inflow) / tolerance;
            // A 0/0, which happens when both volumes and all flows are zero, or any NaN in the
            // data counts as infinitely bad, so it becomes the worst case. Because the comparison
            // is strict, ties keep the first cell and step found.
            if (std::isnan(ratio)) ratio = std::numeric_limits<double>::infinity();
            if (ratio > r.worst) {
                r.worst = ratio;
                r.worst_cell = c;
                r.worst_step = t;
            }
            r.largest_change = std::max(r.largest_change, std::fabs(change));
            r.largest_tolerance = std::max(r.largest_tolerance, tolerance);
        }
    return r;
}

std::vector<bool> perimeter_faces(const PlanArrays& p)
{
    std::vector<bool> out(p.faces);
    // Only the second cell is tested, against the first ghost index.
    for (int f = 0; f < p.faces; ++f) out[f] = p.face_cells[2 * f + 1] >= p.real_cells;
    return out;
}

}  // namespace vantrel::fixtures
