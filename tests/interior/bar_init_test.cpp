// Start of a barrier pass: dimensions, maps, starting values, work space,
// the first slacks, the initial-point shift and the small start routines,
// on the block fixture's models.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "interior/bar_block.h"
#include "interior/bar_block_fixture.h"
#include "interior/bar_init.h"
#include "interior/linsys/aug_system.h"
#include "interior/solve_models_fixture.h"
#include "options/option_rows.h"
#include "solve/release.h"

using namespace bar_test;
using std::vector;

namespace {

constexpr double kRelax = 1e-10;  // relaxation bound of the default tolerances

}  // namespace

TEST(BarInit, DimensionsMapsAndStartOfTheSmallModel) {
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  const ZqBarrier& B = m.b();
  // Presolved rows: c0 (=), c1 (>=), c2 (<=), c3 lower side, c3 upper twin.
  ASSERT_EQ(m.ivec(m.zq->conType, 5), (vector<int>{4, 1, 2, 1, 2}));
  EXPECT_EQ((vector<int>{B.numBarVars, B.numRows, B.numEqRows, B.numIneqRows, B.numFixRows, B.numBndRows,
                         B.numSlacks, B.numPrimal, B.numCons, B.numOrigRows, B.numVarsWithPen, B.numSlacksNoPen}),
            (vector<int>{5, 5, 1, 4, 1, 4, 8, 13, 10, 10, 5, 8}));
  EXPECT_EQ(B.workEstimate, 7 + 4 + 5 + 3 * 4);
  EXPECT_EQ(B.eqJacNnz, 3);
  EXPECT_EQ(B.ineqJacNnz, 8);
  EXPECT_EQ(B.jacNnz, 3 + 8 + 1 + 4 + 8);

  EXPECT_EQ(m.ivec(B.conRow, 5), (vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(m.ivec(B.rowCon, 10), (vector<int>{0, 1, 2, 3, 4, -1, -1, -1, -1, -1}));
  EXPECT_EQ(m.vec(B.rowLo, 5), (vector<double>{6, 1, -kHuge, 0, -kHuge}));
  EXPECT_EQ(m.vec(B.rowUp, 5), (vector<double>{6, kHuge, 2, kHuge, 10}));
  EXPECT_EQ(m.ivec(B.rowUpperSense, 10), (vector<int>{0, 0, 1, 0, 1, 0, 0, 1, 0, 1}));
  EXPECT_EQ(m.ivec(B.fixVar, 1), vector<int>{3});
  EXPECT_EQ(m.vec(B.fixVal, 1), vector<double>{2});
  EXPECT_EQ(m.ivec(B.bndVar, 4), (vector<int>{0, 0, 1, 2}));
  EXPECT_EQ(m.ivec(B.bndIsLower, 4), (vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(m.vec(B.bndVal, 4), (vector<double>{0, 4, 1, 5}));
  EXPECT_EQ(m.vec(B.varLo, 5), (vector<double>{0, 1, -kHuge, 2, -kHuge}));
  EXPECT_EQ(m.vec(B.varUp, 5), (vector<double>{4, kHuge, 5, 2, kHuge}));

  // Variables, then the inequality slacks (c1, c2, c3 and its twin), then
  // the bound slacks; all start above the push of 0.1.
  EXPECT_EQ(m.vec(B.xB, 13), (vector<double>{1, 2, 3, 2, 0.5, 0.5, 3, 4, 6, 1, 3, 1, 2}));
  EXPECT_EQ(m.vec(B.savedC, 5), (vector<double>{6, 1.5, -1, 4, 4}));
  EXPECT_DOUBLE_EQ(B.objAtIterate, 1 + 4 + 0.25 + 3);

  // Starting values of the loop.
  // A fresh pass starts in barrier mode 1 (the complementarity weight of 10
  // below shows it) and its switching set-up moves it on to mode 2.
  EXPECT_EQ(B.barrierMode, 2);
  EXPECT_EQ(B.stepKind, 2);
  EXPECT_EQ(B.freeNormalStep, 0);
  EXPECT_EQ(B.stepOutcome, 1);
  EXPECT_EQ(B.lastAccepted, 1);
  EXPECT_EQ(B.iterPending, 1);
  EXPECT_EQ(B.alpha, 1.0);
  EXPECT_EQ(B.slackFloor, 5e-16);
  EXPECT_EQ(B.muMin, 3e-16);
  EXPECT_EQ(B.qrTol, 1e-14);
  EXPECT_EQ(B.fracToBoundary, 0.995);
  EXPECT_DOUBLE_EQ(B.trRadius, std::sqrt(5.0));
  EXPECT_EQ(B.lbfgsDim, 2 * m.zq->opt.lmsize);
  EXPECT_EQ(B.lbfgsLen, 13 + 10);
  // Switching stays off whatever the rule says.
  EXPECT_EQ(B.switchingOn, 0);
  EXPECT_EQ(B.switchPenalty1, 1e6);
  EXPECT_EQ(B.switchLevel, 1000000);
  EXPECT_EQ(B.penaltyPi, 10.0);
  EXPECT_EQ(B.mpecPiInit, 10.0);
  EXPECT_EQ(B.barPrimFeas, [&] {
    double v = 0;
    for (int i = 0; i < B.numCons; ++i) v = std::max(v, std::fabs(B.cB[i]));
    return v;
  }());
  EXPECT_EQ(m.zq->request_code, 4);
}

TEST(BarInit, OptionsChangeRelaxationFormsAndWorkSpace) {
  struct Case {
    const char* name;
    vector<std::pair<const char*, double>> options;
    int relaxEq, barVars, bndRows;
    double ineqShift;
    int form;
  };
  const Case cases[] = {
      {"defaults", {}, 0, 5, 4, 0.0, 1},
      {"relax equalities", {{"bar_relaxcons", 1}}, 1, 6, 6, 0.0, 1},
      {"relax inequalities", {{"bar_relaxcons", 2}}, 0, 5, 4, kRelax, 1},
      {"relax all in stay mode", {{"bar_relaxcons", 3}, {"bar_feasible", 1}}, 1, 6, 6, 0.0, 1},
      {"full system", {{"bar_linsys", 0}}, 0, 5, 4, 0.0, 1},
      {"bounds eliminated", {{"bar_linsys", 2}}, 0, 5, 4, 0.0, 2},
      {"inequalities with a fixed variable", {{"bar_linsys", 3}}, 0, 5, 4, 0.0, 1},
      {"moderate switching", {{"bar_switchrule", 2}}, 0, 5, 4, 0.0, 1},
      {"aggressive switching", {{"bar_switchrule", 3}}, 0, 5, 4, 0.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarBlock m(c.options);
    ASSERT_EQ(m.initResult, 0) << m.out;
    const ZqBarrier& B = m.b();
    EXPECT_EQ(B.numRelaxEq, c.relaxEq);
    EXPECT_EQ(B.numBarVars, c.barVars);
    EXPECT_EQ(B.numBndRows, c.bndRows);
    EXPECT_EQ(B.relaxIneqShift, c.ineqShift);
    EXPECT_EQ(B.linsysFormKKT, c.form);
    EXPECT_EQ(m.zq->eff.bar_linsys, c.form);
    // Phase switching: level 2 for the moderate rule, 1 for the aggressive
    // one on this non-convex model; off otherwise.
    const int rule = m.zq->eff.bar_switchrule;
    const int level = rule == 2 ? 2 : rule == 3 ? 1 : 1000000;
    EXPECT_EQ(B.switchingOn, level < 1000000 ? 1 : 0);
    EXPECT_EQ(B.switchLevel, level);
    EXPECT_EQ(B.switchPenalty1, level < 1000000 ? 1.0 : 1e6);
    // A relaxed equality: one variable in [-r, r] and its two bound rows.
    if (c.relaxEq) {
      EXPECT_EQ(B.varLo[5], -kRelax);
      EXPECT_EQ(B.varUp[5], kRelax);
      EXPECT_EQ(m.ivec(B.bndVar + 4, 2), (vector<int>{5, 5}));
      EXPECT_EQ(m.ivec(B.bndIsLower + 4, 2), (vector<int>{1, 0}));
      EXPECT_EQ(m.vec(B.bndVal + 4, 2), (vector<double>{-kRelax, kRelax}));
    }
    // Shifted inequality bounds: lower sides down, upper sides up.
    EXPECT_EQ(B.rowLo[1], 1.0 - c.ineqShift);
    EXPECT_EQ(B.rowUp[2], 2.0 + c.ineqShift);
    EXPECT_EQ(B.rowLo[0], 6.0);
  }
}

TEST(BarInit, OptionalWorkSpaceFollowsTheOptions) {
  struct Case {
    const char* name;
    vector<std::pair<const char*, double>> options;
    double* ZqBarrier::*present;
    double* ZqBarrier::*absent;
  };
  const Case cases[] = {
      {"internal solver refines", {{"linsolver", 1}}, &ZqBarrier::refineWork, &ZqBarrier::denseJac},
      {"dense path", {{"linsolver", 3}}, &ZqBarrier::denseJac, &ZqBarrier::refineWork},
      {"difference products", {{"hessopt", 4}, {"algorithm", 2}}, &ZqBarrier::hvFdWork1, &ZqBarrier::dirWork0},
      {"quasi-Newton", {{"hessopt", 2}}, &ZqBarrier::prevStepX, &ZqBarrier::hvFdWork1},
      {"watchdog", {{"bar_watchdog", 1}}, &ZqBarrier::wdX, &ZqBarrier::prevStepX},
      {"filter", {{"bar_globalize", 2}, {"bar_murule", 2}}, &ZqBarrier::filterPhi, &ZqBarrier::wdX},
      {"no filter", {{"bar_globalize", 0}}, &ZqBarrier::dirWorkC5, &ZqBarrier::filterPhi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarBlock m(c.options);
    ASSERT_EQ(m.initResult, 0) << m.out;
    EXPECT_NE(m.b().*c.present, nullptr);
    EXPECT_EQ(m.b().*c.absent, nullptr);
  }
  // Sizes stored whatever the solver; the reduced Hessian of the dense path
  // is never larger than the primal dimension.
  BarBlock dense({{"linsolver", 3}});
  const ZqBarrier& B = dense.b();
  EXPECT_EQ(B.refineLen, 4 * (13 + 10));
  EXPECT_EQ(B.denseLwork, 66 * 13 + 64);
  EXPECT_EQ(B.denseRedDim, 13);
  BarBlock filter({{"bar_globalize", 2}, {"bar_murule", 2}, {"maxit", 50}});
  EXPECT_EQ(filter.b().filterSize, 60);
}

TEST(BarInit, BareModelHasNoRowsAndNoSlackArrays) {
  BarBlock m({}, Model::kBare);
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  EXPECT_EQ(B.numCons, 0);
  EXPECT_EQ(B.numSlacks, 0);
  EXPECT_EQ(B.numPrimal, 2);
  EXPECT_EQ(B.barPrimFeas, 0.0);
  EXPECT_EQ(B.cSq, nullptr);
  EXPECT_EQ(B.cTrialSaved, nullptr);
  EXPECT_NE(B.lambdaB, nullptr);  // row arrays exist with no entries
  EXPECT_EQ(m.vec(B.xB, 2), (vector<double>{3, 1}));
  // The conjugate-gradient work space comes on first use and goes with the
  // arrays; the record and its scalars stay for a restart.
  EXPECT_EQ(B.cgReady, 0);
  barrierInitializeCG(m.zq);
  EXPECT_EQ(B.cgReady, 1);
  EXPECT_NE(B.cgWork4, nullptr);
  EXPECT_NE(B.uTangential, nullptr);
  barrierReleaseWork(m.zq);
  EXPECT_EQ(B.cgReady, 0);
  EXPECT_EQ(B.xB, nullptr);
  EXPECT_EQ(B.cgWork4, nullptr);
  EXPECT_EQ(m.zq->bar, &B);
  EXPECT_EQ(B.numPrimal, 2);
}

TEST(BarInit, UndefinedStartPointEndsThePass) {
  struct Case {
    const char* name;
    int con;             // constraint made NaN, -1: the objective
    const char* conName; // name given to it, or none
    const char* message;
  };
  const Case cases[] = {
      {"objective", -1, nullptr,
       "ERROR: Objective function undefined at the initial point.\n"
       "       Please choose an initial point where the objective is defined.\n"},
      {"constraint", 2, nullptr,
       "\nERROR: Constraint c[2] is undefined at the initial point.\n"
       "       Please choose an initial point where all functions are defined.\n"},
      {"named constraint", 1, "link",
       "\nERROR: Constraint link is undefined at the initial point.\n"
       "       Please choose an initial point where all functions are defined.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarBlock m;
    ASSERT_EQ(m.initResult, 0) << m.out;
    if (c.conName) {
      ASSERT_EQ(ZQ_set_con_name(m.zq, c.con, c.conName), 0);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    (c.con < 0 ? m.zq->pre_obj : m.zq->pre_c[c.con]) = nan;
    m.zq->opt.outlev = 1;
    m.take();
    EXPECT_EQ(barrierInitialize(m.zq), -1);
    EXPECT_EQ(m.zq->return_code, ZQ_RC_EVAL_ERR);
    EXPECT_EQ(m.zq->request_code, 5);
    EXPECT_EQ(m.take(), c.message);
  }
}

TEST(BarInit, SlacksFromConstraintValuesAndStepsOnThePoint) {
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  vector<double> x(m.vec(B.xB, 13));
  // Every slack is at least the push.
  initializeSlacks(m.zq, m.zq->pre_c, 1.5, x.data());
  EXPECT_EQ(x, (vector<double>{1, 2, 3, 2, 0.5, 1.5, 3, 4, 6, 1.5, 3, 1.5, 2}));

  // Variables move by the step, slacks by s (1 + d), raised to the floor.
  const vector<double> step{0.5, -1, 0, 0, 2, -0.5, 1, -2, 0, 0, -1, 0.25, 0};
  updateIterate(m.zq, step.data(), x.data());
  EXPECT_EQ(x, (vector<double>{1.5, 1, 3, 2, 2.5, 0.75, 6, 5e-16, 6, 1.5, 5e-16, 1.875, 2}));
}

TEST(BarInit, InitialShiftMovesSlacksAndMultipliersInside) {
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  // Slacks 0.5, 3, 4, 6 (rows 1-4) and 1, 3, 1, 2 (bound rows 6-9).
  std::fill(B.lambdaB, B.lambdaB + 10, 1.0);
  vector<double> dx(13, 0.0), dLambda(10, 0.0), work(10, 0.0), lambdaTrial(10, 7.0), xTrial(13, 0.0);
  dx[5] = -3.0;    // slack of c1: 0.5 (1 - 3) = -1, so every slack shifts by 2 + 1
  dx[8] = -0.9;    // twin slack 6 -> 0.6 + 3 < 6: keeps 6
  dLambda[2] = -1.5;  // multiplier of c2: 1 - 1.5 = -0.5, so every multiplier shifts by 1 + 1
  m.zq->drv.pre_honorbnds[0] = 1;  // both bound slacks of x0 keep their values
  computeshift(m.zq, xTrial.data(), dx.data(), dLambda.data(), work.data(), lambdaTrial.data(), B.xB, 3);
  EXPECT_EQ(m.vec(xTrial.data(), 5), m.vec(B.xB, 5));
  EXPECT_EQ(m.vec(xTrial.data() + 5, 8), (vector<double>{2, 6, 7, 6, 1, 3, 4, 5}));
  // Inequality and bound rows: max(violation + 2, current); the equality and
  // fixed-variable rows are not touched.
  EXPECT_EQ(lambdaTrial, (vector<double>{7, 2, 2.5, 2, 2, 7, 2, 2, 2, 2}));
}

TEST(BarInit, ResetAfterAChangeOfMu) {
  struct Case {
    int murule;
    double radius, expected;
  };
  const Case cases[] = {{1, 0.1, 1.0}, {1, 3.0, 15.0}, {2, 0.1, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    BarBlock m({{"bar_murule", c.murule}});
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZqBarrier& B = m.b();
    B.trRadius = c.radius;
    B.muIters = B.muAccepted = 4;
    std::fill(B.cB, B.cB + B.numCons, 0.0);
    B.cB[1] = 0.3;
    B.cB[4] = 0.4;
    barrierInitializeSub(m.zq);
    EXPECT_EQ(B.trRadius, c.expected);
    EXPECT_EQ(B.muIters + B.muAccepted, 0);
    EXPECT_DOUBLE_EQ(B.penaltyFlexBound, 50.0);
  }
}

TEST(BarInit, NewStartFromTheCurrentPoint) {
  // An automatic bar_initmu is taken from the point: the feasibility error or
  // 1e-4 of the largest barrier-gradient entry, within [1e-6, 0.1]; a given
  // one stays. The slack push is min(0.1, mu), whatever the host's push.
  // The host values are whole numbers: the fixture sets an option as an
  // integer where it can.
  struct Case {
    const char* name;
    double initmu, push, feasError, grad, mu, effPush;
  };
  const Case cases[] = {
      {"feasibility error", -1, -1, 0.05, -3.0, 0.05, 0.05},
      {"gradient", -1, -1, 1e-9, -30.0, 3e-3, 3e-3},
      {"floor", -1, -1, 0.0, 0.0, 1e-6, 1e-6},
      {"cap, host push ignored", -1, 3, 7.0, 0.0, 0.1, 0.1},
      {"given mu", 2, 3, 0.05, -3.0, 2.0, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarBlock m({{"bar_murule", 0}, {"bar_initmu", c.initmu}, {"bar_slackboundpush", c.push}});
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZqBarrier& B = m.b();
    m.zq->eff.bar_murule = optWord("bar_murule", "auto");
    m.zq->drv.feas_error = c.feasError;
    std::fill(B.gradB, B.gradB + B.numPrimal, 0.0);
    B.gradB[2] = c.grad;
    barResetInitPoint(m.zq);
    EXPECT_DOUBLE_EQ(B.mu, c.mu);
    EXPECT_DOUBLE_EQ(m.zq->eff.bar_initmu, c.mu);
    EXPECT_DOUBLE_EQ(m.zq->eff.bar_slackboundpush, c.effPush);
    EXPECT_EQ(m.zq->eff.bar_murule, optWord("bar_murule", "monotone"));
    EXPECT_EQ(m.zq->eff.bar_directinterval, 0);
    EXPECT_EQ(B.muUpdateDue, 1);
    EXPECT_EQ(B.factored, 0);
  }
}

TEST(BarInit, RestartKeepsTheSolveStateAndFreshStartClearsIt) {
  struct Case {
    const char* name;
    int restart;
    double radius;
    int restartCount, refinements;
  };
  const Case cases[] = {{"restart", 1, 7.0, 2, 1}, {"fresh start", 0, std::sqrt(5.0), 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarBlock m;
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZqBarrier* before = m.zq->bar;
    before->trRadius = 7.0;
    before->restartCount = 2;
    before->refinements = 1;
    before->restartStallCount = 3;
    before->xB[0] = 99.0;
    before->lsx.watchdogCount = 10;  // the watchdog's limit holds per pass
    before->lsx.conIncreaseCount = 4;
    // The driver between passes: the work space goes, then a new pass.
    m.zq->drv.restart = c.restart;
    m.zq->solving = 1;
    zql_free_tempwork_barrier(m.zq);
    m.zq->solving = 0;
    if (c.restart) {
      ASSERT_EQ(m.zq->bar, before);
      EXPECT_EQ(before->xB, nullptr);
    } else {
      EXPECT_EQ(m.zq->bar, nullptr);
    }
    ASSERT_EQ(barrierInitialize(m.zq), 0) << m.out;
    const ZqBarrier& B = m.b();
    EXPECT_EQ(m.zq->drv.restart, 0);
    EXPECT_EQ(B.initx.restartPass, c.restart);
    EXPECT_DOUBLE_EQ(B.trRadius, c.radius);
    EXPECT_EQ(B.restartCount, c.restartCount);
    EXPECT_EQ(B.refinements, c.refinements);
    EXPECT_EQ(B.restartStallCount, 0);
    EXPECT_EQ(B.lsx.watchdogCount, 0);
    EXPECT_EQ(B.lsx.conIncreaseCount, 0);
    EXPECT_EQ(B.xB[0], 1.0);  // arrays made anew from the context's point
    EXPECT_EQ(B.numPrimal, 13);
  }
}

TEST(BarInit, RestartPassesOfASolveReachTheOptimum) {
  // Each pass ends after two iterations and asks for a new one, twice; the
  // passes after the first start from the block their predecessor kept.
  struct Case {
    int restarts, debug;
  };
  for (const Case& c : {Case{2, 0}, Case{2, 1}}) {
    SCOPED_TRACE(c.debug);
    ip_test::Hs071 m;
    m.common();
    m.setInt("restarts", c.restarts);
    m.setInt("restarts_maxit", 2);
    m.setInt("debug", c.debug);
    m.setString("outdir", ::testing::TempDir());
    ASSERT_EQ(m.solve(), 0) << m.out;
    EXPECT_NEAR(m.obj, 17.014017, 17.014017 * 1e-6);
    if (c.debug) {
      EXPECT_NE(m.out.find("Performing restart 1 of 2...\n"), std::string::npos);
      EXPECT_NE(m.out.find("Performing restart 2 of 2...\n"), std::string::npos);
    }
  }
}

namespace {

// linsolver 6 in its iterative mode (linsolver_inexact 1) solves the
// projection system without refinement: the work vector that keeps the
// right-hand side for the residuals of the refinement stays untouched.
// Every other setting refines; every setting with an augmented system of
// its own analyses it before its first factorisation.
TEST(BarInit, IterativeModeOfTheSparseSolverSkipsRefinement) {
  const int ma57 = optWord("linsolver", "ma57"), sparse = optWord("linsolver", "mklpardiso");
  const struct {
    int solver;
    int inexact;
    bool refined;
  } cases[] = {{ma57, 0, true}, {ma57, 1, true}, {sparse, 0, true}, {sparse, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.solver) + " " + std::to_string(c.inexact));
    bar_test::BarBlock m({{"linsolver", c.solver}, {"linsolver_inexact", c.inexact}});
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZqBarrier* b = m.zq->bar;
    ASSERT_EQ(b->useKKTforAUG, 0);
    EXPECT_EQ(b->aug.analysisNeeded, 1);
    barrierAUGformAndFactor(m.zq);
    ASSERT_GE(m.zq->return_code, 0);
    EXPECT_EQ(b->aug.analysisNeeded, 0);
    const int np = b->numPrimal, nc = b->numCons;
    std::vector<double> x(static_cast<size_t>(np)), y(static_cast<size_t>(nc)), rc(static_cast<size_t>(nc), 1.0),
        w(4 * static_cast<size_t>(np + nc), std::nan(""));
    const std::vector<double> rp(b->gradB, b->gradB + np);
    barrierAUGsolve(m.zq, x.data(), y.data(), rp.data(), rc.data(), w.data(), w.data() + (np + nc),
                    w.data() + 2 * (np + nc), w.data() + 3 * (np + nc), 5);
    EXPECT_GT(b->aug.passes, 0);
    EXPECT_EQ(!std::isnan(w[size_t(np + nc)]), c.refined);
    for (double v : x) EXPECT_TRUE(std::isfinite(v));
  }
}

}  // namespace
