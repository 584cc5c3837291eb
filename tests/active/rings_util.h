// min x0 over two incompatible rings, x0^2 + x1^2 <= 1 and x0^2 + x1^2 >= 4:
// a model that every method ends at an infeasible point.
#pragma once

#include <gtest/gtest.h>

#include "interior/solve_models_fixture.h"

namespace active_test {

struct Rings : ip_test::SolveModel {
  Rings() : SolveModel(2, 2) {
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, 1.0), 0);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(ZQ_add_con_quadratic_term(zq, c, 0, 0, 1.0), 0);
      EXPECT_EQ(ZQ_add_con_quadratic_term(zq, c, 1, 1, 1.0), 0);
    }
    EXPECT_EQ(ZQ_set_con_upbnd(zq, 0, 1.0), 0);
    EXPECT_EQ(ZQ_set_con_lobnd(zq, 1, 4.0), 0);
    common();
  }
};

}  // namespace active_test
