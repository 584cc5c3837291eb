// The heuristic task frame: string ids, schedule texts, priorities, targeted
// stamps, queue flags and the statistics entries the tasks count in.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "treesearch/heuristics/dichotomic_rounding.h"
#include "treesearch/heuristics/diving_task.h"
#include "treesearch/heuristics/feasibility_pump.h"
#include "treesearch/heuristics/improvement_tasks.h"
#include "treesearch/heuristics/local_search_task.h"
#include "treesearch/heuristics/mpec_misqp_tasks.h"
#include "treesearch/heuristics/rens_rins_tasks.h"
#include "treesearch/heuristics/repair_task.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"

namespace {

using mipfix::FunctionTask;
using mipfix::Host;
using mipfix::Machine;
using zoquel::HeuristicTask;

// A creating task "X" of root id 0 and restart id 1.
struct Creator {
  // The function is left empty because this task is never run. It only lends its id and task info
  // to the heuristic tasks built from it, which is why these are set by hand.
  explicit Creator(Machine& m) : task(m, {}) {
    task.id = "X";
    task.get_task_info().root_id = 0;
    task.get_task_info().restart_id = 1;
  }
  FunctionTask task;
};

// A root with its first round's cut list, as the node tasks that start the
// heuristics leave it.
std::shared_ptr<zoquel::NodeNLPBB> root() {
  std::shared_ptr<zoquel::NodeNLPBB> node(new zoquel::NodeNLPBB());
  node->cuts.resize(1);
  return node;
}

// The point and row values are fixed, and the objective is whatever the caller asks for, not
// computed from them. This lets a test request a value that is easy to recognise in a text.
std::shared_ptr<zoquel::Solution> solutionOf(Machine& m, double objective) {
  double const x[3] = {2, 1, 0};
  double const c[2] = {3, 2};
  return std::make_shared<zoquel::Solution>(m, x, c, objective, 0.0, 0.0, "T");
}

TEST(HeuristicTaskFrame, StringIdsPrioritiesTargetsAndQueueFlags) {
  Host host;
  Machine m(host.zq, 1);
  // Nothing is queued or run in this test. It checks only the state that the constructors leave
  // behind.
  Creator creator(m);
  auto node = root();
  double const point[3] = {2.5, 0.5, 1.0};
  ZQ_context* ctx = host.zq;

  zoquel::DivingTask gdiv(creator.task, node, -1 + 1, ctx, 7, point);
  zoquel::DichotomicRoundingTask up(creator.task, node, 0, ctx, zoquel::UP);
  zoquel::DichotomicRoundingTask down(creator.task, node, 0, ctx, zoquel::DOWN);
  zoquel::FeasibilityPumpTask pump(creator.task, node, 0, point);
  zoquel::MpecTask mpec(creator.task, node, 0, ctx);
  // Built without a node or a start point; the null start must stay null, as checked further down.
  zoquel::MisqpTask misqp(creator.task, {}, 0, nullptr);
  zoquel::RensTask rens(creator.task, node, 0, ctx);
  zoquel::RinsTask rins(creator.task, node, 0, ctx, point);
  zoquel::LocalBranchingTask lb(creator.task, {}, 0, point);
  zoquel::MutationTask mutation(creator.task, solutionOf(m, 1.0));
  zoquel::RepairTask repair(creator.task, point);
  zoquel::LocalSearchParameters parameters;
  parameters.name = "lb";
  zoquel::LocalSearchTask ls(creator.task, parameters);

  // Borrows the tasks, which live on the stack of this test.
  struct Row {
    HeuristicTask* task;
    std::string id;
    long long target;
  };
  // Ids come in three forms. The dive and both dichotomic tasks start with root id, restart id and
  // node, as in 0_1_root_0; repair uses a bare word; the rest append a suffix to the creator's id
  // X. Only the local search is targeted at stamp 1 instead of 2.
  std::vector<Row> const rows = {
      {&gdiv, "0_1_root_0_GDIV", 2},
      {&up, "0_1_root_0_dichotomic_up_rounding", 2},
      {&down, "0_1_root_0_dichotomic_down_rounding", 2},
      {&pump, "X_feaspump", 2},
      {&mpec, "X_mpec", 2},
      {&misqp, "X_misqp", 2},
      {&rens, "X_rens", 2},
      {&rins, "X_rins", 2},
      {&lb, "X_localbranching", 2},
      {&mutation, "X_mutation", 2},
      {&repair, "repair", 2},
      {&ls, "X_local_search_lb", 1},
  };
  for (Row const& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(r.task->get_string_id(), r.id);
    EXPECT_EQ(r.task->get_targeted_time_stamp(), r.target);
    // Root id and restart id come from the creator, so they must also be right for tasks that were
    // given no node.
    EXPECT_EQ(r.task->get_task_info().root_id, 0);
    EXPECT_EQ(r.task->get_task_info().restart_id, 1);
    // The MISQP task is the one exception, with an empty priority vector instead of {1, -1}.
    if (r.task == &misqp)
      EXPECT_TRUE(r.task->get_priority().empty());
    else
      EXPECT_EQ(r.task->get_priority(), (std::vector<double>{1.0, -1.0}));
    EXPECT_EQ(r.task->get_depth(), -1.0);
    // Comparing the flag with the task's identity checks both directions: RENS must have slot 1,
    // and no other task may have it. The next line does the same for RINS and slot 2.
    EXPECT_EQ(r.task->get_task_info().use_special_slot_1, r.task == &rens);
    EXPECT_EQ(r.task->get_task_info().use_special_slot_2, r.task == &rins);
  }
  // Points are the tasks' own copies.
  EXPECT_NE(gdiv.guide_point.get(), point);
  // Together with the address check above this shows a real copy: a different buffer with the same
  // content.
  EXPECT_EQ(gdiv.guide_point[0], 2.5);
  EXPECT_EQ(gdiv.diving_type, 7);
  // The limits from here on are defaults set by the constructors, as no caller passes them.
  EXPECT_EQ(pump.iteration_limit, 100);
  EXPECT_EQ(pump.number_of_iterations, 0);
  EXPECT_EQ(rens.node_limit, 2);
  EXPECT_EQ(rins.reference_point[2], 1.0);
  EXPECT_EQ(lb.reference_point, (std::vector<double>{2.5, 0.5, 1.0}));
  EXPECT_EQ(lb.node_limit, 50);
  EXPECT_EQ(lb.distance_limit, 10);
  EXPECT_EQ(mutation.node_limit, 256);
  EXPECT_EQ(mutation.cutting_plane_round, -1);
  EXPECT_EQ(misqp.start_point, nullptr);
  EXPECT_EQ(ls.parameters.name, "lb");
  // This constructor receives only a creator and parameters, so there is no node to hold.
  EXPECT_EQ(ls.node, nullptr);
  // Diving tags by type.
  char const* const tags[] = {"FDIV", "VDIV", "CDIV", "GDIV", "LDIV"};
  // Types run from 4 to 8, so type - 4 is the index: type 7 gives tags[3], which is GDIV.
  for (int type = 4; type <= 8; ++type) EXPECT_EQ(zoquel::DivingTask::tag_of(type), tags[type - 4]);
  // Type 3 is just below the first dive type and gets an empty tag.
  EXPECT_EQ(zoquel::DivingTask::tag_of(3), "");
}

TEST(HeuristicTaskFrame, ScheduleTexts) {
  // Both directions are run because the text for a missing solution depends on the goal: inf when
  // minimizing, -inf when maximizing, the worst value in each case.
  for (int goal : {ZQL_OBJGOAL_MINIMIZE, ZQL_OBJGOAL_MAXIMIZE}) {
    SCOPED_TRACE(goal);
    Host host(Host::Kind::Minlp, goal);
    Machine m(host.zq, 1);
    Creator creator(m);
    auto node = root();
    double const point[3] = {2.5, 0.5, 1.0};
    zoquel::FeasibilityPumpTask pump(creator.task, node, 0, point);
    zoquel::RepairTask repair(creator.task, point);
    zoquel::DichotomicRoundingTask up(creator.task, node, 0, host.zq, zoquel::UP);
    zoquel::DichotomicRoundingTask down(creator.task, node, 0, host.zq, zoquel::DOWN);
    zoquel::LocalSearchTask ls(creator.task, zoquel::LocalSearchParameters());
    // Created for the pump but passed to the other tasks as well. What matters is that it holds no
    // solution, so each text falls back to the infinite value.
    zoquel::ZoquelTask::DynamicData empty(&pump);
    std::string const none = goal == ZQL_OBJGOAL_MINIMIZE ? "inf" : "-inf";

    // Set by hand, since the pump does not run here; the number must appear in its text.
    pump.number_of_iterations = 12;
    zoquel::ZoquelTask::DynamicData found(&pump);
    found.solutions.push_back(solutionOf(m, 3089.0));
    // The value is printed as a quoted string with six decimals, so 3089 becomes 3089.000000,
    // while the iteration count is a bare number.
    EXPECT_EQ(pump.get_extra_info(found),
              "{\"ROOT_ID\": 0, \"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"3089.000000\", \"TYPE\": \"HEURISTIC\", "
              "\"NAME\": \"FEASIBILITY_PUMP\", \"NUMBER_OF_ITERATIONS\": 12}");
    EXPECT_EQ(pump.get_extra_info(empty),
              "{\"ROOT_ID\": 0, \"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"" + none +
                  "\", \"TYPE\": \"HEURISTIC\", \"NAME\": \"FEASIBILITY_PUMP\", \"NUMBER_OF_ITERATIONS\": 12}");
    // Repair leaves out ROOT_ID and RESTART_ID, although its task info holds both.
    EXPECT_EQ(repair.get_extra_info(empty),
              "{\"SOLUTION_VALUE\": \"" + none + "\", \"TYPE\": \"HEURISTIC\", \"NAME\": \"REPAIR\"}");
    // The blank in front of DURD is part of the name, and the comparison is exact. The same goes
    // for DDRD below.
    EXPECT_EQ(up.get_extra_info(empty), "{\"ROOT_ID\": 0, \"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"" + none +
                                            "\", \"TYPE\": \"HEURISTIC\", \"NAME\": \" DURD\"}");
    EXPECT_EQ(down.get_extra_info(empty), "{\"ROOT_ID\": 0, \"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"" + none +
                                              "\", \"TYPE\": \"HEURISTIC\", \"NAME\": \" DDRD\"}");
    EXPECT_EQ(ls.get_extra_info(empty), "{\"ROOT_ID\": 0, \"RESTART_ID\": 1, \"SOLUTION_VALUE\": \"" + none +
                                            "\", \"TYPE\": \"HEURISTIC\", \"NAME\": \"LOCAL_SEARCH\"}");
  }
}

// Runs the tasks that a creator makes, in one framework run, and returns the
// final record.
template <class Make>
mipfix::TimeStampData const& runMade(Machine& m, Make make) {
  // The maker is captured by value because the task keeps the closure until the run. The tasks
  // have to be built inside the creator, since their constructors take it as an argument.
  m.add_task(nullptr, std::make_unique<FunctionTask>(m, [make](FunctionTask& t, mipfix::DynamicData&) {
               for (auto& task : make(t)) t.add_task(std::move(task));
             }));
  m.run();
  // The reference points into the machine, so the machine must outlive each use of the record.
  return m.get_current_time_stamp_data();
}

TEST(HeuristicTaskFrame, StatisticsEntriesOfFinishedTasks) {
  Host host;
  double const point[3] = {2.5, 0.5, 1.0};
  struct Case {
    char const* name;
    int entry;  // -1: no entry changes
    // Returns the base pointer, so one table can hold makers of different task classes.
    std::function<std::unique_ptr<treesearch::AbstractTask>(FunctionTask&, ZQ_context*)> make;
  };
  // For repair the entry -1 matches no index, so every entry has to stay at zero. Local branching
  // and mutation get a null node or solution and still count as one call each.
  std::vector<Case> const cases = {
      {"repair", -1, [&](FunctionTask& t, ZQ_context*) { return std::make_unique<zoquel::RepairTask>(t, point); }},
      {"local branching", zoquel::kHeuristicLocalBranching,
       [&](FunctionTask& t, ZQ_context*) { return std::make_unique<zoquel::LocalBranchingTask>(t, nullptr, 0, point); }},
      {"mutation", zoquel::kHeuristicMutation,
       [&](FunctionTask& t, ZQ_context*) { return std::make_unique<zoquel::MutationTask>(t, nullptr); }},
      {"local search", zoquel::kHeuristicLocalSearch,
       [&](FunctionTask& t, ZQ_context*) {
         return std::make_unique<zoquel::LocalSearchTask>(t, zoquel::LocalSearchParameters());
       }},
      {"rens", zoquel::kHeuristicRens,
       [&](FunctionTask& t, ZQ_context* c) { return std::make_unique<zoquel::RensTask>(t, root(), 0, c); }},
      {"rins", zoquel::kHeuristicRins,
       [&](FunctionTask& t, ZQ_context* c) { return std::make_unique<zoquel::RinsTask>(t, root(), 0, c, point); }},
      {"line search dive", zoquel::kHeuristicLineSearchDiving,
       [&](FunctionTask& t, ZQ_context* c) { return std::make_unique<zoquel::DivingTask>(t, root(), 0, c, 8, point); }},
      {"fractional dive", zoquel::kHeuristicFractionalDiving,
       [&](FunctionTask& t, ZQ_context* c) {
         // The fractional dive gets no guide point, unlike the line search dive above it.
         return std::make_unique<zoquel::DivingTask>(t, root(), 0, c, 4, nullptr);
       }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case starts the statistics from zero; only the host is shared.
    Machine m(host.zq, 1);
    auto const& record = runMade(m, [&](FunctionTask& t) {
      // Filled with push_back because an initializer list would have to copy the unique pointers.
      std::vector<std::unique_ptr<treesearch::AbstractTask>> v;
      v.push_back(c.make(t, host.zq));
      return v;
    });
    for (int k = 0; k < zoquel::kNumberOfHeuristics; ++k) {
      SCOPED_TRACE(k);
      zoquel::HeuristicInfo const& info = record.heuristic_infos[k];
      // Checks the task's own entry and all others in one pass: one call where k equals the entry,
      // none elsewhere.
      EXPECT_EQ(info.number_of_calls, k == c.entry ? 1 : 0);
      // A run may now find a point (local branching does here): a success
      // counts in the task's own entry only.
      EXPECT_LE(info.number_of_successes, k == c.entry ? 1 : 0);
      // Time is checked only for the other entries, since the run time of the task itself is not
      // predictable.
      if (k != c.entry) {
        EXPECT_EQ(info.time, 0.0);
      }
    }
  }
}

}  // namespace
