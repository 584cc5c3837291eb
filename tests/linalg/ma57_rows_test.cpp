// Row operations of the front elimination: every length (the vector loops
// and their remainders), in place and out of place, against the plain
// arithmetic; exact equality, since both variants do the same operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "linalg/ma57_rows.h"

namespace {

std::vector<double> values(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  std::vector<double> v(size_t(n) + 1);
  for (double& x : v) x = u(rng);
  return v;
}

const int kLengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 64, 101};

}  // namespace

TEST(Ma57Rows, UpdatesAndScalingsMatchThePlainArithmetic) {
  for (int n : kLengths) {
    SCOPED_TRACE(n);
    const std::vector<double> x1 = values(n, 1), x2 = values(n, 2), y0 = values(n, 3);
    const double l1 = 0.37, l2 = -1.9, e11 = 0.5, e12 = -0.25, e22 = 3.0;
    std::vector<double> y = y0, z = y0;
    ma57RowAxpy(y.data(), x1.data(), l1, n);
    ma57RowAxpy2(z.data(), x1.data(), x2.data(), l1, l2, n);
    std::vector<double> s(y0.size(), 7.0), s1(y0.size(), 7.0), s2(y0.size(), 7.0);
    ma57RowScale(s.data(), x1.data(), e11, n);
    ma57RowScale2(s1.data(), s2.data(), x1.data(), x2.data(), e11, e12, e22, n);
    std::vector<double> p = x1, p1 = x1, p2 = x2;
    ma57RowScaleInPlace(p.data(), e11, n);
    ma57RowScale2(p1.data(), p2.data(), p1.data(), p2.data(), e11, e12, e22, n);
    for (int t = 0; t < n; ++t) {
      EXPECT_EQ(y[t], y0[t] - l1 * x1[t]);
      EXPECT_EQ(z[t], y0[t] - (l1 * x1[t] + l2 * x2[t]));
      EXPECT_EQ(s[t], -(x1[t] * e11));
      EXPECT_EQ(s1[t], -(x1[t] * e11 + x2[t] * e12));
      EXPECT_EQ(s2[t], -(x1[t] * e12 + x2[t] * e22));
      EXPECT_EQ(p[t], s[t]);
      EXPECT_EQ(p1[t], s1[t]);
      EXPECT_EQ(p2[t], s2[t]);
    }
    // Nothing beyond the length is written.
    EXPECT_EQ(y[n], y0[n]);
    EXPECT_EQ(z[n], y0[n]);
    EXPECT_EQ(s[n], 7.0);
    EXPECT_EQ(s1[n], 7.0);
    EXPECT_EQ(s2[n], 7.0);
    EXPECT_EQ(p[n], x1[n]);
  }
}

TEST(Ma57Rows, LargestModulusAndZeroCount) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int n : kLengths) {
    SCOPED_TRACE(n);
    std::vector<double> x = values(n, 4);
    double m = 0.0;
    for (int t = 0; t < n; ++t) m = std::max(m, std::fabs(x[t]));
    EXPECT_EQ(ma57MaxAbs(x.data(), n), m);
    if (n == 0) continue;
    // The largest modulus in each position, negative; a NaN anywhere is
    // passed over.
    for (int at = 0; at < n; ++at) {
      std::vector<double> v = x;
      v[at] = -9.5;
      EXPECT_EQ(ma57MaxAbs(v.data(), n), 9.5) << at;
      v[(at + 1) % n] = nan;
      EXPECT_EQ(ma57MaxAbs(v.data(), n), n == 1 ? 0.0 : 9.5) << at;
    }
    // Zeros (either sign) counted, every value copied.
    for (int t = 0; t < n; t += 3) x[t] = t % 2 ? -0.0 : 0.0;
    std::vector<double> y(x.size(), 5.0);
    const int64_t zeros = ma57CopyCountZeros(y.data(), x.data(), n);
    EXPECT_EQ(zeros, (n + 2) / 3);
    for (int t = 0; t < n; ++t) EXPECT_EQ(y[t], x[t]);
    EXPECT_EQ(y[n], 5.0);
  }
  EXPECT_EQ(ma57MaxAbs(nullptr, -1), 0.0);
}
