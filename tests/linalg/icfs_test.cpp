// Incomplete Cholesky with limited memory: exact factors where no entry is
// dropped, the shift search, memory limits, the solves, and NaN input.
#include <cmath>
#include <limits>
#include <vector>

#include "linalg/icfs.h"
#include "linalg/linalg_test_util.h"

namespace {

// A symmetric matrix (dense, column-major) in the one-based storage of the
// factorisation, with room for p fill-ins per column.
struct Icfs {
  int n, p;
  // a, arow and acol hold the strict lower triangle by columns; the diagonal is kept apart in
  // adiag. The factor uses the same layout in l, lrow, lcol and ldiag.
  std::vector<double> a, adiag, l, ldiag, wa1, wa2;
  std::vector<int64_t> acol, lcol;
  std::vector<int> arow, lrow, iwa;
  double alpha = 0.0;

  Icfs(const std::vector<double>& dense, int n_, int p_) : n(n_), p(p_) {
    // Column j occupies the one-based positions acol[j] to acol[j + 1] - 1, so the first pointer
    // is 1 and an empty column has two equal pointers.
    acol.push_back(1);
    for (int j = 0; j < n; ++j) {
      adiag.push_back(dense[j + size_t(j) * n]);
      for (int i = j + 1; i < n; ++i)
        if (dense[i + size_t(j) * n] != 0.0 || std::isnan(dense[i + size_t(j) * n])) {
          a.push_back(dense[i + size_t(j) * n]);
          arow.push_back(i + 1);
        }
      acol.push_back(int64_t(a.size()) + 1);
    }
    // Each column may keep p entries more than it has in A. The extra 1 keeps the arrays non-empty
    // for a diagonal matrix with p = 0; n = 3 and p = 2 without off-diagonal entries give 7.
    const size_t room = a.size() + size_t(n) * p + 1;
    l.assign(room, 0.0);
    lrow.assign(room, 0);
    ldiag.assign(n, 0.0);
    lcol.assign(n + 1, 0);
    iwa.assign(3 * size_t(n), 0);
    wa1.assign(n, 0.0);
    wa2.assign(n, 0.0);
  }
  void factor(double alphaIn = 0.0) {
    // alpha goes in as the starting shift and comes back as the shift the factorisation ended
    // with, so the tests read it after the call.
    alpha = alphaIn;
    const int64_t nnz = int64_t(a.size());
    dicfs_(&n, &nnz, a.data(), adiag.data(), acol.data(), arow.data(), l.data(), ldiag.data(), lcol.data(),
           lrow.data(), &p, &alpha, iwa.data(), wa1.data(), wa2.data());
  }
  // Dense L (column-major, lower).
  std::vector<double> denseL() const {
    std::vector<double> L(size_t(n) * n, 0.0);
    for (int j = 0; j < n; ++j) {
      L[j + size_t(j) * n] = ldiag[j];
      // Both the positions k and the row numbers are one-based, hence the two subtractions of 1.
      for (int64_t k = lcol[j]; k < lcol[j + 1]; ++k) L[(lrow[k - 1] - 1) + size_t(j) * n] = l[k - 1];
    }
    return L;
  }
  std::vector<double> llt() const {
    const auto L = denseL();
    std::vector<double> m(size_t(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) m[i + size_t(j) * n] += L[i + size_t(k) * n] * L[j + size_t(k) * n];
    return m;
  }
};

std::vector<double> columnNorms(const std::vector<double>& a, int n) {
  std::vector<double> c(n, 0.0);
  for (int j = 0; j < n; ++j) {
    // The sum runs over the whole column, so the input must hold both triangles.
    for (int i = 0; i < n; ++i) c[j] += a[i + size_t(j) * n] * a[i + size_t(j) * n];
    c[j] = std::sqrt(c[j]);
  }
  return c;
}

// Random SPD matrix with a given fraction of structural zeros.
std::vector<double> randomSpd(unsigned seed, int n) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> a(size_t(n) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = j + 1; i < n; ++i)
      if ((i + j + seed) % 3 == 0) a[i + size_t(j) * n] = a[j + size_t(i) * n] = u(rng);
  // Each row has at most n - 1 off-diagonal entries of size at most 1, so a diagonal of n makes
  // the matrix strictly diagonally dominant and therefore positive definite.
  for (int i = 0; i < n; ++i) a[i + size_t(i) * n] = n;
  return a;
}

}  // namespace

TEST(Icfs, CompleteFactorWhenMemoryAllowsEveryFill) {
  const int n = 8;
  const auto a = randomSpd(3, n);
  // With p = n no column can run out of room, so the factor is exact and L L^T must reproduce A
  // without a shift.
  Icfs f(a, n, n);
  f.factor();
  EXPECT_EQ(f.alpha, 0.0);
  expectNear(f.llt(), a, 1e-12);
  // The two triangular solves apply (L L^T)^{-1}.
  std::mt19937 rng(1);
  const auto x0 = randomVector(rng, n);
  std::vector<double> r(n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) r[i] += a[i + size_t(j) * n] * x0[j];
  // Task 1 solves with L and task 2 with L^T, so they must run in this order to undo A = L L^T.
  // Another code, here 3, leaves r unchanged.
  const int one = 1, two = 2, other = 3;
  auto keep = r;
  dstrsol_(&f.n, f.l.data(), f.ldiag.data(), f.lcol.data(), f.lrow.data(), r.data(), &other);
  EXPECT_EQ(r, keep);
  dstrsol_(&f.n, f.l.data(), f.ldiag.data(), f.lcol.data(), f.lrow.data(), r.data(), &one);
  dstrsol_(&f.n, f.l.data(), f.ldiag.data(), f.lcol.data(), f.lrow.data(), r.data(), &two);
  expectNear(r, x0, 1e-12);
}

TEST(Icfs, DiagonalMatrixFactorsWithoutShift) {
  const std::vector<double> a = {4, 0, 0, 0, 9, 0, 0, 0, 0.25};
  Icfs f(a, 3, 2);
  f.factor();
  EXPECT_EQ(f.alpha, 0.0);
  EXPECT_NEAR(f.ldiag[0], 2.0, 1e-15);
  EXPECT_NEAR(f.ldiag[1], 3.0, 1e-15);
  EXPECT_NEAR(f.ldiag[2], 0.5, 1e-15);
}

TEST(Icfs, ShiftSearch) {
  // A zero diagonal entry and nothing else: the lower bound is reduced twice.
  const std::vector<double> z = {1, 0, 0, 0};
  Icfs fz(z, 2, 1);
  fz.factor();
  // 1e-3 / 512 / 512 is about 3.8e-9.
  EXPECT_DOUBLE_EQ(fz.alpha, 1e-3 / 512 / 512);
  // An indefinite matrix: the shift doubles until the factorisation exists,
  // and then L L^T = A + alpha diag(column norms).
  const std::vector<double> ind = {1, 2, 0, 2, 1, 1, 0, 1, -0.5};
  Icfs fi(ind, 3, 3);
  fi.factor();
  EXPECT_GT(fi.alpha, 0.0);
  // The norms come from the unshifted matrix: sqrt(5), sqrt(6) and sqrt(1.25) for the three
  // columns. p = 3 rules out dropped entries, which would spoil the equality.
  auto want = ind;
  const auto norms = columnNorms(ind, 3);
  for (int i = 0; i < 3; ++i) want[i + size_t(i) * 3] += fi.alpha * norms[i];
  expectNear(fi.llt(), want, 1e-12);
}

TEST(Icfs, MemoryLimitKeepsLargestEntries) {
  // Arrow matrix: column 0 full; eliminating it fills every other column.
  const int n = 6;
  std::vector<double> a(size_t(n) * n, 0.0);
  for (int i = 0; i < n; ++i) a[i + size_t(i) * n] = 10 + i;
  // Row 0 has off-diagonal entries 1.1 to 1.5, which sum to 6.5 and stay below its diagonal of 10.
  // The matrix is diagonally dominant, so no shift is expected for any p.
  for (int i = 1; i < n; ++i) a[i] = a[size_t(i) * n] = 1.0 + 0.1 * i;
  for (int p : {0, 1, 2}) {
    SCOPED_TRACE(p);
    Icfs f(a, n, p);
    f.factor();
    EXPECT_EQ(f.alpha, 0.0);
    for (int j = 0; j < n; ++j) {
      const int64_t kept = f.lcol[j + 1] - f.lcol[j];
      const int64_t own = f.acol[j + 1] - f.acol[j];
      // A column keeps its own count plus p, capped by the rows below the diagonal. With p = 2,
      // column 0 has 5 + 2 capped to 5, column 2 has 0 + 2 = 2, and column 4 has 2 capped to 1.
      EXPECT_EQ(kept, std::min<int64_t>(own + p, n - 1 - j));
      // Row numbers must rise strictly within a column. The loop starts at the second entry, so
      // columns with fewer than two entries pass without a comparison.
      for (int64_t k = f.lcol[j] + 1; k < f.lcol[j + 1]; ++k) EXPECT_LT(f.lrow[k - 2], f.lrow[k - 1]);
    }
  }
}

TEST(Icfs, NonFiniteInputTerminates) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, -inf}) {
    for (bool onDiagonal : {true, false}) {
      std::vector<double> a = {4, 1, 0, 1, 4, 1, 0, 1, 4};
      if (onDiagonal) {
        a[4] = bad;
      } else {
        // Both mirrored entries are set to keep the dense matrix symmetric, although the
        // constructor reads only the lower one.
        a[1] = a[3] = bad;
      }
      Icfs f(a, 3, 2);
      f.factor();
      EXPECT_TRUE(std::isinf(f.alpha));
      // L = I: the solves leave r as it is.
      std::vector<double> r = {1, 2, 3};
      const int one = 1, two = 2;
      dstrsol_(&f.n, f.l.data(), f.ldiag.data(), f.lcol.data(), f.lrow.data(), r.data(), &one);
      dstrsol_(&f.n, f.l.data(), f.ldiag.data(), f.lcol.data(), f.lrow.data(), r.data(), &two);
      EXPECT_EQ(r, (std::vector<double>{1, 2, 3}));
    }
  }
  // An overflowing elimination also ends (non-finite pivots count as failures).
  const std::vector<double> huge = {1e-300, 1e300, 1e300, 1e-300};
  Icfs h(huge, 2, 1);
  h.factor();
  // The square of 1e300 is beyond the double range. The test asks only that the call returns with
  // a shift that is not NaN; an infinite one is accepted.
  EXPECT_FALSE(std::isnan(h.alpha));
}

TEST(Icfs, SelectionAndSorts) {
  const std::vector<double> x = {5, -1, 3, std::numeric_limits<double>::quiet_NaN(), -4, 2, 0};
  for (int k = 1; k <= 7; ++k) {
    std::vector<int> keys = {1, 2, 3, 4, 5, 6, 7};
    const int n = 7;
    // dsel2_ permutes the one-based keys until position k refers to the k-th smallest magnitude in
    // x, with smaller ones before it and larger ones after. For k = 3 the magnitude is 2, so
    // keys[2] becomes 6.
    dsel2_(&n, x.data(), keys.data(), &k);
    // NaN is mapped to 1e300, far above the largest real magnitude of 5, so it has to rank last.
    auto mag = [&](int pos) { double v = x[keys[pos - 1] - 1]; return std::isnan(v) ? 1e300 : std::fabs(v); };
    for (int i = 1; i <= 7; ++i) {
      if (i < k) {
        EXPECT_LE(mag(i), mag(k));
      }
      if (i > k) {
        EXPECT_GE(mag(i), mag(k));
      }
    }
  }
  std::vector<int> keys = {3, 1, 2};
  const int n = 3, big = 4;
  dsel2_(&n, x.data(), keys.data(), &big);
  // k = 4 is past the end of three keys, and the call must then leave their order alone.
  EXPECT_EQ(keys, (std::vector<int>{3, 1, 2}));
  std::vector<int> s1 = {9, 3, 7, 1, 3}, s2(40);
  const int five = 5, forty = 40;
  insort_(&five, s1.data());
  EXPECT_EQ(s1, (std::vector<int>{1, 3, 3, 7, 9}));
  // 17 and 40 have no common factor, so the values are a permutation of 0 to 39 and the sorted
  // array must equal its own index.
  for (int i = 0; i < 40; ++i) s2[i] = (i * 17) % 40;
  ihsort_(&forty, s2.data());
  for (int i = 0; i < 40; ++i) EXPECT_EQ(s2[i], i);
}
