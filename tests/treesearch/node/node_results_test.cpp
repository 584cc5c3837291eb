// Node results: the merge of a node task's results into its targeted record,
// and the children a branching node creates.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "active/clp_layer.h"
#include "treesearch/node/node_task.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/node.h"
#include "zoquel.h"

namespace {

using mipfix::Host;
using mipfix::Machine;
using mipfix::TimeStampData;
using zoquel::BranchingDecisionVariable;
using zoquel::Cut;
using zoquel::CutType;
using zoquel::NodeNLPBB;
using zoquel::NodeTask;
using zoquel::NodeTaskDynamicData;
using Info = zoquel::MachineGlobalData::BranchAndBoundInfo;

// A node task of root id `root_id` on a node of depth `depth` and its
// private results, outside a run.
struct Posting {
  // The task is built from the parent's task and the node, and the data holds a pointer to the
  // task. Members are initialized in declaration order whatever this list says, so parent, node,
  // task and data must stay declared in that order.
  Posting(Machine& m, long long root_id = 0, long long depth = 0)
      : parent(m), node(new NodeNLPBB()), task(parent.task, node, -1, nullptr), data(&task) {
    node->depth = depth;
    task.get_task_info().root_id = root_id;
    task.get_task_info().restart_id = 1;
    data.time_stamp_data = &parent.record;
  }
  // Calls the merge directly on a record chosen by the test, so no worker or run is involved. The
  // position matters only to results that depend on the order of tasks, such as the last node
  // objective.
  void into(TimeStampData& record, long long position = 0) {
    task.update_targeted_time_stamp_data(data, record, position);
  }
  mipfix::OfflineTask parent;
  std::shared_ptr<NodeNLPBB> node;
  NodeTask task;
  NodeTaskDynamicData data;
};

// Each call allocates a new object, so two cuts with the same bound are equal in content but not
// in address. The set sizes checked further down rely on this.
std::shared_ptr<Cut const> cut(double upper) {
  return std::shared_ptr<Cut const>(new Cut(CutType::LazyConstraint, 0.0, upper, {0, 1}, {1.0, 1.0}));
}

TEST(NodeResults, NodeCountsByFinishAndChildren) {
  struct Case {
    char const* name;
    bool finished;
    long long children;
    Info expected;
  };
  // The fields are processed nodes, open nodes, greatest depth and restart id. A finished node
  // adds one to the first and takes itself off the second while adding its children: from 5 and 7,
  // two children give 6 and 7 - 1 + 2 = 8.
  Case const cases[] = {
      {"further round, no child", false, 0, {5, 7, 2, 1}},
      {"two children", true, 2, {6, 8, 3, 1}},
      {"one child", true, 1, {6, 7, 3, 1}},
      {"closed", true, 0, {6, 6, 3, 1}},
  };
  Host host;
  Machine m(host.zq, 1);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    TimeStampData record(m);
    record.branch_and_bound_infos = {Info{5, 7, 2, 1}};
    // Finished nodes lie at depth 3, below the record's deepest level 2, and raise it to 3. The
    // unfinished one at depth 1 leaves it at 2.
    Posting p(m, 0, c.finished ? 3 : 1);
    p.data.node_finished = c.finished;
    p.data.number_of_created_children = c.children;
    p.into(record);
    ASSERT_EQ(record.branch_and_bound_infos.size(), 1u);
    EXPECT_EQ(record.branch_and_bound_infos[0], c.expected);
    ASSERT_EQ(record.updated_nodes.size(), 1u);
    EXPECT_EQ(record.updated_nodes[0], p.node);
  }
}

TEST(NodeResults, RestartRequestAndNewRootIds) {
  Host host;
  Machine m(host.zq, 1);
  TimeStampData record(m);
  record.branch_and_bound_infos = {Info{3, 12, 4, 0}, Info{0, 1, 0, 0}};
  Posting restart(m, 0, 2);
  restart.data.restart_requested = true;
  restart.into(record);
  // The node counts as finished without children, so 3 becomes 4 and 12 becomes 11. Its depth 2
  // does not lower the recorded 4, and the request moves the restart id from 0 to 1.
  EXPECT_EQ(record.branch_and_bound_infos[0], (Info{4, 11, 4, 1}));

  // Root id 5 lies past the two existing entries, so the list grows to six. The gap is filled with
  // zero counts and restart id -1, and the new entry counts on from there: its open count goes to
  // 0 - 1 = -1 without being clamped, as no registration had added the root.
  Posting far(m, 5, 2);
  far.into(record);
  ASSERT_EQ(record.branch_and_bound_infos.size(), 6u);
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(record.branch_and_bound_infos[i], (Info{0, 0, 0, -1}));
  EXPECT_EQ(record.branch_and_bound_infos[5], (Info{1, -1, 2, -1}));
}

TEST(NodeResults, PseudoCostsOfIntegerVariablesOnly) {
  Host host;  // x0 integer, x1 binary, x2 continuous
  Machine m(host.zq, 1);
  TimeStampData finished(m), record(m);
  Posting p(m);
  p.data.pseudo_costs.assign(3, zoquel::VariablePseudoCostInformation{1, 2, 0.5, 1.5});
  p.into(record, 7);
  // The costs are checked only after the finished record is merged in as well, so the continuous
  // variable must still be at zero after both steps.
  m.merge(finished, record);
  EXPECT_EQ(record.pseudo_costs[0].down_count, 1);
  EXPECT_EQ(record.pseudo_costs[1].up_sum, 1.5);
  EXPECT_EQ(record.pseudo_costs[2].down_count, 0);
  EXPECT_EQ(record.pseudo_costs[2].up_count, 0);
  EXPECT_EQ(record.pseudo_costs[2].up_sum, 0.0);
}

TEST(NodeResults, WorkQuantumNeverDecreases) {
  struct Case {
    double record, posted, expected;
  };
  // The larger of the two values stays, whichever side it comes from; -1 on one side gives way to
  // a value on the other, and -1 on both remains.
  Case const cases[] = {{-1.0, -1.0, -1.0}, {5.0, 3.0, 5.0}, {-1.0, 3.0, 3.0}, {2.0, -1.0, 2.0}};
  Host host;
  Machine m(host.zq, 1);
  for (Case const& c : cases) {
    TimeStampData record(m);
    record.work_quantum = c.record;
    Posting p(m);
    p.data.relaxation_work = c.posted;
    p.into(record);
    EXPECT_EQ(record.work_quantum, c.expected);
  }
}

TEST(NodeResults, LastNodeObjectiveComesFromTheHighestPosition) {
  Host host;
  Machine m(host.zq, 1);
  TimeStampData record(m);
  struct Post {
    long long position;
    double value;
    double expected;
  };
  // Posts arrive out of order on purpose. Position 2 after 4 leaves the value 1.0, position 6
  // replaces it with 3.0, and 5 then comes too late to change it.
  Post const posts[] = {{4, 1.0, 1.0}, {2, 2.0, 1.0}, {6, 3.0, 3.0}, {5, 4.0, 3.0}};
  for (Post const& post : posts) {
    Posting p(m);
    p.node->value = post.value;
    p.into(record, post.position);
    EXPECT_TRUE(record.has_last_node_objective);
    EXPECT_EQ(record.last_node_objective, post.expected);
  }
}

TEST(NodeResults, SetsCountersAndFlagsAddUp) {
  Host host;
  Machine m(host.zq, 1);
  TimeStampData record(m);
  record.lazy_constraints_time = 1.0;
  record.node_time = 2.0;
  record.heuristic_infos[3].number_of_calls = 1;
  for (int k = 0; k < 2; ++k) {
    Posting p(m);
    // Only the first post sets the flag, so the second, which carries false, must not clear it.
    // The code of the first post must likewise outlast the second's.
    p.data.out_of_memory = k == 0;
    p.data.unbounded_code = k == 0 ? -301 : -300;
    p.data.cuts = {cut(1.0), cut(1.0), cut(2.0)};
    p.data.final_lazy_constraints = {cut(3.0)};
    p.data.final_lazy_constraints_time = 0.5;
    p.data.node_time = 0.25;
    p.data.number_of_root_cut_rounds = 2;
    p.data.number_of_counted_root_rounds = 3;
    p.data.number_of_counted_tree_nodes = 4;
    p.data.number_of_rounding_calls = 5;
    p.data.number_of_rounding_successes = 1;
    p.data.rounding_time = 0.125;
    p.data.cut_infos[int(CutType::Gomory)].tree_added = 6;
    p.data.cut_infos[int(CutType::Gomory)].accumulated = 0.75;
    p.into(record, k);
  }
  EXPECT_TRUE(record.out_of_memory);
  EXPECT_EQ(record.unbounded_code, -301);
  // Six cuts were posted, but the set compares contents: the bounds 1.0 and 2.0 leave two
  // elements.
  EXPECT_EQ(record.cuts.size(), 2u);
  EXPECT_EQ(record.lazy_constraints.size(), 1u);
  EXPECT_EQ(record.lazy_constraints_time, 2.0);
  EXPECT_EQ(record.node_time, 2.5);
  EXPECT_EQ(record.number_of_root_cut_rounds, 4);
  EXPECT_EQ(record.number_of_counted_root_rounds, 6);
  EXPECT_EQ(record.number_of_counted_tree_nodes, 8);
  // The rounding counters go to heuristic entry 3, on top of the call already there: 1 + 2 * 5 =
  // 11.
  EXPECT_EQ(record.heuristic_infos[3].number_of_calls, 11);
  EXPECT_EQ(record.heuristic_infos[3].number_of_successes, 2);
  EXPECT_EQ(record.heuristic_infos[3].time, 0.25);
  EXPECT_EQ(record.cut_infos[int(CutType::Gomory)].tree_added, 12);
  EXPECT_EQ(record.cut_infos[int(CutType::Gomory)].accumulated, 1.5);
}

// A node task that branches into the given decisions without solving
// anything; it registers its root as the search's first task does.
class BranchingTask : public NodeTask {
 public:
  // `registration`: the root's record as the search's first task posts it.
  BranchingTask(ZoquelTask const& parent, std::shared_ptr<NodeNLPBB> const& node, int decisions,
                Info registration = Info{0, 1, 5, 1})
      : treesearch::AbstractTask(parent.get_machine()),
        NodeTask(parent, node, -1, nullptr),
        decisions(decisions),
        registration(registration) {}
  void run() override {
    auto& data = static_cast<NodeTaskDynamicData&>(*get_machine().get_task_dynamic_data(*this));
    Info const info = registration;
    // The assignment replaces the whole list, so it has to be applied before the node's own counts
    // are added, or it would erase them. The lambda holds its own copy of the registration and
    // does not depend on the task's lifetime.
    get_machine().update_next_targeted_time_stamp_data(*this, [info](treesearch::AbstractTimeStampData& r) {
      static_cast<TimeStampData&>(r).branch_and_bound_infos.assign(1, info);
    });
    zoquel::BranchingDecisions list;
    // Variable 0 at 2.5 is split into the up branch [3, 10] first and the down branch [0, 2]
    // second.
    for (int i = 0; i < decisions; ++i)
      list.push_back(std::make_unique<BranchingDecisionVariable>(0, 2.5, i == 0 ? 3 : 0, i == 0 ? 10 : 2, 0.0));
    create_children(data, list);
    // Creating the children moves each decision out of the list, which leaves null pointers
    // behind.
    for (auto const& d : list) EXPECT_EQ(d, nullptr);
    finish(data);
  }
  int decisions;
  Info registration;
};

// Atomic because the solver can be called from several worker threads at once.
std::atomic<int> solves{0};
int countingSolver(ZQ_context* ctx) {
  ++solves;
  return ZQ_solve(ctx);
}

TEST(NodeResults, NodesOfAFirstAttemptThatRestartedEndWithoutASolve) {
  Host host;
  Machine m(host.zq, 2);
  mipfix::OfflineTask offline(m);
  auto root = m.create_root(0, 0);
  // The root of restart 0 asked for the restart: its open nodes are dropped.
  auto task = std::make_unique<BranchingTask>(offline.task, root, 2, Info{0, 1, 0, 1});
  task->get_task_info().root_id = 0;
  // The task belongs to restart 0 while the registered record already says 1; this mismatch makes
  // the nodes count as dropped.
  task->get_task_info().restart_id = 0;
  m.add_task(nullptr, std::move(task));
  zoquel::RelaxationSolver const saved = zoquel::relaxation_solver_seam().load();
  zoquel::relaxation_solver_seam().store(countingSolver);
  solves = 0;
  m.run();
  // The solver seam is global, so the saved solver goes back before any check, and later tests
  // don't run with the counting one.
  zoquel::relaxation_solver_seam().store(saved);
  EXPECT_EQ(solves.load(), 0);
  TimeStampData const& record = m.get_current_time_stamp_data();
  // The root leaves 1 - 1 + 2 = 2 open nodes, and both children then close unsolved: three
  // processed, none open, greatest depth 1.
  EXPECT_EQ(record.branch_and_bound_infos[0], (Info{3, 0, 1, 1}));
}

TEST(NodeResults, ChildrenInheritFromTheirParentAndCloseTheCount) {
  for (int k : {0, 1, 2}) {
    SCOPED_TRACE(k);
    Host host;
    ASSERT_EQ(ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_TERMINATE, 2), 0);
    // Two workers: both children start at one stamp and post to one record.
    Machine m(host.zq, 2);
    mipfix::OfflineTask offline(m);
    auto root = m.create_root(0, 1);
    root->bound = 1.5;
    // An empty basis is enough, since the checks compare the pointer and not the contents.
    auto basis = std::make_shared<zoquel::NodeLpBasis const>();
    root->lp_basis = basis;
    auto task = std::make_unique<BranchingTask>(offline.task, root, k);
    task->get_task_info().root_id = 0;
    task->get_task_info().restart_id = 1;
    m.add_task(nullptr, std::move(task));
    m.run();

    TimeStampData const& record = m.get_current_time_stamp_data();
    ASSERT_EQ(record.branch_and_bound_infos.size(), 1u);
    // The root and its k children are each processed once, and the registered open count 1 returns
    // to zero.
    EXPECT_EQ(record.branch_and_bound_infos[0].number_of_processed_nodes, 1 + k);
    EXPECT_EQ(record.branch_and_bound_infos[0].number_of_open_nodes, 0);
    EXPECT_EQ(root->children_bounds, std::vector<double>(std::size_t(k), 1.5));
    std::vector<std::shared_ptr<NodeNLPBB>> children;
    for (auto const& n : record.updated_nodes)
      if (n != root) children.push_back(n);
    // The two children can post in either order, so they are sorted by index before the checks by
    // position.
    std::sort(children.begin(), children.end(),
              [](auto const& a, auto const& b) { return a->child_index < b->child_index; });
    ASSERT_EQ(children.size(), std::size_t(k));
    // The children take the parent's LP basis; a node that made none (its
    // branching waits for strong branching) keeps it for the trials.
    EXPECT_EQ(root->lp_basis, k == 0 ? basis : nullptr);
    for (std::size_t i = 0; i < children.size(); ++i) {
      NodeNLPBB const& child = *children[i];
      EXPECT_EQ(child.lp_basis, basis);
      EXPECT_EQ(child.parent, root);
      EXPECT_EQ(child.child_index, (long long)i);
      // Counts down to zero at the last child: with two children the indices 0 and 1 have the
      // reverse indices 1 and 0.
      EXPECT_EQ(child.reverse_child_index, k - 1 - (long long)i);
      EXPECT_EQ(child.depth, 1);
      EXPECT_EQ(child.bound, 1.5);
      EXPECT_EQ(child.value, 0.0);
      ASSERT_NE(child.branching_decision, nullptr);
      EXPECT_EQ(child.branching_decision->to_string(), i == 0 ? "(0,3,10)" : "(0,0,2)");
    }
  }
}

}  // namespace
