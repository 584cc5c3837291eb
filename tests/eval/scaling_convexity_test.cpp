// Scale factors, the convexity test, complementarity utilities and the
// meta-solvers' sub-solve links.
#include <cmath>
#include <cstdio>
#include <string>

#include "eval/convexity.h"
#include "eval/dispatch.h"
#include "eval/mpec.h"
#include "eval/scaling.h"
#include "eval/sub_links.h"
#include "eval_model_fixture.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"

namespace {

TEST(Scaling, ConstraintAndVariableFactors) {
  TestModel t(4, 3);
  ZQ_context* zq = t.zq;
  zq->opt.scale = 3;
  zq->opt.scale_vars = 1;
  zq->eff.hessopt = 1;
  zq->pre_n = 4;
  zq->pre_m = 3;
  // The intervals cover the distinct outcomes: [5000, 6000] and [-1e4, -2000] yield the magnitude
  // of the bound nearest zero, the tiny [-1e-5, 2e-5] yields 0.001, and [0, 1] stays at 1.
  const double lo[] = {5000, -1e4, -1e-5, 0}, up[] = {6000, -2000, 2e-5, 1};
  zql_malloc_double(zq, &zq->pre_xLoBnds, 4);
  zql_malloc_double(zq, &zq->pre_xUpBnds, 4);
  std::copy(lo, lo + 4, zq->pre_xLoBnds);
  std::copy(up, up + 4, zq->pre_xUpBnds);
  const double jac[] = {1e4, -3, 50, 1e12};
  const int rows[] = {0, 0, 1, 2};
  const double grad[] = {0.5, 0, 0, 0};
  double f[4];
  computeScalingMatrix(zq, 1.0, f, 3, 4, jac, rows, 4, grad, nullptr);
  // The expected row factors fit 100 over the largest entry, kept between 1e-8 and 1: row 0 has
  // 1e4 and gets 0.01, row 1 has 50 and stays 1, row 2 would get 1e-10 and stops at 1e-8.
  EXPECT_DOUBLE_EQ(f[0], 0.01);
  EXPECT_DOUBLE_EQ(f[1], 1.0);
  EXPECT_DOUBLE_EQ(f[2], 1e-8);
  EXPECT_DOUBLE_EQ(f[3], 1.0);
  const double expected[] = {5000, 2000, 0.001, 1};
  for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(zq->pre_var_scale_factors[j], expected[j]);
  // Under hessopt 7 the objective factor stays 1 even for a gradient entry of 1e6.
  zq->eff.hessopt = 7;
  const double bigGrad[] = {1e6, 0, 0, 0};
  computeScalingMatrix(zq, 1.0, f, 3, 4, jac, rows, 4, bigGrad, nullptr);
  EXPECT_DOUBLE_EQ(f[3], 1.0);
  // With scale 2 in this mode the rows that were scaled before, 0 and 2, get factor 1 as well.
  zq->opt.scale = 2;
  computeScalingMatrix(zq, 1.0, f, 3, 4, jac, rows, 4, bigGrad, nullptr);
  EXPECT_EQ(f[0], 1.0);
  EXPECT_EQ(f[2], 1.0);

  // unscaleAll undoes scaleAll; infinite bounds stay infinite; the scaled
  // Lagrangian gradient g + J^T lambda + z is sf d_j times the host's.
  zq->opt.scale = 3;
  zq->eff.hessopt = 1;
  const int cols[] = {0, 1, 2, 3};
  // scaleAll is passed the row indices only; the column indices are put into the context.
  zql_malloc_int(zq, &zq->pre_jac_index_vars, 4);
  std::copy(cols, cols + 4, zq->pre_jac_index_vars);
  // lambda holds the three constraint multipliers first and then one bound multiplier per
  // variable, hence the index 3 + j in the lambda expression below.
  double x[] = {5500, -3000, 1e-5, 0.5}, lambda[] = {1, 2, 3, 4, 5, 6, 7}, c[] = {1, 2, 3};
  double clo[] = {-1e20, 0, 1}, cup[] = {5, 1e20, 2};
  const double x0[] = {5500, -3000, 1e-5, 0.5}, l0[] = {1, 2, 3, 4, 5, 6, 7};
  double obj = 2.0, g[] = {300, 0, 0, 0};
  double j0[4], sj[4];
  std::copy(jac, jac + 4, j0);
  std::copy(jac, jac + 4, sj);
  // Sums one component over the nonzeros of column j. For j = 0 in host units this is 300 + 4 +
  // 1e4 * 1 = 10304.
  auto lagrangian = [&](const double* grad, const double* jv, const double* l, int j) {
    double r = grad[j] + l[3 + j];
    for (int k = 0; k < 4; ++k) r += cols[k] == j ? jv[k] * l[rows[k]] : 0.0;
    return r;
  };
  double host[4];
  // Evaluated before scaleAll, which receives g for scaling in place; j0 and l0 are kept as
  // untouched copies for the same reason.
  for (int j = 0; j < 4; ++j) host[j] = lagrangian(g, j0, l0, j);
  zq->request_code = 2;
  scaleAll(zq, f, 3, 4, &obj, x, c, clo, cup, 4, sj, rows, 0, nullptr, lambda, nullptr, g);
  EXPECT_EQ(clo[0], -1e20);
  EXPECT_EQ(cup[1], 1e20);
  for (int j = 0; j < 4; ++j) {
    const double factor = f[3] * zq->pre_var_scale_factors[j];
    // The tolerance is relative because the components differ by many orders of magnitude:
    // component 3 contains 1e12 * 3, component 1 is only 5 - 3 = 2.
    EXPECT_NEAR(lagrangian(g, sj, lambda, j), factor * host[j], 1e-12 * std::fabs(factor * host[j])) << j;
  }
  unscaleAll(zq, f, 3, 4, x, lambda);
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(x[j], x0[j], 1e-12 * std::max(1.0, std::fabs(x0[j])));
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(lambda[k], l0[k], 1e-12);
}

// x^T Q x / 2 tests through the convexity test on hand-set problem classes.
struct Convexity : TestModel {
  Convexity() : TestModel(2, 1) {}
  int check(int* decided) {
    EXPECT_EQ(ZQ_update(zq), 0) << take();
    // Set after ZQ_update so that the update cannot replace the hand-set class and Hessian option.
    zq->pclass.is_qcqp = 1;
    zq->eff.hessopt = 2;
    return convexCheck(zq, 0, decided);
  }
  void circle() {
    // One index array serves as both factors of each term, which gives x0^2 + x1^2 without a cross
    // term.
    const int v[] = {0, 1};
    const double one[] = {1, 1};
    EXPECT_EQ(ZQ_add_con_quadratic_struct_one(zq, 2, 0, v, v, one), 0);
  }
};

TEST(ConvexityTest, SemidefiniteSingularMatrixIsAccepted) {
  TestModel t(2);
  const int rows[] = {0, 0, 1}, cols[] = {0, 1, 1};
  // The entries are the upper triangle. {1, 1, 1} is the all-ones matrix with eigenvalues 0 and 2,
  // so it is singular yet accepted; {1, 2, 1} has eigenvalues -1 and 3 and must be refused.
  const double vals[] = {1, 1, 1}, indefinite[] = {1, 2, 1};
  int iw1[2], iw2[2];
  EXPECT_EQ(isPosSemiDef(t.zq, 0, 2, 3, vals, nullptr, rows, cols, iw1, iw2), 1);
  EXPECT_EQ(isPosSemiDef(t.zq, 0, 2, 3, indefinite, nullptr, rows, cols, iw1, iw2), 0);
  EXPECT_EQ(isPosSemiDef(t.zq, 1, 2, 3, vals, nullptr, rows, cols, iw1, iw2), 0);
  // Entry (1, 1) is listed twice, as 0 and 2, so duplicates occur in the input; the negative entry
  // at (0, 0) alone rules the matrix out.
  const double diagNeg[] = {-1, 0, 2};
  const int drow[] = {0, 1, 1}, dcol[] = {0, 1, 1};
  EXPECT_EQ(isPosSemiDef(t.zq, 0, 2, 3, diagNeg, nullptr, drow, dcol, iw1, iw2), 0);
}

TEST(ConvexityTest, QuadraticConstraintCases) {
  // The result says whether the problem is convex, and decided whether that answer is final. A
  // result of 0 can therefore come with either value of decided.
  const struct {
    double lo, up;
    int goal;
    double objCoef;
    int result, decided;
  } cases[] = {
      {1, 1e30, 0, 1, 0, 0},     // x^2 + y^2 >= 1: undecided
      {-1e30, 1, 0, 1, 1, 1},    // <= 1 with a convex objective: convex
      {-1, 1, 0, 1, 0, 1},       // two-sided: not convex, decided
      {-1e30, 1, 1, 1, 0, 0},    // maximising a convex objective: undecided
      {-1e30, 1, 1, -1, 1, 1},   // maximising a concave objective: convex
  };
  for (const auto& c : cases) {
    Convexity t;
    t.circle();
    EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, 0, 0, c.objCoef), 0);
    EXPECT_EQ(ZQ_set_obj_goal(t.zq, c.goal), 0);
    EXPECT_EQ(ZQ_set_con_lobnd(t.zq, 0, c.lo), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(t.zq, 0, c.up), 0);
    // Starts at a value the test never expects, so a call that leaves it unwritten fails the
    // check.
    int decided = -1;
    EXPECT_EQ(t.check(&decided), c.result) << c.lo << " " << c.up << " goal " << c.goal;
    EXPECT_EQ(decided, c.decided) << c.lo << " " << c.up << " goal " << c.goal;
  }
  EvalModel cb(2, 1);
  // The callback returns x[0], which is linear, but the convexity test cannot see that from a
  // function it can only evaluate, so it must leave the question open.
  cb.addCallback(1, {}, [](const ZQ_eval_request* q, ZQ_eval_result* r) { *r->obj = q->x[0]; return 0; }, {0});
  EXPECT_EQ(ZQ_set_con_upbnd(cb.zq, 0, 1.0), 0);
  cb.load();
  cb.zq->pclass.is_qcqp = 1;
  int decided = -1;
  EXPECT_EQ(convexCheck(cb.zq, 0, &decided), 0);
  EXPECT_EQ(decided, 0) << "callback objective";
}

// The exact-Hessian test of a QP judges the presolved Hessian from the first
// solve on: min x0^2 - x1^2 with x1 fixed is convex once the presolve has
// removed x1, and a repeat solve must not judge it differently.
TEST(ConvexityTest, FixedVariableLeavesTheTestedHessianFromTheFirstSolve) {
  TestModel t(2, 1);
  // Equal bounds fix x1 at 1. With it the objective Hessian is diag(2, -2), which is indefinite;
  // without it only the entry 2 remains.
  const double lo[] = {-10, 1}, up[] = {10, 1};
  ASSERT_EQ(ZQ_set_var_lobnds_all(t.zq, lo), 0);
  ASSERT_EQ(ZQ_set_var_upbnds_all(t.zq, up), 0);
  ASSERT_EQ(ZQ_add_obj_quadratic_term(t.zq, 0, 0, 1.0), 0);
  ASSERT_EQ(ZQ_add_obj_quadratic_term(t.zq, 1, 1, -1.0), 0);
  const int vars[] = {0, 1};
  const double coefs[] = {1, 1};
  ASSERT_EQ(ZQ_add_con_linear_struct_one(t.zq, 2, 0, vars, coefs), 0);
  ASSERT_EQ(ZQ_set_con_lobnd(t.zq, 0, 0.0), 0);
  for (int solve = 1; solve <= 2; ++solve) {
    SCOPED_TRACE(solve);
    EXPECT_EQ(ZQ_solve(t.zq), 0);
    EXPECT_EQ(t.zq->pclass.isConvex, 1);
    // take() also empties the captured log, so the second pass looks only at the output of the
    // second solve.
    EXPECT_NE(t.take().find("The problem is identified as a convex QP."), std::string::npos);
  }
}

// min -x0^2 + y s.t. y - 2 x0^2 >= 0, y free: the presolve removes the row
// with its singleton variable y, whose multiplier (1) keeps the row's
// curvature in the tested Hessian: -2 + 4 = 2, a convex problem (min x0^2).
TEST(ConvexityTest, RowRemovedWithASingletonVariableKeepsItsCurvature) {
  TestModel t(2, 1);
  const double lo[] = {-10, -1e30}, up[] = {10, 1e30};
  ASSERT_EQ(ZQ_set_var_lobnds_all(t.zq, lo), 0);
  ASSERT_EQ(ZQ_set_var_upbnds_all(t.zq, up), 0);
  ASSERT_EQ(ZQ_add_obj_quadratic_term(t.zq, 0, 0, -1.0), 0);
  ASSERT_EQ(ZQ_add_obj_linear_term(t.zq, 1, 1.0), 0);
  ASSERT_EQ(ZQ_add_con_linear_term(t.zq, 0, 1, 1.0), 0);
  ASSERT_EQ(ZQ_add_con_quadratic_term(t.zq, 0, 0, 0, -2.0), 0);
  ASSERT_EQ(ZQ_set_con_lobnd(t.zq, 0, 0.0), 0);
  // The start is feasible: 5 - 2 * 1 = 3 >= 0.
  const double x0[] = {1, 5};
  ASSERT_EQ(ZQ_set_var_primal_init_values_all(t.zq, x0), 0);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  const std::string out = t.take();
  EXPECT_NE(out.find("Zoquel presolve eliminated 1 variable and 1 constraint."), std::string::npos) << out;
  EXPECT_NE(out.find("The problem is identified as a convex QP."), std::string::npos) << out;
  EXPECT_EQ(t.zq->pclass.isConvex, 1);
  // Starts away from the expected 0, so the value must come from the call. At the optimum y = 2
  // x0^2, which leaves x0^2 to minimise.
  double obj = 1.0;
  EXPECT_EQ(ZQ_get_obj_value(t.zq, &obj), 0);
  EXPECT_NEAR(obj, 0.0, 1e-6);
}

TEST(Complementarity, BoundCheckAndMeasures) {
  TestModel t(4);
  const int l1[] = {0, 2}, l2[] = {1, 3};
  ASSERT_EQ(ZQL_addcompcons(t.zq, 2, l1, l2), 0);
  t.take();
  // The pairs are (0, 1) and (2, 3). The negative lower bounds of x0 and x2 are raised to 0, and
  // the message appears once although two bounds changed.
  double lo[] = {-1, 2, -5, 0};
  EXPECT_EQ(mpecCheckBounds(t.zq, lo), 1);
  EXPECT_EQ(lo[0], 0.0);
  EXPECT_EQ(lo[2], 0.0);
  EXPECT_EQ(t.take(), "Zoquel modified bounds for complementarity constraints.\n");
  // Both members of the first pair now have positive lower bounds, so their product can never be 0
  // and the check returns 0.
  double lo2[] = {1, 2, 0, 0};
  EXPECT_EQ(mpecCheckBounds(t.zq, lo2), 0);
  EXPECT_EQ(t.take(),
            "ERROR: Infeasible problem specification.\n"
            "       Variables x[0] and x[1] are complementary but\n"
            "       constrained to be strictly positive.  At least one\n"
            "       of these variables must be 0 at the solution.\n");
  // The two measures work on the presolved pair list, filled by hand here with the single pair (0,
  // 1).
  t.zq->pre_num_compcons = 1;
  zql_malloc_int(t.zq, &t.zq->pre_cc_list1, 1);
  zql_malloc_int(t.zq, &t.zq->pre_cc_list2, 1);
  t.zq->pre_cc_list1[0] = 0;
  t.zq->pre_cc_list2[0] = 1;
  const double x[] = {-3, 5, 0, 0};
  // At (-3, 5) the feasibility error is 0, whereas the product keeps its sign: -3 * 5 = -15.
  EXPECT_EQ(mpecFeasError(t.zq, x), 0.0);
  EXPECT_EQ(mpecDotProduct(t.zq, x), -15.0);
}

// A sub-context of a meta-solver whose parent's limits are 0 seconds.
TEST(SubSolveLinks, TimeLimitsStopFlagAndMissingUserData) {
  // Pointers to members let one loop run the same checks for each meta-solver, whose flag and
  // limit live in different fields of the parent.
  const struct {
    int kind;
    int ZQ_context::*feasibleFlag;
    double ZqOptions::*cpuLimit;
  } kinds[] = {{2, &ZQ_context::ms_feasible, &ZqOptions::ms_maxtime_cpu},
               {3, &ZQ_context::ma_feasible, &ZqOptions::ma_maxtime_cpu},
               {4, &ZQ_context::tuner_feasible, &ZqOptions::tuner_maxtime_cpu}};
  for (const auto& k : kinds) {
    for (int feasible : {0, 1}) {
      TestModel parent(1);
      parent.zq->opt.*k.cpuLimit = 0.0;
      parent.zq->*k.feasibleFlag = feasible;
      ZqSubSolveLink link{parent.zq, 0, 1, nullptr};
      ZQ_context* sub = ZQL_new_puts_subproblem(nullptr, &link, k.kind);
      ASSERT_NE(sub, nullptr);
      const double x[] = {0};
      double obj = 0, c[1] = {0};
      // A limit of 0 seconds is already used up at the first callback. The code then depends on
      // whether the parent has a feasible point: -401 with one, -411 without.
      EXPECT_EQ(callbackForFC(sub, 1, x, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, &link),
                feasible ? -401 : -411);
      EXPECT_EQ(parent.zq->meta_stop, 1);
      EXPECT_EQ(sub->request_code, 5);
      // The first call set meta_stop in the parent, so this one reports the stop, -504, instead of
      // the time limit.
      EXPECT_EQ(callbackForFC(sub, 1, x, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, &link), -504);
      // With a null link there is no parent to consult, and the call must fail with -500.
      EXPECT_EQ(callbackForFC(sub, 1, x, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, nullptr), -500);
      ZQL_free(&sub);
    }
  }
}

TEST(SubSolveLinks, MultistartOutputOnlyWithOutsubAndOutlev) {
  const struct {
    int outsub, outlev;
    bool written;
  } cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}};
  for (const auto& c : cases) {
    TestModel parent;
    parent.zq->opt.ms_outsub = c.outsub;
    parent.zq->opt.outlev = c.outlev;
    FILE* log = std::tmpfile();
    ZqSubSolveLink link{parent.zq, 0, c.outlev, log};
    EXPECT_EQ(msPuts("line\n", &link), 0);
    // The position in the fresh temporary file is above 0 only if something was written. The
    // return value is 0 in either case, so suppressed output is not an error.
    EXPECT_EQ(std::ftell(log) > 0, c.written);
    std::fclose(log);
  }
  EXPECT_EQ(msPuts("line\n", nullptr), 0);
}

}  // namespace
