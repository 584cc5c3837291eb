// Rounding of a node's relaxation point: acceptance by mip_rounding, the
// violation test off the root, re-solves and their count, lazy constraints,
// tags, the root point of the line-search rules, and the points that give
// nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "treesearch/heuristics/heuristics_fixture.h"
#include "treesearch/heuristics/node_rounding.h"
#include "treesearch/heuristics/rounding.h"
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

// A model of three variables: bounds, types, rows and costs.
struct ModelData {
  std::vector<double> lo, up;
  std::vector<int> types;
  std::vector<Row> rows;
  std::vector<double> cost;
};

// min z  s.t.  a + z >= 7.75 and z <= 1 (a row), a integer in [0, 10],
// z in [0, 2], w in [0, 1] in no row.
ModelData mixed(bool withRow) {
  std::vector<Row> r = {Row{7.75, kInf, {0, 1}, {1, 1}}};
  if (withRow) r.push_back(Row{-kInf, 1.0, {1}, {1}});
  return {{0, 0, 0}, {10, 2, 1}, {1, 0, 0}, r, {0, 1, 0}};
}

struct Rounded {
  explicit Rounded(int mode, bool withRow = true) : Rounded(mode, mixed(withRow)) {}
  Rounded(int mode, ModelData d)
      : model_data(std::move(d)),
        model(model_data.lo, model_data.up, model_data.types, model_data.rows, model_data.cost) {
    ZQ_set_int_param(model.zq, ZQ_PARAM_MIP_ROUNDING, mode);
  }
  // Rounds x at a node of the given depth (0: a root) whose root keeps the
  // relaxation point y.
  struct Result {
    std::shared_ptr<zoquel::Solution> solution;
    long long calls = 0;
    long long solves = 0;
    std::size_t stored = 0;
    int fc_evals = 0;
  };
  // `node_context`: the node's own context, when it is not the search's.
  Result round(Point const& x, int rule, int depth, Point const& y = {8, 0, 0}, ZQ_context* node_context = nullptr) {
    ZQ_context* const rounded = node_context ? node_context : model.zq;
    std::copy(x.begin(), x.end(), rounded->app_x);
    std::shared_ptr<zoquel::NodeNLPBB> root(new zoquel::NodeNLPBB()), node = root;
    root->cuts.resize(1);
    if (depth > 0) {
      Model kept(model_data.lo, model_data.up, model_data.types, model_data.rows, model_data.cost);
      std::copy(y.begin(), y.end(), kept.zq->app_x);
      root->kept_context = kept.release();
    }
    for (int d = 0; d < depth; ++d) {
      std::shared_ptr<zoquel::NodeNLPBB> child(new zoquel::NodeNLPBB());
      child->parent = node;
      child->cuts.resize(1);
      node = child;
    }
    Machine m(model.zq, 1);
    Result r;
    int const evalsBefore = rounded->num_fc_evals;
    m.add_task(nullptr, std::make_unique<FunctionTask>(
                            m,
                            [&](FunctionTask& t, mipfix::DynamicData& data) {
                              r.solution = zoquel::round_node_point(t, data, rounded, rule, r.calls);
                              r.stored = data.solutions.size();
                              r.solves = data.statistics.number_of_nlp_solves + data.statistics.number_of_lp_solves;
                            },
                            node, -1));
    m.run();
    r.fc_evals = rounded->num_fc_evals - evalsBefore;
    return r;
  }
  ModelData model_data;
  Model model;
};

TEST(NodeRounding, AcceptanceWithoutResolve) {
  Rounded f(2, false);
  // z is continuous and keeps its value: 2e-8 beyond its bound is too far.
  Rounded::Result const far = f.round({8.2, 2 + 2e-8, 0}, zoquel::ROUND_FRACTIONAL, 1);
  EXPECT_EQ(far.solution, nullptr);
  EXPECT_EQ(far.stored, 0u);
  Rounded::Result const near = f.round({8.2, 2 + 5e-9, 0}, zoquel::ROUND_FRACTIONAL, 1);
  ASSERT_NE(near.solution, nullptr);
  EXPECT_EQ(near.solution->tag, "FRDG");
  EXPECT_EQ(near.solution->optimality_error, 0.0);
  EXPECT_EQ(near.solution->x[0], 8.0);
  EXPECT_EQ(near.stored, 1u);
  for (auto const& r : {far, near}) {
    EXPECT_EQ(r.calls, 0);
    EXPECT_EQ(r.solves, 0);
  }
}

TEST(NodeRounding, ResolveByModeRootAndViolation) {
  struct Case {
    char const* name;
    int mode, depth;
    Point x;
    long long calls;
    bool found;
  };
  Case const cases[] = {
      {"3 off the root, row violated by just under 1e-4", 3, 1, {8.2, 1 + 0.99e-4, 0}, 1, true},
      {"3 off the root, row violated by 2e-4", 3, 1, {8.2, 1 + 2e-4, 0}, 0, false},
      {"3 at a root, row violated by 2e-4", 3, 0, {8.2, 1 + 2e-4, 0}, 1, true},
      {"3 off the root, only a variable bound violated", 3, 1, {8.2, 0.5, 1.5}, 1, true},
      {"4 off the root, row violated by 1", 4, 2, {8.2, 2, 0}, 1, true},
      {"7 behaves as 4", 7, 2, {8.2, 2, 0}, 1, true},
      {"infeasible re-solve: a = 6 needs z >= 1.75", 4, 1, {6.1, 0, 0}, 1, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Rounded f(c.mode);
    Rounded::Result const r = f.round(c.x, zoquel::ROUND_FRACTIONAL_COEFFICIENT, c.depth);
    EXPECT_EQ(r.calls, c.calls);
    EXPECT_EQ(r.solves, c.calls);
    EXPECT_EQ(r.solution != nullptr, c.found);
    EXPECT_EQ(r.stored, c.found ? 1u : 0u);
    if (r.solution) {
      EXPECT_EQ(r.solution->tag, "FCRD");
      EXPECT_NEAR(r.solution->x[0], 8.0, 1e-9);
      EXPECT_NEAR(r.solution->objective, 0.0, 1e-6);
    }
  }
}

// With every variable integer or fixed, a re-solve would return the point:
// a point that meets the rows and bounds is taken without one (and counted
// as a call); a point it misses, or a model with a free continuous
// variable, is re-solved as before.
TEST(NodeRounding, NothingLeftToSolveTakesThePointWithoutAResolve) {
  // min 2a + b  s.t.  0.99999 a + b >= lo, 0.5 a - b <= 1.25; a, b integer
  // in [0, 10]; z continuous in [1, zUp] (fixed at 1 when zUp = 1).
  auto shape = [](double zUp, double lo) {
    return ModelData{{0, 0, 1},
                {10, 10, zUp},
                {1, 1, 0},
                {Row{lo, kInf, {0, 1}, {0.99999, 1}}, Row{-kInf, 1.25, {0, 1}, {0.5, -1}}},
                {2, 1, 0}};
  };
  struct Case {
    char const* name;
    int mode;
    double zUp, lo;
    Point x;
    long long solves;
    bool found;
  };
  Case const cases[] = {
      {"3, a feasible point", 3, 1, 7.5, {3.2, 4.6, 1}, 0, true},
      {"4, a feasible point", 4, 1, 7.5, {3.2, 4.6, 1}, 0, true},
      {"3, the first row missed by 3e-5 (within 1e-4)", 3, 1, 8.0, {3.2, 4.6, 1}, 1, false},
      {"4, the first row missed by 0.5", 4, 1, 7.5, {3.4, 4.4, 1}, 1, false},
      {"3, a free continuous variable", 3, 2, 7.5, {3.2, 4.6, 1}, 1, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Rounded f(c.mode, shape(c.zUp, c.lo));
    Rounded::Result const r = f.round(c.x, zoquel::ROUND_FRACTIONAL, 1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.solves, c.solves);
    EXPECT_EQ(r.solution != nullptr, c.found);
    EXPECT_EQ(r.stored, c.found ? 1u : 0u);
    if (r.solution) {
      EXPECT_EQ(r.solution->tag, "FRDG");
      EXPECT_NEAR(r.solution->x[0], 3.0, 1e-9);
      EXPECT_NEAR(r.solution->x[1], 5.0, 1e-9);
      EXPECT_NEAR(r.solution->objective, 11.0, 1e-9);
      EXPECT_LE(r.solution->feasibility_error, 1e-8);
    }
  }
}

// The mode is the search's: a node's sub-context keeps mip_rounding at its
// default (AUTO), which would re-solve every rounded point at every node.
TEST(NodeRounding, ModeIsTheSearchsNotTheNodeContexts) {
  struct Case {
    char const* name;
    int mode, depth;
    Point x;
    long long calls;
  };
  Case const cases[] = {
      {"3 off the root, row violated by 2e-4: no re-solve", 3, 1, {8.2, 1 + 2e-4, 0}, 0},
      {"3 at a root, row violated by 2e-4: re-solved", 3, 0, {8.2, 1 + 2e-4, 0}, 1},
      {"2 off the root, feasible point: taken without a re-solve", 2, 1, {8.2, 1, 0}, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Rounded f(c.mode);
    ModelData const d = mixed(true);
    Model node(d.lo, d.up, d.types, d.rows, d.cost);
    ASSERT_NE(node.zq->opt.mip_rounding, c.mode);
    Rounded::Result const r = f.round(c.x, zoquel::ROUND_FRACTIONAL_COEFFICIENT, c.depth, {8, 0, 0}, node.zq);
    EXPECT_EQ(r.calls, c.calls);
    EXPECT_EQ(r.solves, c.calls);
    EXPECT_EQ(r.solution != nullptr, c.mode == 2 || c.calls == 1);
  }
}

TEST(NodeRounding, RulesWithoutPointChangeNothing) {
  Rounded f(4);
  for (int rule : {9, 10, 15}) {
    SCOPED_TRACE(rule);
    Rounded::Result const r = f.round({8.2, 0, 0}, rule, 1);
    EXPECT_EQ(r.solution, nullptr);
    EXPECT_EQ(r.calls, 0);
    EXPECT_EQ(r.stored, 0u);
    EXPECT_EQ(r.fc_evals, 0);
  }
}

TEST(NodeRounding, LineSearchRuleUsesTheRootPointDeepInTheTree) {
  Rounded f(4, false);
  // a = 8.3 moved down from the root's 9.0: rounded down; up from 7.0: up.
  Rounded::Result const down = f.round({8.3, 0, 0}, zoquel::ROUND_LINE_SEARCH_FRACTIONAL_COEFFICIENT, 3, {9, 0, 0});
  ASSERT_NE(down.solution, nullptr);
  EXPECT_EQ(down.solution->tag, "LFCR");
  EXPECT_NEAR(down.solution->x[0], 8.0, 1e-9);
  Rounded::Result const up = f.round({8.3, 0, 0}, zoquel::ROUND_LINE_SEARCH_FRACTIONAL_COEFFICIENT, 3, {7, 0, 0});
  ASSERT_NE(up.solution, nullptr);
  EXPECT_NEAR(up.solution->x[0], 9.0, 1e-9);
}

struct Lazy {
  int calls = 0;
};

// Asks for w <= 0.5 at its first call.
int lazyRoutine(ZQ_context* sub, const double*, const double*, void* user) {
  auto* lazy = static_cast<Lazy*>(user);
  if (++lazy->calls > 1) return 0;
  int index = -1;
  ZQ_add_con(sub, &index);
  ZQ_add_con_linear_term(sub, index, 2, 1.0);
  ZQ_set_con_upbnd(sub, index, 0.5);
  return 0;
}

TEST(NodeRounding, LazyConstraintRebuildCountsOneCall) {
  Rounded f(4);
  Lazy lazy;
  ZQ_set_mip_lazyconstraints_callback(f.model.zq, lazyRoutine, &lazy);
  Rounded::Result const r = f.round({8.2, 0, 0.9}, zoquel::ROUND_FRACTIONAL_COEFFICIENT, 1);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(lazy.calls, 2);
  EXPECT_EQ(r.solves, 2);
  ASSERT_NE(r.solution, nullptr);
  EXPECT_LE(r.solution->x[2], 0.5 + 1e-6);
}

int failDerivatives(ZQ_context*, double*, double*, double*, double*, double*, double*, double*, double*, void*) {
  return -1;
}
int failValues(ZQ_context*, int, const double*, const double*, double*, double*, double*, double*, double*, double*,
               void*) {
  return -502;
}

// A coefficient step that cannot evaluate gives no point, so no re-solve: the
// unrounded a would otherwise be fixed at 0.0, outside [2, 10], and a
// feasible re-solve of that sub-problem would pass for an incumbent.
TEST(NodeRounding, FailedEvaluationGivesNoSolutionAndNoResolve) {
  for (bool values : {false, true}) {
    SCOPED_TRACE(values);
    Model model({2, 0}, {10, 2}, {1, 0}, {}, {0, 1});
    ZQ_set_int_param(model.zq, ZQ_PARAM_MIP_ROUNDING, 4);
    model.zq->app_x[0] = 4.5;
    zoquel::RoundingEvaluators e = zoquel::default_rounding_evaluators();
    if (values)
      e.values = failValues;
    else
      e.derivatives = failDerivatives;
    zoquel::rounding_evaluators_seam().store(&e);
    Machine m(model.zq, 1);
    std::shared_ptr<zoquel::NodeNLPBB> root(new zoquel::NodeNLPBB());
    root->cuts.resize(1);
    long long calls = 0;
    std::shared_ptr<zoquel::Solution> found;
    m.add_task(nullptr, std::make_unique<FunctionTask>(
                            m,
                            [&](FunctionTask& t, mipfix::DynamicData& data) {
                              found = zoquel::round_node_point(t, data, model.zq,
                                                               zoquel::ROUND_FRACTIONAL_COEFFICIENT, calls);
                            },
                            root, -1));
    m.run();
    zoquel::rounding_evaluators_seam().store(&zoquel::default_rounding_evaluators());
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(m.get_current_time_stamp_data().solution_pool->solutions.empty());
  }
}

}  // namespace
