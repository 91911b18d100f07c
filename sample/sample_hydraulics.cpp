// Continuity of the sample: the face flows are chosen first and the cell
// volumes follow from them, for every real cell c and step t,
//     V_c[t+1] = V_c[t] + dt * (N_c[t] + N_c[t+1]) / 2,
// N_c[t] being the net inflow of c at step t: the sum over the faces of c of
// the flow entering c (a face's flow runs from its first cell to its
// second). The trapezoid is how a volume changes when the flow varies
// linearly between two output times.
//
// The flows: an inflow hydrograph Q(t) = Qb + Qp sin^2(pi t / P) on the west
// edge travels east, reaching section k of the channel k * lag later, so the
// cells fill while it rises and drain while it falls. Each section shares its
// flow among the rows with weights that meander along the channel and in
// time; the flows across y carry the difference so that all cells of a
// column fill alike, plus a small oscillating exchange between rows. Every
// flow alternates by 3% from step to step, which a low-pass filter removes.
#include "sample/sample_hydraulics.h"

#include <algorithm>
#include <cmath>

#include "support/error.h"

namespace vantrel {

namespace {

const double kPi = 3.14159265358979323846;
const double kBaseFlowPerRow = 1.0;      // m3/s
const double kPeakFlowPerRow = 2.0;
const double kLagPerColumn = 60.0;       // s
const double kAlternation = 0.03;
const double kExchange = 0.03;           // m3/s between neighbouring rows
const double kExchangePeriodSteps = 6.0;
const double kInitialDepth = 1.5;        // over the lowest bed of each column

double inflow(double tau, double period, int rows)
{
    if (tau <= 0.0 || tau >= period) return kBaseFlowPerRow * rows;
    const double s = std::sin(kPi * tau / period);
    return (kBaseFlowPerRow + kPeakFlowPerRow * s * s) * rows;
}

// Shares of the rows in the flow of section k at step t; they add up to 1.
std::vector<double> row_weights(int k, int t, int nx, int ny, int steps)
{
    const double centre = 0.5 + 0.2 * std::sin(2.0 * kPi * k / nx + 2.0 * kPi * t / std::max(steps - 1, 1));
    std::vector<double> w(ny);
    double sum = 0.0;
    for (int j = 0; j < ny; ++j) {
        w[j] = 1.0 + 0.6 * std::cos(kPi * ((j + 0.5) / ny - centre));
        sum += w[j];
    }
    for (double& v : w) v /= sum;
    return w;
}

}  // namespace

SampleHydraulics::SampleHydraulics(const SampleMesh& mesh, const SampleOptions& options)
    : mesh_(mesh),
      steps_(options.steps),
      dt_(options.interval_seconds),
      period_(0.75 * std::max(options.steps - 1, 2) * dt_),  // rising by the second step
      east_(mesh.nx + 1, std::vector<double>(mesh.ny)),
      north_(mesh.ny + 1, std::vector<double>(mesh.nx)),
      total_(mesh.nx + 1),
      flow_(mesh.faces(), 0.0)
{
}

void SampleHydraulics::advance()
{
    if (step_ + 1 >= steps_) throw Error("The sample has no step " + std::to_string(step_ + 1));
    ++step_;
    compute_flows();
    std::swap(net_, last_net_);
    compute_net_inflow();

    const SampleMesh& m = mesh_;
    const int C = m.real_cells;
    if (step_ == 0) {
        const double area = m.size * m.size;
        volume_.assign(C, 0.0);
        for (int j = 0; j < m.ny; ++j)
            for (int i = 0; i < m.nx; ++i) {
                const double surface = sample_channel_elevation(m, i) + kInitialDepth;
                volume_[m.cell(i, j)] = area * (surface - sample_bed_elevation(m, i, j));
            }
        return;
    }
    for (int c = 0; c < C; ++c) {
        const double v = volume_[c] + dt_ * 0.5 * (last_net_[c] + net_[c]);
        if (!(v > 0.0))
            throw Error("The sample's flows empty cell " + std::to_string(c) + " at step " + std::to_string(step_));
        volume_[c] = v;
    }
}

void SampleHydraulics::compute_flows()
{
    const SampleMesh& m = mesh_;
    const int t = step_;
    const double alternation = 1.0 + (t % 2 == 0 ? kAlternation : -kAlternation);
    for (int k = 0; k <= m.nx; ++k) {
        total_[k] = inflow(t * dt_ - k * kLagPerColumn, period_, m.ny) * alternation;
        const std::vector<double> w = row_weights(k, t, m.nx, m.ny, steps_);
        for (int j = 0; j < m.ny; ++j) east_[k][j] = total_[k] * w[j];
    }
    for (int i = 0; i < m.nx; ++i) {
        // Row by row from the south wall, whatever a cell's x-flows leave
        // over beyond its share of the column's storage moves north.
        const double share = (total_[i] - total_[i + 1]) / m.ny;
        double carried = 0.0;
        north_[0][i] = 0.0;
        for (int j = 1; j < m.ny; ++j) {
            carried += east_[i][j - 1] - east_[i + 1][j - 1] - share;
            north_[j][i] = carried + kExchange * std::sin(2.0 * kPi * t / kExchangePeriodSteps + 0.7 * i + 1.3 * j);
        }
        north_[m.ny][i] = 0.0;
    }
    const int F = m.faces();
    for (int f = 0; f < F; ++f) {
        const bool wall = !m.across_x[f] && (m.section[f] == 0 || m.section[f] == m.ny);
        flow_[f] = wall ? 0.0 : m.across_x[f] ? east_[m.section[f]][m.lane[f]] : north_[m.section[f]][m.lane[f]];
    }
}

// Net inflow of every real cell.
void SampleHydraulics::compute_net_inflow()
{
    const SampleMesh& m = mesh_;
    net_.assign(m.real_cells, 0.0);
    const int F = m.faces();
    for (int f = 0; f < F; ++f) {
        if (!m.is_ghost(m.upstream(f))) net_[m.upstream(f)] -= flow_[f];
        if (!m.is_ghost(m.downstream(f))) net_[m.downstream(f)] += flow_[f];
    }
}

}  // namespace vantrel
