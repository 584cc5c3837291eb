// Divers and the branching rule dispatch: the targets and scores of the four
// divers, and which rule the dispatch takes for a node (restart id, diving
// types with and without a reference point, GUB option, reliability).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "runtime/alloc.h"
#include "treesearch/node/branching/branching_fixture.h"
#include "treesearch/search/divers.h"

namespace {

using branchfix::HostModel;
using branchfix::LinearRow;
using branchfix::NodeTaskBench;

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Divers, GuidedAndLineSearchTargetsAndScores) {
  HostModel host({1, 1, 1}, {5, 5, 5}, {1, 1, 1});
  host.at({2.5, 2.5, 2.5});
  double const reference[3] = {2.5, 3.0, 1.0};
  zoquel::GuidedDiver const guided(host.zq, reference);
  EXPECT_EQ(guided.value(0), 3.0);  // a tie goes up
  EXPECT_EQ(guided.score(0, 3.0), 0.5);
  EXPECT_EQ(guided.value(2), 2.0);
  EXPECT_EQ(guided.score(2, 2.0), 1.0);

  zoquel::LineSearchDiver const line(host.zq, reference);
  EXPECT_EQ(line.value(0), 2.0);  // nearest, ties to even
  EXPECT_EQ(line.score(0, 2.0), kInf);
  EXPECT_EQ(line.value(1), 2.0);  // reference above: floor
  EXPECT_DOUBLE_EQ(line.score(1, 2.0), 1.0);
  EXPECT_EQ(line.value(2), 3.0);  // reference below: ceil
  EXPECT_DOUBLE_EQ(line.score(2, 3.0), 0.5 / 1.5);

  // With the node's own point as reference: the nearest integer.
  host.at({2.3, 2.7, 2.5});
  zoquel::GuidedDiver const own(host.zq, host.zq->app_x);
  EXPECT_EQ(own.value(0), 2.0);
  EXPECT_EQ(own.value(1), 3.0);
  EXPECT_NEAR(own.score(1, 3.0), 0.3, 1e-12);
}

TEST(Divers, VectorlengthFollowsTheGradientAndCountsRows) {
  // Objective 0 x0 + 2 x1 - 3 x2; x1 in two rows, x0 in one.
  for (int goal : {ZQL_OBJGOAL_MINIMIZE, ZQL_OBJGOAL_MAXIMIZE}) {
    SCOPED_TRACE(goal);
    HostModel host({1, 1, 1}, {5, 5, 5}, {0, 2, -3}, {{{1, 1, 0}, -1e30, 8}, {{0, 1, 0}, -1e30, 4}}, goal);
    host.at({1.5, 1.5, 1.5});
    zoquel::VectorlengthDiver const diver(host.zq);
    EXPECT_EQ(diver.nonzero_counts, (std::vector<long long>{1, 2, 0}));
    bool const min = goal == ZQL_OBJGOAL_MINIMIZE;
    EXPECT_EQ(diver.value(0), 2.0);  // g = 0: ceil in both goals
    EXPECT_EQ(diver.value(1), min ? 1.0 : 2.0);
    EXPECT_EQ(diver.value(2), min ? 2.0 : 1.0);
    EXPECT_DOUBLE_EQ(diver.score(0, 2.0), 1e-5 / 2.0);
    EXPECT_DOUBLE_EQ(diver.score(1, 1.0), (-0.5 * 2.0 + 1e-5) / 3.0);
  }
}

TEST(Divers, CoefficientLocksByFiniteRowSides) {
  // r0: 3 x0 + 4 x1 >= 1 (norm 5); r1: x0 - x1 = 0 (norm sqrt 2); x2 in no row.
  HostModel host({1, 1, 1}, {5, 5, 5}, {1, 1, 1}, {{{3, 4, 0}, 1, 1e30}, {{1, -1, 0}, 0, 0}});
  host.at({1.5, 1.5, 1.5});
  zoquel::CoefficientDiver const diver(host.zq);
  double const s = 1.0 / std::sqrt(2.0);
  EXPECT_NEAR(diver.down_lock_weights[0], 0.6 + s, 1e-12);
  EXPECT_NEAR(diver.up_lock_weights[0], s, 1e-12);
  EXPECT_NEAR(diver.down_lock_weights[1], 0.8 + s, 1e-12);
  EXPECT_NEAR(diver.up_lock_weights[1], s, 1e-12);
  EXPECT_EQ(diver.value(0), 2.0);  // more down locks: ceil
  EXPECT_NEAR(diver.score(0, 2.0), s, 1e-12);
  EXPECT_EQ(diver.down_lock_weights[2], 0.0);
  EXPECT_EQ(diver.up_lock_weights[2], 0.0);
  EXPECT_EQ(diver.value(2), 1.0);  // equal weights: floor
  EXPECT_EQ(diver.score(2, 1.0), 0.0);
}

int decidedVariable(zoquel::BranchingDecisions const& d) {
  EXPECT_EQ(d.size(), 2u);
  if (d.empty()) return -1;
  return int(static_cast<zoquel::BranchingDecisionVariable const&>(*d[0]).variable_index);
}

// x1 is the most fractional; reliable pseudo-costs make x0 the better one.
struct DispatchModel : HostModel {
  DispatchModel() : HostModel({1, 1}, {5, 5}, {1, 1}) { at({2.2, 1.5}); }
};

void makeReliable(NodeTaskBench& bench) {
  for (auto& p : bench.record.pseudo_costs) {
    p.down_count = p.up_count = 1;
    p.down_sum = -1;
    p.up_sum = 1;
  }
  bench.record.pseudo_costs[0].down_sum = -100;
  bench.record.pseudo_costs[0].up_sum = 100;
}

TEST(BranchingDispatch, RestartZeroBranchesMostFractionallyWhateverTheRule) {
  for (int rule : {2, 3, 4, 6, 8}) {
    SCOPED_TRACE(rule);
    DispatchModel host;
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_BRANCHRULE, rule);
    NodeTaskBench bench(host.zq, 0);
    makeReliable(bench);
    // No task is handed over (outside a run that would raise).
    EXPECT_EQ(decidedVariable(bench.task->compute_branching_decisions(*bench.data, host.zq)), 1);
  }
}

TEST(BranchingDispatch, RulesOnARestartedRoot) {
  {
    DispatchModel host;
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_BRANCHRULE, 1);
    NodeTaskBench bench(host.zq);
    makeReliable(bench);
    EXPECT_EQ(decidedVariable(bench.task->compute_branching_decisions(*bench.data, host.zq)), 1);
  }
  {
    // Rule 2 with every candidate reliable decides by the estimates; a GUB
    // option without a GUB record leaves the choice to the rule.
    DispatchModel host;
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_BRANCHRULE, 2);
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_GUB_BRANCH, 1);
    NodeTaskBench bench(host.zq);
    makeReliable(bench);
    EXPECT_EQ(decidedVariable(bench.task->compute_branching_decisions(*bench.data, host.zq)), 0);
  }
}

TEST(BranchingDispatch, DivingTypesReachTheDivingRuleOnlyWithTheirPoint) {
  for (int rule : {4, 5, 6, 7, 8}) {
    for (bool reference : {false, true}) {
      SCOPED_TRACE(rule * 10 + int(reference));
      DispatchModel host;
      ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_BRANCHRULE, rule);
      if (reference) {
        zql_malloc_doubleptr(host.zq, &host.zq->mip.guides, 1);
        host.zq->mip.num_guides = 1;
        zqAlloc(host.zq, &host.zq->mip.guides[0], 2);
        host.zq->mip.guides[0][0] = 2.0;
        host.zq->mip.guides[0][1] = 2.0;
      }
      NodeTaskBench bench(host.zq);
      if (rule <= 6 || reference) {
        // The diving rule: on a node this small, one variable fixed at the
        // diver's value beside its two sides (three children).
        EXPECT_EQ(bench.task->compute_branching_decisions(*bench.data, host.zq).size(), 3u);
      } else {
        // Set by the host without a reference point: most fractional.
        EXPECT_EQ(decidedVariable(bench.task->compute_branching_decisions(*bench.data, host.zq)), 1);
      }
      if (reference) {
        zqFree(&host.zq->mip.guides[0]);
        zqFree(&host.zq->mip.guides);
        host.zq->mip.num_guides = 0;
      }
    }
  }
}

// The search's context holds the reference point; the node's context is a
// copy of it, as the search makes its node contexts, and carries the point.
// Without one, rules 7 and 8 set by the host branch most-fractionally.
TEST(BranchingDispatch, TheNodeCopyCarriesTheSearchsReferencePoint) {
  for (int rule : {7, 8}) {
    for (bool reference : {false, true}) {
      SCOPED_TRACE(rule * 10 + int(reference));
      DispatchModel host;
      ASSERT_EQ(ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_BRANCHRULE, rule), 0);
      if (reference) {
        zql_malloc_doubleptr(host.zq, &host.zq->mip.guides, 1);
        host.zq->mip.num_guides = 1;
        zqAlloc(host.zq, &host.zq->mip.guides[0], 2);
        host.zq->mip.guides[0][0] = 2.0;
        host.zq->mip.guides[0][1] = 2.0;
      }
      ZQ_context* node = host.zq->routines.new_subproblem(host.zq, nullptr, nullptr, nullptr, 1);
      ASSERT_NE(node, nullptr);
      ASSERT_EQ(host.zq->routines.copy_problem(host.zq, node, 1, 0), 0);
      EXPECT_EQ(zoquel::first_reference_point(node) != nullptr, reference);
      NodeTaskBench bench(host.zq);
      zoquel::BranchingDecisions const d = bench.task->compute_branching_decisions(*bench.data, node);
      if (reference) {
        // The diving rule: one variable fixed at the diver's value beside
        // its two sides; the fixing child is the last.
        ASSERT_EQ(d.size(), 3u);
        auto const& fixing = static_cast<zoquel::BranchingDecisionVariable const&>(*d[2]);
        EXPECT_EQ(fixing.new_lower_bound, fixing.new_upper_bound);
      } else {
        EXPECT_EQ(decidedVariable(d), 1);
      }
      EXPECT_EQ(ZQ_free(&node), 0);
    }
  }
}

}  // namespace
