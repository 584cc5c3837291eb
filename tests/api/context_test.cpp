/*
 * Checks a context's creation and release, then runs the check compiled as C.
 */
#include <gtest/gtest.h>

#include "zoquel.h"

extern "C" int zq_header_compiles_as_c(void);

TEST(Context, NewAndFree) {
  ZQ_context_ptr zq = ZQL_new();
  ASSERT_NE(zq, nullptr);
  EXPECT_EQ(ZQL_free(&zq), 0);
  EXPECT_EQ(zq, nullptr);
}

TEST(Context, HeaderIsValidC) { EXPECT_EQ(zq_header_compiles_as_c(), 1); }
