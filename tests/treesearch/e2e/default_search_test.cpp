// A search with every option at its default (reliability branching with its
// strong-branching evaluations, the cut rounds, node rounding and the start
// heuristics) on p0033 at four threads: the workers share the host's
// records, pseudo-costs, cut lists and incumbent. The ThreadSanitizer stage
// runs it (TreeSearchDefaultSearchUnderThreadSanitizer).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "treesearch/e2e/e2e_models.h"

namespace {

using e2e::Solve;

TEST(DefaultSearch, P0033AtFourThreads) {
  Solve s;
  e2e::loadMps(s, "p0033.mps");
  s.intParam("mip_numthreads", 4);
  ASSERT_EQ(ZQ_solve(s.zq), 0) << s.out;
  EXPECT_NEAR(s.objective(), 3089.0, 1e-6 * 3089.0);
  const std::vector<double> x = s.point();
  ASSERT_EQ(x.size(), 33u);
  std::vector<double> cost(x.size(), NAN);
  ASSERT_EQ(ZQ_get_objgrad_values_all(s.zq, cost.data()), 0);
  double value = 0;
  for (size_t j = 0; j < x.size(); ++j) {
    EXPECT_NEAR(x[j], std::round(x[j]), 1e-6) << "x[" << j << "]";
    value += cost[j] * x[j];
  }
  EXPECT_NEAR(value, 3089.0, 1e-6 * 3089.0);
  EXPECT_TRUE(s.has("# of strong branching evaluations   =  ")) << s.out;
}

// Heuristics and cuts on beside the node tasks: the feasibility pump's
// contexts take the root's reduced-cost fixings while the root's next
// rounds add to them.
TEST(DefaultSearch, P0033HeuristicsAndCutsAtFourThreads) {
  Solve s;
  e2e::loadMps(s, "p0033.mps");
  s.intParam("mip_numthreads", 4);
  s.intParam("mip_heuristic_strategy", 3);
  EXPECT_EQ(ZQ_set_int_param(s.zq, ZQ_PARAM_MIP_CUTTING_PLANE, 2), 0);
  s.intParam("mip_heuristic_feaspump", 1);
  s.intParam("mip_heuristic_lns", 3);
  ASSERT_EQ(ZQ_solve(s.zq), 0) << s.out;
  EXPECT_NEAR(s.objective(), 3089.0, 1e-6 * 3089.0);
  EXPECT_TRUE(s.has("EXIT: Optimal solution found.")) << s.out;
}

}  // namespace
