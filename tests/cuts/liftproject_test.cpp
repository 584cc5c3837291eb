// Lift-and-project cuts: the cut-generating LP's rows, the cut from its
// duals (valid at every feasible integer point of random models, with
// variables at bounds and integer strengthening), the iteration rule with
// linearisations, and the generator on node contexts solved by the barrier.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "cuts/liftproject.h"
#include "zoquel.h"

namespace {

constexpr double kInf = 1.7976931348623157e308;

struct NodeVar {
  int type;
  double lo, up;
};
struct NodeCon {
  std::vector<std::pair<int, double>> terms;
  double lo, up;
  double constant = 0.0;
  std::vector<std::tuple<int, int, double>> quad = {};
};

// A MIP node sub-problem solved by the interior-point method with the
// lift-and-project flag set; the run is traced.
struct NodeRun {
  ZQ_context* zq = nullptr;
  std::string out;
  LiftProjectTrace trace;
  int rc = 0;
  int relaxRc = 0;  // the first solve, of the relaxation without integers
  NodeRun(const std::vector<NodeVar>& vars, const std::vector<std::pair<int, double>>& obj, int goal,
          const std::vector<NodeCon>& cons) {
    EXPECT_EQ(ZQ_new(&zq), 0);
    EXPECT_EQ(ZQ_set_puts_callback(zq, zq_test::collectText, &out), 0);
    EXPECT_EQ(ZQ_add_vars(zq, int(vars.size()), nullptr), 0);
    EXPECT_EQ(ZQ_add_cons(zq, int(cons.size()), nullptr), 0);
    for (int j = 0; j < int(vars.size()); ++j) {
      EXPECT_EQ(ZQ_set_var_lobnd(zq, j, vars[j].lo), 0);
      EXPECT_EQ(ZQ_set_var_upbnd(zq, j, vars[j].up), 0);
    }
    for (auto [j, c] : obj) EXPECT_EQ(ZQ_add_obj_linear_term(zq, j, c), 0);
    EXPECT_EQ(ZQ_set_obj_goal(zq, goal), 0);
    for (int i = 0; i < int(cons.size()); ++i) {
      for (auto [j, a] : cons[i].terms) EXPECT_EQ(ZQ_add_con_linear_term(zq, i, j, a), 0);
      for (auto [a, b, q] : cons[i].quad) EXPECT_EQ(ZQ_add_con_quadratic_term(zq, i, a, b, q), 0);
      EXPECT_EQ(ZQ_set_con_lobnd(zq, i, cons[i].lo), 0);
      EXPECT_EQ(ZQ_set_con_upbnd(zq, i, cons[i].up), 0);
      if (cons[i].constant != 0.0) {
        EXPECT_EQ(ZQ_add_con_constant(zq, i, cons[i].constant), 0);
      }
    }
    EXPECT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_ALGORITHM, 1), 0);
    EXPECT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0), 0);
    // solved as the continuous relaxation, the types kept for the generator
    relaxRc = ZQ_solve(zq);
    if (relaxRc != 0) return;
    for (int j = 0; j < int(vars.size()); ++j) zq->var_types[j] = vars[j].type;
    zq->mip.liftproject_request = 1;
    zq->role[kZqRoleMipSub] = 1;
    zq->sub_kind = kZqKindMipNode;
    zq->request_code = 0;
    liftProjectSetTrace(&trace);
    double value = 0.0;
    rc = ZQL_solve(zq, zq->app_x, zq->lambda, 0, &value, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    liftProjectSetTrace(nullptr);
  }
  ~NodeRun() { EXPECT_EQ(ZQ_free(&zq), 0); }
};

// The cut g.x <= beta of a buffer slot, over the application variables.
struct BufCut {
  std::vector<double> g;
  double beta;
};
std::vector<BufCut> bufferCuts(const ZQ_context* zq) {
  std::vector<BufCut> out;
  const ZqCutBuffer& b = zq->mip.liftproject_cuts;
  for (int c = 0; c < b.count; ++c) out.push_back({{b.coefs + int64_t(c) * b.n, b.coefs + int64_t(c) * b.n + zq->app_n}, b.rhs[c]});
  return out;
}

// Every integer point of the box that satisfies the rows (constants and
// quadratic terms included) satisfies every cut.
void expectValid(const std::vector<NodeVar>& vars, const std::vector<NodeCon>& cons, const std::vector<BufCut>& cuts,
                 const char* what) {
  const int n = int(vars.size());
  std::vector<int> z(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) z[size_t(j)] = int(vars[size_t(j)].lo);
  while (true) {
    bool ok = true;
    for (const NodeCon& c : cons) {
      double act = c.constant;
      for (auto [j, a] : c.terms) act += a * z[size_t(j)];
      for (auto [i, j, q] : c.quad) act += q * z[size_t(i)] * z[size_t(j)];
      ok = ok && act >= c.lo - 1e-9 && act <= c.up + 1e-9;
    }
    for (const BufCut& cut : cuts) {
      if (!ok) break;
      double act = 0.0;
      for (int j = 0; j < n; ++j) act += cut.g[size_t(j)] * z[size_t(j)];
      EXPECT_LE(act, cut.beta + 1e-6 * std::max(1.0, std::abs(cut.beta))) << what;
    }
    int j = 0;
    while (j < n && z[size_t(j)] == int(vars[size_t(j)].up)) z[size_t(j)] = int(vars[size_t(j)].lo), ++j;
    if (j == n) break;
    ++z[size_t(j)];
  }
}

// max 5x + 4y s.t. 6x + 4y <= 24, x + 2y <= 6 over the integers of [0, 10]:
// the relaxation's optimum (3, 1.5). A row is active when its distance from
// its bound is below 0.3 of the largest distance of an inequality row: the
// slack row x + y <= 20 sets that scale.
const std::vector<NodeVar> kTwoInts = {{1, 0, 10}, {1, 0, 10}};
const std::vector<NodeCon> kTextbook = {
    {{{0, 6.0}, {1, 4.0}}, -kInf, 24}, {{{0, 1.0}, {1, 2.0}}, -kInf, 6}, {{{0, 1.0}, {1, 1.0}}, -kInf, 20}};

TEST(LiftProjectNode, LinearNodeGivesValidCutsAndRestoresItsState) {
  NodeRun r(kTwoInts, {{0, 5.0}, {1, 4.0}}, 1, kTextbook);
  ASSERT_EQ(r.relaxRc, 0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.zq->mip.liftproject_result, 0);
  // y at 1.5 is the one candidate: one CGLP solve, no linearisation, and
  // the shared row statuses stay 0
  ASSERT_EQ(r.trace.candidates.size(), 1u);
  EXPECT_EQ(r.trace.candidates[0].k, 1);
  EXPECT_EQ(r.trace.candidates[0].pi0, 1.0);
  EXPECT_EQ(r.trace.candidates[0].solves, 1);
  EXPECT_EQ(r.trace.evaluations, 1);  // at the iterate only
  for (int s : r.trace.rowStatus) EXPECT_EQ(s, 0);
  const std::vector<BufCut> cuts = bufferCuts(r.zq);
  ASSERT_EQ(cuts.size(), 1u);
  // the cut separates the relaxation's optimum
  const BufCut& c = cuts[0];
  EXPECT_GT(c.g[0] * 3.0 + c.g[1] * 1.5 - c.beta, 1e-3);
  expectValid(kTwoInts, kTextbook, cuts, "textbook");
  EXPECT_EQ(r.trace.xIn, r.trace.xOut);
  EXPECT_EQ(r.trace.cIn, r.trace.cOut);
  EXPECT_EQ(r.trace.jacIn, r.trace.jacOut);
  EXPECT_EQ(r.trace.gradIn, r.trace.gradOut);
  EXPECT_EQ(r.trace.objIn, r.trace.objOut);
}

// A binary pushed to 0.4 and an integer to 3.7.
TEST(LiftProjectNode, DisjunctionOfEachCandidate) {
  const std::vector<NodeVar> vars = {{2, 0, 1}, {1, 0, 10}};
  const std::vector<NodeCon> cons = {
      {{{0, 1.0}, {1, 1.0}}, -kInf, 4.1}, {{{0, -1.0}, {1, 1.0}}, -kInf, 3.3}, {{{0, 1.0}, {1, 1.0}}, -kInf, 20}};
  NodeRun r(vars, {{1, 1.0}}, 1, cons);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.zq->mip.liftproject_result, 0);
  ASSERT_EQ(r.trace.candidates.size(), 2u);
  EXPECT_EQ(r.trace.candidates[0].pi0, 0.0);
  EXPECT_EQ(r.trace.candidates[1].pi0, 3.0);
  expectValid(vars, cons, bufferCuts(r.zq), "binary and integer");
}

// An active equality gives a pair of equality rows without t.
TEST(LiftProjectNode, ActiveEqualityGivesAnEqualityPair) {
  const std::vector<NodeCon> cons = {
      {{{0, 2.0}, {1, 2.0}}, 3, 3}, {{{0, 1.0}, {1, -1.0}}, -kInf, 0.5}, {{{0, 1.0}, {1, 1.0}}, -kInf, 20}};
  NodeRun r(kTwoInts, {{0, 1.0}}, 1, cons);
  ASSERT_EQ(r.rc, 0);
  ASSERT_FALSE(r.trace.candidates.empty());
  const std::vector<CglpRow>& rows = r.trace.candidates[0].rows;
  ASSERT_GE(rows.size(), 4u);
  // pair 0 has no t; the equality's pair comes next
  EXPECT_EQ(rows[0].t, 0.0);
  EXPECT_EQ(rows[1].t, 0.0);
  EXPECT_EQ(rows[2].lo, rows[2].up);
  EXPECT_EQ(rows[3].lo, rows[3].up);
  EXPECT_EQ(rows[2].t, 0.0);
  EXPECT_EQ(rows[3].t, 0.0);
  for (size_t q = 4; q < rows.size(); ++q) EXPECT_EQ(rows[q].t, 1.0);
  expectValid(kTwoInts, cons, bufferCuts(r.zq), "equality");
}

// A convex quadratic row active at the iterate: linearisations at the part
// points join the CGLP, the model is evaluated there, and everything the
// evaluations changed is written back.
TEST(LiftProjectNode, ActiveConvexRowIsLinearisedAndTheStateRestored) {
  const std::vector<NodeVar> vars = {{1, 0, 3}, {1, 0, 3}};
  const std::vector<NodeCon> cons = {{{}, -kInf, 4.5, 0.0, {{0, 0, 1.0}, {1, 1, 1.0}}}};
  NodeRun r(vars, {{0, 1.0}, {1, 1.0}}, 1, cons);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.zq->mip.liftproject_result, 0);
  ASSERT_EQ(r.trace.candidates.size(), 2u);
  EXPECT_GE(r.trace.candidates[0].solves, 2);
  EXPECT_LE(r.trace.candidates[0].solves, 3);
  EXPECT_GT(r.trace.evaluations, 1);
  bool saved = false;
  for (int s : r.trace.rowStatus) saved = saved || s != 0;
  EXPECT_TRUE(saved);
  EXPECT_EQ(r.trace.xIn, r.trace.xOut);
  EXPECT_EQ(r.trace.cIn, r.trace.cOut);
  EXPECT_EQ(r.trace.jacIn, r.trace.jacOut);
  EXPECT_EQ(r.trace.gradIn, r.trace.gradOut);
  EXPECT_EQ(r.trace.objIn, r.trace.objOut);
  expectValid(vars, cons, bufferCuts(r.zq), "quadratic");
}

TEST(LiftProjectNode, FixedVariableIsRefused) {
  NodeRun r({{1, 0, 10}, {1, 0, 10}, {1, 2, 2}}, {{0, 5.0}, {1, 4.0}}, 1,
            {{{{0, 6.0}, {1, 4.0}, {2, 1.0}}, -kInf, 26}, {{{0, 1.0}, {1, 2.0}}, -kInf, 6}});
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.zq->mip.liftproject_result, -3);
  EXPECT_TRUE(r.trace.candidates.empty());
}

TEST(LiftProjectRefusal, PresolveRemovals) {
  TestModel m(3, 0);
  std::vector<int> removed = {0, 1, 0}, reason = {0, 0, 0};
  m.zq->var_removed = removed.data();
  m.zq->var_remove_reason = reason.data();
  struct Case {
    const char* name;
    int reason, refusal;
  };
  const Case cases[] = {{"fixed", 1, -3}, {"forcing", 3, -3}, {"substitution", 11, -3},
                        {"singleton variable", 5, 0}, {"doubleton equality", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reason[1] = c.reason;
    EXPECT_EQ(liftProjectRefusal(m.zq), c.refusal);
  }
  m.zq->var_removed = nullptr;
  m.zq->var_remove_reason = nullptr;
}

// Random pure integer node models with body constants of both signs and
// equalities: every buffered cut holds at every feasible integer point.
TEST(LiftProjectNode, CutsAreValidOnRandomModels) {
  std::mt19937 gen(31337);
  int total = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 2 + int(gen() % 3);
    std::vector<NodeVar> vars;
    for (int j = 0; j < n; ++j) {
      const double lo = double(int(gen() % 3) - 1);
      vars.push_back(gen() % 4 == 0 ? NodeVar{2, 0, 1} : NodeVar{1, lo, lo + double(1 + gen() % 3)});
    }
    std::vector<NodeCon> cons;
    for (int i = 0; i < 3; ++i) {
      NodeCon c{{}, -kInf, kInf, double(int(gen() % 7) - 3)};
      double mid = c.constant;
      for (int j = 0; j < n; ++j) {
        const int a = int(gen() % 7) - 3;
        if (a == 0) continue;
        c.terms.push_back({j, double(a)});
        mid += a * 0.5 * (vars[size_t(j)].lo + vars[size_t(j)].up);
      }
      if (c.terms.empty()) continue;
      const int kind = int(gen() % 4);
      if (kind <= 1) c.up = std::floor(mid) + 0.5;
      if (kind == 2) c.lo = std::ceil(mid) - 0.5;
      if (kind == 3) c.lo = c.up = std::round(mid) + 0.5;
      cons.push_back(c);
    }
    std::vector<std::pair<int, double>> obj;
    for (int j = 0; j < n; ++j) obj.push_back({j, double(int(gen() % 5) - 2)});
    NodeRun r(vars, obj, int(gen() % 2), cons);
    if (r.relaxRc != 0 || r.rc != 0) continue;
    const std::vector<BufCut> cuts = bufferCuts(r.zq);
    total += int(cuts.size());
    expectValid(vars, cons, cuts, ("trial " + std::to_string(trial)).c_str());
  }
  EXPECT_GT(total, 10);
}

}  // namespace
