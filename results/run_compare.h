#pragma once
// Two finished runs side by side: whether they hold the same segments, flow
// pairs and date-times, and how far their volumes, depths, velocities and
// flows lie apart. Plain C++.
#include <cstddef>
#include <string>
#include <vector>

#include "results/run_results.h"

namespace vantrel {

// Where a difference lies: a segment (or flow pair) and a step.
struct DifferencePlace {
    std::string where;  // "segment 4" or "flow 3 -> 4"
    std::size_t step = 0;
    std::string time;   // the step's date-time
};

// One quantity's differences over every segment (or pair) and step. The
// relative difference of a and b is |a - b| / max(|a|, |b|), 0 when both are 0.
struct QuantityDifference {
    std::string quantity;  // "volume", "depth", "velocity", "flow"
    std::string unit;
    std::size_t values = 0;
    double largest_absolute = 0, mean_absolute = 0;
    double largest_relative = 0, mean_relative = 0;
    DifferencePlace largest_absolute_at, largest_relative_at;
};

struct RunComparison {
    // What keeps the values from being compared: other segments, pairs or
    // date-times, each named. Empty when the runs line up.
    std::vector<std::string> mismatches;
    std::vector<QuantityDifference> quantities;  // only when they line up

    bool lined_up() const { return mismatches.empty(); }
    // Whether every relative difference is at most tolerance.
    bool within(double tolerance) const;
};

// The relative difference up to which two runs count as the same.
inline constexpr double kDefaultCompareTolerance = 1e-6;

RunComparison compare_runs(const RunResults& a, const RunResults& b);

// Run a minus run b, value by value, for the Results tab to show as a run:
// the volumes, depths, velocities, flows and water-balance figures; the
// segments, shapes and date-times are a's. Only for runs that line up.
RunResults difference_of_runs(const RunResults& a, const RunResults& b);

// The lines `vantrel-cli compare` and the window show: the match, each
// quantity's differences, and the verdict against tolerance.
std::vector<std::string> comparison_lines(const RunComparison& comparison, const RunResults& a, double tolerance);

}  // namespace vantrel
