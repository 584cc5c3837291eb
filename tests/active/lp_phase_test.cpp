// The LP phase's penalty steering and radius search, and the step-size
// stops of the termination test, on small hand-built blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "active/active_block.h"
#include "active/lp_step.h"
#include "active/terminate.h"
#include "core/context.h"
#include "zoquel.h"

namespace {

constexpr double kInf = 1.7976931348623157e308;

// Two variables and two rows: the equality row 1 + d0 = 0 and the
// inequality row d1 >= 0, so v(d) = |1 + d0| + max(0, -d1).
struct Block {
  ZQ_context* zq = nullptr;
  ZqActiveSet a{};
  std::vector<double> c{1.0, 0.0}, cl = std::vector<double>(2), g{1.0, 1.0}, x{0.0, 0.0};
  std::vector<double> dLP{0.0, 0.0}, saved = std::vector<double>(2), best = std::vector<double>(2);
  std::vector<double> jval{1.0, 1.0}, clo = std::vector<double>(2), cup = std::vector<double>(2);
  std::vector<double> xlo{-kInf, -kInf}, xup{kInf, kInf}, d = std::vector<double>(2);
  std::vector<double> lam = std::vector<double>(2), lamNP = std::vector<double>(2), lamLP = std::vector<double>(2);
  std::vector<double> px = std::vector<double>(2), pc = std::vector<double>(1);
  std::vector<int> jrow{1, 2}, jcol{1, 2}, varType{0, 0}, conType{0};
  std::vector<int> basis = std::vector<int>(4), savedBasis = std::vector<int>(4), bestBasis = std::vector<int>(4);
  Block() {
    ZQ_new(&zq);
    zq->act = &a;
    a.n = 2;
    a.rows = 2;
    a.mE = 1;
    a.mI = 1;
    a.lp_cols = 2;
    a.lp_nnzJ = 2;
    a.c = c.data();
    a.cl = cl.data();
    a.g = g.data();
    a.x = x.data();
    a.d = d.data();
    a.dLP = dLP.data();
    a.saved_step = saved.data();
    a.best_step = best.data();
    a.jval = jval.data();
    a.jrow = jrow.data();
    a.jcol = jcol.data();
    a.lp_basis = basis.data();
    a.saved_basis = savedBasis.data();
    a.best_basis = bestBasis.data();
    a.lp_clo = clo.data();
    a.lp_cup = cup.data();
    a.varType = varType.data();
    a.conType = conType.data();
    a.plambda = lam.data();
    a.lamNoPen = lamNP.data();
    a.lamLP = lamLP.data();
    a.px = px.data();
    a.pc = pc.data();
    a.pen_ceiling = 1e20;
    a.min_radius = 1e-6;
    a.suff_frac = 0.1;
    a.steer_state = 1;
    zq->app_xLoBnds = xlo.data();
    zq->app_xUpBnds = xup.data();
  }
  ~Block() {
    zq->act = nullptr;
    zq->app_xLoBnds = zq->app_xUpBnds = zq->app_x = zq->lambda = zq->pre_x = zq->pre_lambda = nullptr;
    zq->app_to_pre_var = nullptr;
    zq->app_n = zq->pre_n = 0;
    ZQ_free(&zq);
  }
  // One steering decision after an LP that returned the step `step`.
  void steer(std::vector<double> step, int lpSolves, int status = 0) {
    dLP = step;
    a.lp_solves = lpSolves;
    a.lp_status = status;
    a.v_d = lpLinearInfeasibility(zq, a.dLP, &a.lin_feasible);
    lpSteer(zq);
  }
};

TEST(LpSteering, CeilingAndFailedLpStopTheIncreases) {
  struct Case {
    const char* name;
    double nu;
    int status, state;
    std::vector<double> expectStep;
  };
  const Case cases[] = {
      {"ceiling", 1e20, 0, 1, {-0.5, 0.0}},
      {"ceiling in the feasibility state keeps the step", 1e20, 0, 2, {-0.5, 0.0}},
      {"failed LP", 10.0, 3, 1, {-0.5, 0.0}},
      {"failed feasibility LP restores the first step", 10.0, 3, 2, {7.0, 7.0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Block b;
    b.a.nu = k.nu;
    b.a.v_cur = 1.0;
    b.a.steer_state = k.state;
    b.saved = {7.0, 7.0};
    b.steer({-0.5, 0.0}, 2, k.status);
    EXPECT_EQ(b.a.steer_outcome, 5);
    EXPECT_EQ(b.a.resolve, 0);
    EXPECT_EQ(b.a.nu, k.nu);
    EXPECT_EQ(b.dLP, k.expectStep);
  }
}

TEST(LpSteering, OneFeasibilityLpAfterAnInfeasibleFirstLp) {
  struct Case {
    const char* name;
    std::vector<double> feasStep;
    int outcome, state, resolve;
    double nu;
    std::vector<double> expectStep;
  };
  // The first LP leaves v = 0.5; the feasibility LP gains nothing (the first
  // step stays and the penalty too), gains and is linearly feasible, or
  // gains without being so.
  const Case cases[] = {
      {"no gain", {-0.5, 0.0}, 3, 2, 0, 10.0, {-0.5, 0.0}},
      {"linearly feasible", {-1.0, 0.0}, 2, 1, 1, 100.0, {-1.0, 0.0}},
      {"gain, not feasible", {-0.9, 0.0}, 4, 1, 1, 100.0, {-0.9, 0.0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Block b;
    b.a.nu = 10.0;
    b.a.v_cur = 1.0;
    b.steer({-0.5, 0.0}, 1);
    ASSERT_EQ(b.a.lin_feasible, 0);
    EXPECT_EQ(b.a.steer_state, 2);  // the next LP minimises the violation alone
    EXPECT_EQ(b.a.resolve, 1);
    EXPECT_EQ(b.a.nu, 10.0);
    b.steer(k.feasStep, 2);
    EXPECT_EQ(b.a.steer_outcome, k.outcome);
    EXPECT_EQ(b.a.steer_state, k.state);
    EXPECT_EQ(b.a.resolve, k.resolve);
    EXPECT_EQ(b.a.nu, k.nu);
    EXPECT_EQ(b.dLP, k.expectStep);
    if (k.outcome == 3) {
      EXPECT_EQ(b.a.v_d, 0.5);
    }
  }
}

// A feasibility LP that cannot reduce the violation flags "no feasibility
// progress" (which the stop test turns into -200) only where the LP radius
// let it move: inside a collapsed radius its reduction is as small as the
// radius, which says nothing about the model.
TEST(LpSteering, NoFeasibilityProgressAllowsForTheRadius) {
  struct Case {
    const char* name;
    double deltaLP;
    int flag;
  };
  const Case cases[] = {
      {"full radius", 1.0, 1},
      {"radius above 1 counts as 1", 100.0, 1},
      {"collapsed radius", 4e-5, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Block b;
    b.a.nu = 10.0;
    // The LPs reach v = 0.5 from v_cur = 0.5 + 6e-9: a reduction of 6e-9.
    b.a.v_cur = 0.5 + 6e-9;
    b.a.delta_lp = k.deltaLP;
    b.zq->opt.infeastol = 1e-8;
    b.steer({-0.5, 0.0}, 1);
    b.steer({-0.5, 0.0}, 2);
    EXPECT_EQ(b.a.steer_outcome, 3);
    EXPECT_NEAR(b.a.best_red, 6e-9, 1e-15);
    EXPECT_EQ(b.a.no_feas_progress, k.flag);
  }
}

TEST(LpSteering, PlainLpStepFeasibleWithinTheRowTolerance) {
  // 1e-8 * max(1, R) with R = 2 rows.
  const struct {
    double d0;
    int feasible;
  } cases[] = {{-1.0, 1}, {-1.0 + 1.9e-8, 1}, {-1.0 + 2.1e-8, 0}};
  for (const auto& k : cases) {
    Block b;
    b.dLP = {k.d0, 0.0};
    int flag = -1;
    lpLinearInfeasibility(b.zq, b.a.dLP, &flag);
    EXPECT_EQ(flag, k.feasible) << k.d0;
  }
}

TEST(LpRadiusSearch, StaysWithinTheSmallestRadiusAndDelta) {
  struct Case {
    const char* name;
    double qQ, deltaLP;
    int cont, dir;
    double expectLP;
  };
  // Target t = q0 - 0.1 * (q0 - qL) = -0.1 with q0 = 0, qL = -1.
  const Case cases[] = {
      {"good model at delta", -1.0, 4.0, 0, 0, 4.0},
      {"good model enlarges to at most delta", -1.0, 3.0, 1, 1, 4.0},
      {"good model doubles", -1.0, 1.0, 1, 1, 2.0},
      {"poor model at the smallest radius", 0.0, 1e-6, 0, 0, 1e-6},
      {"poor model halves", 0.0, 4e-6, 1, -1, 2e-6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Block b;
    b.a.delta = 4.0;
    b.a.delta_lp = k.deltaLP;
    b.a.q0 = 0.0;
    b.a.qL = -1.0;
    b.a.qQ = k.qQ;
    b.a.rs_continue = 1;
    b.a.rs_count = 1;
    LPparametricInit(b.zq);
    EXPECT_EQ(b.a.rs_continue, k.cont);
    EXPECT_DOUBLE_EQ(b.a.delta_lp, k.expectLP);
    EXPECT_GE(b.a.delta_lp, b.a.min_radius);
    EXPECT_LE(b.a.delta_lp, b.a.delta);
    if (k.cont) {
      EXPECT_EQ(b.a.rs_dir, k.dir);
      EXPECT_DOUBLE_EQ(b.clo[0], -k.expectLP);  // the new column bounds
    }
  }
}

// One variable, no constraints (rows: the one-sided rows of the LP phase
// alone): the stop tests after an accepted step.
TEST(StopTests, SmallStepsAndAppearsOptimal) {
  struct Case {
    const char* name;
    int xtolIters;
    double xlo, grad, step, delta;
    int expect;
    int rows = 0;
    double vCur = 0.0;      // linearised infeasibility at the point
    int noProgress = 0;     // the feasibility LP could not reduce it
  };
  const Case cases[] = {
      {"small step, feasible", 1, -kInf, 1.0, 1e-20, 1.0, ZQ_RC_FEAS_XTOL},
      {"small step, infeasible", 1, 2.0, 1.0, 1e-20, 1.0, ZQ_RC_INFEAS_XTOL},
      {"no improvement, far from optimal", 1, -kInf, 1.0, 1.0, 0.0, ZQ_RC_FEAS_NO_IMPROVE},
      {"no improvement near the tolerance", 1, -kInf, 5e-5, 1.0, 0.0, ZQ_RC_FEAS_APPEARS_OPTIMAL},
      {"small step near the tolerance", 1, -kInf, 5e-5, 1e-20, 1.0, ZQ_RC_FEAS_APPEARS_OPTIMAL},
      {"small steps not counted: no improvement", 0, -kInf, 1.0, 1e-20, 1.0, ZQ_RC_FEAS_NO_IMPROVE},
      // An infeasible point where the feasibility LP made no progress is an
      // infeasible stationary point only while its linearised infeasibility
      // is above round-off (1e-8 per row).
      {"no feasibility progress, measurable infeasibility", 0, 2.0, 1.0, 1.0, 1.0, ZQ_RC_INFEASIBLE, 3, 1e-4, 1},
      {"no feasibility progress at round-off: going on", 0, 2.0, 1.0, 1.0, 1.0, 0, 3, 2e-8, 1},
      {"measurable infeasibility with progress: going on", 0, 2.0, 1.0, 1.0, 1.0, 0, 3, 1e-4, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ZQ_context* zq = nullptr;
    ASSERT_EQ(ZQ_new(&zq), 0);
    ZqActiveSet a{};
    std::vector<double> x{0.0}, d{k.step}, g{k.grad}, lo{k.xlo}, up{kInf}, lam(1), lamNP(1), lamLP(1), px(1), stopC(1),
        stopWork(1);
    std::vector<int> varType{k.xlo > -kInf ? 1 : 0};
    a.n = 1;
    a.x = x.data();
    a.d = d.data();
    a.g = g.data();
    a.px = px.data();
    a.stop_c = stopC.data();
    a.stop_work = stopWork.data();
    a.plambda = lam.data();
    a.lamNoPen = lamNP.data();
    a.lamLP = lamLP.data();
    a.varType = varType.data();
    a.step_accepted = 1;
    a.gnorm_inf = std::fabs(k.grad);
    a.delta = k.delta;
    a.dnorm = std::fabs(k.step);
    a.rows = k.rows;
    a.v_cur = k.vCur;
    a.no_feas_progress = k.noProgress;
    a.fcur = 0.0;
    a.fapp_prev = 1e10;  // no small objective change
    zq->act = &a;
    // No presolve: the host's point is the iterate, through the identity map.
    std::vector<double> hostX(1), hostLam(1), preX(1), preLam(1);
    int toPre = 0;
    zq->app_n = zq->pre_n = 1;
    zq->app_x = hostX.data();
    zq->lambda = hostLam.data();
    zq->pre_x = preX.data();
    zq->pre_lambda = preLam.data();
    zq->app_to_pre_var = &toPre;
    zq->app_xLoBnds = lo.data();
    zq->app_xUpBnds = up.data();
    zq->opt.xtol_iters = k.xtolIters;
    zq->num_iters = zq->num_minor_iters = 1;
    zq->eff.maxit = 1000;
    zq->drv.feas_divisor = 1.0;
    zq->return_code = 0;
    slqpTestStop(zq, 1);
    EXPECT_EQ(zq->return_code, k.expect);
    zq->act = nullptr;
    zq->app_xLoBnds = zq->app_xUpBnds = zq->app_x = zq->lambda = zq->pre_x = zq->pre_lambda = nullptr;
    zq->app_to_pre_var = nullptr;
    zq->app_n = zq->pre_n = 0;
    ZQ_free(&zq);
  }
}

}  // namespace
