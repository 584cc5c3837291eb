// Normal step of the CG step on the block fixture's model: the constraint
// vector c is set by the test, the Jacobian and the factorised AUG system
// are those of the start point.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interior/cg_vectors_util.h"
#include "interior/bar_block_fixture.h"
#include "interior/bar_normal.h"
#include "interior/linsys/aug_system.h"
#include "linalg/sparse_products.h"
#include "options/option_rows.h"

namespace {

using cg_test::norm;
using cg_test::Vec;

struct NormalBlock : bar_test::BarBlock {
  Vec v, vAux, wC1, wC2, wP1, wP2, wP3, cg1, cg2, cg3, wPC1, wPC2, wPC3, wPC4;
  double vSq = -1.0, pRedC = -1.0;
  int code = -1;

  NormalBlock() : BarBlock({{"algorithm", 2}}) {
    const int np = b().numPrimal, m = b().numCons;
    for (Vec* x : {&v, &vAux, &wP1, &wP2, &wP3, &cg1, &cg2, &cg3}) x->assign(np, 0.0);
    for (Vec* x : {&wC1, &wC2}) x->assign(m, 0.0);
    for (Vec* x : {&wPC1, &wPC2, &wPC3, &wPC4}) x->assign(np + m, 0.0);
    barrierAUGformAndFactor(zq);
  }
  ~NormalBlock() { barrierCgFree(zq); }

  void setC(const Vec& c) { std::copy(c.begin(), c.end(), b().cB); }
  // A generic constraint vector scaled to norm s.
  Vec genericC(double s) const {
    Vec c(b().numCons);
    for (int i = 0; i < b().numCons; ++i) c[i] = std::sin(1.0 + 1.7 * i);
    const double n = norm(c);
    for (double& x : c) x *= s / n;
    return c;
  }
  void restricted(int withRow = 0) {
    normalStepRestricted(zq, v.data(), &vSq, withRow ? nullptr : vAux.data(), &pRedC, wC1.data(), wC2.data(),
                         wP1.data(), wP2.data(), wP3.data(), cg1.data(), cg2.data(), cg3.data(), wPC1.data(),
                         wPC2.data(), wPC3.data(), wPC4.data(), &code, withRow);
  }
  void freeStep() {
    normalStepFree(zq, v.data(), &vSq, vAux.data(), &pRedC, wC1.data(), wP1.data(), wP2.data(), wP3.data(),
                   cg1.data(), cg2.data(), cg3.data(), wPC1.data(), wPC2.data(), wPC3.data(), wPC4.data(), &code);
  }
  // ||c + A x||.
  double linRes(const Vec& x) const {
    Vec r(b().numCons);
    multiplyAv(zq, 0, b().numPrimal, b().numCons, b().jacNnz, b().jacValB, b().jacRowB, b().jacColB, x.data(),
               r.data());
    for (int i = 0; i < b().numCons; ++i) r[i] += b().cB[i];
    return norm(r);
  }
  double minSlack(const Vec& x) const {
    double lo = 1e300;
    for (int i = b().numPrimal - b().numSlacks; i < b().numPrimal; ++i) lo = std::min(lo, x[i]);
    return lo;
  }
};

// The outcome of both variants by the size of c against the radius.
TEST(NormalStep, OutcomeByConstraintsAndRadius) {
  // Norms of the Cauchy and Newton steps of the generic c of norm 1e-3.
  double pn = 0.0, nn = 0.0;
  {
    NormalBlock t;
    t.setC(t.genericC(1e-3));
    t.b().trRadius = 1e3;
    t.restricted();
    ASSERT_EQ(t.code, kNormalNewton);
    pn = norm(t.cg2);
    nn = norm(t.cg1);
    ASSERT_LT(pn, nn);
  }
  struct Case {
    const char* name;
    double cNorm, radius;
    bool freeVariant;
    int code;
    double vNorm;  // < 0: not checked
  };
  const double between = 0.5 * (pn + nn) / 0.8;
  const std::vector<Case> cases = {
      {"c = 0", 0.0, 1.0, false, kNormalZeroDir, 0.0},
      {"c = 0, free", 0.0, 1.0, true, kNormalZeroDir, 0.0},
      {"Newton step inside 0.8 Delta", 1e-3, 1e3, false, kNormalNewton, nn},
      {"Newton step inside 0.8 Delta, free", 1e-3, 1e3, true, kNormalNewton, nn},
      {"Newton step beyond the radius, no slack cut", 1e-3, between, false, kNormalDogleg, 0.8 * between},
      {"free dogleg on the radius", 1e-3, between, true, kNormalDogleg, 0.8 * between},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NormalBlock t;
    t.setC(t.genericC(c.cNorm));
    t.b().trRadius = c.radius;
    if (c.freeVariant)
      t.freeStep();
    else
      t.restricted();
    EXPECT_EQ(t.code, c.code);
    EXPECT_NEAR(norm(t.v), c.vNorm, 1e-9 * std::max(1.0, c.vNorm));
    EXPECT_NEAR(t.vSq, norm(t.v) * norm(t.v), 1e-15);
    const double res = t.linRes(t.v);
    EXPECT_NEAR(t.pRedC, c.cNorm - res, 1e-12);
    EXPECT_NEAR(t.b().cgx.linResNorm, c.cNorm > 0.0 ? res : 0.0, 1e-12);
    if (c.cNorm == 0.0) {
      EXPECT_EQ(t.pRedC, 0.0);
    }
    if (c.code == kNormalNewton) {
      EXPECT_LT(res, 1e-6 * c.cNorm);
    }
    if (c.code == kNormalDogleg) {
      EXPECT_GT(t.pRedC, 0.0);
    }
  }
}

// Slack components of a restricted step stay above -tau/2 unless the step
// is the slack-cut Cauchy step; large violations with a large radius.
TEST(NormalStep, RestrictedStepKeepsSlacksAboveHalfTau) {
  for (double s : {0.5, 5.0, 50.0}) {
    SCOPED_TRACE(s);
    NormalBlock t;
    t.setC(t.genericC(s));
    t.b().trRadius = 1e3;
    t.restricted();
    EXPECT_GT(t.pRedC, 0.0);
    if (t.code != kNormalCauchyCut) {
      EXPECT_GE(t.minSlack(t.v), -0.5 * t.b().fracToBoundary - 1e-12);
    }
  }
}

// After a rejected try of the same iterate the stored Newton step is taken
// as it is (here a marked one), not recomputed.
TEST(NormalStep, RejectedTryReusesTheNewtonStep) {
  NormalBlock t;
  t.setC(t.genericC(1e-3));
  t.b().trRadius = 1e3;
  t.restricted();
  ASSERT_EQ(t.code, kNormalNewton);
  const Vec fresh = t.v;
  EXPECT_EQ(t.vAux, fresh);
  Vec marked = fresh;
  for (double& x : marked) x *= 0.5;
  t.vAux = marked;
  t.b().rejectedThisIter = 1;
  t.b().rejectCount = 1;
  t.restricted();
  EXPECT_EQ(t.code, kNormalNewton);
  EXPECT_EQ(t.v, marked);
  t.b().rejectedThisIter = 0;
  t.restricted();
  for (size_t j = 0; j < fresh.size(); ++j) EXPECT_NEAR(t.v[j], fresh[j], 1e-15);
}

// The complementarity call keeps its Newton step in a vector of its own:
// a second try of the iterate, after the shared work vector was
// overwritten in between, gives the same linearised residual.
TEST(NormalStep, ComplementarityTryKeepsItsOwnNewtonStep) {
  NormalBlock t;
  ZqBarrier& b = t.b();
  Vec a(b.numPrimal, 0.0);
  a[0] = 1.0;
  a[1] = -0.5;
  b.mpecSwitchWork = a.data();
  b.evalx.mpecCompl = 2e-3;
  t.setC(t.genericC(1e-3));
  b.trRadius = 1e3;
  t.restricted(1);
  const double first = b.cgx.mpecLinResNorm;
  EXPECT_NEAR(b.cgx.mpecResNorm, std::sqrt(1e-6 + 4e-6), 1e-15);
  EXPECT_LT(first, 1e-6);
  std::fill(t.cg1.begin(), t.cg1.end(), 7.0);  // the tangential step's use of the vector
  b.rejectedThisIter = 1;
  b.rejectCount = 1;
  t.restricted(1);
  EXPECT_NEAR(b.cgx.mpecLinResNorm, first, 1e-15);
  b.mpecSwitchWork = nullptr;
}

// A free step whose slack components fall below -tau shrinks as a whole.
TEST(NormalStep, FreeStepTruncation) {
  NormalBlock t;
  ZqBarrier& b = t.b();
  const int np = b.numPrimal;
  t.setC(t.genericC(1.0));
  Vec v(np), u(np), dx(np);
  for (int j = 0; j < np; ++j) {
    v[j] = 0.01 * (j + 1);
    u[j] = -0.02 * (j % 3);
    dx[j] = v[j] + u[j];
  }
  double len = 0.0, vSq = 0.0, pRedC = 0.0;
  // No component below -tau: nothing changes.
  const Vec v0 = v, dx0 = dx;
  normalStepFreeTruncate(t.zq, &len, dx.data(), v.data(), u.data(), &vSq, &pRedC, t.wC1.data());
  EXPECT_EQ(len, 1.0);
  EXPECT_EQ(v, v0);
  // One slack component at -4 tau: every vector shrinks to a quarter.
  const int k = b.numBarVars + 1;
  const double tau = b.fracToBoundary;
  u[k] = -4.0 * tau - v[k];
  dx[k] = -4.0 * tau;
  const Vec u1 = u, dx1 = dx;
  normalStepFreeTruncate(t.zq, &len, dx.data(), v.data(), u.data(), &vSq, &pRedC, t.wC1.data());
  EXPECT_DOUBLE_EQ(len, 0.25);
  for (int j = 0; j < np; ++j) {
    EXPECT_DOUBLE_EQ(v[j], 0.25 * v0[j]);
    EXPECT_DOUBLE_EQ(u[j], 0.25 * u1[j]);
    EXPECT_DOUBLE_EQ(dx[j], 0.25 * dx1[j]);
  }
  EXPECT_NEAR(vSq, norm(v) * norm(v), 1e-15);
  EXPECT_NEAR(pRedC, 1.0 - t.linRes(v), 1e-12);
}

}  // namespace

namespace {

// An iterate that must stay feasible with a violated equality row: the
// Cauchy step leaves the inequality and bound rows unchanged to first
// order, and the step reduces the linearised violation.
TEST(NormalStep, ProtectedCauchyStepKeepsInequalityRows) {
  NormalBlock t;
  ZqBarrier& b = t.b();
  b.stayFeasible = 1;
  b.inFeasibleMode = 1;
  Vec c(b.numCons, 0.0);
  c[0] = 1e-2;  // only the equality row is violated
  t.setC(c);
  b.trRadius = 1e3;
  t.restricted();
  EXPECT_GT(t.pRedC, 0.0);
  const Vec p = t.cg2;  // the Cauchy step
  ASSERT_GT(norm(p), 0.0);
  Vec ap(b.numCons);
  multiplyAv(t.zq, 0, b.numPrimal, b.numCons, b.jacNnz, b.jacValB, b.jacRowB, b.jacColB, p.data(), ap.data());
  const double scale = norm(ap);
  for (int i = b.numEqRows; i < b.numRows; ++i) EXPECT_NEAR(ap[i], 0.0, 1e-8 * scale) << "inequality row " << i;
  for (int i = b.numRows + b.numFixRows; i < b.numCons; ++i) EXPECT_NEAR(ap[i], 0.0, 1e-8 * scale) << "bound row " << i;
  EXPECT_GT(std::fabs(ap[0]), 1e-3 * scale) << "the equality row moves";
}

}  // namespace
