// Transform and untransform maps and the postsolve, on hand-computed cases.
#include <gtest/gtest.h>

#include <vector>

#include "presolve/maps.h"
#include "presolve/postsolve.h"
#include "presolve/presolve.h"
#include "presolve_model_fixture.h"

using presolve_test::kInf;
using presolve_test::kOptPresolveDbg;
using presolve_test::kOptScale;
using presolve_test::PresolveModel;

namespace {

// x0 in [2, 2], x1, x2 free; c0: x0 + x1 + x2 in [1, 3] (split in two rows);
// objective 3 x0 + x1 + 2 x2.
void rangeModel(PresolveModel& model) {
  ZQ_context* zq = model.zq;
  model.bounds(0, 2.0, 2.0);
  for (int j = 0; j < 3; ++j) ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, j, 1.0), 0);
  model.conBounds(0, 1.0, 3.0);
  ASSERT_EQ(ZQ_add_obj_linear_term(zq, 0, 3.0), 0);
  ASSERT_EQ(ZQ_add_obj_linear_term(zq, 1, 1.0), 0);
  ASSERT_EQ(ZQ_add_obj_linear_term(zq, 2, 2.0), 0);
}

}  // namespace

// Host values go to the presolved arrays (sign change, scaling, twin row)
// and back unchanged.
TEST(PresolveMaps, RoundTripWithScalingAndMaximisation) {
  for (int goal : {0, 1}) {
    PresolveModel model(3, 1);
    ZQ_context* zq = model.zq;
    rangeModel(model);
    ASSERT_EQ(ZQ_set_obj_goal(zq, goal), 0);
    model.option(kOptScale, 1);
    ASSERT_EQ(model.analyze(), 1);
    ASSERT_EQ(zq->pre_n, 2);
    ASSERT_EQ(zq->pre_m, 2);
    ASSERT_NE(zq->scale_factors, nullptr);
    zq->scale_factors[0] = 4.0;  // row, twin and objective factors
    zq->scale_factors[1] = 0.5;
    zq->scale_factors[2] = 2.0;
    zq->scaling_done = 1;  // these factors stand; the bounds stay as they are
    zq->obj_value = 7.0;
    zq->con_values[0] = 2.5;
    const double x[] = {2.0, -1.0, 1.5};
    const double lambda[] = {0.25, 9.0, -3.0, 4.0};  // c0, then the bounds
    std::copy(x, x + 3, zq->app_x);
    std::copy(lambda, lambda + 4, zq->lambda);
    zq->request_code = 2;
    const double sign = goal == 1 ? -1.0 : 1.0;
    ASSERT_EQ(model.guarded([&] { presolveTransform(zq, zq->presolve); }), 0);
    EXPECT_DOUBLE_EQ(zq->pre_obj, sign * 14.0);
    EXPECT_DOUBLE_EQ(zq->pre_obj_grad[0], sign * 2.0);  // x1's coefficient 1, times 2
    EXPECT_DOUBLE_EQ(zq->pre_c[0], 10.0);              // 2.5 * 4
    EXPECT_DOUBLE_EQ(zq->pre_c[1], 1.25);              // the twin row: 2.5 * 0.5
    // The range's multiplier 0.25 belongs to its upper side (the twin)
    // when minimising, to its lower side when maximising.
    EXPECT_DOUBLE_EQ(zq->pre_lambda[0], goal == 1 ? sign * 0.25 * 2.0 / 4.0 : 0.0);
    EXPECT_DOUBLE_EQ(zq->pre_lambda[1], goal == 1 ? 0.0 : 0.25 * 2.0 / 0.5);
    EXPECT_DOUBLE_EQ(zq->pre_lambda[2], sign * -3.0 * 2.0);  // x1's bound multiplier
    EXPECT_DOUBLE_EQ(zq->pre_jac[0], 4.0);
    EXPECT_DOUBLE_EQ(zq->pre_jac[2], 0.5);
    EXPECT_DOUBLE_EQ(presolveObjPreToApp(zq, zq->pre_obj), 7.0);
    EXPECT_DOUBLE_EQ(presolveObjAppToPre(zq, 7.0), zq->pre_obj);

    // The algorithm's multipliers of the row and its twin: the host sees the sum.
    zq->pre_lambda[0] = sign * 0.25 * 2.0 / 4.0;  // scaled form of 0.25
    zq->pre_lambda[1] = sign * 0.5 * 2.0 / 0.5;   // scaled form of 0.5
    std::fill(zq->app_x, zq->app_x + 3, 0.0);
    ASSERT_EQ(model.guarded([&] { presolveUntransform(zq, zq->presolve); }), 0);
    EXPECT_DOUBLE_EQ(zq->app_x[0], 2.0);  // the fixed variable reads its value
    EXPECT_DOUBLE_EQ(zq->app_x[1], -1.0);
    EXPECT_DOUBLE_EQ(zq->app_x[2], 1.5);
    EXPECT_DOUBLE_EQ(zq->lambda[0], 0.75);
    EXPECT_DOUBLE_EQ(zq->lambda[1], 0.0);  // bound multiplier of the fixed variable
    EXPECT_DOUBLE_EQ(zq->lambda[2], -3.0);
    EXPECT_DOUBLE_EQ(zq->lambda[3], 4.0);

    std::vector<double> c(2);
    const double hostC[] = {2.5};
    presolveCAppToPre(zq, hostC, c.data());
    EXPECT_DOUBLE_EQ(c[0], 10.0);
    EXPECT_DOUBLE_EQ(c[1], 1.25);
    double back[] = {0.0};
    presolveCPreToApp(zq, c.data(), back);
    EXPECT_DOUBLE_EQ(back[0], 2.5);
  }
}

// The postsolve gives the fixed variable its bound multiplier
// -(c + sum a_i lambda_i) and leaves the removal flags as they were.
TEST(PresolvePostsolve, FixedVariableMultiplierAndFlags) {
  PresolveModel model(3, 1);
  ZQ_context* zq = model.zq;
  rangeModel(model);
  model.option(kOptPresolveDbg, 2);
  ASSERT_EQ(model.analyze(), 1);
  std::vector<int> removedBefore(zq->var_removed, zq->var_removed + 3);
  ASSERT_EQ(removedBefore, (std::vector<int>{1, 0, 0}));
  zq->lambda[0] = 0.5;
  model.take();
  ASSERT_EQ(model.guarded([&] { presolvePostProcess(zq, zq->presolve); }), 0);
  EXPECT_DOUBLE_EQ(zq->lambda[1 + 0], -(3.0 + 1.0 * 0.5));
  EXPECT_EQ(std::vector<int>(zq->var_removed, zq->var_removed + 3), removedBefore);
  const std::string text = model.take();
  EXPECT_NE(text.find("Enter Presolve Post-Process phase...\n"), std::string::npos);
  EXPECT_NE(text.find("  PSV ID=0: type=1; type_index=0\n"), std::string::npos);
  EXPECT_NE(text.find("  ->pFixed: x0, val=2.000000e+00, removed=1\n"), std::string::npos);
  EXPECT_NE(text.find("->AFTER POST-SOLVE UPDATES: dualFeas="), std::string::npos);
  EXPECT_EQ(zq->presolve->opStack->top, -1);

  // A second postsolve pops nothing and prints no AFTER line.
  ASSERT_EQ(model.guarded([&] { presolvePostProcess(zq, zq->presolve); }), 0);
  EXPECT_EQ(model.take().find("AFTER"), std::string::npos);
}

// A removed variable with a quadratic objective reads the host gradient at
// the end, plus what the reductions before its removal folded into its
// objective (the rows they took along are not in its stored column).
TEST(PresolvePostsolve, StoredColumnOfANonlinearObjectiveVariable) {
  PresolveModel model(3, 1);
  ZQ_context* zq = model.zq;
  model.bounds(0, 0.0, 5.0);
  for (int j = 0; j < 3; ++j) {
    ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, j, 1.0), 0);
    ASSERT_EQ(ZQ_add_obj_quadratic_term(zq, j, j, 1.0), 0);
  }
  model.conBounds(0, 1.0, kInf);
  ASSERT_EQ(model.analyze(), 1);
  ASSERT_EQ(zq->var_removed[0], 0);
  ASSERT_EQ(zq->con_removed[0], 0);
  ASSERT_EQ(model.guarded([&] {
    ZqPresolve* rec = zq->presolve;
    int64_t at = rec->postsolveStorage->length;
    rec->objGrad[0] += 1.5;  // a fold by an earlier reduction
    postSolveStoreCol(zq, rec, 0);  // as its removal would
    zq->obj_grad[0] = 4.0;
    const double lambda[4] = {0.0, 0.0, 0.0, 0.0};
    EXPECT_DOUBLE_EQ(postsolveGetStoredColGradLag(zq, rec, 0, &at, lambda), 4.0 + 1.5);
    EXPECT_EQ(at, rec->postsolveStorage->length);
  }), 0);
}

// Bound codes from the presolved bounds.
TEST(PresolveMaps, BoundInfo) {
  PresolveModel model(4);
  model.bounds(0, 1.0, 1.0);
  model.bounds(1, 0.0, kInf);
  model.bounds(2, -kInf, 3.0);
  model.option(presolve_test::kOptPresolve, 0);
  ASSERT_EQ(model.analyze(), 1);
  ZQ_context* zq = model.zq;
  EXPECT_EQ(std::vector<int>(zq->varBndType, zq->varBndType + 4), (std::vector<int>{4, 1, 2, 0}));
  EXPECT_EQ(zq->pclass.pre_num_fixed, 1);
  EXPECT_EQ(zq->pclass.pre_num_finite_bnds, 2);
  EXPECT_EQ(zq->pre_num_free, 1);
  zq->pre_xUpBnds[1] = 5.0;
  presolveSetBndInfo(zq);
  EXPECT_EQ(zq->varBndType[1], 3);
  EXPECT_EQ(zq->pclass.pre_num_finite_bnds, 3);
  EXPECT_EQ(presolveRepairAppXC(zq, zq->presolve, 0, 0, 0, 0.1), 0);
}
