// Singleton variables and doubleton equalities: what they remove, the
// bounds they move, the replay of an eliminated variable, the multipliers of
// the removed rows and the re-initialisation of complementarity variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "presolve/elementary.h"
#include "presolve/maps.h"
#include "presolve/op_stack.h"
#include "presolve/postsolve.h"
#include "presolve/presolve.h"
#include "presolve/singleton_vars.h"
#include "presolve_solve_fixture.h"

using presolve_test::expectInOrder;
using presolve_test::expectHostKkt;
using presolve_test::kInf;
using presolve_test::KktCase;
using presolve_test::PointWatch;
using presolve_test::PresolveError;
using presolve_test::SolveModel;
using presolve_test::Term;

namespace {

// Variable j's state after the presolve: removed with a reason (0 kept) and
// its presolve bounds.
struct VarState {
  int reason;
  double lo, up;
};

void expectVar(const ZQ_context* zq, int j, const VarState& s) {
  SCOPED_TRACE(j);
  EXPECT_EQ(zq->var_removed[j] ? zq->var_remove_reason[j] : 0, s.reason);
  EXPECT_EQ(zq->app_xLoPresolve[j], s.lo);
  EXPECT_EQ(zq->app_xUpPresolve[j], s.up);
}

}  // namespace

// x0 is the linear variable under test, x1 a second variable (quadratic in
// the objective unless it is the doubleton partner with linear cost), x2
// free with x2^2 so that the problem never shrinks to one variable.
TEST(PresolveSingletonVars, ReductionTable) {
  struct Case {
    const char* what;
    std::vector<Term> terms;
    double cLo, cUp;
    double c0;              // x0's objective coefficient
    double lo0, up0, lo1, up1;
    int conReason;          // c0's removal reason, -1 kept
    VarState x0, x1;
    double objGrad1;        // record's objective entry of x1 afterwards
  } cases[] = {
      {"row x0 + x1 >= 4 takes x0", {{0, 0, 1.0}, {0, 1, 1.0}}, 4.0, kInf, 3.0, -kInf, kInf, -kInf, kInf, 6,
       {kRemovedSingletonVar, -kInf, kInf}, {0, -kInf, kInf}, -3.0},
      {"row x0 + x1 <= 4 pushes x0 away", {{0, 0, 1.0}, {0, 1, 1.0}}, -kInf, 4.0, 3.0, -kInf, kInf, -kInf, kInf,
       -1, {0, -kInf, kInf}, {0, -kInf, kInf}, 0.0},
      {"maximising mirrors the row test", {{0, 0, 1.0}, {0, 1, 1.0}}, -kInf, 4.0, -3.0, -kInf, kInf, -kInf, kInf,
       -1, {0, -kInf, kInf}, {0, -kInf, kInf}, 0.0},
      {"doubleton 2x0 + x1 = 6 moves both bounds", {{0, 0, 2.0}, {0, 1, 1.0}}, 6.0, 6.0, 0.0, 0.0, 1.0, 0.0, 10.0,
       6, {kRemovedSingletonVar, -kInf, kInf}, {0, 4.0, 6.0}, 0.0},
      {"doubleton x0 - x1 = -2, a negative coefficient", {{0, 0, 1.0}, {0, 1, -1.0}}, -2.0, -2.0, 0.0, 0.0, 1.0,
       1.5, 5.0, 6, {kRemovedSingletonVar, -kInf, kInf}, {0, 2.0, 3.0}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SolveModel model(3, 1);
    ZQ_context* zq = model.zq;
    model.set("presolve_dbg", 2);
    model.bounds(0, c.lo0, c.up0);
    model.bounds(1, c.lo1, c.up1);
    for (const Term& t : c.terms) model.linear(t.con, t.var, t.coef);
    model.conBounds(0, c.cLo, c.cUp);
    if (c.c0 < 0) {
      EXPECT_EQ(ZQ_set_obj_goal(zq, 1), 0);
    }
    if (c.c0 != 0.0) {
      EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, c.c0), 0);
    }
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 1, 1, c.c0 < 0 ? -1.0 : 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 2, 2, c.c0 < 0 ? -1.0 : 1.0), 0);
    ASSERT_EQ(model.analyze(), 1);
    EXPECT_EQ(zq->con_removed[0] ? zq->con_remove_reason[0] : -1, c.conReason);
    expectVar(zq, 0, c.x0);
    expectVar(zq, 1, c.x1);
    const ZqPresolve* rec = zq->presolve;
    if (c.conReason != 6) {
      EXPECT_EQ(rec->num_singleton_vars, 0);
      continue;
    }
    EXPECT_EQ(rec->objGrad[1], c.objGrad1);
    ASSERT_EQ(rec->num_singleton_vars, 1);
    const PSVSingVar& e = rec->singletonVars[0];
    EXPECT_EQ(e.cIndex, 0);
    EXPECT_EQ(e.xIndex, 0);
    EXPECT_EQ(e.xObjCoef, c.c0);
    EXPECT_EQ(e.rhs, c.cLo);
    // The eliminated variable's column, for the replay.
    ASSERT_EQ(e.nJacEntries, 1);
    EXPECT_EQ(zq->jac_index_vars[e.jacEntries[0]], 0);
    EXPECT_EQ(rec->opStack->items[0]->type, PSV_SINGLETON_VAR);
    const bool doubleton = c.cLo == c.cUp;
    EXPECT_EQ(rec->num_singleton_doubletons, doubleton ? 1 : 0);
    if (doubleton) {
      ASSERT_EQ(e.doubletonIndex, 0);
      const PSVDoubleton& d = rec->doubletonCons[0];
      EXPECT_EQ(d.xIndexSing, 0);
      EXPECT_EQ(d.xIndexOther, 1);
      EXPECT_EQ(d.otherCoef, c.terms[1].coef);
      EXPECT_EQ(d.bndInfo, (c.x1.lo != c.lo1 ? 1 : 0) + (c.x1.up != c.up1 ? 2 : 0));
      EXPECT_EQ(d.otherLo, c.x1.lo);
      EXPECT_EQ(d.otherUp, c.x1.up);
    } else {
      EXPECT_EQ(e.doubletonIndex, -1);
      EXPECT_TRUE(model.printed("    Substituting SINGLETON linear column x0 in constraint c0 (type"));
    }
  }
}

// A linear variable in no row goes to the bound its cost drives it to, or
// the problem is unbounded.
TEST(PresolveSingletonVars, FreeColumns) {
  struct Case {
    double cost, lo, up;
    int goal;
    int rc;
    double value;
  } cases[] = {
      {2.0, -kInf, 5.0, 0, ZQ_RC_UNBOUNDED_OR_INFEAS, 0.0},
      {2.0, 1.0, 5.0, 0, 1, 1.0},
      {-2.0, 1.0, 5.0, 0, 1, 5.0},
      {2.0, 1.0, 5.0, 1, 1, 5.0},
      {-2.0, 1.0, kInf, 1, 1, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cost * (c.goal ? -1 : 1));
    SolveModel model(3, 1);
    ZQ_context* zq = model.zq;
    model.bounds(0, c.lo, c.up);
    EXPECT_EQ(ZQ_set_obj_goal(zq, c.goal), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, c.cost), 0);
    // x1 and x2 keep a row of their own, so that x0's column is empty.
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 1, 1, c.goal ? -1.0 : 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 2, 2, c.goal ? -1.0 : 1.0), 0);
    model.linear(0, 1, 1.0);
    model.linear(0, 2, 1.0);
    model.conBounds(0, 1.0, kInf);
    ASSERT_EQ(model.analyze(), c.rc);
    if (c.rc != 1) {
      expectInOrder(model.out, {"ERROR: Unbounded variable deduced from presolve.\n",
                                "       Variable x[0] appearing linearly in the objective is unbounded.\n",
                                "       Problem is unbounded if feasible.\n"});
      const PresolveError e = model.error();
      EXPECT_EQ(e.component, 1);
      EXPECT_EQ(e.index, 0);
      EXPECT_EQ(e.code, ZQ_RC_UNBOUNDED_OR_INFEAS);
      continue;
    }
    expectVar(zq, 0, {kRemovedFixed, c.value, c.value});
    EXPECT_EQ(zq->app_xLoTight[0], c.value);
    EXPECT_EQ(zq->app_xUpTight[0], c.value);
  }
}

// A singleton column x0 in [0, 10] of x0 + x1 + x2 = 4 with x1, x2 in
// [0, 2]: the row implies [0, 4]; the lower bound 0 is as strong as the
// implied one, so x0 goes only when that bound may be dropped (not when the
// host asks to honour it).
TEST(PresolveSingletonVars, ImpliedFreeNeedsADroppableBound) {
  for (const int honour : {0, 1}) {
    SCOPED_TRACE(honour);
    SolveModel model(3, 1);
    ZQ_context* zq = model.zq;
    model.bounds(0, 0.0, 10.0);
    model.bounds(1, 0.0, 2.0);
    model.bounds(2, 0.0, 2.0);
    const int flags[] = {honour, 0, 0};
    ASSERT_EQ(ZQ_set_var_honorbnds_all(zq, flags), 0);
    for (int j = 0; j < 3; ++j) model.linear(0, j, 1.0);
    model.conBounds(0, 4.0, 4.0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 1, 1, 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 2, 2, 1.0), 0);
    ASSERT_EQ(model.analyze(), 1);
    EXPECT_EQ(zq->var_removed[0], honour ? 0 : 1);
    EXPECT_EQ(zq->app_xUpTight[0], 4.0);  // the upper bound is implied either way
    if (!honour) {
      EXPECT_EQ(zq->var_remove_reason[0], kRemovedSingletonVar);
      EXPECT_EQ(zq->con_remove_reason[0], kConRemovedWithSingletonVar);
    }
  }
}

// With one variable left nothing is eliminated.
TEST(PresolveSingletonVars, LastVariableStays) {
  SolveModel model(1, 1);
  ZQ_context* zq = model.zq;
  model.linear(0, 0, 1.0);
  model.conBounds(0, 4.0, kInf);
  EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, 3.0), 0);
  ASSERT_EQ(model.analyze(), 1);
  EXPECT_EQ(zq->var_removed[0], 0);
}

namespace {

// min x0 + x1 + 2 x2, x in [0, 10], c0: 2 x0 >= 2, c1: x1 + x2 = 4.
void buildDoubletonLp(SolveModel& model) {
  ZQ_context* zq = model.zq;
  const double cost[] = {1.0, 1.0, 2.0};
  for (int j = 0; j < 3; ++j) {
    model.bounds(j, 0.0, 10.0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, j, cost[j]), 0);
  }
  model.linear(0, 0, 2.0);
  model.conBounds(0, 2.0, kInf);
  model.linear(1, 1, 1.0);
  model.linear(1, 2, 1.0);
  model.conBounds(1, 4.0, 4.0);
}

struct Solution {
  int rc;
  double x[3], f, lambda[2], boundMult[3];
  PointWatch rowC1{{0.0, 1.0, 1.0}, 4.0};
};

Solution solveDoubletonLp(int presolve) {
  SolveModel model(3, 2);
  ZQ_context* zq = model.zq;
  model.set("algorithm", 0);
  model.set("presolve", presolve);
  buildDoubletonLp(model);
  // From x2 = 2 the method takes a step (from 0 it stops at once).
  const double start[] = {0.0, 0.0, 2.0};
  EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, start), 0);
  Solution s{};
  s.rowC1.watch(zq);
  s.rc = ZQ_solve(zq);
  if (s.rc != 0) return s;
  EXPECT_EQ(ZQ_get_var_primal_values_all(zq, s.x), 0);
  EXPECT_EQ(ZQ_get_obj_value(zq, &s.f), 0);
  EXPECT_EQ(ZQ_get_con_dual_values_all(zq, s.lambda), 0);
  EXPECT_EQ(ZQ_get_var_dual_values_all(zq, s.boundMult), 0);
  return s;
}

}  // namespace

TEST(PresolveSingletonVars, DoubletonReportAndSolve) {
  SolveModel model(3, 2);
  model.set("presolve_dbg", 1);
  buildDoubletonLp(model);
  EXPECT_EQ(ZQ_solve(model.zq), 0);
  expectInOrder(model.out, {"Presolve pass 0/10 starting (n=3, m=2)\n",
                            "Presolve pass 0/10: Total Ops = 3 / Pass Ops = 3\n",
                            "Presolve pass 1/10 starting (n=1, m=0)\n", "Presolve Summary:\n",
                            "  Fixed variables:         1 (", "  Singleton constraints:   1 (",
                            "  Singleton variables:     1 (", "(doubleton: 1)\n",
                            "Zoquel presolve eliminated 2 variables and 2 constraints."});

  const Solution on = solveDoubletonLp(1);
  ASSERT_EQ(on.rc, 0);
  // The eliminated x1 holds the row exactly, at every iterate the host sees
  // and whatever x2 the method ends at.
  EXPECT_GT(on.rowC1.points, 0);
  EXPECT_LE(on.rowC1.worst, 1e-12);
  EXPECT_NEAR(on.x[1] + on.x[2], 4.0, 1e-12);
  const double expected[] = {1.0, 4.0, 0.0};
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(on.x[j], expected[j], 1e-5) << j;
  EXPECT_NEAR(on.f, 5.0, 1e-5);
  EXPECT_NEAR(std::fabs(on.lambda[0]), 0.5, 1e-5);
  EXPECT_NEAR(std::fabs(on.lambda[1]), 1.0, 1e-5);
  EXPECT_NEAR(std::fabs(on.boundMult[2]), 1.0, 1e-5);
  const Solution off = solveDoubletonLp(0);
  ASSERT_EQ(off.rc, 0);
  EXPECT_NEAR(on.f, off.f, 1e-6);
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(on.lambda[k], off.lambda[k], 1e-6) << k;
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(on.boundMult[j], off.boundMult[j], 1e-6) << j;
}

namespace {

// min x0 + x1^2, c0: 2 x0 + x1 = 6, x0 in [0, 1] (eliminated), x1 in
// [0, 10] (receives [4, 6]).
struct DoubletonModel : SolveModel {
  DoubletonModel() : SolveModel(2, 1) {
    bounds(0, 0.0, 1.0);
    bounds(1, 0.0, 10.0);
    linear(0, 0, 2.0);
    linear(0, 1, 1.0);
    conBounds(0, 6.0, 6.0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 1, 1, 1.0), 0);
  }
  // The host's values at x (objective, gradient, constraint, Jacobian).
  void evaluate(double x0, double x1) {
    zq->app_x[0] = x0;
    zq->app_x[1] = x1;
    zq->obj_value = x0 + x1 * x1;
    zq->obj_grad[0] = 1.0;
    zq->obj_grad[1] = 2.0 * x1;
    zq->con_values[0] = 2.0 * x0 + x1;
    for (int64_t p = 0; p < zq->app_nnzJ; ++p) zq->jac[p] = zq->jac_index_vars[p] == 0 ? 2.0 : 1.0;
  }
};

}  // namespace

// The replay recomputes the eliminated x0 from the kept x1 and leaves the
// host values consistent with the new point.
TEST(PresolveSingletonVars, ReplayRecomputesTheEliminatedVariable) {
  DoubletonModel model;
  ZQ_context* zq = model.zq;
  ASSERT_EQ(model.analyze(), 1);
  ASSERT_EQ(zq->var_remove_reason[0], kRemovedSingletonVar);
  EXPECT_EQ(zq->presolve->doubletonCons[0].bndInfo, 3);
  model.evaluate(0.25, 5.0);  // x0 inconsistent with the row
  int changed = -1;
  ASSERT_EQ(model.guarded([&] { changed = presolveRepairAppXC(zq, zq->presolve, 0, 0, 0, 0.0); }), 0);
  EXPECT_EQ(changed, 1);
  EXPECT_DOUBLE_EQ(zq->app_x[0], 0.5);
  EXPECT_DOUBLE_EQ(zq->con_values[0], 6.0);
  EXPECT_DOUBLE_EQ(zq->obj_value, 0.5 + 25.0);
  // A second replay at a consistent point changes nothing.
  ASSERT_EQ(model.guarded([&] { changed = presolveRepairAppXC(zq, zq->presolve, 0, 0, 0, 0.0); }), 0);
  EXPECT_EQ(changed, 0);
  // The gradient the presolved problem sees folds x0's cost into x1's:
  // 2 x1 - 1/2.
  double grad[2] = {1.0, 10.0};
  EXPECT_EQ(presolveSingVarUpdatePreObjGrad(zq, zq->presolve, 1.0, 2.0, 0, 0, grad), 1);
  EXPECT_DOUBLE_EQ(grad[1], 9.5);
}

// Postsolve at x = (1, 4), x1 at the lower bound 4 the row gave it with
// presolved bound multiplier -7.5: the row takes the bound multiplier over,
// c0 gets -8 and x0's upper bound 15 (1 + 2(-8) + 15 = 0, 8 - 8 = 0).
TEST(PresolveSingletonVars, PostsolveOfADoubleton) {
  DoubletonModel model;
  ZQ_context* zq = model.zq;
  ASSERT_EQ(model.analyze(), 1);
  model.evaluate(1.0, 4.0);
  const int m = 1;
  zq->lambda[0] = 0.0;
  zq->lambda[m + 0] = 0.0;
  zq->lambda[m + 1] = -7.5;
  ASSERT_EQ(model.guarded([&] { presolvePostProcess(zq, zq->presolve); }), 0);
  EXPECT_DOUBLE_EQ(zq->lambda[0], -8.0);
  EXPECT_DOUBLE_EQ(zq->lambda[m + 0], 15.0);
  EXPECT_DOUBLE_EQ(zq->lambda[m + 1], 0.0);
  EXPECT_EQ(zq->var_removed[0], 1);  // the flags survive the postsolve
}

// Multipliers of the removed rows: -c/a, except for a Hessian request
// without the objective.
TEST(PresolveSingletonVars, RemovedRowMultipliers) {
  // hessopt: 1 exact, 5 product, 7 gauss_newton.
  struct Case {
    int request, hessopt;
    double row;
  } cases[] = {{2, 1, -0.5}, {8, 1, 0.0}, {8, 7, 0.0}, {3, 1, -0.5}, {9, 5, 0.0}, {8, 5, -0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    SCOPED_TRACE(c.hessopt);
    DoubletonModel model;
    ZQ_context* zq = model.zq;
    ASSERT_EQ(model.analyze(), 1);
    zq->eff.hessopt = c.hessopt;
    double lambda[3] = {7.0, 7.0, 7.0};
    presolveSingVarGetLambdaFor(zq, zq->presolve, c.request, lambda);
    EXPECT_EQ(lambda[0], c.row);
    EXPECT_EQ(lambda[1], 0.0);  // x0's bound multiplier
    EXPECT_EQ(lambda[2], 7.0);  // x1 is kept
  }
}

namespace {

// Pair (x0, x1) with x0 a slack, x2 in [0, 10] starting at 3, x3 fixed at
// 1, c0: -x0 + x2 + 2 x3 = 1, min (x2 - 3)^2 + x1.
struct CompModel : SolveModel {
  CompModel() : SolveModel(4, 1) {
    bounds(0, 0.0, kInf);
    bounds(1, 0.0, kInf);
    bounds(2, 0.0, 10.0);
    bounds(3, 1.0, 1.0);
    pair(0, 1);
    EXPECT_EQ(ZQL_set_mpecslackvar(zq, 0, 1), 0);
    EXPECT_EQ(ZQ_set_var_primal_init_value(zq, 2, 3.0), 0);
    linear(0, 0, -1.0);
    linear(0, 2, 1.0);
    linear(0, 3, 2.0);
    conBounds(0, 1.0, 1.0);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 2, 2, 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 2, -6.0), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 1, 1.0), 0);
  }
};

}  // namespace

// The complementarity doubleton is recorded (not removed); before a solve
// x0 is recomputed from the row, the fixed x3 at its value and coefficient
// 2: x0 = 3 + 2 - 1 = 4; with host bounds [0, 1e-13] and margin 1e-12 it
// goes to the middle of them.
TEST(PresolveSingletonVars, ComplementarityVariableReset) {
  struct Case {
    double x0Up, margin, expected;
  } cases[] = {{kInf, 0.0, 4.0}, {kInf, 1e-12, 4.0}, {1e-13, 1e-12, 5e-14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x0Up);
    CompModel model;
    ZQ_context* zq = model.zq;
    ASSERT_EQ(model.analyze(), 1);
    zq->app_xUpBnds[0] = c.x0Up;
    EXPECT_EQ(zq->var_removed[0], 0);
    EXPECT_EQ(zq->var_remove_reason[0], 7);
    EXPECT_EQ(zq->con_removed[0], 0);
    EXPECT_EQ(zq->con_remove_reason[0], 8);
    ZqPresolve* rec = zq->presolve;
    ASSERT_EQ(rec->num_singleton_vars, 1);
    EXPECT_TRUE(presolve_test::stackHas(rec, PSV_MPEC_DOUBLETON));
    std::vector<double> x{0.0, 0.0, 3.0, 1.0};
    int changed = -1;
    ASSERT_EQ(model.guarded([&] {
      changed = presolveResetMPECSingletonVar(zq, rec, 1, 1, zq->con_lo_bnds, zq->con_up_bnds, c.margin, nullptr,
                                              nullptr, nullptr, x.data());
    }),
              0);
    EXPECT_EQ(changed, 1);
    EXPECT_DOUBLE_EQ(x[0], c.expected);
    // Without the slack marker nothing moves.
    EXPECT_EQ(ZQL_set_mpecslackvar(zq, 0, 0), 0);
    x[0] = 0.0;
    EXPECT_EQ(presolveResetMPECSingletonVar(zq, rec, 1, 1, zq->con_lo_bnds, zq->con_up_bnds, c.margin, nullptr,
                                            nullptr, nullptr, x.data()),
              0);
    EXPECT_EQ(x[0], 0.0);
  }
}

// A complementarity doubleton that pins its variable above 0 forces the
// partner to 0, which must lie within the partner's bounds.
TEST(PresolveSingletonVars, ComplementarityFixingChecksThePartner) {
  struct Case {
    double partnerLo;
    int rc;
  } cases[] = {{0.0, 1}, {1.0, ZQ_RC_INFEAS_VAR_BOUNDS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partnerLo);
    // x0 + x2 = 3 with x0 in [2, 5], x2 in [1, 8]: x0 in [2, 2].
    SolveModel model(3, 1);
    ZQ_context* zq = model.zq;
    model.bounds(0, 2.0, 5.0);
    model.bounds(1, c.partnerLo, 5.0);
    model.bounds(2, 1.0, 8.0);
    model.pair(0, 1);
    model.linear(0, 0, 1.0);
    model.linear(0, 2, 1.0);
    model.conBounds(0, 3.0, 3.0);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 2, 2, 1.0), 0);
    // Below level 2 only the complementarity doubletons run: the forcing
    // rows would otherwise drop the row's lower side first.
    model.set("presolve_level", 1);
    ASSERT_EQ(model.analyze(), c.rc);
    if (c.rc != 1) {
      expectInOrder(model.out, {"ERROR: Infeasible variable bound deduced from presolve.\n", "       Variable: x[1]\n",
                                "       deduced upper bound =     0.00000000000000e+00 is less than\n"});
      const PresolveError e = model.error();
      EXPECT_EQ(e.component, 1);
      EXPECT_EQ(e.index, 1);
      EXPECT_EQ(e.code, ZQ_RC_INFEAS_VAR_BOUNDS);
      EXPECT_DOUBLE_EQ(e.violation, 1.0);
      continue;
    }
    EXPECT_EQ(zq->var_removed[0], 1);
    EXPECT_EQ(zq->app_xLoPresolve[0], 2.0);
    EXPECT_EQ(zq->app_xUpPresolve[1], 0.0);
  }
}

TEST(PresolveSingletonVars, CountsLinearSingletons) {
  SolveModel model(4, 1);
  ZQ_context* zq = model.zq;
  model.linear(0, 0, 1.0);
  model.linear(0, 1, 1.0);
  model.conBounds(0, 1.0, kInf);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 1, 1, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 2, 2, 1.0), 0);
  ASSERT_EQ(model.analyze(), 1);
  // x0 (one linear entry), x2 and x3 (no entry); x1 is not linear.
  EXPECT_EQ(presolveCountSingletonVars(zq, zq->presolve), 3);
}

// Before the method starts, x0 is recomputed from its row and the solve
// says so.
TEST(PresolveSingletonVars, SolveReinitialisesTheSlack) {
  CompModel model;
  ZQ_context* zq = model.zq;
  model.set("algorithm", 0);
  model.set("maxit", 1);
  EXPECT_EQ(ZQ_solve(zq), ZQ_RC_ITER_LIMIT_INFEAS);  // one iteration is not enough
  EXPECT_TRUE(model.printed("Zoquel reinitializing 1 variable from a complementarity constraint.\n"));
}

// The routines no solve path runs, on a fresh record of a model the
// presolve left whole: the column data, and the doubleton postsolve of
// c0: x0 + x1 = 4 with x1 at the lower bound 2 the row gave it (the row
// takes over x1's multiplier, x0 gets the rest of its dual equation).
TEST(PresolveSingletonVars, ColumnDataAndDoubletonPostsolve) {
  SolveModel model(3, 2);
  ZQ_context* zq = model.zq;
  model.set("presolve_level", 1);
  model.linear(0, 0, 1.0);
  model.linear(0, 1, 1.0);
  model.linear(1, 1, 1.0);
  model.linear(1, 2, 1.0);
  model.conBounds(0, 4.0, 4.0);
  model.conBounds(1, 1.0, kInf);
  EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, 3.0), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 2, 2, 1.0), 0);
  ASSERT_EQ(model.analyze(), 1);
  ASSERT_EQ(zq->app_n - zq->pre_n, 0);
  ASSERT_EQ(model.guarded([&] {
    PresolveDestruct(zq, &zq->presolve);
    ZqPresolve* rec = PresolveConstruct(zq);
    int count[3], row[3];
    double coef[3], obj[3];
    setColumnCountsForSingletonVariables(zq, rec, count, row, coef, obj);
    EXPECT_EQ(std::vector<int>(count, count + 3), (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(std::vector<int>(row, row + 3), (std::vector<int>{0, -1, 1}));
    EXPECT_EQ(std::vector<double>(coef, coef + 3), (std::vector<double>{1.0, 0.0, 1.0}));
    EXPECT_EQ(obj[0], 3.0);
    EXPECT_EQ(obj[1], 0.0);

    zq->app_x[1] = 2.0;
    const PSVDoubleton d{0, 0, 1, 1, 2.0, kInf, 1.0};
    std::vector<double> lambda = {0.5, 0.0, 0.0, -3.0, 0.0};
    std::vector<double> residual = {1.0, 2.0, 0.0};
    postProcessDoubleton(zq, rec, &d, residual.data(), lambda.data());
    EXPECT_EQ(lambda, (std::vector<double>{-4.5, 0.0, 4.0, 0.0, 0.0}));
    EXPECT_EQ(residual, (std::vector<double>{0.0, 0.0, 0.0}));
  }), 0);
}

// Multipliers of removed rows and bounds after a solve with the reductions.
TEST(PresolveSingletonVars, PostsolveKeepsTheHostConditions) {
  const KktCase cases[] = {
      // c2 forces x3 = x4 = 0 after c0 was looked at; c0 is then the
      // doubleton -x0 - x1 = 0 that eliminates x0 >= 0 and gives x1 the upper
      // bound 0, fixing it at its own lower bound: x1's multiplier stays on
      // that lower bound, and c0 and x0 get none.
      {"doubleton partner fixed at its own bound",
       {0.0, 0.0, 0.0, 0.0, 0.0}, {kInf, 2.28, 10.0, kInf, 10.0}, {0.0, 5.7, 1.0, 0.0, 1.0}, {0.0, 0.0, 0.0, 0.0, 0.0},
       {{0, 0, -1.0}, {0, 3, 1.0}, {0, 1, -1.0}, {1, 1, 1.0}, {1, 2, 1.0}, {2, 3, 1.0}, {2, 4, 1.0}},
       {0.0, 1.0, -kInf}, {0.0, kInf, 0.0}, {0.0, 0.0, 1.0, 0.0, 0.0}},
  };
  for (const KktCase& c : cases) expectHostKkt(c);
}
