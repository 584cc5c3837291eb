// Mixed-integer models of the end-to-end tests, built through the public
// interface alone, on contexts whose messages are collected.
//
//   Grid:      min (x - 2.6)^2 + (y - 1.3)^2, x, y integer in [0, 5]
//              -> (3, 1), 0.25
//   Disk (b):  min -2x - 3y, x^2 + y^2 <= 5.5, x, y integer in [0, 3]
//              -> (1, 2), -8; root relaxation about -8.4558
//   Curve:     min x + 2y, y >= (x - 1.7)^2, x integer in [0, 3], y >= 0
//              -> (1, 0.49), 1.98 (maximising -x - 2y: -1.98); built with
//              quadratic terms (known convex) or with an evaluation routine
//              (convexity not determined)
//   HalfBound: min (x - 2.6)^2, 2x <= 5, x integer in [0, 10]
//              -> x = 2, 0.36 (the relaxation deduces x <= 2.5)
//   Split:     min x^2 + y^2, x + y = 1.5, x, y integer in [0, 3]
//              -> infeasible
//   p0033:     tests/data/p0033.mps -> 3089
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "common/test_data_util.h"
#include "zoquel.h"

namespace e2e {

inline constexpr double kInf = 1e20;

inline int collect(const char* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

// One context and the messages it printed.
struct Solve {
  ZQ_context* zq = nullptr;
  std::string out;

  Solve() {
    EXPECT_EQ(ZQ_new(&zq), 0);
    EXPECT_EQ(ZQ_set_puts_callback(zq, collect, &out), 0);
  }
  ~Solve() { EXPECT_EQ(ZQ_free(&zq), 0); }
  Solve(const Solve&) = delete;
  Solve& operator=(const Solve&) = delete;

  void intParam(const char* name, int value) { EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, value), 0) << name; }
  void dblParam(const char* name, double value) {
    EXPECT_EQ(ZQ_set_double_param_by_name(zq, name, value), 0) << name;
  }
  void charParam(const char* name, const std::string& value) {
    EXPECT_EQ(ZQ_set_char_param_by_name(zq, name, value.c_str()), 0) << name;
  }
  // n variables of one type with the same bounds.
  void vars(int n, int type, double lo, double up) {
    EXPECT_EQ(ZQ_add_vars(zq, n, nullptr), 0);
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(ZQ_set_var_type(zq, j, type), 0);
      EXPECT_EQ(ZQ_set_var_lobnd(zq, j, lo), 0);
      EXPECT_EQ(ZQ_set_var_upbnd(zq, j, up), 0);
    }
  }
  void mipStart(const std::vector<double>& x) { EXPECT_EQ(ZQ_set_mip_var_primal_init_values_all(zq, x.data()), 0); }

  int vars() const {
    int n = 0;
    EXPECT_EQ(ZQ_get_number_vars(zq, &n), 0);
    return n;
  }
  double objective() const {
    double f = NAN;
    EXPECT_EQ(ZQ_get_obj_value(zq, &f), 0);
    return f;
  }
  std::vector<double> point() const {
    std::vector<double> x(size_t(vars()), NAN);
    EXPECT_EQ(ZQ_get_var_primal_values_all(zq, x.data()), 0);
    return x;
  }
  int nodes() const {
    int k = -1;
    EXPECT_EQ(ZQ_get_mip_number_nodes(zq, &k), 0);
    return k;
  }
  bool has(const std::string& text) const { return out.find(text) != std::string::npos; }
};

// Which mixed-integer method a test runs: the automatic choice (the tree
// search) or the sequential branch-and-bound.
enum class Method { Automatic, Sequential };

inline const char* methodName(Method m) { return m == Method::Automatic ? "Automatic" : "Sequential"; }
inline void PrintTo(Method m, std::ostream* os) { *os << methodName(m); }

// mip_method for the method, and the most-fractional branching rule every
// test uses unless it says otherwise.
inline void useMethod(Solve& s, Method m) {
  s.intParam("mip_method", m == Method::Automatic ? 0 : 4);
  s.intParam("mip_branchrule", 1);
}

// No heuristic and no cut family of either method: incumbents come from
// the leaves only, and a fractional root relaxation stays fractional.
inline void leavesOnly(Solve& s) {
  s.intParam("mip_heuristic_strategy", 0);
  s.intParam("mip_heuristic", 0);
  s.intParam("mip_rounding", 0);
  s.intParam("mip_cut_strategy", 0);
}

inline void buildGrid(Solve& s) {
  s.vars(2, ZQL_VARTYPE_INTEGER, 0, 5);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(s.zq, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(s.zq, 1, 1, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, 0, -5.2), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, 1, -2.6), 0);
  EXPECT_EQ(ZQ_add_obj_constant(s.zq, 2.6 * 2.6 + 1.3 * 1.3), 0);
}

inline void buildDisk(Solve& s) {
  s.vars(2, ZQL_VARTYPE_INTEGER, 0, 3);
  EXPECT_EQ(ZQ_add_cons(s.zq, 1, nullptr), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, 0, -2.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, 1, -3.0), 0);
  EXPECT_EQ(ZQ_add_con_quadratic_term(s.zq, 0, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_con_quadratic_term(s.zq, 0, 1, 1, 1.0), 0);
  EXPECT_EQ(ZQ_set_con_lobnd(s.zq, 0, -kInf), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(s.zq, 0, 5.5), 0);
}

// x integer in [0, 3], y in [0, 1e20], objective sign * (x + 2y).
inline void curveVariables(Solve& s, bool maximise) {
  EXPECT_EQ(ZQ_add_vars(s.zq, 2, nullptr), 0);
  EXPECT_EQ(ZQ_set_var_type(s.zq, 0, ZQL_VARTYPE_INTEGER), 0);
  EXPECT_EQ(ZQ_set_var_lobnd(s.zq, 0, 0), 0);
  EXPECT_EQ(ZQ_set_var_upbnd(s.zq, 0, 3), 0);
  EXPECT_EQ(ZQ_set_var_lobnd(s.zq, 1, 0), 0);
  const double sign = maximise ? -1.0 : 1.0;
  if (maximise) {
    EXPECT_EQ(ZQ_set_obj_goal(s.zq, ZQL_OBJGOAL_MAXIMIZE), 0);
  }
  EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, 0, sign), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, 1, 2.0 * sign), 0);
  EXPECT_EQ(ZQ_add_cons(s.zq, 1, nullptr), 0);
}

// y >= (x - 1.7)^2 as x^2 - 3.4x - y <= -2.89.
inline void buildCurve(Solve& s, bool maximise) {
  curveVariables(s, maximise);
  EXPECT_EQ(ZQ_add_con_quadratic_term(s.zq, 0, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_con_linear_term(s.zq, 0, 0, -3.4), 0);
  EXPECT_EQ(ZQ_add_con_linear_term(s.zq, 0, 1, -1.0), 0);
  EXPECT_EQ(ZQ_set_con_lobnd(s.zq, 0, -kInf), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(s.zq, 0, -2.89), 0);
}

// The same constraint as y - (x - 1.7)^2 >= 0 by an evaluation routine.
inline int curveValues(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  res->c[0] = req->x[1] - (req->x[0] - 1.7) * (req->x[0] - 1.7);
  return 0;
}
inline int curveGradient(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  res->jac[0] = -2.0 * (req->x[0] - 1.7);
  res->jac[1] = 1.0;
  return 0;
}
inline int curveHessian(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  res->hess[0] = -2.0 * req->lambda[0];
  return 0;
}

inline void buildCurveByRoutine(Solve& s) {
  curveVariables(s, false);
  EXPECT_EQ(ZQ_set_con_lobnd(s.zq, 0, 0.0), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(s.zq, 0, kInf), 0);
  ZQ_cb* cb = nullptr;
  const int con = 0;
  EXPECT_EQ(ZQ_add_eval_callback(s.zq, 0, 1, &con, curveValues, &cb), 0);
  const int rows[] = {0, 0}, cols[] = {0, 1};
  EXPECT_EQ(ZQ_set_cb_grad(s.zq, cb, 0, nullptr, 2, rows, cols, curveGradient), 0);
  const int h1[] = {0}, h2[] = {0};
  EXPECT_EQ(ZQ_set_cb_hess(s.zq, cb, 1, h1, h2, curveHessian), 0);
}

inline void buildHalfBound(Solve& s) {
  s.vars(1, ZQL_VARTYPE_INTEGER, 0, 10);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(s.zq, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(s.zq, 0, -5.2), 0);
  EXPECT_EQ(ZQ_add_obj_constant(s.zq, 2.6 * 2.6), 0);
  EXPECT_EQ(ZQ_add_cons(s.zq, 1, nullptr), 0);
  EXPECT_EQ(ZQ_add_con_linear_term(s.zq, 0, 0, 2.0), 0);
  EXPECT_EQ(ZQ_set_con_lobnd(s.zq, 0, -kInf), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(s.zq, 0, 5.0), 0);
}

inline void buildSplit(Solve& s) {
  s.vars(2, ZQL_VARTYPE_INTEGER, 0, 3);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(s.zq, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(s.zq, 1, 1, 1.0), 0);
  EXPECT_EQ(ZQ_add_cons(s.zq, 1, nullptr), 0);
  EXPECT_EQ(ZQ_add_con_linear_term(s.zq, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_con_linear_term(s.zq, 0, 1, 1.0), 0);
  EXPECT_EQ(ZQ_set_con_eqbnd(s.zq, 0, 1.5), 0);
}

// A MIPLIB file of tests/data.
inline void loadMps(Solve& s, const std::string& name) {
  ASSERT_EQ(ZQ_load_mps_file(s.zq, test_data::file(name).c_str()), ZQ_MPS_OK) << name;
}

// Each line in turn, each after the end of the one before.
inline void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t from = 0;
  for (const std::string& line : lines) {
    const size_t at = text.find(line, from);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << text;
    from = at + line.size();
  }
}

}  // namespace e2e
