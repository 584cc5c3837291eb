// Line searches of the barrier iteration on a one-variable model along a
// chosen step: the fractions of the backtracking search with and without
// interpolation, its budget, undefined trial points, the weak Wolfe search;
// the decision on a second-order correction and the correction of direct and
// conjugate-gradient steps on the block fixture; and the watchdog's start
// conditions and its copy of the point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "eval/dispatch.h"
#include "bench/barrier_fixture.h"
#include "interior/bar_block_fixture.h"
#include "interior/bar_direct.h"
#include "interior/bar_eval_fc.h"
#include "interior/bar_eval_h.h"
#include "interior/bar_init.h"
#include "interior/bar_linesearch.h"
#include "interior/bar_multipliers.h"
#include "interior/linsys/aug_system.h"
#include "interior/linsys/kkt_assembly.h"
#include "linalg/sparse_products.h"
#include "interior/bar_merit_fixture.h"
#include "interior/barrier.h"
#include "options/option_rows.h"
#include "presolve/maps.h"
#include "solve/auto_options.h"
#include "zoquel.h"

namespace {

// The objective of the ray model, its derivative and its second derivative.
struct Ray {
  double (*f)(double);
  double (*g)(double);
  double (*h)(double);
  double nanAbove = 1e300;  // the value routine answers NaN beyond this x
};

int rayFunc(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  const Ray* r = static_cast<const Ray*>(user);
  const double x = req->x[0];
  *res->obj = x > r->nanAbove ? std::nan("") : r->f(x);
  return 0;
}
int rayGrad(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  res->objGrad[0] = static_cast<const Ray*>(user)->g(req->x[0]);
  return 0;
}
int rayHess(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  res->hess[0] = *req->objFactor * static_cast<const Ray*>(user)->h(req->x[0]);
  return 0;
}

// (x - 1)^2 from 0: the Newton step is 1.
double quadF(double x) { return (x - 1) * (x - 1); }
double quadG(double x) { return 2 * (x - 1); }
double quadH(double) { return 2; }
// -x, then steeply up beyond 0.15: the slope at 0.1 is still -1, and 0.2
// is worse than the start.
double kinkF(double x) { return -x + (x > 0.15 ? 100 * (x - 0.15) * (x - 0.15) : 0.0); }
double kinkG(double x) { return -1 + (x > 0.15 ? 200 * (x - 0.15) : 0.0); }
double kinkH(double x) { return x > 0.15 ? 200 : 0; }

// One unconstrained variable with the objective of `ray`, started at 0 as a
// barrier pass (as the block fixture starts one); the test then sets the step.
struct RayPass : TestModel {
  Ray ray;
  ZQ_cb* cb = nullptr;

  RayPass(Ray r, const std::vector<std::pair<const char*, int>>& options) : TestModel(1, 0), ray(r) {
    const double x0 = 0.0;
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, &x0), 0);
    EXPECT_EQ(ZQ_add_eval_callback(zq, 1, 0, nullptr, rayFunc, &cb), 0);
    const int v[1] = {0};
    EXPECT_EQ(ZQ_set_cb_grad(zq, cb, 1, v, 0, nullptr, nullptr, rayGrad), 0);
    EXPECT_EQ(ZQ_set_cb_hess(zq, cb, 1, v, v, rayHess), 0);
    EXPECT_EQ(ZQ_set_cb_user_params(zq, cb, &ray), 0);
    for (const char* name : {"outlev", "presolve", "scale", "bar_switchrule", "bar_maxcrossit"})
      EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, 0), 0) << name;
    EXPECT_EQ(ZQ_set_int_param_by_name(zq, "algorithm", 1), 0);
    for (const auto& [name, v] : options) EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, v), 0) << name;
    EXPECT_EQ(bar_test::startBarrierPass(zq, out), 0) << out;
  }

  ZqBarrier& b() const { return *zq->bar; }

  // The loop's preparation of a direct step dx from x = 0 (phase 17).
  void step(double dx) {
    ZqBarrier& B = b();
    B.dx[0] = dx;
    B.hDx[0] = ray.h(B.xB[0]) * dx;
    B.directStep = 1;
    B.dirx.alphaMax = 1.0;
    B.alpha = 1.0;
    B.backtracks = 0;
    B.descentOK = 1;
    B.socTried = B.socTaken = 0;
    B.lsx.predPrev = 0.0;
    B.kktErr = 1.0;  // far from a solution: no tiny-progress acceptance
    B.phase = 9;
    B.stepOutcome = 0;
  }
};

struct BacktrackCase {
  const char* name;
  int linesearch;
  int maxTrials;
  int correctors;
  bool nonlinear;  // not marked linear (an unconstrained model is): no raise of the budget to 6
  double dx;
  int fevalsLeft;  // maxfevals = evaluations so far + this; 0 no limit
  // expected
  bool accepted;
  double alpha;
  int backtracks;
};

// Along (x - 1)^2 from 0 the merit is (dx t - 1)^2. A trial beyond the
// Newton point predicts no decrease (the curvature safeguard), so it is
// rejected; the first backtrack halves; interpolation finds the exact
// minimiser 1/dx at the second backtrack.
const BacktrackCase kBacktrackCases[] = {
    {"Newton step", 1, 3, 0, false, 1.0, 0, true, 1.0, 0},
    {"one halving", 1, 3, 0, false, 3.0, 0, true, 0.5, 1},
    {"first backtrack halves when interpolating", 2, 3, 0, false, 3.0, 0, true, 0.5, 1},
    {"three halvings", 1, 3, 0, false, 12.0, 0, true, 0.125, 3},
    {"interpolation", 2, 3, 0, false, 12.0, 0, true, 1.0 / 12.0, 2},
    {"no trials left", 1, 0, 0, true, 3.0, 0, false, 1.0, 0},
    {"correctors allow three backtracks", 1, 0, 1, true, 12.0, 0, true, 0.125, 3},
    {"correctors allow no more", 1, 0, 1, true, 24.0, 0, false, 0.125, 3},
    {"linear models get six", 1, 0, 0, false, 24.0, 0, true, 0.0625, 4},
    {"evaluation budget", 1, 3, 0, false, 3.0, 1, false, 1.0, 0},
};

TEST(BacktrackingLineSearch, FractionsBudgetAndAcceptance) {
  for (const BacktrackCase& c : kBacktrackCases) {
    SCOPED_TRACE(c.name);
    RayPass p({quadF, quadG, quadH}, {{"linesearch", c.linesearch}, {"linesearch_maxtrials", c.maxTrials}});
    ZqBarrier& B = p.b();
    p.step(c.dx);
    B.correctorCount = c.correctors;
    if (c.nonlinear) p.zq->pclass.is_lin_constrained = 0;
    if (c.fevalsLeft > 0) p.zq->opt.maxfevals = p.zq->num_fc_evals + c.fevalsLeft;
    ASSERT_EQ(barrierLineSearch(p.zq), 0);
    EXPECT_EQ(B.phase == 12 && B.stepOutcome == 1, c.accepted);
    EXPECT_DOUBLE_EQ(B.alpha, c.alpha);
    EXPECT_EQ(B.backtracks, c.backtracks);
    if (c.accepted) {
      EXPECT_DOUBLE_EQ(B.xTrial[0], c.alpha * c.dx);
      EXPECT_DOUBLE_EQ(B.phiTrial, quadF(c.alpha * c.dx));
    }
  }
}

// A trial whose value is undefined is not judged: the search backtracks
// from it to a point it can take. While the watchdog's make-up step runs
// there is no backtracking, and the undefined point is not taken on the
// merit values of an earlier trial either.
TEST(BacktrackingLineSearch, UndefinedTrialIsNeverTaken) {
  for (int watchdog : {0, 2}) {
    SCOPED_TRACE(watchdog);
    RayPass p({quadF, quadG, quadH, 2.5}, {{"linesearch", 1}});
    ZqBarrier& B = p.b();
    p.step(3.0);
    B.watchdogState = watchdog;
    B.lsx.meritB = 1.0;  // left by an earlier trial
    B.lsx.meritTrial = 0.0;
    ASSERT_EQ(barrierLineSearch(p.zq), 0);
    if (watchdog == 0) {
      EXPECT_EQ(B.stepOutcome, 1);
      EXPECT_EQ(B.alpha, 0.5);
      EXPECT_EQ(B.xTrial[0], 1.5);
      EXPECT_EQ(p.zq->eval_valid, 1);
    } else {
      EXPECT_EQ(B.stepOutcome, 0);
      EXPECT_NE(B.phase, 12);
      EXPECT_EQ(B.alpha, 1.0);
    }
  }
}

// Near a solution a trial that raises the merit by a negligible amount
// along a negligible step is taken as tiny progress, five times per solve.
TEST(BacktrackingLineSearch, TinyProgressAtMostFiveTimesPerSolve) {
  for (int before : {4, 5}) {
    SCOPED_TRACE(before);
    RayPass p({quadF, quadG, quadH}, {{"linesearch", 1}});
    ZqBarrier& B = p.b();
    p.step(-4e-5);  // f rises from 1 to 1.00008, within 1e-4 |f|
    B.kktErr = 1e-5;
    B.lsx.tinyCount = before;
    ASSERT_EQ(barrierLineSearch(p.zq), 0);
    EXPECT_EQ(B.stepOutcome == 1, before < 5);
    EXPECT_EQ(B.lsx.tinyCount, std::min(before + 1, 5));
    if (before < 5) {
      EXPECT_EQ(B.alpha, 1.0);
    }
  }
}

// The weak Wolfe search takes the full step (sufficient decrease), finds the
// slope still steep and doubles; the doubled trial is worse than the start
// and the budget ends the search. The point taken is the accepted one.
TEST(WeakWolfeLineSearch, KeepsTheAcceptedPointWhenALaterTrialFails) {
  RayPass p({kinkF, kinkG, kinkH}, {{"linesearch", 3}, {"linesearch_maxtrials", 1}});
  ZqBarrier& B = p.b();
  ASSERT_EQ(p.zq->eff.linesearch, optWord("linesearch", "weakwolfe"));
  p.step(0.1);
  ASSERT_EQ(barrierLineSearch(p.zq), 0);
  EXPECT_EQ(B.phase, 12);
  EXPECT_EQ(B.stepOutcome, 1);
  EXPECT_EQ(B.alpha, 1.0);
  EXPECT_DOUBLE_EQ(B.xTrial[0], 0.1);
  EXPECT_DOUBLE_EQ(B.phiTrial, -0.1);
  EXPECT_DOUBLE_EQ(p.zq->pre_obj, -0.1);
  EXPECT_GT(B.lsx.ratio, 0.5);
}

// Whether a rejected trial gets a correction: for a direct step when the
// merit grew through the rows while phi did not; for a conjugate-gradient
// step when its tangential part dominates, or (no more variables than rows)
// when its normal step stays well inside the trust region.
TEST(SecondOrderCorrection, DecisionByStepKind) {
  struct {
    const char* name;
    int direct, soc, linear, valid;
    double aRed, phiTrial;            // phiB 1
    double u, vNormalSq, trRadius;
    int rows;
    int taken;
  } cases[] = {
      {"direct: rows made the merit grow", 1, 1, 0, 1, -1.0, 1.0, 0, 0, 1, 1, 1},
      {"direct: merit fell", 1, 1, 0, 1, 0.5, 1.0, 0, 0, 1, 1, 0},
      {"direct: phi grew", 1, 1, 0, 1, -1.0, 1.5, 0, 0, 1, 1, 0},
      {"direct: soc yes", 1, 2, 0, 1, 0.5, 1.5, 0, 0, 1, 1, 1},
      {"all rows linear", 1, 2, 1, 1, -1.0, 1.0, 0, 0, 1, 1, 0},
      {"undefined trial", 1, 2, 0, 0, -1.0, 1.0, 0, 0, 1, 1, 0},
      {"no rows", 1, 2, 0, 1, -1.0, 1.0, 0, 0, 1, 0, 0},
      {"CG: tangential part dominates", 0, 1, 0, 1, 0.5, 1.5, 1.0, 0.01, 1, 1, 1},
      {"CG: normal part dominates", 0, 1, 0, 1, 0.5, 1.5, 0.5, 0.01, 1, 1, 0},
      {"CG: as many rows, short normal step", 0, 1, 0, 1, 0.5, 1.5, 0.5, 0.01, 1, 2, 1},
      {"CG: as many rows, long normal step", 0, 1, 0, 1, 0.5, 1.5, 0.5, 0.01, 0.15, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeritBlock h;
    ZqBarrier& B = h.b();
    std::vector<double> u{c.u, 0.0};
    B.uTangential = u.data();
    B.numCons = c.rows;
    B.directStep = c.direct;
    h.zq->opt.soc = c.soc;
    h.zq->pclass.is_lin_constrained = c.linear;
    h.zq->eval_valid = c.valid;
    B.aRed = c.aRed;
    B.phiB = 1.0;
    B.phiTrial = c.phiTrial;
    B.cgx.vNormalSq = c.vNormalSq;
    B.trRadius = c.trRadius;
    B.socTaken = -1;
    barrierTestForSOC(h.zq);
    EXPECT_EQ(B.socTaken, c.taken);
  }
}

// A plain Newton step (no correctors) from the block fixture's start with
// central slack multipliers, its KKT factorisation kept for a correction.
void directStepAtStart(bar_test::BarBlock& m) {
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  for (int t = 0; t < B.numSlacks; ++t) B.lambdaB[barrierSlackRow(&B, t)] = B.mu / B.xB[barrierSlackPos(&B, t)];
  ASSERT_EQ(barrierComputeH(m.zq, ZQ_EVALH, B.xB, B.lambdaB), 0) << m.out;
  m.zq->pclass.is_qcqp = 0;
  computeDirectStep(m.zq, 0);
  ASSERT_EQ(B.directStep, 1) << B.dirx.label;
}

// Second-order correction of a direct step on the block fixture's model
// (its row c3 = x0^2 + x2 is the only nonlinear one): the corrected trial
// point violates the barrier rows less than half as much as the plain trial
// point, although the fraction to the boundary shortens the correction; a
// correction longer than twice the step is not taken.
TEST(SecondOrderCorrection, CorrectedPointIsCloserToTheRows) {
  bar_test::BarBlock m({{"bar_murule", 1}, {"bar_initpt", 3}, {"soc", 2}});
  ASSERT_NO_FATAL_FAILURE(directStepAtStart(m));
  ZqBarrier& B = m.b();
  const int np = B.numPrimal, nc = B.numCons;
  ASSERT_EQ(barrierComputeHv(m.zq, B.xB, B.lambdaB, B.dx, B.hDx), 0);
  const std::vector<double> dx(B.dx, B.dx + np);

  // The plain trial point.
  std::copy(B.xB, B.xB + np, B.xTrial);
  updateIterate(m.zq, B.dx, B.xTrial);
  for (int i = 0; i < nc; ++i) B.lambdaLS[i] = B.lambdaB[i] + B.dLambda[i];
  ASSERT_EQ(barrierComputeFC(m.zq, B.xTrial, &B.phiTrial, B.cTrial), 0);
  double plain = 0.0;
  for (int i = 0; i < nc; ++i) plain += B.cTrial[i] * B.cTrial[i];
  ASSERT_GT(plain, 1e-12);

  B.aRed = -1.0;
  barrierTestForSOC(m.zq);
  EXPECT_EQ(B.socTaken, 1);
  barrierComputeSOC(m.zq);
  ASSERT_EQ(B.lsx.socFailed, 0);
  EXPECT_EQ(std::vector<double>(B.dx, B.dx + np), dx);  // the step itself is kept
  ASSERT_EQ(barrierComputeFC(m.zq, B.xTrial, &B.phiTrial, B.cTrial), 0);
  double corrected = 0.0;
  for (int i = 0; i < nc; ++i) corrected += B.cTrial[i] * B.cTrial[i];
  EXPECT_LT(corrected, 0.25 * plain);

  // A correction for rows far off the step's reach is too long.
  std::vector<double> before(B.xTrial, B.xTrial + np);
  for (int i = 0; i < nc; ++i) B.cTrial[i] = 1e6;
  barrierComputeSOC(m.zq);
  EXPECT_EQ(B.lsx.socFailed, 1);
  EXPECT_EQ(std::vector<double>(B.xTrial, B.xTrial + np), before);
}

// The correction of a conjugate-gradient step is the step minus the
// minimum-norm d with J d = cTrial (the augmented system of the iterate).
TEST(SecondOrderCorrection, ConjugateGradientStepRemovesTheRowValues) {
  bar_test::BarBlock m({{"soc", 2}});
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  const int np = B.numPrimal, nc = B.numCons;
  barrierAUGformAndFactor(m.zq);
  ASSERT_GE(m.zq->return_code, 0) << m.out;
  B.directStep = 0;
  B.useDLambda = 0;
  std::fill(B.dx, B.dx + np, 0.0);
  for (int j = 0; j < B.numBarVars; ++j) B.dx[j] = 1.0;
  for (int i = 0; i < nc; ++i) B.cTrial[i] = 0.01 * (i + 1);
  barrierComputeSOC(m.zq);
  ASSERT_EQ(B.lsx.socFailed, 0);
  ASSERT_EQ(B.lsx.alphaSOC, 1.0);
  std::vector<double> d(np), jd(nc, 0.0);
  for (int j = 0; j < np; ++j) d[j] = B.dxSOC[j] - B.dx[j];
  multiplyAv(m.zq, 0, np, nc, B.jacNnz, B.jacValB, B.jacRowB, B.jacColB, d.data(), jd.data());
  for (int i = 0; i < nc; ++i) EXPECT_NEAR(jd[i], -B.cTrial[i], 1e-6) << "row " << i;
}

// With the bounds honoured, a trial outside them is not evaluated; such a
// trial has no row values to correct, so no correction is made from it and
// nothing outside is taken.
TEST(SecondOrderCorrection, NoneForATrialThatWasNotEvaluated) {
  bar_test::BarBlock m({{"bar_murule", 1}, {"bar_initpt", 3}, {"soc", 2}, {"honorbnds", 1}});
  ASSERT_NO_FATAL_FAILURE(directStepAtStart(m));
  ZqBarrier& B = m.b();
  B.dx[0] = -100.0;  // x0 = 1 - alpha 100 leaves [0, 4] at every fraction tried
  ASSERT_EQ(barrierComputeHv(m.zq, B.xB, B.lambdaB, B.dx, B.hDx), 0);
  const int evals = m.zq->num_fc_evals;
  B.alpha = 1.0;
  B.backtracks = B.socTried = B.socTaken = 0;
  B.descentOK = 1;
  B.stepOutcome = 0;
  ASSERT_EQ(barrierLineSearch(m.zq), 0);
  EXPECT_EQ(B.stepOutcome, 0);
  EXPECT_EQ(B.socTaken, 0);
  EXPECT_EQ(m.zq->num_fc_evals, evals);
}

// The block of MeritBlock with one row and the vectors the watchdog copies.
struct WatchdogBlock : MeritBlock {
  std::vector<double> xB{1, 2}, lambdaB{3}, dLambda{4}, dxSOC{0, 0}, dLambdaSOC{0};
  std::vector<double> wdX{0, 0}, wdDx{0, 0}, wdGrad{0, 0}, wdC{0}, wdLambda{0};
  WatchdogBlock() {
    ZqBarrier& B = b();
    withRow(5.0);
    gradB = {6, 7};
    hDx = {8, 9};
    dx = {10, 11};
    B.xB = xB.data();
    B.lambdaB = lambdaB.data();
    B.dLambda = dLambda.data();
    B.dxSOC = dxSOC.data();
    B.dLambdaSOC = dLambdaSOC.data();
    B.wdX = wdX.data();
    B.wdDx = wdDx.data();
    B.wdGrad = wdGrad.data();
    B.wdC = wdC.data();
    B.wdLambda = wdLambda.data();
    B.phiB = 12;
    B.dirx.alphaMax = 0.5;
    B.penaltyNuTrial = 13;
    B.trRadius = 14;
    B.dxNorm = 15;
    B.dirx.pertHLast = 16;
    B.stepKind = 2;
    B.stepsSinceFullStep = 5;
    zq->num_iters = 1;
  }
};

TEST(Watchdog, StartsOnlyAfterFiveStepsWithoutFullStepAndAtMostTenTimes) {
  struct {
    const char* name;
    int linear, direct, sinceFull, count, iters, started;
  } cases[] = {
      {"starts", 0, 1, 5, 9, 1, 1},
      {"all constraints linear", 1, 1, 5, 0, 1, 0},
      {"conjugate-gradient step", 0, 0, 5, 0, 1, 0},
      {"a recent full step", 0, 1, 4, 0, 1, 0},
      {"ten starts in this pass", 0, 1, 5, 10, 1, 0},
      {"first iteration", 0, 1, 5, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WatchdogBlock h;
    ZqBarrier& B = h.b();
    h.zq->pclass.is_lin_constrained = c.linear;
    B.directStep = c.direct;
    B.stepsSinceFullStep = c.sinceFull;
    B.lsx.watchdogCount = c.count;
    h.zq->num_iters = c.iters;
    EXPECT_EQ(barrierWatchdogCheck(h.zq), c.started);
    EXPECT_EQ(B.lsx.watchdogCount, c.count + c.started);
    EXPECT_EQ(B.stepsSinceFullStep, c.started ? 0 : c.sinceFull);
    EXPECT_EQ(h.wdX[1], c.started ? 2.0 : 0.0);  // saved only when started
  }
}

// What the watchdog saved comes back in place, whatever happened since; the
// restored step is a direct step along the full saved step.
TEST(Watchdog, RestoreBringsBackThePointTheStepAndTheScalars) {
  WatchdogBlock h;
  ZqBarrier& B = h.b();
  barrierWatchdogStore(h.zq);
  h.xB = {-1, -1};
  h.gradB = {-1, -1};
  h.hDx = {-1, -1};
  h.dx = {-1, -1};
  h.lambdaB = {-1};
  h.dLambda = {-1};
  h.cB = {-1};
  B.phiB = B.cNorm = B.dirx.alphaMax = B.penaltyNuTrial = B.trRadius = B.dxNorm = B.dirx.pertHLast = -1;
  B.stepKind = 1;
  B.directStep = 0;
  B.alpha = 0.25;
  barrierWatchdogRestore(h.zq);
  EXPECT_EQ(h.xB, (std::vector<double>{1, 2}));
  EXPECT_EQ(h.gradB, (std::vector<double>{6, 7}));
  EXPECT_EQ(h.hDx, (std::vector<double>{8, 9}));
  EXPECT_EQ(h.dx, (std::vector<double>{10, 11}));
  EXPECT_EQ(h.lambdaB[0], 3);
  EXPECT_EQ(h.dLambda[0], 4);
  EXPECT_EQ(h.cB[0], 5);
  EXPECT_EQ(B.phiB, 12);
  EXPECT_EQ(B.cNorm, 5);
  EXPECT_EQ(B.dirx.alphaMax, 0.5);
  EXPECT_EQ(B.penaltyNuTrial, 13);
  EXPECT_EQ(B.trRadius, 14);
  EXPECT_EQ(B.dxNorm, 15);
  EXPECT_EQ(B.dirx.pertHLast, 16);
  EXPECT_EQ(B.stepKind, 2);
  EXPECT_EQ(B.directStep, 1);
  EXPECT_EQ(B.alpha, 1.0);
}

}  // namespace

namespace {

// The fraction update on its own, by cases: the first backtrack of a direct
// and of a conjugate-gradient step, a later halving, the weak Wolfe
// bracket; the trial's merit and step recorded as the last trial's.
TEST(BarrierLSalpha, FractionUpdates) {
  struct Case {
    const char* name;
    int type;
    int direct;
    int backtracks;  // before the call
    double alpha, dxNorm, trRadius;
    double meritTrial, g0, g1;  // meritB is 10
    double lo, hi;              // bracket before
    double alphaAfter, loAfter, hiAfter;
  } cases[] = {
      {"first backtrack, direct", 1, 1, 0, 1.0, 4.0, 1.0, 11.0, -1.0, 0.0, 0.0, DBL_MAX, 0.5, 0.0, DBL_MAX},
      {"first backtrack, cg", 1, 0, 0, 1.0, 4.0, 1.0, 11.0, -1.0, 0.0, 0.0, DBL_MAX, 0.25, 0.0, DBL_MAX},
      {"first backtrack, cg, wide region", 1, 0, 0, 1.0, 4.0, 8.0, 11.0, -1.0, 0.0, 0.0, DBL_MAX, 0.5, 0.0, DBL_MAX},
      {"first backtrack, cg, zero step", 2, 0, 0, 1.0, 0.0, 1.0, 11.0, -1.0, 0.0, 0.0, DBL_MAX, 0.5, 0.0, DBL_MAX},
      {"later backtrack", 1, 1, 1, 0.5, 4.0, 1.0, 11.0, -1.0, 0.0, 0.0, DBL_MAX, 0.25, 0.0, DBL_MAX},
      {"wolfe: no decrease", 3, 1, 0, 1.0, 1.0, 1.0, 11.0, -1.0, 0.0, 0.0, DBL_MAX, 0.5, 0.0, 1.0},
      {"wolfe: decrease, slope still steep", 3, 1, 0, 1.0, 1.0, 1.0, 9.0, -1.0, -0.9, 0.0, DBL_MAX, 2.0, 1.0,
       DBL_MAX},
      {"wolfe: decrease, bracket closed", 3, 1, 0, 1.0, 1.0, 1.0, 9.0, -1.0, -0.9, 0.0, 3.0, 2.0, 1.0, 3.0},
      {"wolfe: both conditions", 3, 1, 0, 1.0, 1.0, 1.0, 9.0, -1.0, -0.1, 0.0, DBL_MAX, 1.0, 0.0, DBL_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarrierHost h;
    ZqBarrier& B = *h.zq->bar;
    B.directStep = c.direct;
    B.backtracks = c.backtracks;
    B.alpha = c.alpha;
    B.dxNorm = c.dxNorm;
    B.trRadius = c.trRadius;
    B.dirx.alphaMax = 0.8;
    B.lsx.meritB = 10.0;
    B.lsx.meritPrev1 = 12.0;
    B.lsx.stepPrev1 = 0.4;
    double lo = c.lo, hi = c.hi;
    const double step = barrierLSalpha(h.zq, c.type, c.meritTrial, c.g0, c.g1, &lo, &hi);
    EXPECT_DOUBLE_EQ(B.alpha, c.alphaAfter);
    EXPECT_DOUBLE_EQ(step, c.alphaAfter * 0.8);
    EXPECT_EQ(B.backtracks, c.backtracks + 1);
    EXPECT_EQ(lo, c.loAfter);
    EXPECT_EQ(hi, c.hiAfter);
    EXPECT_EQ(B.lsx.meritPrev1, c.meritTrial);
    EXPECT_DOUBLE_EQ(B.lsx.stepPrev1, c.alpha * 0.8);
    EXPECT_EQ(B.lsx.meritPrev0, 12.0);
    EXPECT_EQ(B.lsx.stepPrev0, 0.4);
  }
}

}  // namespace
