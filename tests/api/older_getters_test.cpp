// Getters of the older interface, before a solve and after a solve state
// filled by hand: counters, the solution, the value arrays (never written
// past what the context holds), the Hessian values by Hessian mode, and the
// final errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/context.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// Differs from the values the tests store, so an entry that still holds it was not written.
constexpr double kSentinel = -777.0;

class OlderGetters : public ::testing::Test {
 protected:
  void SetUp() override {
    zq = ZQL_new();
    ASSERT_NE(zq, nullptr);
    zq->opt.outlev = 0;
    zq->opt.gradopt = 1;
    zq->opt.hessopt = 0;
    // Two constraints over three variables: the first uses variables 0 and 1, the second variable
    // 2, giving three Jacobian entries. The Hessian pattern has two entries, (0, 0) and (1, 2).
    // These counts fix the sizes that fillSolveState() and the guards rely on.
    const int ctype[2] = {1, 0};
    const double clo[2] = {0, 0}, cup[2] = {1, 1};
    const int jv[3] = {0, 1, 2}, jc[3] = {0, 0, 1};
    const int hr[2] = {0, 1}, hc[2] = {0, 2};
    const double x0[3] = {1, 2, 3};
    ASSERT_EQ(ZQL_init_problem(zq, 3, 0, 0, nullptr, nullptr, 2, ctype, clo, cup, 3, jv, jc, 2, hr, hc, x0, nullptr),
              0);
  }
  void TearDown() override { ZQL_free(&zq); }

  // The state a solve leaves behind.
  void fillSolveState() {
    // Each counter gets a value of its own and each array its own decade, so a getter that read
    // the wrong field would return a visibly wrong number.
    zq->num_fc_evals = 11;
    zq->num_ga_evals = 12;
    zq->num_h_evals = 13;
    zq->num_hv_evals = 14;
    zq->num_iters = 21;
    zq->num_minor_iters = 22;
    zq->num_cg_iters = 23;
    zq->return_code = ZQ_RC_FEAS_NO_IMPROVE;
    zq->obj_value = 4.5;
    for (int j = 0; j < 3; ++j) {
      zq->app_x[j] = 10 + j;
      zq->obj_grad[j] = 20 + j;
    }
    // Five multipliers: two constraints plus three variables.
    for (int k = 0; k < 5; ++k) zq->lambda[k] = 30 + k;
    for (int i = 0; i < 2; ++i) zq->con_values[i] = 40 + i;
    for (int k = 0; k < 3; ++k) zq->jac[k] = 50 + k;
    for (int k = 0; k < 2; ++k) zq->hess[k] = 60 + k;
    // The scales are not 1, so relative and absolute errors differ: 1e-3 / 4 = 2.5e-4 for
    // optimality and 2e-4 / 2 = 1e-4 for feasibility.
    zq->tail.abs_opt_error = 1e-3;
    zq->tail.opt_error_scale = 4.0;
    zq->tail.abs_feas_error = 2e-4;
    zq->tail.feas_error_scale = 2.0;
  }

  // A buffer with room for `count` values and a guard band behind them.
  static std::vector<double> buffer(int count) { return std::vector<double>(count + 3, kSentinel); }
  // Looks only behind the first count entries. With a count of 0 the whole buffer must be
  // untouched, which is how the tests check that nothing was copied.
  static void expectGuard(const std::vector<double>& b, int count) {
    for (size_t k = count; k < b.size(); ++k) EXPECT_EQ(b[k], kSentinel) << "written past the end at " << k;
  }

  ZQ_context* zq = nullptr;
};

TEST_F(OlderGetters, BeforeASolve) {
  EXPECT_EQ(ZQL_get_number_FC_evals(zq), 0);
  EXPECT_EQ(ZQL_get_number_iters(zq), 0);
  // Status and objective start at 99, so the zeros below prove that the getter wrote them.
  int status = 99;
  double obj = 99;
  auto x = buffer(3);
  // A null multiplier array is accepted: the caller asks only for what it wants, and the other
  // outputs are still filled.
  EXPECT_EQ(ZQL_get_solution(zq, &status, &obj, x.data(), nullptr), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(obj, 0.0);
  EXPECT_EQ(x[2], 3.0);  // the initial point
  expectGuard(x, 3);
  // No scale yet: the relative errors are the absolute ones, not NaN.
  EXPECT_EQ(ZQL_get_rel_opt_error(zq), 0.0);
  EXPECT_EQ(ZQL_get_rel_feas_error(zq), 0.0);
  // Nothing held yet for a least-squares Jacobian: nothing copied.
  auto r = buffer(0);
  EXPECT_EQ(ZQL_lsq_get_jacobian_values(zq, r.data()), 0);
  expectGuard(r, 0);
}

TEST_F(OlderGetters, AfterASolve) {
  fillSolveState();
  EXPECT_EQ(ZQL_get_number_FC_evals(zq), 11);
  EXPECT_EQ(ZQL_get_number_GA_evals(zq), 12);
  EXPECT_EQ(ZQL_get_number_H_evals(zq), 13);
  EXPECT_EQ(ZQL_get_number_HV_evals(zq), 14);
  EXPECT_EQ(ZQL_get_number_iters(zq), 21);
  // The major iteration count is the plain iteration count under another name, so both give 21,
  // while the minor count has its own field.
  EXPECT_EQ(ZQL_get_number_major_iters(zq), 21);
  EXPECT_EQ(ZQL_get_number_minor_iters(zq), 22);
  EXPECT_EQ(ZQL_get_number_cg_iters(zq), 23);

  int status = 0;
  double obj = 0;
  auto x = buffer(3), lambda = buffer(5);
  EXPECT_EQ(ZQL_get_solution(zq, &status, &obj, x.data(), lambda.data()), 0);
  EXPECT_EQ(status, ZQ_RC_FEAS_NO_IMPROVE);
  EXPECT_EQ(obj, 4.5);
  EXPECT_EQ(std::vector<double>(x.begin(), x.begin() + 3), std::vector<double>({10, 11, 12}));
  EXPECT_EQ(lambda[4], 34.0);
  expectGuard(x, 3);
  expectGuard(lambda, 5);

  // The four getters share one signature, so a single loop checks the values, the guard band and
  // the null case for each. The entry first is the value fillSolveState() stored at index 0, and
  // later entries rise by one.
  struct Case {
    const char* name;
    int (*get)(ZQ_context_ptr, double*);
    int count;
    double first;
  };
  const Case cases[] = {
      {"constraint values", ZQL_get_constraint_values, 2, 40},
      {"objective gradient", ZQL_get_objgrad_values, 3, 20},
      {"Jacobian", ZQL_get_jacobian_values, 3, 50},
      {"Hessian", ZQL_get_hessian_values, 2, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = buffer(c.count);
    EXPECT_EQ(c.get(zq, b.data()), 0);
    for (int k = 0; k < c.count; ++k) EXPECT_EQ(b[k], c.first + k);
    expectGuard(b, c.count);
    EXPECT_EQ(c.get(zq, nullptr), ZQ_RC_NULL_POINTER);
  }
  EXPECT_EQ(zq->return_code, ZQ_RC_FEAS_NO_IMPROVE);  // -517 is only returned
  EXPECT_EQ(zq->sticky_error, 0);

  EXPECT_DOUBLE_EQ(ZQL_get_abs_opt_error(zq), 1e-3);
  EXPECT_DOUBLE_EQ(ZQL_get_rel_opt_error(zq), 2.5e-4);
  EXPECT_DOUBLE_EQ(ZQL_get_abs_feas_error(zq), 2e-4);
  EXPECT_DOUBLE_EQ(ZQL_get_rel_feas_error(zq), 1e-4);
}

// Reading results must stay possible after an error, unlike the calls that change the problem. The
// flag is set by hand, so no real failure disturbs the filled values.
TEST_F(OlderGetters, GettersWorkInTheErrorState) {
  fillSolveState();
  zq->sticky_error = 1;
  EXPECT_EQ(ZQL_get_number_cg_iters(zq), 23);
  auto c = buffer(2);
  EXPECT_EQ(ZQL_get_constraint_values(zq, c.data()), 0);
  EXPECT_EQ(c[1], 41.0);
}

// Two variables and three residuals with no pattern given make a dense Jacobian of 6 entries. Only
// the last is set by hand, so b[0] shows that the entries start at 1.0 and b[5] that the copy
// reaches the end.
TEST_F(OlderGetters, LeastSquaresJacobianValues) {
  ZQ_context* z = ZQL_new();
  z->opt.outlev = 0;
  ASSERT_EQ(ZQL_lsq_init_problem(z, 2, nullptr, nullptr, 3, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
  z->lsq_jac[5] = 9.0;
  auto b = buffer(6);
  EXPECT_EQ(ZQL_lsq_get_jacobian_values(z, b.data()), 0);
  EXPECT_EQ(b[0], 1.0);
  EXPECT_EQ(b[5], 9.0);
  expectGuard(b, 6);
  ZQL_free(&z);
}

TEST_F(OlderGetters, HessianValuesByHessianMode) {
  fillSolveState();
  // A quasi-Newton matrix over the 3 variables: 6 entries, and a presolved
  // store that holds more than the host's pattern.
  zq->app_nnzH = 6;
  // The array made for the host's two entries is replaced by one of six; writing six values into
  // the old one would run past its end.
  zql_malloc_double(zq, &zq->hess, 6);
  for (int k = 0; k < 6; ++k) zq->hess[k] = 60 + k;
  zql_malloc_double(zq, &zq->pre_hess, 8);
  zq->pre_nnzH = 8;
  for (int k = 0; k < 8; ++k) zq->pre_hess[k] = 70 + k;
  // A result of 0 means the call succeeded, 1 that this mode has no matrix to hand out. The value
  // of first tells the source: 60 is the ordinary Hessian store, 70 the presolved one. In the SR1
  // case that store holds 8 values, but only min(8, 6) = 6 may be copied.
  struct Case {
    const char* name;
    int hessopt, presolve, gn_products;
    int result, copied;
    double first;
  };
  const Case cases[] = {
      {"exact", 1, 1, 0, 0, 6, 60},
      {"product by differences", 4, 0, 0, 1, 0, 0},
      {"product", 5, 0, 0, 1, 0, 0},
      {"limited-memory", 6, 0, 0, 1, 0, 0},
      {"Gauss-Newton matrix", 7, 1, 0, 0, 6, 60},
      {"Gauss-Newton products", 7, 1, 1, 1, 0, 0},
      {"BFGS with presolve", 2, 1, 0, 1, 0, 0},
      {"SR1 without presolve: no more than the host's count", 3, 0, 0, 0, 6, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mode goes into eff, while opt.hessopt keeps the 0 of SetUp; the differing results
    // therefore follow the mode in eff. One context serves all the cases, so each must set all
    // three fields.
    zq->eff.hessopt = c.hessopt;
    zq->opt.presolve = c.presolve;
    zq->lsq_gn_products = c.gn_products;
    auto b = buffer(c.copied);
    EXPECT_EQ(ZQL_get_hessian_values(zq, b.data()), c.result);
    for (int k = 0; k < c.copied; ++k) EXPECT_EQ(b[k], c.first + k);
    expectGuard(b, c.copied);
  }
  // No stored values: 0 and nothing copied.
  zq->eff.hessopt = 1;
  // Frees the stored values in the one mode that would otherwise copy them, so the 0 below comes
  // from the empty store.
  zql_free_double(&zq->hess);
  auto b = buffer(0);
  EXPECT_EQ(ZQL_get_hessian_values(zq, b.data()), 0);
  expectGuard(b, 0);
  // The null output is reported even though there is nothing to copy.
  EXPECT_EQ(ZQL_get_hessian_values(zq, nullptr), ZQ_RC_NULL_POINTER);
}

// Without a context there is nowhere to store an error, so each call prints a line to standard
// error and reports through its return value. Getters of type double return -516.0, so a caller
// must tell that from a real error measure, which cannot be negative.
TEST_F(OlderGetters, BadContext) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQL_get_number_H_evals(nullptr), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(ZQL_get_solution(nullptr, nullptr, nullptr, nullptr, nullptr), ZQ_RC_BAD_CONTEXT);
  double out[4];
  EXPECT_EQ(ZQL_get_jacobian_values(nullptr, out), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(ZQL_get_hessian_values(nullptr, out), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(ZQL_get_abs_feas_error(nullptr), -516.0);
  EXPECT_EQ(ZQL_get_rel_opt_error(nullptr), -516.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal: ZQL_get_number_H_evals() passed NULL for zoquel context pointer.\n"
            "Fatal: ZQL_get_solution() passed NULL for zoquel context pointer.\n"
            "Fatal: ZQL_get_jacobian_values() passed NULL for zoquel context pointer.\n"
            "Fatal: ZQL_get_hessian_values() passed NULL for zoquel context pointer.\n"
            "Fatal: ZQL_get_abs_feas_error() passed NULL for zoquel context pointer.\n"
            "Fatal: ZQL_get_rel_opt_error() passed NULL for zoquel context pointer.\n");
}

}  // namespace
