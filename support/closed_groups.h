#pragma once
// Nodes joined by links into connected groups (union-find), and the groups
// with no link to the outside: segments whose water cannot leave or enter,
// in the water balance and in the flow adjustment alike.
#include <cstddef>
#include <vector>

namespace vantrel {

class ConnectedGroups {
public:
    explicit ConnectedGroups(std::size_t nodes);

    void join(std::size_t a, std::size_t b);
    // The node has a link to the outside; so has its whole group.
    void open(std::size_t node) { open_[node] = 1; }

    // The groups none of whose nodes is open, each in ascending node order,
    // the groups in the order of their lowest node.
    std::vector<std::vector<std::size_t>> closed();

private:
    std::size_t root(std::size_t node);

    std::vector<std::size_t> parent_;
    std::vector<char> open_;
};

}  // namespace vantrel
