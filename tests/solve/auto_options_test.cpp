// The resolution of automatic options, the rules of the initialisation that
// tie options to the problem, and the push of the start point inside its
// bounds.
#include "solve/auto_options.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/context.h"
#include "interior/solve_models_fixture.h"
#include "mip/methods/misqp_pass.h"
#include "solve/driver_fixture.h"
#include "zoquel.h"

namespace {

using driver_test::DriverModel;
using driver_test::kInf;

struct Resolved {
  int alg = 0, murule = 0, initpt = 0, penrule = 0, pencons = -1, maxit = 0, linsolver = 0, switchrule = -1,
      qpalg = 0, linesearch = 0, xtol = 0, maxcorr = -1, directint = -1;
  double initmu = -1, slackpush = -1;
};

Resolved resolve(ZQ_context* zq, Resolved r = {}) {
  zq->eff.bar_linsys = -1;
  zq->eff.restarts = -1;
  zq->eff.ncvx_qcqp_init = -1;
  zq->eff.blasoption = -1;
  determineAutoOptions(zq, 0, &r.alg, &r.murule, &r.initpt, &r.penrule, &r.pencons, &r.maxit, &r.linsolver,
                       &r.switchrule, &r.qpalg, &r.linesearch, &r.xtol, &r.initmu, &r.maxcorr, &r.directint,
                       &r.slackpush);
  return r;
}

TEST(AutoOptions, LinearSolverAndIterationLimitBySize) {
  struct Case {
    int preN, preM;
    bool mipSub;
    int linsolver, maxit;
  };
  const Case cases[] = {
      {4000, 999, false, 2, 10000}, {4000, 1000, false, 5, 10000},
      {1500, 499, true, 4, 3000},   {1500, 500, true, 2, 3000},
  };
  for (const Case& c : cases) {
    TestModel m(1);
    m.zq->pre_n = c.preN;
    m.zq->pre_m = c.preM;
    m.zq->role[kZqRoleMipSub] = c.mipSub ? 1 : 0;
    m.zq->eff.hessopt = 1;
    const Resolved r = resolve(m.zq);
    EXPECT_EQ(r.alg, 1);
    EXPECT_EQ(r.linsolver, c.linsolver) << c.preN + c.preM << " " << c.mipSub;
    EXPECT_EQ(r.maxit, c.maxit);
    m.zq->role[kZqRoleMipSub] = 0;
  }
}

TEST(AutoOptions, DefaultsOfAGeneralProblem) {
  TestModel m(1);
  m.zq->eff.hessopt = 1;
  m.zq->pclass.pre_num_ineq = 1;
  const Resolved r = resolve(m.zq);
  EXPECT_EQ(r.alg, 1);
  EXPECT_EQ(r.murule, 4);
  EXPECT_EQ(r.initpt, 3);
  EXPECT_EQ(r.penrule, 2);
  EXPECT_EQ(r.switchrule, 2);
  EXPECT_EQ(r.pencons, 0);
  EXPECT_EQ(r.maxcorr, 1);
  EXPECT_EQ(r.linesearch, 1);
  EXPECT_EQ(r.qpalg, 1);
  EXPECT_EQ(r.xtol, 3);
  EXPECT_DOUBLE_EQ(r.initmu, 0.1);
  EXPECT_EQ(m.zq->eff.restarts, 2);
  EXPECT_EQ(m.zq->eff.ncvx_qcqp_init, 0);
  EXPECT_EQ(m.zq->eff.blasoption, 1);

  // Hessian products only: the conjugate-gradient barrier.
  m.zq->eff.hessopt = 5;
  EXPECT_EQ(resolve(m.zq).alg, 2);
  // A convex LP with inequalities: the convex start point.
  m.zq->eff.hessopt = 1;
  m.zq->pclass.is_lp = 1;
  m.zq->pclass.isConvex = 1;
  const Resolved lp = resolve(m.zq);
  EXPECT_EQ(lp.initpt, 1);
  EXPECT_EQ(lp.maxcorr, 5);
  EXPECT_EQ(lp.directint, 0);
  EXPECT_EQ(m.zq->eff.restarts, 0);
}

TEST(AutoOptions, NoInequalitiesMeansMonotoneBarrierRule) {
  TestModel m(2);
  const int vars[2] = {0, 1};
  const double coefs[2] = {1.0, 1.0};
  ASSERT_EQ(ZQ_add_obj_linear_struct(m.zq, 2, vars, coefs), 0);
  ASSERT_EQ(ZQ_set_int_param_by_name(m.zq, "bar_murule", 4), 0);
  ASSERT_EQ(ZQ_set_int_param_by_name(m.zq, "outlev", 0), 0);
  // Without the presolve: it would prove the free linear objective unbounded.
  ASSERT_EQ(ZQ_set_int_param_by_name(m.zq, "presolve", 0), 0);
  ZQ_solve(m.zq);
  EXPECT_EQ(m.zq->eff.bar_murule, 1);
}

TEST(AutoOptions, HonourBoundsModeFollowsFeasibility) {
  struct Case {
    double x0, x1;
    int mode;
  };
  for (const Case& c : {Case{1, 2, 0}, Case{0.1, 0.1, 2}}) {
    DriverModel m;
    ASSERT_EQ(ZQ_set_var_lobnd(m.zq, 0, 0.0), 0);
    m.setStart(c.x0, c.x1);
    m.setInt("outlev", 0);
    ZQ_solve(m.zq);
    EXPECT_EQ(m.zq->eff.honorbnds, c.mode) << c.x0;
  }
}

TEST(AutoOptions, StartValuesOfTheBarrier) {
  // bar_initpt, bar_initmu and bar_slackboundpush of a solve (0 and -1 ask
  // for the automatic value). A cold start takes 3, 0.1 and 0.1. The
  // warm-start strategy of the barrier takes bar_initpt 2, mu from the
  // feasibility error of the start (x0, 2) within [1e-6, 0.1] and the push
  // from mu, each only where the host left it automatic.
  struct Case {
    const char* name;
    int warm, algorithm, initpt;
    double initmu, push, x0;
    int effInitpt;
    double effMu, effPush;
  };
  const Case cases[] = {
      {"cold, automatic", 0, 0, 0, -1, -1, 0.475, 3, 0.1, 0.1},
      {"cold, given", 0, 0, 2, 0.02, 0.03, 0.475, 2, 0.02, 0.03},
      {"warm, violation 0.05", 1, 0, 0, -1, -1, 0.475, 2, 0.05, 0.05},
      {"warm, violation capped", 1, 0, 0, -1, -1, 0.1, 2, 0.1, 0.1},
      {"warm, feasible start", 1, 0, 0, -1, -1, 1.0, 2, 1e-6, 1e-6},
      {"warm, given mu", 1, 0, 0, 0.02, -1, 0.475, 2, 0.02, 0.02},
      {"warm, given push and point", 1, 0, 3, -1, 0.3, 0.475, 3, 0.05, 0.3},
      {"warm, active set", 1, 3, 0, -1, -1, 0.475, 0, 0.1, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverModel m;
    m.setInt("outlev", 0);
    m.setInt("strat_warm_start", c.warm);
    m.setInt("algorithm", c.algorithm);
    m.setInt("bar_initpt", c.initpt);
    m.setDouble("bar_initmu", c.initmu);
    m.setDouble("bar_slackboundpush", c.push);
    m.setStart(c.x0, 2.0);
    ZQ_solve(m.zq);
    EXPECT_EQ(m.zq->eff.bar_initpt, c.effInitpt);
    EXPECT_NEAR(m.zq->eff.bar_initmu, c.effMu, 1e-12);
    EXPECT_NEAR(m.zq->eff.bar_slackboundpush, c.effPush, 1e-12);
  }
}

TEST(AutoOptions, SlotsResolvedByASolveKeepTheValue) {
  // xtol_iters 0, bar_conic_enable -1 and cg_precond under the active-set
  // algorithm have no effective copy: a solve resolves them in the host's
  // slots, so the getters, a saved options file and the next solve see the
  // resolved values.
  driver_test::TempDir dir;
  const std::string path = dir.file("saved.opt");
  DriverModel m;
  m.setInt("outlev", 1);
  m.setInt("algorithm", 3);
  m.setInt("cg_precond", 1);
  ZQ_solve(m.zq);
  const std::string first = m.take();
  EXPECT_NE(first.find("Turning off preconditioner"), std::string::npos) << first;
  EXPECT_EQ(first.find("xtol_iters:"), std::string::npos) << first;
  ASSERT_EQ(ZQ_save_param_file(m.zq, path.c_str()), 0);
  TestModel loaded(1);
  ASSERT_EQ(ZQ_load_param_file(loaded.zq, path.c_str()), 0) << loaded.out;
  struct Slot {
    const char* name;
    int value;
  };
  for (const Slot& s : {Slot{"xtol_iters", 3}, Slot{"bar_conic_enable", 0}, Slot{"cg_precond", 0}}) {
    SCOPED_TRACE(s.name);
    int solved = -9, saved = -9;
    ASSERT_EQ(ZQ_get_int_param_by_name(m.zq, s.name, &solved), 0);
    ASSERT_EQ(ZQ_get_int_param_by_name(loaded.zq, s.name, &saved), 0);
    EXPECT_EQ(solved, s.value);
    EXPECT_EQ(saved, s.value);
  }
  // The next solve starts from them: xtol_iters is listed as set, the
  // preconditioner is not turned off again.
  ZQ_solve(m.zq);
  const std::string second = m.take();
  EXPECT_NE(second.find("xtol_iters:"), std::string::npos) << second;
  EXPECT_EQ(second.find("Turning off preconditioner"), std::string::npos) << second;
}

TEST(AutoOptions, MixedIntegerSqpPassGivesTheAlgorithmBack) {
  // The pass solves with its own algorithm through the host's slot and gives
  // the host's value back; xtol_iters 0 resolves to 1 in a mixed-integer
  // solve and keeps it.
  for (const int host : {0, 1}) {
    SCOPED_TRACE(host);
    ip_test::Hs071 m;
    m.setInt("outlev", 0);
    m.setInt("algorithm", host);
    ASSERT_EQ(ZQ_update(m.zq), 0);
    ASSERT_EQ(zqMisqpPass(m.zq, 4), 0) << m.out;
    EXPECT_EQ(m.zq->eff.algorithm, 4);
    int algorithm = -9, xtolIters = -9;
    ASSERT_EQ(ZQ_get_int_param_by_name(m.zq, "algorithm", &algorithm), 0);
    ASSERT_EQ(ZQ_get_int_param_by_name(m.zq, "xtol_iters", &xtolIters), 0);
    EXPECT_EQ(algorithm, host);
    EXPECT_EQ(xtolIters, 1);
  }
}

TEST(AutoOptions, PrintsOnlyTheAutomaticOnes) {
  DriverModel m;
  m.setInt("outlev", 4);
  m.setInt("algorithm", 1);
  m.setInt("linsolver", 1);
  m.setInt("honorbnds", 0);
  ZQ_solve(m.zq);
  const std::string log = m.take();
  EXPECT_EQ(log.find("changing algorithm"), std::string::npos);
  EXPECT_EQ(log.find("changing honorbnds"), std::string::npos);
  EXPECT_NE(log.find("Zoquel changing linsolver from INTERNAL to 2.\n"), std::string::npos) << log;
}

TEST(StartInsideBounds, PushesEligibleComponents) {
  struct Case {
    double lo, up, x;
    int honour;
    int warm;
    double expected;
  };
  const double big = kInf;
  const Case cases[] = {
      {0, 10, 0, 1, 0, 0.99},                       // on the lower bound of a wide interval
      {0, 10, 0, 1, 1, 1e-4},                       // warm start: max(bar_initshifttol, 1e-4)
      {0, 10, 10, 2, 0, 9.01},                      // on the upper bound
      {0, 1, 0, 1, 0, 0.5 - 0.1 * 0.5},             // narrow interval: m - 0.1 (up - m)
      {0, 1, 1, 1, 0, 0.5 + 0.1 * 0.5},
      {-big, 5, 5, 1, 0, 4.01},                     // only an upper bound
      {3, big, 3.00001, 1, 0, 3.99},                // near the lower bound
      {0, 10, 0, 0, 0, 0},                          // not eligible
      {-big, big, 0, 1, 0, 0},                      // free
      {2, 2, 1, 0, 0, 2},                           // fixed: moved onto its value
  };
  for (const Case& c : cases) {
    TestModel m(1);
    ASSERT_EQ(ZQ_set_int_param_by_name(m.zq, "strat_warm_start", c.warm), 0);
    double x = c.x;
    const int moved = startInsideBounds(m.zq, 1, &x, &c.lo, &c.up, &c.honour);
    EXPECT_NEAR(x, c.expected, 1e-12) << c.lo << " " << c.up << " " << c.x;
    EXPECT_EQ(moved, x != c.x ? 1 : 0);
  }
}

TEST(StartInsideBounds, ShiftMessageOfTheSolve) {
  DriverModel m;
  ASSERT_EQ(ZQ_set_var_lobnd(m.zq, 0, 1.0), 0);
  ASSERT_EQ(ZQ_set_var_upbnd(m.zq, 0, 10.0), 0);
  m.setInt("honorbnds", 1);
  m.setInt("outlev", 2);
  ZQ_solve(m.zq);
  const std::string log = m.take();
  EXPECT_NE(log.find("Zoquel shifted start point further inside presolved bounds (1 variable).\n"), std::string::npos);
  // The iterations start from (1.99, 2): objective 1.99^2 + 2^2.
  EXPECT_NE(log.find("       0    7.960100e+00"), std::string::npos) << log;
}

TEST(HostVariables, LinearAndIntegerQuestions) {
  TestModel m(3);
  EXPECT_EQ(appHasLinearVariables(m.zq), 0);
  ASSERT_EQ(ZQ_set_var_type(m.zq, 1, 1), 0);
  ASSERT_EQ(ZQ_set_var_type(m.zq, 2, 2), 0);
  EXPECT_EQ(appIsIntegerVariable(m.zq, 0), 0);
  EXPECT_EQ(appIsIntegerVariable(m.zq, 1), 1);
  EXPECT_EQ(appIsIntegerVariable(m.zq, 2), 1);
  EXPECT_EQ(appIsIntegerVariable(m.zq, 3), 0);
}

}  // namespace
