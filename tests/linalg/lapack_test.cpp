// Dense factorisations against LAPACKE on the same data and by residuals.
#include <lapacke.h>

#include <cmath>
#include <limits>
#include <vector>

#include "linalg/blas.h"
#include "linalg/lapack.h"
#include "linalg/linalg_test_util.h"

namespace {

using Mat = std::vector<double>;

// Column-major product C = A B (m x k times k x n).
Mat matmul(const Mat& a, const Mat& b, int m, int k, int n) {
  // a has leading dimension m and b has k. The result starts at zero because the loops accumulate
  // into it.
  Mat c(size_t(m) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int l = 0; l < k; ++l)
      for (int i = 0; i < m; ++i) c[i + size_t(j) * m] += a[i + size_t(l) * m] * b[l + size_t(j) * k];
  return c;
}

double maxAbsDiff(const Mat& a, const Mat& b) {
  double d = 0.0;
  // The loop is bounded by a, so b must have at least as many entries.
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

struct QrResult {
  // After the factorisation the upper triangle of a holds R and the part below the diagonal holds
  // the reflectors; q is the full m x m orthogonal factor. jpvt is one-based.
  Mat a, q;
  std::vector<int> jpvt;
  std::vector<double> tau;
};

QrResult pivotedQr(ZQ_context* zq, const Mat& a0, int m, int n, std::vector<int> jpvt = {}) {
  // Zeros in jpvt leave all columns free to be pivoted, so an empty argument becomes a vector of n
  // zeros.
  QrResult r{a0, Mat(size_t(m) * m, 0.0), jpvt.empty() ? std::vector<int>(n, 0) : jpvt,
             std::vector<double>(std::max(1, std::min(m, n)))};
  // lwork = -1 asks only for the work size, which comes back in query; the matrix is factored by
  // the second call.
  int lwork = -1, info = 0;
  double query = 0;
  cdgeqp3(zq, &m, &n, r.a.data(), &m, r.jpvt.data(), r.tau.data(), &query, &lwork, &info);
  // The same array later serves cdorgqr with m columns, so its size is the larger of the queried
  // value and 64 m.
  lwork = std::max<int>(int(query), m * 64);
  std::vector<double> work(lwork);
  cdgeqp3(zq, &m, &n, r.a.data(), &m, r.jpvt.data(), r.tau.data(), work.data(), &lwork, &info);
  EXPECT_EQ(info, 0);
  const int k = std::min(m, n);
  // Only the first k = min(m, n) columns carry reflectors. cdorgqr reads them from q and expands
  // them in place to all m columns.
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < m; ++i) r.q[i + size_t(j) * m] = r.a[i + size_t(j) * m];
  cdorgqr(zq, &m, &m, &k, r.q.data(), &m, r.tau.data(), work.data(), &lwork, &info);
  EXPECT_EQ(info, 0);
  return r;
}

// Checks A P = Q R, Q^T Q = I and a non-negative diagonal of R.
void checkQr(const QrResult& r, const Mat& a0, int m, int n) {
  Mat R(size_t(m) * n, 0.0), AP(size_t(m) * n);
  for (int j = 0; j < n; ++j) {
    // Entries below the diagonal are reflector data, not part of R. The bound m - 1 matters for
    // wide matrices: with m = 3 and j = 4 only rows 0 to 2 exist.
    for (int i = 0; i <= std::min(j, m - 1); ++i) R[i + size_t(j) * m] = r.a[i + size_t(j) * m];
    // Column j of A P is the original column jpvt[j] - 1.
    for (int i = 0; i < m; ++i) AP[i + size_t(j) * m] = a0[i + size_t(r.jpvt[j] - 1) * m];
  }
  EXPECT_LE(maxAbsDiff(matmul(r.q, R, m, m, n), AP), 1e-12 * std::max(m, n));
  Mat qt(size_t(m) * m);
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) qt[j + size_t(i) * m] = r.q[i + size_t(j) * m];
  Mat eye(size_t(m) * m, 0.0);
  for (int i = 0; i < m; ++i) eye[i + size_t(i) * m] = 1.0;
  EXPECT_LE(maxAbsDiff(matmul(qt, r.q, m, m, m), eye), 1e-12 * m);
  // The sign is part of the contract: cdlarfp always aims for beta >= 0, unlike the usual LAPACK
  // reflector, whose beta may be negative.
  for (int i = 0; i < std::min(m, n); ++i) EXPECT_GE(r.a[i + size_t(i) * m], 0.0);
}

}  // namespace

TEST(DenseQr, PivotedQrMatchesLapackeAndFactorises) {
  // Tall, wide, square and single-row shapes are covered, the larger ones well beyond 32 columns.
  const std::pair<int, int> shapes[] = {{5, 3}, {3, 5}, {1, 4}, {40, 40}, {200, 150}, {150, 200}};
  for (Backend b : {Backend::Builtin, Backend::Linked}) {
    TestContext zq(b);
    for (auto [m, n] : shapes) {
      SCOPED_TRACE(std::string(backendName(b)) + " " + std::to_string(m) + "x" + std::to_string(n));
      std::mt19937 rng(m * 1000 + n);
      const Mat a0 = randomVector(rng, size_t(m) * n);
      const QrResult r = pivotedQr(zq, a0, m, n);
      checkQr(r, a0, m, n);
      // Same pivots and the same |R(i,i)| as the reference library.
      Mat ref = a0;
      std::vector<int> jp(n, 0);
      std::vector<double> tau(std::min(m, n));
      ASSERT_EQ(LAPACKE_dgeqp3(LAPACK_COL_MAJOR, m, n, ref.data(), m, jp.data(), tau.data()), 0);
      // The pivots can be compared exactly because random columns do not tie in norm in practice.
      EXPECT_EQ(r.jpvt, jp);
      // The reference may return negative diagonal entries while ours are non-negative, so its
      // absolute value is used.
      for (int i = 0; i < std::min(m, n); ++i)
        EXPECT_LE(relDiff(r.a[i + size_t(i) * m], std::fabs(ref[i + size_t(i) * m])), 1e-10);
    }
  }
}

TEST(DenseQr, FixedColumnsComeFirstInOrder) {
  TestContext zq;
  const int m = 6, n = 5;
  std::mt19937 rng(5);
  const Mat a0 = randomVector(rng, size_t(m) * n);
  // A non-zero entry marks a column as fixed. Columns 2 and 4 are marked here, so they must lead
  // the permutation in that order while the other three are pivoted behind them.
  const QrResult r = pivotedQr(zq, a0, m, n, {0, 1, 0, 1, 0});
  EXPECT_EQ(r.jpvt[0], 2);
  EXPECT_EQ(r.jpvt[1], 4);
  checkQr(r, a0, m, n);
}

TEST(DenseQr, ReflectorSignRules) {
  TestContext zq;
  // A zero column keeps tau = 0; a column (alpha < 0, rest 0) flips with tau = 2.
  const int n = 3, inc = 1;
  // n = 3 counts alpha together with the two entries of x. tau starts at -1 so that a result of 0
  // must have been written by the call.
  double alpha = 0.0, x[2] = {0, 0}, tau = -1;
  cdlarfp(zq, &n, &alpha, x, &inc, &tau);
  EXPECT_EQ(tau, 0.0);
  EXPECT_EQ(alpha, 0.0);
  alpha = -4.0;
  cdlarfp(zq, &n, &alpha, x, &inc, &tau);
  // With tau = 2 and a zero tail the reflector maps -4 to -4 - 2 * (-4) = 4.
  EXPECT_EQ(tau, 2.0);
  EXPECT_EQ(alpha, 4.0);
  // A general vector: beta >= 0 and H (alpha, x) = (beta, 0).
  double v[3] = {-3.0, 1.0, 2.0};
  alpha = v[0];
  double xv[2] = {v[1], v[2]};
  cdlarfp(zq, &n, &alpha, xv, &inc, &tau);
  EXPECT_NEAR(alpha, std::sqrt(14.0), 1e-14);
  // The reflector is H = I - tau u u^T with an implied leading 1 in u. Here beta = sqrt(14) =
  // 3.742, tau is about 1.802 and dot about -3.742, so the first component becomes -3 + 6.742 =
  // 3.742 and the second cancels to 0.
  const double u[3] = {1.0, xv[0], xv[1]};
  const double dot = v[0] * u[0] + v[1] * u[1] + v[2] * u[2];
  EXPECT_NEAR(v[0] - tau * dot * u[0], alpha, 1e-13);
  EXPECT_NEAR(v[1] - tau * dot * u[1], 0.0, 1e-13);
  // A tiny vector goes through the rescaling loop and still gives beta >= 0.
  alpha = 1e-300;
  // The squares of these entries underflow to zero, so a norm computed without scaling would be
  // lost. The expected value is 1e-300 times sqrt(1 + 1 + 4).
  double tiny[2] = {1e-300, -2e-300};
  cdlarfp(zq, &n, &alpha, tiny, &inc, &tau);
  EXPECT_NEAR(alpha / 1e-300, std::sqrt(6.0), 1e-12);
  // A zero free column of a matrix stays zero in R.
  const int m = 4, c = 3;
  Mat a0 = {1, 2, 3, 4, 0, 0, 0, 0, 4, 3, 2, 1};
  const QrResult r = pivotedQr(zq, a0, m, c);
  // The zero column has the smallest norm and is therefore chosen last; its one-based number 2
  // ends up in the third position.
  EXPECT_EQ(r.jpvt[2], 2);
  EXPECT_EQ(r.tau[2], 0.0);
  for (int i = 0; i < m; ++i) EXPECT_EQ(r.a[i + 2 * m], 0.0);
}

TEST(DenseQr, OrmqrReducedWorkspaceGivesSameResult) {
  TestContext zq;
  const int m = 80, k = 40, n = 7;
  std::mt19937 rng(9);
  Mat a = randomVector(rng, size_t(m) * k);
  std::vector<double> tau(k);
  int lwork = 32 * k, info = 0;
  std::vector<double> work(size_t(m) * 64);
  cdgeqrf(zq, &m, &k, a.data(), &m, tau.data(), work.data(), &lwork, &info);
  ASSERT_EQ(info, 0);
  const Mat c0 = randomVector(rng, size_t(m) * n);
  // Code 1 applies Q and code 2 its transpose, matching 'N' and 'T' in the reference call below.
  for (int trans : {1, 2}) {
    Mat blocked = c0, unblocked = c0;
    int lw = 32 * n;  // blocked (k > 32)
    cdormqr(zq, 1, trans, &m, &n, &k, a.data(), &m, tau.data(), blocked.data(), &m, work.data(), &lw, &info);
    ASSERT_EQ(info, 0);
    // One element less, 223 instead of 224, is still legal because the left side needs only n = 7.
    // The call must succeed and differ from the blocked result by rounding alone.
    lw = 32 * n - 1;  // between nw and 32 nw - 1: unblocked
    cdormqr(zq, 1, trans, &m, &n, &k, a.data(), &m, tau.data(), unblocked.data(), &m, work.data(), &lw, &info);
    ASSERT_EQ(info, 0);
    EXPECT_LE(maxAbsDiff(blocked, unblocked), 1e-12);
    // And against the reference library.
    Mat ref = c0;
    ASSERT_EQ(LAPACKE_dormqr(LAPACK_COL_MAJOR, 'L', trans == 1 ? 'N' : 'T', m, n, k, a.data(), m,
                             tau.data(), ref.data(), m),
              0);
    EXPECT_LE(maxAbsDiff(blocked, ref), 1e-12);
  }
  // Right side, against the reference.
  const int mr = 5;
  const Mat cr0 = randomVector(rng, size_t(mr) * m);
  Mat cr = cr0, refr = cr0;
  int lw = int(work.size());
  // Side 2 multiplies from the right, so the 80 columns of the 5 x 80 matrix must match the order
  // of Q.
  cdormqr(zq, 2, 1, &mr, &m, &k, a.data(), &m, tau.data(), cr.data(), &mr, work.data(), &lw, &info);
  ASSERT_EQ(info, 0);
  ASSERT_EQ(LAPACKE_dormqr(LAPACK_COL_MAJOR, 'R', 'N', mr, m, k, a.data(), m, tau.data(), refr.data(), mr), 0);
  EXPECT_LE(maxAbsDiff(cr, refr), 1e-12);
}

TEST(DenseQr, IllegalArgumentsAndQueries) {
  TestContext zq;
  // For n = 3 the minimum is 10 and 9 is passed. A negative info names the offending argument,
  // counted without the leading zq: lwork is the eighth, hence -8.
  int m = 4, n = 3, lda = 4, info = 0, lwork = 3 * n;  // below 3n + 1
  std::vector<double> a(12, 1.0), tau(3), work(64);
  std::vector<int> jpvt(3, 0);
  cdgeqp3(zq, &m, &n, a.data(), &lda, jpvt.data(), tau.data(), work.data(), &lwork, &info);
  EXPECT_EQ(info, -8);
  lwork = -1;
  cdgeqp3(zq, &m, &n, a.data(), &lda, jpvt.data(), tau.data(), work.data(), &lwork, &info);
  EXPECT_EQ(info, 0);
  // The query writes its answer to work[0]: 2 * 3 + 4 * 32 = 134.
  EXPECT_EQ(work[0], 2 * n + (n + 1) * 32);
  int bad = 1;
  lwork = 64;
  cdgeqp3(zq, &m, &n, a.data(), &bad, jpvt.data(), tau.data(), work.data(), &lwork, &info);
  EXPECT_EQ(info, -4);
  int big = 5;
  // Five columns are asked of a matrix with four rows, but Q cannot have more columns than rows.
  cdorgqr(zq, &m, &big, &n, a.data(), &lda, tau.data(), work.data(), &lwork, &info);
  EXPECT_EQ(info, -2);
  int small = 1;
  // A work length of 1 is below the three elements needed for n = 3 columns; lwork is argument 12.
  cdormqr(zq, 1, 2, &m, &n, &n, a.data(), &lda, tau.data(), a.data(), &lda, work.data(), &small, &info);
  EXPECT_EQ(info, -12);
  cdormqr(zq, 3, 2, &m, &n, &n, a.data(), &lda, tau.data(), a.data(), &lda, work.data(), &lwork, &info);
  EXPECT_EQ(info, -1);
  int zero = 0;
  // An empty matrix is not an error: the call reports success and a work size of 1.
  cdgeqrf(zq, &zero, &n, a.data(), &lda, tau.data(), work.data(), &lwork, &info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(work[0], 1.0);
  cdpotrf(zq, 3, &n, a.data(), &lda, &info);
  EXPECT_EQ(info, -1);
  // The leading dimension passed for the factor is 1, below n = 3, and is argument 5.
  cdpotrs(zq, 1, &n, &bad, a.data(), &small, a.data(), &lda, &info);
  EXPECT_EQ(info, -5);
  // Transpose codes stop at 3, so 4 is refused as argument 2.
  cdtrtrs(zq, 1, 4, 2, &n, &n, a.data(), &lda, a.data(), &lda, &info);
  EXPECT_EQ(info, -2);
}

TEST(DenseCholesky, MatchesLapackeAcrossBlockSizes) {
  for (Backend b : {Backend::Builtin, Backend::Linked})
    for (int n : {1, 7, 64, 65, 130})
      for (int uplo : {1, 2}) {
        SCOPED_TRACE(std::string(backendName(b)) + " n=" + std::to_string(n) + " uplo=" + std::to_string(uplo));
        TestContext zq(b);
        std::mt19937 rng(n);
        const Mat g = randomVector(rng, size_t(n) * n);
        Mat gt(size_t(n) * n);
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i) gt[j + size_t(i) * n] = g[i + size_t(j) * n];
        Mat a = matmul(g, gt, n, n, n);  // G G^T + n I
        // G G^T has no negative eigenvalue, so adding n to the diagonal lifts them all to at least
        // about n. Every pivot is then positive and the comparison with the reference is well
        // conditioned.
        for (int i = 0; i < n; ++i) a[i + size_t(i) * n] += n;
        Mat ours = a, ref = a;
        int info = -1;
        cdpotrf(zq, uplo, &n, ours.data(), &n, &info);
        ASSERT_EQ(info, 0);
        ASSERT_EQ(LAPACKE_dpotrf(LAPACK_COL_MAJOR, uplo == 1 ? 'U' : 'L', n, ref.data(), n), 0);
        // Only the triangle named by uplo belongs to the factor, so the other one is left out of
        // the comparison.
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i)
            if (uplo == 1 ? i <= j : i >= j) {
              EXPECT_LE(relDiff(ours[i + size_t(j) * n], ref[i + size_t(j) * n]), 1e-11);
            }
        // Solve with the factor.
        const Mat x0 = randomVector(rng, size_t(n) * 2);
        // The right-hand side is built from the untouched a, since ours now holds the factor.
        // cdpotrs overwrites it with the solution.
        Mat rhs = matmul(a, x0, n, n, 2);
        const int nrhs = 2;
        cdpotrs(zq, uplo, &n, &nrhs, ours.data(), &n, rhs.data(), &n, &info);
        ASSERT_EQ(info, 0);
        EXPECT_LE(maxAbsDiff(rhs, x0), 1e-10);
      }
}

TEST(DenseCholesky, PivotFailures) {
  TestContext zq;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Mat a;
    int info;
    double diag;  // value left at the failing position (NaN: expect NaN)
  };
  // info is the one-based column of the first pivot that is not positive and finite. In the first
  // case the leading 4 gives a root of 2 and an off-diagonal 2 / 2 = 1, so the second pivot is -1
  // - 1 = -2, and this value stays in the matrix.
  const Case cases[] = {
      {"indefinite", {4, 2, 2, -1}, 2, -2.0},
      {"zero pivot first", {0, 1, 1, 2}, 1, 0.0},
      {"infinite pivot", {1, 0, 0, inf}, 2, inf},
      {"NaN pivot", {1, 0, 0, nan}, 2, nan},
  };
  for (const Case& c : cases)
    for (int uplo : {1, 2}) {
      SCOPED_TRACE(c.name);
      Mat a = c.a;
      int n = 2, info = 0;
      cdpotrf(zq, uplo, &n, a.data(), &n, &info);
      EXPECT_EQ(info, c.info);
      // In a 2 x 2 column-major matrix the diagonal lies at offsets 0 and 3, so info 1 and 2 map
      // to (info - 1) * 3.
      const double got = a[(c.info - 1) * 3];
      if (std::isnan(c.diag)) {
        EXPECT_TRUE(std::isnan(got));
      } else {
        EXPECT_EQ(got, c.diag);
      }
    }
  // Blocked code adds the block offset.
  int n = 100, info = 0;
  Mat a(size_t(n) * n, 0.0);
  for (int i = 0; i < n; ++i) a[i + size_t(i) * n] = i == 80 ? -1.0 : 2.0;
  cdpotrf(zq, 2, &n, a.data(), &n, &info);
  // The bad entry is at zero-based index 80, so the report must be 81 for the whole matrix and not
  // a position within a block.
  EXPECT_EQ(info, 81);
}

TEST(Linpack, LuFactorAndSolveRowMajor) {
  TestContext zq;
  // The two spare elements per row make sure that the routines step by lda and not by n.
  const int n = 6, lda = 8;  // rows of 8, matrix 6 x 6
  std::mt19937 rng(3);
  Mat a = randomVector(rng, size_t(n) * lda);
  const Mat a0 = a;
  std::vector<int> ipvt(n);
  int info = -1;
  cdgefa(zq, a.data(), lda, n, ipvt.data(), &info);
  ASSERT_EQ(info, 0);
  // One factorisation serves both jobs: 0 solves with A and 1 with its transpose, so b is built
  // from a0 by rows or by columns accordingly.
  for (int job : {0, 1}) {
    SCOPED_TRACE(job);
    const Mat x0 = randomVector(rng, n);
    Mat b(n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) b[i] += (job == 0 ? a0[i * lda + j] : a0[j * lda + i]) * x0[j];
    cdgesl(zq, a.data(), lda, n, ipvt.data(), b.data(), job);
    EXPECT_LE(maxAbsDiff(b, x0), 1e-11);
  }
  // Singular: info is the last zero pivot, the factorisation completes.
  Mat s = {1, 2, 3, 2, 4, 6, 1, 1, 1};
  std::vector<int> p(3);
  cdgefa(zq, s.data(), 3, 3, p.data(), &info);
  EXPECT_EQ(info, 3);
  EXPECT_EQ(p[2], 3);
  // n = 0: nothing is touched.
  int guard = 77;
  cdgefa(zq, s.data(), 3, 0, &guard, &info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(guard, 77);
}

TEST(Linpack, CholeskyAndTriangularSolves) {
  TestContext zq;
  // Row-major SPD matrix; R^T R = A from the upper triangle.
  const int n = 3;
  // The rows of the factor are (2, 1, 1), (0, 2, 1) and (0, 0, 2); for example the last pivot is 6
  // - 1 - 1 = 4, whose root is 2.
  Mat a = {4, 2, 2, 2, 5, 3, 2, 3, 6};
  const Mat a0 = a;
  int info = -1;
  cdpofa(zq, a.data(), n, n, &info);
  ASSERT_EQ(info, 0);
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      double s = 0;
      for (int k = 0; k <= i; ++k) s += a[k * n + i] * a[k * n + j];
      EXPECT_NEAR(s, a0[i * n + j], 1e-13);
    }
  // The second pivot is 1 - 2 * 2 = -3, so the matrix is not positive definite and info names
  // column 2.
  Mat bad = {1, 2, 2, 1};
  cdpofa(zq, bad.data(), 2, 2, &info);
  EXPECT_EQ(info, 2);
  // Triangular solves, every job, checked by residual.
  const Mat t = {2, 0.5, -1, 0.3, 3, 0.7, -0.2, 0.4, 4};
  for (int job : {0, 1, 10, 11}) {
    SCOPED_TRACE(job);
    // The units digit of job selects the upper triangle and the tens digit the transpose, so 11
    // means upper and transposed.
    const bool upper = job % 10 != 0, tr = job / 10 != 0;
    const Mat x0 = {1, -2, 0.5};
    Mat b(3, 0.0);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const int r = tr ? j : i, c = tr ? i : j;  // op(T)(i, j) = T(r, c)
        const bool in = upper ? c >= r : c <= r;
        if (in) b[i] += t[r * 3 + c] * x0[j];
      }
    cdtrsl(zq, t.data(), 3, 3, b.data(), job, &info);
    EXPECT_EQ(info, 0);
    EXPECT_LE(maxAbsDiff(b, x0), 1e-14);
  }
  // The zero at the first diagonal place must be found before b is touched, since b is then
  // expected to be unchanged.
  Mat z = {0, 1, 1, 1}, b = {5, 6};
  cdtrsl(zq, z.data(), 2, 2, b.data(), 0, &info);
  EXPECT_EQ(info, 1);
  EXPECT_EQ(b[0], 5.0);
  EXPECT_EQ(b[1], 6.0);
  // LAPACK-style triangular solve with its singularity check.
  int nn = 2, nrhs = 1;
  // The second diagonal entry is zero, so info is 2. rhs must survive this call because the next
  // solve uses it.
  Mat tz = {1, 0, 0, 0}, rhs = {1, 1};
  cdtrtrs(zq, 1, 1, 2, &nn, &nrhs, tz.data(), &nn, rhs.data(), &nn, &info);
  EXPECT_EQ(info, 2);
  // By columns this is the upper matrix with rows (2, 1) and (0, 4). The transposed solve gives 1
  // / 2 = 0.5 first, then (1 - 0.5) / 4 = 0.125.
  Mat tu = {2, 0, 1, 4};
  cdtrtrs(zq, 1, 3, 2, &nn, &nrhs, tu.data(), &nn, rhs.data(), &nn, &info);  // code 3 = transpose
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(rhs[0], 0.5, 1e-15);
  EXPECT_NEAR(rhs[1], (1 - 0.5) / 4, 1e-15);
}

TEST(Linpack, DebugCountsLapackCalls) {
  TestContext zq;
  zq->opt.debug = 1;
  Mat a = {2, 1, 1, 3};
  std::vector<int> p(2);
  int info;
  cdgefa(zq, a.data(), 2, 2, p.data(), &info);
  int n = 2;
  Mat s = {4, 1, 1, 3};
  cdpotrf(zq, 1, &n, s.data(), &n, &info);
  // With debug on, the LU and the Cholesky call are both counted in slot 9, one each.
  EXPECT_EQ(zq->kernel_prof.calls[9], 2);
}
