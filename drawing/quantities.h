#pragma once
// The figures the map colours and the report ranks, per segment, from a
// finished run's products.
#include <QString>
#include <cstddef>
#include <vector>

#include "drawing/palette.h"
#include "results/run_results.h"

namespace vantrel {

// FlowChange colours the flow rows, not the segments: each row's share of
// its flow over the run that the adjustment changed.
enum class Quantity { Volume, Depth, Velocity, NetInflow, Residual, ResidualBefore, FlowChange };
inline constexpr Quantity kQuantities[] = {Quantity::Volume,   Quantity::Depth,          Quantity::Velocity,
                                           Quantity::NetInflow, Quantity::Residual,      Quantity::ResidualBefore,
                                           Quantity::FlowChange};

// "Volume", "Depth", "Velocity", "Net inflow", "Water-balance residual",
// "Residual before adjustment", "Flow changed by the adjustment".
QString quantity_name(Quantity quantity);
QString quantity_unit(Quantity quantity);
// "Depth (m)".
QString quantity_title(Quantity quantity);

// Why the folder cannot show the quantity (a run of an earlier version, or
// flows that were not adjusted); empty when it can.
QString quantity_missing(const RunResults& results, Quantity quantity);
// Whether the quantity belongs to the flow rows rather than the segments.
inline bool colours_flows(Quantity quantity) { return quantity == Quantity::FlowChange; }

// Per segment at output step `step`. The two balance figures belong to
// intervals: step r shows interval r, the last step the last interval.
std::vector<double> quantity_at(const RunResults& results, Quantity quantity, std::size_t step);
// The scale over every step, so colours keep their meaning as the slider moves.
ColourScale quantity_scale(const RunResults& results, Quantity quantity);

// Per flow row over the run, for the flow-row quantity: the share of its
// flow the adjustment changed (in %, NaN for a row without flow) and the
// total change (m³/s summed over the steps) that sizes its line. Empty when
// the folder has no changes.
std::vector<double> changed_share_percent(const RunResults& results);
std::vector<double> changed_total(const RunResults& results);

// Per segment over all intervals before the adjustment: the sum of
// |residual| against the sum of the water passing it, max(|volume change
// rate|, through-flow), recovered from each interval's relative residual.
// Empty without the figures before the adjustment.
std::vector<double> unexplained_before(const RunResults& results);

// Per segment over all steps: the mean depth; the largest relative residual
// (NaN counts as largest); the mean through-flow (sum of |q| over its rows,
// halved: what passes through).
std::vector<double> mean_depth(const RunResults& results);
std::vector<double> largest_relative_residual(const RunResults& results);
std::vector<double> mean_through_flow(const RunResults& results);

// The segment rows of the `count` largest values, largest first; NaN first of all.
std::vector<std::size_t> largest_rows(const std::vector<double>& values, std::size_t count);

// A scale spanning the finite values (log10 of the positive ones when log),
// flat when their range means nothing against magnitude or the values' own
// size (settle_scale).
ColourScale scale_of(const std::vector<double>& values, bool log, double magnitude = 0.0);

// A segment's series over the steps: inflow and outflow are the sums of the
// flows into and out of it at each step (both positive).
struct SegmentSeries {
    std::vector<double> volume, depth, velocity, inflow, outflow;
};
SegmentSeries segment_series(const RunResults& results, std::size_t segment_row);

}  // namespace vantrel
