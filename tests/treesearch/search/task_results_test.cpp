// A task's private results and their merge into the record of its targeted
// time stamp.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"

namespace {

using mipfix::Host;
using mipfix::Machine;
using zoquel::Solution;

// Only the first coordinate varies, so solutions with different x0 are different points. The
// feasible flag is set after construction, which lets a test pair a good objective with an
// infeasible point.
std::shared_ptr<Solution> solutionAt(Machine& m, double x0, double objective, bool feasible = true) {
  std::vector<double> x = {x0, 1, 0};
  double const c[2] = {x0 + 1, x0};
  auto s = std::make_shared<Solution>(m, x.data(), c, objective, 0.0, 0.0, "T");
  s->feasible = feasible;
  return s;
}

// Values come out in the pool's own iteration order, so comparing two results checks the ranking
// as well as the contents. The cast requires that the pool holds only zoquel::Solution objects.
std::vector<double> objectives(mipfix::TimeStampData const& r) {
  std::vector<double> v;
  for (auto const& s : r.solution_pool->solutions) v.push_back(static_cast<Solution const&>(*s).objective);
  return v;
}

TEST(MipTaskResults, OnlyFeasibleSolutionsWithoutNaNEnterTheBoundedPool) {
  Host host;
  Machine m(host.zq, 1);
  mipfix::TimeStampData target(m);
  mipfix::OfflineTask t(m);
  // Objectives 1 to 10 fill the pool to its bound, so from here on a newcomer must displace an
  // entry to get in.
  for (int k = 1; k <= 10; ++k) t.data.solutions.push_back(solutionAt(m, double(k), double(k)));
  t.data.merge_into(target);
  ASSERT_EQ(target.solution_pool->solutions.size(), 10u);

  auto mergeOne = [&](std::shared_ptr<Solution> s) {
    mipfix::OfflineTask one(m);
    // The leading null entry checks that the merge skips it and still reaches the solution behind
    // it.
    one.data.solutions = {nullptr, std::move(s)};
    one.data.merge_into(target);
    return objectives(target);
  };
  std::vector<double> const full = objectives(target);
  // 11 ranks behind the worst entry, 10, so the full pool stays as it was. The next three
  // candidates are refused for infeasibility or a NaN, not for rank.
  EXPECT_EQ(mergeOne(solutionAt(m, 11, 11)), full);
  EXPECT_EQ(mergeOne(solutionAt(m, 0, 0.5, false)), full);
  EXPECT_EQ(mergeOne(solutionAt(m, 0, std::nan(""))), full);
  auto nanPoint = solutionAt(m, 0, 0.25);
  // The objective 0.25 would rank first; only the NaN in the point keeps it out.
  nanPoint->x[2] = std::nan("");
  EXPECT_EQ(mergeOne(nanPoint), full);
  // 0.5 goes to the front and 10 drops off the end, leaving ten entries.
  std::vector<double> better = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(mergeOne(solutionAt(m, 0, 0.5)), better);

  // Into an empty pool: a NaN, equal to everything under the order, would
  // take the pool and shut every later solution out.
  mipfix::TimeStampData empty(m);
  mipfix::OfflineTask first(m);
  auto nanPointFirst = solutionAt(m, 0, 2.0);
  nanPointFirst->x[0] = std::nan("");
  first.data.solutions = {solutionAt(m, 0, std::nan("")), nanPointFirst, solutionAt(m, 1, 0.1, false)};
  first.data.merge_into(empty);
  EXPECT_TRUE(empty.solution_pool->solutions.empty());
  mipfix::OfflineTask second(m);
  second.data.solutions = {solutionAt(m, 2, 3.0)};
  second.data.merge_into(empty);
  EXPECT_EQ(objectives(empty), std::vector<double>{3.0});
}

TEST(MipTaskResults, StatisticsLazyConstraintsAndTheirTimeAreAdded) {
  Host host;
  Machine m(host.zq, 1);
  mipfix::TimeStampData target(m);
  // Each call allocates a new object, so two cuts with equal contents have different addresses and
  // the set has to compare contents to find the duplicate.
  auto cut = [](double lo) {
    return std::make_shared<zoquel::Cut const>(zoquel::CutType::LazyConstraint, lo, 1e300, std::vector<int>{0, 1},
                                               std::vector<double>{1.0, 2.0});
  };
  target.lazy_constraints.insert(cut(1.0));
  mipfix::OfflineTask t(m);
  t.data.lazy_constraints = {cut(1.0), cut(2.0)};
  t.data.lazy_constraints_time = 0.5;
  t.data.statistics.number_of_nlp_solves = 3;
  t.data.merge_into(target);
  // Merging the same results again adds no cut (1.0 and 2.0 remain), but time and counters
  // accumulate: 0.5 + 0.5 = 1.0 and 3 + 3 = 6.
  t.data.merge_into(target);
  EXPECT_EQ(target.lazy_constraints.size(), 2u);
  EXPECT_EQ(target.lazy_constraints_time, 1.0);
  EXPECT_EQ(target.nlp_statistics.number_of_nlp_solves, 6);
}

TEST(MipTaskResults, BestValueAndImprovementOverTheStartPool) {
  for (int goal : {ZQL_OBJGOAL_MINIMIZE, ZQL_OBJGOAL_MAXIMIZE}) {
    Host host(Host::Kind::Minlp, goal);
    Machine m(host.zq, 1);
    mipfix::OfflineTask t(m);
    double const inf = std::numeric_limits<double>::infinity();
    // Without solutions the value is the worst possible one for the goal, and that does not count
    // as an improvement.
    EXPECT_EQ(t.data.get_best_solution_value(), goal == ZQL_OBJGOAL_MINIMIZE ? inf : -inf);
    EXPECT_FALSE(t.data.has_improved_best_solution());
    t.data.solutions = {solutionAt(m, 2, 4.0), solutionAt(m, 3, 6.0)};
    EXPECT_EQ(t.data.get_best_solution_value(), goal == ZQL_OBJGOAL_MINIMIZE ? 4.0 : 6.0);
    EXPECT_TRUE(t.data.has_improved_best_solution());
    // 5.0 lies between the task's 4.0 and 6.0, so the task's best still wins under either goal.
    // The next entry, 1.0 or 9.0, beats it.
    t.record.solution_pool->add_solution(solutionAt(m, 1, 5.0));
    EXPECT_TRUE(t.data.has_improved_best_solution());
    t.record.solution_pool->add_solution(solutionAt(m, 1, goal == ZQL_OBJGOAL_MINIMIZE ? 1.0 : 9.0));
    EXPECT_FALSE(t.data.has_improved_best_solution());
  }
}

TEST(MipTaskResults, TaskMadeByATaskCopiesItsIdsAndTheDeleterTakesNull) {
  Host host;
  Machine m(host.zq, 1);
  mipfix::FunctionTask parent(m, {});
  EXPECT_EQ(parent.get_task_info().root_id, -1);
  EXPECT_EQ(parent.get_task_info().restart_id, -1);
  EXPECT_FALSE(parent.get_task_info().log_stream.is_open());
  parent.get_task_info().root_id = 4;
  parent.get_task_info().restart_id = 1;
  struct Child : zoquel::ZoquelTask {
    // AbstractTask is a virtual base, so the most derived class must initialise it itself.
    explicit Child(ZoquelTask const& p) : treesearch::AbstractTask(p.get_machine()), ZoquelTask(p, {}, -1) {}
    long long get_targeted_time_stamp() override { return 1; }
    void run() override {}
  } child(parent);
  // The ids were changed after the parent was built, so 4 and 1 show that its current values are
  // copied, not the initial -1.
  EXPECT_EQ(child.get_task_info().root_id, 4);
  EXPECT_EQ(child.get_task_info().restart_id, 1);
  EXPECT_EQ(child.get_node(), nullptr);
  // Called directly because std::unique_ptr does not invoke its deleter on a null pointer.
  zoquel::ZcDeleter{}(nullptr);
}

}  // namespace
