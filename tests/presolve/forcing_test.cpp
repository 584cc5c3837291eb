// Forcing rows: detection, the fixings and removals, infeasibility and the
// postsolve of the row and bound multipliers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "presolve/elementary.h"
#include "presolve/forcing.h"
#include "presolve/postsolve.h"
#include "presolve/presolve.h"
#include "presolve_solve_fixture.h"

using presolve_test::expectInOrder;
using presolve_test::kInf;
using presolve_test::PresolveError;
using presolve_test::SolveModel;
using presolve_test::Term;

namespace {

// x0, x1 in [0, 1], x2 free; objective x0 + 2 x1 + (x2 - 3)^2.
void forcingObjective(SolveModel& model) {
  model.bounds(0, 0.0, 1.0);
  model.bounds(1, 0.0, 1.0);
  EXPECT_EQ(ZQ_add_obj_linear_term(model.zq, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(model.zq, 1, 2.0), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, 2, 2, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(model.zq, 2, -6.0), 0);
}

// Runs the postsolve on the analysed model with zero multipliers for the
// presolved problem.
void postsolve(SolveModel& model) {
  ZQ_context* zq = model.zq;
  std::fill(zq->lambda, zq->lambda + zq->app_m + zq->app_n, 0.0);
  ASSERT_EQ(model.guarded([&] { presolvePostProcess(zq, zq->presolve); }), 0);
}

}  // namespace

// Which variables a row forces, where, and how the row goes.
TEST(PresolveForcing, DetectionTable) {
  struct Case {
    const char* what;
    std::vector<Term> terms;
    double lo, up;
    bool pairX1;               // x1 paired with the free x2
    int conReason;             // removal reason of c0, -1 when kept
    std::vector<int> removed;  // x0, x1
    std::vector<double> value;
    double keptLo, keptUp;     // c0's presolve bounds afterwards
  } cases[] = {
      {"at its lower bound", {{0, 0, 1.0}, {0, 1, 1.0}}, 2.0, kInf, false, 2, {1, 1}, {1.0, 1.0}, 2.0, 2.0},
      {"mixed signs", {{0, 0, 1.0}, {0, 1, -1.0}}, 1.0, kInf, false, 2, {1, 1}, {1.0, 0.0}, 1.0, 1.0},
      {"at its upper bound", {{0, 0, 2.0}, {0, 1, -1.0}}, -kInf, -1.0, false, 3, {1, 1}, {0.0, 1.0}, -1.0, -1.0},
      {"implied free", {{0, 0, 1.0}, {0, 1, 1.0}}, -1.0, 5.0, false, 4, {0, 0}, {}, -kInf, kInf},
      {"one redundant side", {{0, 0, 1.0}, {0, 1, 1.0}}, 0.5, 5.0, false, -1, {0, 0}, {}, 0.5, kInf},
      {"paired variable", {{0, 0, 1.0}, {0, 1, 1.0}}, 2.0, 3.0, true, -1, {0, 0}, {}, 2.0, kInf},
      {"unbounded variable", {{0, 0, 1.0}, {0, 2, 1.0}}, 1.0, kInf, false, -1, {0, 0}, {}, 1.0, kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SolveModel model(3, 1);
    ZQ_context* zq = model.zq;
    model.bounds(0, 0.0, 1.0);
    model.bounds(1, 0.0, 1.0);
    if (c.pairX1) model.pair(1, 2);
    for (const Term& t : c.terms) model.linear(t.con, t.var, t.coef);
    model.conBounds(0, c.lo, c.up);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 2, 2, 1.0), 0);
    // x0 nonlinear: not a singleton column; no bound strengthening: only
    // the row acts.
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 0, 0, 1.0), 0);
    model.set("presolveop_tighten", 0);
    ASSERT_EQ(model.analyze(), 1);
    EXPECT_EQ(zq->con_removed[0] ? zq->con_remove_reason[0] : -1, c.conReason);
    EXPECT_EQ(std::vector<int>(zq->var_removed, zq->var_removed + 2), c.removed);
    for (size_t j = 0; j < c.value.size(); ++j) {
      EXPECT_EQ(zq->var_remove_reason[j], kRemovedForcing);
      EXPECT_EQ(zq->app_xLoPresolve[j], c.value[j]);
      EXPECT_EQ(zq->app_xUpPresolve[j], c.value[j]);
    }
    EXPECT_EQ(zq->daCLoBnd[0], c.keptLo <= -kInf ? -kInf : c.keptLo);
    EXPECT_EQ(zq->daCUpBnd[0], c.keptUp);
    EXPECT_EQ(zq->presolve->num_forcing_cons, c.conReason >= 2 ? 1 : 0);
  }
}

// The row whose range misses its bounds: its name, the error and -204.
TEST(PresolveForcing, InfeasibleRow) {
  struct Case {
    const char* name;
    double lo;
    const char* line;
    double violation;
  } cases[] = {
      {nullptr, 3.0, "Zoquel presolver has deduced that constraint c[0] cannot be satisfied.\n", 1.0},
      {"demand", 3.5, "Zoquel presolver has deduced that constraint demand cannot be satisfied.\n", 1.5},
  };
  for (const Case& c : cases) {
    SolveModel model(3, 1);
    forcingObjective(model);
    model.linear(0, 0, 1.0);
    model.linear(0, 1, 1.0);
    model.conBounds(0, c.lo, kInf);
    if (c.name) {
      EXPECT_EQ(ZQ_set_con_name(model.zq, 0, c.name), 0);
    }
    EXPECT_EQ(ZQ_solve(model.zq), ZQ_RC_INFEAS_CON_BOUNDS);
    expectInOrder(model.out,
                  {c.line, "EXIT: Problem determined to be infeasible with respect to constraint bounds."});
    const PresolveError e = model.error();
    EXPECT_EQ(e.rc, 1);
    EXPECT_EQ(e.component, 3);
    EXPECT_EQ(e.index, 0);
    EXPECT_EQ(e.code, ZQ_RC_INFEAS_CON_BOUNDS);
    EXPECT_DOUBLE_EQ(e.violation, c.violation);
  }
}

// c0: a + b >= 2 with a, b in [0, 1] and costs 1 and 2 forces both to 1.
// The postsolve makes the row multiplier the extreme ratio -2 (b's), leaving
// a's bound multiplier 1 and b's 0. An equality row emptied by the fixings
// gets 0, and a zero entry z + (-z) stored ahead of a and b neither shifts
// the stored columns nor changes any multiplier.
TEST(PresolveForcing, PostsolveMultipliers) {
  struct Case {
    const char* what;
    bool twin;  // c1: a + b = 2
    int a, b, free, zero;  // variable indices; zero -1 when absent
  } cases[] = {{"alone", false, 0, 1, 2, -1},
               {"with an emptied equality", true, 0, 1, 2, -1},
               {"with a zero entry", true, 1, 2, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = c.zero >= 0 ? 4 : 3;
    SolveModel model(n, 2);
    ZQ_context* zq = model.zq;
    model.bounds(c.a, 0.0, 1.0);
    model.bounds(c.b, 0.0, 1.0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, c.a, 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, c.b, 2.0), 0);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, c.free, c.free, 1.0), 0);
    model.linear(0, c.a, 1.0);
    model.linear(0, c.b, 1.0);
    if (c.zero >= 0) {
      model.bounds(c.zero, 0.0, 5.0);
      // Nonlinear, so that it stays once the row is gone.
      EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, c.zero, c.zero, 1.0), 0);
      model.linear(0, c.zero, 1.0);
      model.linear(0, c.zero, -1.0);
    }
    model.conBounds(0, 2.0, kInf);
    if (c.twin) {
      model.linear(1, c.a, 1.0);
      model.linear(1, c.b, 1.0);
      model.conBounds(1, 2.0, 2.0);
    }
    ASSERT_EQ(model.analyze(), 1);
    if (c.zero >= 0) {
      EXPECT_EQ(zq->var_removed[c.zero], 0);
    }
    postsolve(model);
    const int m = 2;
    EXPECT_DOUBLE_EQ(zq->lambda[0], -2.0);
    EXPECT_EQ(zq->lambda[1], 0.0);
    EXPECT_DOUBLE_EQ(zq->lambda[m + c.a], 1.0);
    EXPECT_DOUBLE_EQ(zq->lambda[m + c.b], 0.0);
    if (c.zero >= 0) {
      EXPECT_EQ(zq->lambda[m + c.zero], 0.0);
    }
  }
}

// Maximising swaps the side: max -x0 - 2 x1 s.t. x0 + x1 >= 2 gives the row
// the multiplier +2 in the host's sign convention.
TEST(PresolveForcing, PostsolveWhenMaximising) {
  SolveModel model(3, 1);
  ZQ_context* zq = model.zq;
  model.bounds(0, 0.0, 1.0);
  model.bounds(1, 0.0, 1.0);
  EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, -1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(zq, 1, -2.0), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 2, 2, -1.0), 0);
  EXPECT_EQ(ZQ_set_obj_goal(zq, 1), 0);
  model.linear(0, 0, 1.0);
  model.linear(0, 1, 1.0);
  model.conBounds(0, 2.0, kInf);
  ASSERT_EQ(model.analyze(), 1);
  postsolve(model);
  EXPECT_DOUBLE_EQ(zq->lambda[0], 2.0);
  EXPECT_DOUBLE_EQ(zq->lambda[1], -1.0);
  EXPECT_DOUBLE_EQ(zq->lambda[2], 0.0);
}

// An equality forcing row whose stored row holds no live entry (its
// variables went before it): its multiplier is 0, not the largest double.
// The driver empties such rows before they are looked at, so the tape is
// written here by hand: row 0 with no entry.
TEST(PresolveForcing, EqualityRowWithoutLiveEntries) {
  SolveModel model(2, 1);
  ZQ_context* zq = model.zq;
  model.linear(0, 0, 1.0);
  model.linear(0, 1, 1.0);
  model.conBounds(0, 1.0, 1.0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 1, 1, 1.0), 0);
  ASSERT_EQ(model.analyze(), 1);
  ASSERT_EQ(zq->con_removed[0], 0);
  PostSolveStorage* tape = zq->presolve->postsolveStorage;
  std::vector<int> ints{0};
  std::vector<ZValue> values(1);
  values[0].i = 0;
  int* const savedInts = tape->ints;
  ZValue* const savedValues = tape->values;
  tape->ints = ints.data();
  tape->values = values.data();
  const int64_t length = tape->length;
  tape->length = 1;
  const PSVForcing item{0, kForcingAtLower, 0, 0};
  const int64_t start = tape->opStarts[0];
  tape->opStarts[0] = 0;
  zq->con_removed[0] = 1;
  zq->lambda[0] = 5.0;
  double residual[2] = {};
  postProcessForcing(zq, zq->presolve, &item, residual, zq->lambda);
  EXPECT_EQ(zq->lambda[0], 0.0);
  EXPECT_EQ(zq->con_removed[0], 0);
  tape->opStarts[0] = start;
  tape->length = length;
  tape->ints = savedInts;
  tape->values = savedValues;
}

// With one variable left the forced variable stays, at its forced value,
// and still gets its bound multiplier from the row's.
TEST(PresolveForcing, LastVariableIsKept) {
  SolveModel model(2, 1);
  ZQ_context* zq = model.zq;
  model.bounds(0, 0.0, 1.0);
  model.bounds(1, 0.0, 1.0);
  model.linear(0, 0, 1.0);
  model.linear(0, 1, 1.0);
  model.conBounds(0, 2.0, kInf);
  EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(zq, 1, 2.0), 0);
  ASSERT_EQ(model.analyze(), 1);
  EXPECT_EQ(zq->pre_n, 1);
  EXPECT_EQ(zq->pre_m, 0);
  EXPECT_EQ(zq->var_removed[0] + zq->var_removed[1], 1);
  for (int j = 0; j < 2; ++j) EXPECT_EQ(zq->app_xLoPresolve[j], 1.0);
  postsolve(model);
  EXPECT_DOUBLE_EQ(zq->lambda[0], -2.0);
  EXPECT_DOUBLE_EQ(zq->lambda[1], 1.0);
  EXPECT_DOUBLE_EQ(zq->lambda[2], 0.0);
}

// The public view: the elimination line and the Summary; then the solve.
TEST(PresolveForcing, SolveReportsAndResult) {
  for (bool twin : {false, true}) {
    SolveModel model(3, twin ? 2 : 1);
    forcingObjective(model);
    model.linear(0, 0, 1.0);
    model.linear(0, 1, 1.0);
    model.conBounds(0, 2.0, kInf);
    if (twin) {
      model.linear(1, 0, 1.0);
      model.linear(1, 1, 1.0);
      model.conBounds(1, 2.0, 2.0);
    }
    model.set("presolve_dbg", 1);
    EXPECT_EQ(ZQ_solve(model.zq), 0);
    expectInOrder(model.out, {"Presolve Summary:\n", "  Fixed variables:         0 (", "  Forcing:                 1 (",
                              twin ? "Zoquel presolve eliminated 2 variables and 2 constraints.\n"
                                   : "Zoquel presolve eliminated 2 variables and 1 constraint.\n"});
  }
  SolveModel model(3, 2);
  forcingObjective(model);
  model.linear(0, 0, 1.0);
  model.linear(0, 1, 1.0);
  model.conBounds(0, 2.0, kInf);
  model.linear(1, 0, 1.0);
  model.linear(1, 1, 1.0);
  model.conBounds(1, 2.0, 2.0);
  model.set("algorithm", 0);
  const int rc = ZQ_solve(model.zq);
  ASSERT_EQ(rc, 0) << model.out;
  double x[3], f = 0.0, lambdaC[2] = {}, lambdaX[3];
  ASSERT_EQ(ZQ_get_var_primal_values_all(model.zq, x), 0);
  ASSERT_EQ(ZQ_get_obj_value(model.zq, &f), 0);
  ASSERT_EQ(ZQ_get_con_dual_values_all(model.zq, lambdaC), 0);
  ASSERT_EQ(ZQ_get_var_dual_values_all(model.zq, lambdaX), 0);
  EXPECT_NEAR(x[0], 1.0, 1e-8);
  EXPECT_NEAR(x[1], 1.0, 1e-8);
  EXPECT_NEAR(x[2], 3.0, 1e-6);
  EXPECT_NEAR(f, -6.0, 1e-6);
  EXPECT_NEAR(std::fabs(lambdaC[0]), 2.0, 1e-6);
  EXPECT_EQ(lambdaC[1], 0.0);
  EXPECT_NEAR(std::fabs(lambdaX[0]), 1.0, 1e-6);
  EXPECT_NEAR(lambdaX[1], 0.0, 1e-6);
}
