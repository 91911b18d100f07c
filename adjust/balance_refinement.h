#pragma once
// Iterated regularisation of the flow balance: with L = A A^T + lambda I
// factorised once,
//     X <- X - A^T L^-1 (A X - B)
// repeated until the change of the flows is at round-off. One step leaves a
// part lambda / (sigma^2 + lambda) of each balanceable imbalance, sigma^2
// being an eigenvalue of A A^T; repeating the step removes it. The part of
// A X - B that no flow can change (a group of segments with no face to an id
// outside the matrix keeps its total) is taken out of every right-hand side:
// exactly it would contribute nothing, in floating point it would add noise
// of size |residual| / lambda.
#include <functional>
#include <vector>

#include <Eigen/Dense>

#include "adjust/incidence.h"

namespace vantrel::adjust {

using DenseRows = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Groups of rows of A connected by faces with no face to an id outside the
// matrix (a row without any face is a group of its own). At is A's transpose.
std::vector<std::vector<Eigen::Index>> closed_row_groups(const RowSparse& At);

// Subtracts, column by column, each closed group's mean from its rows of R.
void remove_unbalanceable(Eigen::MatrixXd& R, const std::vector<std::vector<Eigen::Index>>& groups);

struct Refinement {
    int steps = 0;             // solves made, the first one included
    double last_change = 0.0;  // largest |dX| / through-flow of the last step
};

// Steps X (faces x columns) towards A X = B (segments x columns) in place.
// solve(R, Y) sets Y = L^-1 R. Stops when the change of the flows is at
// round-off: the largest change of a face's flow, relative to the
// through-flow of its two segments, is at most 4 eps, or the next change,
// extrapolated from the shrinking of the last two, would be; or, once below
// sqrt(eps), the change no longer halves (only noise is left). At most
// max_steps solves.
Refinement refine_balance(DenseRows& X, const RowSparse& A, const RowSparse& At, const Eigen::MatrixXd& B,
                          const std::vector<std::vector<Eigen::Index>>& closed_groups,
                          const std::function<void(const Eigen::MatrixXd& R, Eigen::MatrixXd& Y)>& solve,
                          int max_steps = 100);

}  // namespace vantrel::adjust
