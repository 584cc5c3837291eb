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

}  // namespace presolve_test
