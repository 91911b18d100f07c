#pragma once
// Cells grouped into contiguous parts of similar area by partitioning the
// graph of cells joined by faces with METIS. METIS is called only where it
// is safe: never for one part, and in contiguous mode only on a graph in
// one piece; the parts it leaves empty are closed up.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

// The mesh as a graph: cell c's neighbours across its faces are
// neighbours[offsets[c] .. offsets[c + 1]); weight is the cell's area.
struct CellGraph {
    std::vector<std::size_t> offsets{0};
    std::vector<std::uint32_t> neighbours;
    std::vector<double> weight;

    std::size_t size() const { return weight.size(); }
};

// Builds the graph of `cells` cells from the pairs of cells that share a
// face; pairs naming a cell outside [0, cells) or the same cell twice are
// skipped, a pair repeated is kept once.
CellGraph graph_from_faces(std::size_t cells, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& faces,
                           std::vector<double> weight);

// The face-connected pieces of the cells in `cells` (the graph's cells when
// empty), keeping to those cells; each piece in ascending cell order, pieces
// by their lowest cell.
std::vector<std::vector<std::uint32_t>> connected_pieces(const CellGraph& graph,
                                                          const std::vector<std::uint32_t>& cells);

// n shared among pieces of the given weights by largest remainder, every
// piece at least one and none more than its cells (counts); so the total is
// more than n when n is less than the pieces.
std::vector<std::size_t> share_by_weight(const std::vector<double>& weights, const std::vector<std::size_t>& counts,
                                         std::size_t n);

// `cells` (one face-connected piece) into at most `parts` contiguous groups
// of similar weight, each group in ascending cell order, groups by their
// lowest cell. A fixed seed: the same graph gives the same groups.
std::vector<std::vector<std::uint32_t>> partition_piece(const CellGraph& graph,
                                                         const std::vector<std::uint32_t>& cells, std::size_t parts);

// `cells` into about n groups: each face-connected piece on its own, with its
// share of n by weight. Groups by their lowest cell.
std::vector<std::vector<std::uint32_t>> partition_cells(const CellGraph& graph,
                                                         const std::vector<std::uint32_t>& cells, std::size_t n);

}  // namespace vantrel
