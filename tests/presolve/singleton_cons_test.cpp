// Singleton rows: the bounds they give, the fixings, infeasibility and the
// postsolve of the row's multiplier.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "presolve/elementary.h"
#include "presolve/op_stack.h"
#include "presolve/postsolve.h"
#include "presolve/presolve.h"
#include "presolve/singleton_cons.h"
#include "presolve_solve_fixture.h"

using presolve_test::expectInOrder;
using presolve_test::kInf;
using presolve_test::PresolveError;
using presolve_test::SolveModel;

namespace {

// x0 carries the row; x1 free with x1^2 keeps the problem non-empty.
struct RowCase {
  const char* what;
  double coef, cLo, cUp, xLo, xUp;
  bool integer;
  double lo, up;        // x0's presolve bounds afterwards
  int uselo, useup;
  bool fixed;           // x0 removed as a fixed variable
};

}  // namespace

TEST(PresolveSingletonCons, BoundsFromTheRow) {
  const RowCase cases[] = {
      {"upper side", 2.0, -kInf, 6.0, 0.0, 10.0, false, 0.0, 3.0, 0, 1, false},
      {"negative coefficient", -1.0, -kInf, -4.0, 0.0, 10.0, false, 4.0, 10.0, 1, 0, false},
      {"integer rounding", 2.0, -kInf, 7.0, 0.0, 10.0, true, 0.0, 3.0, 0, 1, false},
      {"equality fixes", 3.0, 6.0, 6.0, 0.0, 10.0, false, 2.0, 2.0, 1, 1, true},
      {"crossing within tolerance", 1.0, 1.0 + 1e-9, kInf, 0.0, 1.0, false, 1.0, 1.0, 1, 0, true},
      {"looser than the bounds", 1.0, -5.0, 20.0, 0.0, 10.0, false, 0.0, 10.0, 0, 0, false},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.what);
    SolveModel model(2, 1);
    ZQ_context* zq = model.zq;
    model.bounds(0, c.xLo, c.xUp);
    if (c.integer) {
      ASSERT_EQ(ZQ_set_var_type(zq, 0, 1), 0);
    }
    model.linear(0, 0, c.coef);
    model.conBounds(0, c.cLo, c.cUp);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 1, 1, 1.0), 0);
    ASSERT_EQ(model.analyze(), 1);
    EXPECT_EQ(zq->con_removed[0], 1);
    EXPECT_EQ(zq->con_remove_reason[0], kConRemovedSingleton);
    EXPECT_EQ(zq->app_xLoPresolve[0], c.lo);
    EXPECT_EQ(zq->app_xUpPresolve[0], c.up);
    EXPECT_EQ(zq->var_removed[0], c.fixed ? 1 : 0);
    const ZqPresolve* rec = zq->presolve;
    ASSERT_EQ(rec->num_singleton_cons, 1);
    const PSVSingCon& e = rec->singletonCons[0];
    EXPECT_EQ(e.cIndex, 0);
    EXPECT_EQ(e.xIndex, 0);
    EXPECT_EQ(e.coef, c.coef);
    EXPECT_EQ(e.uselo, c.uselo);
    EXPECT_EQ(e.useup, c.useup);
    // The stack: the row first, then the fixing.
    ASSERT_GE(rec->opStack->top, 0);
    EXPECT_EQ(rec->opStack->items[0]->type, PSV_SINGLETON_CON);
    if (c.fixed) {
      EXPECT_EQ(rec->opStack->items[1]->type, PSV_FIXED_VARS);
    }
  }
}

// Without shifting (presolve_initpt 0) a variable whose initial value is
// not the fixed value stays, with both bounds at it.
TEST(PresolveSingletonCons, NoShiftKeepsTheVariable) {
  SolveModel model(2, 1);
  ZQ_context* zq = model.zq;
  model.bounds(0, 0.0, 10.0);
  model.linear(0, 0, 3.0);
  model.conBounds(0, 6.0, 6.0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 1, 1, 1.0), 0);
  const double x0[] = {5.0, 0.0};
  ASSERT_EQ(ZQ_set_var_primal_init_values_all(zq, x0), 0);
  model.set("presolve_initpt", 0);
  ASSERT_EQ(model.analyze(), 1);
  EXPECT_EQ(zq->var_removed[0], 0);
  EXPECT_EQ(zq->app_xLoPresolve[0], 2.0);
  EXPECT_EQ(zq->app_xUpPresolve[0], 2.0);
}

// Crossing bounds (-205) and an all-fixed row off its bounds (-204): the
// messages and the presolve error; a row with a callback variable is left.
TEST(PresolveSingletonCons, Infeasibility) {
  {
    SolveModel model(2, 1);
    model.bounds(0, 0.0, 1.0);
    model.linear(0, 0, 1.0);
    model.conBounds(0, 2.0, kInf);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, 1, 1, 1.0), 0);
    EXPECT_EQ(ZQ_solve(model.zq), ZQ_RC_INFEAS_VAR_BOUNDS);
    expectInOrder(model.out, {"ERROR: Infeasible variable bound deduced from presolve.\n",
                              "       Variable: x[0]\n",
                              "       deduced upper bound =     1.00000000000000e+00 is less than\n",
                              "       deduced lower bound =     2.00000000000000e+00\n",
                              "EXIT: Problem determined to be infeasible with respect to variable bounds."});
    const PresolveError e = model.error();
    EXPECT_EQ(e.rc, 1);
    EXPECT_EQ(e.component, 1);
    EXPECT_EQ(e.index, 0);
    EXPECT_EQ(e.code, ZQ_RC_INFEAS_VAR_BOUNDS);
    EXPECT_EQ(e.violation, 1.0);
  }
  {
    // 2 x0 + 5 with x0 fixed at 0 is 5, above the bound 4.
    SolveModel model(2, 1);
    model.bounds(0, 0.0, 0.0);
    model.linear(0, 0, 2.0);
    EXPECT_EQ(ZQ_add_con_constant(model.zq, 0, 5.0), 0);
    model.conBounds(0, 0.0, 4.0);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, 1, 1, 1.0), 0);
    EXPECT_EQ(ZQ_solve(model.zq), ZQ_RC_INFEAS_CON_BOUNDS);
    expectInOrder(model.out, {"ERROR: Infeasible constraint deduced from presolve.\n",
                              "       violates the constraint upper bound =     4.00000000000000e+00\n"});
    const PresolveError e = model.error();
    EXPECT_EQ(e.component, 3);
    EXPECT_EQ(e.code, ZQ_RC_INFEAS_CON_BOUNDS);
    EXPECT_EQ(e.violation, 1.0);
  }
}

// The row gets the bound multiplier of the variable when the multiplier
// belongs to a bound the row made (lower bounds take multipliers <= 0, upper
// bounds >= 0), and 0 otherwise.
TEST(PresolveSingletonCons, PostsolveMultiplier) {
  struct Case {
    const char* what;
    PSVSingCon entry;
    double x, boundMult;
    double rowMult, boundAfter;
  } cases[] = {
      {"at the row's upper bound", {0, 0, 2.0, 0, 1, 0.0, 3.0, 1}, 3.0, 4.0, 2.0, 0.0},
      {"at the row's lower bound", {0, 0, -1.0, 1, 0, 4.0, 10.0, 1}, 4.0, -3.0, 3.0, 0.0},
      {"inside, near a bound the row did not make", {0, 0, 2.0, 0, 1, 0.0, 3.0, 1}, 0.5, -1.5, 0.0, -1.5},
      {"fixed by an equality", {0, 0, 3.0, 1, 1, 2.0, 2.0, 1}, 2.0, 6.0, 2.0, 0.0},
      // Own lower bound 0, the row's upper bound 0: the sign tells which holds.
      {"at both bounds, held by its own lower one", {0, 0, 2.0, 0, 1, 0.0, 0.0, 1}, 0.0, -4.0, 0.0, -4.0},
      {"at both bounds, held by the row's upper one", {0, 0, 2.0, 0, 1, 0.0, 0.0, 1}, 0.0, 4.0, 2.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SolveModel model(1, 1);
    ZQ_context* zq = model.zq;
    model.linear(0, 0, 1.0);
    model.conBounds(0, 0.0, kInf);
    ASSERT_EQ(model.analyze(), 1);
    zq->var_removed[0] = 0;
    zq->app_x[0] = c.x;
    double lambda[2] = {7.0, c.boundMult};
    double residual[1] = {0.0};
    postProcessSingCon(zq, &c.entry, residual, lambda);
    EXPECT_DOUBLE_EQ(lambda[0], c.rowMult);
    EXPECT_DOUBLE_EQ(lambda[1], c.boundAfter);
  }
}

// x0 in [0, 1], c0: x0 >= 0.5 moves the lower bound; the whole postsolve
// gives c0 the multiplier the presolved problem gave the bound.
TEST(PresolveSingletonCons, PostsolveThroughTheStack) {
  SolveModel model(2, 1);
  ZQ_context* zq = model.zq;
  model.bounds(0, 0.0, 1.0);
  model.linear(0, 0, 2.0);
  model.conBounds(0, 1.0, kInf);
  EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 0, 0, 1.0), 0);  // not a free column once c0 goes
  EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 1, 1, 1.0), 0);
  ASSERT_EQ(model.analyze(), 1);
  EXPECT_EQ(zq->var_removed[0], 0);
  zq->app_x[0] = 0.5;
  zq->lambda[0] = 0.0;
  zq->lambda[1] = -1.0;  // x0's lower bound holds the objective's 1
  ASSERT_EQ(model.guarded([&] { presolvePostProcess(zq, zq->presolve); }), 0);
  EXPECT_DOUBLE_EQ(zq->lambda[0], -0.5);
  EXPECT_EQ(zq->lambda[1], 0.0);
}
