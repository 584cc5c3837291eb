// The facts that the solve hands to the option dependency checks come from
// the model record; a context without one has none.
#include <gtest/gtest.h>

#include "core/context.h"
#include "model/model.h"
#include "model/int_vars.h"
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

// Integer and binary variables, and those not integral within
// mip_integer_tol at a point.
TEST(IntVarCounts, CountsByTypeAndIntegrality) {
  ZQ_context* zq = nullptr;
  ASSERT_EQ(ZQ_new(&zq), 0);
  ZQ_set_puts_callback(zq, [](const char*, void*) { return 0; }, nullptr);
  ASSERT_EQ(ZQ_add_vars(zq, 4, nullptr), 0);
  const int types[] = {0, 1, 2, 1};
  ASSERT_EQ(ZQ_set_var_types_all(zq, types), 0);
  ASSERT_EQ(ZQ_update(zq), 0);
  EXPECT_EQ(MINLPBcountIntVars(zq), 3);
  struct Case {
    double x[4];
    double tol;
    int infeasible;
  };
  for (const Case& c : {Case{{0.5, 1.0, 0.0, 2.0}, 1e-8, 0}, Case{{0.5, 1.5, 1.0, 2.0}, 1e-8, 1},
                        Case{{0.5, 1.0 + 1e-9, 1.0 - 1e-9, 2.5}, 1e-8, 1}, Case{{0, 1.2, 0.9, 2.0}, 0.2, 0}}) {
    zq->opt.mip_integer_tol = c.tol;
    EXPECT_EQ(MINLPBcountIntInfeasVars(zq, c.x), c.infeasible) << c.x[1] << " " << c.tol;
  }
  EXPECT_EQ(ZQ_free(&zq), 0);
}
