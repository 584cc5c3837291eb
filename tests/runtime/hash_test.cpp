/*
 * Checks the hash code of a double and the hash key of a sparse row. The code packs a truncated
 * mantissa above a 16-bit exponent. The key is built from indices and scaled values, so
 * proportional rows can be found by equal keys.
 */
#include "runtime/hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(HashCode, MantissaAndExponentOfDoubles) {
  struct Case {
    double x;
    int32_t code;  // worked out from frexp by hand: (int)(m 2^15) << 16 | (e & 0xffff)
  };
  // The mantissa is truncated towards zero: -0.524288 * 32768 is -17179.87, which becomes -17179,
  // or 0xbce5. Codes with the top bit set need the cast, because braces reject the narrowing from
  // unsigned.
  const Case cases[] = {
      {1.0, 0x40000001},                  // 0.5 * 2^1
      {-1.0, int32_t(0xc0000001u)},       // -0.5 * 2^1
      {0.0, 0},
      {0.75, 0x60000000},                 // 0.75 * 2^0
      {3.0, 0x60000002},                  // 0.75 * 2^2
      {0.1, 0x6666fffd},                  // 0.8 * 2^-3: 26214, exponent -3
      {-2.5e-7, int32_t(0xbce5ffebu)},    // -0.524288 * 2^-21
      {1e300, 0x5f9003e5},
  };
  for (const Case& c : cases) EXPECT_EQ(ZQrealHashCode(c.x), c.code) << c.x;
  // Non-finite values get fixed codes.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ZQrealHashCode(inf), ZQrealHashCode(inf));
  EXPECT_NE(ZQrealHashCode(inf), ZQrealHashCode(-inf));
  // NaNs with different payloads must share one code.
  EXPECT_EQ(ZQrealHashCode(std::nan("")), ZQrealHashCode(std::nan("1")));
}

TEST(RowHashKey, MultiplesShareAKey) {
  const int idx[] = {1, 3};
  const double a[] = {2.0, 4.0};
  const double b[] = {1.0, 2.0};
  const double c[] = {1.0, 2.5};
  const int64_t ka = computeConstrHashKeyVal(2, idx, a);
  // Rows a and b both scale to 0.5 and 1, whereas c gives 0.4 and 1. The key exceeds 32 bits, so
  // it needs the 64-bit type.
  EXPECT_EQ(ka, 5636474506);  // independent computation of the rule
  EXPECT_EQ(computeConstrHashKeyVal(2, idx, b), ka);
  EXPECT_NE(computeConstrHashKeyVal(2, idx, c), ka);
  const int other[] = {1, 4};
  EXPECT_NE(computeConstrHashKeyVal(2, other, a), ka);
}

TEST(RowHashKey, NegativeValuesAndIndices) {
  // The largest value (0.5, not the largest magnitude) scales the row; the
  // index -1 is sign-extended.
  const int idx[] = {0, -1, 7};
  const double v[] = {-3.0, 0.5, -1.0};
  EXPECT_EQ(computeConstrHashKeyVal(3, idx, v), 3153515174);
  const int one[] = {2};
  const double neg[] = {-4.0};
  EXPECT_EQ(computeConstrHashKeyVal(1, one, neg), 2600027127);
}

TEST(RowHashKey, EmptyRowsAndZeroMaximum) {
  EXPECT_EQ(computeConstrHashKeyVal(0, nullptr, nullptr), 0);
  // A count of zero or less is returned as the key itself, and the null arrays are not read.
  EXPECT_EQ(computeConstrHashKeyVal(-3, nullptr, nullptr), -3);
  const int idx[] = {0, 1};
  const double v[] = {0.0, -2.0};
  testing::internal::CaptureStdout();
  // The largest value is 0 although the row has a nonzero entry, so it cannot serve as the
  // divisor.
  EXPECT_EQ(computeConstrHashKeyVal(2, idx, v), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : Max value in cut data is 0.\n");
}

}  // namespace
