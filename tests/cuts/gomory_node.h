// Node sub-problems of small mixed-integer models for the Gomory tests: a
// host holds the model, a node sub-context of it holds the model with its
// own variables continuous and the model's types saved, the Gomory flag
// set, and is solved by the algorithm given (active set: Gomory cuts from
// the simplex tableau; direct barrier on a non-linear problem: from the
// interior-point iterate). Integer points of small boxes can be enumerated.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace gomory_test {

struct Var {
  int type;  // 0 continuous, 1 integer, 2 binary
  double lo, up;
};

struct Row {
  std::vector<double> a;  // dense over the variables
  double lo, up;
  double constant = 0.0;  // of the constraint body
};

struct Model {
  std::vector<Var> vars;
  std::vector<Row> rows;
  std::vector<double> c;     // linear objective
  std::vector<double> qdiag; // diagonal quadratic objective terms (empty: none)
  int goal = 0;              // 0 minimise, 1 maximise
};

inline constexpr double kBig = 1.7976931348623157e308;

class Node {
 public:
  TestModel host;
  ZQ_context* node = nullptr;

  // extra, when given, changes the host's model before the node copies it.
  Node(const Model& m, int algorithm, const std::function<void(ZQ_context*)>& extra = nullptr)
      : host(int(m.vars.size()), int(m.rows.size())) {
    ZQ_context* h = host.zq;
    const int n = int(m.vars.size());
    EXPECT_EQ(ZQ_set_obj_goal(h, m.goal), 0);
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(ZQ_set_var_lobnd(h, j, m.vars[size_t(j)].lo), 0);
      EXPECT_EQ(ZQ_set_var_upbnd(h, j, m.vars[size_t(j)].up), 0);
      if (m.c[size_t(j)] != 0.0) {
        EXPECT_EQ(ZQ_add_obj_linear_term(h, j, m.c[size_t(j)]), 0);
      }
      if (!m.qdiag.empty() && m.qdiag[size_t(j)] != 0.0) {
        EXPECT_EQ(ZQ_add_obj_quadratic_term(h, j, j, m.qdiag[size_t(j)]), 0);
      }
    }
    for (int i = 0; i < int(m.rows.size()); ++i) {
      const Row& r = m.rows[size_t(i)];
      for (int j = 0; j < n; ++j) {
        if (r.a[size_t(j)] != 0.0) {
          EXPECT_EQ(ZQ_add_con_linear_term(h, i, j, r.a[size_t(j)]), 0);
        }
      }
      EXPECT_EQ(ZQ_set_con_lobnd(h, i, r.lo), 0);
      EXPECT_EQ(ZQ_set_con_upbnd(h, i, r.up), 0);
      if (r.constant != 0.0) {
        EXPECT_EQ(ZQ_add_con_constant(h, i, r.constant), 0);
      }
    }
    if (extra) extra(h);
    node = h->routines.new_subproblem(h, nullptr, nullptr, nullptr, kZqKindMipNode);
    EXPECT_NE(node, nullptr);
    EXPECT_EQ(h->routines.copy_problem(h, node, 0, 0), 0);
    zql_malloc_int(node, &node->mip.parent_var_types, std::max(n, 1));
    for (int j = 0; j < n; ++j) node->mip.parent_var_types[j] = m.vars[size_t(j)].type;
    node->mip.ggmi_request = 1;
    node->mip.skip_postsolve = 1;
    EXPECT_EQ(ZQ_set_int_param(node, ZQ_PARAM_ALGORITHM, algorithm), 0);
    EXPECT_EQ(ZQ_set_int_param(node, ZQ_PARAM_OUTLEV, 0), 0);
  }
  ~Node() { ZQ_free(&node); }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  int solve() { return ZQ_solve(node); }
  int status() const { return node->mip.ggmi_result; }
  const ZqCutBuffer& cuts() const { return node->mip.ggmi_cuts; }
};

// Calls f on every integer point of the model's box (all variables
// integer, finite bounds) that satisfies its rows exactly.
inline void forEachFeasiblePoint(const Model& m, const std::function<void(const std::vector<double>&)>& f) {
  const int n = int(m.vars.size());
  std::vector<double> x(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) x[size_t(j)] = m.vars[size_t(j)].lo;
  while (true) {
    bool ok = true;
    for (const Row& r : m.rows) {
      double v = r.constant;
      for (int j = 0; j < n; ++j) v += r.a[size_t(j)] * x[size_t(j)];
      if (v < r.lo - 1e-9 || v > r.up + 1e-9) {
        ok = false;
        break;
      }
    }
    if (ok) f(x);
    int j = 0;
    while (j < n && x[size_t(j)] >= m.vars[size_t(j)].up) {
      x[size_t(j)] = m.vars[size_t(j)].lo;
      ++j;
    }
    if (j == n) return;
    x[size_t(j)] += 1.0;
  }
}

}  // namespace gomory_test
