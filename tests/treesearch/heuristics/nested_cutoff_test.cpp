// The nested searches take the best known point as their cutoff; a failing
// cutoff setter ends each task with its own text.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "treesearch/heuristics/diving_task.h"
#include "treesearch/heuristics/heuristics_fixture.h"
#include "treesearch/heuristics/improvement_tasks.h"
#include "treesearch/heuristics/nested_mip.h"
#include "treesearch/heuristics/rens_rins_tasks.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"

namespace {

using heurfix::Model;
using heurfix::Row;
using mipfix::FunctionTask;
using mipfix::Machine;
using Point = std::vector<double>;

// Checks that five nested-search tasks take the objective of the best known solution as their
// cutoff, and that a failing cutoff setter surfaces as the task's own error text. Each case runs
// twice through one helper: once undisturbed, recording the cutoffs a probe sees, and once with a
// chosen interface call made to fail. Probe and fault injection are process-wide state, so the
// helper arms them before the search and puts them back afterwards.
constexpr double kInf = 1e30;

using Make = std::function<std::unique_ptr<treesearch::AbstractTask>(FunctionTask&, ZQ_context*,
                                                                     std::shared_ptr<zoquel::Solution> const&)>;

// Points at the vector of the current run; it must be set before the probe is stored, since the
// probe writes through it unchecked.
std::vector<double>* cutoffs = nullptr;
void probe(ZQ_context* sub, char const*) { cutoffs->push_back(sub->opt.mip_cutoff); }

// max x0 + x1 over two binaries with x0 + x1 <= 1; the first task hands the
// point (1, 0) to the search and starts the task under test.
std::string runWithBest(Make const& make, long long failing_call, std::vector<double>* seen) {
  Model model({0, 0}, {1, 1}, {2, 2}, {Row{-kInf, 1, {0, 1}, {1, 1}}}, {1, 1}, ZQL_OBJGOAL_MAXIMIZE);
  ZQ_set_int_param(model.zq, ZQ_PARAM_MIP_METHOD, 1);
  // Both binaries sit at 0.5, so the tasks built from this context start from a fractional point
  // that still meets x0 + x1 <= 1.
  std::copy_n(Point{0.5, 0.5}.data(), 2, model.zq->app_x);
  Machine m(model.zq, 1);
  cutoffs = seen;
  zoquel::nested_solve_probe_seam().store(probe);
  zoquel::InterfaceFault& fault = zoquel::interface_fault_seam();
  fault.failing_code = -7;
  // The count restarts here, after the model is built, so a case's call number is relative to this
  // run.
  fault.calls = 0;
  fault.failing_call = failing_call;
  std::string message;
  try {
    m.add_task(nullptr, std::make_unique<FunctionTask>(m, [&](FunctionTask& t, mipfix::DynamicData& data) {
      std::shared_ptr<zoquel::Solution> best(new zoquel::Solution(m, Point{1, 0}.data(), "T"));
      // The point must be in the pool before the task under test is added, as its cutoff comes
      // from there.
      data.solutions.push_back(best);
      t.add_task(make(t, model.zq, best));
    }));
    m.run();
  } catch (std::runtime_error const& e) {
    // Stays empty when the search ends normally, which the undisturbed run relies on.
    message = e.what();
  }
  fault.failing_call = 0;
  fault.failing_code = -1;
  zoquel::nested_solve_probe_seam().store(nullptr);
  return message;
}

TEST(NestedCutoff, BestKnownPointBecomesTheCutoffAndItsFailureRaises) {
  struct Case {
    std::string text;
    // Counted from 1, because 0 makes no call fail.
    long long cutoff_call;  // the setter's place among the seam's calls
    Make make;
  };
  std::vector<Case> const cases = {
      {"Failed to set cutoff in Local Branching.", 6,
       [](FunctionTask& t, ZQ_context*, std::shared_ptr<zoquel::Solution> const& s) {
         return std::make_unique<zoquel::LocalBranchingTask>(t, nullptr, 0, s->x.data());
       }},
      {"Failed to set cutoff in Mutation.", 1,
       [](FunctionTask& t, ZQ_context*, std::shared_ptr<zoquel::Solution> const& s) {
         return std::make_unique<zoquel::MutationTask>(t, s);
       }},
      {"Failed to set cutoff in RENS.", 1,
       [](FunctionTask& t, ZQ_context* c, std::shared_ptr<zoquel::Solution> const&) {
         return std::make_unique<zoquel::RensTask>(t, nullptr, 0, c);
       }},
      {"Failed to set cutoff in RINS.", 1,
       [](FunctionTask& t, ZQ_context* c, std::shared_ptr<zoquel::Solution> const& s) {
         return std::make_unique<zoquel::RinsTask>(t, nullptr, 0, c, s->x.data());
       }},
      {"Failed to set cutoff in Diving.", 1,
       [](FunctionTask& t, ZQ_context* c, std::shared_ptr<zoquel::Solution> const&) {
         return std::make_unique<zoquel::DivingTask>(t, nullptr, 0, c, 4, nullptr);
       }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<double> seen;
    EXPECT_EQ(runWithBest(c.make, 0, &seen), "");
    ASSERT_FALSE(seen.empty());
    // Point (1, 0) with costs (1, 1) gives 1 + 0 = 1.
    EXPECT_EQ(seen[0], 1.0);  // the best objective, maximising
    std::vector<double> failed;
    EXPECT_EQ(runWithBest(c.make, c.cutoff_call, &failed), c.text);
    // No probe entry means the task ended before its nested solve was reached.
    EXPECT_TRUE(failed.empty());
  }
}

}  // namespace
