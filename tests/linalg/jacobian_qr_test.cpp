// Dense QR of the (transposed) Jacobian: rank decision and the four solves.
#include <lapacke.h>

#include <cmath>
#include <vector>

#include "linalg/jacobian_qr.h"
#include "linalg/linalg_test_util.h"

namespace {

using Mat = std::vector<double>;

struct Factors {
  int m, n, rank = -1, status = 0;
  Mat a, q, tau, work;
  std::vector<int> jpvt, invperm;
};

Factors factor(ZQ_context* zq, const Mat& a0, int m, int n, double tol) {
  Factors f;
  f.m = m;
  f.n = n;
  f.a = a0;
  f.q.assign(size_t(m) * m, 0.0);
  f.tau.assign(std::max(1, std::min(m, n)), 0.0);
  f.work.assign(std::max(3 * n + 1, m) + 64 * (m + n), 0.0);
  f.jpvt.assign(std::max(n, 1), 0);
  f.invperm.assign(std::max(n, 1), 0);
  f.status = QRfactor(zq, m, n, f.a.data(), f.q.data(), m, tol, f.jpvt.data(), f.invperm.data(),
                      f.tau.data(), &f.rank, f.work.data(), int(f.work.size()));
  return f;
}

// y = A x (transA false, A m x n) or A^T x.
Mat apply(const Mat& a, int m, int n, const Mat& x, bool transA) {
  Mat y(transA ? n : m, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) {
      if (transA) y[j] += a[i + size_t(j) * m] * x[i];
      else y[i] += a[i + size_t(j) * m] * x[j];
    }
  return y;
}

double norm(const Mat& v) {
  double s = 0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

// An m x n matrix of rank r (product of random m x r and r x n factors).
Mat lowRank(std::mt19937& rng, int m, int n, int r) {
  const Mat u = randomVector(rng, size_t(m) * r), v = randomVector(rng, size_t(r) * n);
  Mat a(size_t(m) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int l = 0; l < r; ++l)
      for (int i = 0; i < m; ++i) a[i + size_t(j) * m] += u[i + size_t(l) * m] * v[l + size_t(j) * r];
  return a;
}

}  // namespace

TEST(JacobianQr, RankOfConstructedMatrices) {
  struct Case {
    int m, n, r;
  };
  const Case cases[] = {{6, 4, 2}, {5, 3, 3}, {3, 5, 3}, {8, 8, 5}, {4, 6, 1}};
  for (Backend b : {Backend::Builtin, Backend::Linked}) {
    TestContext zq(b);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.m) + "x" + std::to_string(c.n) + " rank " + std::to_string(c.r));
      std::mt19937 rng(c.m * 31 + c.n);
      const Mat a0 = lowRank(rng, c.m, c.n, c.r);
      const Factors f = factor(zq, a0, c.m, c.n, 1e-10);
      EXPECT_EQ(f.status, 0);
      EXPECT_EQ(f.rank, c.r);
      for (int k = 0; k < c.n; ++k) EXPECT_EQ(f.invperm[f.jpvt[k] - 1], k);
      // A P = Q R.
      for (int j = 0; j < c.n; ++j)
        for (int i = 0; i < c.m; ++i) {
          double s = 0;
          for (int l = 0; l <= std::min(j, c.m - 1); ++l) s += f.q[i + size_t(l) * c.m] * f.a[l + size_t(j) * c.m];
          EXPECT_NEAR(s, a0[i + size_t(f.jpvt[j] - 1) * c.m], 1e-12);
        }
    }
  }
}

TEST(JacobianQr, LeastSquaresAndMinimumNorm) {
  TestContext zq;
  const int m = 7, n = 4;
  std::mt19937 rng(17);
  const Mat a0 = randomVector(rng, size_t(m) * n);
  Factors f = factor(zq, a0, m, n, 1e-12);
  ASSERT_EQ(f.rank, n);
  // Least squares: the same x as the reference solver.
  const Mat b = randomVector(rng, m);
  Mat x(n, 0.0);
  ASSERT_EQ(QRleastSquaresSolve(zq, m, n, f.rank, f.a.data(), m, f.jpvt.data(), f.tau.data(),
                                f.work.data(), int(f.work.size()), b.data(), x.data()),
            0);
  Mat aref = a0, bref = b;
  ASSERT_EQ(LAPACKE_dgels(LAPACK_COL_MAJOR, 'N', m, n, 1, aref.data(), m, bref.data(), m), 0);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], bref[i], 1e-12);
  // Minimum-norm solution of A^T x = d: A^T x = d and x in the range of A.
  const Mat d = randomVector(rng, n);
  Mat xm(m, 0.0);
  ASSERT_EQ(QRminNormSolve(zq, m, n, f.rank, f.a.data(), f.q.data(), m, f.invperm.data(),
                           f.tau.data(), f.work.data(), int(f.work.size()), d.data(), xm.data()),
            0);
  expectNear(apply(a0, m, n, xm, true), d, 1e-12);
  Mat proj(m, 0.0);
  QRprojection(zq, m, n, f.rank, f.a.data(), f.q.data(), m, f.jpvt.data(), f.tau.data(),
               f.work.data(), int(f.work.size()), xm.data(), proj.data());
  EXPECT_LE(norm(proj), 1e-12);
  // Projection onto the null space of A^T: A^T P v = 0 and P P v = P v.
  const Mat v = randomVector(rng, m);
  Mat pv(m), ppv(m);
  QRprojection(zq, m, n, f.rank, nullptr, f.q.data(), m, nullptr, nullptr, nullptr, 0, v.data(), pv.data());
  QRprojection(zq, m, n, f.rank, nullptr, f.q.data(), m, nullptr, nullptr, nullptr, 0, pv.data(), ppv.data());
  EXPECT_LE(norm(apply(a0, m, n, pv, true)), 1e-12);
  expectNear(ppv, pv, 1e-12);
  // Normal equations in pivoted order: R11^T R11 out = rhs.
  const Mat rhs = randomVector(rng, n);
  Mat out(n);
  QRATASolve(zq, m, n, f.rank, f.a.data(), m, rhs.data(), out.data());
  Mat rout(n, 0.0), rtr(n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) rout[i] += f.a[i + size_t(j) * m] * out[j];
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) rtr[j] += f.a[i + size_t(j) * m] * rout[i];
  expectNear(rtr, rhs, 1e-11);
}

TEST(JacobianQr, RankEdgeCases) {
  TestContext zq;
  // Diagonal 3, 2, 1: a diagonal entry equal to the tolerance ends the count.
  const Mat diag = {3, 0, 0, 0, 2, 0, 0, 0, 1};
  EXPECT_EQ(factor(zq, diag, 3, 3, 2.0).rank, 1);
  EXPECT_EQ(factor(zq, diag, 3, 3, 1.999).rank, 2);
  // |R(1,1)| <= tol: rank 0; x = 0 from both solves, the projection keeps v.
  std::mt19937 rng(2);
  const int m = 4, n = 3;
  const Mat a0 = randomVector(rng, size_t(m) * n);
  Factors f = factor(zq, a0, m, n, 1e6);
  ASSERT_EQ(f.rank, 0);
  const Mat b = randomVector(rng, m), d = randomVector(rng, n);
  Mat x(n, 9.0), xm(m, 9.0), pv(m);
  QRleastSquaresSolve(zq, m, n, 0, f.a.data(), m, f.jpvt.data(), f.tau.data(), f.work.data(),
                      int(f.work.size()), b.data(), x.data());
  QRminNormSolve(zq, m, n, 0, f.a.data(), f.q.data(), m, f.invperm.data(), nullptr, nullptr, 0, d.data(), xm.data());
  QRprojection(zq, m, n, 0, nullptr, f.q.data(), m, nullptr, nullptr, nullptr, 0, b.data(), pv.data());
  for (double v : x) EXPECT_EQ(v, 0.0);
  for (double v : xm) EXPECT_EQ(v, 0.0);
  expectNear(pv, b, 1e-12);
  // rank = m (m < n): the projection is zero; n = 0: the minimum-norm x is 0.
  const Mat wide = randomVector(rng, 3 * 5);
  Factors fw = factor(zq, wide, 3, 5, 1e-12);
  ASSERT_EQ(fw.rank, 3);
  Mat v3 = {1, 2, 3}, out3(3, 5.0);
  QRprojection(zq, 3, 5, 3, nullptr, fw.q.data(), 3, nullptr, nullptr, nullptr, 0, v3.data(), out3.data());
  for (double v : out3) EXPECT_EQ(v, 0.0);
  Mat x0(3, 7.0);
  EXPECT_EQ(QRminNormSolve(zq, 3, 0, 0, nullptr, nullptr, 3, nullptr, nullptr, nullptr, 0, nullptr, x0.data()), 0);
  for (double v : x0) EXPECT_EQ(v, 0.0);
}

TEST(JacobianQr, DebugMessages) {
  TestContext zq;
  zq->opt.debug = 1;
  const Mat diag = {3, 0, 0, 0, 2, 0, 0, 0, 1};
  const std::string out = captureOutput([&] { factor(zq, diag, 3, 3, 1.5); });
  EXPECT_EQ(out, "Jacobian matrix is rank deficient: numRows=3, numCols=3 rank=2, rankTol=1.500000e+00\n");
  // A work array below 3n + 1: the factorisation reports its status.
  Mat a = diag, q(9), tau(3), work(9);
  std::vector<int> jpvt(3), inv(3);
  int rank = -1;
  const std::string msg = captureOutput([&] {
    QRfactor(zq, 3, 3, a.data(), q.data(), 3, 0.5, jpvt.data(), inv.data(), tau.data(), &rank, work.data(), 9);
  });
  EXPECT_EQ(msg.rfind("*** QR Jacobian factor failed with status -8\n", 0), 0u);
  // The failed factorisation leaves no order: the identity stands in, so
  // the inverse order is written inside its array.
  EXPECT_EQ(jpvt, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(inv, (std::vector<int>{0, 1, 2}));
}
