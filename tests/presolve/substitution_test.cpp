// Substitution through linear equalities: the simple form on two-variable
// equalities and the implied-free form on longer ones, what they remove and
// rewrite, the replay that keeps the eliminated variables on their rows at
// every point the host sees, and the multipliers of the removed rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "presolve/elementary.h"
#include "presolve/implied_free.h"
#include "presolve/maps.h"
#include "presolve/op_stack.h"
#include "presolve/postsolve.h"
#include "presolve/presolve.h"
#include "presolve/singleton_vars.h"
#include "presolve/sparse_storage.h"
#include "presolve/substitution.h"
#include "presolve_solve_fixture.h"

using presolve_test::expectInOrder;
using presolve_test::kInf;
using presolve_test::PointWatch;
using presolve_test::SolveModel;
using presolve_test::Term;

namespace {

// min y + z, x free, y, z in [0, 1], c0: x + y + z = 10, c1: x + y - z <= 12.
void nary(SolveModel& model) {
  model.bounds(1, 0.0, 1.0);
  model.bounds(2, 0.0, 1.0);
  for (int j = 0; j < 3; ++j) model.linear(0, j, 1.0);
  model.linear(1, 0, 1.0);
  model.linear(1, 1, 1.0);
  model.linear(1, 2, -1.0);
  model.conBounds(0, 10.0, 10.0);
  model.conBounds(1, -kInf, 12.0);
  EXPECT_EQ(ZQ_add_obj_linear_term(model.zq, 1, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(model.zq, 2, 1.0), 0);
  const double x0[] = {0.0, 0.0, 0.0};
  EXPECT_EQ(ZQ_set_var_primal_init_values_all(model.zq, x0), 0);
}

}  // namespace

// The implied-free variable x leaves with c0 and is recomputed from y and z
// at every point; with only the simple form nothing qualifies.
TEST(PresolveSubstitution, NarySubstitutionSolve) {
  for (const int mode : {2, 1}) {
    SCOPED_TRACE(mode);
    SolveModel model(3, 2);
    nary(model);
    model.set("presolveop_substitution", mode);
    model.set("presolve_dbg", 1);
    EXPECT_EQ(ZQ_solve(model.zq), 0) << model.out;
    if (mode == 2) {
      expectInOrder(model.out, {"  N-ary substitution:      1 (", "Zoquel presolve eliminated 2 variables and 2 constraints."});
    } else {
      EXPECT_TRUE(model.printed("Zoquel presolve eliminated 0 variables and 0 constraints.")) << model.out;
    }

    SolveModel solve(3, 2);
    nary(solve);
    solve.set("presolveop_substitution", mode);
    solve.set("algorithm", 0);
    PointWatch watch{{1.0, 1.0, 1.0}, 10.0};
    watch.watch(solve.zq);
    EXPECT_EQ(ZQ_solve(solve.zq), 0) << solve.out;
    if (mode == 2) {
      EXPECT_TRUE(solve.printed("Zoquel reinitializing 1 variable eliminated from the presolve after evaluation.\n"))
          << solve.out;
      // Every iterate the host sees holds the eliminated x on its row.
      EXPECT_GT(watch.points, 0);
      EXPECT_LE(watch.worst, 1e-12);
    }
    double x[3] = {};
    double f = 1.0;
    ASSERT_EQ(ZQ_get_var_primal_values_all(solve.zq, x), 0);
    ASSERT_EQ(ZQ_get_obj_value(solve.zq, &f), 0);
    EXPECT_NEAR(x[0] + x[1] + x[2], 10.0, mode == 2 ? 1e-12 : 1e-6);
    EXPECT_NEAR(x[0], 10.0, 1e-6);
    EXPECT_NEAR(x[1], 0.0, 1e-6);
    EXPECT_NEAR(x[2], 0.0, 1e-6);
    EXPECT_NEAR(f, 0.0, 1e-6);
  }
}

// After the implied-free substitution of x the host's multipliers hold:
// c0 (removed with x) carries the objective, c1 none.
TEST(PresolveSubstitution, NarySubstitutionMultipliers) {
  const presolve_test::KktCase c{"n-ary substitution",
                                 {-kInf, 0.0, 0.0},
                                 {kInf, 1.0, 1.0},
                                 {0.0, 1.0, 1.0},
                                 {0.0, 0.0, 0.0},
                                 {{0, 0, 1.0}, {0, 1, 1.0}, {0, 2, 1.0}, {1, 0, 1.0}, {1, 1, 1.0}, {1, 2, -1.0}},
                                 {10.0, -kInf},
                                 {10.0, 12.0},
                                 {10.0, 0.0, 0.0}};
  std::vector<double> lambda;
  presolve_test::expectHostKkt(c, &lambda);
  ASSERT_EQ(lambda.size(), 5u);
  EXPECT_NEAR(lambda[0], 0.0, 1e-6);
  EXPECT_NEAR(lambda[1], 0.0, 1e-6);
  EXPECT_NEAR(lambda[3], -1.0, 1e-6);
  EXPECT_NEAR(lambda[4], -1.0, 1e-6);
}

namespace {

// x0 + 2 x1 = 4 (c0) with x0, x1 also in c1: x0 + x1 + x2 >= -100, where
// x2 enters the objective squared, so that no singleton column hides the
// two-variable equality.
struct SimpleCase {
  const char* what;
  double lo0, up0, lo1, up1;
  double cost1;          // linear cost of x1
  int initpt;            // presolve_initpt, -1 left alone
  double start0;         // initial x0 when initpt is set (x1, x2 start at 0)
  int rc;                // 1 presolved
  int substi, stay;      // -1 when nothing is substituted
  double stayLo, stayUp;
  double c1Lo;           // c1's lower bound afterwards
};

void simpleModel(SolveModel& model, const SimpleCase& c) {
  model.bounds(0, c.lo0, c.up0);
  model.bounds(1, c.lo1, c.up1);
  model.linear(0, 0, 1.0);
  model.linear(0, 1, 2.0);
  model.conBounds(0, 4.0, 4.0);
  for (int j = 0; j < 3; ++j) model.linear(1, j, 1.0);
  model.conBounds(1, -100.0, kInf);
  if (c.cost1 != 0.0) {
    EXPECT_EQ(ZQ_add_obj_linear_term(model.zq, 1, c.cost1), 0);
  }
  EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, 2, 2, 1.0), 0);
  if (c.initpt >= 0) {
    model.set("presolve_initpt", c.initpt);
    const double x0[] = {c.start0, 0.0, 0.0};
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(model.zq, x0), 0);
  }
}

}  // namespace

TEST(PresolveSubstitution, SimpleSubstitutionTable) {
  const SimpleCase cases[] = {
      {"x1 goes, x0 takes [2, 4]", 0, 10, 0, 1, 0.0, -1, 0, 1, 1, 0, 2.0, 4.0, -102.0},
      {"x0 goes when x1 has a cost", 0, 10, 0, 1, 3.0, -1, 0, 1, 0, 1, 0.0, 1.0, -104.0},
      {"a start off the row keeps it (noshift)", 0, 10, 0, 1, 0.0, 0, 0.0, 1, -1, -1, 0, 0, -100.0},
      {"a start on the row allows it (noshift)", 0, 10, 0, 1, 0.0, 0, 4.0, 1, 1, 0, 2.0, 4.0, -102.0},
  };
  for (const SimpleCase& c : cases) {
    SCOPED_TRACE(c.what);
    SolveModel model(3, 2);
    ZQ_context* zq = model.zq;
    model.set("presolve_dbg", 2);
    model.set("presolveop_substitution", 1);
    model.set("presolveop_tighten", 0);
    simpleModel(model, c);
    ASSERT_EQ(model.analyze(), c.rc) << model.out;
    const ZqPresolve* rec = zq->presolve;
    if (c.substi < 0) {
      EXPECT_EQ(rec->num_simple_substitutions, 0);
      EXPECT_FALSE(zq->con_removed[0]);
      continue;
    }
    ASSERT_EQ(rec->num_simple_substitutions, 1) << model.out;
    const PSVSimpleSubstitution& e = rec->simpleSubstitutions[0];
    EXPECT_EQ(e.substi, c.substi);
    EXPECT_EQ(e.stay, c.stay);
    EXPECT_EQ(e.rhs, 4.0);
    EXPECT_EQ(e.stayLo, c.stayLo);
    EXPECT_EQ(e.stayUp, c.stayUp);
    EXPECT_EQ(zq->var_remove_reason[c.substi], kRemovedSimpleSubst);
    EXPECT_EQ(zq->con_remove_reason[0], kConRemovedSimpleSubst);
    EXPECT_EQ(zq->app_xLoPresolve[c.stay], c.stayLo);
    EXPECT_EQ(zq->app_xUpPresolve[c.stay], c.stayUp);
    EXPECT_EQ(zq->daCLoBnd[1], c.c1Lo);
    EXPECT_TRUE(rec->rowExcluded[1]);
    // The stored column of the eliminated variable: c1 with coefficient 1.
    ASSERT_EQ(e.substiCol->n, 1);
    EXPECT_EQ(e.substiCol->indices[0], 1);
    EXPECT_EQ(e.substiCol->values[0], 1.0);
    // Its host Jacobian positions: c0 and c1.
    EXPECT_EQ(e.nJacEntries, 2);
    EXPECT_EQ(rec->opStack->items[rec->opStack->top]->type, PSV_SIMPLE_SUBSTITUTION);
    // The kept variable's entry in c1 holds the rewritten coefficient.
    const double expected = 1.0 - (c.substi == 1 ? 0.5 : 2.0);
    bool found = false;
    for (int64_t p = 0; p < zq->pre_nnzJ; ++p) {
      if (zq->pre_jac_index_cons[p] == zq->app_to_pre_con[1] && zq->pre_jac_index_vars[p] == zq->app_to_pre_var[c.stay]) {
        EXPECT_EQ(zq->pre_jac[p], expected);
        found = true;
      }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(model.printed("    ->Substitution from c0: x" + std::to_string(c.substi) + " := (4 - ")) << model.out;
  }
}

// The implied-free choice: a free variable is taken; the one that brings no
// new entry into its other rows is preferred; bounded variables whose bounds
// the rows do not imply are never taken.
TEST(PresolveSubstitution, ImpliedFreeChoice) {
  struct Case {
    const char* what;
    std::vector<Term> terms;
    double lo, up;        // bounds of x0..x2
    double c1Up, c2Up;
    int substi;           // -1 none
    const char* leaving;
  } cases[] = {
      {"the free variable that adds no entry", {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1},
                                                {2, 0, 1}, {2, 1, 1}, {2, 2, 1}, {2, 3, 1}},
       -kInf, kInf, 4.0, 100.0, 2, "No implied-free: 0 / Too large fillin: 0 \n"},
      {"every choice adds an entry", {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1}, {2, 2, 1}, {2, 3, 1}},
       -kInf, kInf, 4.0, 100.0, -1, "No implied-free: 0 / Too large fillin: 1 \n"},
      {"bounds not implied", {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1}, {2, 2, 1}, {2, 3, 1}}, 0.0,
       5.0, 40.0, 100.0, -1, "No implied-free: 1 / Too large fillin: 0 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SolveModel model(4, 3);
    ZQ_context* zq = model.zq;
    model.set("presolve_dbg", 2);
    model.set("presolve_passes", 1);
    for (int j = 0; j < 3; ++j) model.bounds(j, c.lo, c.up);
    for (const Term& t : c.terms) model.linear(t.con, t.var, t.coef);
    model.conBounds(0, 10.0, 10.0);
    model.conBounds(1, -kInf, c.c1Up);
    model.conBounds(2, -kInf, c.c2Up);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 3, 3, 1.0), 0);
    ASSERT_EQ(model.analyze(), 1) << model.out;
    EXPECT_TRUE(model.printed(c.leaving)) << model.out;
    const ZqPresolve* rec = zq->presolve;
    if (c.substi < 0) {
      EXPECT_EQ(rec->num_substitutions, 0);
      continue;
    }
    ASSERT_EQ(rec->num_substitutions, 1);
    const PSVSubstitution& e = rec->substitutions[0];
    EXPECT_EQ(e.row->indices[e.substiPos], c.substi);
    EXPECT_EQ(e.row->n, 3);
    EXPECT_EQ(zq->var_remove_reason[c.substi], kRemovedSubst);
    EXPECT_EQ(zq->con_remove_reason[0], kConRemovedSubst);
    EXPECT_EQ(zq->daCUpBnd[2], c.c2Up - 10.0);
  }
}

namespace {

struct Result {
  int rc;
  double f;
  double x[3];
  double conDual[2];
  double varDual[3];
};

Result solveSimple(int presolve, bool implied) {
  SolveModel model(3, 2);
  ZQ_context* zq = model.zq;
  model.set("algorithm", 0);
  model.set("presolve", presolve);
  if (implied) {
    nary(model);
  } else {
    const SimpleCase c{"", 0, 10, 0, 1, 0.0, -1, 0, 1, 1, 0, 2.0, 4.0, -102.0};
    simpleModel(model, c);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 2, -2.0), 0);  // (x2 - 1)^2 up to a constant
  }
  Result r{};
  r.rc = ZQ_solve(zq);
  ZQ_get_obj_value(zq, &r.f);
  ZQ_get_var_primal_values_all(zq, r.x);
  ZQ_get_con_dual_values_all(zq, r.conDual);
  ZQ_get_var_dual_values_all(zq, r.varDual);
  return r;
}

}  // namespace

// The host's solution with the substitutions equals that of the solve
// without presolve; so do the multipliers once the method solves the
// presolved problem (the postsolve chain itself is checked below).
TEST(PresolveSubstitution, SolveMatchesTheUnpresolvedSolve) {
  for (const bool implied : {false, true}) {
    SCOPED_TRACE(implied ? "implied-free" : "simple");
    const Result off = solveSimple(0, implied);
    const Result on = solveSimple(1, implied);
    ASSERT_EQ(off.rc, 0);
    ASSERT_EQ(on.rc, 0);
    EXPECT_NEAR(on.f, off.f, 1e-6);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(on.x[j], off.x[j], 1e-6) << j;
  }
}

// The postsolve from the presolved multipliers of the simple case: x0 at
// its moved lower bound 2 with multiplier -1 hands it to c0, the
// substitution's row, and x1 (at its upper bound 1) gets the rest of its
// dual equation: c0 -1, x1 2, as the unpresolved solve gives.
TEST(PresolveSubstitution, PostsolveRestoresTheMultipliers) {
  SolveModel model(3, 2);
  ZQ_context* zq = model.zq;
  const SimpleCase c{"", 0, 10, 0, 1, 0.0, -1, 0, 1, 1, 0, 2.0, 4.0, -102.0};
  simpleModel(model, c);
  EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(zq, 2, -2.0), 0);
  ASSERT_EQ(model.analyze(), 1);
  ASSERT_EQ(zq->presolve->num_simple_substitutions, 1);
  const int m = zq->app_m;
  std::fill(zq->lambda, zq->lambda + m + zq->app_n, 0.0);
  const double x[] = {2.0, 1.0, 1.0};
  std::copy(x, x + 3, zq->app_x);
  zq->lambda[m + 0] = -1.0;
  ASSERT_EQ(model.guarded([&] { presolvePostProcess(zq, zq->presolve); }), 0);
  EXPECT_NEAR(zq->lambda[0], -1.0, 1e-12);
  EXPECT_NEAR(zq->lambda[1], 0.0, 1e-12);
  EXPECT_NEAR(zq->lambda[m + 0], 0.0, 1e-12);
  EXPECT_NEAR(zq->lambda[m + 1], 2.0, 1e-12);
  EXPECT_NEAR(zq->lambda[m + 2], 0.0, 1e-12);
}

// Around an evaluation the eliminated variable follows the kept one, and
// the presolved gradient carries its cost.
TEST(PresolveSubstitution, ReplayFollowsTheKeptVariable) {
  SolveModel model(3, 2);
  ZQ_context* zq = model.zq;
  const SimpleCase c{"", 0, 10, 0, 1, 3.0, -1, 0, 1, 0, 1, 0.0, 1.0, -104.0};
  model.set("presolveop_tighten", 0);
  simpleModel(model, c);
  ASSERT_EQ(model.analyze(), 1);
  ASSERT_EQ(zq->presolve->num_simple_substitutions, 1);
  // x0 = 4 - 2 x1.
  const int i1 = zq->app_to_pre_var[1];
  ASSERT_GE(i1, 0);
  zq->pre_x[i1] = 0.25;
  ASSERT_EQ(model.guarded([&] { presolveUntransform(zq, zq->presolve); }), 0);
  EXPECT_EQ(zq->app_x[0], 3.5);
  EXPECT_EQ(zq->app_x[1], 0.25);
  // A presolved point alone leaves the substituted variable's value alone
  // (its presolve bounds are no value of it).
  std::vector<double> preX(zq->pre_n, 0.5), appX(3, 9.0);
  presolveXPreToApp(zq, preX.data(), appX.data());
  EXPECT_EQ(appX[0], 9.0);
  EXPECT_EQ(appX[1], 0.5);
}

// The counting and checking routines on a fresh record of a model the
// presolve left whole (level 1):
//   c0: x0 + 2 x1 = 4, c1: x0 + x1 + x2 + x3 >= -100, c2: x0 + x1 + x3 = 5,
//   c3: x4 - x5 <= 2 with x4 <= 5 and x5 <= 10 (tightened to 3 below),
//   x2 squared in the objective.
TEST(PresolveSubstitution, CountingAndCheckingRoutines) {
  SolveModel model(6, 4);
  ZQ_context* zq = model.zq;
  model.set("presolve_level", 1);
  model.set("presolve_dbg", 2);
  const std::vector<Term> terms = {{0, 0, 1}, {0, 1, 2}, {1, 0, 1}, {1, 1, 1}, {1, 2, 1}, {1, 3, 1},
                                   {2, 0, 1}, {2, 1, 1}, {2, 3, 1}, {3, 4, 1}, {3, 5, -1}};
  for (const Term& t : terms) model.linear(t.con, t.var, t.coef);
  model.conBounds(0, 4.0, 4.0);
  model.conBounds(1, -100.0, kInf);
  model.conBounds(2, 5.0, 5.0);
  model.conBounds(3, -kInf, 2.0);
  model.bounds(4, -kInf, 5.0);
  model.bounds(5, -kInf, 10.0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 2, 2, 1.0), 0);
  ASSERT_EQ(model.analyze(), 1);
  ASSERT_EQ(zq->app_n - zq->pre_n, 0);
  model.take();
  ASSERT_EQ(model.guarded([&] {
    PresolveDestruct(zq, &zq->presolve);
    ZqPresolve* rec = PresolveConstruct(zq);
    const SparseStorage* rs = rec->rowStore;
    const SparseStorage* cs = rec->colStore;
    EXPECT_EQ(presolveCountSimpleSubstitution(zq, rec), 1);
    EXPECT_EQ(presolveCountSubstitution(zq, rec), 1);
    const int simple[] = {1, 0, 0, 0}, nary[] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(conSimpleSubstitutionApplies(zq, rec, i), simple[i]) << i;
      EXPECT_EQ(conSubstitutionApplies(zq, rec, i), nary[i]) << i;
    }
    EXPECT_EQ(getConNbVariables(zq, rs, 2, -1), 3);
    EXPECT_EQ(getConNbVariables(zq, rs, 2, 0), 2);
    EXPECT_EQ(getVarNbConstraints(zq, cs, 0, 0), 2);
    EXPECT_EQ(getVariableNbOtherRows(zq, 0, 3, 2, cs), 1);  // x3's c2 is not x2's
    const int vars[] = {0, 1, 3};
    EXPECT_EQ(getRowNbOtherVariables(zq, 0, 0, 3, vars, rs), 1);  // c0 lacks x3
    EXPECT_EQ(checkRWBufferConditions(zq, 0, 0, 3, vars, rs, 0), 1);
    // Two equal columns: the first stays; a huge pivot is unstable.
    EXPECT_EQ(chooseDoubletonSubstitutedVar(zq, rec, 1, 0, 0, cs, 2.0, 1.0), 1);
    EXPECT_EQ(checkDoubletonNumericalStabilityCondition(zq, 0, 0, 1, cs, 1.0, 2.0), 1);
    EXPECT_EQ(checkDoubletonNumericalStabilityCondition(zq, 0, 0, 1, cs, 1e9, 2.0), 0);
    EXPECT_EQ(checkDoubletonNumericalStabilityCondition(zq, 0, 0, 1, cs, 1e-3, 2.0), 0);
    double lo = 0.0, up = 0.0;
    computeLowerUpperImpliedBound(zq, 0, 4.0, 2.0, 1.0, 0.0, 1.0, &lo, &up);
    EXPECT_EQ(lo, 2.0);
    EXPECT_EQ(up, 4.0);
    computeLowerUpperImpliedBound(zq, 0, 4.0, 2.0, -1.0, 0.0, kInf, &lo, &up);
    EXPECT_EQ(lo, -4.0);  // x_E = 2 x_D - 4 with x_D >= 0
    EXPECT_EQ(up, kInf);
    std::fill(zq->app_x, zq->app_x + 6, 1.0);
    EXPECT_EQ(evalAppLinearConstraint(zq, rec, 0), 3.0);

    // x4 <= 5 rests on c3 and x5's tightened upper bound 3: implied free,
    // and binding that bound makes it x5's presolved one.
    zq->app_xUpTight[5] = 3.0;
    EXPECT_EQ(isLinVarImpliedFree(zq, rec, 4), 1);
    EXPECT_EQ(isLinVarImpliedFree(zq, rec, 0), 1);
    double impLo = 0.0, impUp = 0.0;
    int loRow = 0, loSide = 0, upRow = 0, upSide = 0;
    getLinVarImpliedBounds(zq, rec, 4, &impLo, &impUp, &loRow, &loSide, &upRow, &upSide);
    EXPECT_EQ(impUp, 5.0);
    EXPECT_EQ(upRow, 3);
    EXPECT_EQ(upSide, -1);
    EXPECT_EQ(loRow, -1);
    EXPECT_EQ(loSide, 0);
    forceImpactingTightBounds(zq, rec, 4);
    EXPECT_EQ(zq->app_xUpPresolve[5], 3.0);
    // A bound of its own tighter than the implied 5 is not implied.
    zq->app_xUpPresolve[4] = 3.0;
    EXPECT_EQ(isLinVarImpliedFree(zq, rec, 4), 0);
  }), 0);
  expectInOrder(model.out, {"    ->Entering presolveCountSimpleSubstitution...\n",
                            "    ->Leaving presolveCountSimpleSubstitution = 1\n",
                            "    ->Entering presolveCountSubstitution...\n", "    ->Leaving presolveCountSubstitution = 1\n",
                            "      Sup lowered: x5: 10 -> 3 (from previous deduction)\n"});
}

// The multiplier the removed row gets between evaluations: -c_D / a_D for
// x1 (cost 3, coefficient 2), 0 for a Hessian request without the
// objective (request code 8 with the exact Hessian).
TEST(PresolveSubstitution, RemovedRowMultiplierForTheRequest) {
  for (const int request : {1, 8}) {
    SCOPED_TRACE(request);
    SolveModel model(3, 2);
    ZQ_context* zq = model.zq;
    const SimpleCase c{"", 0, 10, 0, 1, 3.0, -1, 0, 1, 1, 0, 2.0, 4.0, -102.0};
    simpleModel(model, c);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, 1.0), 0);
    model.set("hessopt", 1);
    ASSERT_EQ(model.analyze(), 1);
    ASSERT_EQ(zq->presolve->num_simple_substitutions, 1);
    ASSERT_EQ(zq->presolve->simpleSubstitutions[0].substi, 1);
    std::vector<double> lambda(zq->app_m + zq->app_n, 7.0);
    ASSERT_EQ(model.guarded([&] { presolveSingVarGetLambdaFor(zq, zq->presolve, request, lambda.data()); }), 0);
    EXPECT_EQ(lambda[0], request == 8 ? 0.0 : -1.5);
    EXPECT_EQ(lambda[zq->app_m + 1], 0.0);
    EXPECT_EQ(lambda[1], 7.0);
  }
}
