#include "products/balance_formula.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

BalanceFigures balance_figures(std::size_t segments, std::size_t steps, const double* volumes,
                               const std::vector<FlowEnds>& ends, const double* flows, std::size_t flow_columns,
                               double dt)
{
    BalanceFigures out;
    out.segments = segments;
    out.intervals = steps > 0 ? steps - 1 : 0;
    const std::size_t R = out.intervals;
    out.volume_change_rate.assign(segments * R, 0.0);
    out.net_inflow.assign(segments * R, 0.0);
    std::vector<double> through(segments * R, 0.0);
    for (std::size_t i = 0; i < segments; ++i)
        for (std::size_t r = 0; r < R; ++r)
            out.volume_change_rate[i * R + r] = (volumes[i * steps + r + 1] - volumes[i * steps + r]) / dt;
    for (std::size_t f = 0; f < ends.size(); ++f) {
        const FlowEnds e = ends[f];
        const double* q = flows + f * flow_columns;
        for (std::size_t r = 0; r < R; ++r) {
            if (e.from != kOutside) {
                out.net_inflow[e.from * R + r] -= q[r];
                through[e.from * R + r] += std::fabs(q[r]);
            }
            if (e.to != kOutside) {
                out.net_inflow[e.to * R + r] += q[r];
                through[e.to * R + r] += std::fabs(q[r]);
            }
        }
    }
    out.residual.resize(segments * R);
    out.relative_residual.resize(segments * R);
    for (std::size_t k = 0; k < segments * R; ++k) {
        const double residual = out.net_inflow[k] - out.volume_change_rate[k];
        const double scale = std::max(std::fabs(out.volume_change_rate[k]), through[k]);
        out.residual[k] = residual;
        // Both zero means nothing moved: balanced.
        out.relative_residual[k] = residual == 0.0 ? 0.0 : std::fabs(residual) / scale;
    }
    return out;
}

}  // namespace vantrel
