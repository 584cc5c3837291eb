// End-to-end solves by the interior-point method with direct steps.
#include <gtest/gtest.h>

#include "interior/solve_models_fixture.h"

using namespace ip_test;

TEST(BarrierHs071, ExactHessianFindsTheOptimumAndMultipliers) {
  Hs071 m;
  ASSERT_EQ(m.solve(), 0) << m.out;
  EXPECT_NEAR(m.obj, 17.014017, 17.014017 * 1e-6);
  const double xs[4] = {1.0, 4.743000, 3.821150, 1.379408};
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.x[j], xs[j], 1e-5) << j;
  EXPECT_NEAR(m.lambda[0], -0.552294, 1e-5);
  EXPECT_NEAR(m.lambda[1], 0.161469, 1e-5);
  EXPECT_NEAR(m.lambda[2], -1.087871, 1e-5);
  EXPECT_NE(m.out.find("EXIT: Locally optimal solution found."), std::string::npos);

}
