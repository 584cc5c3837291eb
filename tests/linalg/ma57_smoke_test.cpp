/*
 * Factorises an unshifted Laplacian on a 4 by 4 grid, expects no negative eigenvalue and full
 * rank, and recovers the solution 1, 2, ..., 16.
 */
#include <gtest/gtest.h>

#include "ma57_harness.h"

using namespace ma57test;

TEST(Ma57Smoke, SmallLaplacian) {
  Sym s = laplacian2d(4, 4, 0.0);
  Ma57Run r;
  ASSERT_EQ(r.analyse(s), 0);
  ASSERT_EQ(r.factorise(s, s.n), 0);
  EXPECT_EQ(r.inf(24), 0);
  EXPECT_EQ(r.inf(25), s.n);
  std::vector<double> x0(size_t(s.n));
  for (int i = 0; i < s.n; ++i) x0[size_t(i)] = 1.0 + i;
  std::vector<double> b = multiply(s, x0), x = b;
  ASSERT_EQ(r.solve(x), 0);
  EXPECT_LE(scaledResidual(s, x, b), 1e-14);
}
