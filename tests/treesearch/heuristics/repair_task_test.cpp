// The repair of an infeasible MIP start: a repaired point and the
// improvement tasks it starts, and a failed repair handing the user's point
// to the feasibility pump and local branching.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "treesearch/heuristics/heuristics_fixture.h"
#include "treesearch/heuristics/repair_task.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"

namespace {

using heurfix::Model;
using heurfix::Row;
using mipfix::FunctionTask;
using mipfix::Machine;
using Point = std::vector<double>;

constexpr double kInf = 1e30;

struct Outcome {
  std::vector<std::string> tags;
  std::vector<Point> points;
  long long pump = 0, lb = 0, mutation = 0;
};

// min x + y with x integer in [0, 3], y >= 0 (y <= yUp), x + y >= need; the
// start (1.4, 0).
Outcome repair(double need, double yUp, int lns, int pump) {
  Model model({0, 0}, {3, yUp}, {1, 0}, {Row{need, kInf, {0, 1}, {1, 1}}}, {1, 1});
  EXPECT_EQ(ZQ_set_int_param(model.zq, ZQ_PARAM_MIP_METHOD, 1), 0);
  EXPECT_EQ(ZQ_set_int_param(model.zq, ZQ_PARAM_MIP_HEURISTIC_LNS, lns), 0);
  EXPECT_EQ(ZQ_set_int_param(model.zq, ZQ_PARAM_MIP_HEURISTIC_FEASPUMP, pump), 0);
  Machine m(model.zq, 1);
  Point const start = {1.4, 0};
  m.add_task(nullptr, std::make_unique<FunctionTask>(m, [&](FunctionTask& t, mipfix::DynamicData&) {
    t.add_task(std::make_unique<zoquel::RepairTask>(t, start.data()));
  }));
  m.run();
  Outcome o;
  auto const& record = m.get_current_time_stamp_data();
  o.pump = record.heuristic_infos[zoquel::kHeuristicFeasibilityPump].number_of_calls;
  o.lb = record.heuristic_infos[zoquel::kHeuristicLocalBranching].number_of_calls;
  o.mutation = record.heuristic_infos[zoquel::kHeuristicMutation].number_of_calls;
  for (auto const& s : record.solution_pool->solutions) {
    auto const& solution = static_cast<zoquel::Solution const&>(*s);
    o.tags.push_back(solution.tag);
    o.points.push_back(solution.x);
  }
  return o;
}

bool has(std::vector<std::string> const& tags, std::string const& tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

TEST(RepairTask, RepairedPointStartsTheChosenImprovementTasks) {
  struct Case {
    int lns;
    long long lb, mutation;
  };
  for (Case const& c : {Case{12, 1, 1}, Case{4, 1, 0}, Case{0, 0, 0}}) {
    SCOPED_TRACE(c.lns);
    Outcome const o = repair(1.5, kInf, c.lns, 0);
    // The repaired point (1, 0.5) is optimal: a nested search that finds it
    // again takes its place in the pool.
    ASSERT_FALSE(o.points.empty());
    EXPECT_EQ(o.points[0][0], 1.0);
    EXPECT_NEAR(o.points[0][1], 0.5, 1e-6);
    if (c.lns == 0) {
      EXPECT_EQ(o.tags, (std::vector<std::string>{"IRRD"}));
    }
    EXPECT_EQ(o.lb, c.lb);
    EXPECT_EQ(o.mutation, c.mutation);
    EXPECT_EQ(o.pump, 0);
  }
}

TEST(RepairTask, FailedRepairHandsTheStartToThePumpAndLocalBranching) {
  // x = 1 leaves y <= 0.2 short of 1.9.
  Outcome const o = repair(1.9, 0.2, 4, 1);
  EXPECT_FALSE(has(o.tags, "IRRD"));
  EXPECT_EQ(o.pump, 1);
  EXPECT_EQ(o.lb, 1);
  EXPECT_EQ(o.mutation, 0);
  ASSERT_TRUE(has(o.tags, "RFP"));
  std::size_t const k = std::size_t(std::find(o.tags.begin(), o.tags.end(), "RFP") - o.tags.begin());
  EXPECT_EQ(o.points[k][0], 2.0);
  // Without the pump's option only local branching follows.
  Outcome const q = repair(1.9, 0.2, 4, 0);
  EXPECT_EQ(q.pump, 0);
  EXPECT_EQ(q.lb, 1);
}

}  // namespace
