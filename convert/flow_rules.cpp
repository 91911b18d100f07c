/*
 * Helpers for the flow conversion. One lists, for each output time column, the two input steps to
 * average. The other turns a marked segment pair into its stored orientation, or drops it.
 */
#include "convert/flow_rules.h"

namespace vantrel {

std::vector<std::pair<std::size_t, std::size_t>> averaging_pairs(std::size_t steps)
{
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    pairs.reserve(steps);
    // Steps go two at a time and each yields two columns, so T = 5 gives (0,2), (0,2), (2,4),
    // (2,4), (3,4), and T = 0 gives no pairs.
    for (std::size_t i = 0; i < steps; i += 2) {
        if (i + 2 < steps) {
            pairs.emplace_back(i, i + 2);
            pairs.emplace_back(i, i + 2);
        } else if (steps == 1) {
            pairs.emplace_back(0, 0);
        } else {
            // i is T - 1 for odd T and T - 2 for even T: one column or two left.
            pairs.emplace_back(steps - 2, steps - 1);
            if (i + 2 == steps) pairs.emplace_back(steps - 2, steps - 1);
        }
    }
    return pairs;
}

std::optional<OrientedPair> orient_marked_pair(std::int32_t From, std::int32_t To)
{
    OrientedPair p{From, To, false};
    auto reverse = [&p] {
        std::swap(p.From, p.To);
        p.negate = !p.negate;
    };
    if (p.To == 0) reverse();
    if (p.From == -1) reverse();
    if (p.To == -1) p.To = 0;
    if (p.From == -1 || p.To == -1) return std::nullopt;
    if (p.From == 0 && p.To == 0) return std::nullopt;
    return p;
}

}  // namespace vantrel
