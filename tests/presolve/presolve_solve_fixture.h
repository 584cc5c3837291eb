// Models solved through the public entry for the presolve tests: the solve
// stops after the presolve (algorithm -1) unless a test says otherwise.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "presolve_model_fixture.h"
#include "zoquel.h"

namespace presolve_test {

// One linear term: constraint, variable, coefficient.
struct Term {
  int con, var;
  double coef;
};

struct PresolveError {
  int rc, component, index, code;
  double violation;
};

struct SolveModel : PresolveModel {
  explicit SolveModel(int n, int m = 0) : PresolveModel(n, m) { set("algorithm", -1); }
  void set(const char* name, int value) { EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, value), 0) << name; }
  void linear(int con, int var, double coef) { EXPECT_EQ(ZQ_add_con_linear_term(zq, con, var, coef), 0); }
  void pair(int a, int b) {
    const int types[] = {0}, first[] = {a}, second[] = {b};
    EXPECT_EQ(ZQ_set_compcons(zq, 1, types, first, second), 0);
  }
  PresolveError error() {
    PresolveError e{};
    e.rc = ZQ_get_presolve_error(zq, &e.component, &e.index, &e.code, &e.violation);
    return e;
  }
};

// Whether the operation stack holds an item of the type.
inline bool stackHas(const ZqPresolve* record, int type) {
  for (int k = 0; k <= record->opStack->top; ++k) {
    if (record->opStack->items[k]->type == type) return true;
  }
  return false;
}

// Fails unless every part occurs in text, in this order.
inline void expectInOrder(const std::string& text, std::initializer_list<const char*> parts) {
  size_t at = 0;
  for (const char* part : parts) {
    at = text.find(part, at);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << part << "\n" << text;
  }
}

// Counts the points handed to the new-point routine and keeps the worst
// residual of one row (coefs . x = rhs) over them.
struct PointWatch {
  std::vector<double> coefs;
  double rhs = 0.0;
  int points = 0;
  double worst = 0.0;

  static int record(ZQ_context*, const double* x, const double*, void* user) {
    auto* w = static_cast<PointWatch*>(user);
    double value = 0.0;
    for (size_t j = 0; j < w->coefs.size(); ++j) value += w->coefs[j] * x[j];
    w->worst = std::max(w->worst, std::fabs(value - w->rhs));
    ++w->points;
    return 0;
  }
  void watch(ZQ_context* zq) { EXPECT_EQ(ZQ_set_newpt_callback(zq, record, this), 0); }
};

// A small model with a separable objective sum(lin_j x_j + quad_j x_j^2)
// and linear rows, for checking the host's multipliers after a solve.
struct KktCase {
  const char* what;
  std::vector<double> lo, up, lin, quad;
  std::vector<Term> terms;
  std::vector<double> cLo, cUp;
  std::vector<double> x;  // the solution
};

// Solves with presolve on and checks the host's first-order conditions:
// grad + J' lambda + z = 0, lower bounds take z <= 0, upper bounds z >= 0,
// and a multiplier only on a bound or row that holds; multipliers receives
// the rows' then the bounds' multipliers.
inline void expectHostKkt(const KktCase& c, std::vector<double>* multipliers = nullptr) {
  SCOPED_TRACE(c.what);
  const int n = static_cast<int>(c.lo.size());
  const int m = static_cast<int>(c.cLo.size());
  SolveModel model(n, m);
  ZQ_context* zq = model.zq;
  model.set("algorithm", 0);
  for (int j = 0; j < n; ++j) {
    model.bounds(j, c.lo[j], c.up[j]);
    if (c.lin[j] != 0.0) {
      EXPECT_EQ(ZQ_add_obj_linear_term(zq, j, c.lin[j]), 0);
    }
    if (c.quad[j] != 0.0) {
      EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, j, j, c.quad[j]), 0);
    }
  }
  for (const Term& t : c.terms) model.linear(t.con, t.var, t.coef);
  for (int i = 0; i < m; ++i) model.conBounds(i, c.cLo[i], c.cUp[i]);
  ASSERT_EQ(ZQ_solve(zq), 0) << model.out;
  EXPECT_TRUE(model.printed("Zoquel presolve eliminated")) << model.out;
  std::vector<double> x(n), lambda(m + n), grad(n), rows(m, 0.0);
  ASSERT_EQ(ZQ_get_var_primal_values_all(zq, x.data()), 0);
  ASSERT_EQ(ZQ_get_con_dual_values_all(zq, lambda.data()), 0);
  ASSERT_EQ(ZQ_get_var_dual_values_all(zq, lambda.data() + m), 0);
  for (int j = 0; j < n; ++j) {
    EXPECT_NEAR(x[j], c.x[j], 1e-6) << "x" << j;
    grad[j] = c.lin[j] + 2.0 * c.quad[j] * x[j] + lambda[m + j];
  }
  for (const Term& t : c.terms) {
    grad[t.var] += t.coef * lambda[t.con];
    rows[t.con] += t.coef * x[t.var];
  }
  if (multipliers) *multipliers = lambda;
  const double tol = 1e-6;
  for (int j = 0; j < n; ++j) {
    EXPECT_NEAR(grad[j], 0.0, tol) << "dual residual of x" << j;
    const double z = lambda[m + j];
    if (z < -tol) {
      EXPECT_NEAR(x[j], c.lo[j], tol) << "x" << j << " has a lower-bound multiplier " << z;
    }
    if (z > tol) {
      EXPECT_NEAR(x[j], c.up[j], tol) << "x" << j << " has an upper-bound multiplier " << z;
    }
  }
  for (int i = 0; i < m; ++i) {
    if (lambda[i] < -tol) {
      EXPECT_NEAR(rows[i], c.cLo[i], tol) << "c" << i << " has a lower multiplier " << lambda[i];
    }
    if (lambda[i] > tol) {
      EXPECT_NEAR(rows[i], c.cUp[i], tol) << "c" << i << " has an upper multiplier " << lambda[i];
    }
  }
}

}  // namespace presolve_test
