#include "runtime/numeric.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <limits>

namespace {

const double kTol51 = std::ldexp(1.0, -51);

TEST(EqualFloats, Cases) {
  struct Case {
    const char* name;
    double a, b, tol;
    int plain, large;  // expected equalFloats, equalFloatsLarge
  };
  const double one = 1.0;
  const Case cases[] = {
      {"difference 2^-49 beyond tol", one, one + std::ldexp(1.0, -49), kTol51, 0, 0},
      {"difference 2^-51 within tol", one, one + std::ldexp(1.0, -51), kTol51, 2, 2},
      {"zero against tiny value", 0.0, 1e-300, kTol51, 0, 2},
      {"zero against 1e-17", 0.0, 1e-17, kTol51, 0, 2},
      {"two zeros", 0.0, 0.0, kTol51, 2, 2},
      {"tol below 2^-52 is raised", 1.0, 1.0 + std::ldexp(1.0, -52), 0.0, 2, 2},
      {"one-sided: within t|b| only", 1.0, 1.1, 0.0909091, 1, 1},
      {"relative for large values", 1e10, 1e10 + 1.0, 1e-9, 2, 2},
      {"absolute below one", 1e-3, 2e-3, 1e-2, 0, 2},
      {"NaN", std::nan(""), 1.0, 0.5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(equalFloats(c.a, c.b, c.tol), c.plain);
    EXPECT_EQ(equalFloatsLarge(c.a, c.b, c.tol), c.large);
  }
}

TEST(Integrality, IsNumberIntegral) {
  struct Case {
    double x, tol;
    int result, out;  // out: expected stored value (sentinel 99 when unchanged)
  };
  const Case cases[] = {
      {2.9999999, 1e-6, 1, 3},  {2.5, 1e-6, 0, 99},       {3.0000001, 1e-6, 1, 3},
      {-1.0000001, 1e-6, 1, -1}, {-0.9999999, 1e-6, 1, -1}, {7.0, 0.0, 1, 7},
      {0.4, 0.5, 1, 0},          {1e12, 1e-6, 1, INT_MAX},  {-1e12, 1e-6, 1, INT_MIN},
  };
  for (const Case& c : cases) {
    int out = 99;
    EXPECT_EQ(isNumberIntegral(&out, c.tol, c.x), c.result) << c.x;
    EXPECT_EQ(out, c.out) << c.x;
  }
  int out = 99;
  EXPECT_EQ(isNumberIntegral(&out, 1e-6, std::nan("")), 0);
  EXPECT_EQ(out, 99);
}

TEST(Integrality, RoundToIntegerTiesToEven) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(roundToInteger(2.5), 2);
  EXPECT_EQ(roundToInteger(3.5), 4);
  EXPECT_EQ(roundToInteger(-2.5), -2);
  EXPECT_EQ(roundToInteger(-2.6), -3);
  EXPECT_EQ(roundToInteger(7.49), 7);
  EXPECT_EQ(roundToInteger(1e20), INT_MAX);
  std::fesetround(FE_UPWARD);
  EXPECT_EQ(roundToInteger(2.1), 3);
  std::fesetround(FE_TONEAREST);
}

TEST(Random, LinearCongruentialSequence) {
  int s = 0;
  EXPECT_DOUBLE_EQ(genRanNum(&s), 1e-8);
  EXPECT_EQ(s, 1);
  EXPECT_DOUBLE_EQ(genRanNum(&s), 0.31415822);
  EXPECT_EQ(s, 31415822);
  // Against the rule in 64-bit arithmetic, over many steps and for seeds at
  // the top of the int range (reduced modulo 10^8 first).
  for (int seed : {0, 1, 12345, 99999999, 100000000, INT_MAX}) {
    int state = seed;
    int64_t ref = seed % 100000000;
    for (int k = 0; k < 1000; ++k) {
      ref = (31415821 * ref + 1) % 100000000;
      const double r = genRanNum(&state);
      ASSERT_EQ(state, ref) << "seed " << seed << " step " << k;
      ASSERT_GE(r, 0.0);
      ASSERT_LT(r, 1.0);
    }
  }
  int neg = -5;  // not a seed the library stores; still a valid state after one step
  genRanNum(&neg);
  EXPECT_GE(neg, 0);
  EXPECT_LT(neg, 100000000);
}

TEST(Interpolation, QuadraticStep) {
  // phi(a) = (a - 0.3)^2: phi0 0.09, slope -0.6, phi(1) = 0.49 -> minimiser 0.3.
  EXPECT_DOUBLE_EQ(quadInterpAlpha(-0.6, 0.09, 0.49, 1.0), 0.3);
  // The same parabola on a trial step of 2: minimiser 0.3 inside [0.02, 1.8].
  EXPECT_NEAR(quadInterpAlpha(-0.6, 0.09, 2.89, 2.0), 0.3, 1e-15);
  // Minimiser 0.95 beyond 0.9 alpha, and 0.005 below 0.01 alpha: halved.
  EXPECT_DOUBLE_EQ(quadInterpAlpha(-1.9, 0.9025, 0.0025, 1.0), 0.5);
  EXPECT_DOUBLE_EQ(quadInterpAlpha(-0.01, 0.0, 1.0 - 0.01, 1.0), 0.5);
  // Negative and zero curvature.
  EXPECT_DOUBLE_EQ(quadInterpAlpha(-1.0, 0.0, -2.0, 1.0), 0.5);
  EXPECT_DOUBLE_EQ(quadInterpAlpha(-1.0, 0.0, -3.0, 3.0), 1.5);
  // Positive slope: the minimiser is negative.
  EXPECT_DOUBLE_EQ(quadInterpAlpha(1.0, 0.0, 2.0, 1.0), 0.5);
}

TEST(Interpolation, CubicStep) {
  // phi(a) = 1 - 0.75 a + a^3 through a0 = 0.7, a1 = 1: minimiser 0.5.
  auto cubic = [](double a) { return 1.0 - 0.75 * a + a * a * a; };
  EXPECT_NEAR(cubicInterpAlpha(-0.75, 1.0, cubic(1.0), 1.0, cubic(0.7), 0.7), 0.5, 1e-12);
  // Scaled: trial step 2, minimiser 0.5 still inside [0.02, 1.8].
  EXPECT_NEAR(cubicInterpAlpha(-0.75, 1.0, cubic(2.0), 2.0, cubic(0.7), 0.7), 0.5, 1e-12);
  // Positive slope with A = 1, B = 0: negative discriminant.
  auto rising = [](double a) { return 1.0 + 0.75 * a + a * a * a; };
  EXPECT_DOUBLE_EQ(cubicInterpAlpha(0.75, 1.0, rising(1.0), 1.0, rising(0.7), 0.7), 0.5);
  // D = 0 (equal trial steps, or a zero step).
  EXPECT_DOUBLE_EQ(cubicInterpAlpha(-1.0, 1.0, 0.5, 1.0, 0.5, 1.0), 0.5);
  EXPECT_DOUBLE_EQ(cubicInterpAlpha(-1.0, 1.0, 0.5, 1.0, 1.0, 0.0), 0.5);
  // A = 0 exactly: phi(a) = 1 - 0.5 a + a^2 gives the quadratic's minimiser 0.25.
  EXPECT_DOUBLE_EQ(cubicInterpAlpha(-0.5, 1.0, 1.5, 1.0, 1.0, 0.5), 0.25);
  // A minimiser outside [0.01, 0.9] alpha1 is replaced by the half step.
  auto late = [](double a) { return 1.0 - 3.0 * 0.95 * 0.95 * a + a * a * a; };
  EXPECT_DOUBLE_EQ(cubicInterpAlpha(-3.0 * 0.95 * 0.95, 1.0, late(1.0), 1.0, late(0.5), 0.5), 0.5);
}

}  // namespace
