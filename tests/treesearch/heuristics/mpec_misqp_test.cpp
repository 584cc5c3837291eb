// The complementarity (MPEC) and mixed-integer SQP tasks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "treesearch/heuristics/heuristics_fixture.h"
#include "treesearch/heuristics/mpec_misqp_tasks.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"

namespace {

using heurfix::Model;
using heurfix::Row;
using mipfix::FunctionTask;
using mipfix::Machine;

// Runs the two heuristic tasks inside a small search and checks what they leave in its record: the
// number of solves, the calls counted, and the tags and points of stored solutions. runTask starts
// a root task that adds the task under test, lets the machine finish and copies the record into an
// Outcome. The MPEC tests also supply a relaxation point through app_x, and one of them a callback
// that adds a row during the run.
constexpr double kInf = 1e30;

struct Outcome {
  long long solves = 0;
  std::vector<std::string> tags;
  std::vector<std::vector<double>> points;
  long long calls = 0;
};

template <class Make>
Outcome runTask(ZQ_context* host, int entry, Make make) {
  Machine m(host, 1);
  std::shared_ptr<zoquel::NodeNLPBB> node(new zoquel::NodeNLPBB());
  // The MPEC tasks are made for round 0, the index of this single entry.
  node->cuts.resize(1);
  m.add_task(nullptr, std::make_unique<FunctionTask>(
                          m, [&](FunctionTask& t, mipfix::DynamicData&) { t.add_task(make(t, node)); }, node, -1));
  m.run();
  auto const& record = m.get_current_time_stamp_data();
  Outcome o;
  // NLP and LP solves are added up, so the expected counts hold whichever kind a sub-problem is
  // solved as.
  o.solves = record.nlp_statistics.number_of_nlp_solves + record.nlp_statistics.number_of_lp_solves;
  for (auto const& s : record.solution_pool->solutions) {
    auto const& solution = static_cast<zoquel::Solution const&>(*s);
    o.tags.push_back(solution.tag);
    o.points.push_back(solution.x);
  }
  o.calls = record.heuristic_infos[entry].number_of_calls;
  return o;
}

// min b0 + 2 b1  s.t.  b0 + b1 >= 1, both binary; relaxation point (1, 0).
struct BinaryModel {
  BinaryModel() : model({0, 0}, {1, 1}, {2, 2}, {Row{1.0, kInf, {0, 1}, {1, 1}}}, {1, 2}) {
    // The point is written straight into app_x after Model has loaded the problem, in place of
    // solving a relaxation. (1, 0) is integral, fulfils the row and costs 1, against 2 for (0, 1).
    model.zq->app_x[0] = 1.0;
    model.zq->app_x[1] = 0.0;
  }
  Model model;
};

std::unique_ptr<treesearch::AbstractTask> mpecOf(FunctionTask& t, std::shared_ptr<zoquel::NodeNLPBB> const& node,
                                                 ZQ_context* ctx) {
  return std::make_unique<zoquel::MpecTask>(t, node, 0, ctx);
}

TEST(MpecTask, IntegralRelaxationPointGivesOneSolveAndOneSolution) {
  BinaryModel f;
  Outcome const o = runTask(f.model.zq, zoquel::kHeuristicMpec,
                            [&](FunctionTask& t, auto const& node) { return mpecOf(t, node, f.model.zq); });
  EXPECT_EQ(o.solves, 1);
  ASSERT_EQ(o.tags, (std::vector<std::string>{"MPEC"}));
  EXPECT_NEAR(o.points[0][0], 1.0, 1e-6);
  EXPECT_NEAR(o.points[0][1], 0.0, 1e-6);
  EXPECT_EQ(o.calls, 1);
}

struct Lazy {
  int calls = 0;
};

// Asks for z >= 0.5 at a point below it.
int lazyRoutine(ZQ_context* sub, const double* x, const double*, void* user) {
  auto* lazy = static_cast<Lazy*>(user);
  ++lazy->calls;
  // The threshold lies between the two expected values of z: 0 gets the row, and 0.5 passes even
  // with a small solver error, so no second row is added.
  if (x[2] >= 0.25) return 0;
  int index = -1;
  ZQ_add_con(sub, &index);
  ZQ_add_con_linear_term(sub, index, 2, 1.0);
  ZQ_set_con_lobnd(sub, index, 0.5);
  return 0;
}

TEST(MpecTask, LazyConstraintAdditionRebuildsTheSubProblem) {
  // min b0 + 2 b1 + z  s.t.  b0 + b1 >= 1,  z in [0, 1]; point (1, 0, 0).
  Model model({0, 0, 0}, {1, 1, 1}, {2, 2, 0}, {Row{1.0, kInf, {0, 1}, {1, 1}}}, {1, 2, 1});
  model.zq->app_x[0] = 1.0;
  Lazy lazy;
  // The callback gets a bare pointer to lazy, which therefore has to live until runTask returns.
  ZQ_set_mip_lazyconstraints_callback(model.zq, lazyRoutine, &lazy);
  Outcome const o = runTask(model.zq, zoquel::kHeuristicMpec,
                            [&](FunctionTask& t, auto const& node) { return mpecOf(t, node, model.zq); });
  // The first solve pushes z to 0 because it costs 1, and the callback answers with z >= 0.5. The
  // second solve gives z = 0.5, which the callback accepts on its second call.
  EXPECT_EQ(o.solves, 2);
  EXPECT_EQ(lazy.calls, 2);
  ASSERT_EQ(o.tags, (std::vector<std::string>{"MPEC"}));
  EXPECT_NEAR(o.points[0][0], 1.0, 1e-6);
  EXPECT_NEAR(o.points[0][2], 0.5, 1e-6);
}

// Two binaries sum to 0, 1 or 2, none of them in [1.5, 1.8], while a fractional point such as (1,
// 0.6) fits. The one solve is still counted although nothing is stored.
TEST(MisqpTask, NoIncumbentNoSolutionWhateverTheReturnCode) {
  // b0 + b1 >= 1.5 and b0 + b1 <= 1.8: no integer point.
  Model infeasible({0, 0}, {1, 1}, {2, 2}, {Row{1.5, 1.8, {0, 1}, {1, 1}}}, {1, 2});
  Outcome const o = runTask(infeasible.zq, zoquel::kHeuristicMisqp, [&](FunctionTask& t, auto const&) {
    return std::make_unique<zoquel::MisqpTask>(t, nullptr, 0, nullptr);
  });
  EXPECT_EQ(o.calls, 1);
  EXPECT_TRUE(o.tags.empty());
  EXPECT_EQ(o.solves, 1);
}

// The method is part of every build: a solve that fails (-600) is a fault
// of the method, shown as a failure.
TEST(MisqpTask, ReportsTheIncumbentOfItsSolve) {
  {
    // The direct solve has a context of its own, so its parameter and results do not reach the
    // task's run. If it ends in an internal error, ASSERT stops the test before the task is tried.
    BinaryModel direct;
    ZQ_set_int_param(direct.model.zq, ZQ_PARAM_MIP_METHOD, 3);
    ASSERT_NE(ZQ_solve(direct.model.zq), ZQ_RC_INTERNAL_ERROR);
  }
  {
    BinaryModel f;
    Outcome const o = runTask(f.model.zq, zoquel::kHeuristicMisqp, [&](FunctionTask& t, auto const&) {
      return std::make_unique<zoquel::MisqpTask>(t, nullptr, 0, nullptr);
    });
    EXPECT_EQ(o.calls, 1);
    ASSERT_EQ(o.tags, (std::vector<std::string>{"MISQ"}));
    EXPECT_NEAR(o.points[0][0], 1.0, 1e-6);
  }
}

}  // namespace
