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
#include "runtime/alloc.h"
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
          const std::vector<NodeCon>& cons, bool parentTypes = false) {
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
    // a node of the sequential search keeps continuous variables of its own
    // and the model's types beside them, its presolve kept to the steps that
    // leave the variables in place
    if (parentTypes) {
      zql_malloc_int(zq, &zq->mip.parent_var_types, int64_t(vars.size()));
      zq->mip.node_relax = 1;
    }
    int* types = parentTypes ? zq->mip.parent_var_types : zq->var_types;
    for (int j = 0; j < int(vars.size()); ++j) types[j] = vars[j].type;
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

// ---------------------------------------------------------------------------
// The CGLP and the cut on problems given directly

LiftProjectRow linRow(std::vector<std::pair<int, double>> terms, double lo, double up, const std::vector<double>& x) {
  LiftProjectRow r;
  r.lo = lo;
  r.up = up;
  for (auto [j, a] : terms) {
    r.vars.push_back(j);
    r.vals.push_back(a);
    r.value += a * x[size_t(j)];
  }
  return r;
}

// Selection flags as the generator sets them.
void selectFlags(LiftProjectProblem* p) {
  p->select.assign(size_t(p->n), 0);
  for (int j = 0; j < p->n; ++j) {
    const double x = p->xbar[size_t(j)];
    const bool frac = (p->types[size_t(j)] == 1 || p->types[size_t(j)] == 2) && x - std::floor(x) > 0.01 &&
                      std::ceil(x) - x > 0.01;
    if (frac) {
      p->select[size_t(j)] = 1;
    } else if (std::abs(p->up[size_t(j)] - x) > 0.01 && std::abs(x - p->lo[size_t(j)]) > 0.01) {
      p->select[size_t(j)] = 2;
    }
  }
}

TEST(LiftProjectCglp, RowsOfTheLp) {
  // x0 binary at 0.4, x1 integer at 3.7, x2 continuous just above its lower
  // bound 1 (held there); x0 + x1 + x2 = 5.105 and 2x0 - x1 <= 3.
  LiftProjectProblem p;
  p.n = 3;
  p.xbar = {0.4, 3.7, 1.005};
  p.lo = {0, 0, 1};
  p.up = {1, 10, 5};
  p.types = {2, 1, 0};
  selectFlags(&p);
  ASSERT_EQ(p.select, (std::vector<int>{1, 1, 0}));
  p.rows.push_back(linRow({{0, 1.0}, {1, 1.0}, {2, 1.0}}, 5.105, 5.105, p.xbar));
  p.rows.push_back(linRow({{0, 2.0}, {1, -1.0}}, -kInf, 3.0, p.xbar));
  const std::vector<CglpRow> rows = liftProjectCglp(p, 1, 3.0);
  ASSERT_EQ(rows.size(), 2u + 2u + 2u + 8u);
  // the disjunction x1 <= 3 or x1 >= 4, without t
  EXPECT_EQ(rows[0].cols, std::vector<int>{1});
  EXPECT_EQ(rows[0].vals, std::vector<double>{-1.0});
  EXPECT_EQ(rows[0].lambda, 3.0);
  EXPECT_EQ(rows[0].lo, 0.0);
  EXPECT_EQ(rows[1].lambda, 4.0);
  EXPECT_NEAR(rows[1].lo, 0.3, 1e-12);
  EXPECT_EQ(rows[0].t + rows[1].t, 0.0);
  // the equality: both rows equalities, no t, x2 held at 1 in lambda
  EXPECT_EQ(rows[2].lo, rows[2].up);
  EXPECT_EQ(rows[3].lo, rows[3].up);
  EXPECT_EQ(rows[2].t + rows[3].t, 0.0);
  EXPECT_NEAR(rows[2].lambda, -5.105 + 1.0, 1e-12);
  EXPECT_NEAR(rows[3].lambda, 5.105 - 1.0, 1e-12);
  EXPECT_NEAR(rows[3].lo, 5.105 - p.rows[0].value, 1e-12);
  // the upper side of 2x0 - x1 <= 3: -(2y0 - y1) + 3 lambda >= 0
  EXPECT_EQ(rows[4].vals, (std::vector<double>{-2.0, 1.0}));
  EXPECT_EQ(rows[4].lambda, 3.0);
  EXPECT_EQ(rows[4].t, 1.0);
  EXPECT_EQ(rows[5].t, 1.0);
  // bound pairs of x0 and x1 only
  for (size_t r = 6; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].cols.size(), 1u);
    EXPECT_NE(rows[r].cols[0], 2);
    EXPECT_EQ(rows[r].t, 1.0);
  }
}

// The second solve's objective exceeds the first by `rise` (a row forcing
// t up): below 0.001 the candidate stops after two solves, else after the
// third. A linearisation failure leaves the candidate without a cut.
TEST(LiftProjectCglp, IterationsEndOnSmallProgress) {
  LiftProjectProblem p;
  p.n = 2;
  p.xbar = {1.5, 1.5};
  p.lo = {0, 0};
  p.up = {3, 3};
  p.types = {1, 1};
  selectFlags(&p);
  p.rows.push_back(linRow({{0, 1.0}, {1, 1.0}}, -kInf, 3.0, p.xbar));
  p.rows.push_back(linRow({{0, 1.0}, {1, -1.0}}, 0.0, kInf, p.xbar));
  struct Case {
    const char* name;
    double rise;
    bool fail;
    int solves;
    bool cut;
  };
  const Case cases[] = {
      {"rise 0.0005", 0.0005, false, 2, true},
      {"rise 0.002", 0.002, false, 3, true},
      {"no rise", 0.0, false, 2, true},
      {"linearisation fails", 0.0, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double level = -1.0;
    int calls = 0;
    LiftProjectLinearizer lin = [&](const double*, const double*, std::vector<CglpRow>* out) -> int {
      if (c.fail) return 1;
      CglpRow r;
      r.t = 1.0;
      r.lo = level + c.rise * double(++calls);
      r.up = DBL_MAX;
      out->push_back(r);
      return 0;
    };
    std::vector<int> status(size_t(2 + 2 * 2 + 4 * 2), 0);
    std::vector<double> g;
    double beta = 0.0;
    bool haveCut = false;
    LiftProjectTrace::Candidate tr;
    // the first solve gives the level that the added rows start from
    ASSERT_EQ(liftProjectCandidate(p, 0, 1.0, &status, nullptr, &g, &beta, &haveCut, &tr), 0);
    level = tr.t;
    ASSERT_GT(level, 0.0);
    std::fill(status.begin(), status.end(), 0);
    ASSERT_EQ(liftProjectCandidate(p, 0, 1.0, &status, &lin, &g, &beta, &haveCut, &tr), 0);
    EXPECT_EQ(tr.solves, c.solves);
    EXPECT_EQ(haveCut, c.cut);
    // the statuses of the first solve are kept for the next candidate
    bool kept = false;
    for (int s : status) kept = kept || s != 0;
    EXPECT_TRUE(kept);
  }
}

// x0 at 0.5 in [0, 1] is half of 0 and half of 1: t = 0, and the cut is
// still stored.
TEST(LiftProjectCglp, ZeroTStillGivesACut) {
  LiftProjectProblem p;
  p.n = 1;
  p.xbar = {0.5};
  p.lo = {0};
  p.up = {1};
  p.types = {1};
  selectFlags(&p);
  std::vector<int> status(8, 0);
  std::vector<double> g;
  double beta = 0.0;
  bool haveCut = false;
  LiftProjectTrace::Candidate tr;
  ASSERT_EQ(liftProjectCandidate(p, 0, 0.0, &status, nullptr, &g, &beta, &haveCut, &tr), 0);
  EXPECT_EQ(tr.solves, 1);
  EXPECT_NEAR(tr.t, 0.0, 1e-9);
  EXPECT_TRUE(haveCut);
  for (int s : status) EXPECT_EQ(s, 0);
}

// Random pure integer problems in small boxes with points near bounds
// (variables held at their lower or upper bound, lifted back) and integer
// strengthening: every cut of every fractional variable holds at every
// feasible integer point, and many cut off the point.
TEST(LiftProjectCglp, CutsAreValidOnRandomProblems) {
  std::mt19937 gen(4711);
  int total = 0, separating = 0, held = 0;
  for (int trial = 0; trial < 300; ++trial) {
    LiftProjectProblem p;
    p.n = 2 + int(gen() % 4);
    const int n = p.n;
    for (int j = 0; j < n; ++j) {
      const double lo = double(int(gen() % 4) - 2);
      const double up = lo + double(1 + gen() % 3);
      p.lo.push_back(lo);
      p.up.push_back(up);
      p.types.push_back(1);
      const int where = int(gen() % 6);
      // near the lower bound, near the upper bound, or a fraction inside
      p.xbar.push_back(where == 0 ? lo + 0.004 : where == 1 ? up - 0.003 : lo + (up - lo) * (0.1 + 0.8 * double(gen() % 1000) / 1000.0));
    }
    const int m = 1 + int(gen() % 4);
    std::vector<LiftProjectRow> rows;
    for (int i = 0; i < m; ++i) {
      std::vector<std::pair<int, double>> terms;
      double act = 0.0;
      for (int j = 0; j < n; ++j) {
        const int a = int(gen() % 7) - 3;
        if (a == 0) continue;
        terms.push_back({j, double(a)});
        act += a * p.xbar[size_t(j)];
      }
      if (terms.empty()) continue;
      const int kind = int(gen() % 3);
      if (kind == 0) rows.push_back(linRow(terms, -kInf, std::ceil(act) + double(gen() % 2), p.xbar));
      if (kind == 1) rows.push_back(linRow(terms, std::floor(act) - double(gen() % 2), kInf, p.xbar));
      if (kind == 2) rows.push_back(linRow(terms, std::floor(act), std::ceil(act) + 1.0, p.xbar));
    }
    p.rows = rows;
    selectFlags(&p);
    for (int s : p.select) held += s == 0;
    // feasible integer points
    std::vector<std::vector<int>> feas;
    std::vector<int> z(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) z[size_t(j)] = int(p.lo[size_t(j)]);
    while (true) {
      bool ok = true;
      for (const LiftProjectRow& r : p.rows) {
        double act = 0.0;
        for (size_t t = 0; t < r.vars.size(); ++t) act += r.vals[t] * z[size_t(r.vars[t])];
        ok = ok && act >= r.lo - 1e-9 && act <= r.up + 1e-9;
      }
      if (ok) feas.push_back(z);
      int j = 0;
      while (j < n && z[size_t(j)] == int(p.up[size_t(j)])) z[size_t(j)] = int(p.lo[size_t(j)]), ++j;
      if (j == n) break;
      ++z[size_t(j)];
    }
    std::vector<int> status(size_t(2 + 2 * 8 + 4 * n), 0);
    for (int k = 0; k < n; ++k) {
      if (p.select[size_t(k)] != 1) continue;
      std::vector<double> g;
      double beta = 0.0;
      bool haveCut = false;
      ASSERT_EQ(liftProjectCandidate(p, k, std::floor(p.xbar[size_t(k)]), &status, nullptr, &g, &beta, &haveCut,
                                     nullptr),
                0);
      if (!haveCut) continue;
      ++total;
      double atX = -beta;
      for (int j = 0; j < n; ++j) atX += g[size_t(j)] * p.xbar[size_t(j)];
      separating += atX > 1e-3;
      for (const auto& f : feas) {
        double act = 0.0;
        for (int j = 0; j < n; ++j) act += g[size_t(j)] * f[size_t(j)];
        ASSERT_LE(act, beta + 1e-6 * std::max(1.0, std::abs(beta))) << "trial " << trial << " k " << k;
      }
    }
  }
  EXPECT_GT(total, 200);
  EXPECT_GT(separating, 50);
  EXPECT_GT(held, 100);
}

// ---------------------------------------------------------------------------
// The generator on node contexts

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

// The same node with continuous variables of its own and the model's types
// beside them, as the sequential search builds it: y is still the candidate.
TEST(LiftProjectNode, NodeOfContinuousVariablesTakesTheModelsTypes) {
  NodeRun r(kTwoInts, {{0, 5.0}, {1, 4.0}}, 1, kTextbook, true);
  ASSERT_EQ(r.relaxRc, 0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.zq->var_types[1], 0);
  EXPECT_EQ(r.zq->mip.liftproject_result, 0);
  ASSERT_EQ(r.trace.candidates.size(), 1u);
  EXPECT_EQ(r.trace.candidates[0].k, 1);
  const std::vector<BufCut> cuts = bufferCuts(r.zq);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_GT(cuts[0].g[0] * 3.0 + cuts[0].g[1] * 1.5 - cuts[0].beta, 1e-3);
  expectValid(kTwoInts, kTextbook, cuts, "model's types beside");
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
  EXPECT_EQ(r.zq->mip.liftproject_result, 0);
  ASSERT_FALSE(r.trace.candidates.empty());
  EXPECT_GE(r.zq->mip.liftproject_cuts.count, 1);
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

// Random pure integer node models with body constants of both signs,
// equalities and, in every third, a convex quadratic row: every buffered
// cut holds at every feasible integer point.
TEST(LiftProjectNode, CutsAreValidOnRandomModels) {
  std::mt19937 gen(31337);
  int total = 0;
  int quadCuts = 0;
  for (int trial = 0; trial < 60; ++trial) {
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
    // now and then a convex quadratic row: a ball around the box's centre
    if (trial % 3 == 0) {
      NodeCon ball{{}, -kInf, 0.0};
      double r2 = 0.0;
      for (int j = 0; j < n; ++j) {
        const double c = 0.5 * (vars[size_t(j)].lo + vars[size_t(j)].up);
        ball.quad.push_back({j, j, 1.0});
        ball.terms.push_back({j, -2.0 * c});
        ball.constant += c * c;
        r2 += 0.25 * (vars[size_t(j)].up - vars[size_t(j)].lo) * (vars[size_t(j)].up - vars[size_t(j)].lo);
      }
      ball.up = 0.6 * r2;
      cons.push_back(ball);
    }
    std::vector<std::pair<int, double>> obj;
    for (int j = 0; j < n; ++j) obj.push_back({j, double(int(gen() % 5) - 2)});
    NodeRun r(vars, obj, int(gen() % 2), cons);
    if (r.relaxRc != 0 || r.rc != 0) continue;
    const std::vector<BufCut> cuts = bufferCuts(r.zq);
    total += int(cuts.size());
    if (trial % 3 == 0) quadCuts += int(cuts.size());
    expectValid(vars, cons, cuts, ("trial " + std::to_string(trial)).c_str());
  }
  EXPECT_GT(total, 10);
  EXPECT_GT(quadCuts, 3);
}

}  // namespace
