// Projected-CG preconditioner: the incomplete factor of H + A_I' D A_I and
// the dense equality correction.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bench/barrier_fixture.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/newton_cases_util.h"
#include "interior/linsys/precond.h"
#include "linalg/icfs.h"

using namespace newton;

namespace {

void setUp(ZQ_context* zq) {
  zq->opt.cg_precond = 1;
  zq->opt.cg_pmem = 10;
  zq->eff.algorithm = 1;
}

// B = H + sum over inequality and bound rows of (lambda / s) a a', dense.
std::vector<double> denseB(const ZQ_context* zq) {
  const ZqBarrier& B = *zq->bar;
  const int nx = B.numBarVars;
  std::vector<double> M(size_t(nx) * size_t(nx), 0.0);
  for (int64_t e = 0; e < B.hessNnzB; ++e) {
    M[size_t(B.hessRowB[e]) + size_t(B.hessColB[e]) * size_t(nx)] += B.hessValB[e];
    if (B.hessRowB[e] != B.hessColB[e])
      M[size_t(B.hessColB[e]) + size_t(B.hessRowB[e]) * size_t(nx)] += B.hessValB[e];
  }
  const int ineqEnd = B.numEqRows + B.numIneqRows, bndBegin = B.numCons - B.numBndRows;
  std::vector<std::vector<std::pair<int, double>>> rows(size_t(B.numCons));
  for (int64_t e = 0; e < B.jacNnz; ++e)
    if (B.jacColB[e] < nx) rows[size_t(B.jacRowB[e])].push_back({B.jacColB[e], B.jacValB[e]});
  for (int r = B.numEqRows; r < B.numCons; ++r) {
    if (r >= ineqEnd && r < bndBegin) continue;
    const int t = r < ineqEnd ? r - B.numEqRows : B.numIneqRows + (r - bndBegin);
    const double d = B.lambdaB[r] / B.xB[barrierSlackPos(&B, t)];
    for (const auto& [i, a] : rows[size_t(r)])
      for (const auto& [j, c] : rows[size_t(r)]) M[size_t(i) + size_t(j) * size_t(nx)] += d * a * c;
  }
  return M;
}

// (L L')^-1 y with the incomplete factor.
std::vector<double> applyInverse(ZqPrecond& p, int nx, std::vector<double> y) {
  const int one = 1, two = 2;
  dstrsol_(&nx, p.lVal, p.lDiag, p.lColStart, p.lRow, y.data(), &one);
  dstrsol_(&nx, p.lVal, p.lDiag, p.lColStart, p.lRow, y.data(), &two);
  return y;
}

Qp withoutEqualities() {
  Qp p = smallQp();
  p.rlo[0] = -kInf;  // rows 0 and 1 become inequalities
  p.rlo[1] = -kInf;
  return p;
}

}  // namespace

TEST(Precond, IncompleteFactorOfTheBarrierBlockWithoutEqualities) {
  BarrierHost h;
  Build bld;
  const Qp p = withoutEqualities();
  bld.fill(h.zq, p, 0.1);
  setUp(h.zq);
  zqlMallocForPrecond(h.zq);
  ASSERT_EQ(precondInitialize(h.zq), 0);
  formAndFactorPrecond(h.zq);
  ZqPrecond& pc = h.zq->bar->precond;
  EXPECT_EQ(pc.hasEq, 0);
  EXPECT_EQ(pc.W, nullptr);
  EXPECT_EQ(pc.formed, 1);
  EXPECT_EQ(pc.alpha, 0.0);
  // With room for every fill-in and no shift the factor is exact.
  const int nx = h.zq->bar->numBarVars;
  const std::vector<double> M = denseB(h.zq);
  std::vector<double> v(static_cast<size_t>(nx)), y(static_cast<size_t>(nx), 0.0);
  for (int i = 0; i < nx; ++i) v[size_t(i)] = 1.0 + 0.3 * i;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < nx; ++j) y[size_t(i)] += M[size_t(i) + size_t(j) * size_t(nx)] * v[size_t(j)];
  EXPECT_LT(relDiff(v, applyInverse(pc, nx, y).data()), 1e-10);
}

TEST(Precond, EqualityCorrectionWithRelaxedColumnsAndRankDeficiency) {
  BarrierHost h;
  Build bld;
  Qp p = smallQp();
  // A third equality row repeating the first: G is singular.
  p.m = 6;
  p.rlo.push_back(1.0);
  p.rup.push_back(1.0);
  for (int k : {0, 1, 2}) {
    p.ar.push_back(5);
    p.ac.push_back(p.ac[size_t(k)]);
    p.av.push_back(p.av[size_t(k)]);
  }
  // The last variable stands for a relaxation variable (column >= n) and
  // enters the second equality row.
  p.ar.push_back(1);
  p.ac.push_back(5);
  p.av.push_back(0.5);
  bld.fill(h.zq, p, 0.1);
  h.zq->pre_n = 5;
  setUp(h.zq);
  zqlMallocForPrecond(h.zq);
  ASSERT_EQ(precondInitialize(h.zq), 0);
  formAndFactorPrecond(h.zq);
  ZqPrecond& pc = h.zq->bar->precond;
  ASSERT_EQ(pc.hasEq, 1);
  const int nx = h.zq->bar->numBarVars, mq = pc.mq;
  ASSERT_EQ(mq, 3);
  EXPECT_EQ(pc.nW, nx);
  EXPECT_EQ(pc.rank, 2);
  // G = A_E (L L')^-1 A_E', the relaxed column included.
  std::vector<std::vector<double>> ae(size_t(mq), std::vector<double>(size_t(nx), 0.0));
  for (int64_t e = 0; e < pc.nnzE; ++e) ae[size_t(pc.rowE[e])][size_t(pc.colE[e])] += pc.valE[e];
  // z of minimum norm with G z = G z0: the duplicated rows get equal parts.
  std::vector<double> z0 = {1.0, -2.0, 0.5}, g(size_t(mq), 0.0);
  std::vector<std::vector<double>> inv(static_cast<size_t>(mq));
  for (int i = 0; i < mq; ++i) inv[size_t(i)] = applyInverse(pc, nx, ae[size_t(i)]);
  auto G = [&](int i, int j) {
    double s = 0.0;
    for (int k = 0; k < nx; ++k) s += ae[size_t(i)][size_t(k)] * inv[size_t(j)][size_t(k)];
    return s;
  };
  for (int i = 0; i < mq; ++i)
    for (int j = 0; j < mq; ++j) g[size_t(i)] += G(i, j) * z0[size_t(j)];
  std::vector<double> z = g;
  barrierAWsolveQR(h.zq, z.data());
  for (int i = 0; i < mq; ++i) {
    double r = g[size_t(i)];
    for (int j = 0; j < mq; ++j) r -= G(i, j) * z[size_t(j)];
    EXPECT_NEAR(r, 0.0, 1e-10);
  }
  EXPECT_NEAR(z[0], z[2], 1e-10);
  EXPECT_NEAR(z[0] + z[2], z0[0] + z0[2], 1e-10);
}
