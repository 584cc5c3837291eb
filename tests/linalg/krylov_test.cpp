// SQMR and MINRES on small symmetric systems: convergence and stop codes.
#include <cmath>
#include <vector>

#include "linalg/krylov.h"
#include "linalg/linalg_test_util.h"

namespace {

using Dense = std::vector<double>;  // row-major n x n, symmetric

// Both triangles are stored, with zero-based columns and row starts; row i spans ptr[i] to ptr[i +
// 1] - 1. This is the form handed to sqmr_solve.
struct CsrFull {
  std::vector<int64_t> ptr{0};
  std::vector<int> col;
  std::vector<double> val;
};

CsrFull toCsr(const Dense& a, int n) {
  CsrFull c;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j)
      if (a[i * n + j] != 0.0) {
        c.col.push_back(j);
        c.val.push_back(a[i * n + j]);
      }
    c.ptr.push_back(int64_t(c.val.size()));
  }
  return c;
}

// Coordinate form with zero-based indices, upper triangle and diagonal only, as minres_ receives
// it. An off-diagonal pair of the symmetric matrix therefore appears once.
struct Upper {
  std::vector<int> rows, cols;
  std::vector<double> vals;
};

Upper toUpper(const Dense& a, int n) {
  Upper u;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j)
      if (a[i * n + j] != 0.0) {
        u.rows.push_back(i);
        u.cols.push_back(j);
        u.vals.push_back(a[i * n + j]);
      }
  return u;
}

std::vector<double> mul(const Dense& a, int n, const std::vector<double>& x) {
  std::vector<double> y(n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) y[i] += a[i * n + j] * x[j];
  return y;
}

double residualNorm(const Dense& a, int n, const std::vector<double>& x, const std::vector<double>& b) {
  const auto ax = mul(a, n, x);
  double s = 0;
  // The residual is formed afresh from the dense matrix, so it checks the solvers independently of
  // the norms they report.
  for (int i = 0; i < n; ++i) s += (b[i] - ax[i]) * (b[i] - ax[i]);
  return std::sqrt(s);
}

// Tridiagonal symmetric matrices: SPD (diagonal 4) and indefinite.
Dense tridiagonal(int n, double diag, double off, bool alternate) {
  Dense a(size_t(n) * n, 0.0);
  for (int i = 0; i < n; ++i) {
    // With alternate set, odd rows get the negated diagonal: n = 4 and diag = 4 give 4, -4, 4, -4,
    // which makes the matrix indefinite.
    a[i * n + i] = alternate && i % 2 ? -diag : diag;
    if (i + 1 < n) a[i * n + i + 1] = a[(i + 1) * n + i] = off;
  }
  return a;
}

struct MinresOut {
  std::vector<double> x;
  int istop, itn;
  double anorm, acond, rnorm, ynorm;
};

MinresOut runMinres(ZQ_context* zq, const Dense& a, int n, const std::vector<double>& b, double shift = 0.0,
                    int precon = 0, int check = 1, int itnlim = 100, double rtol = 1e-12) {
  // The vectors below are work space owned by this call; only the solution and the scalar results
  // leave it.
  const Upper u = toUpper(a, n);
  std::vector<double> r1(n), r2(n), v(n), w(n), w1(n), w2(n), y(n);
  // x starts at 7, istop at 99 and itn at -1, so the checks for zeros and stop codes pass only if
  // the solver really writes these results.
  MinresOut o{std::vector<double>(n, 7.0), 99, -1, 0, 0, 0, 0};
  const int64_t nnz = int64_t(u.vals.size());
  minres_(&n, b.data(), r1.data(), r2.data(), v.data(), w.data(), w1.data(), w2.data(), o.x.data(), y.data(),
          &nnz, u.vals.data(), u.rows.data(), u.cols.data(), nullptr, nullptr, nullptr, nullptr, &check, &precon,
          &shift, nullptr, &itnlim, &rtol, &o.istop, &o.itn, &o.anorm, &o.acond, &o.rnorm, &o.ynorm, zq);
  return o;
}

}  // namespace

TEST(Sqmr, ConvergesOnDefiniteAndIndefiniteSystems) {
  TestContext zq;
  const int n = 12;
  for (bool indefinite : {false, true}) {
    SCOPED_TRACE(indefinite ? "indefinite" : "definite");
    const Dense a = tridiagonal(n, 4.0, 1.0, indefinite);
    const CsrFull c = toCsr(a, n);
    std::mt19937 rng(4);
    const auto b = randomVector(rng, n);
    SqmrRecord rec;
    sqmr_set_defaults(&rec);
    // The tolerance applies to the quasi-residual, which is only an estimate, so the true residual
    // below is held to the looser 1e-10.
    rec.quasi_tol = 1e-12;
    std::vector<double> x(n, 0.0);
    EXPECT_EQ(sqmr_solve(zq, &rec, n, c.val.data(), c.col.data(), c.ptr.data(), b.data(), x.data()), 0);
    EXPECT_LE(residualNorm(a, n, x, b), 1e-10);
    EXPECT_GT(rec.iterations, 0);
    EXPECT_EQ(rec.residual_norm, 0.0);  // only the quasi-residual was tested
    // With a true-residual tolerance the record holds the true residual.
    sqmr_set_defaults(&rec);
    // The defaults were just restored, so the tight quasi_tol of the first solve does not carry
    // over.
    rec.residual_tol = 1e-10;
    std::vector<double> x2(n, 0.0);
    EXPECT_EQ(sqmr_solve(zq, &rec, n, c.val.data(), c.col.data(), c.ptr.data(), b.data(), x2.data()), 0);
    EXPECT_LT(rec.residual_norm, 1e-10);
    // The reported norm must agree with one recomputed from x2, not merely lie below the
    // tolerance.
    EXPECT_NEAR(rec.residual_norm, residualNorm(a, n, x2, b), 1e-12);
  }
}

TEST(Sqmr, StopCodes) {
  TestContext zq;
  // b = A x0: converged before the first iteration.
  const Dense a = tridiagonal(4, 4.0, 1.0, false);
  const CsrFull c = toCsr(a, 4);
  std::vector<double> x0 = {1, -1, 2, 0.5};
  // With this x0, b is exactly {3, -1, 7.5, 4}. All the values are representable in binary, so the
  // initial residual is exactly zero.
  const auto b = mul(a, 4, x0);
  SqmrRecord rec;
  sqmr_set_defaults(&rec);
  EXPECT_EQ(sqmr_solve(zq, &rec, 4, c.val.data(), c.col.data(), c.ptr.data(), b.data(), x0.data()), 0);
  EXPECT_EQ(rec.iterations, 0);
  // q^T A q = 0 for the first q: a sigma breakdown, two restarts, then -10.
  const Dense swap = {0, 1, 1, 0};
  const CsrFull cs = toCsr(swap, 2);
  const std::vector<double> e1 = {1, 0};
  std::vector<double> x(2, 0.0);
  sqmr_set_defaults(&rec);
  rec.print_level = 1;
  const std::string out = captureOutput([&] {
    EXPECT_EQ(sqmr_solve(zq, &rec, 2, cs.val.data(), cs.col.data(), cs.ptr.data(), e1.data(), x.data()), -10);
  });
  EXPECT_EQ(rec.iterations, 3);
  EXPECT_EQ(rec.sigma_breakdowns, 3);
  EXPECT_EQ(out,
                     "SQMR: sigma = 0.000000e+00 below sigma_tiny = 1.000000e-20\n"
                     "SQMR: sigma = 0.000000e+00 below sigma_tiny = 1.000000e-20\n"
                     "SQMR: sigma = 0.000000e+00 below sigma_tiny = 1.000000e-20\n");
  // Iteration limit.
  const Dense big = tridiagonal(30, 2.5, 1.0, true);
  const CsrFull cb = toCsr(big, 30);
  std::vector<double> rhs(30, 1.0), xb(30, 0.0);
  sqmr_set_defaults(&rec);
  // Two iterations are far too few for 30 unknowns at a tolerance of 1e-14, so the solve must end
  // with -1.
  rec.max_iterations = 2;
  rec.quasi_tol = 1e-14;
  EXPECT_EQ(sqmr_solve(zq, &rec, 30, cb.val.data(), cb.col.data(), cb.ptr.data(), rhs.data(), xb.data()), -1);
  // Iteration lines at print level 2.
  sqmr_set_defaults(&rec);
  rec.print_level = 2;
  // A zero start is needed here: x0 already solves this system and would stop before any iteration
  // line is printed.
  std::vector<double> xs(4, 0.0);
  const std::string lines = captureOutput([&] {
    sqmr_solve(zq, &rec, 4, c.val.data(), c.col.data(), c.ptr.data(), b.data(), xs.data());
  });
  // rfind with position 0 can match only at the start of the text, so this is a prefix test.
  EXPECT_EQ(lines.rfind("SQMR: rnorm = tnorm = ", 0), 0u);
  EXPECT_NE(lines.find("SQMR: iter=   0 tau="), std::string::npos);
}

TEST(Minres, ConvergesAndReportsEstimates) {
  TestContext zq;
  const int n = 10;
  for (bool indefinite : {false, true}) {
    SCOPED_TRACE(indefinite ? "indefinite" : "definite");
    const Dense a = tridiagonal(n, 3.0, 1.0, indefinite);
    std::mt19937 rng(8);
    const auto b = randomVector(rng, n);
    const MinresOut o = runMinres(zq, a, n, b);
    EXPECT_TRUE(o.istop == 1 || o.istop == 2) << o.istop;
    EXPECT_LE(residualNorm(a, n, o.x, b), 1e-9);
    EXPECT_GT(o.anorm, 0.0);
    EXPECT_GE(o.acond, 1.0);
    // In exact arithmetic a Krylov method ends within n steps for n unknowns; the bound leaves two
    // more for rounding.
    EXPECT_LE(o.itn, n + 2);
  }
}

TEST(Minres, StopCodesAndShift) {
  TestContext zq;
  const int n = 6;
  const Dense a = tridiagonal(n, 3.0, 1.0, false);
  // b = 0: stop code 0 and x = 0.
  MinresOut o = runMinres(zq, a, n, std::vector<double>(n, 0.0));
  EXPECT_EQ(o.istop, 0);
  EXPECT_EQ(o.itn, 0);
  // The solver has to clear the 7s that runMinres put into x.
  EXPECT_EQ(o.x, std::vector<double>(n, 0.0));
  // b an eigenvector (of a diagonal matrix): -1 after one iteration.
  Dense d(size_t(n) * n, 0.0);
  for (int i = 0; i < n; ++i) d[i * n + i] = 1.0 + i;
  std::vector<double> e(n, 0.0);
  // b is 2 times the third unit vector, whose eigenvalue is 3, so the exact solution has 2 / 3 in
  // that place and zeros elsewhere.
  e[2] = 2.0;
  o = runMinres(zq, d, n, e);
  EXPECT_EQ(o.istop, -1);
  EXPECT_EQ(o.itn, 1);
  EXPECT_NEAR(o.x[2], 2.0 / 3.0, 1e-14);
  // A positive shift solves (H - shift I) x = b.
  std::mt19937 rng(2);
  const auto b = randomVector(rng, n);
  o = runMinres(zq, a, n, b, 0.75);
  Dense shifted = a;
  // The residual must be taken against the shifted matrix. Its diagonal is 3 - 0.75 = 2.25, still
  // above the off-diagonal row sum of at most 2.
  for (int i = 0; i < n; ++i) shifted[i * n + i] -= 0.75;
  EXPECT_LE(residualNorm(shifted, n, o.x, b), 1e-9);
  // Iteration limit.
  o = runMinres(zq, tridiagonal(40, 2.1, 1.0, true), 40, std::vector<double>(40, 1.0), 0.0, 0, 1, 3);
  // The last argument of the call sets the limit to 3, and both the code and the count must show
  // that it was the limit that stopped the run.
  EXPECT_EQ(o.istop, 5);
  EXPECT_EQ(o.itn, 3);
  // Preconditioning is not available: message, x = 0, no iteration.
  std::string text = captureOutput([&] { o = runMinres(zq, a, n, b, 0.0, 1); });
  EXPECT_EQ(text, "MINRES Preconditioner not implemented yet!\n");
  EXPECT_EQ(o.istop, 7);
  EXPECT_EQ(o.itn, 0);
  // Zeros here show that x is cleared even on this early exit, rather than left at its starting
  // 7s.
  EXPECT_EQ(o.x, std::vector<double>(n, 0.0));
}
