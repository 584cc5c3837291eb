// The diving rule with stub divers (values, children, batch sizes by depth,
// errors) and the diving task's nested search (options, guide point, cutoff,
// a found point).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "treesearch/heuristics/diving_rule.h"
#include "treesearch/heuristics/diving_task.h"
#include "treesearch/heuristics/heuristics_fixture.h"
#include "treesearch/heuristics/nested_mip.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"

namespace {

using heurfix::Model;
using heurfix::Row;
using mipfix::FunctionTask;
using mipfix::Machine;
using Point = std::vector<double>;
using zoquel::BranchingDecisionVariable;
using zoquel::BranchingDecisionVariables;

// Proposes floor(x) (or a fixed value per variable) and scores by index.
class StubDiver : public zoquel::AbstractDiver {
 public:
  explicit StubDiver(ZQ_context const* ctx) : AbstractDiver(ctx), ctx(ctx) {}
  // Reads app_x at call time, so a test may change the point after building the diver.
  double value(long long j) const override {
    auto it = values.find(j);
    return it != values.end() ? it->second : std::floor(ctx->app_x[j]);
  }
  // The lowest score wins in the rule, so candidates are taken in index order and the expected
  // lists are easy to predict.
  double score(long long j, double) const override { return double(j); }
  ZQ_context const* ctx;
  std::map<long long, double> values;
};

// A node context: variables with bounds and types at point x.
struct NodeContext {
  NodeContext(Point const& lo, Point const& up, std::vector<int> const& types, Point const& x)
      : model(lo, up, types) {
    std::copy(x.begin(), x.end(), model.zq->app_x);
  }
  Model model;
  ZQ_context* zq() { return model.zq; }
};

struct Child {
  double preference;
  long long var;
  double lo, up;
  // Exact comparison is fine here: the expected preferences and bounds are small whole numbers,
  // which double holds exactly.
  bool operator==(Child const& o) const {
    return preference == o.preference && var == o.var && lo == o.lo && up == o.up;
  }
};
// Lets gtest print a readable child on a mismatch; it has to sit in Child's namespace to be found.
std::ostream& operator<<(std::ostream& s, Child const& c) {
  return s << "{" << c.preference << ", " << c.var << ", [" << c.lo << ", " << c.up << "]}";
}

// Flattens single-variable children. The reference cast throws std::bad_cast if the rule returned
// a batch, so a wrong kind of decision fails the test.
std::vector<Child> singles(zoquel::BranchingDecisions const& d) {
  std::vector<Child> out;
  for (auto const& p : d) {
    auto const& v = dynamic_cast<BranchingDecisionVariable const&>(*p);
    out.push_back({v.preference, v.variable_index, v.new_lower_bound, v.new_upper_bound});
  }
  return out;
}

std::shared_ptr<zoquel::NodeNLPBB> rootNode() { return std::shared_ptr<zoquel::NodeNLPBB>(new zoquel::NodeNLPBB()); }

// 63 unfixed variables still get single-variable branching; a node with 64 gets a batch in
// NonPositiveBatchGivesOneEmptyChild. The diver proposes 2 for 2.3, which splits [0, 5] into [0,
// 1], [3, 5] and the fixing child [2, 2], listed last with preference 0.
TEST(DivingRule, SmallNodesBranchOnTheBestCandidateIntoThreeChildren) {
  // 63 unfixed variables: x0 = 2.3 in [0, 5] and 62 continuous ones.
  Point lo(63, 0), up(63, 5), x(63, 1.5);
  std::vector<int> types(63, 0);
  types[0] = 1;
  x[0] = 2.3;
  NodeContext c(lo, up, types, x);
  StubDiver diver(c.zq());
  auto node = rootNode();
  EXPECT_EQ(singles(zoquel::branching_diving(*node, c.zq(), diver)),
            (std::vector<Child>{{1.0, 0, 0, 1}, {2.0, 0, 3, 5}, {0.0, 0, 2, 2}}));
  // At the bounds' edge only the fixing child and the open side remain.
  c.zq()->app_x[0] = 0.7;
  // The proposal 0 equals the lower bound, so nothing is left below it. The upper side now has
  // preference 1 instead of 2: the number follows the sides that remain, not the direction.
  EXPECT_EQ(singles(zoquel::branching_diving(*node, c.zq(), diver)),
            (std::vector<Child>{{1.0, 0, 1, 5}, {0.0, 0, 0, 0}}));
}

TEST(DivingRule, ValuesFromBoundsNearnessAndTheDiver) {
  // x0 = 3.004 (near: the far side 4), x1 = 2.996 (near: 2), x2 = 1.5 with
  // lower bound 2 (the bound), x3 = 4.5 with upper bound 4 (the bound), x4 =
  // 2.5 (the diver's 2), x5 = 6.0 (integral: no candidate).
  NodeContext c({0, 0, 2, 0, 0, 0}, {10, 10, 10, 4, 10, 10}, {1, 1, 1, 1, 1, 2}, {3.004, 2.996, 1.5, 4.5, 2.5, 1});
  StubDiver diver(c.zq());
  auto node = rootNode();
  Child const expected[] = {{0.0, 0, 4, 4}, {0.0, 1, 2, 2}, {0.0, 2, 2, 2}, {0.0, 3, 4, 4}, {0.0, 4, 2, 2}};
  // Each variable alone: its fixing child is the last one.
  for (int keep = 0; keep < 5; ++keep) {
    SCOPED_TRACE(keep);
    // All variables start at integral points within their bounds, and the next step brings back
    // the one under test. That leaves a single candidate, so the scores cannot influence which
    // variable is picked.
    NodeContext one({0, 0, 2, 0, 0, 0}, {10, 10, 10, 4, 10, 10}, {1, 1, 1, 1, 1, 2},
                    {3, 3, 2, 4, 2, 1});
    one.zq()->app_x[keep] = c.zq()->app_x[keep];
    StubDiver d(one.zq());
    auto children = singles(zoquel::branching_diving(*node, one.zq(), d));
    // Stops here on an empty list, where back() would be undefined.
    ASSERT_FALSE(children.empty());
    EXPECT_EQ(children.back(), expected[keep]);
  }
}

// n integer variables at 0.5 (far) or 0.005 (near), in [0, 1], with a root
// whose context has them all unfixed; the node at `depth`.
struct BatchCase {
  explicit BatchCase(int n, double value = 0.5)
      : node(Point(std::size_t(n), 0), Point(std::size_t(n), 1), std::vector<int>(std::size_t(n), 1),
             Point(std::size_t(n), value)),
        root(rootNode()) {
    Model rootModel(Point(std::size_t(n), 0), Point(std::size_t(n), 1), std::vector<int>(std::size_t(n), 1));
    // release() hands the context to the root node, because rootModel is destroyed when this
    // constructor ends. The batch rule takes its starting count of unfixed variables from this
    // context.
    root->kept_context = rootModel.release();
  }
  // The child hangs directly below the root whatever its depth, so a test can ask for depth 60
  // without building the levels between. Depth 0 passes the root itself.
  zoquel::BranchingDecisions at(long long depth) {
    std::shared_ptr<zoquel::NodeNLPBB> child(new zoquel::NodeNLPBB());
    child->parent = root;
    child->depth = depth;
    StubDiver diver(node.zq());
    return zoquel::branching_diving(depth == 0 ? *root : *child, node.zq(), diver);
  }
  NodeContext node;
  std::shared_ptr<zoquel::NodeNLPBB> root;
};

// Expects one child that fixes several variables at once and returns their indices in the order
// chosen. EXPECT does not stop the test, so the empty case returns before d[0] is read.
std::vector<long long> batch(zoquel::BranchingDecisions const& d) {
  EXPECT_EQ(d.size(), 1u);
  std::vector<long long> vars;
  if (d.empty()) return vars;
  auto const& list = dynamic_cast<BranchingDecisionVariables const&>(*d[0]);
  EXPECT_EQ(list.preference, 0.0);
  for (auto const& v : list.decisions) {
    EXPECT_EQ(v.new_lower_bound, v.new_upper_bound);
    vars.push_back(v.variable_index);
  }
  return vars;
}

// The 100 variables unfixed at the root give r = 50, 25, 12, 6, 3, 1, 0 at depths 0 to 6. After
// that r falls by one a level: -32 at depth 38, which still branches, and -33 at depth 39, where
// no child is returned and the dive ends. The batch size k is the unfixed count minus r, capped by
// the candidates, so k = 132 still gives 100.
TEST(DivingRule, BatchHalvesPerLevelAndEndsBelowMinus32) {
  BatchCase b(100);
  std::vector<long long> first50;
  for (long long j = 0; j < 50; ++j) first50.push_back(j);
  // Depth 0: r = 50, k = 100 - 50; the best scores (smallest index) first.
  EXPECT_EQ(batch(b.at(0)), first50);
  // Depth 1: r = 25, k = 75.
  EXPECT_EQ(batch(b.at(1)).size(), 75u);
  // From depth 6 on r <= 0: every candidate at once.
  EXPECT_EQ(batch(b.at(6)).size(), 100u);
  EXPECT_EQ(batch(b.at(38)).size(), 100u);
  EXPECT_TRUE(b.at(39).empty());
  EXPECT_TRUE(b.at(60).empty());
}

TEST(DivingRule, NearOnlyBatchesFixOnTheFarSide) {
  // All candidates near (3.004-like: 0.005 above 0 fixes at 1).
  BatchCase b(100, 0.005);
  // The result is kept in a variable because the list below is a reference into it.
  auto const d = b.at(0);
  auto const& list = dynamic_cast<BranchingDecisionVariables const&>(*d.at(0));
  ASSERT_EQ(list.decisions.size(), 50u);
  // The stub diver would propose floor(0.005) = 0, so a bound of 1 shows that near candidates do
  // not ask the diver.
  for (auto const& v : list.decisions) EXPECT_EQ(v.new_lower_bound, 1.0);
}

TEST(DivingRule, NonPositiveBatchGivesOneEmptyChild) {
  // 130 variables, all unfixed at the root (r = 65 after the halving at
  // depth 0); at the node 66 are fixed, leaving 64 unfixed of which 10 are
  // fractional integers: k = 64 - 65 < 0.
  Point lo(130, 0), up(130, 1), x(130, 0.5);
  std::vector<int> types(130, 0);
  for (int j = 0; j < 10; ++j) types[std::size_t(j)] = 1;
  // Upper bound and point both become 0 for indices 64 to 129, which fixes those 66 variables and
  // leaves 64 free.
  for (int j = 64; j < 130; ++j) up[std::size_t(j)] = 0, x[std::size_t(j)] = 0;
  NodeContext c(lo, up, types, x);
  auto root = rootNode();
  Model rootModel(Point(130, 0), Point(130, 1), std::vector<int>(130, 0));
  root->kept_context = rootModel.release();
  StubDiver diver(c.zq());
  auto const d = zoquel::branching_diving(*root, c.zq(), diver);
  ASSERT_EQ(d.size(), 1u);
  // One child without decisions differs from no child at all: the dive can still go a level
  // deeper, where r is smaller, whereas an empty result ends it.
  EXPECT_TRUE(dynamic_cast<BranchingDecisionVariables const&>(*d[0]).decisions.empty());
  // One fixed variable fewer at the node: k = 65 - 65 = 0, still empty.
  Point up2(up);
  // Frees index 64 again. It is continuous, so the unfixed count rises to 65 while the ten
  // candidates stay the same.
  up2[64] = 1;
  NodeContext c2(lo, up2, types, x);
  StubDiver diver2(c2.zq());
  auto const d2 = zoquel::branching_diving(*root, c2.zq(), diver2);
  ASSERT_EQ(d2.size(), 1u);
  EXPECT_TRUE(dynamic_cast<BranchingDecisionVariables const&>(*d2[0]).decisions.empty());
}

TEST(DivingRule, Errors) {
  auto node = rootNode();
  {
    // The integer variable sits at 2 and the fractional one is continuous, so there is no
    // candidate.
    NodeContext c({0, 0}, {5, 5}, {1, 0}, {2, 2.5});
    StubDiver diver(c.zq());
    try {
      zoquel::branching_diving(*node, c.zq(), diver);
      ADD_FAILURE() << "no error";
    } catch (std::logic_error const& e) {
      EXPECT_STREQ(e.what(), "No variable found to branch on in guided branching.");
    }
  }
  struct Case {
    double value;
    std::string text;
  };
  // One proposal on each side of [0, 5]. Variable 3 is the only integer one, so the index in the
  // text is certain; the numbers are printed with six decimals.
  for (Case const& k : {Case{-1, "Branching value '-1.000000' for variable '3' is strictly lesser than its lower "
                                 "bound '0.000000'."},
                        Case{7, "Branching value '7.000000' for variable '3' is strictly greater than its upper "
                                "bound '5.000000'."}}) {
    NodeContext c({0, 0, 0, 0}, {5, 5, 5, 5}, {0, 0, 0, 1}, {1, 1, 1, 2.5});
    StubDiver diver(c.zq());
    diver.values[3] = k.value;
    try {
      zoquel::branching_diving(*node, c.zq(), diver);
      ADD_FAILURE() << "no error";
    } catch (std::logic_error const& e) {
      EXPECT_EQ(std::string(e.what()), k.text);
    }
  }
}

struct Probed {
  std::string tag;
  std::map<std::string, int> options;
  double cutoff = 0;
  int guides = 0;
  Point guide;
};
// The seam stores a plain function pointer, which cannot capture anything, so the probe reaches
// the test's vector through this global. It must be set before the probe is installed.
std::vector<Probed>* probed = nullptr;
// Copies everything it needs out of the nested context during the call, including the guide's
// values, so the checks after the run do not touch that context.
void probe(ZQ_context* sub, char const* tag) {
  Probed p;
  p.tag = tag;
  ZqOptions const& o = sub->opt;
  p.options = {{"maxnodes", int(o.mip_maxnodes)},
               {"restart", o.mip_restart},
               {"clique", o.mip_clique},
               {"knapsack", o.mip_knapsack},
               {"mir", o.mip_mir},
               {"zerohalf", o.mip_zerohalf},
               {"gomory", o.mip_gomory},
               {"feaspump", o.mip_heuristic_feaspump},
               {"mpec", o.mip_heuristic_mpec},
               {"misqp", o.mip_heuristic_misqp},
               {"lns", o.mip_heuristic_lns},
               {"diving", o.mip_heuristic_diving},
               {"rounding", o.mip_rounding},
               {"branchrule", o.mip_branchrule},
               {"selectrule", o.mip_selectrule},
               {"terminate", o.mip_terminate},
               {"rootalg", o.mip_rootalg}};
  p.cutoff = o.mip_cutoff;
  // The count is taken only when the guide array exists; otherwise it is reported as 0 and no
  // guide is copied.
  p.guides = sub->mip.guides ? sub->mip.num_guides : 0;
  if (p.guides > 0) p.guide.assign(sub->mip.guides[0], sub->mip.guides[0] + sub->app_n);
  probed->push_back(p);
}

TEST(DivingTask, NestedSearchOptionsGuidePointAndPoint) {
  for (int type = 4; type <= 8; ++type) {
    SCOPED_TRACE(type);
    mipfix::Host host(mipfix::Host::Kind::Milp);
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_METHOD, 1);
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_NODEALG, 1);
    std::copy_n(Point{2.5, 1}.data(), 2, host.zq->app_x);
    Point const guide = {3, 0};
    // A fresh vector for each type, so the later size check means one nested solve per dive.
    std::vector<Probed> probes;
    probed = &probes;
    zoquel::nested_solve_probe_seam().store(probe);
    Machine m(host.zq, 1);
    m.add_task(nullptr, std::make_unique<FunctionTask>(m, [&](FunctionTask& t, mipfix::DynamicData&) {
      t.add_task(std::make_unique<zoquel::DivingTask>(t, nullptr, 0, host.zq, type, guide.data()));
    }));
    m.run();
    // Uninstalls the probe before the vector it writes to goes out of scope and before an ASSERT
    // can leave the test early.
    zoquel::nested_solve_probe_seam().store(nullptr);
    ASSERT_EQ(probes.size(), 1u);
    Probed const& p = probes[0];
    EXPECT_EQ(p.tag, zoquel::DivingTask::tag_of(type));
    std::map<std::string, int> const expected = {
        {"maxnodes", 10000}, {"restart", 0},    {"clique", 0},        {"knapsack", 0},   {"mir", 0},
        {"zerohalf", 0},     {"gomory", 0},     {"feaspump", 0},      {"mpec", 0},       {"misqp", 0},
        {"lns", 0},          {"diving", 0},     {"rounding", 4},      {"branchrule", type},
        {"selectrule", 1},   {"terminate", 2},  {"rootalg", 1}};
    EXPECT_EQ(p.options, expected);
    EXPECT_GE(p.cutoff, 1e20);  // empty pool: no cutoff
    // Only types 7 and 8 pass the guide point on to the nested search; the others must ignore it
    // although the task received it.
    if (type >= 7) {
      EXPECT_EQ(p.guides, 1);
      EXPECT_EQ(p.guide, guide);
    } else {
      EXPECT_EQ(p.guides, 0);
    }
    auto const& record = m.get_current_time_stamp_data();
    // The type also serves as the index of the heuristic's statistics entry.
    EXPECT_EQ(record.heuristic_infos[std::size_t(type)].number_of_calls, 1);
    // The dive ends at an integer point: min -x0 - 2 x1 on x0 + x1 <= 3.5.
    ASSERT_EQ(record.solution_pool->solutions.size(), 1u);
    auto const& s = static_cast<zoquel::Solution const&>(**record.solution_pool->solutions.begin());
    EXPECT_EQ(s.tag, zoquel::DivingTask::tag_of(type));
    EXPECT_LE(s.x[0] + s.x[1], 3.5 + 1e-9);
  }
}

}  // namespace
