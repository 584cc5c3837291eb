// Thread and code-path services of the linked BLAS back end.
#include <gtest/gtest.h>

#include "linalg/blas_service.h"

TEST(BlasService, ThreadCountsAndBranch) {
  const int before = zqBlasGetMaxThreads();
  ASSERT_GE(before, 1);
  zqBlasSetNumThreads(1);
  EXPECT_EQ(zqBlasGetMaxThreads(), 1);
  // The domain setter returns 1 when it takes the count and 0 when it refuses, as for domain 99 or
  // a count of 0. A count of 3 for one domain leaves the BLAS domain at the global 1.
  EXPECT_EQ(zqBlasDomainSetNumThreads(3, kZqBlasDomainPardiso), 1);
  EXPECT_EQ(zqBlasDomainGetMaxThreads(kZqBlasDomainPardiso), 3);
  EXPECT_EQ(zqBlasDomainGetMaxThreads(kZqBlasDomainBlas), 1);
  EXPECT_EQ(zqBlasDomainSetNumThreads(2, 99), 0);
  EXPECT_EQ(zqBlasDomainSetNumThreads(0, kZqBlasDomainBlas), 0);
  zqBlasSetNumThreads(before);
  zqBlasSetDynamic(0);
  EXPECT_EQ(zqBlasGetDynamic(), 0);
  const int branch = zqBlasCbwrGetAuto();
  EXPECT_GE(branch, 3);
  EXPECT_LE(branch, 12);
  EXPECT_EQ(zqBlasCbwrSet(9), 0);
  EXPECT_EQ(zqBlasCbwrGet(), 9);
  // A refused branch must leave the earlier 9 in force.
  EXPECT_EQ(zqBlasCbwrSet(42), -1);
  EXPECT_EQ(zqBlasCbwrGet(), 9);
}
