/*
 * Union-find over node indices, with path halving and no ranking. join hangs a's root under b's,
 * open marks a node, and closed() collects every group that holds no marked node.
 */
#include "support/closed_groups.h"

#include <numeric>

namespace vantrel {

ConnectedGroups::ConnectedGroups(std::size_t nodes) : parent_(nodes), open_(nodes, 0)
{
    std::iota(parent_.begin(), parent_.end(), 0);
}

// Path halving: each node visited is pointed at its grandparent, which shortens later searches.
std::size_t ConnectedGroups::root(std::size_t node)
{
    while (parent_[node] != node) node = parent_[node] = parent_[parent_[node]];
    return node;
}

void ConnectedGroups::join(std::size_t a, std::size_t b) { parent_[root(a)] = root(b); }

std::vector<std::vector<std::size_t>> ConnectedGroups::closed()
{
    const std::size_t n = parent_.size();
    std::vector<char> open_root(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (open_[i]) open_root[root(i)] = 1;
    std::vector<std::vector<std::size_t>> by_root(n);
    for (std::size_t i = 0; i < n; ++i)
        if (!open_root[root(i)]) by_root[root(i)].push_back(i);
    std::vector<std::vector<std::size_t>> out;
    for (std::size_t i = 0; i < n; ++i) {  // each group once, at its lowest node
        std::vector<std::size_t>& group = by_root[root(i)];
        // Nodes were appended in ascending order, so a group's front is its lowest node. Moving
        // the group out leaves an empty vector, which its later members skip.
        if (!group.empty() && group.front() == i) out.push_back(std::move(group));
    }
    return out;
}

}  // namespace vantrel
