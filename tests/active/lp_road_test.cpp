// LP models solved end to end by the active-set method.
#include <gtest/gtest.h>

#include <cmath>

#include "active/lp_model_util.h"

namespace {

using lp_test::Lp;
using lp_test::Solver;

// Both rows bind at the optimum: 1.6 + 2 * 1.2 = 4 and 3 * 1.6 + 1.2 = 6. The three simplex
// choices must therefore agree on one vertex and one pair of multipliers.
TEST(LpRoad, TwoByTwoOptimumWithEachSimplex) {
  for (int alg : {0, 1, 2}) {
    SCOPED_TRACE(alg);
    Solver s(lp_test::twoByTwo());
    s.setInt("act_lpalg", alg);
    ASSERT_EQ(s.solve(), 0) << s.log();
    EXPECT_NEAR(s.obj(), 2.8, 1e-9);
    const auto x = s.x();
    EXPECT_NEAR(x[0], 1.6, 1e-9);
    EXPECT_NEAR(x[1], 1.2, 1e-9);
    const auto l = s.lambda();
    // Multipliers 0.4 and 0.2 balance the unit objective coefficients, since 0.4 + 3 * 0.2 = 1 and
    // 2 * 0.4 + 0.2 = 1. As a cross-check, 0.4 * 4 + 0.2 * 6 gives the objective 2.8. Magnitudes
    // are compared, so the sign convention stays out of the test.
    EXPECT_NEAR(std::fabs(l[0]), 0.4, 1e-9);
    EXPECT_NEAR(std::fabs(l[1]), 0.2, 1e-9);
    EXPECT_NE(s.log().find("Zoquel using the Active-Set Conjugate Gradient algorithm."), std::string::npos);
  }
}

}  // namespace

namespace {

TEST(LpRoad, StatusesCopiedBackWithoutTwoSidedRows) {
  Solver s(lp_test::twoByTwo());
  s.setInt("presolve", 0);
  ASSERT_EQ(s.solve(), 0);
  // Both rows carry nonzero multipliers at this optimum and report 0, while both variables report
  // 3.
  EXPECT_EQ(ZQL_getVarStatus(s.zq(), 0), 3);
  EXPECT_EQ(ZQL_getVarStatus(s.zq(), 1), 3);
  EXPECT_EQ(ZQL_getConStatus(s.zq(), 0), 0);
  EXPECT_EQ(ZQL_getConStatus(s.zq(), 1), 0);
}

TEST(LpRoad, InfeasibleUnboundedAndFeasibilityModels) {
  const double inf = lp_test::kInf;
  {
    Lp lp;  // x + y >= 3, x + y <= 1
    lp.obj = {1, 1};
    lp.xlo = {0, 0};
    lp.xup = {inf, inf};
    // A one-sided row gives infinity for its missing side. The coefficients below are triplets:
    // entry k puts vals[k] at row rows[k], column cols[k].
    lp.clo = {3, -inf};
    lp.cup = {inf, 1};
    lp.rows = {0, 0, 1, 1};
    lp.cols = {0, 1, 0, 1};
    lp.vals = {1, 1, 1, 1};
    Solver s(lp);
    s.setInt("presolve", 0);
    EXPECT_EQ(s.solve(), ZQ_RC_INFEASIBLE) << s.log();
  }
  {
    // The direction (1, 1) leaves x - y unchanged while -x falls without limit, so the row can't
    // stop the descent.
    Lp lp;  // min -x s.t. x - y <= 1
    lp.obj = {-1, 0};
    lp.xlo = {0, 0};
    lp.xup = {inf, inf};
    lp.clo = {-inf};
    lp.cup = {1};
    lp.rows = {0, 0};
    lp.cols = {0, 1};
    lp.vals = {1, -1};
    Solver s(lp);
    s.setInt("presolve", 0);
    EXPECT_EQ(s.solve(), ZQ_RC_UNBOUNDED) << s.log();
    EXPECT_NE(s.log().find("EXIT: Problem appears to be unbounded.\n"), std::string::npos) << s.log();
  }
  {
    Lp lp = lp_test::twoByTwo();  // no objective: the first feasible point
    lp.noObjective = true;
    lp.goal = 0;
    // The raised lower limit cuts off the origin, where x + 2y = 0 is below 1. With no objective,
    // many points are valid answers, so the row is checked and not a particular x.
    lp.clo = {1, -inf};
    Solver s(lp);
    s.setInt("presolve", 0);
    EXPECT_EQ(s.solve(), 0) << s.log();
    const auto x = s.x();
    EXPECT_GE(x[0] + 2 * x[1], 1 - 1e-9);
  }
}

// Counts its calls through the user pointer and asks for a stop at once. The count of 1 in the
// test below shows that the solve didn't go on to another point after the request.
int stopAtFirstPoint(ZQ_context*, const double*, const double*, void* user) {
  ++*static_cast<int*>(user);
  return ZQ_RC_USER_TERMINATION;
}

TEST(LpRoad, NewPointRoutineStopsTheSolve) {
  Solver s(lp_test::twoByTwo());
  s.setInt("presolve", 0);
  int calls = 0;
  ZQ_set_newpt_callback(s.zq(), stopAtFirstPoint, &calls);
  EXPECT_EQ(s.solve(), ZQ_RC_USER_TERMINATION);
  EXPECT_EQ(calls, 1);
}

// The model is linear and one step reaches its optimum, so the row of iteration 1 already shows
// 2.8.
TEST(LpRoad, IterationLogLines) {
  Solver s(lp_test::twoByTwo());
  s.setInt("outlev", 3);
  ASSERT_EQ(s.solve(), 0);
  const std::string& log = s.log();
  EXPECT_NE(log.find("  Iter      Objective      FeasError   OptError    ||Step||    CGits \n"), std::string::npos);
  // One line per iteration: "%8u  %14.6e %11.3e %11.3e %11.3e  %7u".
  EXPECT_NE(log.find("       1    2.800000e+00"), std::string::npos) << log;
}

TEST(LpRoad, DebugFilesWithTotals) {
  // Declared before the solver, so the directory object outlives it when the test ends.
  lp_test::TempDir dir;
  Solver s(lp_test::twoByTwo());
  s.setInt("debug", 1);
  s.setChar("outdir", dir.path().c_str());
  ASSERT_EQ(s.solve(), 0);
  // Names and titles are paired by index: an entry added to one array needs its partner at the
  // same place in the other, and the loop bound of 6 must follow.
  const char* names[] = {"zdbg_summAS.log", "zdbg_stepAS.log", "zdbg_lpAS.log",
                         "zdbg_eqpAS.log",  "zdbg_actsetAS.log", "zdbg_profileAS.log"};
  const char* titles[] = {"Summary information", "Step information", "LP subproblem information",
                          "EQP subproblem information", "Active Set information", "(Active-Set Algorithm)"};
  for (int k = 0; k < 6; ++k) {
    const std::string text = lp_test::readFile(dir.file(names[k]));
    EXPECT_NE(text.find(titles[k]), std::string::npos) << names[k];
  }
  const std::string lp = lp_test::readFile(dir.file("zdbg_lpAS.log"));
  EXPECT_NE(lp.find("  Iter    Res    LPobj    LPinfeas   DeltaLP  ||dLP||  #LP #QP LPits status\n"), std::string::npos);
  EXPECT_NE(lp.find("Total LP subproblems                       1\n"), std::string::npos) << lp;
  const std::string prof = lp_test::readFile(dir.file("zdbg_profileAS.log"));
  EXPECT_NE(prof.find("LP solve time/count ..................."), std::string::npos);
  const std::string summ = lp_test::readFile(dir.file("zdbg_summAS.log"));
  EXPECT_NE(summ.find("       1  Acc"), std::string::npos) << summ;
}

}  // namespace

namespace {

// A two-sided row becomes two presolved rows, a maximisation a negated
// objective, and a fixed variable leaves the presolved problem: the point,
// the objective and the summed multiplier of the two-sided row come back in
// the host's form with the presolve on and off.
TEST(LpRoad, TwoSidedRowsMaximisationAndRemovedVariablesMapBack) {
  const double inf = lp_test::kInf;
  // Expected values worked out by hand. The minimum takes the cheaper x up to the lower limit: (1,
  // 0) costs 1 plus 1 for z, and moving the limit by one costs 1. The maximum puts the whole upper
  // limit into y: (0, 3) gives 6 + 1 = 7, and one more unit gains 2.
  struct Case {
    const char* name;
    int goal;
    double obj, x0, x1, lamRow;
  };
  // 1 <= x + y <= 3, 0 <= x <= 2, y >= 0, z fixed at 1 (objective 1 * z).
  const Case cases[] = {
      {"min x + 2y + z", 0, 2.0, 1.0, 0.0, 1.0},
      {"max x + 2y + z", 1, 7.0, 0.0, 3.0, 2.0},
  };
  for (const Case& c : cases) {
    for (int presolve : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + " presolve " + std::to_string(presolve));
      Lp lp;
      lp.obj = {1, 2, 1};
      lp.xlo = {0, 0, 1};
      // Equal bounds of 1 fix the third variable, which has no entry in the row. Its value and its
      // objective share of 1 must still be in the result when the presolve takes it out.
      lp.xup = {2, inf, 1};
      lp.clo = {1};
      lp.cup = {3};
      lp.rows = {0, 0};
      lp.cols = {0, 1};
      lp.vals = {1, 1};
      lp.goal = c.goal;
      Solver s(lp);
      s.setInt("presolve", presolve);
      ASSERT_EQ(s.solve(), 0) << s.log();
      EXPECT_NEAR(s.obj(), c.obj, 1e-9);
      const auto x = s.x();
      EXPECT_NEAR(x[0], c.x0, 1e-9);
      EXPECT_NEAR(x[1], c.x1, 1e-9);
      EXPECT_NEAR(x[2], 1.0, 1e-12);
      EXPECT_NEAR(std::fabs(s.lambda()[0]), c.lamRow, 1e-9);
    }
  }
}

}  // namespace
