#include "adjust/balance_refinement.h"

#include <cmath>
#include <limits>
#include <numeric>

#include "support/closed_groups.h"

namespace vantrel::adjust {

std::vector<std::vector<Eigen::Index>> closed_row_groups(const RowSparse& At)
{
    ConnectedGroups segments(static_cast<std::size_t>(At.cols()));
    for (Eigen::Index face = 0; face < At.outerSize(); ++face) {
        std::vector<std::size_t> ends;
        for (RowSparse::InnerIterator it(At, face); it; ++it) ends.push_back(static_cast<std::size_t>(it.col()));
        if (ends.size() == 1) segments.open(ends[0]);
        for (std::size_t k = 1; k < ends.size(); ++k) segments.join(ends[k], ends[0]);
    }
    std::vector<std::vector<Eigen::Index>> groups;
    for (const std::vector<std::size_t>& group : segments.closed())
        groups.emplace_back(group.begin(), group.end());
    return groups;
}

void remove_unbalanceable(Eigen::MatrixXd& R, const std::vector<std::vector<Eigen::Index>>& groups)
{
    for (const auto& group : groups)
        for (Eigen::Index j = 0; j < R.cols(); ++j) {
            double sum = 0.0;
            for (Eigen::Index i : group) sum += R(i, j);
            const double mean = sum / static_cast<double>(group.size());
            for (Eigen::Index i : group) R(i, j) -= mean;
        }
}

namespace {

// The largest |dX| of a face relative to the through-flow of its two
// segments (the sum of |X| over their faces): the scale at which a change of
// that flow moves their balance, and whose round-off is eps.
double relative_change(const DenseRows& dX, const DenseRows& X, const RowSparse& absA, const RowSparse& absAt)
{
    const Eigen::MatrixXd through = absA * X.cwiseAbs();
    const Eigen::MatrixXd scale = absAt * through;
    // Segments without any flow are measured against the largest through-flow
    // of the interval.
    const Eigen::RowVectorXd floor =
        through.rows() > 0 ? Eigen::RowVectorXd(std::numeric_limits<double>::epsilon() * through.colwise().maxCoeff())
                           : Eigen::RowVectorXd::Zero(X.cols());
    double largest = 0.0;
    for (Eigen::Index f = 0; f < X.rows(); ++f)
        for (Eigen::Index j = 0; j < X.cols(); ++j) {
            const double d = std::fabs(dX(f, j));
            if (d == 0.0) continue;
            largest = std::max(largest, d / std::max(scale(f, j), floor(j)));
        }
    return largest;
}

}  // namespace

Refinement refine_balance(DenseRows& X, const RowSparse& A, const RowSparse& At, const Eigen::MatrixXd& B,
                          const std::vector<std::vector<Eigen::Index>>& closed_groups,
                          const std::function<void(const Eigen::MatrixXd& R, Eigen::MatrixXd& Y)>& solve,
                          int max_steps)
{
    constexpr double eps = std::numeric_limits<double>::epsilon();
    const double round_off = 4.0 * eps;
    const double near_round_off = std::sqrt(eps);
    const RowSparse absA = A.cwiseAbs();
    const RowSparse absAt = At.cwiseAbs();
    Refinement out;
    Eigen::MatrixXd R, Y;
    DenseRows dX;
    double previous = std::numeric_limits<double>::infinity();
    while (out.steps < max_steps) {
        R.noalias() = A * X;
        R -= B;
        remove_unbalanceable(R, closed_groups);
        solve(R, Y);
        dX.noalias() = At * Y;
        X -= dX;
        ++out.steps;
        const double change = relative_change(dX, X, absA, absAt);
        out.last_change = change;
        if (!(change > round_off)) break;  // NaN stops too
        // Each step shrinks what is left by about change / previous: once the
        // next change would be at round-off, the flows are done.
        if (std::isfinite(previous) && change < previous && change * (change / previous) <= round_off) break;
        if (change < near_round_off && change > 0.5 * previous) break;  // only noise is left
        previous = change;
    }
    return out;
}

}  // namespace vantrel::adjust
