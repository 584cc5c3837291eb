// The facts that the solve hands to the option dependency checks come from
// the model record; a context without one has none.
#include <gtest/gtest.h>

#include "core/context.h"
#include "model/model.h"
#include "model/model_facts.h"
#include "zoquel.h"

TEST(ModelFacts, ReadFromTheModelRecordOnly) {
  ZQ_context_ptr older = ZQL_new();
  ASSERT_NE(older, nullptr);
  ZqModelFacts facts{7, 7, 7};
  EXPECT_FALSE(zqModelFacts(older, &facts));
  EXPECT_EQ(facts.num_conic, 7);  // untouched
  EXPECT_FALSE(zqModelFacts(nullptr, &facts));
  ZQL_free(&older);

  ZQ_context_ptr zq = nullptr;
  ASSERT_EQ(ZQ_new(&zq), 0);
  ASSERT_TRUE(zqModelFacts(zq, &facts));
  EXPECT_EQ(facts.num_conic, 0);
  EXPECT_EQ(facts.has_exact_grad, 0);
  EXPECT_EQ(facts.uses_central_diff, 0);
  zq->model->n_conic = 3;
  zq->model->exact_grad = 1;
  zq->model->findiff_set = 2 | 1;  // forward and central differences in use
  ASSERT_TRUE(zqModelFacts(zq, &facts));
  EXPECT_EQ(facts.num_conic, 3);
  EXPECT_EQ(facts.has_exact_grad, 1);
  EXPECT_EQ(facts.uses_central_diff, 1);
  zq->model->findiff_set = 1;
  ASSERT_TRUE(zqModelFacts(zq, &facts));
  EXPECT_EQ(facts.uses_central_diff, 0);
  zq->model->n_conic = 0;  // the record owns no L2-norm constraint
  ZQ_free(&zq);
}
