// The presolve record and its operation stack.
#include <gtest/gtest.h>

#include "presolve/op_stack.h"
#include "presolve/presolve.h"
#include "presolve_model_fixture.h"

using presolve_test::PresolveModel;

// Initial room min(2(n + m), 1000), growth by 1000 slots, consecutive ids.
TEST(PresolveStack, InitialRoomAndGrowth) {
  struct Case {
    int n, m, capacity;
  } cases[] = {{1, 0, 2}, {300, 300, 1000}, {200, 200, 800}};
  for (const Case& c : cases) {
    PresolveModel model(c.n, c.m);
    ASSERT_EQ(ZQ_update(model.zq), 0);
    ASSERT_EQ(model.guarded([&] {
      ZqPresolve* rec = PresolveConstruct(model.zq);
      EXPECT_EQ(rec->opStack->capacity, c.capacity) << c.n << "+" << c.m;
      EXPECT_EQ(rec->opStack->top, -1);
      EXPECT_EQ(rec->err_index, -1);
    }), 0);
  }

  // n + m = 400: the 801st push grows 800 to 1800 and says so at level 2.
  PresolveModel model(200, 200);
  ASSERT_EQ(ZQ_update(model.zq), 0);
  model.option(presolve_test::kOptPresolveDbg, 2);
  ASSERT_EQ(model.guarded([&] {
    ZqOpStack* st = PresolveConstruct(model.zq)->opStack;
    for (int k = 0; k < 800; ++k) ASSERT_EQ(PSVStackAddOperation(st, PSV_FIXED_VARS, k, nullptr), 0);
    EXPECT_FALSE(model.printed("Increasing presolve stack size"));
    int marker = 0;
    ASSERT_EQ(PSVStackAddOperation(st, PSV_FORCING_CON, 800, &marker), 0);
    EXPECT_EQ(st->capacity, 1800);
    EXPECT_TRUE(model.printed("Increasing presolve stack size from 800 to 1800\n"));
    EXPECT_EQ(st->top, 800);
    for (int k = 0; k <= st->top; ++k) EXPECT_EQ(st->items[k]->id, k);
    EXPECT_EQ(st->items[800]->type, PSV_FORCING_CON);
    EXPECT_EQ(st->items[800]->data, &marker);
  }), 0);
}

// The record built with duplicate-row detection on is released after the
// option was switched off (AddressSanitizer reports the leak otherwise),
// and a second construction replaces the first.
TEST(PresolveRecord, RedundantSubRecordReleasedAfterOptionChange) {
  PresolveModel model(2, 1);
  ASSERT_EQ(ZQ_add_con_linear_term(model.zq, 0, 0, 1.0), 0);
  model.conBounds(0, 1.0, presolve_test::kInf);
  model.option(presolve_test::kOptRedundant, 1);
  ASSERT_EQ(model.analyze(), 1);
  ASSERT_NE(model.zq->presolve, nullptr);
  EXPECT_NE(model.zq->presolve->redundantCons, nullptr);
  model.option(presolve_test::kOptRedundant, 0);
  ASSERT_EQ(model.analyze(), 1);  // destroys the first record
  EXPECT_EQ(model.zq->presolve->redundantCons, nullptr);
  model.option(presolve_test::kOptRedundant, 2);
  ASSERT_EQ(model.analyze(), 1);
  model.option(presolve_test::kOptRedundant, 0);  // released with the context
}
