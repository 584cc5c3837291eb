// Node tasks: queue priority, targeted time stamp, ids, schedule text and the
// copy of the start point.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "treesearch/node/node_task.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/node.h"

namespace {

using mipfix::Host;
using mipfix::Machine;
using zoquel::BranchingDecisionVariable;
using zoquel::NodeNLPBB;
using zoquel::NodeTask;

// Checks the values a node task derives from its search node, its ids and the host context. Where
// a task is needed, a test builds a Host, a Machine on that host and an OfflineTask on that
// machine, in this order, and taskOn then makes the task from the OfflineTask and a node. Nodes
// are put together by hand, with childOf linking each one to its parent. Tasks and tests share
// these nodes and the host context, so the tests change depths, bounds, variable values or problem
// flags directly and then read the result.
std::shared_ptr<NodeNLPBB> newNode() { return std::shared_ptr<NodeNLPBB>(new NodeNLPBB()); }

// A child of `parent` made by the decision (index, lower, upper, preference).
std::shared_ptr<NodeNLPBB> childOf(std::shared_ptr<NodeNLPBB> const& parent, long long index, double lower,
                                   double upper, double preference = 0.0) {
  auto child = newNode();
  // The child owns a reference to its parent. This keeps the intermediate nodes of nested childOf
  // calls alive, although the test holds no pointer to them.
  child->parent = parent;
  child->depth = parent->depth + 1;
  // The second argument, lower + 0.5, does not show in the ids: the decision (0, 3, 10) prints as
  // "(0,3,10)" with only index, lower and upper.
  child->branching_decision =
      std::make_unique<BranchingDecisionVariable>(index, lower + 0.5, lower, upper, preference);
  return child;
}

std::unique_ptr<NodeTask> taskOn(mipfix::OfflineTask& parent, std::shared_ptr<NodeNLPBB> const& node,
                                 long long root_id, long long restart_id, long long round = -1,
                                 double const* start_point = nullptr) {
  auto task = std::make_unique<NodeTask>(parent.task, node, round, start_point);
  // The ids are written after construction because a new task starts with the ids of the task that
  // made it. Setting them here gives each test its own pair.
  task->get_task_info().root_id = root_id;
  task->get_task_info().restart_id = restart_id;
  return task;
}

// A non-root priority has five entries, the last three being bound, minus depth and preference.
// Select rule 1 swaps bound and depth, so 12.5, -3 becomes -3, 12.5. Maximising negates the bound
// to -12.5. A root yields just two entries.
TEST(NodeTask, PriorityOrdersRootsFirstThenBoundDepthAndPreference) {
  struct Case {
    char const* name;
    int goal;
    int selectrule;
    bool root;
    long long restart;
    std::vector<double> expected;
  };
  Case const cases[] = {
      {"root of restart 1", ZQL_OBJGOAL_MINIMIZE, 0, true, 1, {1.0, -3.0}},
      {"depth 3, best bound first", ZQL_OBJGOAL_MINIMIZE, 0, false, 0, {0.0, 0.0, 12.5, -3.0, 1.0}},
      {"depth 3, depth first", ZQL_OBJGOAL_MINIMIZE, 1, false, 0, {0.0, 0.0, -3.0, 12.5, 1.0}},
      {"depth 3, maximising", ZQL_OBJGOAL_MAXIMIZE, 0, false, 0, {0.0, 0.0, -12.5, -3.0, 1.0}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(Host::Kind::Minlp, c.goal);
    ASSERT_EQ(ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_SELECTRULE, c.selectrule), 0);
    Machine m(host.zq, 1);
    mipfix::OfflineTask parent(m);
    auto root = newNode();
    // Three nested calls give depth 3. The ancestors keep preference 0, so the 1.0 that ends the
    // expected priority can come only from this node's own decision.
    auto node = childOf(childOf(childOf(root, 0, 3, 10), 1, 0, 0), 0, 4, 10, 1.0);
    node->bound = 12.5;
    auto task = taskOn(parent, c.root ? root : node, 0, c.restart);
    EXPECT_EQ(task->get_priority(), c.expected);
  }
}

// In these tables four times the threads delay the growth by two depths: the stamp first reaches 2
// at depth 1 with one thread and at depth 3 with four. Both rows end at 4 and stay there.
TEST(NodeTask, TargetedStampGrowsWithDepthAgainstTheThreadCount) {
  struct Case {
    long long threads;
    std::vector<long long> by_depth;  // depths 0, 1, 2, ...
  };
  Case const cases[] = {
      {4, {1, 1, 1, 2, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
      {1, {1, 2, 2, 3, 4, 4, 4}},
  };
  Host host;
  for (Case const& c : cases) {
    Machine m(host.zq, c.threads);
    mipfix::OfflineTask parent(m);
    auto node = newNode();
    auto task = taskOn(parent, node, 0, 1);
    for (std::size_t d = 0; d < c.by_depth.size(); ++d) {
      SCOPED_TRACE("threads " + std::to_string(c.threads) + ", depth " + std::to_string(d));
      // One task serves the whole row. It shares the node, so the stamp must be worked out from
      // the current depth at each call, not stored when the task is made.
      node->depth = (long long)d;
      EXPECT_EQ(task->get_targeted_time_stamp(), c.by_depth[d]);
    }
  }
}

TEST(NodeTask, StringIdNamesRootRestartPathAndRound) {
  Host host;
  Machine m(host.zq, 1);
  mipfix::OfflineTask parent(m);
  auto root = newNode();
  auto a = childOf(root, 0, 3, 10);
  auto b = childOf(a, 1, 0, 0);
  EXPECT_EQ(b->get_string_id(), "(0,3,10)_(1,0,0)");
  // The last part is the round plus one: the default round -1 prints as 0, and round 2 on the next
  // line prints as 3. The path runs from the root down, and a root without decisions prints "root"
  // instead.
  EXPECT_EQ(taskOn(parent, b, 2, 0)->get_string_id(), "2_0_(0,3,10)_(1,0,0)_0");
  EXPECT_EQ(taskOn(parent, b, 2, 0, 2)->get_string_id(), "2_0_(0,3,10)_(1,0,0)_3");
  EXPECT_EQ(taskOn(parent, root, 0, 1)->get_string_id(), "0_1_root_0");
  // A new task keeps the ids of the task that made it.
  auto first = taskOn(parent, root, 3, 1);
  NodeTask second(*first, a, -1, nullptr);
  EXPECT_EQ(second.get_task_info().root_id, 3);
  EXPECT_EQ(second.get_task_info().restart_id, 1);
}

TEST(NodeTask, ScheduleTextIsOneJsonLineWithKeysInOrder) {
  Host host;
  Machine m(host.zq, 1);
  mipfix::OfflineTask parent(m);
  auto root = m.create_root(0, 1);
  auto task = taskOn(parent, root, 0, 1);
  zoquel::NodeTaskDynamicData data(task.get());
  // The whole string is compared, so key order, spacing and number format all count. A bound of
  // 1.25 must appear with six decimals, as 1.250000, and round 4 as 5.
  EXPECT_EQ(task->get_extra_info(data),
            "{\"ROOT_ID\": 0, \"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"inf\", \"TYPE\": \"NODE\", \"BOUND\": -inf, "
            "\"BRANCHING_DECISION\": \"NONE\", \"DEPTH\": 0, \"CUTTING_PLANE_ROUND\": 0}");

  auto child = childOf(root, 0, 3, 10);
  child->bound = 1.25;
  auto second = taskOn(parent, child, 0, 1, 4);
  zoquel::NodeTaskDynamicData data2(second.get());
  EXPECT_EQ(second->get_extra_info(data2),
            "{\"ROOT_ID\": 0, \"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"inf\", \"TYPE\": \"NODE\", \"BOUND\": 1.250000, "
            "\"BRANCHING_DECISION\": \"(0,3,10)\", \"DEPTH\": 1, \"CUTTING_PLANE_ROUND\": 5}");
}

TEST(NodeTask, StartPointIsEmptyOrACopyOfTheHostsVariables) {
  Host host;
  Machine m(host.zq, 1);
  mipfix::OfflineTask parent(m);
  auto root = newNode();
  EXPECT_EQ(taskOn(parent, root, 0, 1)->start_point, nullptr);
  // Longer than the host's three variables: only three are read.
  std::vector<double> point = {1.5, 0.0, 2.5, 99.0, 98.0};
  auto task = taskOn(parent, root, 0, 1, -1, point.data());
  ASSERT_NE(task->start_point, nullptr);
  // Changing the caller's array after construction separates a copy from a kept pointer: with a
  // kept pointer the next line would read -7.0.
  point[0] = -7.0;
  EXPECT_EQ(task->start_point[0], 1.5);
  EXPECT_EQ(task->start_point[1], 0.0);
  EXPECT_EQ(task->start_point[2], 2.5);
}

TEST(NodeTask, IntegralityOfOneVariable) {
  Host host(Host::Kind::Milp);
  double* x = host.zq->app_x;
  double const tol = host.zq->opt.mip_integer_tol;
  // Half a tolerance away from 2 still counts as integral, while three tolerances away does not.
  x[0] = 2.0 + tol / 2;
  EXPECT_TRUE(zoquel::is_integral(host.zq, 0));
  x[0] = 2.0 + 3 * tol;
  EXPECT_FALSE(zoquel::is_integral(host.zq, 0));
  // A fixed variable of an LP counts as integral wherever it sits.
  host.zq->app_xLoBnds[0] = host.zq->app_xUpBnds[0] = 3.0;
  x[0] = 3.4;
  EXPECT_TRUE(zoquel::is_integral(host.zq, 0));
  // With the same bounds and the same value 3.4, clearing the LP flag ends the exception for fixed
  // variables, so the distance to the nearest integer decides again.
  host.zq->pclass.is_lp = 0;
  EXPECT_FALSE(zoquel::is_integral(host.zq, 0));
}

}  // namespace

namespace {

// The cut setting makes its difference at round 0: 0 refuses, 1 accepts the root but not depth 1,
// and 2 accepts both. At round 1 the root is accepted even with setting 0. Round 97 is the last
// one accepted, and an outside LP solver refuses even the root's first processing.
TEST(NodeTask, CutRoundsRunAtDepthZeroAndPowersOfTwoWithinTheRoundLimit) {
  struct Case {
    char const* name;
    long long depth;
    long long round;
    int cutting_plane;  // mip_cutting_plane
    bool lp_outside;    // a linear host solved by an outside LP solver
    bool expected;
  };
  Case const cases[] = {
      {"root, first processing", 0, -1, 2, false, true},
      {"depth 1", 1, -1, 2, false, true},
      {"depth 2", 2, -1, 2, false, true},
      {"depth 3", 3, -1, 2, false, false},
      {"depth 4", 4, -1, 2, false, true},
      {"depth 6", 6, -1, 2, false, false},
      {"depth 8", 8, -1, 2, false, true},
      {"depth 16", 16, -1, 2, false, true},
      {"root, round 97", 0, 97, 2, false, true},
      {"root, round 98", 0, 98, 2, false, false},
      {"root, round 0, no cuts", 0, 0, 0, false, false},
      {"root, round 1, no cuts", 0, 1, 0, false, true},
      {"root, round 0, root cuts", 0, 0, 1, false, true},
      {"depth 1, round 0, root cuts", 1, 0, 1, false, false},
      {"depth 1, round 0, all cuts", 1, 0, 2, false, true},
      {"outside LP solver", 0, -1, 2, true, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.lp_outside ? Host::Kind::Milp : Host::Kind::Minlp);
    ASSERT_EQ(ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_CUTTING_PLANE, c.cutting_plane), 0);
    if (c.lp_outside) host.zq->opt.act_lpsolver = 2;
    Machine m(host.zq, 1);
    mipfix::OfflineTask parent(m);
    auto node = newNode();
    std::shared_ptr<NodeNLPBB> root = node;
    // Each pass adds one level, so the node ends at exactly the case's depth. A depth of 0 leaves
    // the root itself.
    for (long long d = 0; d < c.depth; ++d) node = childOf(node, 0, 0, 10);
    EXPECT_EQ(taskOn(parent, node, 0, 1, c.round)->cut_allowance(), c.expected);
  }
}

// The bound must rise when minimising and fall when maximising, by at least 1e-4 of the previous
// value. From 10 down to 9.9995 is 5e-5 and too little, while 9.998 is 2e-4 and enough. From -4 to
// -4.001 is a move the wrong way when minimising.
TEST(NodeTask, AnotherRoundNeedsARelativeImprovementOfOneTenThousandth) {
  struct Case {
    double previous, current;
    bool maximising, expected;
  };
  Case const cases[] = {
      {1.0, 1.00005, false, false}, {1.0, 1.0002, false, true}, {10.0, 9.9995, true, false},
      {10.0, 9.998, true, true},    {-4.0, -4.001, false, false},
      // From 0, the improvement counts against 1e-6: 1e-10 is exactly enough.
      {0.0, 0.5e-10, false, false}, {0.0, 1e-10, false, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.previous) + " -> " + std::to_string(c.current));
    EXPECT_EQ(NodeTask::improves_enough(c.previous, c.current, c.maximising), c.expected);
  }
}

}  // namespace

namespace {

TEST(NodeTask, RelaxationPointIntegralityAndBoundChecks) {
  Host host(Host::Kind::Milp);  // x0 integer in [0, 10], x1 binary
  ZQ_context* S = host.zq;
  Machine m(S, 1);
  mipfix::OfflineTask parent(m);
  auto task = taskOn(parent, newNode(), 0, 1);
  double const tol = S->opt.mip_integer_tol;

  S->app_x[0] = 4.0 + tol / 2;
  S->app_x[1] = 1.0;
  EXPECT_TRUE(task->is_relaxation_solution_integral(S));
  S->app_x[1] = 0.5;
  EXPECT_FALSE(task->is_relaxation_solution_integral(S));
  // A fixed variable of a linear problem is skipped.
  S->app_xLoBnds[1] = S->app_xUpBnds[1] = 1.0;
  EXPECT_TRUE(task->is_relaxation_solution_integral(S));
  // Variable 1 is still fixed and still at 0.5, but outside an LP it is no longer skipped, so the
  // point turns fractional.
  S->pclass.is_lp = 0;
  EXPECT_FALSE(task->is_relaxation_solution_integral(S));

  // Fractional values outside the bounds raise; integral ones do not.
  S->app_xLoBnds[1] = 0.0;
  // Variable 1 returns to an integral value, so that variable 0 alone can raise in the checks
  // below.
  S->app_x[1] = 1.0;
  S->app_xLoBnds[0] = 3.0;
  S->app_x[0] = 2.0;
  EXPECT_NO_THROW(task->check_feasible_solution_bounds(S));
  S->app_x[0] = 2.5;
  // The exception is caught by hand because its text is examined too. ADD_FAILURE reports the case
  // where nothing is thrown.
  try {
    task->check_feasible_solution_bounds(S);
    ADD_FAILURE() << "no exception";
  } catch (std::logic_error const& e) {
    std::string const text = e.what();
    // rfind with position 0 matches only at the start of the text, so this is a prefix test. The
    // host is also passed as the solved context, which is why the edited lower bound 3 shows up
    // under both names.
    EXPECT_EQ(text.rfind("variable_id: 0; zoquel_context_orig->app_xLoBnds[variable_id]: 3.000000; "
                         "zoquel_context_orig->app_xUpBnds[variable_id]: 10.000000; ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("; zoquel_context->app_x[variable_id] = 2.500000 < zoquel_context->app_xLoBnds[variable_id] "
                        "= 3.000000."),
              std::string::npos)
        << text;
  }
  // The value 2.5 stays while the bounds move to [0, 2], so the lower check now passes and the
  // upper one must raise.
  S->app_xLoBnds[0] = 0.0;
  S->app_xUpBnds[0] = 2.0;
  try {
    task->check_feasible_solution_bounds(S);
    ADD_FAILURE() << "no exception";
  } catch (std::logic_error const& e) {
    EXPECT_NE(std::string(e.what()).find(" > zoquel_context->app_xUpBnds[variable_id] = 2.000000."),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
