#pragma once
// Time averaging and orientation of the inter-segment flows.
//
// Averaging: output column k is the mean of the two steps of the k-th pair
//   Q'(k) = (Q(i) + Q(j)) / 2, in single precision,
// over the pairs (0, 2), (0, 2), (2, 4), (2, 4), ... and, at the end,
// (T - 2, T - 1): once for odd T, twice for even T, so that there are always
// T columns, like the volumes. T = 1 gives the one pair (0, 0).
//
// Orientation of a marked pair (0 the outside at an inflow, -1 an outlet):
//   (s, 0) -> (0, s) negated;  (0, s) stays;  (-1, s) -> (s, 0) negated;
//   (s, -1) -> (s, 0);  (0, 0), (-1, -1), (0, -1), (-1, 0) are dropped.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel {

std::vector<std::pair<std::size_t, std::size_t>> averaging_pairs(std::size_t steps);

struct OrientedPair {
    std::int32_t From = 0;
    std::int32_t To = 0;
    bool negate = false;
};

// nullopt for a pair that is dropped.
std::optional<OrientedPair> orient_marked_pair(std::int32_t From, std::int32_t To);

}  // namespace vantrel
