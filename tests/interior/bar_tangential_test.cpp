// Tangential step on the block fixture's model at its start point, and the
// trust-radius updates.
#include <gtest/gtest.h>

#include <string>

#include <cmath>
#include <vector>

#include "interior/cg_vectors_util.h"
#include "interior/bar_block_fixture.h"
#include "interior/bar_eval_h.h"
#include "interior/bar_normal.h"
#include "interior/bar_tangential.h"
#include "interior/linsys/aug_system.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/linsys/precond.h"
#include "interior/projected_cg.h"
#include "linalg/sparse_products.h"

namespace {

using cg_test::norm;
using cg_test::Vec;

// The CG vectors the pass has not allocated are lent by the test.
struct TangentialBlock : bar_test::BarBlock {
  Vec u, v, gm, c4, tw, hdx;
  std::vector<Vec> work;

  TangentialBlock() : BarBlock({{"algorithm", 1}}) {
    ZqBarrier& B = b();
    const int np = B.numPrimal, m = B.numCons;
    for (Vec* x : {&u, &v, &gm, &c4, &tw, &hdx}) x->assign(np, 0.0);
    B.uTangential = u.data();
    B.vNormal = v.data();
    B.gradModel = gm.data();
    B.cgWork4 = c4.data();
    B.tangWork = tw.data();
    // wP1 wP2 wP4..wP7, wC1..wC4, wPC1..wPC4.
    for (int k = 0; k < 6; ++k) work.emplace_back(np, 0.0);
    for (int k = 0; k < 4; ++k) work.emplace_back(m, 0.0);
    for (int k = 0; k < 4; ++k) work.emplace_back(np + m, 0.0);
    for (int j = 0; j < np; ++j) gm[j] = std::cos(0.3 + j) * (1.0 + 0.1 * j);
    B.trRadius = 1.0;
    barrierAUGformAndFactor(zq);
  }
  ~TangentialBlock() {
    ZqBarrier& B = b();
    B.uTangential = B.vNormal = B.gradModel = B.cgWork4 = B.tangWork = nullptr;
    barrierCgFree(zq);
  }
  int step() {
    auto w = [&](int k) { return work[k].data(); };
    return tangentialStep(zq, hdx.data(), w(0), w(1), w(2), w(3), w(4), w(5), w(6), w(7), w(8), w(9), w(10), w(11),
                          w(12), w(13));
  }
  Vec times(const Vec& x) const {
    Vec r(b().numCons);
    multiplyAv(zq, 0, b().numPrimal, b().numCons, b().jacNnz, b().jacValB, b().jacRowB, b().jacColB, x.data(),
               r.data());
    return r;
  }
  double model(const Vec& x) {
    Vec hx(x.size());
    EXPECT_EQ(barrierComputeHv(zq, b().xB, b().lambdaB, x.data(), hx.data()), 0);
    double s = 0.0;
    for (size_t j = 0; j < x.size(); ++j) s += gm[j] * x[j] + 0.5 * x[j] * hx[j];
    return s;
  }
};

// Ordinary mode: u lies in the null space of A, inside the tangential
// radius, lowers the model and keeps v + u above -tau on the slacks.
TEST(TangentialStep, OrdinaryModeStaysInTheNullSpaceAndTheRadius) {
  struct Case {
    const char* name;
    double radius, vNormalSq;
    double vSlack;  // every slack entry of the normal step
  };
  const std::vector<Case> cases = {
      {"large radius", 100.0, 0.0, 0.0},
      {"small radius", 0.05, 0.0, 0.0},
      {"normal step uses part of the radius", 1.0, 0.64, 0.0},
      {"normal step longer than the radius", 1.0, 2.0, 0.0},
      {"normal step near the slack bound", 100.0, 0.0, -0.45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TangentialBlock t;
    ZqBarrier& b = t.b();
    b.trRadius = c.radius;
    b.cgx.vNormalSq = c.vNormalSq;
    for (int i = b.numPrimal - b.numSlacks; i < b.numPrimal; ++i) t.v[i] = c.vSlack;
    ASSERT_EQ(t.step(), 0);
    const double dt2 = std::max(0.0, c.radius * c.radius - c.vNormalSq);
    EXPECT_DOUBLE_EQ(b.cgx.tangRadius2, dt2);
    EXPECT_LE(norm(t.u), std::sqrt(dt2) + 1e-10);
    EXPECT_LT(norm(t.times(t.u)), 1e-8 * std::max(1.0, norm(t.u)));
    EXPECT_GE(b.cgIters, dt2 > 0.0 ? 1 : 0);
    if (dt2 > 0.0) {
      EXPECT_LT(t.model(t.u), 0.0);
    } else {
      EXPECT_EQ(norm(t.u), 0.0);
    }
    for (int i = b.numPrimal - b.numSlacks; i < b.numPrimal; ++i) EXPECT_GE(t.v[i] + t.u[i], -b.fracToBoundary - 1e-12);
  }
}

// KKT mode whose step raises ||c + A dx|| above ||c|| falls back to the
// ordinary projected CG and makes no multiplier step.
TEST(TangentialStep, KktModeFallsBackWhenTheConstraintsGetWorse) {
  Vec ordinary;
  {
    TangentialBlock t;
    t.b().trRadius = 0.5;
    t.v[0] = 0.1;
    t.b().cgx.vNormalSq = 0.01;
    ASSERT_EQ(t.step(), 0);
    ordinary = t.u;
  }
  TangentialBlock t;
  ZqBarrier& b = t.b();
  b.trRadius = 0.5;
  t.v[0] = 0.1;  // A v != 0 = c
  b.cgx.vNormalSq = 0.01;
  ASSERT_EQ(barrierComputeH(t.zq, ZQ_EVALH, b.xB, b.lambdaB), 0);
  barrierKKTform(t.zq, 1);
  barrierKKTfactor(t.zq, b.kkt.n + 1);
  b.factored = 1;
  b.kkt.regKKT = 1e-8;
  b.useDLambda = 1;
  b.cNorm = 0.0;  // any residual of c + A dx is worse
  std::fill(b.dLambda, b.dLambda + b.numCons, 3.0);
  ASSERT_EQ(t.step(), 0);
  EXPECT_EQ(b.useDLambda, 0);
  EXPECT_EQ(b.useDLambda2, 0);
  EXPECT_LT(b.cgx.pRedC, 0.0);
  for (int i = 0; i < b.numCons; ++i) EXPECT_EQ(b.dLambda[i], 0.0) << i;
  for (size_t j = 0; j < ordinary.size(); ++j) EXPECT_NEAR(t.u[j], ordinary[j], 1e-12) << j;
}

// KKT mode that keeps the constraints: the KKT step is kept in tangWork,
// cut back onto the tangential radius along the segment from the first CG
// iterate, the multiplier step stays inside the fraction to the boundary;
// a reused normal step reuses the kept KKT step.
TEST(TangentialStep, KktModeStepAndMultiplierCut) {
  TangentialBlock t;
  ZqBarrier& b = t.b();
  b.trRadius = 0.5;
  ASSERT_EQ(barrierComputeH(t.zq, ZQ_EVALH, b.xB, b.lambdaB), 0);
  barrierKKTform(t.zq, 1);
  barrierKKTfactor(t.zq, b.kkt.n + 1);
  b.factored = 1;
  b.useDLambda = 1;
  b.kkt.regKKT = 0.0;  // no constraint check
  ASSERT_EQ(t.step(), 0);
  EXPECT_EQ(b.useDLambda2, 1);
  EXPECT_GT(norm(t.tw), 0.5) << "the KKT step is longer than the radius";
  EXPECT_NEAR(norm(t.u), 0.5, 1e-9) << "cut back onto the radius";
  const double tau = b.fracToBoundary;
  for (int i = b.numPrimal - b.numSlacks; i < b.numPrimal; ++i) EXPECT_GE(t.v[i] + t.u[i], -tau - 1e-12) << i;
  for (int i = b.numEqRows; i < b.numEqRows + std::min(b.numIneqRows, b.numSlacks); ++i)
    EXPECT_GE(b.lambdaB[i] + b.dLambda[i], (1.0 - tau) * b.lambdaB[i] - 1e-12) << i;
  const Vec first = t.u, kept = t.tw;
  std::fill(t.u.begin(), t.u.end(), 0.0);
  b.reuseNormal = 1;
  ASSERT_EQ(t.step(), 0);
  EXPECT_EQ(t.tw, kept);
  EXPECT_EQ(t.u, first);
}

TEST(TrustRegion, UpdateAfterAcceptedAndRejectedSteps) {
  struct Accept {
    double radius, s, ratio;
    int direct;
    double expected;
  };
  const std::vector<Accept> accepts = {
      {1.0, 0.5, 0.9, 0, 3.5},    // 7 s
      {1.0, 0.5, 0.95, 0, 3.5},
      {1.0, 0.6, 0.3, 0, 1.2},    // 2 s
      {1.0, 0.4, 0.3, 0, 1.0},    // max(Delta, 2 s)
      {1.0, 0.1, 0.9, 0, 1.0},    // candidate not above Delta
      {1.0, 5.0, 0.29, 0, 1.0},   // below 0.3: no change
      {10.0, 0.01, 0.0, 1, 0.02}, // direct step: 2 s even when smaller
      {1.0, 1e308, 0.9, 0, 1.7976931348623157e308},
  };
  for (const Accept& a : accepts) {
    double r = a.radius;
    barrierUpdateTRaccept(nullptr, a.s, &a.ratio, &r, a.direct);
    EXPECT_DOUBLE_EQ(r, a.expected) << a.radius << " " << a.s << " " << a.ratio << " " << a.direct;
  }
  struct Reject {
    double prev, s;
    int kind, count;
    double expected;
  };
  const std::vector<Reject> rejects = {
      {1.0, 0.4, 1, 1, 0.2},  {0.3, 0.4, 3, 6, 0.15}, {1.0, 0.4, 1, 7, 0.1},
      {1.0, 0.4, 1, 8, 0.05}, {1.0, 0.4, 2, 8, 5.0},  // a direct step leaves it
  };
  for (const Reject& r : rejects) {
    double radius = 5.0;
    barrierUpdateTRreject(nullptr, r.prev, r.s, &radius, r.kind, r.count);
    EXPECT_DOUBLE_EQ(radius, r.expected) << r.kind << " " << r.count;
  }
}

}  // namespace

namespace {

// With cg_precond the projections are the incomplete-Cholesky
// preconditioner's: the step still keeps the equality rows.
TEST(TangentialStep, PreconditionedProjections) {
  TangentialBlock t;
  ZqBarrier& b = t.b();
  t.zq->opt.cg_precond = 1;
  ASSERT_EQ(barrierComputeH(t.zq, ZQ_EVALH, b.xB, b.lambdaB), 0);
  zqlMallocForPrecond(t.zq);
  ASSERT_EQ(precondInitialize(t.zq), 0);
  formAndFactorPrecond(t.zq);
  b.trRadius = 0.5;
  ASSERT_EQ(t.step(), 0);
  EXPECT_LE(norm(t.u), 0.5 + 1e-12);
  EXPECT_GE(b.cgIters, 1);
  // Equality, inequality and bound rows (the fixed-variable rows are not
  // among the preconditioner's rows).
  const Vec au = t.times(t.u);
  for (int i = 0; i < b.numCons; ++i) {
    if (i >= b.numRows && i < b.numRows + b.numFixRows) continue;
    EXPECT_NEAR(au[i], 0.0, 1e-12) << i;
  }
}

}  // namespace

namespace {

// The time limit inside the projected CG ends the pass with the time-limit
// code of the point's feasibility.
// The projected CG's failure ends the step in both modes: the KKT mode
// tests its result as the ordinary mode does.
TEST(TangentialStep, TimeLimitEndsThePass) {
  for (int kkt : {0, 1})
  for (int feasible : {0, 1}) {
    SCOPED_TRACE(std::to_string(kkt) + " " + std::to_string(feasible));
    TangentialBlock t;
    ZqBarrier& b = t.b();
    ASSERT_EQ(barrierComputeH(t.zq, ZQ_EVALH, b.xB, b.lambdaB), 0);
    if (kkt) {
      barrierKKTform(t.zq, 1);
      barrierKKTfactor(t.zq, b.kkt.n + 1);
      b.factored = 1;
      b.useDLambda = 1;
    }
    b.trRadius = 1e3;
    t.zq->opt.cg_stoptol = 1e-14;
    t.zq->opt.maxtimecpu = 0.0;
    b.loopx.feasiblePoint = feasible;
    t.zq->return_code = 0;
    EXPECT_EQ(t.step(), 1);
    EXPECT_EQ(b.cgx.cgStatus, kPcgTimeLimit);
    EXPECT_EQ(b.cgIters, 1);
    EXPECT_EQ(t.zq->return_code, feasible ? ZQ_RC_TIME_LIMIT_FEAS : ZQ_RC_TIME_LIMIT_INFEAS);
  }
}

}  // namespace
