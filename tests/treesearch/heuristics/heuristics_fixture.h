// Small models for the heuristics' tests, built through the public model
// interface and loaded (ZQ_update) as the search finds its host.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/context.h"
#include "zoquel.h"

namespace heurfix {

struct Row {
  double lo, up;
  std::vector<int> vars;
  std::vector<double> coefs;
};

inline int collect(char const* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

// Variables with bounds and types (0 continuous, 1 integer, 2 binary),
// linear rows and a linear objective (minimised unless goal says so).
struct Model {
  ZQ_context* zq = nullptr;
  std::string out;

  Model(std::vector<double> const& lo, std::vector<double> const& up, std::vector<int> const& types,
        std::vector<Row> const& rows = {}, std::vector<double> const& cost = {}, int goal = ZQL_OBJGOAL_MINIMIZE) {
    EXPECT_EQ(ZQ_new(&zq), 0);
    ZQ_set_puts_callback(zq, collect, &out);
    int const n = int(lo.size());
    if (n > 0) {
      EXPECT_EQ(ZQ_add_vars(zq, n, nullptr), 0);
      std::vector<int> idx(static_cast<std::size_t>(n));
      for (int j = 0; j < n; ++j) idx[std::size_t(j)] = j;
      // Types first: a binary type resets the bounds to [0, 1].
      std::vector<int> t(types);
      EXPECT_EQ(ZQ_set_var_types(zq, n, idx.data(), t.data()), 0);
      EXPECT_EQ(ZQ_set_var_lobnds(zq, n, idx.data(), lo.data()), 0);
      EXPECT_EQ(ZQ_set_var_upbnds(zq, n, idx.data(), up.data()), 0);
    }
    for (Row const& r : rows) {
      int i = 0;
      EXPECT_EQ(ZQ_add_con(zq, &i), 0);
      for (std::size_t k = 0; k < r.vars.size(); ++k) EXPECT_EQ(ZQ_add_con_linear_term(zq, i, r.vars[k], r.coefs[k]), 0);
      EXPECT_EQ(ZQ_set_con_lobnd(zq, i, r.lo), 0);
      EXPECT_EQ(ZQ_set_con_upbnd(zq, i, r.up), 0);
    }
    for (std::size_t j = 0; j < cost.size(); ++j)
      if (cost[j] != 0) {
        EXPECT_EQ(ZQ_add_obj_linear_term(zq, int(j), cost[j]), 0);
      }
    EXPECT_EQ(ZQ_set_obj_goal(zq, goal), 0);
    EXPECT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0), 0);
    // A model without variables cannot be loaded.
    if (n > 0) {
      EXPECT_EQ(ZQ_update(zq), 0) << out;
    }
  }
  ~Model() {
    if (zq) {
      EXPECT_EQ(ZQ_free(&zq), 0);
    }
  }
  // Hands the context to a new owner.
  ZQ_context* release() {
    ZQ_context* c = zq;
    zq = nullptr;
    return c;
  }
  Model(Model const&) = delete;
  Model& operator=(Model const&) = delete;
};

}  // namespace heurfix
