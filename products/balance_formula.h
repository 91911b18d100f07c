#pragma once
// The water balance of a hydrodynamic input: for every segment and every
// interval r to r + 1,
//   volume change rate  dV/dt = (V(r+1) - V(r)) / dt
//   net inflow          Q     = flows of step r into the segment minus flows out of it
//   residual                  = Q - dV/dt
//   relative residual         = |residual| / max(|dV/dt|, through-flow),
// the through-flow being the sum of |q| over the flow rows at the segment
// (0 when both are 0). The run writes it and the results reader works it out
// again for a folder without "Water Balance.csv": one formula for both.
//
// Over the whole run, the share of the water moving through the model that
// the flows leave unexplained:
//   sum over intervals of |sum over segments of dV/dt - net boundary inflow|
//   / sum over intervals of max(|sum over segments of dV/dt|, sum of |boundary flows|)
// (dt cancels), a boundary flow being a row with one end outside. It passes 1
// when water enters by a path the flows miss. Per segment, the sum over its
// intervals of |residual| against the sum of its through-flow (of |dV/dt|
// when no flow passes it).
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace vantrel {

// A flow row's ends as segment rows (segment number - 1); kOutside for the
// outside.
inline constexpr std::size_t kOutside = std::numeric_limits<std::size_t>::max();
struct FlowEnds {
    std::size_t from = kOutside;
    std::size_t to = kOutside;
};

struct BalanceFigures {
    std::size_t segments = 0;   // segments 1..segments
    std::size_t intervals = 0;  // time steps - 1
    // segments x intervals, row-major; row i is segment i + 1.
    std::vector<double> volume_change_rate;
    std::vector<double> net_inflow;
    std::vector<double> residual;
    std::vector<double> relative_residual;
    std::vector<double> through_flow;
    double unexplained = 0.0;  // the whole model's share (0 when nothing moved)


    double at(const std::vector<double>& figure, std::size_t segment_row, std::size_t interval) const
    {
        return figure[segment_row * intervals + interval];
    }
};

struct UnexplainedSegment {
    std::size_t segment_row = 0;
    double share = 0.0;
};
// Each segment's share, as above.
std::vector<double> segment_unexplained(const BalanceFigures& figures);
// The segment with the largest share (a NaN counts as the largest); nothing
// without segments or intervals.
std::optional<UnexplainedSegment> most_unexplained(const BalanceFigures& figures);

// The whole model's share from its figures per interval: the volume change
// rate summed over the segments, the net boundary inflow and the sum of the
// boundary flows' |q|. 0 when nothing is unexplained.
double unexplained_share(const std::vector<double>& change, const std::vector<double>& boundary_net,
                         const std::vector<double>& boundary_sum);

// volumes: segments x steps, row-major (row i = segment i + 1); flows: one row
// of flow_columns values (at least steps - 1) per entry of ends, row-major.
// The caller checks the sizes.
BalanceFigures balance_figures(std::size_t segments, std::size_t steps, const double* volumes,
                               const std::vector<FlowEnds>& ends, const double* flows, std::size_t flow_columns,
                               double dt);

}  // namespace vantrel
