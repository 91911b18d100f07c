// The iterated regularisation against the exact least change of the flows,
// worked out densely, on networks with and without closed groups.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/SparseLU>

#include <cmath>

#include "adjust/balance_refinement.h"

namespace vantrel::adjust {
namespace {

// Segments 1..n own rows 0..n-1; faces as (from, to), 0 the outside.
RowSparse incidence(int segments, const std::vector<Face>& faces)
{
    std::vector<std::int64_t> ids;
    for (int s = 1; s <= segments; ++s) ids.push_back(s);
    return build_sparse_A(faces, ids).A;
}

struct Network {
    RowSparse A;
    RowSparse At;
    DenseRows X0;
    Eigen::MatrixXd B;
};

// The minimum-norm correction: X0 - pinv(A) (A X0 - B), by a dense complete
// orthogonal decomposition; what the iteration must reach without lambda's bias.
DenseRows exact(const Network& n)
{
    const Eigen::MatrixXd A = Eigen::MatrixXd(n.A);
    const Eigen::MatrixXd X0 = n.X0;
    return X0 - A.completeOrthogonalDecomposition().solve(A * X0 - n.B);
}

DenseRows refined(const Network& n, double lambda, Refinement* info = nullptr)
{
    Eigen::SparseMatrix<double> L = n.A * n.At;
    Eigen::SparseMatrix<double> I(L.rows(), L.cols());
    I.setIdentity();
    L += lambda * I;
    L.makeCompressed();
    Eigen::SparseLU<Eigen::SparseMatrix<double>> lu;
    lu.compute(L);
    DenseRows X = n.X0;
    const Refinement r = refine_balance(X, n.A, n.At, n.B, closed_row_groups(n.At),
                                        [&](const Eigen::MatrixXd& R, Eigen::MatrixXd& Y) { Y = lu.solve(R); });
    if (info) *info = r;
    return X;
}

Network make(int segments, const std::vector<Face>& faces, DenseRows X0, Eigen::MatrixXd B)
{
    Network n;
    n.A = incidence(segments, faces);
    n.At = n.A.transpose();
    n.X0 = std::move(X0);
    n.B = std::move(B);
    return n;
}

TEST(BalanceRefinement, ReachesTheUnbiasedLeastChange)
{
    // 0 -> 1 -> 2 -> 3 -> 0 with a dead end 2 -> 4 carrying little water.
    DenseRows X0(5, 2);
    X0 << 100, 90,  //
        95, 92,     //
        97, 85,     //
        101, 88,    //
        0.02, 0.01;
    Eigen::MatrixXd B(4, 2);
    B << 3, -1,  //
        0.5, 2,  //
        -2, 1,   //
        0.013, -0.004;
    const Network n = make(4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {2, 4}}, X0, B);

    Refinement info;
    const DenseRows x = refined(n, 1e-9, &info);
    const DenseRows want = exact(n);
    EXPECT_GT(info.steps, 1);
    for (Eigen::Index f = 0; f < x.rows(); ++f)
        for (Eigen::Index j = 0; j < x.cols(); ++j)
            EXPECT_NEAR(x(f, j), want(f, j), 1e-13 * std::fabs(want(f, j))) << f << "," << j;
    // Every segment balances to round-off of its own through-flow, the dead end too.
    const Eigen::MatrixXd residual = n.A * x - B;
    EXPECT_LT(std::fabs(residual(3, 0)), 1e-15);
    EXPECT_LT(residual.cwiseAbs().maxCoeff(), 1e-12);

    // One step alone, as before, leaves lambda's bias at the dead end.
    Eigen::SparseMatrix<double> L = n.A * n.At;
    Eigen::SparseMatrix<double> I(4, 4);
    I.setIdentity();
    L += 1e-9 * I;
    Eigen::SparseLU<Eigen::SparseMatrix<double>> lu(L);
    const Eigen::MatrixXd once = Eigen::MatrixXd(X0) - Eigen::MatrixXd(n.At * lu.solve(Eigen::MatrixXd(n.A * X0 - B)));
    EXPECT_GT((Eigen::MatrixXd(n.A) * once - B).cwiseAbs().maxCoeff(), 1e-9);
}

TEST(BalanceRefinement, ClosedGroupsKeepOnlyWhatCannotBalance)
{
    // 1 is open (0 -> 1 -> 0); 2 and 3 trade only with each other; 4 has no face.
    DenseRows X0(3, 1);
    X0 << 10, 9, 5;
    Eigen::MatrixXd B(4, 1);
    B << 0.5, 1, 3, 7;  // group {2, 3} asks for a total of 4: it cannot have it
    const Network n = make(4, {{0, 1}, {1, 0}, {2, 3}}, X0, B);

    const auto groups = closed_row_groups(n.At);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (std::vector<Eigen::Index>{1, 2}));
    EXPECT_EQ(groups[1], (std::vector<Eigen::Index>{3}));

    const DenseRows x = refined(n, 1e-9);
    const DenseRows want = exact(n);
    for (Eigen::Index f = 0; f < x.rows(); ++f) EXPECT_NEAR(x(f, 0), want(f, 0), 1e-12) << f;
    // The face 2 -> 3 least-squares fits 2's -x = 1 and 3's x = 3: x = 1.
    EXPECT_NEAR(x(2, 0), 1.0, 1e-12);
    const Eigen::MatrixXd residual = n.A * x - B;
    EXPECT_NEAR(residual(0, 0), 0.0, 1e-12);
    // What stays is the group's mean imbalance, shared evenly, and 4's whole change.
    EXPECT_NEAR(residual(1, 0), residual(2, 0), 1e-12);
    EXPECT_NEAR(residual(1, 0) + residual(2, 0), -4.0, 1e-12);
    EXPECT_EQ(residual(3, 0), -7.0);
}

TEST(BalanceRefinement, BalancedFlowsStopAfterOneSolve)
{
    DenseRows X0(2, 1);
    X0 << 4, 4;
    Eigen::MatrixXd B(1, 1);
    B << 0;
    Refinement info;
    const DenseRows x = refined(make(1, {{0, 1}, {1, 0}}, X0, B), 1e-9, &info);
    EXPECT_EQ(info.steps, 1);
    EXPECT_EQ(x(0, 0), 4.0);
    EXPECT_EQ(x(1, 0), 4.0);
}

}  // namespace
}  // namespace vantrel::adjust
