// Tasks of one run on eight workers sharing the host's context and one root's
// kept context (run under ThreadSanitizer by its stage, label tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "treesearch/search/helpers.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"

namespace {

using mipfix::FunctionTask;
using mipfix::Host;
using mipfix::Machine;
using zoquel::Solution;

// Runs sixteen tasks on eight workers against one host and checks the merged result once run() has
// returned. The first test has the tasks push solutions into their own data and reads the shared
// pool afterwards. The other two solve a root relaxation once outside the run, leave its context
// on the root node, and let child tasks copy, tighten and solve it at the same time. Solutions and
// solve counts travel from the task data to the machine's time stamp data, where the final checks
// read them.
constexpr int kWorkers = 8;
constexpr int kTasks = 16;

TEST(MipConcurrent, WorkersBuildSolutionsFromPointsOnOneHost) {
  Host host;
  Machine machine(host.zq, kWorkers);
  for (int k = 0; k < kTasks; ++k)
    machine.add_task(nullptr, std::make_unique<FunctionTask>(machine, [k](FunctionTask& task, mipfix::DynamicData& data) {
      for (int r = 0; r < 4; ++r) {
        // k % 5 gives x0 from 0 to 4 and r gives x2 from 0 to 0.75, so the 64 pushes hold 20
        // distinct points and equal points arrive from several tasks. The pool is expected to end
        // with 10 of them.
        double const x[3] = {double(k % 5), 1.0, 0.25 * r};
        data.solutions.push_back(std::make_shared<Solution>(task.get_machine(), x, "INIT"));
      }
    }));
  machine.run();
  auto best = machine.get_current_time_stamp_data().solution_pool->get_best_solution();
  ASSERT_NE(best, nullptr);
  Solution const& s = static_cast<Solution const&>(*best);
  // (x0 - 2.5)^2 + x1 + x2 is least at x0 = 2 (tie with 3 broken by the
  // point), x2 = 0.
  EXPECT_EQ(s.x, (std::vector<double>{2.0, 1.0, 0.0}));
  EXPECT_NEAR(s.objective, 1.25, 1e-12);
  EXPECT_EQ(machine.get_current_time_stamp_data().solution_pool->solutions.size(), 10u);
}

// Tasks on children of one root solve contexts copied at once from the
// root's kept context (for the LP, one solved by the active set, whose Clp
// model every copy duplicates).
void solveChildrenOfOneKeptRoot(Host::Kind kind) {
  Host host(kind);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_LPALG, 3);
  Machine machine(host.zq, kWorkers);
  auto root = machine.create_root(0, 1);
  {
    mipfix::OfflineTask first(machine, root, -1);
    zoquel::ContextPtr k = zoquel::build_context(first.data);
    zoquel::set_variables_type_continuous(k.get());
    ZQ_set_int_param(k.get(), ZQ_PARAM_OUTLEV, 0);
    ASSERT_EQ(ZQ_solve(k.get()), 0);
    // The types were relaxed only for the solve. They are restored before the context is kept, so
    // each child copies the original types and relaxes its own copy.
    zoquel::set_variables_type_orig(k.get());
    // release() hands the context to the root, so it outlives k and this block.
    root->kept_context = k.release();
  }
  bool const lp = kind == Host::Kind::Milp;
  if (lp) {
    ASSERT_NE(root->kept_context->tail.clp_model, nullptr);
  }
  std::atomic<int> solved{0};
  for (int k = 0; k < kTasks; ++k) {
    auto child = std::make_shared<zoquel::NodeNLPBB>();
    child->parent = root;
    child->depth = 1;
    child->child_index = k;
    double const lo = double(k % 8);
    // With lo = 0 the upper bound drops to 9 instead, since apply refuses a decision that leaves
    // [0, 10] unchanged.
    if (lo == 0.0)
      child->branching_decision = std::make_unique<zoquel::BranchingDecisionVariable>(0, 2.5, 0.0, 9.0, 1.0);
    else
      child->branching_decision = std::make_unique<zoquel::BranchingDecisionVariable>(0, 2.5, lo, 10.0, 0.0);
    machine.add_task(nullptr, std::make_unique<FunctionTask>(
                                  machine,
                                  [&solved, lo, lp](FunctionTask& task, mipfix::DynamicData& data) {
                                    zoquel::ContextPtr k = zoquel::build_context(data);
                                    zoquel::set_variables_type_continuous(k.get());
                                    int const rc = ZQ_solve(k.get());
                                    data.update_from(k.get());
                                    // The LP has no point with x0 >= 4.
                                    if (lp && lo >= 4.0) {
                                      EXPECT_TRUE(zoquel::is_valid(rc) && !zoquel::is_feasible(rc)) << rc;
                                    } else {
                                      // A failed ASSERT returns from the lambda before ++solved,
                                      // so the count after the run falls short too.
                                      ASSERT_TRUE(zoquel::is_feasible(rc)) << rc;
                                      auto s = std::make_shared<Solution>(task.get_machine(), k.get(), "LEAF");
                                      // The unconstrained best x0 is 2.5: lo = 1 leaves it there,
                                      // while lo = 3 pushes it to 3.
                                      EXPECT_NEAR(s->x[0], std::max(lo, 2.5), 1e-5);
                                      data.solutions.push_back(s);
                                    }
                                    ++solved;
                                  },
                                  child, -1));
  }
  machine.run();
  EXPECT_EQ(solved.load(), kTasks);
  zoquel::ZoquelNlpStatistics const count = machine.get_current_time_stamp_data().nlp_statistics;
  // The root's solve is not counted, because its data never went through update_from.
  EXPECT_EQ(count.number_of_nlp_solves + count.number_of_lp_solves, kTasks);
}

TEST(MipConcurrent, WorkersSolveContextsCopiedFromOneKeptNonlinearRootContext) {
  solveChildrenOfOneKeptRoot(Host::Kind::Minlp);
}

TEST(MipConcurrent, WorkersSolveContextsCopiedFromOneKeptLpRootContext) {
  solveChildrenOfOneKeptRoot(Host::Kind::Milp);
}

}  // namespace
