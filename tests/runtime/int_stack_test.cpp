/*
 * Checks an integer stack of fixed capacity at its limits: empty, full, zero capacity and null.
 * Push returns 0 on success, -1 when full and -2 for a null stack. Pop returns the value itself or
 * one of the same negative codes, so the tests store positive numbers to keep the two apart.
 */
#include "runtime/int_stack.h"

#include <gtest/gtest.h>

#include "core/context.h"
#include "zoquel.h"

namespace {

struct StackTest : ::testing::Test {
  void TearDown() override { ZQL_free(&zq); }
  ZQ_context_ptr zq = ZQL_new();
};

TEST_F(StackTest, CapacityTwo) {
  ZqIntStack* s = StackConstruct(zq, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(StackGetSize(s), 0);
  EXPECT_EQ(StackPop(s), -1);  // empty
  EXPECT_EQ(StackPush(11, s), 0);
  EXPECT_EQ(StackPush(22, s), 0);
  EXPECT_EQ(StackPush(33, s), -1);  // full
  EXPECT_EQ(StackGetSize(s), 2);
  EXPECT_EQ(StackPop(s), 22);
  EXPECT_EQ(StackPop(s), 11);
  EXPECT_EQ(StackPop(s), -1);
  EXPECT_EQ(StackGetSize(s), 0);
  EXPECT_EQ(StackPush(44, s), 0);  // usable again after emptying
  EXPECT_EQ(StackPop(s), 44);
  StackDestruct(s);
}

TEST_F(StackTest, ZeroCapacityAndNull) {
  ZqIntStack* s = StackConstruct(zq, 0);
  EXPECT_EQ(StackPush(1, s), -1);
  EXPECT_EQ(StackGetSize(s), 0);
  StackDestruct(s);
  EXPECT_EQ(StackPush(1, nullptr), -2);
  EXPECT_EQ(StackPop(nullptr), -2);
  EXPECT_EQ(StackGetSize(nullptr), 0);
  StackDestruct(nullptr);
}

}  // namespace
