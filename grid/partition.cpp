/*
 * Groups cells with METIS on a compressed adjacency graph built from face pairs. graph_from_faces
 * makes a symmetric, deduplicated neighbour list. connected_pieces finds face-connected
 * components. partition_cells splits the cells into those components and shares n among them by
 * weight with share_by_weight. partition_piece runs METIS on each component, first in contiguous
 * mode and otherwise without it, and splits any part that comes back in several pieces. Every
 * result goes through by_lowest_cell, so the output order depends only on the cells and never on
 * METIS's part numbers.
 */
#include "grid/partition.h"

#include <metis.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "support/error.h"
#include "support/progress.h"

namespace vantrel {

namespace {

// Each group must be non-empty, since front() is read. Cells are sorted within each group, and
// groups are ordered by their lowest cell.
void by_lowest_cell(std::vector<std::vector<std::uint32_t>>& groups)
{
    for (auto& g : groups) std::sort(g.begin(), g.end());
    std::sort(groups.begin(), groups.end(),
              [](const auto& a, const auto& b) { return a.front() < b.front(); });
}

// METIS on the piece's own graph; nothing when it refuses.
std::optional<std::vector<idx_t>> metis_parts(const CellGraph& graph, const std::vector<std::uint32_t>& cells,
                                              std::size_t parts, bool contiguous)
{
    // METIS wants vertices numbered 0..n-1, so each cell gets its position in `cells`.
    std::unordered_map<std::uint32_t, idx_t> local;
    local.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) local.emplace(cells[i], static_cast<idx_t>(i));
    std::vector<idx_t> xadj{0}, adjncy, vwgt;
    xadj.reserve(cells.size() + 1);
    vwgt.reserve(cells.size());
    double total = 0.0;
    for (std::uint32_t c : cells) total += std::max(graph.weight[c], 0.0);
    // Whole weights whose sum stays well inside METIS's 32-bit numbers.
    const double scale = total > 0.0 ? 1e8 / total : 1.0;
    for (std::uint32_t c : cells) {
        // Neighbours outside the piece are left out, so METIS sees only the subgraph the piece
        // induces.
        for (std::size_t k = graph.offsets[c]; k < graph.offsets[c + 1]; ++k) {
            const auto other = local.find(graph.neighbours[k]);
            if (other != local.end()) adjncy.push_back(other->second);
        }
        xadj.push_back(static_cast<idx_t>(adjncy.size()));
        // Every vertex weight is at least 1, which covers zero and negative weights as well.
        vwgt.push_back(std::max<idx_t>(1, static_cast<idx_t>(std::llround(std::max(graph.weight[c], 0.0) * scale))));
    }
    // METIS takes every count by pointer, so each one needs its own variable.
    idx_t vertices = static_cast<idx_t>(cells.size()), constraints = 1, nparts = static_cast<idx_t>(parts), cut = 0;
    idx_t options[METIS_NOPTIONS];
    METIS_SetDefaultOptions(options);
    options[METIS_OPTION_NUMBERING] = 0;
    // A fixed seed makes repeated runs on the same graph give the same parts.
    options[METIS_OPTION_SEED] = 7;
    options[METIS_OPTION_CONTIG] = contiguous ? 1 : 0;
    std::vector<idx_t> part(cells.size(), 0);
    // The null pointers ask for no vertex sizes, unit edge weights, equal target part weights and
    // the default imbalance.
    const int status = METIS_PartGraphKway(&vertices, &constraints, xadj.data(), adjncy.data(), vwgt.data(), nullptr,
                                           nullptr, &nparts, nullptr, nullptr, options, &cut, part.data());
    if (status != METIS_OK) return std::nullopt;
    return part;
}

}  // namespace

CellGraph graph_from_faces(std::size_t cells, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& faces,
                           std::vector<double> weight)
{
    // Each cell's weight is read by its index, so the sizes must match.
    if (weight.size() != cells) throw Error("The cell graph needs one weight per cell");
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
    links.reserve(2 * faces.size());
    // Each face is stored both ways so the adjacency is symmetric. Out-of-range cells and
    // self-loops are skipped.
    for (const auto& [a, b] : faces) {
        if (a >= cells || b >= cells || a == b) continue;
        links.emplace_back(a, b);
        links.emplace_back(b, a);
    }
    // Sorting and removing duplicates drops repeated faces and leaves each cell's neighbours in
    // ascending order.
    std::sort(links.begin(), links.end());
    links.erase(std::unique(links.begin(), links.end()), links.end());
    CellGraph graph;
    graph.weight = std::move(weight);
    graph.offsets.assign(cells + 1, 0);
    // Counts each cell's links one slot ahead, then takes a prefix sum. For 3 cells with links
    // (0,1) (1,0) (1,2) (2,1), the counts [0,1,2,1] become offsets [0,1,3,4].
    for (const auto& link : links) ++graph.offsets[link.first + 1];
    std::partial_sum(graph.offsets.begin(), graph.offsets.end(), graph.offsets.begin());
    graph.neighbours.reserve(links.size());
    // Because links are sorted by their first cell, pushing their second cells in order fills each
    // cell's range exactly.
    for (const auto& link : links) graph.neighbours.push_back(link.second);
    return graph;
}

std::vector<std::vector<std::uint32_t>> connected_pieces(const CellGraph& graph,
                                                          const std::vector<std::uint32_t>& cells_given)
{
    std::vector<std::uint32_t> cells = cells_given;
    if (cells.empty()) {
        cells.resize(graph.size());
        std::iota(cells.begin(), cells.end(), 0u);
    }
    // Ascending starts give pieces in the order of their lowest cell. Duplicate cells map to one
    // entry and are skipped once reached.
    std::sort(cells.begin(), cells.end());
    // The piece of each cell asked for, 0 until reached; other cells are absent.
    std::unordered_map<std::uint32_t, std::uint32_t> piece;
    piece.reserve(cells.size());
    for (std::uint32_t c : cells) piece.emplace(c, 0);
    std::vector<std::vector<std::uint32_t>> out;
    std::vector<std::uint32_t> stack;
    // The value 0 marks a cell not yet reached, and an id is its piece number plus 1.
    for (std::uint32_t start : cells) {
        if (piece[start] != 0) continue;
        const auto id = static_cast<std::uint32_t>(out.size() + 1);
        out.emplace_back();
        piece[start] = id;
        stack.push_back(start);
        while (!stack.empty()) {
            // A depth-first search with an explicit stack. Cells are marked when pushed, so each
            // is pushed once.
            const std::uint32_t c = stack.back();
            stack.pop_back();
            out.back().push_back(c);
            for (std::size_t k = graph.offsets[c]; k < graph.offsets[c + 1]; ++k) {
                // Neighbours not asked for are absent from the map, so the search never leaves the
                // given cells.
                const auto found = piece.find(graph.neighbours[k]);
                if (found == piece.end() || found->second != 0) continue;
                found->second = id;
                stack.push_back(found->first);
            }
        }
    }
    by_lowest_cell(out);
    return out;
}

std::vector<std::size_t> share_by_weight(const std::vector<double>& weights, const std::vector<std::size_t>& counts,
                                         std::size_t n)
{
    // Every piece starts with 1 group.
    const std::size_t k = weights.size();
    std::vector<std::size_t> share(k, 1);
    if (k == 0) return share;
    const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
    // When n is at most the number of pieces, or all weights are zero, each piece gets 1 group and
    // the total may exceed n.
    if (n <= k || total <= 0.0) return share;
    // Each piece's whole share, then the rest by the largest remainders.
    std::vector<double> rest(k, 0.0);
    std::size_t given = 0;
    for (std::size_t i = 0; i < k; ++i) {
        const double exact = static_cast<double>(n) * weights[i] / total;
        // The whole part of the exact share, raised to 1 and capped at the piece's cell count. The
        // rest can be negative when the share was raised.
        share[i] = std::clamp<std::size_t>(static_cast<std::size_t>(exact), 1, counts[i]);
        rest[i] = exact - static_cast<double>(share[i]);
        given += share[i];
    }
    std::vector<std::size_t> order(k);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // For weights 3 and 1, counts 10 and 10, and n = 5, the exact shares 3.75 and 1.25 give 3 and
    // 1, and the leftover group goes to the first piece: 4 and 1. A stable sort keeps ties in
    // piece order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rest[a] > rest[b]; });
    // Several rounds may be needed when capped pieces are skipped. When raising pieces to 1
    // already gave more than n, nothing is added.
    while (given < n) {
        bool any = false;
        for (std::size_t i : order) {
            if (given == n) break;
            if (share[i] >= counts[i]) continue;
            ++share[i];
            ++given;
            any = true;
        }
        if (!any) break;  // every piece holds one group per cell
    }
    return share;
}

std::vector<std::vector<std::uint32_t>> partition_piece(const CellGraph& graph,
                                                         const std::vector<std::uint32_t>& cells, std::size_t parts)
{
    // No more parts than cells.
    parts = std::min(parts, cells.size());
    if (parts <= 1) {
        std::vector<std::vector<std::uint32_t>> one{cells};
        by_lowest_cell(one);
        return one;
    }
    // Contiguous mode can be refused; the second call drops it, and its parts may then come back
    // disconnected.
    std::optional<std::vector<idx_t>> part = metis_parts(graph, cells, parts, true);
    if (!part) part = metis_parts(graph, cells, parts, false);
    if (!part) throw Error("The partitioner could not split " + std::to_string(cells.size()) + " cells into " +
                           std::to_string(parts) + " groups");
    // Parts that hold cells, numbered afresh; empty ones vanish.
    std::vector<std::vector<std::uint32_t>> groups(parts);
    // METIS numbers parts from 0 to parts - 1, so each value indexes groups.
    for (std::size_t i = 0; i < cells.size(); ++i) groups[static_cast<std::size_t>((*part)[i])].push_back(cells[i]);
    std::vector<std::vector<std::uint32_t>> out;
    for (auto& g : groups) {
        if (g.empty()) continue;
        // A part in several pieces (where contiguous mode was refused) gives each piece.
        for (auto& piece : connected_pieces(graph, g)) out.push_back(std::move(piece));
    }
    by_lowest_cell(out);
    return out;
}

std::vector<std::vector<std::uint32_t>> partition_cells(const CellGraph& graph,
                                                         const std::vector<std::uint32_t>& cells, std::size_t n)
{
    const auto pieces = connected_pieces(graph, cells);
    std::vector<double> weights;
    std::vector<std::size_t> counts;
    for (const auto& p : pieces) {
        double w = 0.0;
        // Piece weights are raw sums, while METIS sees weights floored at 0.
        for (std::uint32_t c : p) w += graph.weight[c];
        weights.push_back(w);
        counts.push_back(p.size());
    }
    const std::vector<std::size_t> share = share_by_weight(weights, counts, n);
    std::vector<std::vector<std::uint32_t>> out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Lets a cancel take effect between pieces.
        throw_if_cancelled();
        for (auto& g : partition_piece(graph, pieces[i], share[i])) out.push_back(std::move(g));
    }
    by_lowest_cell(out);
    return out;
}

}  // namespace vantrel
