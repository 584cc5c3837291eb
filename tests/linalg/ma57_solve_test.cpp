// Solve and refinement of the sparse LDL^T solver: several right-hand
// sides, the separate factor operations, direct and indirect blocks, the
// refinement with its backward errors and estimates, and the error returns
// of every entry point.
#include <gtest/gtest.h>

#include <lapacke.h>

#include <cmath>

#include "linalg/ma57_refine.h"
#include "ma57_harness_util.h"

using namespace ma57test;

namespace {

std::vector<double> columns(int64_t n, int64_t k, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(sz(n * k));
  for (double& x : v) x = u(rng);
  return v;
}

// Factorises s with the given settings.
void factorised(Ma57Run& r, Sym& s) {
  ASSERT_GE(r.analyse(s), 0);
  ASSERT_EQ(r.factorise(s, s.n), 0);
}

}  // namespace

TEST(Ma57Solve, SeveralRightHandSidesEqualSingleSolves) {
  for (int64_t scaling : {0, 1}) {
    Sym s = saddlePoint(120, 50, 1e-3, 13);
    Ma57Run r;
    r.I(15) = scaling;
    factorised(r, s);
    const int64_t k = 3;
    std::vector<double> block = columns(s.n, k, 5);
    const std::vector<double> b = block;
    ASSERT_EQ(r.solve(block, k), 0);
    for (int64_t j = 0; j < k; ++j) {
      std::vector<double> one(b.begin() + j * s.n, b.begin() + (j + 1) * s.n);
      const std::vector<double> rhs = one;
      ASSERT_EQ(r.solve(one), 0);
      for (int64_t i = 0; i < s.n; ++i) EXPECT_NEAR(block[sz(j * s.n + i)], one[sz(i)], 1e-12);
      EXPECT_LE(scaledResidual(s, one, rhs), 1e-13);
    }
  }
}

TEST(Ma57Solve, SeparateOperationsComposeToTheSolve) {
  for (int64_t scaling : {0, 1}) {
    SCOPED_TRACE(scaling);
    Sym s = zeroDiagonal(70, 17);  // 2x2 pivots in the diagonal pass
    Ma57Run r;
    r.I(15) = scaling;
    factorised(r, s);
    ASSERT_GT(r.inf(22), 0);
    for (int64_t nrhs : {1, 2}) {
      const std::vector<double> b = columns(s.n, nrhs, 9);
      std::vector<double> full = b, steps = b;
      ASSERT_EQ(r.solve(full, nrhs, 1), 0);
      for (int64_t job : {2, 3, 4}) ASSERT_EQ(r.solve(steps, nrhs, job), 0);
      for (size_t i = 0; i < full.size(); ++i) EXPECT_NEAR(steps[i], full[i], 1e-12);
      for (int64_t job : {0, -5}) {
        std::vector<double> x = b;
        ASSERT_EQ(r.solve(x, nrhs, job), 0);
        EXPECT_EQ(x, full);
      }
      std::vector<double> back = b, back7 = b;
      ASSERT_EQ(r.solve(back, nrhs, 4), 0);
      ASSERT_EQ(r.solve(back7, nrhs, 7), 0);
      EXPECT_EQ(back, back7);
    }
  }
}

TEST(Ma57Solve, DirectAndIndirectBlocksAgree) {
  Sym s = laplacian3d(8, 7, 6, 1.3);
  for (int64_t nrhs : {1, 4}) {
    std::vector<double> sols[2];
    for (int k = 0; k < 2; ++k) {
      Ma57Run r;
      r.I(13) = k == 0 ? 0 : 1000000;  // every wide block direct / none
      factorised(r, s);
      sols[k] = columns(s.n, nrhs, 21);
      ASSERT_EQ(r.solve(sols[k], nrhs), 0);
    }
    const double tol = 1e-12 * normInf(sols[0]);  // rounding only
    for (size_t i = 0; i < sols[0].size(); ++i) EXPECT_NEAR(sols[0][i], sols[1][i], tol);
  }
}

TEST(Ma57Solve, WithoutScalingInTheSolveNoScaleIsApplied) {
  // Factors of the scaled matrix solved with ICNTL(15) = 0 are those of
  // S A S: the solve must not touch the scale factors.
  Sym s = badlyScaled(60, 3);
  Ma57Run r;
  r.I(15) = 1;
  factorised(r, s);
  const std::vector<double> b = columns(s.n, 1, 2);
  std::vector<double> x = b;
  r.I(15) = 0;
  ASSERT_EQ(r.solve(x), 0);
  const double* sc = r.fact.data() + (r.lfact - s.n - 1);
  std::vector<double> y(sz(s.n));  // x = S y with y = (S A S)^-1 S b
  for (int64_t i = 0; i < s.n; ++i) y[sz(i)] = sc[i] * x[sz(i)];
  std::vector<double> sb(sz(s.n));
  for (int64_t i = 0; i < s.n; ++i) sb[sz(i)] = b[sz(i)];
  const std::vector<double> ay = multiply(s, y);
  for (int64_t i = 0; i < s.n; ++i) EXPECT_NEAR(ay[sz(i)], sb[sz(i)] / sc[i], 1e-8 * std::fabs(sb[sz(i)] / sc[i]) + 1e-8);
}

// Refinement with error estimates on an ill-conditioned matrix (a shifted
// Laplacian whose shift lies close to an eigenvalue): small backward errors,
// a large condition estimate, and an error bound above the actual error.
TEST(Ma57Refine, IllConditionedWithEstimates) {
  const int nx = 30, ny = 29;
  const double lam = 4.0 - 2.0 * std::cos(M_PI * 3 / (nx + 1)) - 2.0 * std::cos(M_PI * 5 / (ny + 1));
  Sym s = laplacian2d(nx, ny, lam + 1e-9);
  Ma57Run r;
  r.I(10) = 1;
  factorised(r, s);
  std::vector<double> x0(sz(s.n));
  for (int64_t i = 0; i < s.n; ++i) x0[sz(i)] = std::cos(0.3 * double(i));
  const std::vector<double> b = multiply(s, x0);
  int64_t code = 0, iter = -1;
  double ri[kMa57Rinfo];
  const std::vector<double> x = r.refine(s, b, &code, ri, &iter);
  EXPECT_EQ(code, 0);
  EXPECT_GE(iter, 0);
  EXPECT_LE(ri[5] + ri[6], 1e-14);                // backward errors
  EXPECT_NEAR(ri[7], matNormInf(s), 1e-12);       // ||A||inf
  EXPECT_NEAR(ri[8], normInf(x), 0.0);            // ||x||inf
  EXPECT_GT(ri[10], 1e7);                         // condition estimate
  double err = 0.0;
  for (int64_t i = 0; i < s.n; ++i) err = std::max(err, std::fabs(x[sz(i)] - x0[sz(i)]));
  err /= normInf(x0);
  EXPECT_GT(err, 1e-12);  // the problem really is ill conditioned
  EXPECT_GE(ri[12], err);
  EXPECT_LE(ri[12], 1e4 * err);
  EXPECT_LE(scaledResidual(s, x, b), 1e-13);
}

// The condition estimate is a norm estimate: never above the true
// ||diag(w) A^-1||_1 / ||x||inf (w the weights of the rows of the first
// kind) and not far below it. The estimator keeps its best vector apart from
// the work space of the solves in between.
TEST(Ma57Refine, ConditionEstimateAgainstTheDenseInverse) {
  const int m = 8;
  const double lam = 6.0 - 6.0 * std::cos(M_PI * 2 / (m + 1));
  Sym s = laplacian3d(m, m, m, lam + 1e-7);
  Ma57Run r;
  r.I(10) = 1;
  factorised(r, s);
  std::vector<double> x0(sz(s.n));
  for (int64_t i = 0; i < s.n; ++i) x0[sz(i)] = std::cos(0.3 * double(i));
  const std::vector<double> b = multiply(s, x0);
  int64_t code = 0;
  double ri[kMa57Rinfo];
  const std::vector<double> x = r.refine(s, b, &code, ri);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(ri[11], 0.0);  // every row of the first kind
  // w = |b| + |A||x|, and the dense inverse.
  std::vector<double> w(sz(s.n)), ax(sz(s.n), 0.0);
  for (size_t k = 0; k < s.a.size(); ++k) {
    const int64_t i = s.irn[k] - 1, j = s.jcn[k] - 1;
    ax[sz(i)] += std::fabs(s.a[k] * x[sz(j)]);
    if (i != j) ax[sz(j)] += std::fabs(s.a[k] * x[sz(i)]);
  }
  for (int64_t i = 0; i < s.n; ++i) w[sz(i)] = std::fabs(b[sz(i)]) + ax[sz(i)];
  std::vector<double> a = dense(s), inv(sz(s.n * s.n), 0.0);
  std::vector<lapack_int> ipiv(sz(s.n));
  for (int64_t i = 0; i < s.n; ++i) inv[sz(i * s.n + i)] = 1.0;
  ASSERT_EQ(LAPACKE_dgesv(LAPACK_COL_MAJOR, lapack_int(s.n), lapack_int(s.n), a.data(),
                          lapack_int(s.n), ipiv.data(), inv.data(), lapack_int(s.n)),
            0);
  double norm1 = 0.0;
  for (int64_t j = 0; j < s.n; ++j) {
    double col = 0.0;
    for (int64_t i = 0; i < s.n; ++i) col += w[sz(i)] * std::fabs(inv[sz(j * s.n + i)]);
    norm1 = std::max(norm1, col);
  }
  const double cond = norm1 / normInf(x);
  EXPECT_LE(ri[10], cond * (1.0 + 1e-6));
  EXPECT_GE(ri[10], cond / 10.0);
}

TEST(Ma57Refine, SingleStepModesAndSpecialRightHandSides) {
  Sym s = arrow(50, 1.0, 7);
  Ma57Run r;
  factorised(r, s);
  const int64_t n = s.n, ne = s.ne();
  const std::vector<double> b = columns(n, 1, 3);
  std::vector<double> x(sz(n)), resid(sz(n)), w(sz(4 * n));
  std::vector<int64_t> iw(sz(n));
  int64_t info[kMa57Info];
  double rinfo[kMa57Rinfo];
  auto call = [&](int64_t job) {
    zql_ma57dd_(&job, &n, &ne, s.a.data(), s.irn.data(), s.jcn.data(), r.fact.data(), &r.lfact,
                r.ifact.data(), &r.lifact, b.data(), x.data(), resid.data(), w.data(), iw.data(),
                r.icntl, r.cntl, info, rinfo, r.zq);
    return info[0];
  };
  r.I(9) = 1;
  ASSERT_EQ(call(0), 0);  // solve and residual
  const std::vector<double> ax = multiply(s, x);
  for (int64_t i = 0; i < n; ++i) EXPECT_NEAR(resid[sz(i)], b[sz(i)] - ax[sz(i)], 1e-15);
  ASSERT_EQ(call(1), 0);  // solve, residual, one correction
  EXPECT_LE(scaledResidual(s, x, b), 1e-15);
  ASSERT_EQ(call(4), 0);  // correction from the given residual, then residual
  const std::vector<double> ax4 = multiply(s, x);
  for (int64_t i = 0; i < n; ++i) EXPECT_NEAR(resid[sz(i)], b[sz(i)] - ax4[sz(i)], 1e-15);
  // A zero right-hand side stops at once with x = 0.
  r.I(9) = 10;
  const std::vector<double> zero(sz(n), 0.0);
  const int64_t job0 = 0;
  zql_ma57dd_(&job0, &n, &ne, s.a.data(), s.irn.data(), s.jcn.data(), r.fact.data(), &r.lfact,
              r.ifact.data(), &r.lifact, zero.data(), x.data(), resid.data(), w.data(), iw.data(),
              r.icntl, r.cntl, info, rinfo, r.zq);
  EXPECT_EQ(info[0], 0);
  EXPECT_EQ(info[29], 0);
  EXPECT_EQ(x, zero);
  // No entries: x = 0; with JOB = 3 in the single-step mode RESID is kept.
  const int64_t none = 0, job3 = 3;
  std::fill(resid.begin(), resid.end(), 5.0);
  r.I(9) = 1;
  zql_ma57dd_(&job3, &n, &none, s.a.data(), s.irn.data(), s.jcn.data(), r.fact.data(), &r.lfact,
              r.ifact.data(), &r.lifact, b.data(), x.data(), resid.data(), w.data(), iw.data(),
              r.icntl, r.cntl, info, rinfo, r.zq);
  EXPECT_EQ(x, zero);
  EXPECT_EQ(resid, std::vector<double>(sz(n), 5.0));
}

TEST(Ma57Refine, NormEstimator) {
  // B = diag(d): ||B||_1 = max |d|, found exactly.
  ZQ_context* zq = ZQL_new();
  const int64_t n = 6;
  const double d[n] = {1, -7, 3, 2, -0.5, 4};
  std::vector<double> x(sz(n)), w(sz(n));
  std::vector<int64_t> iw(sz(n));
  int64_t kase = 0, keep[4] = {0, 0, 0, 0};
  double est = 0;
  for (int calls = 0; calls < 20; ++calls) {
    mc71ad_(&n, &kase, x.data(), &est, w.data(), iw.data(), keep, zq);
    if (kase == 0) break;
    for (int64_t i = 0; i < n; ++i) x[sz(i)] *= d[i];
  }
  EXPECT_EQ(kase, 0);
  EXPECT_DOUBLE_EQ(est, 7.0);
  const int64_t one = 1;
  kase = 0;
  double x1 = 0, w1 = 0;
  int64_t iw1 = 0;
  mc71ad_(&one, &kase, &x1, &est, &w1, &iw1, keep, zq);
  x1 *= -3.0;
  mc71ad_(&one, &kase, &x1, &est, &w1, &iw1, keep, zq);
  EXPECT_EQ(kase, 0);
  EXPECT_EQ(est, 3.0);
  const int64_t zeroN = 0;
  mc71ad_(&zeroN, &kase, &x1, &est, &w1, &iw1, keep, zq);
  EXPECT_EQ(kase, -1);
  ZQL_free(&zq);
}

// Error returns of every entry point: status and detail.
TEST(Ma57Errors, ReturnCodesTable) {
  Sym s = laplacian2d(4, 4, 0.5);
  Ma57Run r;
  factorised(r, s);
  const int64_t n = s.n, ne = s.ne();
  int64_t info[kMa57Info];
  double rinfo[kMa57Rinfo];
  std::vector<int64_t> perm(sz(n)), keep = r.keep, iwork(sz(5 * n));
  struct Case {
    const char* name;
    std::function<void()> call;
    int64_t info1, info2;
  };
  auto analyse = [&](int64_t nn, int64_t nne, int64_t lkeep, int64_t order) {
    int64_t icntl[20];
    std::copy(r.icntl, r.icntl + 20, icntl);
    icntl[5] = order;
    zql_ma57ad_(&nn, &nne, s.irn.data(), s.jcn.data(), &lkeep, keep.data(), iwork.data(), icntl,
                info, rinfo);
  };
  auto factor = [&](int64_t nn, int64_t nne, int64_t lfact, int64_t lifact, int64_t lkeep,
                    int64_t strategy) {
    int64_t icntl[20];
    std::copy(r.icntl, r.icntl + 20, icntl);
    icntl[6] = strategy;
    icntl[7] = 0;
    std::vector<int64_t> k2 = r.keep;
    zql_ma57bd_(&nn, &nne, s.a.data(), r.fact.data(), &lfact, r.ifact.data(), &lifact, &lkeep,
                k2.data(), perm.data(), icntl, r.cntl, info, rinfo, r.zq);
  };
  std::vector<double> rhs(sz(3 * n)), w(sz(3 * n));
  std::vector<int64_t> iw1(sz(n));
  auto solve = [&](int64_t nn, int64_t nrhs, int64_t lrhs, int64_t lw) {
    const int64_t job = 1;
    zql_ma57cd_(&job, &nn, r.fact.data(), &r.lfact, r.ifact.data(), &r.lifact, &nrhs, rhs.data(),
                &lrhs, w.data(), &lw, iw1.data(), r.icntl, info, r.zq);
  };
  std::vector<double> x(sz(n)), resid(sz(n)), w4(sz(4 * n));
  auto refine = [&](int64_t job, int64_t nn, int64_t nne, int64_t maxit) {
    int64_t icntl[20];
    std::copy(r.icntl, r.icntl + 20, icntl);
    icntl[8] = maxit;
    zql_ma57dd_(&job, &nn, &nne, s.a.data(), s.irn.data(), s.jcn.data(), r.fact.data(), &r.lfact,
                r.ifact.data(), &r.lifact, rhs.data(), x.data(), resid.data(), w4.data(),
                iw1.data(), icntl, r.cntl, info, rinfo, r.zq);
  };
  const int64_t lk = r.lkeep, minKeep = 5 * n + ne + std::max(n, ne) + 42;
  const int64_t expne = r.keep[sz(n + 1)];
  const Case cases[] = {
      {"analyse N = 0", [&] { analyse(0, ne, lk, 2); }, -1, 0},
      {"analyse NE < 0", [&] { analyse(n, -3, lk, 2); }, -2, -3},
      {"analyse LKEEP short", [&] { analyse(n, ne, minKeep - 1, 2); }, -15, minKeep - 1},
      {"analyse nested dissection", [&] { analyse(n, ne, lk, 4); }, -18, 0},
      {"factorise N = -2", [&] { factor(-2, ne, r.lfact, r.lifact, lk, 1); }, -1, -2},
      {"factorise NE < 0", [&] { factor(n, -1, r.lfact, r.lifact, lk, 1); }, -2, -1},
      {"factorise LKEEP short", [&] { factor(n, ne, r.lfact, r.lifact, minKeep - 1, 1); }, -15,
       minKeep - 1},
      {"factorise ICNTL(7) = 0", [&] { factor(n, ne, 10, 10, lk, 0); }, -10, 0},
      {"factorise ICNTL(7) = 5", [&] { factor(n, ne, r.lfact, r.lifact, lk, 5); }, -10, 5},
      {"factorise FACT short", [&] { factor(n, ne, expne + 1, r.lifact, lk, 1); }, -3, expne + 1},
      {"factorise IFACT short", [&] { factor(n, ne, r.lfact, n + expne + 4, lk, 1); }, -4,
       n + expne + 4},
      {"solve N = 0", [&] { solve(0, 1, n, n); }, -1, 0},
      {"solve NRHS = 0", [&] { solve(n, 0, n, n); }, -16, 0},
      {"solve LRHS < N", [&] { solve(n, 1, n - 1, n); }, -11, n - 1},
      {"solve LW < N NRHS", [&] { solve(n, 3, n, 3 * n - 1); }, -17, 3 * n},
      {"refine N = 0", [&] { refine(0, 0, ne, 10); }, -1, 0},
      {"refine NE < 0", [&] { refine(0, n, -1, 10); }, -2, -1},
      {"refine ICNTL(9) = 0", [&] { refine(0, n, ne, 0); }, -13, 0},
      {"refine JOB = 5", [&] { refine(5, n, ne, 1); }, -12, 5},
      {"refine JOB = 1 with ICNTL(9) = 3", [&] { refine(1, n, ne, 3); }, -12, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(info, info + kMa57Info, 99);
    c.call();
    EXPECT_EQ(info[0], c.info1);
    EXPECT_EQ(info[1], c.info2);
  }
  // A factorisation given exactly the lengths a failure asked for passes
  // the checks of the call.
  factor(n, ne, expne + 1, r.lifact, lk, 1);
  ASSERT_EQ(info[0], -3);
  factor(n, ne, std::max(info[16], r.lfact), r.lifact, lk, 1);
  EXPECT_EQ(info[0], 0);
  solve(n, 3, n, 3 * n);  // LW = N NRHS is accepted
  EXPECT_EQ(info[0], 0);
}
