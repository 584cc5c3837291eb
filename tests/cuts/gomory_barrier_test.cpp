// Gomory cuts from the final iterate of a direct barrier pass.
#include <gtest/gtest.h>

#include <cstdio>

#include "cuts/gomory_node.h"

namespace {

using namespace gomory_test;

TEST(GomoryBarrier, Explore) {
  Model m;
  m.vars = {{1, 0, 10}, {1, 0, 10}};
  m.rows = {{{6, 4}, -kBig, 24}, {{1, 2}, -kBig, 6}};
  m.c = {-5, -4};
  m.qdiag = {0.001, 0.001};
  Node nd(m, 1);
  EXPECT_EQ(nd.solve(), 0);
  std::printf("x = %g %g status %d count %d\n", nd.node->app_x[0], nd.node->app_x[1], nd.status(), nd.cuts().count);
  for (int k = 0; k < nd.cuts().count; ++k)
    std::printf("cut %g x + %g y <= %g\n", nd.cuts().coefs[2 * k], nd.cuts().coefs[2 * k + 1], nd.cuts().rhs[k]);
}

}  // namespace
