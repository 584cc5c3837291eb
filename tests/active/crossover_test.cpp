// The crossover after the barrier: the active-set pass that starts from the
// barrier's point and its working set.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interior/solve_models_fixture.h"

namespace {

using ip_test::SolveModel;

int count(const std::string& s, const char* text) {
  int k = 0;
  for (size_t p = s.find(text); p != std::string::npos; p = s.find(text, p + 1)) ++k;
  return k;
}

void crossoverOptions(SolveModel& m, int maxcross) {
  m.common();
  m.setInt("algorithm", 1);
  m.setInt("bar_maxcrossit", maxcross);
  m.setInt("presolve", 0);
  m.setInt("outlev", 2);
}

// min -x0 - x1, x0 + 2 x1 <= 4, 3 x0 + x1 <= 6, x >= 0.
TEST(Crossover, LpEndsAtTheVertexWithExactMultipliers) {
  SolveModel m(2, 2);
  ASSERT_EQ(ZQ_add_obj_linear_term(m.zq, 0, -1.0), 0);
  ASSERT_EQ(ZQ_add_obj_linear_term(m.zq, 1, -1.0), 0);
  const double a[2][2] = {{1, 2}, {3, 1}};
  const double up[2] = {4, 6};
  for (int c = 0; c < 2; ++c) {
    for (int j = 0; j < 2; ++j) ASSERT_EQ(ZQ_add_con_linear_term(m.zq, c, j, a[c][j]), 0);
    ASSERT_EQ(ZQ_set_con_upbnd(m.zq, c, up[c]), 0);
  }
  for (int j = 0; j < 2; ++j) ASSERT_EQ(ZQ_set_var_lobnd(m.zq, j, 0.0), 0);
  crossoverOptions(m, 3);
  ASSERT_EQ(m.solve(), 0) << m.out;
  EXPECT_EQ(count(m.out, "Starting crossover mode..."), 1) << m.out;
  EXPECT_NEAR(m.x[0], 1.6, 1e-12);
  EXPECT_NEAR(m.x[1], 1.2, 1e-12);
  EXPECT_NEAR(m.lambda[0], 0.4, 1e-12);
  EXPECT_NEAR(m.lambda[1], 0.2, 1e-12);
  EXPECT_EQ(m.lambda[2], 0.0);
  EXPECT_EQ(m.lambda[3], 0.0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ZQL_getVarStatus(m.zq, i), 0);
    EXPECT_EQ(ZQL_getConStatus(m.zq, i), 0);
  }
}

// min (x0-3)^2 + (x1-3)^2, 1 <= x0 + x1 <= 3: the upper side of the range is
// active at (1.5, 1.5) with multiplier 3.
TEST(Crossover, RangeRowEndsAtItsActiveSide) {
  SolveModel m(2, 1);
  for (int j = 0; j < 2; ++j) {
    ASSERT_EQ(ZQ_add_obj_quadratic_term(m.zq, j, j, 1.0), 0);
    ASSERT_EQ(ZQ_add_obj_linear_term(m.zq, j, -6.0), 0);
    ASSERT_EQ(ZQ_add_con_linear_term(m.zq, 0, j, 1.0), 0);
  }
  ASSERT_EQ(ZQ_add_obj_constant(m.zq, 18.0), 0);
  ASSERT_EQ(ZQ_set_con_lobnd(m.zq, 0, 1.0), 0);
  ASSERT_EQ(ZQ_set_con_upbnd(m.zq, 0, 3.0), 0);
  crossoverOptions(m, 3);
  ASSERT_EQ(m.solve(), 0) << m.out;
  EXPECT_EQ(count(m.out, "Starting crossover mode..."), 1) << m.out;
  EXPECT_EQ(count(m.out, "Crossover mode unable to improve solution"), 0) << m.out;
  EXPECT_NEAR(m.x[0], 1.5, 1e-12);
  EXPECT_NEAR(m.x[1], 1.5, 1e-12);
  EXPECT_NEAR(m.lambda[0], 3.0, 1e-6);
  EXPECT_NEAR(m.obj, 4.5, 1e-10);
}

}  // namespace
