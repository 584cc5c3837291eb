// Strong branching: the score of a candidate's two gains, the node's
// decisions from its candidates' records, the two child solves of a
// candidate, and the ids, targets and schedule texts of the strong-branching
// tasks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "treesearch/node/branching/branching_fixture.h"
#include "treesearch/node/branching/strong.h"
#include "treesearch/search/decision.h"
#include "treesearch/search/solution.h"

namespace {

using branchfix::HostModel;
using branchfix::NodeTaskBench;
using zoquel::BranchingDecisionVariable;
using zoquel::BranchingDecisionVariables;
using zoquel::StrongBranchingEvaluationResult;

StrongBranchingEvaluationResult measured(double down, double up, bool downInfeasible = false,
                                         bool upInfeasible = false) {
  StrongBranchingEvaluationResult r;
  r.evaluated = true;
  r.down_gain = down;
  r.up_gain = up;
  r.down_infeasible = downInfeasible;
  r.up_infeasible = upInfeasible;
  return r;
}

BranchingDecisionVariable const& variableDecision(zoquel::BranchingDecisions const& d, std::size_t k) {
  auto const* v = dynamic_cast<BranchingDecisionVariable const*>(d.at(k).get());
  EXPECT_NE(v, nullptr);
  return *v;
}

TEST(StrongBranchingScore, BestScoreWinsAndTiesKeepTheEarlierCandidate) {
  struct Case {
    int goal;
    double d0, u0, d1, u1;
    double score0, score1;
    long long chosen;
  };
  Case const cases[] = {
      {ZQL_OBJGOAL_MINIMIZE, 1, 5, 2, 2, 1.4, 2.0, 1},
      {ZQL_OBJGOAL_MINIMIZE, 1, 5, 5, 1, 1.4, 1.4, 0},
      {ZQL_OBJGOAL_MAXIMIZE, -1, -5, -2, -2, -1.4, -2.0, 1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.d1);
    HostModel host({1, 1}, {5, 5}, {1, 1}, {}, c.goal);
    NodeTaskBench bench(host.zq);
    EXPECT_NEAR(zoquel::compute_score(bench.machine, c.d0, c.u0), c.score0, 1e-12);
    EXPECT_NEAR(zoquel::compute_score(bench.machine, c.d1, c.u1), c.score1, 1e-12);
    StrongBranchingEvaluationResult results[2] = {measured(c.d0, c.u0), measured(c.d1, c.u1)};
    double const lo[2] = {0, 0}, up[2] = {5, 5}, x[2] = {1.5, 2.5};
    auto d = zoquel::on_demand_strong_branching(*bench.data, lo, up, x, {0, 1}, results);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(variableDecision(d, 0).variable_index, c.chosen);
    EXPECT_EQ(variableDecision(d, 1).variable_index, c.chosen);
  }
}

TEST(StrongBranchingDecisions, InfeasibleSidesSingleCandidateAndNoCandidate) {
  HostModel host({1, 1}, {5, 5}, {1, 1});
  NodeTaskBench bench(host.zq);
  double const lo[2] = {0, 0}, up[2] = {5, 5}, x[2] = {2.4, 1.5};

  // Both children of a measured candidate infeasible: no child.
  StrongBranchingEvaluationResult both[2] = {measured(0, 0), measured(0, 0, true, true)};
  EXPECT_TRUE(zoquel::on_demand_strong_branching(*bench.data, lo, up, x, {0, 1}, both).empty());

  // One infeasible side on each of two candidates: one child, both fixings.
  StrongBranchingEvaluationResult sides[2] = {measured(1, 1, true, false), measured(1, 1, false, true)};
  auto one = zoquel::on_demand_strong_branching(*bench.data, lo, up, x, {0, 1}, sides);
  ASSERT_EQ(one.size(), 1u);
  auto const* fixings = dynamic_cast<BranchingDecisionVariables const*>(one[0].get());
  ASSERT_NE(fixings, nullptr);
  ASSERT_EQ(fixings->decisions.size(), 2u);
  EXPECT_EQ(fixings->decisions[0].variable_index, 0);
  EXPECT_EQ(fixings->decisions[0].new_lower_bound, 3.0);  // down infeasible: x0 >= 3
  EXPECT_EQ(fixings->decisions[0].new_upper_bound, 5.0);
  EXPECT_EQ(fixings->decisions[1].variable_index, 1);
  EXPECT_EQ(fixings->decisions[1].new_lower_bound, 0.0);  // up infeasible: x1 <= 1
  EXPECT_EQ(fixings->decisions[1].new_upper_bound, 1.0);

  // A single candidate at 2.4 in [0, 5]: [0, 2] then [3, 5], unscored.
  StrongBranchingEvaluationResult single[2] = {measured(7, 3), {}};
  auto split = zoquel::on_demand_strong_branching(*bench.data, lo, up, x, {0}, single);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(variableDecision(split, 0).new_lower_bound, 0.0);
  EXPECT_EQ(variableDecision(split, 0).new_upper_bound, 2.0);
  EXPECT_EQ(variableDecision(split, 1).new_lower_bound, 3.0);
  EXPECT_EQ(variableDecision(split, 1).new_upper_bound, 5.0);

  EXPECT_THROW(
      {
        try {
          zoquel::on_demand_strong_branching(*bench.data, lo, up, x, {}, single);
        } catch (std::logic_error const& e) {
          EXPECT_STREQ(e.what(), "No candidates given to reliability branching.");
          throw;
        }
      },
      std::logic_error);
}

TEST(StrongBranchingSolves, GainsInfeasibleChildrenAndIntegralChildren) {
  // min x0 + x1  s.t.  x0 + x1 >= 2.5,  2 x2 = 5: x2 has no integral value.
  HostModel host({1, 1, 1}, {5, 5, 5}, {1, 1, 0}, {{{1, 1, 0}, 2.5, 1e30}, {{0, 0, 2}, 5, 5}});
  NodeTaskBench bench(host.zq);
  bench.node->value = 2.5;
  double const x[3] = {1.5, 1.0, 2.5};

  StrongBranchingEvaluationResult const r0 = zoquel::strong_branching(*bench.data, x, 0);
  EXPECT_TRUE(r0.evaluated);
  EXPECT_FALSE(r0.down_infeasible);
  EXPECT_FALSE(r0.up_infeasible);
  // Down: x0 <= 1 gives x1 = 1.5 at 2.5; up: x0 >= 2 gives 2 + 0.5 = 2.5.
  EXPECT_NEAR(r0.down_objective, 2.5, 1e-6);
  EXPECT_NEAR(r0.down_gain, 0.0, 1e-6);
  EXPECT_NEAR(r0.up_gain, 0.0, 1e-6);

  StrongBranchingEvaluationResult const r2 = zoquel::strong_branching(*bench.data, x, 2);
  EXPECT_TRUE(r2.down_infeasible);
  EXPECT_TRUE(r2.up_infeasible);
  EXPECT_EQ(r2.down_objective, host.zq->opt.objrange);
  // No child point was integral in x2: no solution.
  EXPECT_TRUE(bench.data->solutions.empty());
}

TEST(StrongBranchingSolves, AnIntegralChildGivesAnSbSolution) {
  // min -x0 - x1  s.t.  x0 + x1 <= 3.5, x1 in [0, 2]: the down child of x0
  // at 1.5 ends at the integral (1, 2), the up child at the fractional
  // (2, 1.5) or (3.5 - x1, x1).
  HostModel host({1, 1}, {5, 2}, {-1, -1}, {{{1, 1}, -1e30, 3.5}});
  NodeTaskBench bench(host.zq);
  bench.node->value = -3.5;
  double const x[2] = {1.5, 2.0};
  StrongBranchingEvaluationResult const r = zoquel::strong_branching(*bench.data, x, 0);
  EXPECT_NEAR(r.down_objective, -3.0, 1e-6);
  EXPECT_NEAR(r.down_gain, 0.5, 1e-6);
  EXPECT_NEAR(r.up_objective, -3.5, 1e-6);
  ASSERT_EQ(bench.data->solutions.size(), 1u);
  auto const& s = static_cast<zoquel::Solution const&>(*bench.data->solutions[0]);
  EXPECT_EQ(s.tag, "SB");
  EXPECT_NEAR(s.objective, -3.0, 1e-6);
}

// Adds x0 + x1 <= 3.5 whenever the point violates it.
int lazySum(ZQ_context* sub, double const* x, double const* /*lambda*/, void* user) {
  ++*static_cast<int*>(user);
  if (x[0] + x[1] <= 3.5 + 1e-6) return 0;
  int first = 0;
  int const added = sub->app_m;
  ZQ_add_cons(sub, 1, &first);
  int const rows[2] = {added, added}, vars[2] = {0, 1};
  double const ones[2] = {1.0, 1.0};
  ZQ_add_con_linear_struct(sub, 2, rows, vars, ones);
  ZQ_set_con_upbnd(sub, added, 3.5);
  return 0;
}

TEST(StrongBranchingSolves, AChildThatAddsLazyConstraintsIsSolvedAgainWithThem) {
  // min -x0 - x1, x in [0, 5]^2 with the lazy row x0 + x1 <= 3.5: the down
  // child of x0 at 1.5 first ends at (1, 5), then with the row at -3.5.
  HostModel host({1, 1}, {5, 5}, {-1, -1});
  int calls = 0;
  ASSERT_EQ(ZQ_set_mip_lazyconstraints_callback(host.zq, lazySum, &calls), 0);
  NodeTaskBench bench(host.zq);
  bench.node->value = -3.5;
  double const x[2] = {1.5, 2.0};
  StrongBranchingEvaluationResult const r = zoquel::strong_branching(*bench.data, x, 0);
  EXPECT_NEAR(r.down_objective, -3.5, 1e-6);
  EXPECT_NEAR(r.up_objective, -3.5, 1e-6);
  EXPECT_GE(calls, 3);
  EXPECT_FALSE(bench.data->lazy_constraints.empty());
}

TEST(StrongBranchingTasks, IdsTargetsPrioritiesAndScheduleTexts) {
  HostModel host({1, 1, 1, 1}, {5, 5, 5, 5}, {1, 1, 1, 1});
  host.at({0.5, 1.5, 2.5, 3.5});
  for (long long depth : {0LL, 1LL}) {
    SCOPED_TRACE(depth);
    NodeTaskBench bench(host.zq, 1, depth);
    zoquel::StrongBranchingTask decision(*bench.task, bench.node, -1, host.zq, {3});
    zoquel::StrongBranchingEvaluationTask evaluation(*bench.task, bench.node, -1, 3, decision);
    EXPECT_EQ(evaluation.get_targeted_time_stamp(), depth == 0 ? 4 : 2);
    EXPECT_EQ(decision.get_targeted_time_stamp(), 1);
    EXPECT_EQ(evaluation.get_priority(), (std::vector<double>{1.0, -0.5}));
    EXPECT_EQ(decision.get_priority(), (std::vector<double>{1.0, -3.0}));
    std::string const node = depth == 0 ? "root" : bench.node->get_string_id();
    EXPECT_EQ(evaluation.get_string_id(), "0_1_" + node + "_-1_strong_branching_3");
    EXPECT_EQ(decision.get_string_id(), "0_1_" + node + "_-1_strong_branching");
    zoquel::ZoquelTask::DynamicData data(&evaluation);
    EXPECT_EQ(evaluation.get_extra_info(data),
              "{\"ROOT_ID\": 0, \"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"inf\", \"TYPE\": "
              "\"STRONG_BRANCHING_EVALUATION\", \"VARIABLE_ID\": 3}");
    EXPECT_EQ(decision.get_extra_info(data),
              "{\"ROOT_ID\": 0, \"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"inf\", \"TYPE\": \"STRONG_BRANCHING\"}");
    // The decision task keeps copies of the node's bounds and point.
    EXPECT_EQ(decision.point[2], 2.5);
    EXPECT_EQ(decision.upper_bounds[1], 5.0);
    EXPECT_FALSE(decision.results[3].evaluated);
  }
}

}  // namespace
