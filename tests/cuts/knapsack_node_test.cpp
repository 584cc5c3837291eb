// Knapsack covers at nodes: the lifted and strengthened cover of a row at a
// point, the rows that yield none, complemented terms, the constraint
// constant and the model rows counted by the options context, the call
// interval; and the sequential branch-and-bound with knapsack cuts through
// ZQ_solve (root covers, the report, the solver's internal failure).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cuts/combo.h"
#include "cuts/cut_model.h"
#include "cuts/cut_pool.h"
#include "cuts/miplc.h"
#include "cuts/separation.h"
#include "cuts/separators.h"
#include "mip/mip_models.h"
#include "runtime/alloc.h"

namespace {

using cut_test::Con;
using cut_test::CutModel;
using cut_test::kBig;
using cut_test::Var;

using Terms = std::vector<std::pair<int, double>>;

// Terms are kept sorted by variable, so equality compares them exactly, coefficient by
// coefficient. The lower bound is not stored; the tests that need it read it from the pool.
struct Cut {
  Terms terms;
  double ub;
  bool operator==(const Cut& o) const { return terms == o.terms && ub == o.ub; }
};

// Lets gtest print a readable cut when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Cut& c) {
  for (const auto& [v, a] : c.terms) os << a << "*x" << v << " ";
  return os << "<= " << c.ub;
}

struct Pool {
  ZqCutPool* p;
  explicit Pool(ZQ_context* zq) : p(poolInit(zq, nullptr, 2, 10)) {}
  // poolFree leaves the pool struct itself allocated, so it is released in a second step, through
  // a void* copy because zql_free takes the address of the pointer.
  ~Pool() {
    poolFree(p);
    void* q = p;
    zql_free(&q);
  }
  std::vector<Cut> cuts() const {
    std::vector<Cut> out;
    // Cut c occupies positions ptrs[c] up to but not including ptrs[c + 1] of vars and vals.
    // Sorting each cut makes the result independent of the order in which the separator wrote its
    // terms.
    const int* ptrs = poolGetCutPtrs(p);
    for (int c = 0; c < poolGetNumCuts(p); ++c) {
      Cut cut{{}, poolGetCutUb(p, c)};
      for (int t = ptrs[c]; t < ptrs[c + 1]; ++t) cut.terms.push_back({p->vars[t], p->vals[t]});
      std::sort(cut.terms.begin(), cut.terms.end());
      out.push_back(cut);
    }
    return out;
  }
};

// Switches the other separators off, so that every cut in a pool comes from the knapsack step and
// a separation pass has nothing else to run.
void knapsackOptions(ZQ_context* zq) {
  for (const char* name : {"mip_zerohalf", "mip_clique", "mip_mir", "mip_gomory", "mip_liftproject"}) {
    EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, 0), 0);
  }
  EXPECT_EQ(ZQ_set_int_param_by_name(zq, "mip_method", 4), 0);
  EXPECT_EQ(ZQ_set_int_param_by_name(zq, "mip_knapsack", 2), 0);
}

const std::vector<Var> kFour(4, Var{2, 0, 1});
const Terms kThrees = {{0, 3.0}, {1, 3.0}, {2, 3.0}, {3, 3.0}};

TEST(KnapsackNode, CoversOfRowsAtPoints) {
  struct Case {
    const char* name;
    std::vector<Con> rows;
    std::vector<double> x;
    std::vector<Cut> cuts;
    int preM = -1;  // the options context's presolved row count, when set
  };
  // Three of the equal weights give 9 > 7, so at most two variables can be 1. Any three of them
  // form a cover, and the fourth joins with coefficient 1.
  const Cut sumAtMostTwo{{{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}}, 2.0};
  // The point lies exactly on the row, 3 + 3 + 1 = 7, yet its sum 2 1/3 exceeds 2, so the cover
  // cuts it off.
  const std::vector<double> point = {1, 1, 1.0 / 3.0, 0};
  // The rows with -3 on x3 and bound 4 become the basic row once x3 is replaced by 1 - x3': 4 + 3
  // = 7. The cover x0 + x1 + x2 + x3' <= 2 then turns back into x0 + x1 + x2 - x3 <= 1. The lower
  // side -3 sum >= -7 is the basic row negated, and the constant +2 leaves 9 - 2 = 7.
  const Case cases[] = {
      {"3x1 + 3x2 + 3x3 + 3x4 <= 7", {{kThrees, -kBig, 7}}, point, {sumAtMostTwo}},
      {"the same with no presolved rows", {{kThrees, -kBig, 7}}, point, {sumAtMostTwo}, 0},
      {"a later row, the model's rows counted by app_m",
       {{{{0, 1.0}}, -kBig, 1}, {kThrees, -kBig, 7}}, point, {sumAtMostTwo}, 1},
      // 3 sum - 2 <= 7 is 3 sum <= 9, which (1, 1, 1, 0) satisfies
      {"body constant -2", {{kThrees, -kBig, 7, -2.0}}, point, {}},
      {"body constant +2", {{kThrees, -kBig, 9, 2.0}}, point, {sumAtMostTwo}},
      {"x1 + x2 <= 1", {{{{0, 1.0}, {1, 1.0}}, -kBig, 1}}, {0.5, 0.5, 0, 0}, {}},
      {"an equality", {{kThrees, 7, 7}}, point, {}},
      {"a canonical value above 1", {{kThrees, -kBig, 7}}, {1.2, 1, 1.0 / 3.0, 0}, {}},
      // a relaxation's rounding above 1 reads as 1
      {"a canonical value 2^-52 above 1", {{kThrees, -kBig, 7}}, {1.0 + 2.220446049250313e-16, 1, 1.0 / 3.0, 0},
       {sumAtMostTwo}},
      {"a complemented value 2^-52 above 1",
       {{{{0, 3.0}, {1, 3.0}, {2, 3.0}, {3, -3.0}}, -kBig, 4}},
       {1, 1, 1.0 / 3.0, -2.220446049250313e-16},
       {Cut{{{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, -1.0}}, 1.0}}},
      {"a negative coefficient",
       {{{{0, 3.0}, {1, 3.0}, {2, 3.0}, {3, -3.0}}, -kBig, 4}},
       {1, 1, 1.0 / 3.0, 1},
       {Cut{{{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, -1.0}}, 1.0}}},
      {"a lower side", {{{{0, -3.0}, {1, -3.0}, {2, -3.0}, {3, -3.0}}, -7, kBig}}, point, {sumAtMostTwo}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutModel m(kFour, c.rows);
    knapsackOptions(m.zq);
    initializeSeparationData(m.zq);
    // Set after the separation data is initialised and just before the call, so that only the
    // separator sees the changed count.
    if (c.preM >= 0) m.zq->pre_m = c.preM;
    Pool pool(m.zq);
    EXPECT_EQ(ZQ_cuts_callback_knapsack(m.zq, m.zq, c.x.data(), nullptr, nullptr, pool.p, nullptr, 1), 0);
    EXPECT_EQ(pool.cuts(), c.cuts);
    EXPECT_EQ(m.zq->mip.sep_stats[kZqSepKnapsack].tree_cuts, int(c.cuts.size()));
    EXPECT_EQ(m.zq->mip.sep_stats[kZqSepKnapsack].calls, 0);  // not counted for this separator
    for (int k = 0; k < poolGetNumCuts(pool.p); ++k) {
      EXPECT_EQ(poolGetCutFamily(pool.p, k), kZqCutKnapsack);
      EXPECT_EQ(poolGetCutScope(pool.p, k), kZqCutLocal);
      // Covers are one-sided, so the lower bound must be the infinite value.
      EXPECT_EQ(poolGetCutLb(pool.p, k), -DBL_MAX);
    }
  }
}

TEST(KnapsackNode, RunsFirstInThePassAndKeepsItsInterval) {
  CutModel m(kFour, {{kThrees, -kBig, 7}});
  knapsackOptions(m.zq);
  initializeSeparationData(m.zq);
  const std::vector<double> x = {1, 1, 1.0 / 3.0, 0};
  // A reference, so the checks below read the values left by the latest call.
  ZqSepStats& s = m.zq->mip.sep_stats[kZqSepKnapsack];
  {
    // The inner scope drops this pool with its cut, while the interval and the counters stay in
    // the context for the calls that follow.
    Pool pool(m.zq);
    // nothing else to run: the pass ends early after the knapsack step
    EXPECT_EQ(minlpCallCutSeparation(m.zq, m.zq, 0, pool.p, x.data(), nullptr, nullptr, 0), -1);
    EXPECT_EQ(poolGetNumCuts(pool.p), 1);
    // the interval from the cut just added: 1 fractional of 4 integer
    // variables, distance 1/6: ceil(1 / (2.5 log10 4)) = 1
    EXPECT_EQ(s.interval, computeSkipFactor(m.zq, pool.p, x.data()));
    EXPECT_EQ(s.interval, 1);
  }
  Pool pool(m.zq);
  // An interval of 1 costs one skipped call: this one only raises the skipped count, and the next
  // one separates and resets it.
  ZQ_cuts_callback_knapsack(m.zq, m.zq, x.data(), nullptr, nullptr, pool.p, nullptr, 0);
  EXPECT_EQ(poolGetNumCuts(pool.p), 0);  // skipped: the pool is untouched
  EXPECT_EQ(s.skipped, 1);
  ZQ_cuts_callback_knapsack(m.zq, m.zq, x.data(), nullptr, nullptr, pool.p, nullptr, 0);
  EXPECT_EQ(poolGetNumCuts(pool.p), 1);
  EXPECT_EQ(s.skipped, 0);
  // a call without cut: 32
  const std::vector<double> integral = {1, 1, 0, 0};
  // At (1, 1, 0, 0) the row holds with 6 <= 7 and the cover with 2 <= 2, so nothing is violated.
  // The tree count stays at 2, one cut from the pass and one from the call before.
  ZQ_cuts_callback_knapsack(m.zq, m.zq, integral.data(), nullptr, nullptr, pool.p, nullptr, 1);
  EXPECT_EQ(s.interval, 32);
  EXPECT_EQ(s.tree_cuts, 2);
}

TEST(KnapsackNode, SequentialSearchDerivesRootCovers) {
  {
    SCOPED_TRACE("the root covers of the row");
    mip_test::MipModel t;
    mip_test::buildK(t);
    EXPECT_EQ(ZQ_update(t.zq), 0);
    knapsackOptions(t.zq);
    MipLc* lc = MIPLCconstruct(t.zq->app_n, t.zq->app_m, t.zq);
    int keep = 0;
    // Discards the text collected so far, so that the exact comparison below sees only the
    // derivation's own line.
    t.take();
    minlpCallRootCutSeparation(t.zq->app_n, t.zq->app_m, t.zq, t.zq->jac, lc, 0, nullptr, &keep);
    EXPECT_EQ(t.take(), "Zoquel derived 2 knapsack covers after examining 1 constraint\n");
    std::vector<Cut> rows(size_t(MIPLCgetM(lc)));
    for (int i = 0; i < lc->m; ++i) rows[size_t(i)].ub = lc->ubs[i];
    // The rows are stored as (row, variable, value) triplets. Only the terms within a row are
    // sorted afterwards, so the order of the derived rows is still checked.
    for (int64_t e = 0; e < lc->nnz; ++e) rows[size_t(lc->rows[e])].terms.push_back({lc->vars[e], lc->vals[e]});
    for (Cut& c : rows) std::sort(c.terms.begin(), c.terms.end());
    // The second cover is not implied by the first: (1, 1, 1, 0) meets the sum of 3 but breaks x0
    // + x1 + x2 <= 2.
    EXPECT_EQ(rows, (std::vector<Cut>{{{{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}}, 3.0},
                                      {{{0, 1.0}, {1, 1.0}, {2, 1.0}}, 2.0}}));
    MIPLCdestruct(lc);
  }
  mip_test::MipModel t;
  mip_test::buildK(t);
  t.intParam("mip_method", 4);
  t.intParam("mip_knapsack", 2);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  const std::string out = t.take();
  EXPECT_NE(out.find("Zoquel derived 2 knapsack covers after examining 1 constraint\n"), std::string::npos) << out;
  const std::string head = "  # of knapsack cuts                = ";
  const size_t at = out.find(head);
  ASSERT_NE(at, std::string::npos) << out;
  // Only a lower limit, so covers found after the root do not break the test. stoi skips the
  // padding in front of the number.
  EXPECT_GE(std::stoi(out.substr(at + head.size(), 8)), 2);
  double obj = 0.0;
  EXPECT_EQ(ZQ_get_obj_value(t.zq, &obj), 0);
  EXPECT_NEAR(obj, 21.0, 1e-6);
  std::vector<double> x(4);
  int status = 0;
  EXPECT_EQ(ZQ_get_solution(t.zq, &status, &obj, x.data(), nullptr), 0);
  // The optimum (0, 1, 1, 1) meets both root covers with equality, 3 and 2, so a cover tightened
  // by mistake would cut it off.
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(x[size_t(j)], j == 0 ? 0.0 : 1.0, 1e-6);
}

TEST(KnapsackNode, SolverFailureEndsTheSequentialSearch) {
  // one long row: the cover search at the root point needs many states
  mip_test::MipModel t;
  const int n = 60;
  t.addVars(n);
  t.addCons(1);
  // The fixed seed repeats the same model on each run. Objective and row coefficients are drawn in
  // turn from this one generator, so reordering the draws changes the model.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(1.0, 2.0);
  Terms row;
  EXPECT_EQ(ZQ_set_obj_goal(t.zq, 1), 0);
  for (int j = 0; j < n; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, 2), 0);
    t.bounds(j, 0, 1);
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, j, u(rng)), 0);
    row.push_back({j, u(rng)});
  }
  // Weights lie between 1 and 2, so the total is at least 60 against a bound of 30, and a cover
  // needs more than 15 variables.
  t.row(0, row, -mip_test::kInf, 30.0);
  t.intParam("mip_method", 4);
  t.intParam("mip_knapsack", 2);
  // The limit outlives this solve, so it is put back to 0 before the result is checked; otherwise
  // later tests in the same process would run under it.
  comboSetStateLimitSeam(8);
  const int rc = ZQ_solve(t.zq);
  comboSetStateLimitSeam(0);
  // The failure inside cut separation has to reach the caller as the return code, not pass for a
  // row without a cover.
  EXPECT_EQ(rc, -600);
}

}  // namespace
