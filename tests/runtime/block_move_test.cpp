#include "runtime/block_move.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

TEST(BlockExchange, MatchesRotateForEveryBlockSplit) {
  // Every split of every length up to 13, placed at an offset inside a
  // larger array whose other items must stay.
  for (int n = 1; n <= 13; ++n) {
    for (int k = 0; k <= n; ++k) {
      const int first = 3;
      std::vector<int> iv(n + 6);
      std::iota(iv.begin(), iv.end(), 100);
      std::vector<double> dv(iv.begin(), iv.end());
      std::vector<int> ref = iv;
      if (k > 0 && k < n) std::rotate(ref.begin() + first, ref.begin() + first + k, ref.begin() + first + n);
      // Block positions relative to a = 0: [0, k - 1] and [k, n - 1].
      block_int_exchange_juggling_Bentley(iv.data(), 0, k - 1, n - 1, first);
      block_dbl_exchange_juggling_Bentley(dv.data(), 0, k - 1, n - 1, first);
      EXPECT_EQ(iv, ref) << "n=" << n << " k=" << k;
      EXPECT_EQ(dv, std::vector<double>(ref.begin(), ref.end())) << "n=" << n << " k=" << k;
    }
  }
}

TEST(BlockExchange, BlocksGivenByAbsolutePositions) {
  // Blocks [2, 3] and [4, 6] of the array, rotated in place at position 2.
  std::vector<int> v = {0, 1, 2, 3, 4, 5, 6, 7};
  block_int_exchange_juggling_Bentley(v.data(), 2, 3, 6, 2);
  EXPECT_EQ(v, (std::vector<int>{0, 1, 4, 5, 6, 2, 3, 7}));
  // An empty first block (b < a) or an empty second block (b == c).
  block_int_exchange_juggling_Bentley(v.data(), 2, 1, 6, 2);
  block_int_exchange_juggling_Bentley(v.data(), 2, 6, 6, 2);
  EXPECT_EQ(v, (std::vector<int>{0, 1, 4, 5, 6, 2, 3, 7}));
}

TEST(DecrementIndices, OnlyAboveThresholdInsideTheInterval) {
  std::vector<int> idx = {5, 1, 6, 3, 9, 4, 8};
  decrementIndicesInterval(1, 6, 3, idx.data());
  EXPECT_EQ(idx, (std::vector<int>{5, 1, 5, 3, 8, 3, 8}));
  decrementIndicesInterval(4, 4, 0, idx.data());
  EXPECT_EQ(idx, (std::vector<int>{5, 1, 5, 3, 8, 3, 8}));
}

TEST(MoveBunch, BackAndForward) {
  std::vector<double> v = {0, 1, 2, 3, 4, 5};
  moveBunchCoefsByOneBack(1, 4, v.data());  // item 4 to position 1
  EXPECT_EQ(v, (std::vector<double>{0, 4, 1, 2, 3, 5}));
  moveBunchCoefsByOneForw(2, 5, v.data());  // item at 1 to position 4
  EXPECT_EQ(v, (std::vector<double>{0, 1, 2, 3, 4, 5}));
  moveBunchCoefsByOneBack(3, 3, v.data());
  moveBunchCoefsByOneForw(3, 2, v.data());
  EXPECT_EQ(v, (std::vector<double>{0, 1, 2, 3, 4, 5}));
  moveBunchCoefsByOneForw(1, 2, v.data());  // swap of neighbours 0 and 1
  EXPECT_EQ(v, (std::vector<double>{1, 0, 2, 3, 4, 5}));
}

}  // namespace
