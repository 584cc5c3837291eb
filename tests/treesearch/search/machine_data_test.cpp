// The search state: merging one time stamp's record into the next, bound
// propagation, the cut order, roots and the log interval.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "treesearch/search/mip_fixture_util.h"

namespace {

using mipfix::Host;
using mipfix::Machine;
using mipfix::TimeStampData;
using zoquel::Cut;
using zoquel::NodeNLPBB;

// Exercises the state a tree search keeps between time stamps. Each stamp has a TimeStampData
// record, and merge(f, n) folds the earlier record f into the next one n, changing n: counters are
// added up, missing entries filled in, pseudo-costs summed, and the bounds of n's updated nodes
// carried up the tree through parent links. The other tests cover the content order of cut sets,
// how the table of roots grows, and the values a new state and record start with.
TEST(MipSearchState, MergeAddsCountersAndFillsMissingRootEntries) {
  Host host;
  Machine m(host.zq, 1);
  TimeStampData f(m), n(m);
  f.branch_and_bound_infos = {{3, 1, 2, 0}, {0, 0, 0, -1}, {5, 4, 7, 1}};
  f.work_quantum = 120.0;
  f.lazy_constraints_time = 0.25;
  f.last_node_objective = 4.0;
  f.node_time = 1.5;
  f.number_of_root_cut_rounds = 2;
  f.cut_infos[4].root_added = 3;
  f.heuristic_infos[14].number_of_calls = 2;
  f.out_of_memory = true;
  // The target is still fresh here, so it should end up with the values of f, last objective
  // included, although f never set has_last_node_objective.
  m.merge(f, n);
  EXPECT_EQ(n.branch_and_bound_infos, f.branch_and_bound_infos);
  EXPECT_EQ(n.work_quantum, 120.0);
  EXPECT_EQ(n.last_node_objective, 4.0);
  EXPECT_TRUE(n.out_of_memory);

  // Merging a filled record into one with data of its own. The first entry becomes {4, 2, 5, 1}:
  // 3+1 and 1+1 are sums, but the third number is 5, not 2+5. The two entries that next lacks are
  // taken from n.
  TimeStampData next(m);
  next.branch_and_bound_infos = {{1, 1, 5, 1}};
  // The flag marks the objective as the record's own, so 9 is kept instead of the earlier 4.
  next.has_last_node_objective = true;
  next.last_node_objective = 9.0;
  m.merge(n, next);
  ASSERT_EQ(next.branch_and_bound_infos.size(), 3u);
  EXPECT_EQ(next.branch_and_bound_infos[0], (Machine::BranchAndBoundInfo{4, 2, 5, 1}));
  EXPECT_EQ(next.last_node_objective, 9.0);
  EXPECT_EQ(next.lazy_constraints_time, 0.25);
  EXPECT_EQ(next.node_time, 1.5);
  EXPECT_EQ(next.number_of_root_cut_rounds, 2);
  EXPECT_EQ(next.cut_infos[4].root_added, 3);
  EXPECT_EQ(next.heuristic_infos[14].number_of_calls, 2);
}

TEST(MipSearchState, BoundsPropagateUpUntilAParentKeepsItsBound) {
  Host host;
  Machine m(host.zq, 1);
  auto root = m.create_root(0, 1);
  // Links the child to its parent only; the parent's children_bounds must be filled by hand, with
  // one slot per child at position child_index.
  auto node = [](std::shared_ptr<NodeNLPBB> const& parent, long long index, double bound) {
    auto c = std::make_shared<NodeNLPBB>();
    c->parent = parent;
    c->child_index = index;
    c->bound = bound;
    return c;
  };
  root->bound = 1.0;
  auto a = node(root, 0, 1.0), b = node(root, 1, 1.0);
  root->children_bounds = {1.0, 1.0};
  auto a0 = node(a, 0, 1.0), a1 = node(a, 1, 1.0);
  a->children_bounds = {1.0, 1.0};

  TimeStampData f(m), n(m);
  a0->bound = 3.0;
  a1->bound = 2.0;
  b->bound = 5.0;
  // Merging writes each new bound into its parent's slot and takes the smallest: a becomes min(3,
  // 2) = 2, then the root min(2, 5) = 2.
  n.updated_nodes = {a0, a1, b};
  m.merge(f, n);
  EXPECT_EQ(a->bound, 2.0);
  EXPECT_EQ(root->bound, 2.0);
  EXPECT_EQ(root->children_bounds, (std::vector<double>{2.0, 5.0}));

  // A new bound equal to its parent's current bound stops there: the
  // grandparent keeps a bound it would otherwise take.
  root->bound = -7.0;
  a1->bound = 2.0;
  TimeStampData g(m), h(m);
  // a is recomputed as min(3, 2) = 2, the bound it already has, so the climb ends there. Had it
  // gone on, the root would have changed from -7 to min(2, 5) = 2.
  h.updated_nodes = {a1};
  m.merge(g, h);
  EXPECT_EQ(a->bound, 2.0);
  EXPECT_EQ(root->bound, -7.0);
}

TEST(MipSearchState, CutSetsOrderByLengthThenBoundsThenTerms) {
  // Type and upper bound are the same for all cuts, so only the lower bound and the terms can
  // decide the order.
  auto cut = [](double lo, std::vector<int> idx, std::vector<double> val) {
    return std::make_shared<Cut const>(zoquel::CutType::Gomory, lo, 10.0, idx, val);
  };
  zoquel::CutSet set;
  set.insert(cut(1.0, {0, 1}, {1.0, 2.0}));
  // A second object with equal content is rejected: the set compares cuts by content, not by
  // pointer.
  set.insert(cut(1.0, {0, 1}, {1.0, 2.0}));
  EXPECT_EQ(set.size(), 1u);
  set.insert(cut(1.0, {0, 1, 2}, {1.0, 2.0, 3.0}));
  set.insert(cut(0.0, {0, 1}, {1.0, 2.0}));
  set.insert(cut(1.0, {0, 2}, {1.0, 2.0}));
  set.insert(cut(1.0, {0, 1}, {1.0, 1.5}));
  // NaN is neither smaller nor larger than another bound, so this cut ties with a stored one that
  // has the same terms and is not added; five cuts remain.
  set.insert(cut(std::nan(""), {0, 1}, {1.0, 2.0}));
  std::vector<std::string> order;
  for (auto const& c : set) {
    std::ostringstream s;
    s << c->variable_indices.size() << ":" << c->lower_bound;
    for (std::size_t k = 0; k < c->values.size(); ++k) s << "," << c->variable_indices[k] << "/" << c->values[k];
    order.push_back(s.str());
  }
  // Longer cuts come first, then smaller lower bounds. Terms decide last, pair by pair: 1/1.5
  // comes before 1/2, and that before 2/2.
  EXPECT_EQ(order, (std::vector<std::string>{
                       "3:1,0/1,1/2,2/3",
                       "2:0,0/1,1/2",
                       "2:1,0/1,1/1.5",
                       "2:1,0/1,1/2",
                       "2:1,0/1,2/2",
                   }));
}

TEST(MipSearchState, RootsLogIntervalAndTheFirstRecords) {
  for (int goal : {ZQL_OBJGOAL_MINIMIZE, ZQL_OBJGOAL_MAXIMIZE}) {
    Host host(Host::Kind::Minlp, goal);
    Machine m(host.zq, 1);
    // Asking for position 1 of list 2 grows the table to three lists. Skipped lists stay empty,
    // and the skipped position 0 holds null.
    auto root = m.create_root(2, 1);
    ASSERT_EQ(m.roots.size(), 3u);
    EXPECT_TRUE(m.roots[0].empty());
    EXPECT_TRUE(m.roots[1].empty());
    ASSERT_EQ(m.roots[2].size(), 2u);
    EXPECT_EQ(m.roots[2][0], nullptr);
    EXPECT_EQ(m.get_root(2, 1), root);
    // The bound that excludes nothing: minus infinity when minimizing, plus infinity when
    // maximizing.
    double const trivial = goal == ZQL_OBJGOAL_MINIMIZE ? -INFINITY : INFINITY;
    EXPECT_EQ(root->bound, trivial);
    EXPECT_EQ(root->value, trivial);
    EXPECT_EQ(m.last_bound, trivial);
    EXPECT_EQ(root->get_string_id(), "root");
    TimeStampData r(m);
    EXPECT_EQ(r.pseudo_costs.size(), 3u);
    EXPECT_EQ(r.work_quantum, -1.0);
  }
  struct Case {
    long long option, n, interval;
  };
  // With option 0 the interval shrinks as n grows: 100 still gives 1000, 101 gives 100, 10000
  // gives 10 and 20000 gives 1. A nonzero option is used as it is, 7 here.
  for (Case c : {Case{0, 50, 1000}, Case{0, 100, 1000}, Case{0, 101, 100}, Case{0, 1000, 100}, Case{0, 10000, 10},
                 Case{0, 20000, 1}, Case{7, 20000, 7}})
    EXPECT_EQ(zoquel::log_interval_for(c.option, c.n), c.interval) << c.n;
  Host host;
  EXPECT_EQ(Machine(host.zq, 1).log_interval, 1000);
}

// Pseudo-cost contributions of one stamp, posted in any order, fold to the
// same bits: they are added in task position order.
TEST(MipSearchState, PseudoCostSumsDoNotDependOnPostingOrder) {
  Host host;
  Machine m(host.zq, 1);
  // The fixed seed repeats the same values and shuffles in each run on a given library.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  std::vector<std::vector<zoquel::VariablePseudoCostInformation>> contributions(40);
  for (auto& records : contributions) {
    records.resize(3);
    for (auto& r : records) r = {1, 1, value(random) * 1e-3, value(random) * 1e5};
  }
  // The loop order is the posting order, while k stays the task position handed over with each
  // contribution. The earlier record starts at counts 2 and 3, so 40 contributions bring
  // down_count to 42.
  auto fold = [&](std::vector<int> order) {
    TimeStampData f(m), n(m);
    f.pseudo_costs[0] = {2, 3, 0.1, 0.7};
    for (int k : order) n.add_pseudo_costs(k, contributions[std::size_t(k)]);
    m.merge(f, n);
    return n.pseudo_costs;
  };
  std::vector<int> order(40);
  for (int k = 0; k < 40; ++k) order[std::size_t(k)] = k;
  auto const reference = fold(order);
  EXPECT_EQ(reference[0].down_count, 42);
  EXPECT_EQ(reference[2].up_count, 0);  // x2 is continuous
  for (int trial = 0; trial < 5; ++trial) {
    std::shuffle(order.begin(), order.end(), random);
    auto const folded = fold(order);
    for (int j = 0; j < 2; ++j) {
      // Compares bytes, with no tolerance: floating-point addition depends on order, so a sum
      // taken in posting order could differ in the last bits.
      EXPECT_EQ(std::memcmp(&folded[std::size_t(j)].down_sum, &reference[std::size_t(j)].down_sum, sizeof(double)), 0);
      EXPECT_EQ(std::memcmp(&folded[std::size_t(j)].up_sum, &reference[std::size_t(j)].up_sum, sizeof(double)), 0);
    }
  }
}

}  // namespace
