// Dichotomic rounding: the presolve test of each direction, the re-solves of
// the bisection and the solutions it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "treesearch/heuristics/dichotomic_rounding.h"
#include "treesearch/heuristics/heuristics_fixture.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"

namespace {

using heurfix::Model;
using heurfix::Row;
using mipfix::FunctionTask;
using mipfix::Machine;
using Point = std::vector<double>;

// min z  s.t.  a + b + z >= 7.75,  a, b integer in [0, 10],  z in [0, 0.5],
// at the relaxation point (2.3, 5.45, 0).
struct Fixture {
  // The model arguments run: lower bounds, upper bounds, types (1 integer, 0 continuous), rows,
  // objective. Each row gives its lower side, upper side, indices and coefficients. With z capped
  // at 0.5, an integer pair is feasible only if a + b >= 8, so (2, 5) fails while (2, 6) and (3,
  // 6) hold with z = 0.
  Fixture() : model({0, 0, 0}, {10, 10, 0.5}, {1, 1, 0}, {Row{7.75, 1e30, {0, 1, 2}, {1, 1, 1}}}, {0, 0, 1}) {
    double const x[3] = {2.3, 5.45, 0.0};
    std::copy(x, x + 3, model.zq->app_x);
    node->cuts.resize(1);  // the root's first round added no cut
  }
  Model model;
  std::shared_ptr<zoquel::NodeNLPBB> node{new zoquel::NodeNLPBB()};
};

// Records the points it re-solves.
class RecordingTask : public zoquel::DichotomicRoundingTask {
 public:
  // AbstractTask is a virtual base, so this most derived class has to initialise it itself; the
  // initialiser inside DichotomicRoundingTask is ignored here.
  RecordingTask(zoquel::ZoquelTask const& parent, std::shared_ptr<zoquel::NodeNLPBB> const& node, ZQ_context* ctx,
                zoquel::Direction direction, std::vector<Point>* solved)
      : treesearch::AbstractTask(parent.get_machine()),
        DichotomicRoundingTask(parent, node, 0, ctx, direction),
        solved(solved) {}
  // Records before delegating, so points whose re-solve fails are listed too. Only a and b are
  // kept, since z is continuous and not part of the rounding.
  bool solve(DynamicData& data, Point const& point) override {
    solved->push_back({point[0], point[1]});
    return DichotomicRoundingTask::solve(data, point);
  }
  // Not owned: the vector lives in the test and must outlast the machine's run.
  std::vector<Point>* solved;
};

// The two ends are threshold 0, giving (3, 6), and 0.5, giving (2, 5). Halving that interval gives
// 0.25, which rounds to (3, 6) again, and then 0.375, which gives the one new point (2, 6). A
// repeated point must not cost another solve.
TEST(DichotomicRounding, UpDirectionBisectsWithThreeResolves) {
  Fixture f;
  Machine m(f.model.zq, 1);
  std::vector<Point> solved;
  m.add_task(nullptr, std::make_unique<FunctionTask>(
                          m,
                          [&](FunctionTask& t, mipfix::DynamicData&) {
                            t.add_task(std::make_unique<RecordingTask>(t, f.node, f.model.zq, zoquel::UP, &solved));
                          },
                          f.node, -1));
  m.run();
  // Directional (3, 6) feasible, nearest (2, 5) not, then (2, 6) at the
  // first threshold in [0.3, 0.45): 0.375.
  EXPECT_EQ(solved, (std::vector<Point>{{3, 6}, {2, 5}, {2, 6}}));
  auto const& record = m.get_current_time_stamp_data();
  std::vector<Point> found;
  for (auto const& s : record.solution_pool->solutions) {
    auto const& solution = static_cast<zoquel::Solution const&>(*s);
    EXPECT_EQ(solution.tag, "DURD");
    EXPECT_NEAR(solution.objective, 0.0, 1e-6);
    // Rounds away solver tolerance so that the points can be compared exactly.
    found.push_back(Point{std::round(solution.x[0]), std::round(solution.x[1])});
  }
  // Both solutions have objective 0, so the test does not rely on their order in the pool.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<Point>{{2, 6}, {3, 6}}));
  // Three sub-solves, counted in the record; no statistics entry.
  EXPECT_EQ(record.nlp_statistics.number_of_nlp_solves + record.nlp_statistics.number_of_lp_solves, 3);
  for (auto const& info : record.heuristic_infos) EXPECT_EQ(info.number_of_calls, 0);
}

// A value goes down once its fraction is at most the threshold. For 2.3 the fraction is slightly
// below 0.3 in double, so 0.3 already gives 2; for 5.45 it is slightly above 0.45, so 0.45 still
// gives 6.
TEST(DichotomicRounding, ThresholdsOfTheUpRounding) {
  Fixture f;
  Machine m(f.model.zq, 1);
  // The creator has an empty body and neither task is queued: rounding is called directly and
  // nothing is solved.
  mipfix::FunctionTask creator(m, {});
  zoquel::DichotomicRoundingTask task(creator, f.node, 0, f.model.zq, zoquel::UP);
  struct Case {
    double t;
    Point expected;
  };
  // 5.45 - 5 is 0.45000000000000018 in double: at exactly 0.45 the 5.45 is
  // not yet within the threshold of 5.
  Case const cases[] = {{0.0, {3, 6, 0}},     {0.29, {3, 6, 0}}, {0.3, {2, 6, 0}},  {0.375, {2, 6, 0}},
                        {0.45, {2, 6, 0}},    {0.4500000000000002, {2, 5, 0}},      {0.5, {2, 5, 0}}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(task.rounding(c.t), c.expected);
  }
}

TEST(DichotomicRounding, CheckRefutesTheDownDirectionByPresolve) {
  Fixture f;
  Machine m(f.model.zq, 1);
  // The start values are the opposite of the expected ones, so the test also fails if the lambda
  // never runs.
  bool up = false, down = true;
  std::size_t solutions = 99;
  m.add_task(nullptr, std::make_unique<FunctionTask>(
                          m,
                          [&](FunctionTask&, mipfix::DynamicData& data) {
                            up = zoquel::DichotomicRoundingTask::check(data, f.model.zq, zoquel::UP);
                            // (2, 5) needs z >= 0.75 > 0.5.
                            down = zoquel::DichotomicRoundingTask::check(data, f.model.zq, zoquel::DOWN);
                            // The check must only judge the direction and leave no solution
                            // behind, even for the feasible UP rounding.
                            solutions = data.solutions.size();
                          },
                          f.node, -1));
  m.run();
  EXPECT_TRUE(up);
  EXPECT_FALSE(down);
  EXPECT_EQ(solutions, 0u);
}

TEST(DichotomicRounding, OneResolveWhenTheDirectionalRoundingFails) {
  // Down: (2, 5) is infeasible, so the task stops after one re-solve.
  Fixture f;
  Machine m(f.model.zq, 1);
  std::vector<Point> solved;
  m.add_task(nullptr, std::make_unique<FunctionTask>(
                          m,
                          [&](FunctionTask& t, mipfix::DynamicData&) {
                            t.add_task(std::make_unique<RecordingTask>(t, f.node, f.model.zq, zoquel::DOWN, &solved));
                          },
                          f.node, -1));
  m.run();
  // With the directional end infeasible there is no feasible end to bisect from, so neither the
  // nearest rounding nor a midpoint is tried.
  EXPECT_EQ(solved, (std::vector<Point>{{2, 5}}));
  EXPECT_TRUE(m.get_current_time_stamp_data().solution_pool->solutions.empty());
}

}  // namespace
