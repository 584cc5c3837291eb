// The direct step and the fractions to the boundary on the block fixture:
// step lengths with their bound cap, the perturbations of the
// inertia-controlled factorisation, the Newton step against the Newton
// equations, and the corrector right-hand side and quality values by rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "interior/bar_block_fixture.h"
#include "interior/bar_direct.h"
#include "interior/bar_eval_h.h"
#include "interior/bar_mu_fixture.h"
#include "interior/bar_multipliers.h"
#include "interior/bar_steplength.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_newton.h"
#include "linalg/sparse_products.h"
#include "options/option_rows.h"

namespace {

using bar_test::BarBlock;
using bar_test::Model;
using std::vector;

constexpr int kMonotone = optWord("bar_murule", "monotone");
constexpr int kAdaptive = optWord("bar_murule", "adaptive");
constexpr int kProbing = optWord("bar_murule", "probing");
constexpr int kDampMpc = optWord("bar_murule", "dampmpc");
constexpr int kFullMpc = optWord("bar_murule", "fullmpc");
constexpr int kQuality = optWord("bar_murule", "quality");

struct LengthCase {
  const char* name;
  double slackD;          // step of slack 0 (relative)
  double lam, dLam;       // multiplier of slack 0's row and its step
  double tau;
  double xD;              // step of variable x0 (x0 = 1 within [0, 4])
  int guard;              // 0 none, 1 stay mode, 2 honour flag of x0
  double lowerBound;      // of x0
  double alphaP, alphaD, ratioP, ratioD;
  double capped;          // the block's stepLength and alphaMax afterwards
};

TEST(BarrierStepLengths, FractionsRatiosAndBoundCap) {
  const LengthCase cases[] = {
      {"nothing moves toward a boundary", 1.0, 1.0, 1.0, 0.995, 0.0, 0, 0.0, 1, 1, 1, 1, 1},
      {"slack step -2", -2.0, 1.0, 0.0, 0.995, 0.0, 0, 0.0, 0.4975, 1, 0.4975, 1, 1},
      {"slack step -0.5 keeps ratio 1", -0.5, 1.0, 0.0, 0.995, 0.0, 0, 0.0, 1, 1, 1, 1, 1},
      {"multiplier 2 with step -8", 0.0, 2.0, -8.0, 0.995, 0.0, 0, 0.0, 1, 0.24875, 1, 0.24875, 1},
      {"tau 1 lets the slack reach 0", -4.0, 1.0, 0.0, 1.0, 0.0, 0, 0.0, 0.25, 1, 0.25, 1, 1},
      {"stay mode caps the primal side", 0.0, 1.0, 0.0, 0.995, -2.0, 1, 0.0, 1, 1, 1, 1, 0.4975},
      {"honour flag caps the primal side", 0.0, 1.0, 0.0, 0.995, -2.0, 2, 0.0, 1, 1, 1, 1, 0.4975},
      {"no guard, no cap", 0.0, 1.0, 0.0, 0.995, -2.0, 0, 0.0, 1, 1, 1, 1, 1},
      {"bound beyond bndrange is ignored", 0.0, 1.0, 0.0, 0.995, -2.0, 1, -1e30, 1, 1, 1, 1, 1},
  };
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  ASSERT_GT(B.numSlacks, 0);
  const int np = B.numPrimal, nc = B.numCons, ns = B.numSlacks;
  const int pos = barrierSlackPos(&B, 0), row = barrierSlackRow(&B, 0);
  vector<int> honour(m.zq->pre_n, 0);
  int* const savedHonour = m.zq->drv.pre_honorbnds;
  m.zq->drv.pre_honorbnds = honour.data();
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    vector<double> x(B.xB, B.xB + np), dx(np, 0.0), lam(nc, 1.0), dl(nc, 0.0);
    x[0] = 1.0;
    dx[pos] = c.slackD;
    dx[0] = c.xD;
    lam[row] = c.lam;
    dl[row] = c.dLam;
    B.varLo[0] = c.lowerBound;
    B.stayFeasible = B.inFeasibleMode = c.guard == 1;
    honour[0] = c.guard == 2 ? 1 : 0;
    B.stepLength = B.dirx.alphaMax = B.dirx.alphaMaxDual = 1.0;
    vector<double> rP(ns, -1.0), rD(ns, -1.0);
    double a = 0, aP = 0, aD = 0;
    barrierStepLengths(m.zq, x.data(), dx.data(), lam.data(), dl.data(), &a, &aP, &aD, rP.data(), rD.data(), c.tau);
    EXPECT_DOUBLE_EQ(aP, c.alphaP);
    EXPECT_DOUBLE_EQ(aD, c.alphaD);
    EXPECT_DOUBLE_EQ(a, std::min(c.alphaP, c.alphaD));
    EXPECT_DOUBLE_EQ(rP[0], c.ratioP);
    EXPECT_DOUBLE_EQ(rD[0], c.ratioD);
    for (int t = 1; t < ns; ++t) EXPECT_EQ(rP[t] + rD[t], 2.0) << "slack " << t;
    EXPECT_DOUBLE_EQ(B.stepLength, c.capped);
    EXPECT_DOUBLE_EQ(B.dirx.alphaMax, c.capped);
    EXPECT_DOUBLE_EQ(B.dirx.alphaMaxDual, 1.0);
  }
  m.zq->drv.pre_honorbnds = savedHonour;
}

// The Hessian of the current iterate, so that the KKT matrix can be formed.
void hessianAtStart(BarBlock& m) {
  ASSERT_EQ(barrierComputeH(m.zq, ZQ_EVALH, m.b().xB, m.b().lambdaB), 0) << m.out;
}

struct InertiaCase {
  const char* name;
  int maxRefactor;
  double pertHLast;
  int convexQp;          // the model is marked a convex QP
  int iteration;
  double lastPert;       // pertH of the last try
  int perturbed;         // refactorisations beyond the first
  int refused;           // refused without a solve ("REJ_INERT")
};

// A Hessian far too negative for any perturbation of the sequence: every
// try keeps the wrong inertia, so the last try's value shows the sequence.
TEST(BarrierDirectStep, PerturbationSequenceOfARefusedFactorisation) {
  const InertiaCase cases[] = {
      {"from no perturbation: 0, 1e-4, 1e-2, 1", -1, 0.0, 0, 0, 1.0, 3, 1},
      {"from 1e-3: 0, 4e-4, 3.2e-3, 2.56e-2", -1, 1e-3, 0, 0, 2.56e-2, 3, 1},
      {"after a huge one a single try", -1, 1e7, 0, 0, 0.0, 0, 1},
      {"bar_maxrefactor 0: a single try", 0, 0.0, 0, 0, 0.0, 0, 1},
      {"bar_maxrefactor 1", 1, 0.0, 0, 0, 1e-4, 1, 1},
      {"convex QP: six tries, solved at iteration 0", -1, 0.0, 1, 0, 1e4, 5, 0},
      {"convex QP: refused at iteration 1", -1, 0.0, 1, 1, 1e4, 5, 1},
  };
  for (const InertiaCase& c : cases) {
    SCOPED_TRACE(c.name);
    BarBlock m({{"bar_murule", kMonotone},
                {"bar_initpt", optWord("bar_initpt", "central")},
                {"bar_maxrefactor", c.maxRefactor}});
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZqBarrier& B = m.b();
    hessianAtStart(m);
    for (int64_t e = 0; e < B.hessNnzB; ++e)
      if (B.hessRowB[e] == B.hessColB[e]) B.hessValB[e] = -1e12;
    m.zq->eff.bar_directinterval = 10;
    B.cgStepsInRow = 0;
    B.kktErr = 1.0;
    B.dirx.pertHLast = c.pertHLast;
    B.dirx.hessPerturbCount = 5;
    if (c.convexQp) {
      m.zq->pclass.is_qp = 1;
      m.zq->pclass.is_qcqp = 0;
      m.zq->pclass.isConvex = 1;
    }
    m.zq->num_iters = c.iteration;
    computeDirectStep(m.zq, 0);
    if (c.refused) {
      EXPECT_EQ(B.directStep, 0);
      EXPECT_STREQ(B.dirx.label, "REJ_INERT");
    } else {
      EXPECT_STRNE(B.dirx.label, "REJ_INERT");
    }
    EXPECT_EQ(B.convexInertiaFailed, c.convexQp);
    EXPECT_EQ(B.dirx.lastInertiaOK, 0);
    EXPECT_NEAR(B.dirx.pertHLast, c.lastPert, 1e-12 * std::max(1.0, c.lastPert));
    EXPECT_EQ(B.dirx.hessPerturbCount, 5 + c.perturbed);
  }
}

// A solve that had to replace non-finite entries gives the direct step up
// (the loop then falls back as for a non-finite step), and during the
// initial-point shift the start rule becomes nearbnd.
TEST(BarrierDirectStep, NonFiniteSolveGivesTheStepUp) {
  for (int shift : {0, 1}) {
    SCOPED_TRACE(shift);
    BarBlock m({{"bar_murule", kMonotone}, {"bar_initpt", optWord("bar_initpt", "central")}});
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZqBarrier& B = m.b();
    hessianAtStart(m);
    for (int64_t e = 0; e < B.hessNnzB; ++e) B.hessValB[e] = std::nan("");
    m.zq->pclass.is_lp = 1;  // the step is solved even when the inertia is wrong
    B.shiftInitPoint = shift;
    m.zq->eff.bar_initpt = shift ? optWord("bar_initpt", "convex") : optWord("bar_initpt", "central");
    computeDirectStep(m.zq, 0);
    EXPECT_GT(B.kktx.replaced, 0);
    EXPECT_EQ(B.directStep, 0);
    EXPECT_EQ(m.zq->eff.bar_initpt, shift ? optWord("bar_initpt", "nearbnd") : optWord("bar_initpt", "central"));
  }
}

// The retry after a refused corrector step reuses the factorisation and
// leaves mu and the perturbation alone: a plain Newton step for the current
// mu.
TEST(BarrierDirectStep, RetryReusesTheFactorisation) {
  BarBlock m({{"bar_murule", kDampMpc}, {"bar_initpt", optWord("bar_initpt", "central")}});
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  for (int t = 0; t < B.numSlacks; ++t)
    B.lambdaB[barrierSlackRow(&B, t)] = B.mu / B.xB[barrierSlackPos(&B, t)];
  hessianAtStart(m);
  m.zq->pclass.is_qcqp = 0;
  computeDirectStep(m.zq, 0);
  EXPECT_EQ(B.mpcActive, 1);
  const double mu = B.mu, pert = B.kkt.pertH, pertLast = B.dirx.pertHLast;
  const int64_t factorisations = B.kktx.factorisations;
  std::fill(B.dx, B.dx + B.numPrimal, 123.0);
  computeDirectStep(m.zq, 1);
  EXPECT_EQ(B.mpcActive, 0);
  EXPECT_EQ(B.mu, mu);
  EXPECT_EQ(B.kkt.pertH, pert);
  EXPECT_EQ(B.dirx.pertHLast, pertLast);
  EXPECT_EQ(B.kktx.factorisations, factorisations);
  ASSERT_EQ(B.directStep, 1) << B.dirx.label;
  vector<double> jdx(B.numCons, 0.0);
  multiplyAv(m.zq, 0, B.numPrimal, B.numCons, B.jacNnz, B.jacValB, B.jacRowB, B.jacColB, B.dx, jdx.data());
  for (int i = 0; i < B.numCons; ++i) EXPECT_NEAR(jdx[i], -B.dirx.alphaMax * B.cB[i], 1e-9) << "row " << i;
}

// Newton step of the bare model min x0^2 - 2 x0 + x1^2 from (3, 1): the full
// step (-2, -1) lands on the minimiser.
TEST(BarrierDirectStep, NewtonStepWithoutRows) {
  BarBlock m({{"bar_murule", kMonotone}}, Model::kBare);
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  hessianAtStart(m);
  computeDirectStep(m.zq, 0);
  EXPECT_EQ(B.directStep, 1);
  EXPECT_EQ(B.dirx.lastInertiaOK, 1);
  EXPECT_STREQ(B.dirx.label, "TRY_FULL ");
  EXPECT_DOUBLE_EQ(B.stepLength, 1.0);
  EXPECT_NEAR(B.dx[0], -2.0, 1e-12);
  EXPECT_NEAR(B.dx[1], -1.0, 1e-12);
}

// On the small model the step solves the Newton equations: J dx = -c over
// every row (slack columns included), also with correctors, and for a plain
// Newton step, over the primal unknowns, W dx - J^T dlambda =
// -(grad - J^T lambda) with W the Hessian of the barrier variables plus the
// slack diagonal; the step is cut to its fractions.
TEST(BarrierDirectStep, StepSolvesTheNewtonEquations) {
  for (int rule : {kMonotone, kDampMpc}) {
    SCOPED_TRACE(rule);
    BarBlock m({{"bar_murule", rule}, {"bar_initpt", optWord("bar_initpt", "central")}});
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZqBarrier& B = m.b();
    // Central multipliers of the slack rows, lambda s = mu.
    for (int t = 0; t < B.numSlacks; ++t) {
      const int p = barrierSlackPos(&B, t);
      B.lambdaB[barrierSlackRow(&B, t)] = B.mu / B.xB[p];
    }
    hessianAtStart(m);
    m.zq->pclass.is_qcqp = 0;  // no nonlinear corrector: every row stays linearised
    computeDirectStep(m.zq, 0);
    ASSERT_EQ(B.directStep, 1) << B.dirx.label;
    const int np = B.numPrimal, nc = B.numCons, nbv = B.numBarVars;
    const double aP = B.dirx.alphaMax, aD = B.dirx.alphaMaxDual;
    EXPECT_GT(aP, 0.0);
    EXPECT_LE(aP, 1.0);
    vector<double> jdx(nc, 0.0), jtdl(np, 0.0), jtl(np, 0.0), wdx(np, 0.0);
    multiplyAv(m.zq, 0, np, nc, B.jacNnz, B.jacValB, B.jacRowB, B.jacColB, B.dx, jdx.data());
    for (int i = 0; i < nc; ++i) EXPECT_NEAR(jdx[i], -aP * B.cB[i], 1e-9) << "row " << i;
    if (rule != kMonotone) continue;  // the predictor-corrector step adds centring terms to the slack rows
    multiplyATv(m.zq, 0, np, nc, B.jacNnz, B.jacValB, B.jacRowB, B.jacColB, B.dLambda, jtdl.data());
    multiplyATv(m.zq, 0, np, nc, B.jacNnz, B.jacValB, B.jacRowB, B.jacColB, B.lambdaB, jtl.data());
    multiplyHv(m.zq, 0, nbv, B.hessNnzB, B.hessValB, B.hessRowB, B.hessColB, B.dx, wdx.data());
    for (int t = 0; t < B.numSlacks; ++t) {
      const int p = barrierSlackPos(&B, t);
      wdx[p] = B.slackSigma[t] * B.dx[p];
    }
    for (int i = 0; i < np; ++i) {
      const double lhs = wdx[i] / aP - jtdl[i] / aD;
      EXPECT_NEAR(lhs, -(B.gradB[i] - jtl[i]), 1e-7 * (1.0 + std::fabs(B.gradB[i]))) << "entry " << i;
    }
  }
}

struct RhsCase {
  const char* name;
  int rule, count, correctorMode;
  double dLam;            // the same pair in every slack: s 2, lambda 0.05, d -0.5
  double expected;        // every slack entry
  int stop;
};

// Corrector right-hand sides with mu_t 0.1, alphaP 0.5, alphaD 0.8; every
// slack carries s = 2, lambda = 0.05 and the steps d = -0.5, dlambda.
TEST(BarrierDirectStep, CorrectorRightHandSideByRule) {
  const double s = 2.0, lam = 0.05, d = -0.5, mu = 0.1, aP = 0.5, aD = 0.8;
  // f = 1: damping weights min(1, 1.5 alpha + 0.3) = 1 and 1.
  auto damped = [&](double dl) { return (lam + dl) * s * (1.0 + d); };
  const RhsCase cases[] = {
      {"dampmpc, first: mu - aP aD p", kDampMpc, 1, 0, 0.2, mu - aP * aD * (0.2 * s * d), 0},
      {"monotone in corrector mode: band, product inside", kMonotone, 1, 1, 0.2, 0.0, 1},
      {"fullmpc, first: mu - p", kFullMpc, 1, 0, 0.2, mu - 0.2 * s * d, 0},
      {"probing: the target", kProbing, 1, 0, 0.2, mu, 0},
      {"quality, later solve: the target", kQuality, 2, 0, 0.2, mu, 0},
      {"band: product below 0.1 mu", kDampMpc, 2, 0, -0.045, 0.1 * mu - damped(-0.045), 0},
      {"band: product inside", kDampMpc, 2, 0, 0.05, 0.0, 1},
      {"band: product above 10 mu", kFullMpc, 2, 0, 1.0, 10 * mu - damped(1.0), 0},
      {"adaptive in corrector mode: none", kAdaptive, 1, 1, 1.0, 0.0, 1},
  };
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  m.zq->pclass.is_qcqp = 0;  // no nonlinear corrector here
  const int np = B.numPrimal, nc = B.numCons;
  for (const RhsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(B.dx, B.dx + np, 0.0);
    std::fill(B.dLambda, B.dLambda + nc, 0.0);
    for (int t = 0; t < B.numSlacks; ++t) {
      const int p = barrierSlackPos(&B, t), r = barrierSlackRow(&B, t);
      B.xB[p] = s;
      B.lambdaB[r] = lam;
      B.dx[p] = d;
      B.dLambda[r] = c.dLam;
    }
    std::fill(B.wPC[0], B.wPC[0] + np + nc, 99.0);
    int stop = -1;
    rhs2ndsystem(m.zq, c.count, c.correctorMode, c.rule, &stop, mu, aP, aD);
    EXPECT_EQ(stop, c.stop);
    vector<double> want(np + nc, 0.0);
    for (int t = 0; t < B.numSlacks; ++t) want[barrierSlackPos(&B, t)] = c.expected;
    for (int i = 0; i < np + nc; ++i) EXPECT_NEAR(B.wPC[0][i], want[i], 1e-15) << "entry " << i;
  }
}

// What the corrector right-hand sides achieve once solved with the step's
// own factorisation, from a start whose slack products lambda s are spread
// over two decades around mu. The slack steps are relative (the slack moves
// to s (1 + d)), so the product at the end of a step (d, dlambda) of full
// length is s (1 + d) (lambda + dlambda).
//  - The predictor is the affine step: its linear terms cancel lambda s, and
//    only its second-order term s d dlambda is left.
//  - The first corrector of the full predictor-corrector rule cancels that
//    term as well: the combined step ends at mu plus terms that all contain
//    the corrector, and leaves the linearised rows where the predictor put
//    them (J dx_c = 0).
//  - A second corrector in the band mode moves the products that the
//    combined step leaves outside [0.1 mu, 10 mu] towards that band.
TEST(BarrierDirectStep, CorrectorsRemoveTheProductErrorsOfTheStep) {
  BarBlock m({{"bar_murule", kFullMpc}, {"bar_initpt", optWord("bar_initpt", "central")}});
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  ZQ_context* zq = m.zq;
  const double spread[] = {0.1, 1.0, 10.0, 0.3, 3.0, 0.5, 2.0, 5.0};
  for (int t = 0; t < B.numSlacks; ++t)
    B.lambdaB[barrierSlackRow(&B, t)] = spread[t % 8] * B.mu / B.xB[barrierSlackPos(&B, t)];
  hessianAtStart(m);
  zq->pclass.is_qcqp = 0;  // no nonlinear corrector: every row stays linearised
  computeDirectStep(zq, 0);  // factorises; the predictor is kept aside
  ASSERT_EQ(B.directStep, 1) << B.dirx.label;
  const int np = B.numPrimal, nc = B.numCons;
  const vector<double> dxA(B.dirWork1, B.dirWork1 + np), dlA(B.dirWorkC2, B.dirWorkC2 + nc);
  const double mu = B.mu;
  auto product = [&](int t, const vector<double>& d, const vector<double>& dl) {
    const int p = barrierSlackPos(&B, t), r = barrierSlackRow(&B, t);
    return B.xB[p] * (1.0 + d[p]) * (B.lambdaB[r] + dl[r]);
  };
  // Solves for the right-hand side of a corrector after the step (d, dl).
  auto corrector = [&](int count, const vector<double>& d, const vector<double>& dl, vector<double>* dc,
                       vector<double>* lc) {
    std::copy(d.begin(), d.end(), B.dx);
    std::copy(dl.begin(), dl.end(), B.dLambda);
    int stop = -1;
    rhs2ndsystem(zq, count, 0, kFullMpc, &stop, mu, 1.0, 1.0);
    EXPECT_EQ(stop, 0);
    dc->assign(size_t(np), 0.0);
    lc->assign(size_t(nc), 0.0);
    barrierKKTsolve(zq, B.wP[2], dc->data(), lc->data(), B.wPC[0], B.wPC[1], B.wPC[2], B.wPC[3], 0, 0);
  };

  int crossing = 0;  // products the full predictor takes through zero
  for (int t = 0; t < B.numSlacks; ++t) {
    const int p = barrierSlackPos(&B, t), r = barrierSlackRow(&B, t);
    const double second = B.xB[p] * dxA[p] * dlA[r];
    EXPECT_NEAR(product(t, dxA, dlA), second, 1e-10 * (1.0 + B.xB[p] * B.lambdaB[r])) << "slack " << t;
    if (second < 0.0) ++crossing;
  }
  EXPECT_GT(crossing, 0);

  vector<double> dxC, dlC;
  corrector(1, dxA, dlA, &dxC, &dlC);
  vector<double> dx1(dxA), dl1(dlA), jdx(size_t(nc), 0.0);
  for (int i = 0; i < np; ++i) dx1[i] += dxC[i];
  for (int i = 0; i < nc; ++i) dl1[i] += dlC[i];
  for (int t = 0; t < B.numSlacks; ++t) {
    const int p = barrierSlackPos(&B, t), r = barrierSlackRow(&B, t);
    const double s = B.xB[p];
    const double withCorrector = s * (dxA[p] * dlC[r] + dxC[p] * dlA[r] + dxC[p] * dlC[r]);
    EXPECT_NEAR(product(t, dx1, dl1), mu + withCorrector, 1e-10 * (1.0 + s * B.lambdaB[r])) << "slack " << t;
  }
  multiplyAv(zq, 0, np, nc, B.jacNnz, B.jacValB, B.jacRowB, B.jacColB, dxC.data(), jdx.data());
  for (int i = 0; i < nc; ++i) EXPECT_NEAR(jdx[i], 0.0, 1e-10) << "row " << i;

  // The band corrector (full weights: its damped point is the end of the
  // combined step) changes the linearised product, lambda s d + s dlambda,
  // by the distance to the band of the products outside it, and leaves the
  // others.
  vector<double> dxC2, dlC2;
  corrector(2, dx1, dl1, &dxC2, &dlC2);
  int below = 0, inside = 0;
  for (int t = 0; t < B.numSlacks; ++t) {
    const int p = barrierSlackPos(&B, t), r = barrierSlackRow(&B, t);
    const double s = B.xB[p], q = product(t, dx1, dl1);
    const double want = q < 0.1 * mu ? 0.1 * mu - q : q > 10.0 * mu ? 10.0 * mu - q : 0.0;
    if (q < 0.1 * mu) ++below;
    if (want == 0.0) ++inside;
    EXPECT_NEAR(B.lambdaB[r] * s * dxC2[p] + s * dlC2[r], want, 1e-10 * (1.0 + s * B.lambdaB[r])) << "slack " << t;
  }
  EXPECT_GT(below, 0);
  EXPECT_GT(inside, 0);
}

// The nonlinear corrector of a quadratically constrained model: its row
// part is minus the rows at the damped point x + 0.9 dx (weights
// min(1, 1.4 alpha + 0.2)), which differ from the linearisation only by the
// curvature of x0^2 in the range row and its twin; the point, the presolved
// values and the slack residuals of the iterate are left as they were.
TEST(BarrierDirectStep, NonlinearCorrectorRows) {
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  ZQ_context* zq = m.zq;
  zq->pclass.is_qcqp = 1;
  const int np = B.numPrimal, nc = B.numCons;
  std::fill(B.dx, B.dx + np, 0.0);
  std::fill(B.dLambda, B.dLambda + nc, 0.0);
  B.dx[0] = 0.1;
  const vector<double> x0(zq->pre_x, zq->pre_x + zq->pre_n), c0(zq->pre_c, zq->pre_c + zq->pre_m),
      viol0(B.cViolB, B.cViolB + nc);
  const double obj0 = zq->pre_obj;
  int stop = -1;
  rhs2ndsystem(zq, 2, 0, kDampMpc, &stop, 1e-12, 0.5, 0.5);  // every product above the band
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(vector<double>(zq->pre_x, zq->pre_x + zq->pre_n), x0);
  EXPECT_EQ(vector<double>(zq->pre_c, zq->pre_c + zq->pre_m), c0);
  EXPECT_EQ(vector<double>(B.cViolB, B.cViolB + nc), viol0);
  EXPECT_EQ(zq->pre_obj, obj0);
  vector<double> jdx(nc, 0.0);
  multiplyAv(zq, 0, np, nc, B.jacNnz, B.jacValB, B.jacRowB, B.jacColB, B.dx, jdx.data());
  const double curvature = 0.09 * 0.09;  // (x0 + 0.09)^2 - x0^2 - 2 x0 0.09
  for (int i = 0; i < nc; ++i) {
    const double extra = i == 3 ? curvature : i == 4 ? -curvature : 0.0;  // the range row and its upper twin
    EXPECT_NEAR(B.wPC[0][np + i], -(B.cB[i] + 0.9 * jdx[i] + extra), 1e-12) << "row " << i;
  }
}

struct ConeRhsCase {
  const char* name;
  int rule, count;
  double mu;
  double block[3];
  int stop;
};

// One cone x = (2, 1, 0) with multipliers (1, 0, 0), steps dx = (1, 0, 1) and
// dlambda = (0.5, 0.5, 0), and the identity as scaling point, so that P = I:
// the block is -kappa x^-1 o q + target x^-1 with x^-1 = (2, -1, 0) / 3 and
// q = dx o dlambda = (0.5, 0.5, 0.5), or at the damped point (weights 1)
// q = (3, 1, 1) o (1.5, 0.5, 0) = (5, 3, 1.5), whose measure is
// sqrt(det (3, 1, 1) det (1.5, 0.5, 0)) = sqrt(14).
TEST(BarrierDirectStep, ConeCorrectorBlocks) {
  const double third = 1.0 / 3.0;
  const ConeRhsCase cases[] = {
      {"probing: target x^-1", kProbing, 1, 0.3, {0.2, -0.1, 0.0}, 0},
      {"fullmpc: kappa 1", kFullMpc, 1, 0.3, {-1.0 / 6 + 0.2, -1.0 / 6 - 0.1, -third}, 0},
      {"dampmpc: kappa = aP aD", kDampMpc, 1, 0.3, {-0.4 / 6 + 0.2, -0.4 / 6 - 0.1, -0.4 * third}, 0},
      {"band: measure above 10 mu", kDampMpc, 2, 0.3, {-0.4 * 7 * third + 2.0, -0.4 * third - 1.0, -0.4}, 0},
      {"band: measure inside", kDampMpc, 2, 1.0, {0.0, 0.0, 0.0}, 1},
  };
  MuBlock::Dims d;
  d.cone = 3;
  d.m = 1;
  MuBlock t(d);
  ZqBarrier& B = *t.b;
  ZqConeData& c = B.cone;
  zqAlloc(t.zq, &c.sqrtScaling, 3);
  zqAlloc(t.zq, &c.scalingDet, 1);
  c.sqrtScaling[0] = 1.0;
  c.scalingDet[0] = 1.0;
  const double x[3] = {2, 1, 0}, lam[3] = {1, 0, 0}, dx[3] = {1, 0, 1}, dl[3] = {0.5, 0.5, 0};
  for (int k = 0; k < 3; ++k) {
    B.xB[t.conePos() + k] = x[k];
    B.dx[t.conePos() + k] = dx[k];
    B.lambdaB[t.coneRow() + k] = lam[k];
    B.dLambda[t.coneRow() + k] = dl[k];
  }
  const int len = B.numPrimal + B.numCons;
  for (const ConeRhsCase& k : cases) {
    SCOPED_TRACE(k.name);
    std::fill(B.wPC[0], B.wPC[0] + len, 99.0);
    int stop = -1;
    rhs2ndsystem(t.zq, k.count, 0, k.rule, &stop, k.mu, 0.5, 0.8);
    EXPECT_EQ(stop, k.stop);
    for (int i = 0; i < len; ++i) {
      const int j = i - t.conePos();
      const double want = j >= 0 && j < 3 ? k.block[j] : 0.0;
      EXPECT_NEAR(B.wPC[0][i], want, 1e-14) << "entry " << i;
    }
  }
  zqFree(&c.sqrtScaling);
  zqFree(&c.scalingDet);
}

struct SearchCase {
  const char* name;
  double sigmaMin, sigmaMax;
  bool switched;
  int limit;
  double (*q)(double);
  double sigma, tol;  // expected weight
  int trials;         // evaluations (0: not checked)
  double first;       // first weight tried
};

// Searches of the centring weight on given quality curves.
TEST(BarrierDirectStep, CentringWeightSearch) {
  const SearchCase cases[] = {
      {"minimum below 0.99", 1e-3, 1000, false, 12, [](double s) { return (s - 0.3) * (s - 0.3) - 0.5; }, 0.3, 0.03,
       0, 1.0},
      {"minimum above 1", 1e-3, 1000, false, 12, [](double s) { return (s - 400) * (s - 400) - 1.0; }, 400, 25, 0,
       1.0},
      // Better at 1 than at 0.99, but far worse on the whole interval above
      // 1: the weight 1 measured first stays the best.
      {"a better point left behind", 1e-3, 1000, false, 12,
       [](double s) { return s <= 1.0 ? 0.47 + 0.6 * (1.0 - s) : 6.0 + 100.0 / s; }, 1.0, 0.0, 0, 1.0},
      {"positive quality runs to 25 trials", 1e-3, 1000, false, 12,
       [](double s) { return 1.0 + (s - 0.3) * (s - 0.3); }, 0.3, 0.05, 25, 1.0},
      {"sigmaMax 1: golden interval at once", 0.1, 1.0, false, 12, [](double s) { return (s - 0.5) * (s - 0.5) - 1; },
       0.5, 0.02, 0, 0.1 + 0.618 * 0.9},
      {"after the switch", 0.1, 0.8, true, 12, [](double s) { return (s - 0.2) * (s - 0.2) - 1; }, 0.2, 0.02, 0,
       0.1 + 0.618 * 0.7},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    vector<double> tried;
    const ZqCentringWeight w =
        searchCentringWeight(c.sigmaMin, c.sigmaMax, c.switched, c.limit, [&](double sigma) -> ZqCentringTrial {
          tried.push_back(sigma);
          return {c.q(sigma), 1.0 / (1.0 + sigma), 0.5};
        });
    EXPECT_NEAR(w.sigma, c.sigma, c.tol);
    EXPECT_DOUBLE_EQ(w.q, c.q(w.sigma));
    EXPECT_DOUBLE_EQ(w.aP, 1.0 / (1.0 + w.sigma));  // the fractions measured at the weight itself
    EXPECT_LE(tried.size(), 25u);
    if (c.trials > 0) {
      EXPECT_EQ(tried.size(), size_t(c.trials));
    }
    ASSERT_FALSE(tried.empty());
    EXPECT_NEAR(tried[0], c.first, 1e-12);
  }
}

TEST(BarrierDirectStep, QualityValues) {
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  double qP = 0, qD = 0, muT = 0, xi = 0;
  EXPECT_DOUBLE_EQ(qualityFunction(m.zq, 1, &qP, &qD, &muT, &xi, 0.5, 0.7, 0.4), 0.6);

  // Form 3: gd = g.dx, cv = (wP6 + sigma wP7).dx over the barrier variables,
  // pObj = -aP gd - aP^2 cv / 2 when cv > 0, else -aP gd; pCon = feaserr1 aP.
  B.meritMode = 3;
  m.zq->pclass.is_lp = 0;
  m.zq->eff.initpenalty = 10.0;
  B.lsx.feaserr1 = 0.3;
  const int nbv = B.numBarVars;
  std::fill(B.gradB, B.gradB + B.numPrimal, 0.0);
  std::fill(B.dx, B.dx + B.numPrimal, 0.0);
  std::fill(B.wP[5], B.wP[5] + B.numPrimal, 0.0);
  std::fill(B.wP[6], B.wP[6] + B.numPrimal, 0.0);
  B.gradB[0] = 2.0;
  B.dx[0] = -1.0;
  B.gradB[nbv] = 100.0;  // a slack entry: not part of the model
  B.dx[nbv] = 1.0;
  struct {
    double w6, w7, sigma;
  } cases[] = {{3.0, 2.0, 0.5},     // cv = (3 + 1)(-1) < 0: linear model
               {-3.0, -2.0, 0.5}};  // cv = 4 > 0: with curvature
  for (const auto& c : cases) {
    B.wP[5][0] = c.w6;
    B.wP[6][0] = c.w7;
    const double gd = -2.0, cv = (c.w6 + c.sigma * c.w7) * -1.0;
    const double pObj = cv > 0 ? -0.5 * gd - 0.5 * 0.25 * cv : -0.5 * gd;
    const double q = qualityFunction(m.zq, 0, &qP, &qD, &muT, &xi, c.sigma, 0.5, 0.9);
    EXPECT_DOUBLE_EQ(B.lsx.pRedObj, pObj);
    EXPECT_DOUBLE_EQ(B.lsx.pRedC, 0.15);
    EXPECT_DOUBLE_EQ(q, -pObj - 10.0 * 0.15);
    EXPECT_EQ(qP + qD + muT + xi, 4.0);
  }
}

}  // namespace
