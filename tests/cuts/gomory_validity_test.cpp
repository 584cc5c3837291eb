// Every Gomory cut that a node solve leaves in its buffer, from the simplex
// tableau (active-set LP) or from the barrier iterate (convex quadratic
// objective), holds at every feasible integer point of random pure integer
// models: up to 10 variables in small boxes, coefficients of both signs,
// equalities and constant terms of both signs in the constraint bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "cuts/gomory_node.h"

namespace {

using namespace gomory_test;

Model randomModel(std::mt19937& gen, bool quadratic) {
  Model m;
  const int n = gen() % 5 == 0 ? 7 + int(gen() % 4) : 2 + int(gen() % 4);
  const int rows = 1 + int(gen() % 4);
  // Larger models get smaller boxes, so that enumeration stays cheap.
  const int width = n > 6 ? 1 : 1 + int(gen() % 3);
  for (int j = 0; j < n; ++j) {
    if (gen() % 4 == 0) {
      m.vars.push_back({2, 0.0, 1.0});
    } else {
      const double lo = double(int(gen() % 5) - 2);
      m.vars.push_back({1, lo, lo + width});
    }
    m.c.push_back(double(int(gen() % 11) - 5) + 0.5);
    if (quadratic) m.qdiag.push_back(0.05 + 0.01 * double(gen() % 5));
  }
  for (int i = 0; i < rows; ++i) {
    Row r;
    for (int j = 0; j < n; ++j) r.a.push_back(gen() % 3 == 0 ? 0.0 : double(int(gen() % 9) - 4));
    // The rows pass through a point of the box, shifted so that the LP
    // point is fractional more often than not.
    double at = 0.0;
    for (int j = 0; j < n; ++j) at += r.a[size_t(j)] * std::floor(0.5 * (m.vars[size_t(j)].lo + m.vars[size_t(j)].up));
    r.constant = double(int(gen() % 7) - 3);
    const int kind = int(gen() % 4);
    const double slack = double(gen() % 3) + 0.5;
    if (kind == 0) {
      r.lo = r.up = at + r.constant;  // equality through the centre point
    } else if (kind == 1) {
      r.lo = -kBig;
      r.up = at + r.constant + slack;
    } else if (kind == 2) {
      r.lo = at + r.constant - slack;
      r.up = kBig;
    } else {
      r.lo = at + r.constant - slack;
      r.up = at + r.constant + slack + 1.0;
    }
    m.rows.push_back(r);
  }
  m.goal = int(gen() % 2);
  if (quadratic && m.goal == 1) {
    for (double& q : m.qdiag) q = -q;  // concave when maximising
  }
  return m;
}

struct Tally {
  int models = 0, withCuts = 0, cuts = 0, tight = 0;
  int violated = 0;  // cuts that cut off the node's point, or are empty
};

void checkModels(int algorithm, bool quadratic, unsigned seed, int count, Tally* tally, int linsolver = 0) {
  std::mt19937 gen(seed);
  for (int trial = 0; trial < count; ++trial) {
    const Model m = randomModel(gen, quadratic);
    std::vector<std::vector<double>> points;
    forEachFeasiblePoint(m, [&](const std::vector<double>& x) { points.push_back(x); });
    if (points.empty()) continue;
    Node nd(m, algorithm);
    if (linsolver != 0) {
      ASSERT_EQ(ZQ_set_int_param(nd.node, ZQ_PARAM_LINSOLVER, linsolver), 0);
    }
    if (nd.solve() != 0 || nd.status() != 0) continue;
    ++tally->models;
    const ZqCutBuffer& buf = nd.cuts();
    const int n = int(m.vars.size());
    if (buf.count > 0) ++tally->withCuts;
    for (int k = 0; k < buf.count; ++k) {
      const double* q = buf.coefs + int64_t(k) * n;
      const double rhs = buf.rhs[k];
      ++tally->cuts;
      double best = -1e300;
      for (const auto& x : points) {
        double act = 0.0;
        for (int j = 0; j < n; ++j) act += q[j] * x[size_t(j)];
        best = std::max(best, act);
        ASSERT_LE(act, rhs + 1e-6 * std::max(1.0, std::abs(rhs))) << "seed " << seed << " trial " << trial << " cut " << k;
      }
      tally->tight += std::abs(best - rhs) <= 1e-6 * std::max(1.0, std::abs(rhs));
      double at = 0.0;
      for (int j = 0; j < n; ++j) at += q[j] * nd.node->app_x[j];
      bool empty = true;
      for (int j = 0; j < n; ++j) empty = empty && q[j] == 0.0;
      // An empty cut (0 <= r, r >= 0) cuts off nothing; the separator drops it.
      tally->violated += at > rhs + 1e-6 * std::max(1.0, std::abs(rhs)) || (empty && rhs >= 0.0);
    }
  }
}

TEST(GomoryValidity, SimplexCutsHoldAtEveryIntegerPoint) {
  Tally t;
  checkModels(3, false, 7, 400, &t);
  // The generator ran on most models and produced cuts, many of them
  // touching the integer hull.
  EXPECT_GT(t.models, 150);
  EXPECT_GT(t.withCuts, 80);
  EXPECT_GT(t.tight, 80);
  // Every cut cuts off the LP point it was derived at: nonbasic variables
  // at their upper bounds are complemented, not shifted by the lower one.
  EXPECT_EQ(t.violated, t.cuts);
}

TEST(GomoryValidity, BarrierCutsHoldAtEveryIntegerPoint) {
  Tally t;
  checkModels(1, true, 11, 400, &t);
  checkModels(1, true, 13, 400, &t, 5);
  EXPECT_GT(t.models, 100);
  EXPECT_GT(t.withCuts, 80);
  EXPECT_GT(t.tight, 60);
}

}  // namespace
