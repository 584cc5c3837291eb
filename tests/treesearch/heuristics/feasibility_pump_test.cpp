// The feasibility pump: its ends (a feasible start, a repetition without a
// node, failed perturbations at a root), flips, perturbations and the texts
// of its failing model-interface calls.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "treesearch/heuristics/feasibility_pump.h"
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

constexpr double kInf = 1e30;

// Reports its iteration count when its run ends.
class ProbePump : public zoquel::FeasibilityPumpTask {
 public:
  ProbePump(zoquel::ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
            double const* point, long long* iterations)
      : treesearch::AbstractTask(creator.get_machine()),
        FeasibilityPumpTask(creator, node, 0, point),
        iterations(iterations) {}
  void run() override {
    *iterations = -1;
    FeasibilityPumpTask::run();
    *iterations = number_of_iterations;
  }
  long long* iterations;
};

struct PumpRun {
  long long iterations = 0;
  long long solves = 0;
  std::vector<std::string> tags;
};

std::shared_ptr<zoquel::NodeNLPBB> rootNode() {
  std::shared_ptr<zoquel::NodeNLPBB> node(new zoquel::NodeNLPBB());
  node->cuts.resize(1);
  return node;
}

PumpRun runPump(ZQ_context* host, Point const& start, bool withNode) {
  Machine m(host, 1);
  PumpRun r;
  auto node = withNode ? rootNode() : nullptr;
  m.add_task(nullptr, std::make_unique<FunctionTask>(
                          m,
                          [&](FunctionTask& t, mipfix::DynamicData&) {
                            t.add_task(std::make_unique<ProbePump>(t, node, start.data(), &r.iterations));
                          },
                          node, -1));
  m.run();
  auto const& record = m.get_current_time_stamp_data();
  r.solves = record.nlp_statistics.number_of_nlp_solves + record.nlp_statistics.number_of_lp_solves;
  for (auto const& s : record.solution_pool->solutions) r.tags.push_back(static_cast<zoquel::Solution const&>(*s).tag);
  EXPECT_EQ(record.heuristic_infos[zoquel::kHeuristicFeasibilityPump].number_of_calls, 1);
  return r;
}

// The models below: a integer in [0, 10], z in [0, 0.5], min z, and
// a + z >= 7.75 (every a >= 8 is feasible) or 7.75 <= a + z <= 7.9 (no
// integer a is).
TEST(FeasibilityPump, FeasibleStartMakesOneFixedSolve) {
  Model model({0, 0}, {10, 0.5}, {1, 0}, {Row{7.75, kInf, {0, 1}, {1, 1}}}, {0, 1});
  for (bool withNode : {true, false}) {
    SCOPED_TRACE(withNode);
    PumpRun const r = runPump(model.zq, {8.3, 0.2}, withNode);
    EXPECT_EQ(r.iterations, 1);
    EXPECT_EQ(r.solves, 1);
    EXPECT_EQ(r.tags, (std::vector<std::string>{withNode ? "FP" : "RFP"}));
  }
}

TEST(FeasibilityPump, RepetitionEndsTheRunWithoutNodeAndAPerturbationEscapesAtARoot) {
  Model model({0, 0}, {10, 0.5}, {1, 0}, {Row{7.75, kInf, {0, 1}, {1, 1}}}, {0, 1});
  // 7.2 rounds to 7 (infeasible); the projection a = 7.25 rounds to 7 again.
  PumpRun const alone = runPump(model.zq, {7.2, 0.0}, false);
  EXPECT_EQ(alone.iterations, 1);
  EXPECT_EQ(alone.solves, 2);
  EXPECT_TRUE(alone.tags.empty());
  // At a root the perturbation moves a to 8, which is feasible.
  PumpRun const root = runPump(model.zq, {7.2, 0.0}, true);
  EXPECT_EQ(root.iterations, 2);
  EXPECT_EQ(root.solves, 3);
  EXPECT_EQ(root.tags, (std::vector<std::string>{"FP"}));
}

TEST(FeasibilityPump, HundredRepeatingPerturbationsEndTheRunAtARoot) {
  // No integer a fits 7.25 <= a <= 7.9: 7 and 8 alternate, and every
  // perturbation returns to one of them.
  Model model({0, 0}, {10, 0.5}, {1, 0}, {Row{7.75, 7.9, {0, 1}, {1, 1}}}, {0, 1});
  PumpRun const r = runPump(model.zq, {7.4, 0.0}, true);
  EXPECT_EQ(r.iterations, 2);
  EXPECT_EQ(r.solves, 4);
  EXPECT_TRUE(r.tags.empty());
}

// flip and the perturbation read the user's types and the distance
// problem's point and bounds; here both are one context.
struct FlipFixture {
  // g0 integer [0, 10], b1 binary, b2 binary, g3 integer fixed at 4.
  FlipFixture() : model({0, 0, 0, 4}, {10, 1, 1, 4}, {1, 2, 2, 1}), machine(model.zq, 1), creator(machine, {}) {}
  Point flip(Point const& x, Point r) {
    std::copy(x.begin(), x.end(), model.zq->app_x);
    zoquel::FeasibilityPumpTask pump(creator, nullptr, 0, x.data());
    pump.flip(model.zq, r);
    return r;
  }
  Model model;
  Machine machine;
  FunctionTask creator;
};

TEST(FeasibilityPump, FlipPrefersBinariesThenDistanceAndStaysInRange) {
  FlipFixture f;
  struct Case {
    char const* name;
    Point x, r, expected;
  };
  Case const cases[] = {
      {"a movable binary before a farther integer", {5.9, 0.3, 0, 4}, {3, 1, 0, 4}, {3, 0, 0, 4}},
      {"largest binary distance", {5.9, 0.3, 0.8, 4}, {3, 1, 0, 4}, {3, 1, 1, 4}},
      {"equal distances keep the lowest index", {0, 0.25, 0.75, 4}, {0, 1, 0, 4}, {0, 0, 0, 4}},
      {"binaries equal to the point: the integer moves", {5.9, 1, 0, 4}, {3, 1, 0, 4}, {4, 1, 0, 4}},
      {"no move past the upper bound", {10.4, 1, 0, 4}, {10, 1, 0, 4}, {10, 1, 0, 4}},
      {"no move below the lower bound", {-0.4, 1, 0, 4}, {0, 1, 0, 4}, {0, 1, 0, 4}},
      {"a fixed integer never moves", {0, 1, 0, 4.6}, {0, 1, 0, 4}, {0, 1, 0, 4}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f.flip(c.x, c.r), c.expected);
  }
}

TEST(FeasibilityPump, PerturbationDrawsOneNumberPerMovableVariable) {
  FlipFixture f;
  Point const x{5.5, 0.5, 0.0, 4.3};
  std::copy(x.begin(), x.end(), f.model.zq->app_x);
  zoquel::FeasibilityPumpTask pump(f.creator, nullptr, 0, x.data());
  // b2 equals its target and g3 is fixed: two draws (g0, b1).
  Point a{5, 1, 0, 4}, b{5, 1, 0, 4};
  std::mt19937_64 g1(0), g2(0), reference(0);
  pump.generate_new_integral_point(f.model.zq, g1, a);
  pump.generate_new_integral_point(f.model.zq, g2, b);
  EXPECT_EQ(a, b);
  reference.discard(2);
  EXPECT_EQ(g1(), reference());
  // The moves follow the draws: |r - x| + max(u, 0) > 0.5.
  std::mt19937_64 draws(0);
  Point expected{5, 1, 0, 4};
  for (int j : {0, 1}) {
    double const u = double(draws()) * 0x1p-64 - 0.3;
    if (0.5 + std::max(u, 0.0) > 0.5) expected[std::size_t(j)] += j == 0 ? 1 : -1;
  }
  EXPECT_EQ(a, expected);
  for (double v : a) {
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 10.0);
  }
}

// The distance problem measures binaries by |x_j - r_j| and a general
// integer by p + m on its row x - p + m = r with p, m >= 0.
TEST(FeasibilityPump, DistanceProblemMeasuresBinariesAndGeneralIntegers) {
  // a integer in [0, 10], b binary, a + b >= 3.5; target (2, 0).
  Model model({0, 0}, {10, 1}, {1, 2}, {Row{3.5, kInf, {0, 1}, {1, 1}}}, {1, 1});
  Machine m(model.zq, 1);
  int n = 0, rows = 0, rc = 0;
  double objective = -1, a = -1, b = -1;
  m.add_task(nullptr, std::make_unique<FunctionTask>(m, [&](FunctionTask& t, mipfix::DynamicData& data) {
    double const start[2] = {2.2, 0.4};
    zoquel::FeasibilityPumpTask pump(t, nullptr, 0, start);
    EvalWrapperType wrapper{};
    Point const rounded{2, 0};
    zoquel::ContextPtr P = pump.build_continuous_context(data, rounded, &wrapper);
    ZQ_get_number_vars(P.get(), &n);
    ZQ_get_number_cons(P.get(), &rows);
    EXPECT_EQ(wrapper.subN, 4);
    EXPECT_EQ(wrapper.parentN, 2);
    rc = ZQ_solve(P.get());
    ZQ_get_obj_value(P.get(), &objective);
    a = P->app_x[0];
    b = P->app_x[1];
  }));
  m.run();
  EXPECT_EQ(n, 4);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(rc, 0);
  // Every point of a + b = 3.5 with b in [0, 1] is 1.5 away from (2, 0).
  EXPECT_NEAR(objective, 1.5, 1e-6);
  EXPECT_NEAR(a + b, 3.5, 1e-6);
}

TEST(FeasibilityPump, FailingInterfaceCallsRaiseTheirTexts) {
  Model model({0, 0}, {10, 0.5}, {1, 0}, {Row{7.75, kInf, {0, 1}, {1, 1}}}, {0, 1});
  std::string const var = "'; zoquel_return_code: '-7'.'";
  std::string const extra = "Failed to add Feasibility Pump extra ";
  std::vector<std::string> const texts = {
      "Failed in feasibility pump (ZQ_set_var_lobnd)",
      "Failed in feasibility pump (ZQ_set_var_upbnd)",
      "Failed in feasibility pump (ZQ_set_var_primal_init_values_all)",
      "Failed to set Feasibility Pump objective goal; function: 'ZQ_set_obj_goal'; zoquel_return_code: '-7'.'",
      extra + "variable; function: 'ZQ_add_vars'; variable: '0" + var,
      extra + "variable; function: 'ZQ_add_vars'; variable: '0" + var,
      extra + "variable; function: 'ZQ_set_var_lobnd'; variable: '0" + var,
      extra + "variable; function: 'ZQ_set_var_lobnd'; variable: '0" + var,
      extra + "constraint; function: 'ZQ_add_con'; variable: '0" + var,
      extra + "constraint lower bound; function: 'ZQ_set_con_lobnd'; variable: '0" + var,
      extra + "constraint upper bound; function: 'ZQ_set_con_upbnd'; variable: '0" + var,
      extra + "constraint term; function: 'ZQ_add_con_linear_term'; variable: '0" + var,
      extra + "constraint term; function: 'ZQ_add_con_linear_term'; variable: '0" + var,
      extra + "constraint term; function: 'ZQ_add_con_linear_term'; variable: '0" + var,
      "Failed in feasibility pump (ZQ_set_var_primal_init_value)",
      "Failed in feasibility pump (ZQ_set_var_primal_init_value)",
  };
  zoquel::InterfaceFault& fault = zoquel::interface_fault_seam();
  fault.failing_code = -7;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    SCOPED_TRACE(k + 1);
    fault.calls = 0;
    fault.failing_call = (long long)(k + 1);
    std::string message;
    try {
      runPump(model.zq, {7.2, 0.0}, false);
    } catch (std::runtime_error const& e) {
      message = e.what();
    }
    EXPECT_EQ(message, texts[k]);
  }
  fault.failing_call = 0;
  fault.failing_code = -1;
}

}  // namespace
