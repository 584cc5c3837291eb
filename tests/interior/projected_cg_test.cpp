// Projected conjugate gradients on small dense problems through the
// active-set callback table (one-based Jacobian), with exact projections
// computed by the harness, and its iteration limits.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "interior/cg_vectors_util.h"
#include "interior/projected_cg.h"
#include "options/option_rows.h"

namespace {

using cg_test::norm;
using cg_test::Vec;

// The problem the callbacks see: H (N x N) and J (m x N), dense.
struct Harness {
  int N = 0, m = 0;
  std::vector<Vec> H, J;
  ZqPcgState state{};
  int hvCalls = 0, augCalls = 0;
};
Harness* g_h = nullptr;

int harnessHv(ZQ_context*, int evalType, int N, int64_t*, void*, void*, void*, void*, const double* p, double* h) {
  EXPECT_EQ(evalType, 7);
  ++g_h->hvCalls;
  for (int i = 0; i < N; ++i) {
    h[i] = 0.0;
    for (int j = 0; j < N; ++j) h[i] += g_h->H[i][j] * p[j];
  }
  return 0;
}

// Exact solve of [I J'; J 0] (z, y) = (b, c) over the rows of J that are
// not zero (a zero row gets y = 0): y = (J J')^-1 (J b - c), z = b - J'y.
void harnessAug(ZQ_context*, double* stacked, int, int) {
  const int N = g_h->N, m = g_h->m;
  ++g_h->augCalls;
  std::vector<int> rows;
  for (int i = 0; i < m; ++i) {
    double nn = 0.0;
    for (double v : g_h->J[i]) nn += v * v;
    if (nn > 0.0) rows.push_back(i);
  }
  const int k = int(rows.size());
  std::vector<Vec> A(k, Vec(k + 1, 0.0));
  for (int a = 0; a < k; ++a) {
    for (int c = 0; c < k; ++c)
      for (int j = 0; j < N; ++j) A[a][c] += g_h->J[rows[a]][j] * g_h->J[rows[c]][j];
    for (int j = 0; j < N; ++j) A[a][k] += g_h->J[rows[a]][j] * stacked[j];
    A[a][k] -= stacked[N + rows[a]];
  }
  for (int c = 0; c < k; ++c)  // Gaussian elimination, SPD so no pivoting
    for (int a = c + 1; a < k; ++a) {
      const double f = A[a][c] / A[c][c];
      for (int e = c; e <= k; ++e) A[a][e] -= f * A[c][e];
    }
  Vec y(m, 0.0);
  for (int a = k - 1; a >= 0; --a) {
    double s = A[a][k];
    for (int c = a + 1; c < k; ++c) s -= A[a][c] * y[rows[c]];
    y[rows[a]] = s / A[a][a];
  }
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < m; ++i) stacked[j] -= g_h->J[i][j] * y[i];
  for (int i = 0; i < m; ++i) stacked[N + i] = y[i];
}

double harnessPivotTol(ZQ_context*) { return 0.1; }
ZqPcgState* harnessState(ZQ_context*) { return &g_h->state; }

struct PcgRun {
  int result = 0, status = 0, iters = 0, pivotRequest = 0;
  Vec x, first, y;
  double tolerance = 0.0;
};

struct PcgHarness : TestModel {
  Harness h;
  // Work of one solve, kept so that a continuation finds it.
  Vec hv, xHat, f, rhs, r, z, p, dy, e, y, zero, stacked;
  PcgRun run;

  PcgHarness() {
    g_h = &h;
    zqPcgActiveSetCalls = {harnessHv, harnessAug, nullptr, harnessPivotTol, harnessState};
    zq->eff.algorithm = optWord("algorithm", "active");
  }
  ~PcgHarness() {
    zqPcgActiveSetCalls = {};
    g_h = nullptr;
  }

  void setProblem(const std::vector<Vec>& H, const std::vector<Vec>& J) {
    h.H = H;
    h.J = J;
    h.N = int(H.size());
    h.m = int(J.size());
  }

  // Runs (or with status 7 continues) a solve of g with radius Delta.
  PcgRun& solve(const Vec& g, double delta, int status = 0) {
    const int N = h.N, m = h.m;
    std::vector<double> vals;
    std::vector<int> rows, cols;
    Vec norms(m, 0.0);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < N; ++j) {
        norms[i] += h.J[i][j] * h.J[i][j];
        if (h.J[i][j] != 0.0) {
          vals.push_back(h.J[i][j]);
          rows.push_back(i + 1);
          cols.push_back(j + 1);
        }
      }
    for (double& v : norms) v = std::sqrt(v);
    if (status != kPcgContinue) {
      for (Vec* v : {&hv, &xHat, &f, &rhs, &r, &z, &p, &run.x, &run.first}) v->assign(N, 0.0);
      for (Vec* v : {&dy, &e, &y, &zero}) v->assign(m + 1, 0.0);
      stacked.assign(N + m, 0.0);
    }
    Vec lambda(m + 1, 0.0);
    int64_t nnzH = 0;
    run.status = status;
    run.result = projectedCG(zq, N, N, m, int64_t(vals.size()), vals.data(), delta * delta, rows.data(),
                             cols.data(), norms.data(), hv.data(), nullptr, run.x.data(), g.data(), &run.status,
                             lambda.data(), &nnzH, nullptr, nullptr, nullptr, nullptr, &run.tolerance,
                             run.first.data(), xHat.data(), f.data(), rhs.data(), r.data(), z.data(), p.data(),
                             dy.data(), e.data(), y.data(), zero.data(), stacked.data(), nullptr, nullptr, nullptr,
                             &run.pivotRequest, &run.iters);
    return run;
  }
};

std::vector<Vec> diag(const Vec& d) {
  std::vector<Vec> H(d.size(), Vec(d.size(), 0.0));
  for (size_t i = 0; i < d.size(); ++i) H[i][i] = d[i];
  return H;
}

// End states of one solve from its start, as the radius, curvature, limits
// and data decide them.
TEST(ProjectedCG, EndStatesOfOneSolve) {
  struct Case {
    const char* name;
    std::vector<Vec> H, J;
    Vec g;
    double delta;
    int cgMaxit;
    bool timeUp;
    int status, result, iters;  // iters < 0: not checked
    bool onBoundary;
  };
  const std::vector<Vec> J1 = {{1.0, 1.0, 0.0}};
  const std::vector<Case> cases = {
      {"negative definite H", diag({-1.0, -2.0, -1.0}), J1, {1.0, 0.0, 2.0}, 1.0, 0, false, kPcgNegCurvature, 0, 1,
       true},
      {"convex, minimiser outside the region", diag({1.0, 1.0, 1.0}), J1, {3.0, -1.0, 4.0}, 0.5, 0, false,
       kPcgBoundary, 0, 1, true},
      {"no rows: plain CG converges", diag({1.0, 2.0, 4.0}), {}, {1.0, 1.0, 1.0}, 100.0, 0, false, kPcgConverged, 0,
       -1, false},
      {"cg_maxit 1: one iteration", diag({1.0, 2.0, 4.0}), {}, {1.0, 1.0, 1.0}, 100.0, 1, false, kPcgIterLimit, 0, 1,
       false},
      {"time limit passed", diag({1.0, 2.0, 4.0}), {}, {1.0, 1.0, 1.0}, 100.0, 0, true, kPcgTimeLimit, -1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PcgHarness t;
    t.zq->opt.cg_maxit = c.cgMaxit;
    t.zq->opt.cg_stoptol = 1e-12;
    if (c.timeUp) t.zq->opt.maxtimecpu = 0.0;
    t.setProblem(c.H, c.J);
    const PcgRun& r = t.solve(c.g, c.delta);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.result, c.result);
    if (c.iters >= 0) {
      EXPECT_EQ(r.iters, c.iters);
    }
    if (c.onBoundary) {
      EXPECT_NEAR(norm(r.x), c.delta, 1e-12);
    }
    for (const Vec& row : c.J) {
      double jx = 0.0;
      for (int j = 0; j < t.h.N; ++j) jx += row[j] * r.x[j];
      EXPECT_NEAR(jx, 0.0, 1e-12) << "the step leaves J x = 0";
    }
  }
}

TEST(ProjectedCG, PlainCGReachesTheMinimiserAndZeroGradientDoesNothing) {
  PcgHarness t;
  t.zq->opt.cg_stoptol = 1e-12;
  t.setProblem(diag({1.0, 2.0, 4.0}), {});
  const PcgRun& r = t.solve({1.0, 1.0, 1.0}, 100.0);
  ASSERT_EQ(r.status, kPcgConverged);
  EXPECT_NEAR(r.x[0], -1.0, 1e-10);
  EXPECT_NEAR(r.x[1], -0.5, 1e-10);
  EXPECT_NEAR(r.x[2], -0.25, 1e-10);
  EXPECT_LE(r.iters, 3);

  // g = 0 under the active-set algorithm: no J'lambda term, nothing to do,
  // no Hessian product.
  t.h.hvCalls = 0;
  t.setProblem(diag({1.0, 2.0, 4.0}), {{1.0, 1.0, 0.0}});
  const PcgRun& z = t.solve({0.0, 0.0, 0.0}, 1.0);
  EXPECT_EQ(z.status, kPcgNothing);
  EXPECT_EQ(z.result, 0);
  EXPECT_EQ(t.h.hvCalls, 0);
  EXPECT_EQ(norm(z.x), 0.0);
}

// A continuation (status 7) skips the start: x, the iteration count and the
// first iterate go on from the state the earlier call left.
TEST(ProjectedCG, ContinuationResumesTheSolve) {
  PcgHarness t;
  t.zq->opt.cg_maxit = 1;
  t.zq->opt.cg_stoptol = 1e-14;
  t.setProblem(diag({1.0, 3.0, 5.0, 7.0}), {{1.0, 0.0, 0.0, 1.0}});
  const Vec g = {2.0, -1.0, 2.0, 1.0};
  ASSERT_EQ(t.solve(g, 100.0).iters, 1);
  const Vec first = t.run.x;
  const int hvBefore = t.h.hvCalls;
  const PcgRun& more = t.solve(g, 100.0, kPcgContinue);
  EXPECT_EQ(more.status, kPcgIterLimit);
  EXPECT_EQ(more.iters, 2);
  EXPECT_EQ(t.h.hvCalls, hvBefore + 1);
  EXPECT_EQ(more.first, first);
  EXPECT_NE(more.x, first);
  EXPECT_NEAR(more.x[0] + more.x[3], 0.0, 1e-12);
}

// A zero row of J makes every error measure 1e16: each projection runs its
// seven refinement solves and then asks for a larger pivot tolerance.
TEST(ProjectedCG, ZeroRowRefinesSevenTimesPerProjection) {
  PcgHarness t;
  t.zq->opt.cg_stoptol = 1e-12;
  t.setProblem(diag({1.0, 2.0, 4.0}), {{1.0, 1.0, 0.0}, {0.0, 0.0, 0.0}});
  const PcgRun& r = t.solve({1.0, 2.0, 3.0}, 100.0);
  const int projections = 1 + r.iters - (r.status == kPcgNegCurvature || r.status == kPcgBoundary ? 1 : 0);
  EXPECT_EQ(t.h.augCalls, 8 * projections);
  EXPECT_EQ(r.pivotRequest, 1);
  EXPECT_NEAR(r.x[0] + r.x[1], 0.0, 1e-12);
}

// k_max from cg_maxit, the algorithm, N - m and the convexity flag.
TEST(ProjectedCG, IterationLimit) {
  const int direct = optWord("algorithm", "direct"), cg = optWord("algorithm", "cg"),
            active = optWord("algorithm", "active");
  struct Case {
    int algorithm, cgMaxit, convex, N, m, kMax;
  };
  const std::vector<Case> cases = {
      {direct, 0, 1, 600, 100, 10},  // at most 11 iterations when known convex
      {direct, 0, 0, 600, 100, 100},
      {direct, 0, 1, 7, 2, 5},
      {cg, 0, 1, 600, 100, 1000},
      {direct, 1, 1, 600, 100, 0},   // one iteration
      {direct, 20, 0, 10, 4, 6},
      {cg, 20, 0, 10, 4, 12},
      {active, 20, 0, 100, 4, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "algorithm " << c.algorithm << " cg_maxit " << c.cgMaxit << " convex "
                                    << c.convex);
    TestModel t;
    t.zq->eff.algorithm = c.algorithm;
    t.zq->opt.cg_maxit = c.cgMaxit;
    t.zq->pclass.isConvex = c.convex;
    EXPECT_EQ(pcgIterationLimit(t.zq, c.N, c.m), c.kMax);
  }
}

}  // namespace
