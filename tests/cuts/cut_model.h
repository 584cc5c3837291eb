// Small linear models for the cut tests, defined through the current
// interface and loaded with ZQ_update, so that the context holds the
// solver's Jacobian (by rows), bounds, types and constants as a solve would.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "zoquel.h"

namespace cut_test {

inline constexpr double kBig = 1.7976931348623157e308;

struct Var {
  int type;  // 0 continuous, 1 integer, 2 binary
  double lo, up;
};

struct Con {
  std::vector<std::pair<int, double>> terms;
  double lo, up;
  double constant = 0.0;
};

class CutModel : public TestModel {
 public:
  CutModel(const std::vector<Var>& vars, const std::vector<Con>& cons) : TestModel(int(vars.size()), int(cons.size())) {
    for (int j = 0; j < int(vars.size()); ++j) {
      EXPECT_EQ(ZQ_set_var_type(zq, j, vars[j].type), 0);
      EXPECT_EQ(ZQ_set_var_lobnd(zq, j, vars[j].lo), 0);
      EXPECT_EQ(ZQ_set_var_upbnd(zq, j, vars[j].up), 0);
    }
    for (int i = 0; i < int(cons.size()); ++i) {
      for (const auto& [v, a] : cons[i].terms) EXPECT_EQ(ZQ_add_con_linear_term(zq, i, v, a), 0);
      EXPECT_EQ(ZQ_set_con_lobnd(zq, i, cons[i].lo), 0);
      EXPECT_EQ(ZQ_set_con_upbnd(zq, i, cons[i].up), 0);
      if (cons[i].constant != 0.0) {
        EXPECT_EQ(ZQ_add_con_constant(zq, i, cons[i].constant), 0);
      }
    }
    EXPECT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0), 0);
    EXPECT_EQ(ZQ_update(zq), 0);
    EXPECT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 2), 0);
    take();
  }
};

}  // namespace cut_test
