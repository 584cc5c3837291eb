// Tableau reads of the Clp layer (basic variables and rows of B^-1 [A | -I])
// against a dense inverse of the basis, and the driver's unscaled solve for
// the Gomory cuts of a node LP.
#include <gtest/gtest.h>

#include <ClpSimplex.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "active/active_block.h"
#include "active/clp_driver.h"
#include "active/clp_layer.h"
#include "core/context.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

constexpr double kInf = 1.7976931348623157e308;

// max c.x, 0 <= x <= 10, A x <= b with entries from 1e-4 to 1e4 (rows and
// columns of very different scales), by columns.
struct BadlyScaledLp {
  int n = 4, m = 3;
  std::vector<double> dense = {// row-major m x n
                               1e4, 2.0, 3e-4, 1.0,  //
                               5e-4, 1e3, 1.0, 2e-4,  //
                               1.0, 3e-3, 7e3, 4.0};
  std::vector<double> obj = {-1.0, -2.0, -3.0, -1.5}, lo = {0, 0, 0, 0}, up = {10, 10, 10, 10};
  std::vector<double> rlo = {-kInf, -kInf, -kInf}, rup = {2e4, 1e3, 3e4};
  std::vector<int> starts, rows;
  std::vector<double> vals;
  BadlyScaledLp() {
    starts.push_back(0);
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < m; ++i) {
        rows.push_back(i);
        vals.push_back(a(i, j));
      }
      starts.push_back(int(rows.size()));
    }
  }
  double a(int i, int j) const { return dense[size_t(i * n + j)]; }
  // Column k of [A | -I].
  double col(int i, int k) const { return k < n ? a(i, k) : (k - n == i ? -1.0 : 0.0); }
  int load(ZqClpModel* model) const {
    return zqClpLoad(model, n, m, starts.data(), rows.data(), vals.data(), lo.data(), up.data(), obj.data(),
                     rlo.data(), rup.data());
  }
};

// Inverse of a dense k x k matrix (row-major) by Gauss-Jordan elimination
// with partial pivoting.
std::vector<double> inverse(std::vector<double> b, int k) {
  std::vector<double> inv(size_t(k * k), 0.0);
  for (int i = 0; i < k; ++i) inv[size_t(i * k + i)] = 1.0;
  for (int c = 0; c < k; ++c) {
    int p = c;
    for (int r = c + 1; r < k; ++r)
      if (std::abs(b[size_t(r * k + c)]) > std::abs(b[size_t(p * k + c)])) p = r;
    for (int j = 0; j < k; ++j) {
      std::swap(b[size_t(c * k + j)], b[size_t(p * k + j)]);
      std::swap(inv[size_t(c * k + j)], inv[size_t(p * k + j)]);
    }
    const double d = b[size_t(c * k + c)];
    for (int j = 0; j < k; ++j) {
      b[size_t(c * k + j)] /= d;
      inv[size_t(c * k + j)] /= d;
    }
    for (int r = 0; r < k; ++r) {
      if (r == c) continue;
      const double f = b[size_t(r * k + c)];
      for (int j = 0; j < k; ++j) {
        b[size_t(r * k + j)] -= f * b[size_t(c * k + j)];
        inv[size_t(r * k + j)] -= f * inv[size_t(c * k + j)];
      }
    }
  }
  return inv;
}

TEST(ClpTableau, RowsMatchTheDenseInverseOfTheBasis) {
  const BadlyScaledLp lp;
  const int n = lp.n, m = lp.m;
  ZqClpModel* model = zqClpNew();
  ASSERT_NE(model, nullptr);
  zqClpSetLogLevel(model, 0);
  std::vector<int> basics(size_t(m), -1);
  std::vector<double> z(static_cast<size_t>(n)), slack(static_cast<size_t>(m));
  // Nothing to read before a solve that kept its factorisation.
  ASSERT_EQ(lp.load(model), 0);
  EXPECT_EQ(zqClpGetBasics(model, basics.data()), 0);
  EXPECT_EQ(zqClpGetBInvARow(model, 0, z.data(), slack.data()), 0);
  for (int initial = 0; initial < 2; ++initial) {
    SCOPED_TRACE(initial ? "initial dual solve" : "dual solve");
    ASSERT_EQ(lp.load(model), 0);
    zqClpSetStartFinish(model, 1);
    zqClpSetScaling(model, 0);
    ASSERT_EQ(initial ? zqClpInitialDual(model) : zqClpDual(model, 0), 0);
    ASSERT_EQ(zqClpStatus(model), 0);
    ASSERT_EQ(zqClpGetBasics(model, basics.data()), 1);
    std::vector<double> B(size_t(m * m));
    for (int i = 0; i < m; ++i)
      for (int r = 0; r < m; ++r) B[size_t(r * m + i)] = lp.col(r, basics[size_t(i)]);
    const std::vector<double> Binv = inverse(B, m);
    const double* x = zqClpPrimalColumns(model);
    for (int g = 0; g < m; ++g) {
      ASSERT_EQ(zqClpGetBInvARow(model, g, z.data(), slack.data()), 1);
      double dot = 0.0, scale = 1.0;
      for (int j = 0; j < n; ++j) {
        double want = 0.0;
        for (int r = 0; r < m; ++r) want += Binv[size_t(g * m + r)] * lp.a(r, j);
        EXPECT_NEAR(z[size_t(j)], want, 1e-10 * std::max(1.0, std::abs(want))) << "row " << g << " column " << j;
        dot += z[size_t(j)] * x[j];
        scale = std::max(scale, std::abs(z[size_t(j)] * x[j]));
      }
      for (int r = 0; r < m; ++r) {
        const double want = Binv[size_t(g * m + r)];
        EXPECT_NEAR(slack[size_t(r)], want, 1e-10 * std::max(1.0, std::abs(want))) << "row " << g << " slack " << r;
        // The generator negates the slack part: with the row activities as
        // the slack values the row vanishes.
        double act = 0.0;
        for (int j = 0; j < n; ++j) act += lp.a(r, j) * x[j];
        dot += -slack[size_t(r)] * act;
        scale = std::max(scale, std::abs(slack[size_t(r)] * act));
      }
      EXPECT_NEAR(dot, 0.0, 1e-10 * scale) << "row " << g;
    }
    EXPECT_EQ(zqClpGetBInvARow(model, m, z.data(), slack.data()), 0);
    EXPECT_EQ(zqClpGetBInvARow(model, -1, z.data(), nullptr), 0);
  }
  // A throwing solve gives non-zero and leaves nothing to read.
  zqClpThrowAtNextSolve(2);
  EXPECT_NE(zqClpDual(model, 0), 0);
  EXPECT_EQ(zqClpGetBasics(model, basics.data()), 0);
  zqClpDelete(model);
}

// The driver's Gomory hook sees an unscaled model with a kept factorisation;
// scaling and start-finish come back afterwards.
struct Seen {
  int calls = 0, scaling = -1, startFinish = -1, basics = -1;
};
Seen gSeen;

int recordGomory(ZQ_context* zq) {
  auto* model = static_cast<ZqClpModel*>(zq->tail.clp_model);
  ++gSeen.calls;
  gSeen.scaling = zqClpScaling(model);
  gSeen.startFinish = zqClpStartFinish(model);
  std::vector<int> basics(size_t(zqClpNumRows(model)));
  gSeen.basics = zqClpGetBasics(model, basics.data());
  return 0;
}

TEST(ClpTableau, DriverSolvesUnscaledForGomoryCutsAndRestoresScaling) {
  ZQ_context* zq = nullptr;
  ASSERT_EQ(ZQ_new(&zq), 0);
  ZqActiveSet block{};
  zq->act = &block;
  zq->opt.outlev = 0;
  startTimer(zq->profile, kZqWallSolve);
  startTimerCPU(zq->profile, kZqCpuSolve);
  zq->routines.simplex_ggmi = recordGomory;
  const BadlyScaledLp lp;
  auto solve = [&] {
    std::vector<double> obj = lp.obj, lo = lp.lo, up = lp.up, rlo = lp.rlo, rup = lp.rup;
    std::vector<double> vals = lp.vals, sol(size_t(lp.n + lp.m + 1)), mult(size_t(lp.m + 1)), red(size_t(lp.n));
    std::vector<int64_t> starts(lp.starts.begin(), lp.starts.end());
    std::vector<int> rows = lp.rows, basis(size_t(lp.n + lp.m));
    block.rows = lp.m;
    int status = -1, iters = 0;
    double value = 0.0;
    clpdriver(zq, lp.n, lp.m, 0, &status, &value, sol.data(), mult.data(), red.data(), 0, rlo.data(), obj.data(),
              starts.data(), rows.data(), vals.data(), lo.data(), up.data(), rup.data(), int64_t(vals.size()),
              basis.data(), &iters);
    return status;
  };
  zq->mip.ggmi_request = 1;
  zq->mip.skip_postsolve = 1;
  zq->pclass.is_lp = 1;
  gSeen = Seen{};
  ASSERT_EQ(solve(), kLpOptimal);
  auto* model = static_cast<ZqClpModel*>(zq->tail.clp_model);
  const int scaled = zqClpScaling(model);
  EXPECT_NE(scaled, 0);
  EXPECT_EQ(gSeen.calls, 1);
  EXPECT_EQ(gSeen.scaling, 0);
  EXPECT_EQ(gSeen.startFinish, 1);
  EXPECT_EQ(gSeen.basics, 1);
  EXPECT_EQ(zqClpStartFinish(model), 0);
  // The next solve, without the request, runs scaled: Clp holds scale
  // factors of the badly scaled rows again.
  zq->mip.ggmi_request = 0;
  ASSERT_EQ(solve(), kLpOptimal);
  EXPECT_EQ(gSeen.calls, 1);
  EXPECT_EQ(zqClpScaling(model), scaled);
  EXPECT_NE(zqClpSimplex(model)->rowScale(), nullptr);
  zq->act = nullptr;
  ZQ_free(&zq);
}

}  // namespace
