// Reliability branching: which candidates are listed, which are measured by
// strong-branching tasks and which are trusted to their pseudo-costs, and
// the rule-3 and no-limit cases the search decides itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "treesearch/node/branching/branching_fixture.h"
#include "treesearch/node/branching/reliability.h"
#include "treesearch/node/branching/strong.h"

namespace {

using branchfix::HostModel;
using branchfix::NodeTaskBench;
using zoquel::BranchingReliabilityOutput;
using zoquel::StrongBranchingEvaluationTask;
using zoquel::StrongBranchingTask;
using zoquel::VariablePseudoCostInformation;

// Builds a record whose mean change is -1 per down observation and +1 per up observation, whatever
// the counts. A count of 0 leaves that direction unobserved with a zero sum.
VariablePseudoCostInformation observed(int down, int up) {
  VariablePseudoCostInformation p;
  p.down_count = down;
  p.up_count = up;
  p.down_sum = -1.0 * down;
  p.up_sum = 1.0 * up;
  return p;
}

// Variables of the evaluation tasks, and the decision task's candidate list.
struct Listed {
  std::vector<long long> evaluated;
  std::vector<long long> candidates;
};

// Sorts the tasks by their dynamic type and checks the order on the way: evaluations must come
// before the last position, and the decision task must hold it. An output without tasks gives two
// empty lists.
Listed listed(BranchingReliabilityOutput const& out) {
  Listed l;
  for (std::size_t k = 0; k < out.tasks.size(); ++k) {
    if (auto const* e = dynamic_cast<StrongBranchingEvaluationTask const*>(out.tasks[k].get())) {
      EXPECT_LT(k + 1, out.tasks.size());  // the decision task comes last
      l.evaluated.push_back(e->variable);
    } else if (auto const* d = dynamic_cast<StrongBranchingTask const*>(out.tasks[k].get())) {
      EXPECT_EQ(k + 1, out.tasks.size());
      l.candidates = d->candidates;
    }
  }
  return l;
}

using V = std::vector<long long>;

// Seven integer variables in [0, 5] whose fractionalities rank them 0, 1,
// ..., 6.
std::vector<double> const kRanked = {2.5, 1.45, 3.4, 0.35, 4.3, 1.25, 2.2};

// The fractionalities are 0.2, 0.5, 0.35, 0.45, 0.3, 0.4 and 0.25, so a limit of 3 picks variables
// 1, 3 and 5. With no observations at all, every candidate needs measuring, and the others are
// dropped from the decision as well.
TEST(ReliabilityBranching, WithoutPseudoCostsTheFirstByFractionalityAreMeasured) {
  HostModel host(std::vector<int>(7, 1), std::vector<double>(7, 5), std::vector<double>(7, 1));
  // Candidates in index order 6, 0, 3 ... ranked by fractionality.
  host.at({2.2, 2.5, 0.35, 1.45, 4.3, 3.4, 1.25});
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_STRONG_CANDLIM, 3);
  NodeTaskBench bench(host.zq);
  BranchingReliabilityOutput out = zoquel::branching_reliability(*bench.data, host.zq);
  EXPECT_TRUE(out.decisions.empty());
  // Three evaluations and the decision task that follows them.
  ASSERT_EQ(out.tasks.size(), 4u);
  Listed const l = listed(out);
  EXPECT_EQ(l.evaluated, (V{1, 3, 5}));
  EXPECT_EQ(l.candidates, (V{1, 3, 5}));
}

// Candidates are taken in rank order, and reliable ones use up the limit of 3 although they cost
// no evaluation. An unreliable candidate beyond the limit is dropped altogether, while reliable
// ones stay in the list at any rank.
TEST(ReliabilityBranching, LimitCountsReliableCandidatesAlreadyListed) {
  struct Case {
    std::vector<long long> unreliable;  // by rank
    V evaluated;
    V candidates;
    bool decided;
  };
  // In the second case ranks 0 to 2 are reliable and fill the limit, so 5 and 6 are not measured
  // and the estimates decide at once. In the third, rank 1 is measured, but rank 4 comes after
  // four listed candidates and is left out, while 5 and 6 remain.
  Case const cases[] = {
      {{0, 1}, {0, 1}, {0, 1, 2, 3, 4, 5, 6}, false},
      {{5, 6}, {}, {}, true},
      {{1, 4}, {1}, {0, 1, 2, 3, 5, 6}, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.unreliable[0]);
    HostModel host(std::vector<int>(7, 1), std::vector<double>(7, 5), std::vector<double>(7, 1));
    host.at(kRanked);
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_STRONG_CANDLIM, 3);
    NodeTaskBench bench(host.zq);
    for (long long j = 0; j < 7; ++j) {
      bool const u = std::find(c.unreliable.begin(), c.unreliable.end(), j) != c.unreliable.end();
      // Half of the observations in the start record, half in the task's.
      bench.record.pseudo_costs[std::size_t(j)] = observed(1, 0);
      // One down observation in the start record and one up observation in the task's record make
      // a variable reliable only if the two are added. Unreliable variables lack the up side in
      // both.
      bench.data->pseudo_costs[std::size_t(j)] = observed(0, u ? 0 : 1);
    }
    BranchingReliabilityOutput out = zoquel::branching_reliability(*bench.data, host.zq);
    if (c.decided) {
      EXPECT_TRUE(out.tasks.empty());
      EXPECT_EQ(out.decisions.size(), 2u);
      continue;
    }
    EXPECT_TRUE(out.decisions.empty());
    Listed const l = listed(out);
    EXPECT_EQ(l.evaluated, c.evaluated);
    EXPECT_EQ(l.candidates, c.candidates);
    auto const* decision = dynamic_cast<StrongBranchingTask const*>(out.tasks.back().get());
    ASSERT_NE(decision, nullptr);
    // Reliable entries carry their estimates: (floor - x) * -1 down, (ceil -
    // x) * 1 up.
    long long const r = c.candidates.back();
    // The last candidate is reliable in both cases that get here, so its result is an estimate and
    // not a measurement. For variable 6 at 2.2 the gains are 0.2 down and 0.8 up.
    EXPECT_FALSE(decision->results[r].evaluated);
    EXPECT_NEAR(decision->results[r].down_gain, -(std::floor(kRanked[r]) - kRanked[r]), 1e-12);
    EXPECT_NEAR(decision->results[r].up_gain, std::ceil(kRanked[r]) - kRanked[r], 1e-12);
  }
}

TEST(ReliabilityBranching, EstimatesDecideWhenEveryCandidateIsReliable) {
  // Minimising: x0 at 2.5 with pseudo-costs 1 and 1 scores 0.5; x1 at 1.5
  // with 4 and 4 scores 2.0 and wins.
  HostModel host({1, 1}, {5, 5}, {1, 1});
  host.at({2.5, 1.5});
  NodeTaskBench bench(host.zq);
  bench.record.pseudo_costs[0] = observed(1, 1);
  bench.record.pseudo_costs[1] = observed(1, 1);
  // The counts stay at 1, so the sums are also the means. At distance 0.5 from either integer, x1
  // gains 4 * 0.5 = 2 on each side.
  bench.record.pseudo_costs[1].down_sum = -4;
  bench.record.pseudo_costs[1].up_sum = 4;
  BranchingReliabilityOutput out = zoquel::branching_reliability(*bench.data, host.zq);
  EXPECT_TRUE(out.tasks.empty());
  ASSERT_EQ(out.decisions.size(), 2u);
  auto const* d = dynamic_cast<zoquel::BranchingDecisionVariable const*>(out.decisions[0].get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->variable_index, 1);
}

// Three down observations do not make up for a missing up observation, so x0 is measured. The
// reliable x1 is not, but it stays a candidate and competes through its estimate.
TEST(ReliabilityBranching, OneDirectionObservedIsUnreliable) {
  HostModel host({1, 1}, {5, 5}, {1, 1});
  host.at({2.5, 1.4});
  NodeTaskBench bench(host.zq);
  bench.record.pseudo_costs[0] = observed(3, 0);
  bench.record.pseudo_costs[1] = observed(3, 3);
  BranchingReliabilityOutput out = zoquel::branching_reliability(*bench.data, host.zq);
  Listed const l = listed(out);
  EXPECT_EQ(l.evaluated, (V{0}));
  EXPECT_EQ(l.candidates, (V{0, 1}));
}

// Each block has its own host and isolates one filter. Without observations the limit does not
// hide a filter's effect here, as at most two candidates remain, and the expected lists run from
// most to least fractional.
TEST(ReliabilityBranching, FiltersPriorityBoundsFractionalityAndBinaries) {
  {
    // All at most 0.001 fractional: all kept, by decreasing fractionality.
    HostModel host({1, 1, 1}, {5, 5, 5}, {1, 1, 1});
    host.at({1.0005, 2.0008, 3.0});
    NodeTaskBench bench(host.zq);
    EXPECT_EQ(listed(zoquel::branching_reliability(*bench.data, host.zq)).candidates, (V{1, 0}));
  }
  {
    // One clearly fractional candidate drops the barely fractional one.
    HostModel host({1, 1}, {5, 5}, {1, 1});
    host.at({1.0005, 2.3});
    NodeTaskBench bench(host.zq);
    EXPECT_EQ(listed(zoquel::branching_reliability(*bench.data, host.zq)).candidates, (V{1}));
  }
  {
    // Binary candidates only.
    HostModel host({1, 2, 1, 2}, {5, 1, 5, 1}, {1, 1, 1, 1});
    // The integers at 2.5 and 1.5 are more fractional than both binaries and still drop out. The
    // binaries then rank 0.4 before 0.2.
    host.at({2.5, 0.2, 1.5, 0.4});
    NodeTaskBench bench(host.zq);
    EXPECT_EQ(listed(zoquel::branching_reliability(*bench.data, host.zq)).candidates, (V{3, 1}));
  }
  {
    // Priorities 2, 5, 5 keep the two of priority 5.
    HostModel host({1, 1, 1}, {5, 5, 5}, {1, 1, 1});
    int const priorities[3] = {2, 5, 5};
    ASSERT_EQ(ZQ_set_mip_branching_priorities_all(host.zq, priorities), 0);
    // Priority goes before fractionality: x0 is the most fractional at 0.5 but has the lower
    // priority.
    host.at({2.5, 1.3, 1.2});
    NodeTaskBench bench(host.zq);
    EXPECT_EQ(listed(zoquel::branching_reliability(*bench.data, host.zq)).candidates, (V{1, 2}));
  }
  {
    // Candidates inside their bounds are preferred to one outside.
    HostModel host({1, 1}, {5, 5}, {1, 1});
    // The value 5.5 exceeds the upper bound 5, so the less fractional x1 at 1.2 is taken alone.
    host.at({5.5, 1.2});
    NodeTaskBench bench(host.zq);
    EXPECT_EQ(listed(zoquel::branching_reliability(*bench.data, host.zq)).candidates, (V{1}));
  }
  {
    // Both values are integral, which leaves nothing to branch on. That is reported as a logic
    // error, not as an empty output.
    HostModel host({1, 1}, {5, 5}, {1, 1});
    host.at({2.0, 3.0});
    NodeTaskBench bench(host.zq);
    EXPECT_THROW(zoquel::branching_reliability(*bench.data, host.zq), std::logic_error);
  }
}

// With a limit of 0 nothing may be measured, and with no observations there is nothing to estimate
// from. Both rules then branch directly on the largest fractionality, x1 with 0.5 against 0.3.
TEST(ReliabilityBranching, NoLimitWithoutReliableCandidateBranchesMostFractionally) {
  HostModel host({1, 1}, {5, 5}, {1, 1});
  host.at({2.3, 1.5});
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_STRONG_CANDLIM, 0);
  NodeTaskBench bench(host.zq);
  for (bool strong : {false, true}) {
    BranchingReliabilityOutput out = strong ? zoquel::branching_strong(*bench.data, host.zq)
                                            : zoquel::branching_reliability(*bench.data, host.zq);
    EXPECT_TRUE(out.tasks.empty());
    ASSERT_EQ(out.decisions.size(), 2u);
    EXPECT_EQ(static_cast<zoquel::BranchingDecisionVariable const&>(*out.decisions[0]).variable_index, 1);
  }
}

// All three variables have observations in both directions, yet this rule measures whatever it
// lists. The fractionalities 0.3, 0.5 and 0.4 rank 1, 2, 0, and the limit of 2 removes variable 0
// from both lists.
TEST(ReliabilityBranching, RuleThreeMeasuresEveryListedCandidate) {
  HostModel host({1, 1, 1}, {5, 5, 5}, {1, 1, 1});
  host.at({2.3, 1.5, 0.4});
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_STRONG_CANDLIM, 2);
  NodeTaskBench bench(host.zq);
  for (std::size_t j = 0; j < 3; ++j) bench.record.pseudo_costs[j] = observed(2, 2);
  Listed const l = listed(zoquel::branching_strong(*bench.data, host.zq));
  EXPECT_EQ(l.evaluated, (V{1, 2}));
  EXPECT_EQ(l.candidates, (V{1, 2}));
}

// Both variables have the value 2.5, so only the bounds and the problem class can tell them apart.
// In a linear program the variable fixed at 2 counts as integral despite its value, and the free
// one does not; outside that class the fixed one is judged by its value too.
TEST(ReliabilityBranching, IntegralityOfAFixedVariableInALinearProgram) {
  HostModel host({1, 1}, {5, 5}, {1, 1});
  host.zq->app_xLoBnds[0] = host.zq->app_xUpBnds[0] = 2.0;
  double const x[2] = {2.5, 2.5};
  host.zq->pclass.is_lp = 1;
  EXPECT_TRUE(zoquel::is_integral(host.zq, x, 0));
  EXPECT_FALSE(zoquel::is_integral(host.zq, x, 1));
  host.zq->pclass.is_lp = 0;
  EXPECT_FALSE(zoquel::is_integral(host.zq, x, 0));
}

}  // namespace
