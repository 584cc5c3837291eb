// Switching into and out of the feasibility phase on the block fixture's
// model: the tests' counters and thresholds, what entry and return save and
// restore, and the saved vectors across the passes of a solve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interior/bar_block_fixture.h"
#include "interior/bar_eval_fc.h"
#include "interior/bar_feasphase.h"
#include "interior/bar_init.h"
#include "interior/bar_normal.h"
#include "options/option_rows.h"
#include "solve/release.h"

namespace {

struct PhaseBlock : bar_test::BarBlock {
  std::vector<double> cbar;
  double* keptCbar = nullptr;
  bool lent = false;

  PhaseBlock() : BarBlock({{"algorithm", 2}}) {}
  ~PhaseBlock() {
    if (lent) b().cBarOrig = keptCbar;
    barrierCgFree(zq);
  }

  // Inside the phase, every user row's residual 1, the error at the switch 1.
  void inPhase() {
    ZqBarrier& B = b();
    cbar.assign(std::max(B.numOrigRows, 1), 1.0);
    keptCbar = B.cBarOrig;
    lent = true;
    B.cBarOrig = cbar.data();
    B.barrierMode = 3;
    B.cgx.feaserrAtSwitch = 1.0;
  }

  // A CG step decision at iteration 10 of the main phase; failing or not.
  void stepDecision(bool failing) {
    ZqBarrier& B = b();
    B.switchingOn = 1;
    B.barrierMode = 2;
    B.iter = 10;
    B.directStep = 0;
    B.stepOutcome = 1;
    B.cNorm = 1.0;
    B.cgx.linResNorm = failing ? 0.95 : 0.5;
    B.lsx.cNormTrial = 0.995;
    B.loopx.feaserr = 1.0;
    B.loopx.feasiblePoint = 0;
    if (B.loopx.mode2Iters == 0) B.loopx.mode2Iters = 5;
  }
};

// Entry test: the count of consecutive failing iterations against
// switchLevel, reset by a good one; the blocks of the test.
TEST(FeasibilityPhase, EntryTestCountsFailingIterations) {
  struct Case {
    const char* name;
    int level;
    std::vector<bool> failing;  // iterations in order
    std::vector<int> results;
  };
  const std::vector<Case> cases = {
      {"level 1: first failing iteration", 1, {true}, {1}},
      {"level 2: second in a row", 2, {true, true}, {0, 1}},
      {"level 2: a good iteration resets", 2, {true, false, true, true}, {0, 0, 0, 1}},
      {"level 3", 3, {true, true, false, true, true, true}, {0, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhaseBlock t;
    t.b().switchLevel = c.level;
    for (size_t k = 0; k < c.failing.size(); ++k) {
      t.stepDecision(c.failing[k]);
      EXPECT_EQ(switchToRestorationCheck(t.zq), c.results[k]) << k;
    }
  }
  struct Block {
    const char* name;
    void (*set)(ZqBarrier&);
  };
  const std::vector<Block> blocks = {
      {"ten phases entered", [](ZqBarrier& B) { B.loopx.feasPhaseEntries = 10; }},
      {"two main-phase iterations", [](ZqBarrier& B) { B.loopx.mode2Iters = 2; }},
      {"switching off", [](ZqBarrier& B) { B.switchingOn = 0; }},
      {"in the phase", [](ZqBarrier& B) { B.barrierMode = 3; }},
      {"before the fourth iteration", [](ZqBarrier& B) { B.iter = 3; }},
      {"feasible enough", [](ZqBarrier& B) { B.loopx.feaserr = 1e-9; }},
      {"trial reduces the violation", [](ZqBarrier& B) { B.lsx.cNormTrial = 0.5; }},
  };
  for (const Block& blk : blocks) {
    SCOPED_TRACE(blk.name);
    PhaseBlock t;
    t.b().switchLevel = 1;
    t.stepDecision(true);
    blk.set(t.b());
    EXPECT_EQ(switchToRestorationCheck(t.zq), 0);
  }
  // Nine phases entered still allow the tenth.
  PhaseBlock t;
  t.b().switchLevel = 1;
  t.stepDecision(true);
  t.b().loopx.feasPhaseEntries = 9;
  EXPECT_EQ(switchToRestorationCheck(t.zq), 1);
}

// Entry saves and changes, return restores; the proximal weights of the
// phase.
TEST(FeasibilityPhase, EntryAndReturnSaveAndRestore) {
  PhaseBlock t;
  ZqBarrier& b = t.b();
  ZQ_context* zq = t.zq;
  b.proximalOn = 1;
  b.mu = 0.04;
  zq->eff.bar_murule = optWord("bar_murule", "adaptive");
  zq->eff.bar_feasible = optWord("bar_feasible", "stay");
  zq->eff.bar_penaltycons = optWord("bar_penaltycons", "none");
  zq->opt.bar_relaxcons = optWord("bar_relaxcons", "eqs");
  zq->opt.bar_switchobj = optWord("bar_switchobj", "scalarprox");
  for (int j = 0; j < zq->pre_n; ++j) b.xB[j] = 0.5 - 0.2 * j;  // every |x_j| <= 1
  b.loopx.feaserr = 3.0;
  switchRestorationInit(zq);
  EXPECT_EQ(b.barrierMode, 4);
  EXPECT_EQ(zq->drv.restart, 1);
  EXPECT_EQ(b.inFeasPhase, 1);
  EXPECT_EQ(zq->request_code, 5);
  EXPECT_EQ(zq->eff.bar_feasible, optWord("bar_feasible", "get_stay"));
  EXPECT_EQ(zq->eff.bar_penaltycons, optWord("bar_penaltycons", "all"));
  EXPECT_EQ(zq->opt.bar_relaxcons, optWord("bar_relaxcons", "none"));
  EXPECT_EQ(zq->eff.bar_murule, optWord("bar_murule", "adaptive"));
  EXPECT_DOUBLE_EQ(b.proximalWeight, 0.01 / zq->pre_n);  // min(sqrt(0.04), 0.01) / n
  EXPECT_DOUBLE_EQ(b.proximalScale, 1.0);
  EXPECT_DOUBLE_EQ(b.cgx.feaserrAtSwitch, 3.0);
  for (int j = 0; j < b.numPrimal; ++j) EXPECT_EQ(b.cgx.proximalCenter[j], b.xB[j]);
  EXPECT_EQ(b.evalx.proximalCenter, b.cgx.proximalCenter);
  b.mu = 1e-6;
  EXPECT_DOUBLE_EQ(switchProximalWeight(zq), 1e-3 / zq->pre_n);
  b.barrierMode = 3;
  switchMainModeInit(zq);
  EXPECT_EQ(b.barrierMode, 5);
  EXPECT_EQ(b.inFeasPhase, 0);
  EXPECT_EQ(zq->eff.bar_feasible, optWord("bar_feasible", "stay"));
  EXPECT_EQ(zq->eff.bar_penaltycons, optWord("bar_penaltycons", "none"));
  EXPECT_EQ(zq->opt.bar_relaxcons, optWord("bar_relaxcons", "eqs"));
  EXPECT_EQ(b.penaltyPi, 1.0);
  for (int j = 0; j < b.numPrimal; ++j) EXPECT_EQ(b.cgx.feasPhaseEndPoint[j], b.xB[j]);
  // The next excursion: a large variable scales the weight.
  b.barrierMode = 2;
  b.xB[0] = -4.0;
  switchRestorationInit(zq);
  EXPECT_DOUBLE_EQ(b.proximalScale, 0.25);
}

// Return test: a known feasible point returns at once; the linear model's
// 90% and the tenfold fall of the feasibility error; stagnation pushes mu.
TEST(FeasibilityPhase, ReturnTest) {
  struct Case {
    const char* name;
    int feasiblePoint;
    double lin, feaserr;
    int expected;
  };
  // ||cBarOrig|| of the fixture's start point is r; the error at the switch 1.
  const std::vector<Case> cases = {
      {"known feasible point", 1, 1e9, 0.9, 1},
      {"linear model removes 90% and error fell tenfold", 0, 0.0, 0.1, 1},
      {"error fell tenfold only", 0, 1e9, 0.1, 0},
      {"error below 1e-8", 0, 1e9, 1e-9, 1},
      {"no progress", 0, 1e9, 0.9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhaseBlock t;
    ZqBarrier& b = t.b();
    t.inPhase();
    b.loopx.feaserrMin = 1e-3;
    b.loopx.feasiblePoint = c.feasiblePoint;
    b.cgx.linCbarOrigNorm = c.lin;
    b.loopx.feaserr = c.feaserr;
    EXPECT_EQ(switchToMainModeCheck(t.zq), c.expected);
    EXPECT_DOUBLE_EQ(b.cgx.cBarOrigNorm, std::sqrt(double(b.numOrigRows)));
    b.barrierMode = 2;
    EXPECT_EQ(switchToMainModeCheck(t.zq), 0) << "only inside the phase";
  }
  // Five checks in a row without progress, barrier terms outweighing the
  // objective: the subproblem counts as solved.
  PhaseBlock t;
  ZqBarrier& b = t.b();
  t.inPhase();
  b.cgx.linCbarOrigNorm = 1e9;
  b.loopx.feaserr = b.loopx.feaserrPrev = 0.9;
  b.loopx.mode3Iters = 2;
  b.mu = 0.1;
  b.muMin = 0.0;
  b.phiB = 10.0;
  b.objPenB = 1.0;
  b.subproblemSolved = 0;
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(switchToMainModeCheck(t.zq), 0);
    EXPECT_EQ(b.loopx.feasPhaseChecks, k);
    EXPECT_EQ(b.subproblemSolved, k == 5 ? 1 : 0) << k;
  }
}

// The saved primal vectors belong to the solve: they grow when a later
// pass has a longer primal vector and keep what they hold, and the next
// entry finds them (no per-pass allocation to read after it is freed).
TEST(FeasibilityPhase, SavedVectorsLiveAcrossPassesAndGrow) {
  PhaseBlock t;
  ZqBarrier& b = t.b();
  const int np = b.numPrimal;
  ASSERT_GT(np, 4);
  b.workEstimate = 0;
  b.numPrimal = np - 3;  // a first pass with a shorter primal vector
  for (int j = 0; j < np; ++j) b.xB[j] = 1.0 + j;
  switchRestorationInit(t.zq);
  EXPECT_EQ(b.cgx.savedLen, np - 3);
  const double* first = b.cgx.proximalCenter;
  b.numPrimal = np;  // the phase's longer vector
  for (int j = 0; j < np; ++j) b.xB[j] = -1.0 - j;
  switchMainModeInit(t.zq);
  EXPECT_EQ(b.cgx.savedLen, np);
  EXPECT_EQ(b.workEstimate, np);
  for (int j = 0; j < np - 3; ++j) EXPECT_EQ(b.cgx.proximalCenter[j], 1.0 + j) << "kept through the growth";
  for (int j = 0; j < np; ++j) EXPECT_EQ(b.cgx.feasPhaseEndPoint[j], -1.0 - j);
  EXPECT_NE(b.cgx.proximalCenter, first);
  EXPECT_EQ(b.evalx.proximalCenter, b.cgx.proximalCenter);
  // A second entry reuses the vectors.
  const double* end = b.cgx.feasPhaseEndPoint;
  switchRestorationInit(t.zq);
  EXPECT_EQ(b.cgx.feasPhaseEndPoint, end);
  for (int j = 0; j < np; ++j) EXPECT_EQ(b.cgx.proximalCenter[j], -1.0 - j);
}

}  // namespace

namespace {

// First points of the two restarted passes read the saved vectors at the
// places their layouts give: the feasibility phase's bound slacks from the
// entry point, the main phase's slacks from the phase's end point (whose
// variables also hold a penalty variable per inequality and two per
// equality).
TEST(FeasibilityPhase, FirstPointsReadTheSavedVectors) {
  PhaseBlock t;
  ZqBarrier& b = t.b();
  const int n = t.zq->pre_n, nb = b.numBarVars, nonEq = b.numIneqRows, np = b.numPrimal;
  ASSERT_EQ(b.numPenVars, 0);
  ASSERT_EQ(b.numRelaxEq, 0);
  const int bnds = b.numBndRows;
  // Entry point: markers 100 + j.
  for (int j = 0; j < np; ++j) b.xB[j] = 100.0 + j;
  switchRestorationInit(t.zq);
  for (int j = 0; j < np; ++j) b.xB[j] = -1.0;  // what the initialisation gave
  switchRestorationXbarInit(t.zq);
  for (int k = 0; k < nonEq; ++k) EXPECT_EQ(b.xB[nb + k], -1.0) << "non-equality slacks keep their start";
  for (int k = 0; k < bnds; ++k) EXPECT_EQ(b.xB[nb + nonEq + k], 100.0 + n + nonEq + k) << k;
  for (int j = 0; j < n; ++j) EXPECT_EQ(b.xB[j], -1.0);

  // End point of a phase with every constraint penalised: markers 200 + j.
  const int q0 = 2 * b.numEqRows + n + nonEq;
  std::vector<double> end(q0 + nonEq + bnds + 8);
  for (size_t j = 0; j < end.size(); ++j) end[j] = 200.0 + double(j);
  double* own = b.cgx.feasPhaseEndPoint;
  b.cgx.feasPhaseEndPoint = end.data();
  b.cgx.numRelaxEqFeas = 0;
  for (int j = 0; j < np; ++j) b.xB[j] = -1.0;
  switchMainModeXbarInit(t.zq);
  for (int k = 0; k < nonEq + bnds; ++k) EXPECT_EQ(b.xB[nb + k], 200.0 + q0 + k) << k;
  for (int j = 0; j < nb; ++j) EXPECT_EQ(b.xB[j], -1.0);
  b.cgx.feasPhaseEndPoint = own;
}

}  // namespace

namespace {

// The user rows' residuals leave the penalty variables out: moving every
// penalty variable changes the barrier rows but not cBarOrig.
TEST(FeasibilityPhase, UserRowResidualsLeaveThePenaltyVariablesOut) {
  bar_test::BarBlock t({{"algorithm", 2}, {"bar_penaltycons", 2}});
  ZqBarrier& b = t.b();
  ASSERT_GT(b.numPenVars, 0);
  const int np = b.numPrimal, m = b.numCons, n = t.zq->pre_n;
  std::vector<double> x1(b.xB, b.xB + np), x2 = x1;
  for (int k = 0; k < b.numPenVars; ++k) x2[n + k] += 0.25 * (k + 1);
  std::vector<double> r1(m), r2(m), viol(m);
  std::vector<double> o1(std::max(b.numOrigRows, 1)), o2(o1.size());
  double objPen = 0.0, phi = 0.0;
  barrierFormFC(t.zq, b.mu, 0.0, x1.data(), t.zq->pre_c, &objPen, &phi, r1.data(), viol.data());
  barrierFormFC(t.zq, b.mu, 0.0, x2.data(), t.zq->pre_c, &objPen, &phi, r2.data(), viol.data());
  switchComputeCbarOrig(t.zq, r1.data(), x1.data(), o1.data());
  switchComputeCbarOrig(t.zq, r2.data(), x2.data(), o2.data());
  EXPECT_NE(r1, r2);
  for (int i = 0; i < b.numOrigRows; ++i) EXPECT_NEAR(o1[i], o2[i], 1e-14) << i;
  // The linearised residual along a step that moves only penalty
  // variables is the residual itself.
  std::vector<double> dx(np, 0.0);
  for (int k = 0; k < b.numPenVars; ++k) dx[n + k] = 1.0;
  double* kept = b.cBarOrig;
  b.cBarOrig = o1.data();
  double lin = -1.0;
  switchComputeLinCbarOrig(t.zq, dx.data(), &lin);
  b.cBarOrig = kept;
  double expected = 0.0;
  for (int i = 0; i < b.numOrigRows; ++i) expected += o1[i] * o1[i];
  EXPECT_NEAR(lin, std::sqrt(expected), 1e-14);
}

}  // namespace

namespace {

// One excursion through the restarts as the driver makes them: entry, the
// feasibility phase's pass, return, the main phase's pass. The first point
// of each pass takes its slacks from the vector saved at the switch (marked
// above every residual, so that the first slack reset keeps them), and
// the options changed on entry are the host's again after the return.
TEST(FeasibilityPhase, ExcursionThroughTheRestarts) {
  bar_test::BarBlock t({{"algorithm", 2}, {"bar_switchrule", 3}, {"bar_relaxcons", 2}});
  ASSERT_EQ(t.initResult, 0) << t.out;
  ZQ_context* zq = t.zq;
  ASSERT_EQ(t.b().switchingOn, 1);
  ASSERT_EQ(t.b().barrierMode, 2);
  const int n = zq->pre_n;
  auto restart = [&] {
    zq->solving = 1;
    zql_free_tempwork_barrier(zq);
    zq->request_code = 4;
    return barrierInitialize(zq);
  };
  // Entry from a main-phase point with marked slacks.
  {
    ZqBarrier& b = t.b();
    for (int j = b.numBarVars; j < b.numPrimal; ++j) b.xB[j] = 10.0 + 0.125 * j;
  }
  const std::vector<double> entry(t.b().xB, t.b().xB + t.b().numPrimal);
  const int nonEq = t.b().numIneqRows;
  switchRestorationInit(zq);
  EXPECT_EQ(zq->drv.restart, 1);
  EXPECT_EQ(zq->opt.bar_relaxcons, 0);
  ASSERT_EQ(restart(), 0) << t.out;
  {
    ZqBarrier& b = t.b();
    EXPECT_EQ(b.barrierMode, 3);
    EXPECT_EQ(b.inFeasPhase, 1);
    ASSERT_GT(b.numPenVars, 0) << "every row is penalised in the phase";
    const int bnds = b.numBndRows - b.numPenVars - b.numConicQuadCons - 2 * b.numRelaxEq;
    ASSERT_GT(bnds, 0);
    for (int k = 0; k < bnds; ++k)
      EXPECT_EQ(b.xB[b.numBarVars + b.numIneqRows + k], entry[size_t(n + nonEq + k)]) << k;
    // The phase's end point, marked again.
    for (int j = b.numBarVars; j < b.numPrimal; ++j) b.xB[j] = 20.0 + 0.25 * j;
  }
  const std::vector<double> end(t.b().xB, t.b().xB + t.b().numPrimal);
  const int phaseBarVars = t.b().numBarVars;
  switchMainModeInit(zq);
  EXPECT_EQ(zq->opt.bar_relaxcons, 2);
  ASSERT_EQ(restart(), 0) << t.out;
  {
    ZqBarrier& b = t.b();
    EXPECT_EQ(b.barrierMode, 2);
    EXPECT_EQ(b.inFeasPhase, 0);
    EXPECT_EQ(b.numPenVars, 0);
    const int bnds = b.numBndRows - b.numConicQuadCons - 2 * b.numRelaxEq;
    for (int k = 0; k < b.numIneqRows + bnds; ++k)
      EXPECT_EQ(b.xB[b.numBarVars + k], end[size_t(phaseBarVars + k)]) << k;
  }
  zq->solving = 0;
}

}  // namespace
