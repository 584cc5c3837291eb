// Bounded solution pool and the framework's merge of one time stamp's record
// into the next.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bench/toy_harness_util.h"
#include "treesearch/framework/solution_pool.h"

namespace {

using toy::ToySolution;
using treesearch::SolutionPool;

// A smaller objective ranks as better throughout these tests.
std::shared_ptr<ToySolution> sol(double objective) { return std::make_shared<ToySolution>(objective); }

// Lists objectives in the pool's own order, so comparisons check the ranking as well as the
// contents.
std::vector<double> objectives(SolutionPool const& pool) {
  std::vector<double> out;
  for (auto const& s : pool.solutions) out.push_back(static_cast<ToySolution const&>(*s).objective);
  return out;
}

// The machine is declared before the pool because members are built in that order and the pool is
// constructed from it. fill adds 10 down to 1, so the best arrives last and insertion order cannot
// pass for ranking.
struct SolutionPoolTest : ::testing::Test {
  toy::ToyMachine machine{toy::Parameters{}};
  SolutionPool pool{machine};
  void fill() {
    for (int i = 10; i >= 1; --i) pool.add_solution(sol(i));
  }
};

TEST_F(SolutionPoolTest, KeepsTheTenBestBestFirst) {
  EXPECT_EQ(pool.get_best_solution(), nullptr);
  EXPECT_EQ(pool.maximum_size, 10);
  fill();
  EXPECT_EQ(objectives(pool), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(static_cast<ToySolution const&>(*pool.get_best_solution()).objective, 1.0);
}

TEST_F(SolutionPoolTest, FullPoolIgnoresWorseAndReleasesItsTenthForBetter) {
  fill();
  // A weak pointer watches the worst entry without keeping it alive, so expiry shows that the pool
  // has let go of it.
  std::weak_ptr<ToySolution> tenth = std::static_pointer_cast<ToySolution>(*pool.solutions.rbegin());
  for (double worse : {11.0, 10.0}) pool.add_solution(sol(worse));  // 10 is not better than the tenth
  EXPECT_EQ(objectives(pool), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_FALSE(tenth.expired());

  pool.add_solution(sol(0.5));
  // Adding 0.5 to a full pool pushes out the 10 and keeps the size at ten.
  EXPECT_EQ(objectives(pool), (std::vector<double>{0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(tenth.expired());
}

// Two separate objects with objective 3 count as one entry; comparing pointers shows which of them
// was kept.
TEST_F(SolutionPoolTest, OfTwoEquivalentSolutionsTheFirstStays) {
  auto first = sol(3.0), second = sol(3.0);
  pool.add_solution(first);
  pool.add_solution(second);
  ASSERT_EQ(pool.solutions.size(), 1u);
  EXPECT_EQ(pool.get_best_solution(), first);
}

// Two tasks start at stamp 0: one files into stamp 1, the other into stamp 2,
// each a full pool and counters. Passing from 1 to 2 merges them.
TEST(TimeStampMerge, PoolsCountersAndDepthMergeIntoTheNextStamp) {
  toy::Parameters p;
  // Two threads and a quota of two let both roots start at stamp 0, which their targets of 1 and 2
  // count from.
  p.number_of_threads = 2;
  p.number_of_tasks_per_time_stamp = 2;
  toy::ToyMachine machine(p);
  auto filer = [](long long processed, long long created, long long depth, double value, int parity) {
    return [=](toy::ScriptTask& task) {
      task.toy().update_next_targeted_time_stamp_data(task, [&](treesearch::AbstractTimeStampData& data) {
        data.number_of_processed_nodes += processed;
        data.number_of_created_nodes += created;
        data.highest_depth = std::max(data.highest_depth, depth);
        data.accumulated_value += value;
        // Parity 0 gives 0, 2, up to 18 and parity 1 gives 1, 3, up to 19, so the ten best of the
        // merged pools must come half from each.
        for (int i = 0; i < 10; ++i) data.solution_pool->add_solution(sol(2 * i + parity));
      });
    };
  };
  machine.add_task(nullptr, std::make_unique<toy::ScriptTask>(machine, 1, filer(3, 5, 4, 0.5, 0)));
  machine.add_task(nullptr, std::make_unique<toy::ScriptTask>(machine, 2, filer(7, 11, 2, 0.25, 1)));
  machine.run();

  ASSERT_EQ(machine.current_time_stamp(), 2);
  auto const& last = machine.get_current_time_stamp_data();
  EXPECT_EQ(objectives(*last.solution_pool), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Counters add up, 3 + 7 processed and 5 + 11 created, while the depth is the larger of 4 and 2.
  EXPECT_EQ(last.number_of_processed_nodes, 10);
  EXPECT_EQ(last.number_of_created_nodes, 16);
  EXPECT_EQ(last.highest_depth, 4);
  // 0.5 and 0.25 are exact in binary, so the sum can be compared for equality.
  EXPECT_EQ(last.accumulated_value, 0.75);
  // The row for stamp 1 holds the first task's figures alone; those of the second were filed
  // straight into stamp 2 and appear there, joined with what stamp 1 passed on.
  EXPECT_EQ(machine.merge_log,
            "0;0;0;0;0;0;0;\n"
            "1;3;5;4;0.5;0;0;0,2,4,6,8,10,12,14,16,18,\n"
            "2;10;16;4;0.75;0;0;0,1,2,3,4,5,6,7,8,9,\n");
}

}  // namespace
