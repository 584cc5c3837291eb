// The local-search task: its identifier under the initial task, a run that
// finds a point and one that finds none.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "treesearch/heuristics/heuristics_fixture.h"
#include "treesearch/heuristics/local_search_task.h"
#include "treesearch/run/initial_task.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"

namespace {

using mipfix::FunctionTask;
using mipfix::Machine;

constexpr double kInf = 1e30;

struct Outcome {
  long long calls = 0, successes = 0;
  std::vector<std::string> tags;
  std::vector<double> objectives;
};

Outcome runSet(ZQ_context* host, zoquel::LocalSearchParameters const& set) {
  host->pclass.is_lp = 1;
  Machine m(host, 1);
  m.add_task(nullptr, std::make_unique<FunctionTask>(m, [&](FunctionTask& t, mipfix::DynamicData&) {
    t.add_task(std::make_unique<zoquel::LocalSearchTask>(t, set));
  }));
  m.run();
  Outcome o;
  auto const& record = m.get_current_time_stamp_data();
  auto const& info = record.heuristic_infos[zoquel::kHeuristicLocalSearch];
  o.calls = info.number_of_calls;
  o.successes = info.number_of_successes;
  for (auto const& s : record.solution_pool->solutions) {
    auto const& solution = static_cast<zoquel::Solution const&>(*s);
    o.tags.push_back(solution.tag);
    o.objectives.push_back(solution.objective);
  }
  return o;
}

TEST(LocalSearchTask, ThirdSetOfTheInitialTaskIsRandom1) {
  mipfix::Host host(mipfix::Host::Kind::Milp);
  Machine m(host.zq, 1);
  zoquel::InitialTask initial(m);
  auto const sets = zoquel::get_local_search_parameters_all(host.zq);
  ASSERT_GE(sets.size(), 3u);
  zoquel::LocalSearchTask task(initial, sets[2]);
  EXPECT_EQ(task.get_string_id(), "initial_local_search_random1");
  EXPECT_EQ(task.get_targeted_time_stamp(), 1);
  EXPECT_EQ(task.node, nullptr);
  EXPECT_EQ(task.cutting_plane_round, -1);
}

TEST(LocalSearchTask, FeasiblePointBecomesATaggedSolutionAndASuccess) {
  // max x1 + x2 + x3 with x1 + x2 <= 1 and x2 + x3 <= 1, binaries: the start
  // at the upper bounds violates both rows and the search must move.
  heurfix::Model model({0, 0, 0}, {1, 1, 1}, {2, 2, 2},
                       {heurfix::Row{-kInf, 1, {0, 1}, {1, 1}}, heurfix::Row{-kInf, 1, {1, 2}, {1, 1}}}, {1, 1, 1},
                       ZQL_OBJGOAL_MAXIMIZE);
  zoquel::LocalSearchParameters set;
  set.name = "ub";
  set.startType = 1;
  Outcome const o = runSet(model.zq, set);
  EXPECT_EQ(o.calls, 1);
  EXPECT_EQ(o.successes, 1);
  ASSERT_EQ(o.tags, (std::vector<std::string>{"LS"}));
  EXPECT_GE(o.objectives[0], 1.0 - 1e-9);
  EXPECT_LE(o.objectives[0], 2.0 + 1e-9);
}

TEST(LocalSearchTask, RunWithoutPointStoresNothingAndCountsOneCall) {
  // Two binaries whose sum must reach 3: no point exists.
  heurfix::Model model({0, 0}, {1, 1}, {2, 2}, {heurfix::Row{3, kInf, {0, 1}, {1, 1}}}, {1, 1});
  zoquel::LocalSearchParameters set;
  set.name = "lb";
  Outcome const o = runSet(model.zq, set);
  EXPECT_EQ(o.calls, 1);
  EXPECT_EQ(o.successes, 0);
  EXPECT_TRUE(o.tags.empty());
}

}  // namespace
