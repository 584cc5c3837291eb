// The schedule of heuristic tasks at a node: gates, root passes, periods,
// thresholds, order, the counts it reads, and the launch of its plan.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "treesearch/heuristics/heuristics_fixture.h"
#include "treesearch/heuristics/schedule.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"

namespace {

using heurfix::Model;
using heurfix::Row;
using zoquel::PlannedKind;
using zoquel::PlannedTask;
using zoquel::ScheduleState;
using Plan = std::vector<PlannedTask>;

// Checks which heuristics a node starts, from the pure planning step to the tasks that really run.
// Each planning case takes a quiet state, switches on the options it is about and lists the
// expected tasks in order, so an extra, missing or misplaced task fails. Planning works on a plain
// state without a model, while the counts that feed it are read from a context that holds bounds,
// types and the relaxation point. The launch test joins both in the task machine and reads the
// outcome from the statistics and the solution pool.
PlannedTask dive(int type) { return {PlannedKind::Dive, type}; }
PlannedTask task(PlannedKind kind) { return {kind, 0}; }

// A node of restart id 1 that is not a root, at position 1, nothing on.
ScheduleState base() {
  ScheduleState s;
  // Position 1 meets none of the periods tested below. Position 0 would not be neutral: the
  // periodic tasks start there.
  s.position = 1;
  // Round -1 is the first processing of a node; the later rounds in the cases count from 0.
  s.round = -1;
  s.restart_id = 1;
  s.counts.integers = 5;
  s.counts.free = 5;
  return s;
}

// Stays a root pass only while mip_restart keeps its default. Once a case sets it to 1, restart id
// 1 makes this a root after a restart, whose first processing is not a root pass.
ScheduleState rootPass() {
  ScheduleState s = base();
  s.is_root = true;
  return s;
}

struct Case {
  char const* name;
  ScheduleState state;
  Plan expected;
};

// Takes the state by value and returns the changed copy, so a case can be written as a single
// expression inside the const table.
template <class Change>
ScheduleState with(ScheduleState s, Change change) {
  change(s);
  return s;
}

TEST(HeuristicSchedule, PlanOfEveryCase) {
  auto allOn = [](ScheduleState& s) {
    s.mip_rounding = 3;
    s.mip_heuristic_feaspump = 1;
    s.mip_heuristic_mpec = 1;
    s.mip_heuristic_localsearch = 1;
    // The value 31 sets five bits, one for each dive type from 4 to 8. Even so, type 7 needs an
    // incumbent and type 8 does not start in a root pass, which is why the full list below ends
    // its dives at 7.
    s.mip_heuristic_diving = 31;
    // Bit 1 stands for RENS and bit 2 for the two RINS variants.
    s.mip_heuristic_lns = 3;
    s.milp = true;
    s.has_incumbent = true;
    s.has_start_point = true;
    // Three out of five is just enough for RENS and RINS. Cases that reset the counts to {} drop
    // these tasks from their expected plan.
    s.counts = {5, false, 5, 3, 3, 3};
  };
  // Positions are chosen as multiples of the periods: 26659 is 503 * 53 and starts both pump and
  // MPEC, while 503 alone starts only the pump. Likewise 1009 * 1409 starts dives 4 and 5
  // together, and dive 7 stays out although there is an incumbent.
  std::vector<Case> const cases = {
      {"restart id 0 off the root starts nothing",
       with(base(), [&](ScheduleState& s) { allOn(s); s.restart_id = 0; s.position = 0; }), {}},
      {"restart id 0 at its root: a root pass",
       with(rootPass(), [&](ScheduleState& s) { allOn(s); s.restart_id = 0; s.mip_restart = 1; s.counts = {}; }),
       {task(PlannedKind::DichotomicUp), task(PlannedKind::DichotomicDown), task(PlannedKind::FeasibilityPump),
        task(PlannedKind::Mpec), task(PlannedKind::LocalSearch), dive(4), dive(5), dive(6), dive(7)}},
      {"everything at a root pass, in order",
       with(rootPass(), allOn),
       {task(PlannedKind::DichotomicUp), task(PlannedKind::DichotomicDown), task(PlannedKind::FeasibilityPump),
        task(PlannedKind::Mpec), task(PlannedKind::LocalSearch), dive(4), dive(5), dive(6), dive(7),
        task(PlannedKind::Rens), task(PlannedKind::RinsIncumbent), task(PlannedKind::RinsStartPoint)}},
      {"position 26659 starts the pump and MPEC",
       with(base(), [](ScheduleState& s) { s.position = 26659; s.mip_heuristic_feaspump = 1; s.mip_heuristic_mpec = 1; }),
       {task(PlannedKind::FeasibilityPump), task(PlannedKind::Mpec)}},
      {"position 503 the pump only",
       with(base(), [](ScheduleState& s) { s.position = 503; s.mip_heuristic_feaspump = 1; s.mip_heuristic_mpec = 1; }),
       {task(PlannedKind::FeasibilityPump)}},
      {"MPEC never with a general integer",
       with(rootPass(), [](ScheduleState& s) { s.mip_heuristic_mpec = 1; s.counts.general_integer = true; }), {}},
      {"diving 31 at a root pass without incumbent",
       with(rootPass(), [](ScheduleState& s) { s.mip_heuristic_diving = 31; }), {dive(4), dive(5), dive(6)}},
      {"diving 31 at a root pass with incumbent, never LDIV",
       with(rootPass(), [](ScheduleState& s) { s.mip_heuristic_diving = 31; s.has_incumbent = true; s.position = 1301; }),
       {dive(4), dive(5), dive(6), dive(7)}},
      {"LDIV off the root at position 1301",
       with(base(), [](ScheduleState& s) { s.mip_heuristic_diving = 31; s.position = 1301; }), {dive(8)}},
      {"dive periods off the root",
       with(base(), [](ScheduleState& s) { s.mip_heuristic_diving = 31; s.has_incumbent = true; s.position = 1009L * 1409; }),
       {dive(4), dive(5)}},
      {"root after a restart: no root pass at its first processing",
       with(rootPass(), [&](ScheduleState& s) { allOn(s); s.mip_restart = 1; s.counts = {}; }),
       {task(PlannedKind::DichotomicUp), task(PlannedKind::DichotomicDown)}},
      {"root after a restart at position 0: the periodic ones, no local search",
       with(rootPass(), [&](ScheduleState& s) { allOn(s); s.mip_restart = 1; s.position = 0; s.counts = {}; }),
       {task(PlannedKind::DichotomicUp), task(PlannedKind::DichotomicDown), task(PlannedKind::FeasibilityPump),
        task(PlannedKind::Mpec), dive(4), dive(5), dive(6), dive(7)}},
      {"root after a restart, final call after cut rounds: a root pass",
       with(rootPass(), [&](ScheduleState& s) { allOn(s); s.mip_restart = 1; s.round = 2; s.final_call = true; s.counts = {}; }),
       {task(PlannedKind::DichotomicUp), task(PlannedKind::DichotomicDown), task(PlannedKind::FeasibilityPump),
        task(PlannedKind::Mpec), task(PlannedKind::LocalSearch), dive(4), dive(5), dive(6), dive(7)}},
      {"a later round of a root without the final call: dichotomic only",
       with(rootPass(), [&](ScheduleState& s) { allOn(s); s.round = 0; s.counts = {}; }),
       {task(PlannedKind::DichotomicUp), task(PlannedKind::DichotomicDown)}},
      {"local search needs a linear model",
       with(rootPass(), [](ScheduleState& s) { s.mip_heuristic_localsearch = 1; }), {}},
      {"RENS: 3 near-integral of 5 free",
       with(base(), [](ScheduleState& s) { s.mip_heuristic_lns = 1; s.counts.near_integral = 3; }),
       {task(PlannedKind::Rens)}},
      {"RENS: 2 of 5 is not enough",
       with(base(), [](ScheduleState& s) { s.mip_heuristic_lns = 1; s.counts.near_integral = 2; }), {}},
      {"RENS: nothing free",
       with(base(), [](ScheduleState& s) { s.mip_heuristic_lns = 1; s.counts.free = 0; }), {}},
      {"RENS: one free, near-integral",
       with(base(), [](ScheduleState& s) { s.mip_heuristic_lns = 1; s.counts.free = 1; s.counts.near_integral = 1; }),
       {task(PlannedKind::Rens)}},
      {"RINS without incumbent: only the start-point one",
       with(base(), [](ScheduleState& s) {
         s.mip_heuristic_lns = 2;
         s.has_start_point = true;
         // Full agreement with an incumbent must not count, because this state has none.
         s.counts.agreement = 5;
         s.counts.start_agreement = 3;
       }),
       {task(PlannedKind::RinsStartPoint)}},
      {"start-point RINS against the integer count",
       with(base(), [](ScheduleState& s) {
         s.mip_heuristic_lns = 2;
         s.has_start_point = true;
         // Separates the two possible denominators: 3 would be enough against the 5 free
         // variables, but it is less than half of the 7 integers, so nothing starts.
         s.counts.integers = 7;
         s.counts.start_agreement = 3;
       }),
       {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Plan const plan = zoquel::plan_node_heuristics(c.state);
    // A fatal check, since the loop below indexes both vectors by the same k.
    ASSERT_EQ(plan.size(), c.expected.size());
    for (std::size_t k = 0; k < plan.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(int(plan[k].kind), int(c.expected[k].kind));
      // Tasks that are not dives carry type 0, so this comparison holds for them as well.
      EXPECT_EQ(plan[k].diving_type, c.expected[k].diving_type);
    }
  }
}

TEST(HeuristicSchedule, CountsOfTheNode) {
  // g0 integer free, b1 binary fixed at 1, b2 binary free, g3 integer free, c4 continuous.
  Model m({0, 1, 0, 0, 0}, {10, 1, 1, 10, 10}, {1, 2, 2, 1, 0});
  double const x[5] = {2.005, 1.0, 0.3, 4.0, 0.5};
  // The count takes the incumbent and the start as arguments but no relaxation point; that one is
  // read from the context.
  std::copy(x, x + 5, m.zq->app_x);
  double const incumbent[5] = {2, 1, 0, 5, 0};
  double const start[5] = {3, 1, 0, 4, 0};
  zoquel::NodeCounts const c = zoquel::count_node_variables(m.zq, m.zq, incumbent, start);
  EXPECT_EQ(c.integers, 4);
  // Set by g0 and g3 with their upper bound 10; binaries alone would leave it false.
  EXPECT_TRUE(c.general_integer);
  EXPECT_EQ(c.free, 3);
  EXPECT_EQ(c.near_integral, 2);  // g0, g3
  // b1 equals the incumbent too but is fixed, so it is left out here. The start count below
  // includes fixed variables, which fits its comparison with all integers rather than the free
  // ones.
  EXPECT_EQ(c.agreement, 1);      // g0
  EXPECT_EQ(c.start_agreement, 2);  // b1 and g3; g0 is not within the tolerance
  // Null stands for no incumbent and no start point, and gives counts of zero.
  zoquel::NodeCounts const none = zoquel::count_node_variables(m.zq, m.zq, nullptr, nullptr);
  EXPECT_EQ(none.agreement, 0);
  EXPECT_EQ(none.start_agreement, 0);
}

TEST(HeuristicSchedule, LaunchAddsThePlannedTasksAsChildren) {
  // a integer in [0, 10], z in [0, 0.5], min z s.t. a + z >= 7.75; relaxation
  // point (7.995, 0): near-integral, so RENS starts too.
  Model model({0, 0}, {10, 0.5}, {1, 0}, {Row{7.75, 1e30, {0, 1}, {1, 1}}}, {0, 1});
  // Lies 0.005 from 8, which is close enough to count as near-integral. It is the only free
  // integer, so RENS sees one out of one.
  model.zq->app_x[0] = 7.995;
  ZQ_set_int_param(model.zq, ZQ_PARAM_MIP_HEURISTIC_FEASPUMP, 1);
  // Bits 1 and 2 ask for dive types 4 and 5, bit 16 for type 8. The last adds no call, because the
  // node is handled as a root pass.
  ZQ_set_int_param(model.zq, ZQ_PARAM_MIP_HEURISTIC_DIVING, 1 + 2 + 16);
  ZQ_set_int_param(model.zq, ZQ_PARAM_MIP_HEURISTIC_LNS, 1);
  mipfix::Machine m(model.zq, 1);
  std::shared_ptr<zoquel::NodeNLPBB> node(new zoquel::NodeNLPBB());
  node->cuts.resize(1);
  auto nodeTask = std::make_unique<mipfix::FunctionTask>(
      m,
      [&](mipfix::FunctionTask& t, mipfix::DynamicData& data) {
        zoquel::launch_node_heuristics(t, data, model.zq, nullptr, false);
      },
      node, -1);
  // The ids are set before the task is moved into the machine, since the pointer is empty
  // afterwards.
  nodeTask->get_task_info().root_id = 0;
  nodeTask->get_task_info().restart_id = 1;
  m.add_task(nullptr, std::move(nodeTask));
  m.run();
  auto const& record = m.get_current_time_stamp_data();
  // The four ones are the pump, the two dives and RENS.
  long long const expected[zoquel::kNumberOfHeuristics] = {1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  for (int k = 0; k < zoquel::kNumberOfHeuristics; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(record.heuristic_infos[k].number_of_calls, expected[k]);
  }
  // The pump found a = 8; so does the vector-length dive, whose nested
  // search rounds its root point, and the pool keeps the first of equal
  // points.
  ASSERT_FALSE(record.solution_pool->solutions.empty());
  // The pool hands out the base type, so the cast is needed to reach the tag and the point.
  auto const& best = static_cast<zoquel::Solution const&>(*record.solution_pool->get_best_solution());
  EXPECT_TRUE(best.tag == "FP" || best.tag == "VDIV") << best.tag;
  ASSERT_EQ(best.x.size(), 2u);
  // The least feasible value of a: 7 would need z = 0.75, above its bound 0.5, while 8 meets the
  // row with z = 0.
  EXPECT_EQ(best.x[0], 8.0);
  EXPECT_NEAR(best.x[1], 0.0, 1e-9);
}

}  // namespace
