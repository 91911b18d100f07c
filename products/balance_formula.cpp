/*
 * Computes a water balance for each segment and each interval from row-major volumes and flows,
 * then reduces it to a share of the water the flows leave unexplained, for the whole model and for
 * each segment. balance_figures fills every segments x intervals vector of BalanceFigures at index
 * i * R + r. While it walks the flows it also gathers per-interval boundary sums and passes them
 * to unexplained_share. segment_unexplained and most_unexplained read only a finished
 * BalanceFigures, so they rely on that same layout.
 */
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
    // With 0 or 1 steps there are no intervals, so every figure vector stays empty and
    // unexplained_share sums nothing and returns 0.
    out.intervals = steps > 0 ? steps - 1 : 0;
    const std::size_t R = out.intervals;
    out.volume_change_rate.assign(segments * R, 0.0);
    out.net_inflow.assign(segments * R, 0.0);
    std::vector<double>& through = out.through_flow;
    through.assign(segments * R, 0.0);
    // Per interval: the boundary rows' net inflow and the sum of their |q|.
    std::vector<double> boundary_net(R, 0.0), boundary_sum(R, 0.0);
    // Volumes have a row stride of steps but the figures have a stride of R = steps - 1. With
    // steps 3, segment row 1 and interval 0, the rate is (volumes[4] - volumes[3]) / dt, stored at
    // index 2.
    for (std::size_t i = 0; i < segments; ++i)
        for (std::size_t r = 0; r < R; ++r)
            out.volume_change_rate[i * R + r] = (volumes[i * steps + r + 1] - volumes[i * steps + r]) / dt;
    for (std::size_t f = 0; f < ends.size(); ++f) {
        const FlowEnds e = ends[f];
        const double* q = flows + f * flow_columns;
        // Only a row with exactly one end outside is a boundary flow, and q counts as inflow when
        // it comes from outside. A row with both ends outside adds nothing here or below.
        if ((e.from == kOutside) != (e.to == kOutside))
            for (std::size_t r = 0; r < R; ++r) {
                boundary_net[r] += e.from == kOutside ? q[r] : -q[r];
                boundary_sum[r] += std::fabs(q[r]);
            }
        // The flow of step r stands for interval r. A positive q leaves from and reaches to, and
        // its |q| counts at both ends. A row with from equal to to therefore nets 0 but adds 2|q|
        // of through-flow.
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
        // Example: dV/dt 2, net inflow 3 and through-flow 5 give residual 1 and relative residual
        // 1 / 5 = 0.2. A finite nonzero residual needs a nonzero net inflow, and so some nonzero
        // |q|, or a nonzero rate, so scale is then positive.
        const double scale = std::max(std::fabs(out.volume_change_rate[k]), through[k]);
        out.residual[k] = residual;
        // Both zero means nothing moved: balanced.
        out.relative_residual[k] = residual == 0.0 ? 0.0 : std::fabs(residual) / scale;
    }
    // Summed over the segments, the volume change of each interval is what unexplained_share sets
    // against the net boundary inflow.
    std::vector<double> change(R, 0.0);
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t i = 0; i < segments; ++i) change[r] += out.volume_change_rate[i * R + r];
    out.unexplained = unexplained_share(change, boundary_net, boundary_sum);
    return out;
}

double unexplained_share(const std::vector<double>& change, const std::vector<double>& boundary_net,
                         const std::vector<double>& boundary_sum)
{
    double unexplained = 0.0, moving = 0.0;
    for (std::size_t r = 0; r < change.size(); ++r) {
        unexplained += std::fabs(change[r] - boundary_net[r]);
        moving += std::max(std::fabs(change[r]), boundary_sum[r]);
    }
    return unexplained == 0.0 ? 0.0 : unexplained / moving;
}

std::vector<double> segment_unexplained(const BalanceFigures& figures)
{
    const std::size_t R = figures.intervals;
    std::vector<double> out(figures.segments, 0.0);
    for (std::size_t i = 0; i < figures.segments; ++i) {
        double residual = 0.0, through = 0.0, change = 0.0;
        for (std::size_t r = 0; r < R; ++r) {
            residual += std::fabs(figures.residual[i * R + r]);
            through += figures.through_flow[i * R + r];
            change += std::fabs(figures.volume_change_rate[i * R + r]);
        }
        // The divisor is the through-flow, or the summed |dV/dt| when no flow passes the segment.
        // Example: residuals of 1 and -1 with through-flows of 4 and 4 give 2 / 8 = 0.25.
        out[i] = residual == 0.0 ? 0.0 : residual / (through > 0.0 ? through : change);
    }
    return out;
}

std::optional<UnexplainedSegment> most_unexplained(const BalanceFigures& figures)
{
    // This check keeps shares[0] in range below.
    if (figures.segments == 0 || figures.intervals == 0) return std::nullopt;
    const std::vector<double> shares = segment_unexplained(figures);
    UnexplainedSegment out{0, shares[0]};
    for (std::size_t i = 1; i < shares.size(); ++i)
        if (!std::isnan(out.share) && (std::isnan(shares[i]) || shares[i] > out.share)) out = {i, shares[i]};
    return out;
}

}  // namespace vantrel
