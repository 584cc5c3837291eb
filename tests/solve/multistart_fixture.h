// The quartic models of the multistart tests: f(x) = x^4/4 + x^3/3 - x^2
// per variable over [-3, 3], with minima at x = -2 (f = -8/3) and x = 1
// (f = -5/12), by one callback with exact first and second derivatives.
// Each variable starts at 0.5. The value routine can be made to fail at
// negative x; the routines of multistart can record what they see.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "common/test_model_fixture.h"
#include "zoquel.h"

namespace ms_test {

inline double quartic(double x) { return x * x * x * x / 4 + x * x * x / 3 - x * x; }

struct Behaviour {
  bool failNegative = false;  // the value routine returns -502 at x < 0
  bool stop = false;          // the value routine returns -504 (a user stop)
  int n = 1;
};

inline int funcRoutine(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  auto* b = static_cast<Behaviour*>(user);
  const double* x = req->x;
  if (b->stop) return ZQ_RC_USER_TERMINATION;
  double f = 0.0;
  for (int i = 0; i < b->n; ++i) {
    if (b->failNegative && x[i] < 0) return ZQ_RC_EVAL_ERR;
    f += quartic(x[i]);
  }
  *res->obj = f;
  return 0;
}

inline int gradRoutine(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  for (int i = 0; i < static_cast<Behaviour*>(user)->n; ++i) {
    const double x = req->x[i];
    res->objGrad[i] = x * x * x + x * x - 2 * x;
  }
  return 0;
}

inline int hessRoutine(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  for (int i = 0; i < static_cast<Behaviour*>(user)->n; ++i) {
    const double x = req->x[i];
    res->hess[i] = *req->objFactor * (3 * x * x + 2 * x - 2);
  }
  return 0;
}

// A model of n quartic variables with one-thread, seed-0, outlev-2 settings.
struct QuarticModel : TestModel {
  Behaviour behaviour;
  // rows 0 leaves out the loose linear row.
  explicit QuarticModel(int n = 1, int rows = 1) : TestModel(n, rows) {
    behaviour.n = n;
    std::vector<double> lo(n, -3.0), up(n, 3.0), x0(n, 0.5);
    EXPECT_EQ(ZQ_set_var_lobnds_all(zq, lo.data()), 0);
    EXPECT_EQ(ZQ_set_var_upbnds_all(zq, up.data()), 0);
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, x0.data()), 0);
    ZQ_cb* cb = nullptr;
    EXPECT_EQ(ZQ_add_eval_callback(zq, 1, 0, nullptr, funcRoutine, &cb), 0);
    EXPECT_EQ(ZQ_set_cb_user_params(zq, cb, &behaviour), 0);
    std::vector<int> diag(n);
    for (int i = 0; i < n; ++i) diag[i] = i;
    EXPECT_EQ(ZQ_set_cb_grad(zq, cb, n, diag.data(), 0, nullptr, nullptr, gradRoutine), 0);
    EXPECT_EQ(ZQ_set_cb_hess(zq, cb, n, diag.data(), diag.data(), hessRoutine), 0);
    EXPECT_EQ(ZQ_set_obj_goal(zq, 0), 0);
    // One loose linear row sum(x) <= 100.
    if (rows > 0) {
      for (int i = 0; i < n; ++i) EXPECT_EQ(ZQ_add_con_linear_term(zq, 0, i, 1.0), 0);
      EXPECT_EQ(ZQ_set_con_upbnd(zq, 0, 100.0), 0);
    }
    setInt("outlev", 2);
    setInt("ms_numthreads", 1);
    setInt("ms_seed", 0);
  }
  void setInt(const char* name, int v) { EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, v), 0) << name; }
  void setDouble(const char* name, double v) { EXPECT_EQ(ZQ_set_double_param_by_name(zq, name, v), 0) << name; }

  struct Result {
    int rc;
    double obj;
    std::vector<double> x;
  };
  Result solve() {
    Result r{};
    r.x.assign(zq->app_n > 0 ? zq->app_n : 1, 0.0);
    ZQ_solve(zq);
    ZQ_get_solution(zq, &r.rc, &r.obj, r.x.data(), nullptr);
    return r;
  }
};

// The result rows of a multistart log: "solve thread status objective ...".
struct Row {
  int solve;
  int thread;
  int status;
  double obj;
};
std::vector<Row> rowsOf(const std::string& log);

}  // namespace ms_test
