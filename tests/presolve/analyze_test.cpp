// The presolve driver on loaded models: fixed variables, free and range
// rows, infeasibility and unboundedness proofs, classification.
#include <gtest/gtest.h>

#include <cfloat>

#include "presolve/presolve.h"
#include "presolve_model_fixture.h"
#include "zoquel.h"

using presolve_test::kInf;
using presolve_test::kOptInitpt;
using presolve_test::kOptPresolve;
using presolve_test::kOptPresolveDbg;
using presolve_test::PresolveModel;

namespace {

// rc is the return value of the query: 1 when the last presolve recorded an error, 0 when there is
// none. In these tests component is 3 for a constraint, 1 for a variable and 0 without an error.
struct PresolveError {
  int rc, component, index, code;
  double violation;
};

PresolveError errorOf(ZQ_context* zq) {
  // Zeroed first, so the fields have defined values even if the query fills in none of them.
  PresolveError e{};
  e.rc = ZQ_get_presolve_error(zq, &e.component, &e.index, &e.code, &e.violation);
  return e;
}

// x0 in [2, 2], x1 free, objective 3 x0 + x1^2.
void fixedAndFree(PresolveModel& model) {
  model.bounds(0, 2.0, 2.0);
  // The ASSERT macros return from the function they stand in, which is why this helper returns
  // void. A failure here ends the helper, not the calling test.
  ASSERT_EQ(ZQ_add_obj_linear_term(model.zq, 0, 3.0), 0);
  ASSERT_EQ(ZQ_add_obj_quadratic_term(model.zq, 1, 1, 1.0), 0);
}

}  // namespace

TEST(PresolveAnalyze, FixedVariableRemovedWithItsSummary) {
  PresolveModel model(2);
  fixedAndFree(model);
  model.option(kOptPresolveDbg, 1);
  ASSERT_EQ(model.analyze(), 1);
  ZQ_context* zq = model.zq;
  // Takes the text out of the model, so that the second analysis below is judged on its own
  // output.
  const std::string text = model.take();
  EXPECT_NE(text.find("Presolve starting operations:\n"), std::string::npos);
  EXPECT_NE(text.find("Presolve final operations:\n"), std::string::npos);
  EXPECT_NE(text.find("Presolve Summary:\n"), std::string::npos);
  EXPECT_NE(text.find("  Fixed variables:         1 ("), std::string::npos);
  EXPECT_NE(text.find("Zoquel presolve eliminated 1 variable and 0 constraints.\n\n"), std::string::npos);
  EXPECT_EQ(zq->pre_n, 1);
  // -1 marks a removed variable; the one that stays is renumbered from 1 to 0.
  EXPECT_EQ(zq->app_to_pre_var[0], -1);
  EXPECT_EQ(zq->app_to_pre_var[1], 0);
  EXPECT_EQ(zq->presolve->num_fixed_vars, 1);
  EXPECT_EQ(zq->presolve->nTotalOps, 1);
  // top is the index of the last operation, so 0 means one operation on the stack and -1 an empty
  // one.
  EXPECT_EQ(zq->presolve->opStack->top, 0);
  // Once x0 is gone only x1^2 with a free x1 is left, which has neither bounds nor rows.
  EXPECT_TRUE(zq->pclass.is_unconstrained);

  // Presolve off: the identity copy, no elimination line.
  model.option(kOptPresolve, 0);
  ASSERT_EQ(model.analyze(), 1);
  EXPECT_EQ(model.take().find("eliminated"), std::string::npos);
  EXPECT_EQ(zq->pre_n, 2);
  // The record of the first analysis must not survive a run with presolve off.
  EXPECT_EQ(zq->presolve, nullptr);
}

// Which fixed variables stay in the presolved problem.
TEST(PresolveAnalyze, FixedVariablesThatAreKept) {
  {
    PresolveModel only(1);  // the only variable
    only.bounds(0, 2.0, 2.0);
    ASSERT_EQ(only.analyze(), 1);
    // Removing the only variable would leave a problem without variables, so it stays and no
    // operation is stacked.
    EXPECT_TRUE(only.printed("Zoquel presolve eliminated 0 variables and 0 constraints."));
    EXPECT_EQ(only.zq->pre_n, 1);
    EXPECT_EQ(only.zq->presolve->opStack->top, -1);
  }
  {
    // Host start 3 for a variable fixed at 2 under noshift stays; with the
    // start at 2 it goes.
    PresolveModel shifted(2);
    shifted.bounds(0, 2.0, 2.0);
    shifted.option(kOptInitpt, 0);
    ASSERT_EQ(ZQ_set_var_primal_init_value(shifted.zq, 0, 3.0), 0);
    ASSERT_EQ(shifted.analyze(), 1);
    EXPECT_TRUE(shifted.printed("Zoquel presolve eliminated 0 variables and 0 constraints."));
    ASSERT_EQ(ZQ_set_var_primal_init_value(shifted.zq, 0, 2.0), 0);
    // Drops the first run's text, which reported 0 variables, before the second run is checked.
    shifted.take();
    ASSERT_EQ(shifted.analyze(), 1);
    EXPECT_TRUE(shifted.printed("Zoquel presolve eliminated 1 variable and 0 constraints."));
  }
}

// Each removal stacks one operation, so the 1001st no longer fits in the first 1000 places and the
// stack doubles. The last variable has no fixed bounds and is the one that remains.
TEST(PresolveAnalyze, ThousandAndOneFixedVariablesGrowTheStack) {
  PresolveModel model(1002);
  for (int j = 0; j < 1001; ++j) model.bounds(j, 1.0, 1.0);
  model.option(kOptPresolveDbg, 2);
  ASSERT_EQ(model.analyze(), 1);
  EXPECT_TRUE(model.printed("Increasing presolve stack size from 1000 to 2000\n"));
  EXPECT_TRUE(model.printed("Zoquel presolve eliminated 1001 variables and 0 constraints."));
  EXPECT_EQ(model.zq->pre_n, 1);
}

TEST(PresolveAnalyze, EmptiedRowThatViolatesItsBound) {
  PresolveModel model(2, 1);
  ZQ_context* zq = model.zq;
  EXPECT_EQ(errorOf(zq).rc, 0);  // no presolve yet
  // Fixing x0 at 0 and removing it leaves c0 without variables and with the value 0. Against the
  // lower bound 1 that is a violation of exactly 1.
  model.bounds(0, 0.0, 0.0);
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 0, 1.0), 0);
  model.conBounds(0, 1.0, kInf);
  EXPECT_EQ(model.analyze(), ZQ_RC_INFEAS_CON_BOUNDS);
  const std::string text = model.take();
  EXPECT_NE(text.find("ERROR: Infeasible constraint deduced from presolve.\n"
                      "       Deduced constraint value: c[0] =     0.00000000000000e+00\n"
                      "       violates the constraint lower bound =     1.00000000000000e+00\n"),
            std::string::npos);
  PresolveError e = errorOf(zq);
  EXPECT_EQ(e.rc, 1);
  EXPECT_EQ(e.component, 3);
  EXPECT_EQ(e.index, 0);
  EXPECT_EQ(e.code, -204);
  EXPECT_EQ(e.violation, 1.0);

  // Feasible again: a new record without an error.
  model.conBounds(0, 0.0, kInf);
  EXPECT_EQ(model.analyze(), 1);
  e = errorOf(zq);
  EXPECT_EQ(e.rc, 0);
  EXPECT_EQ(e.component, 0);
  EXPECT_EQ(e.index, -1);
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(zq->con_removed[0], 1);  // the emptied row went
}

TEST(PresolveAnalyze, UnboundedLinearVariable) {
  {
    PresolveModel model(1);
    // A free variable with a linear cost and no rows can lower the objective without limit, so
    // unboundedness is proven outright.
    ASSERT_EQ(ZQ_add_obj_linear_term(model.zq, 0, 1.0), 0);
    EXPECT_EQ(model.analyze(), ZQ_RC_UNBOUNDED);
    EXPECT_TRUE(model.printed("ERROR: Unbounded variable deduced from presolve.\n"
                              "       Variable x[0] appearing linearly in the objective is unbounded.\n"));
    const PresolveError e = errorOf(model.zq);
    EXPECT_EQ(e.component, 1);
    EXPECT_EQ(e.index, 0);
    EXPECT_EQ(e.code, -300);
    EXPECT_EQ(e.violation, 0.0);
  }
  {
    PresolveModel model(3);
    ASSERT_EQ(ZQ_add_obj_linear_term(model.zq, 0, 1.0), 0);
    model.bounds(1, 0.0, kInf);
    model.bounds(2, 0.0, kInf);
    const int types[] = {0}, a[] = {1}, b[] = {2};
    // The pair of x1 and x2 does not touch x0, but it means that a feasible point is no longer
    // certain. The result is therefore weaker, with code -301 instead of -300.
    ASSERT_EQ(ZQ_set_compcons(model.zq, 1, types, a, b), 0);
    EXPECT_EQ(model.analyze(), ZQ_RC_UNBOUNDED_OR_INFEAS);
    EXPECT_TRUE(model.printed("       Problem is unbounded if feasible.\n"));
    EXPECT_EQ(errorOf(model.zq).code, -301);
  }
}

// A positive fixing forces its complementarity partner to 0; a partner
// whose bounds exclude 0 makes the problem infeasible.
TEST(PresolveAnalyze, ComplementarityCascadeChecksThePartnersBounds) {
  // x0 is fixed at 5, so x1 has to be 0. The range [0, 4] allows that; [-2, -1] and [1, 4] each
  // miss it by 1, which is the violation expected below.
  struct Case {
    double lo1, up1;
    int rc;
  } cases[] = {{0.0, 4.0, 1}, {-2.0, -1.0, ZQ_RC_INFEAS_VAR_BOUNDS}, {1.0, 4.0, ZQ_RC_INFEAS_VAR_BOUNDS}};
  for (const Case& c : cases) {
    PresolveModel model(3);
    model.bounds(0, 5.0, 5.0);
    model.bounds(1, c.lo1, c.up1);
    const int types[] = {0}, a[] = {0}, b[] = {1};
    ASSERT_EQ(ZQ_set_compcons(model.zq, 1, types, a, b), 0);
    ASSERT_EQ(model.analyze(), c.rc) << c.lo1;
    if (c.rc == 1) {
      EXPECT_EQ(model.zq->var_removed[1], 1);
      // The partner's lower bound is now the deduced value 0, and the pair counts as resolved,
      // since 5 * 0 = 0 holds for good.
      EXPECT_EQ(model.zq->app_xLoPresolve[1], 0.0);
      EXPECT_EQ(model.zq->cc_pair_resolved[0], 1);
      continue;
    }
    const PresolveError e = errorOf(model.zq);
    EXPECT_EQ(e.component, 1);
    EXPECT_EQ(e.index, 1);
    EXPECT_EQ(e.code, -205);
    EXPECT_EQ(e.violation, 1.0);
    EXPECT_TRUE(model.printed("ERROR: Infeasible variable bound deduced from presolve.\n       Variable: x[1]\n"));
    // The message depends on the side that is missed. Below zero, the deduced 0 acts as a lower
    // bound above the upper bound -1; otherwise it acts as an upper bound below the lower bound 1.
    if (c.up1 < 0) {
      EXPECT_TRUE(model.printed("       deduced lower bound =     0.00000000000000e+00 is greater than\n"
                                "       upper bound =    -1.00000000000000e+00\n"));
    } else {
      EXPECT_TRUE(model.printed("       deduced upper bound =     0.00000000000000e+00 is less than\n"
                                "       lower bound =     1.00000000000000e+00\n"));
    }
  }
}

TEST(PresolveAnalyze, FreeRowsGoAndRangesSplit) {
  // Dropping free rows and splitting ranges is expected with presolve off as well as on.
  for (int presolve : {0, 1}) {
    PresolveModel model(2, 2);
    ZQ_context* zq = model.zq;
    ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 0, 1.0), 0);  // c0 free
    ASSERT_EQ(ZQ_add_con_linear_term(zq, 1, 0, 2.0), 0);  // c1 in [1, 3]
    ASSERT_EQ(ZQ_add_con_linear_term(zq, 1, 1, 1.0), 0);
    model.conBounds(1, 1.0, 3.0);
    model.option(kOptPresolve, presolve);
    model.option(kOptPresolveDbg, 2);
    ASSERT_EQ(model.analyze(), 1);
    const std::string text = model.take();
    const size_t at = text.find("Removed 1 free constraints.");
    ASSERT_NE(at, std::string::npos) << text;
    // The message is 27 characters long, so this is the character right after it. Should the text
    // end there, the index equals the size and reads as a zero character.
    EXPECT_NE(text[at + 27], '\n');  // no line end
    // Two rows again, but not the same two: c0 is gone and c1 became one row for its lower bound 1
    // and one for its upper bound 3. Each is the other's twin.
    ASSERT_EQ(zq->pre_m, 2);
    EXPECT_EQ(zq->app_to_pre_con[0], -1);
    EXPECT_EQ(zq->pre_con_lo_bnds[0], 1.0);
    EXPECT_EQ(zq->pre_con_up_bnds[0], DBL_MAX);
    EXPECT_EQ(zq->pre_con_lo_bnds[1], -DBL_MAX);
    EXPECT_EQ(zq->pre_con_up_bnds[1], 3.0);
    EXPECT_EQ(zq->pre_twin[0], 1);
    EXPECT_EQ(zq->pre_twin[1], 0);
    // Both halves carry the two coefficients of c1, which makes four entries. The third one, at
    // index 2, is the first of the second row.
    EXPECT_EQ(zq->pre_nnzJ, 4);
    EXPECT_EQ(zq->pre_jac_index_cons[2], 1);
    if (presolve) {
      EXPECT_NE(text.find("  app_m=2, pre_m=2\n"), std::string::npos);
      // Only the free row counts as eliminated; the extra row from the split does not change the
      // number.
      EXPECT_NE(text.find("Zoquel presolve eliminated 0 variables and 1 constraint.\n"), std::string::npos);
    }
  }
}

// Problem classes from the presolved problem.
TEST(PresolveAnalyze, ProblemClass) {
  // A bound-constrained problem with a quadratic objective is expected to be a QP too, while the
  // unconstrained one is not.
  struct Case {
    const char* name;
    bool quadObj, con, bounded;
    int lp, qp, bound, unc;
  } cases[] = {
      {"LP", false, true, false, 1, 0, 0, 0},
      {"QP", true, true, false, 0, 1, 0, 0},
      {"bound constrained", true, false, true, 0, 1, 1, 0},
      {"unconstrained", true, false, false, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    PresolveModel model(2, c.con ? 1 : 0);
    ZQ_context* zq = model.zq;
    ASSERT_EQ(ZQ_add_obj_linear_term(zq, 0, 1.0), 0);
    model.bounds(0, 0.0, kInf);
    if (c.quadObj) {
      ASSERT_EQ(ZQ_add_obj_quadratic_term(zq, 1, 1, 1.0), 0);
    }
    if (c.con) {
      ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 0, 1.0), 0);
      ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 1, 1.0), 0);
      model.conBounds(0, 1.0, kInf);
    }
    if (c.bounded) model.bounds(1, -1.0, 1.0);
    // The unconstrained case has to lose the lower bound on x0 set above. The linear cost on x0
    // would then be unbounded, so the next step adds x0^2 to keep the analysis from stopping with
    // that error.
    if (!c.bounded && !c.con) model.bounds(0, -kInf, kInf);
    if (!c.bounded && !c.con) {
      ASSERT_EQ(ZQ_add_obj_quadratic_term(zq, 0, 0, 1.0), 0);
    }
    ASSERT_EQ(model.analyze(), 1) << c.name;
    EXPECT_EQ(zq->pclass.is_lp, c.lp) << c.name;
    EXPECT_EQ(zq->pclass.is_qp, c.qp) << c.name;
    EXPECT_EQ(zq->pclass.is_bound_constrained, c.bound) << c.name;
    EXPECT_EQ(zq->pclass.is_unconstrained, c.unc) << c.name;
    // Expected in all four cases, so a problem without any rows counts as linearly constrained
    // too.
    EXPECT_EQ(zq->pclass.is_lin_constrained, 1) << c.name;
    if (c.lp) {
      EXPECT_EQ(zq->pclass.isConvex, 1);
    }
  }
}

// What ZQ_solve shows of the presolve needs the continuous solve driver.
TEST(PresolveSolve, ThroughTheSolveEntry) { GTEST_SKIP() << "needs the solve driver"; }
