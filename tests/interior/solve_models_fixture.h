// Small models solved end to end through the public interface by the
// interior-point tests: HS071 and Rosenbrock by callbacks (exact first and
// second derivatives, failures and NaN values injectable), and helpers to
// set options and read the result. Messages are collected in `out`.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/test_model_fixture.h"
#include "zoquel.h"

namespace ip_test {

inline constexpr double kInf = 1.7976931348623157e308;

// What a callback model answers; a test may spoil it.
struct Answers {
  int funcCalls = 0;
  int failAtCall = 0;       // the value routine returns failCode at this call (1-based); 0 never
  int failCode = 0;
  bool nanAtStart = false;  // the first constraint is NaN at the start point
  bool failOnRepeat = false;  // the value routine fails (-502) once when called twice in a row at one point
  int repeatFailures = 0;
  std::vector<double> start;
  std::vector<double> last;   // point of the previous value call
};

// A solved-model context with option and result helpers.
struct SolveModel : TestModel {
  SolveModel(int n, int m) : TestModel(n, m) {}

  void setInt(const char* name, int v) { EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, v), 0) << name; }
  void setDouble(const char* name, double v) { EXPECT_EQ(ZQ_set_double_param_by_name(zq, name, v), 0) << name; }
  void setString(const char* name, const std::string& v) {
    EXPECT_EQ(ZQ_set_char_param_by_name(zq, name, v.c_str()), 0) << name;
  }
  // The settings every solve of these tests uses.
  void common() {
    setInt("outlev", 3);
    setInt("bar_switchrule", 0);
    setInt("bar_maxcrossit", 0);
    setDouble("feastol", 1e-8);
    setDouble("opttol", 1e-8);
  }
  int solve() {
    rc = ZQ_solve(zq);
    int n = 0, m = 0;
    ZQ_get_number_vars(zq, &n);
    ZQ_get_number_cons(zq, &m);
    x.assign(size_t(n), 0.0);
    lambda.assign(size_t(n + m), 0.0);
    int status = 0;
    EXPECT_EQ(ZQ_get_solution(zq, &status, &obj, x.data(), lambda.data()), 0);
    EXPECT_EQ(status, rc);
    return rc;
  }
  int iterations() {
    int k = -1;
    EXPECT_EQ(ZQ_get_number_iters(zq, &k), 0);
    return k;
  }

  int rc = 1;
  double obj = 0.0;
  std::vector<double> x, lambda;
};

// min x0, ||(x1, x2)|| <= x0, x1 + x2 = 2 (optimum sqrt(2) at (sqrt(2), 1, 1)),
// on a SolveModel(3, 2).
inline void defineSocpModel(SolveModel& s) {
  const int v0[1] = {0}, coords[2] = {0, 1}, vars[2] = {1, 2};
  const double one[1] = {1}, m1[1] = {-1}, coefs[2] = {1, 1};
  EXPECT_EQ(ZQ_add_obj_linear_struct(s.zq, 1, v0, one), 0);
  EXPECT_EQ(ZQ_add_con_L2norm(s.zq, 0, 2, 2, coords, vars, coefs, nullptr), 0);
  EXPECT_EQ(ZQ_add_con_linear_struct_one(s.zq, 1, 0, v0, m1), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(s.zq, 0, 0.0), 0);
  EXPECT_EQ(ZQ_add_con_linear_struct_one(s.zq, 2, 1, vars, coefs), 0);
  EXPECT_EQ(ZQ_set_con_eqbnd(s.zq, 1, 2.0), 0);
}

// ---- HS071 ----------------------------------------------------------------
// min x0 x3 (x0 + x1 + x2) + x2,  x0 x1 x2 x3 >= 25,  sum x^2 = 40,
// 1 <= x <= 5, start (1, 5, 5, 1).
inline int hs071Func(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  auto* a = static_cast<Answers*>(user);
  ++a->funcCalls;
  if (a->failAtCall > 0 && a->funcCalls == a->failAtCall) return a->failCode;
  const double* x = req->x;
  const bool repeat = !a->last.empty() && std::equal(a->last.begin(), a->last.end(), x);
  a->last.assign(x, x + 4);
  if (a->failOnRepeat && repeat && a->repeatFailures == 0) {
    ++a->repeatFailures;
    return ZQ_RC_EVAL_ERR;
  }
  *res->obj = x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2];
  res->c[0] = x[0] * x[1] * x[2] * x[3];
  res->c[1] = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
  if (a->nanAtStart && !a->start.empty() && std::equal(a->start.begin(), a->start.end(), x)) res->c[0] = std::nan("");
  return 0;
}

inline int hs071Grad(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  const double* x = req->x;
  res->objGrad[0] = x[3] * (2 * x[0] + x[1] + x[2]);
  res->objGrad[1] = x[0] * x[3];
  res->objGrad[2] = x[0] * x[3] + 1;
  res->objGrad[3] = x[0] * (x[0] + x[1] + x[2]);
  res->jac[0] = x[1] * x[2] * x[3];
  res->jac[1] = x[0] * x[2] * x[3];
  res->jac[2] = x[0] * x[1] * x[3];
  res->jac[3] = x[0] * x[1] * x[2];
  for (int j = 0; j < 4; ++j) res->jac[4 + j] = 2 * x[j];
  return 0;
}

// Upper triangle, row-wise: (0,0) (0,1) (0,2) (0,3) (1,1) (1,2) (1,3) (2,2) (2,3) (3,3).
inline int hs071Hess(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  const double* x = req->x;
  const double s = *req->objFactor, l0 = req->lambda[0], l1 = req->lambda[1];
  const bool product = req->type == ZQ_EVALHV || req->type == ZQ_EVALHV_NO_F;
  double full[10];
  double* h = product ? full : res->hess;
  h[0] = s * 2 * x[3] + l1 * 2;
  h[1] = s * x[3] + l0 * x[2] * x[3];
  h[2] = s * x[3] + l0 * x[1] * x[3];
  h[3] = s * (2 * x[0] + x[1] + x[2]) + l0 * x[1] * x[2];
  h[4] = l1 * 2;
  h[5] = l0 * x[0] * x[3];
  h[6] = s * x[0] + l0 * x[0] * x[2];
  h[7] = l1 * 2;
  h[8] = s * x[0] + l0 * x[0] * x[1];
  h[9] = l1 * 2;
  if (product) {
    // Products for hessopt 5: the same triangle times the vector.
    const int r[10] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3}, c[10] = {0, 1, 2, 3, 1, 2, 3, 2, 3, 3};
    const double* v = req->productVector;
    std::fill(res->hessVector, res->hessVector + 4, 0.0);
    for (int k = 0; k < 10; ++k) {
      res->hessVector[r[k]] += h[k] * v[c[k]];
      if (r[k] != c[k]) res->hessVector[c[k]] += h[k] * v[r[k]];
    }
  }
  return 0;
}

struct Hs071 : SolveModel {
  explicit Hs071(const std::vector<double>& x0 = {1, 5, 5, 1}) : SolveModel(4, 2) {
    answers.start = x0;
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(ZQ_set_var_lobnd(zq, j, 1.0), 0);
      EXPECT_EQ(ZQ_set_var_upbnd(zq, j, 5.0), 0);
    }
    EXPECT_EQ(ZQ_set_con_lobnd(zq, 0, 25.0), 0);
    EXPECT_EQ(ZQ_set_con_eqbnd(zq, 1, 40.0), 0);
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, x0.data()), 0);
    const int cons[2] = {0, 1};
    EXPECT_EQ(ZQ_add_eval_callback(zq, 1, 2, cons, hs071Func, &cb), 0);
    const int gv[4] = {0, 1, 2, 3};
    const int jc[8] = {0, 0, 0, 0, 1, 1, 1, 1}, jv[8] = {0, 1, 2, 3, 0, 1, 2, 3};
    EXPECT_EQ(ZQ_set_cb_grad(zq, cb, 4, gv, 8, jc, jv, hs071Grad), 0);
    const int h1[10] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3}, h2[10] = {0, 1, 2, 3, 1, 2, 3, 2, 3, 3};
    EXPECT_EQ(ZQ_set_cb_hess(zq, cb, 10, h1, h2, hs071Hess), 0);
    EXPECT_EQ(ZQ_set_cb_user_params(zq, cb, &answers), 0);
    common();
  }
  ZQ_cb* cb = nullptr;
  Answers answers;
};

}  // namespace ip_test

namespace ip_test {

// ---- Rosenbrock: min 100 (x1 - x0^2)^2 + (1 - x0)^2 from (-1.2, 1) ----------
// With gradientOffset the first gradient entry is wrong by that amount.
struct Rosen {
  Answers answers;
  double gradientOffset = 0.0;
  double gradientScale = 1.0;  // -1 turns the gradient around
  bool nanHessian = false;
};

inline int rosenFunc(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  auto* r = static_cast<Rosen*>(user);
  ++r->answers.funcCalls;
  if (r->answers.failAtCall > 0 && r->answers.funcCalls >= r->answers.failAtCall) return r->answers.failCode;
  const double* x = req->x;
  *res->obj = 100 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1 - x[0]) * (1 - x[0]);
  return 0;
}

inline int rosenGrad(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  auto* r = static_cast<Rosen*>(user);
  const double* x = req->x;
  res->objGrad[0] = r->gradientScale * (-400 * x[0] * (x[1] - x[0] * x[0]) - 2 * (1 - x[0])) + r->gradientOffset;
  res->objGrad[1] = r->gradientScale * 200 * (x[1] - x[0] * x[0]);
  return 0;
}

inline int rosenHess(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  const double* x = req->x;
  const double s = static_cast<Rosen*>(user)->nanHessian ? std::nan("") : *req->objFactor;
  res->hess[0] = s * (1200 * x[0] * x[0] - 400 * x[1] + 2);
  res->hess[1] = s * (-400 * x[0]);
  res->hess[2] = s * 200;
  return 0;
}

struct Rosenbrock : SolveModel {
  Rosenbrock() : SolveModel(2, 0) {
    const double x0[2] = {-1.2, 1.0};
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, x0), 0);
    EXPECT_EQ(ZQ_add_eval_callback(zq, 1, 0, nullptr, rosenFunc, &cb), 0);
    const int gv[2] = {0, 1};
    EXPECT_EQ(ZQ_set_cb_grad(zq, cb, 2, gv, 0, nullptr, nullptr, rosenGrad), 0);
    const int h1[3] = {0, 0, 1}, h2[3] = {0, 1, 1};
    EXPECT_EQ(ZQ_set_cb_hess(zq, cb, 3, h1, h2, rosenHess), 0);
    EXPECT_EQ(ZQ_set_cb_user_params(zq, cb, &r), 0);
    common();
  }
  ZQ_cb* cb = nullptr;
  Rosen r;
};

}  // namespace ip_test
