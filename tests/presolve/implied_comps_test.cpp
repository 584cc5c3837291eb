// Implied complementarity: which bilinear constraints become pairs, the
// pairs of the presolved problem, the multiplier the postsolve gives the
// removed constraint, and a solve of such a model.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "presolve/implied_comps.h"
#include "presolve/op_stack.h"
#include "presolve/presolve.h"
#include "presolve_solve_fixture.h"

using presolve_test::kInf;
using presolve_test::SolveModel;

namespace {

// One quadratic term q x_a x_b in c0, optionally a linear term or a second
// quadratic term; x0, x1 with lower bound lo0 and 0; x2 a spare variable.
struct CompCase {
  const char* what;
  int a, b;
  double q;
  double cLo, cUp;
  double lo0;
  bool linearTerm, secondTerm, pair;
  int sign;  // 0 when not taken
};

}  // namespace

TEST(PresolveImpliedComps, DetectionTable) {
  const CompCase cases[] = {
      {"2 x0 x1 <= 0", 0, 1, 2.0, -kInf, 0.0, 0.0, false, false, false, 1},
      {"-x0 x1 >= 0", 0, 1, -1.0, 0.0, kInf, 0.0, false, false, false, -1},
      {"x0 x1 <= 1e-12", 0, 1, 1.0, -kInf, 1e-12, 0.0, false, false, false, 0},
      {"x0 at -1", 0, 1, 1.0, -kInf, 0.0, -1.0, false, false, false, 0},
      {"x0 x0 <= 0", 0, 0, 1.0, -kInf, 0.0, 0.0, false, false, false, 0},
      {"with a linear term", 0, 1, 1.0, -kInf, 0.0, 0.0, true, false, false, 0},
      {"with a second quadratic term", 0, 1, 1.0, -kInf, 0.0, 0.0, false, true, false, 0},
      {"x0 already paired", 0, 1, 1.0, -kInf, 0.0, 0.0, false, false, true, 0},
  };
  for (const CompCase& c : cases) {
    SCOPED_TRACE(c.what);
    SolveModel model(4, 1);
    ZQ_context* zq = model.zq;
    model.bounds(0, c.lo0, kInf);
    model.bounds(1, 0.0, kInf);
    model.bounds(3, 0.0, kInf);
    EXPECT_EQ(ZQ_add_con_quadratic_term(zq, 0, c.a, c.b, c.q), 0);
    if (c.linearTerm) {
      model.linear(0, 2, 1.0);
    }
    if (c.secondTerm) {
      EXPECT_EQ(ZQ_add_con_quadratic_term(zq, 0, 2, 2, 1.0), 0);
    }
    if (c.pair) {
      model.pair(0, 3);
    }
    model.conBounds(0, c.cLo, c.cUp);
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, j, j, 1.0), 0);
    }
    ASSERT_EQ(model.analyze(), 1) << model.out;
    const ZqPresolve* rec = zq->presolve;
    if (c.sign == 0) {
      EXPECT_EQ(rec->num_implied_compcons, 0);
      EXPECT_FALSE(zq->con_removed[0]);
      continue;
    }
    ASSERT_EQ(rec->num_implied_compcons, 1);
    const PSVImpliedComp& e = rec->impliedComps[0];
    EXPECT_EQ(e.con, 0);
    EXPECT_EQ(e.firstVar, 0);
    EXPECT_EQ(e.secondVar, 1);
    EXPECT_EQ(e.sign, c.sign);
    EXPECT_EQ(zq->con_remove_reason[0], 10);
    EXPECT_EQ(rec->opStack->items[rec->opStack->top]->type, PSV_IMPLIED_COMP);
    // The presolved problem pairs the two variables.
    ASSERT_EQ(zq->pre_num_compcons, 1);
    EXPECT_EQ(zq->pre_cc_partner[zq->app_to_pre_var[0]], zq->app_to_pre_var[1]);
  }
}

// The multiplier from the final point: the variable at zero gets a zero
// residual; two values at zero leave everything as it was.
TEST(PresolveImpliedComps, PostsolveMultiplier) {
  struct Case {
    double x0, x1, res0, res1;
    double lambda, newRes0, newRes1;
  } cases[] = {
      {0.0, 3.0, 6.0, 1.0, -2.0, 0.0, 1.0},
      {3.0, 0.0, 1.0, 6.0, -2.0, 1.0, 0.0},
      {1e-9, 0.0, 6.0, 6.0, 5.0, 6.0, 6.0},
  };
  for (const Case& c : cases) {
    SolveModel model(2, 1);
    ZQ_context* zq = model.zq;
    EXPECT_EQ(ZQ_update(zq), 0);
    ASSERT_EQ(model.guarded([&] {
      std::vector<double> x = {c.x0, c.x1};
      std::vector<double> residual = {c.res0, c.res1};
      std::vector<double> lambda = {5.0, 0.0, 0.0};
      double* saved = zq->app_x;
      zq->app_x = x.data();
      PSVImpliedComp item{0, 0, 1, 1};
      postProcessImpliedComps(zq, nullptr, &item, residual.data(), lambda.data());
      zq->app_x = saved;
      EXPECT_EQ(lambda[0], c.lambda);
      EXPECT_EQ(residual[0], c.newRes0);
      EXPECT_EQ(residual[1], c.newRes1);
    }), 0);
  }
}

// min (x1 - 1)^2 + (x2 - 1)^2, x >= 0, c0: 2 x1 x2 <= 0.
TEST(PresolveImpliedComps, ReportAndSolve) {
  SolveModel model(2, 1);
  ZQ_context* zq = model.zq;
  model.set("algorithm", 0);
  for (int j = 0; j < 2; ++j) {
    model.bounds(j, 0.0, kInf);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, j, j, 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, j, -2.0), 0);
  }
  EXPECT_EQ(ZQ_add_con_quadratic_term(zq, 0, 0, 1, 2.0), 0);
  model.conBounds(0, -kInf, 0.0);
  const int rc = ZQ_solve(zq);
  presolve_test::expectInOrder(model.out, {"Zoquel presolve eliminated 0 variables and 1 constraint.\n",
                                           "Zoquel presolve detected 1 implied complementarity constraint.\n"});
  ASSERT_EQ(rc, 0) << model.out;
  double x[2] = {}, f = 0.0;
  ASSERT_EQ(ZQ_get_var_primal_values_all(zq, x), 0);
  ASSERT_EQ(ZQ_get_obj_value(zq, &f), 0);
  EXPECT_NEAR(f + 2.0, 1.0, 1e-6);  // the objective leaves out the constant 2
  EXPECT_NEAR(std::min(x[0], x[1]), 0.0, 1e-6);
  EXPECT_NEAR(std::max(x[0], x[1]), 1.0, 1e-6);
}
