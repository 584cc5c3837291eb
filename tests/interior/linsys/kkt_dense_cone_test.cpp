// The dense null-space path with the reduced Hessian, and the KKT system
// with a second-order cone block (packed and expanded) against the
// unreduced Newton system.
#include <gtest/gtest.h>

#include <vector>

#include "bench/barrier_fixture.h"
#include "interior/cone_algebra.h"
#include "interior/linsys/aug_system.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/linsys/newton_cases_util.h"
#include "linalg/jacobian_qr.h"

using namespace newton;

// The test prepares by hand what the dense path needs: a QR of J', the two halves of Q, and the
// factorised reduced Hessian. barrierKKTsolve then finds the step from these alone, with no
// barrierKKTform or barrierKKTfactor call before it, and the step must match the unreduced Newton
// system.
TEST(DensePath, NullSpaceStepMatchesNewtonSystem) {
  BarrierHost h;
  Build bld;
  bld.fill(h.zq, smallQp(), 0.1);
  ZqBarrier& B = *h.zq->bar;
  h.zq->eff.linsolver = kSolverDense;
  h.zq->tail.linsys_solver[0] = h.zq->tail.linsys_solver[1] = kSolverDense;
  const int np = B.numPrimal, m = B.numCons;
  // QR with column pivoting of J' (one row per primal unknown).
  std::vector<double> a(size_t(np) * size_t(m), 0.0), q(size_t(np) * size_t(np));
  // J' is stored by columns with np rows, so row r, column c of J lands at c + r * np; row 2,
  // column 1 goes to 1 + 2 * np. Adding instead of assigning sums repeated triplets.
  for (int64_t e = 0; e < B.jacNnz; ++e) a[size_t(B.jacColB[e]) + size_t(B.jacRowB[e]) * size_t(np)] += B.jacValB[e];
  std::vector<int> jpvt(static_cast<size_t>(m)), inv(static_cast<size_t>(m));
  std::vector<double> tau(size_t(std::min(np, m))), work(size_t(66 * np + 64));
  int rank = 0;
  ASSERT_EQ(QRfactor(h.zq, np, m, a.data(), q.data(), np, 1e-10, jpvt.data(), inv.data(), tau.data(), &rank,
                     work.data(), int(work.size())),
            0);
  // Full row rank makes the multipliers unique, without which the comparison of lam below would
  // mean nothing.
  ASSERT_EQ(rank, m);
  B.qrRange = q.data();
  // Q is np by np by columns: the first rank columns span the range of J' and the other np - rank
  // its null space, so the null basis starts rank * np doubles in.
  B.qrNull = q.data() + size_t(rank) * size_t(np);
  // QRfactor has overwritten a with R. These fields borrow the local vectors, which therefore have
  // to outlive the solve.
  B.qrR = a.data();
  B.qrPerm = jpvt.data();
  B.qrRank = rank;
  const int k = np - rank;
  formReducedHess(h.zq, B.qrNull, B.redHess);
  // The capacity counts the order k, not doubles; the copy below moves k * k of them.
  ASSERT_GE(B.redHessCap, k);
  // The factorisation works in place, so it gets the copy and redHess keeps the matrix itself.
  std::copy(B.redHess, B.redHess + size_t(k) * size_t(k), B.redHessWork);
  ASSERT_EQ(factorReducedHess(h.zq, k, B.redHessWork), 0);
  const std::vector<double> rhs = testRhs(h.zq);
  // The work vectors have one entry each because this path has no assembled KKT system whose order
  // they would have to match.
  std::vector<double> v = rhs, x(static_cast<size_t>(np)), lam(static_cast<size_t>(m)), w1(1), w2(1), w3(1);
  barrierKKTsolve(h.zq, nullptr, x.data(), lam.data(), v.data(), w1.data(), w2.data(), w3.data(), 0, 0);
  EXPECT_LT(relDiff(denseSolve(denseNewton(h.zq), rhs), v.data()), 1e-8);
  // The tail of v belongs to the symmetric system, whose dual unknown is minus the multiplier
  // step. Negation does not round, so exact equality holds.
  for (int i = 0; i < m; ++i) EXPECT_EQ(lam[size_t(i)], -v[size_t(np + i)]);
  // zql_free takes the address of a void pointer, hence the two copies; the fields themselves are
  // cleared afterwards so that B keeps no pointer to freed memory.
  void* p1 = B.redHess;
  void* p2 = B.redHessWork;
  zql_free(&p1);
  zql_free(&p2);
  B.redHess = B.redHessWork = nullptr;
}

TEST(DensePath, ReducedHessianFactorisation) {
  BarrierHost h;
  std::vector<double> M = {1.0, 2.0, 2.0, 1.0};  // indefinite
  std::vector<double> L = M;
  // The first pivot is 1 and the second 1 - 2 * 2 = -3, so the result 2 is the one-based position
  // of the pivot that fails.
  EXPECT_EQ(factorReducedHess(h.zq, 2, L.data()), 2);
  // The eigenvalues of M are 3 and -1. A diagonal shift of 2 moves them to 5 and 1, and the next
  // factorisation succeeds.
  updateReducedHess(h.zq, 2, M.data(), 2.0);
  L = M;
  EXPECT_EQ(factorReducedHess(h.zq, 2, L.data()), 0);
  // Order 0 succeeds without touching the matrix, so a null pointer is accepted; this is the case
  // of a null space of dimension 0.
  EXPECT_EQ(factorReducedHess(h.zq, 0, nullptr), 0);
}

namespace {

// Three variables, one equality row x0 + x1 + x2 = 1 and one cone of
// dimension 3: (x0 + 2, x1, x2) - y = 0 with y in the cone; Hessian
// diag(1, 2, 3). Primal: x, then y; rows: the equality, then the cone rows.
struct ConeProblem {
  std::vector<int> jr{0, 0, 0, 1, 2, 3, 1, 2, 3}, jc{0, 1, 2, 0, 1, 2, 3, 4, 5};
  std::vector<double> jv{1, 1, 1, 1, 1, 1, -1, -1, -1};
  std::vector<int> hr{0, 1, 2}, hc{0, 1, 2};
  std::vector<double> hv{1.0, 2.0, 3.0};
  // Both cone parts lie strictly inside the cone, as the scaling point requires: 2.3 exceeds the
  // norm of (0.4, -0.6), about 0.72, and 1.5 that of (-0.3, 0.8), about 0.85. The cone rows are
  // not satisfied, since x1 = 0.2 while its y is 0.4.
  std::vector<double> xB{0.3, 0.2, 0.5, 2.3, 0.4, -0.6}, lam{0.2, 1.5, -0.3, 0.8};
  std::vector<int> dims{3}, offsets{0, 3};
  std::vector<double> e{1, 0, 0}, sx = std::vector<double>(3), w = std::vector<double>(3),
                      sw = std::vector<double>(3), dw = std::vector<double>(1);

  // B and its cone data point into this struct's vectors, so the struct has to stay alive and its
  // vectors must not be resized while the context is in use.
  void wire(ZQ_context* zq, int expanded) {
    ZqBarrier& B = *zq->bar;
    B.numBarVars = 3;
    B.numEqRows = 1;
    B.numRows = 4;
    B.numCons = 4;
    B.numPrimal = 6;
    B.coneDim = 3;
    B.eqJacNnz = 3;
    B.jacNnz = int64_t(jr.size());
    B.jacRowB = jr.data();
    B.jacColB = jc.data();
    B.jacValB = jv.data();
    B.hessNnzB = 3;
    B.hessRowB = hr.data();
    B.hessColB = hc.data();
    B.hessValB = hv.data();
    B.xB = xB.data();
    B.lambdaB = lam.data();
    B.mu = 0.1;
    B.feasErr = B.optErr = 1.0;
    ZqConeData& c = B.cone;
    c.K = 1;
    c.N = 3;
    c.dims = dims.data();
    c.offsets = offsets.data();
    c.jordanE = e.data();
    // The cone vectors alias the iterate: y starts after the three x, and the cone multipliers
    // after the one equality multiplier.
    c.coneVars = xB.data() + 3;
    c.coneMults = lam.data() + 1;
    c.sqrtVars = sx.data();
    c.scalingPoint = w.data();
    c.sqrtScaling = sw.data();
    c.scalingDet = dw.data();
    c.expanded = expanded;
    zq->pre_n = 3;
    // This comes last because it reads the cone variables and multipliers wired above and fills
    // the scaling vectors from them.
    SOConeScalingPoint(zq);
  }
};

// The unreduced system with the cone block P(w)^-1 in the cone columns.
std::vector<double> denseConeNewton(ZQ_context* zq, bool aug) {
  const ZqBarrier& B = *zq->bar;
  const int n = B.numPrimal + B.numCons;
  std::vector<double> K(size_t(n) * size_t(n), 0.0);
  auto at = [&](int i, int j) -> double& { return K[size_t(i) + size_t(j) * size_t(n)]; };
  // With aug set, both the Hessian and the cone block are the identity; otherwise they are diag(1,
  // 2, 3) and the scaled cone block.
  for (int i = 0; i < 3; ++i) at(i, i) = aug ? 1.0 : B.hessValB[i];
  for (int j = 0; j < 3; ++j) {
    std::vector<double> u(3, 0.0), col(3);
    // Applying the operator to the j-th unit vector yields column j of its matrix.
    u[size_t(j)] = 1.0;
    if (aug)
      col = u;
    else
      SOConeMultiplyToP2(zq, u.data(), col.data());
    for (int i = 0; i < 3; ++i) at(3 + i, 3 + j) = col[size_t(i)];
  }
  for (int64_t e = 0; e < B.jacNnz; ++e) {
    at(B.numPrimal + B.jacRowB[e], B.jacColB[e]) += B.jacValB[e];
    at(B.jacColB[e], B.numPrimal + B.jacRowB[e]) += B.jacValB[e];
  }
  return K;
}

}  // namespace

TEST(KktCones, PackedAndExpandedBlocksMatchNewtonSystem) {
  for (int expanded : {0, 1}) {
    for (int code : {kSolverMa27, kSolverMa57, kSolverPardiso}) {
      BarrierHost h;
      ConeProblem cp;
      cp.wire(h.zq, expanded);
      setupKkt(h.zq, code, kFormSlacks);
      ZqBarrier& B = *h.zq->bar;
      // The cone variables y are eliminated, which leaves 3 + 4 = 7 unknowns; the expanded block
      // brings its own two and makes 9.
      EXPECT_EQ(B.kkt.n, 3 + 4 + 2 * expanded);
      barrierKKTform(h.zq, 1);
      barrierKKTfactor(h.zq, barrierKKTexpectedNeg(h.zq));
      // The expanded block's two extra unknowns add one negative and one
      // positive eigenvalue: m + K negative in all, within the limit m + 2K.
      EXPECT_EQ(barrierKKTexpectedNeg(h.zq), 4 + 2 * expanded);
      EXPECT_EQ(B.negPivots, 4 + expanded) << expanded << " " << code;
      const std::vector<double> rhs = testRhs(h.zq);
      std::vector<double> v = rhs, x(6), lam(4), q(static_cast<size_t>(B.kkt.n)), b(static_cast<size_t>(B.kkt.n)), w(static_cast<size_t>(B.kkt.n));
      // v goes in as the right-hand side and comes back as the full step of 10 entries, the
      // eliminated y included, which is why it is compared with the unreduced solution.
      barrierKKTsolve(h.zq, nullptr, x.data(), lam.data(), v.data(), q.data(), b.data(), w.data(), 0, 0);
      EXPECT_LT(relDiff(denseSolve(denseConeNewton(h.zq, false), rhs), v.data()), 1e-8)
          << expanded << " " << code;
    }
  }
}

TEST(KktCones, AugInSharedStorageKeepsTheScalingPoint) {
  BarrierHost h;
  ConeProblem cp;
  cp.wire(h.zq, 0);
  setupKkt(h.zq, kSolverMa57, kFormSlacks, true);
  // Copies are taken before the assembly, since the augmented matrix needs an identity cone block
  // and forming it must leave the real scaling as it was.
  const std::vector<double> w = cp.w, dw = cp.dw;
  ZqBarrier& B = *h.zq->bar;
  B.kkt.holdsAug = 1;
  barrierKKTform(h.zq, 1);
  // No matrix of order n has n + 1 negative eigenvalues, so this limit turns the inertia check
  // off.
  barrierKKTfactor(h.zq, B.kkt.n + 1);
  EXPECT_EQ(cp.w, w);
  EXPECT_EQ(cp.dw, dw);
  const std::vector<double> rhs = testRhs(h.zq);
  std::vector<double> x(6), y(4), work(10), w1(10), w2(10), w3(10);
  barrierAUGsolve(h.zq, x.data(), y.data(), rhs.data(), rhs.data() + 6, work.data(), w1.data(), w2.data(),
                  w3.data(), 0);
  const std::vector<double> ref = denseSolve(denseConeNewton(h.zq, true), rhs);
  std::vector<double> got(x);
  got.insert(got.end(), y.begin(), y.end());
  EXPECT_LT(relDiff(ref, got.data()), 1e-8);
  // The KKT system still assembles with the true scaling point afterwards.
  B.kkt.holdsAug = 0;
  // The shared storage still holds the augmented matrix and its factors, so the KKT system has to
  // be assembled and factorised again before its solve.
  barrierKKTform(h.zq, 1);
  barrierKKTfactor(h.zq, barrierKKTexpectedNeg(h.zq));
  std::vector<double> v = rhs, lam(4), q(static_cast<size_t>(B.kkt.n)), b(static_cast<size_t>(B.kkt.n)), ww(static_cast<size_t>(B.kkt.n));
  barrierKKTsolve(h.zq, nullptr, x.data(), lam.data(), v.data(), q.data(), b.data(), ww.data(), 0, 0);
  EXPECT_LT(relDiff(denseSolve(denseConeNewton(h.zq, false), rhs), v.data()), 1e-8);
}
