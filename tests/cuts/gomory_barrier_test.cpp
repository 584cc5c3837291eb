// Gomory cuts from the final iterate of a direct barrier pass: a solved
// node, the refusals, the basis taken from the active rows and its
// corrections. The edge cases run on a barrier state made by hand whose KKT
// factors are marked unusable (every solve gives zeros), so that the
// bookkeeping shows without a factorisation.
#include <gtest/gtest.h>

#include <vector>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "cuts/gomory.h"
#include "cuts/gomory_barrier.h"
#include "cuts/gomory_node.h"
#include "cuts/postprocess.h"
#include "interior/bar_block.h"
#include "interior/barrier.h"
#include "interior/linsys/kkt_system.h"
#include "linalg/linsys_work.h"
#include "runtime/alloc.h"

namespace {

using namespace gomory_test;

// The node of max 5x + 4y, 6x + 4y <= 24, x + 2y <= 6, x, y in {0..10},
// with a small concave quadratic term so that the barrier solves it: the
// iterate (3, 1.5) gives the same cut as the simplex tableau.
TEST(GomoryBarrier, NodeQpGivesTheCutOfYsRow) {
  Model m;
  m.vars = {{1, 0, 10}, {1, 0, 10}};
  m.rows = {{{6, 4}, -kBig, 24}, {{1, 2}, -kBig, 6}};
  m.c = {5, 4};
  m.qdiag = {-0.001, -0.001};
  m.goal = 1;
  Node nd(m, 1);
  ASSERT_EQ(nd.solve(), 0);
  EXPECT_NEAR(nd.node->app_x[0], 3.0, 1e-6);
  EXPECT_NEAR(nd.node->app_x[1], 1.5, 1e-6);
  ASSERT_EQ(nd.status(), 0);
  ASSERT_EQ(nd.cuts().count, 1);
  EXPECT_NEAR(nd.cuts().coefs[0], 0.75, 1e-6);
  EXPECT_NEAR(nd.cuts().coefs[1], 1.0, 1e-6);
  EXPECT_NEAR(nd.cuts().rhs[0], 3.5, 1e-6);
}

// The same node with a second-order cone constraint (a Euclidean norm,
// inactive at the optimum): the barrier keeps it as a cone, and the
// generator refuses.
TEST(GomoryBarrier, NodeWithASecondOrderConeIsRefused) {
  Model m;
  m.vars = {{1, 0, 10}, {1, 0, 10}};
  m.rows = {{{6, 4}, -kBig, 24}, {{1, 2}, -kBig, 6}, {{0, 0}, -kBig, 20}};
  m.c = {5, 4};
  m.goal = 1;
  Node nd(m, 1, [](ZQ_context* h) {
    const int coords[] = {0, 1}, vars[] = {0, 1};
    const double coefs[] = {1, 1}, constants[] = {-1, -1};
    ASSERT_EQ(ZQ_add_con_L2norm(h, 2, 2, 2, coords, vars, coefs, constants), 0);
  });
  ASSERT_EQ(nd.solve(), 0);
  EXPECT_EQ(nd.status(), -2);
  EXPECT_EQ(nd.cuts().count, 0);
}

// A barrier state of n variables, neq equality rows and nineq inequality
// rows (no bound rows): every row active (residual 0, multiplier 1), every
// variable's value and type given, the Jacobian given by (row, variable)
// pairs of coefficient 1.
struct FakeBarrier {
  TestModel t;
  ZQ_context* zq;
  ZqBarrier* b;
  FakeBarrier(const std::vector<double>& x, const std::vector<int>& types, int neq, int nineq,
              const std::vector<std::pair<int, int>>& entries)
      : t(int(x.size()), 0), zq(t.zq) {
    const int n = int(x.size()), rows = neq + nineq;
    zq->pre_n = n;
    zq->pre_m = rows;
    zql_malloc_int(zq, &zq->mip.parent_var_types, n);
    for (int j = 0; j < n; ++j) zq->mip.parent_var_types[j] = types[size_t(j)];
    zq->pclass.isConvex = 1;
    b = barrierBlockEnsure(zq);
    b->numBarVars = n;
    b->numEqRows = neq;
    b->numIneqRows = nineq;
    b->numRows = rows;
    b->numSlacks = nineq;
    b->numPrimal = n + nineq;
    b->numCons = rows;
    zqAlloc(zq, &b->xB, b->numPrimal);
    zqAlloc(zq, &b->cB, rows);
    zqAlloc(zq, &b->lambdaB, rows);
    zqAlloc(zq, &b->rowCon, rows);
    zqAlloc(zq, &b->varLo, n);
    zqAlloc(zq, &b->varUp, n);
    for (int j = 0; j < n; ++j) {
      b->xB[j] = x[size_t(j)];
      b->varLo[j] = -5.0;
      b->varUp[j] = 5.0;
    }
    for (int r = 0; r < rows; ++r) {
      b->lambdaB[r] = 1.0;
      b->rowCon[r] = r;
    }
    b->jacNnz = int64_t(entries.size()) + nineq;
    zqAlloc(zq, &b->jacRowB, b->jacNnz);
    zqAlloc(zq, &b->jacColB, b->jacNnz);
    zqAlloc(zq, &b->jacValB, b->jacNnz);
    int64_t e = 0;
    for (const auto& [r, j] : entries) {
      b->jacRowB[e] = r;
      b->jacColB[e] = j;
      b->jacValB[e++] = 1.0;
    }
    for (int i = 0; i < nineq; ++i) {
      b->jacRowB[e] = neq + i;
      b->jacColB[e] = n + i;
      b->jacValB[e++] = -1.0;
    }
    zq->tail.linsys_solver[1] = kSolverMa57;
    b->kktx.factorsUnusable = 1;
  }
  ~FakeBarrier() {
    barrierBlockRelease(zq);
    zq->tail.linsys_solver[1] = 0;
    zq->pre_n = zq->pre_m = 0;
  }
  const ZqCutBuffer& cuts() const { return zq->mip.ggmi_cuts; }
};

TEST(GomoryBarrier, RefusedProblemsLeaveTheBufferEmpty) {
  struct Case {
    const char* name;
    void (*spoil)(FakeBarrier&);
  } cases[] = {
      {"second-order cone", [](FakeBarrier& f) { f.b->numCones = 1; }},
      {"penalty variables", [](FakeBarrier& f) { f.b->numPenVars = 1; }},
      {"relaxed equalities", [](FakeBarrier& f) { f.b->numRelaxEq = 1; }},
      {"fixed variables as rows", [](FakeBarrier& f) { f.b->numFixRows = 1; }},
      {"complementarity", [](FakeBarrier& f) { f.zq->pre_num_compcons = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBarrier f({0.5}, {1}, 1, 0, {{0, 0}});
    c.spoil(f);
    EXPECT_EQ(barrierPostprocess_GGMI(f.zq), -2);
    EXPECT_EQ(f.cuts().count, 0);
    EXPECT_EQ(f.cuts().coefs, nullptr);
    f.zq->pre_num_compcons = 0;
  }
  // No fractional integer variable, or variable scaling in effect.
  FakeBarrier whole({2.0, 0.5}, {1, 0}, 1, 0, {{0, 0}});
  EXPECT_EQ(barrierPostprocess_GGMI(whole.zq), -1);
  FakeBarrier scaled({0.5}, {1}, 1, 0, {{0, 0}});
  zqAlloc(scaled.zq, &scaled.zq->pre_var_scale_factors, 1);
  EXPECT_EQ(barrierPostprocess_GGMI(scaled.zq), -1);
}

// One variable at 0.5 in every one of `rows` active equality rows: the
// basis lacks rows - 1 variables.
TEST(GomoryBarrier, BasisMismatchAboveOneThousandIsRefused) {
  for (const int rows : {1001, 1002}) {
    std::vector<std::pair<int, int>> entries;
    for (int r = 0; r < rows; ++r) entries.push_back({r, 0});
    FakeBarrier f({0.5}, {1}, rows, 0, entries);
    EXPECT_EQ(barrierPostprocess_GGMI(f.zq), rows == 1001 ? 0 : -2) << rows;
  }
}

TEST(GomoryBarrier, CandidateInNoActiveRowLosesItsFlag) {
  // x0 (integer at 0.5) occurs only in an inactive row, x1 in the active one.
  FakeBarrier f({0.5, 0.25}, {1, 0}, 2, 0, {{0, 1}, {1, 0}});
  f.b->cB[1] = 1.0;  // row 1 far from its bound
  f.zq->mip.ggmi_cuts.count = 3;
  EXPECT_EQ(barrierPostprocess_GGMI(f.zq), 0);
  EXPECT_EQ(f.cuts().count, 0);
  std::vector<int> codes(2);
  EXPECT_EQ(getActivities_GGMI(f.zq, codes.data(), nullptr, 0), 1);
  EXPECT_EQ(codes, (std::vector<int>{1, 0}));
}

// Three basic variables in one active row (mode 3): the continuous x2 is
// demoted first; a second demotion takes the candidate within 0.1 of an
// integer (x1 at 2.05), which stops being a candidate; x0 at 0.5 stays.
TEST(GomoryBarrier, SurplusBasicVariablesDemoteNonCandidatesFirst) {
  for (const int d : {1, 2}) {
    SCOPED_TRACE(d);
    FakeBarrier f({0.5, 2.05, 0.3}, {1, 1, 0}, 1, 0, {{0, 0}, {0, 1}, {0, 2}});
    GgmiBasis basis;
    basis.codes = {1};
    basis.status = {'b', 'b', 'b'};
    basis.cand = {1, 1, 0};
    basis.mode = 3;
    basis.d = d;
    GgmiHeldOut held;
    std::vector<double> pi(1);
    // The correction system of the zero solves is singular.
    EXPECT_EQ(barrierComputeInverseBasisRow(f.zq, 0, &basis, pi.data(), &held), -2);
    EXPECT_EQ(basis.d, d);
    EXPECT_EQ(basis.status, (std::vector<char>{'b', d == 2 ? 'n' : 'b', 'n'}));
    EXPECT_EQ(basis.cand, (std::vector<int>{1, d == 2 ? 0 : 1, 0}));
    EXPECT_EQ(barrierComputeInverseBasisRow(f.zq, 0, &basis, pi.data(), &held), -2);
  }
}

// Nonlinear equality rows of a problem not known convex are held out; 1000
// of them are too many to correct for, and a singular held-out system only
// drops that correction.
TEST(GomoryBarrier, HeldOutRowsAreCorrectedUpToNineHundredNinetyNine) {
  for (const int held : {2, 1000}) {
    SCOPED_TRACE(held);
    const int rows = held + 1;
    std::vector<std::pair<int, int>> entries;
    for (int r = 0; r < rows; ++r) entries.push_back({r, 0});
    FakeBarrier f({0.5}, {1}, rows, 0, entries);
    f.zq->pclass.isConvex = 0;
    zqAlloc(f.zq, &f.zq->pre_con_types, rows);
    f.zq->pre_con_types[0] = 1;
    for (int r = 1; r < rows; ++r) f.zq->pre_con_types[r] = 3;
    GgmiBasis basis;
    basis.codes.assign(size_t(rows), 0);
    GgmiHeldOut h;
    EXPECT_EQ(getActivities_GGMI(f.zq, basis.codes.data(), &h, 0), 1);
    EXPECT_EQ(h.count, held);
    basis.status = {'b'};
    basis.cand = {1};
    std::vector<double> pi(static_cast<size_t>(rows));
    EXPECT_EQ(barrierComputeInverseBasisRow(f.zq, 0, &basis, pi.data(), &h), 0);
    EXPECT_EQ(h.factorized, held == 2 ? 1 : 0);
    EXPECT_EQ(h.singular, held == 2 ? 1 : 0);
    EXPECT_EQ(barrierPostprocess_GGMI(f.zq), 0);
    zql_free_int(&f.zq->pre_con_types);
  }
}

// Dependent active rows read from MA57 factors made by hand: four 1x1
// pivots in elimination order (x, then rows 0, 1, 2 of the multiplier
// part), of magnitudes 1, 1, 1e-8 and 0.5. A pivot beyond the numerical
// rank is dependent at once; a small one once the threshold has grown past
// it (to 1.1 times the smallest pivot of an active row).
TEST(GomoryBarrier, DependentRowsFromTheFactorsPivots) {
  struct Case {
    int64_t rank;
    int needed;
    std::vector<int> list;
  } cases[] = {
      {4, 1, {1}},     // the tiny pivot of row 1
      {3, 2, {1, 2}},  // row 2 beyond the rank, then row 1
      {3, 1, {2}},     // enough with the rank alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needed + 10 * c.rank);
    FakeBarrier f({0.5}, {1}, 3, 0, {{0, 0}, {1, 0}, {2, 0}});
    f.b->kkt.form = kFormSlacks;
    f.b->kkt.n = 4;
    std::vector<int64_t> ifact = {0, 0, 4, 1, 1, 1, 1, 1, 2, 1, 1, 3, 1, 1, 4};
    std::vector<double> fact = {1.0, 1.0, 1e8, 2.0};
    ZqLinSysWork ws{};
    ws.iw = ifact.data();
    ws.a = fact.data();
    ws.info[24] = c.rank;
    f.zq->tail.linsys[kLinsysKktBarrier - 1] = &ws;
    std::vector<int> codes = {1, 1, 1}, list(3, -1);
    const int found = determineDependentRows_GGMI(f.zq, codes.data(), list.data(), c.needed);
    f.zq->tail.linsys[kLinsysKktBarrier - 1] = nullptr;
    ASSERT_EQ(found, int(c.list.size()));
    for (int k = 0; k < found; ++k) {
      EXPECT_EQ(list[size_t(k)], c.list[size_t(k)]);
      EXPECT_EQ(codes[size_t(c.list[size_t(k)])], 0);
    }
    int cleared = 0;
    for (int v : codes) cleared += v == 0;
    EXPECT_EQ(cleared, found);
  }
}

// The classification of barrier rows: two equality rows (linear,
// nonlinear) and five inequality rows (linear, quadratic, nonlinear far
// from its bound, nonlinear, linear with a multiplier of exactly opttol),
// all others at their bounds, in a problem known convex or not, for the
// Gomory cuts (mode 0) and the lift-and-project cuts (mode 1). The
// quadratic row has no quadratic terms: its convexity test fails.
TEST(GomoryBarrier, RowClassification) {
  struct Case {
    int convex, mode;
    std::vector<int> codes;
    int count;
    std::vector<int> held;
  } cases[] = {
      {1, 0, {1, 1, 1, 1, 0, 1, 0}, 6, {}},
      {1, 1, {1, 2, 1, 2, 2, 2, 1}, 7, {}},
      {0, 0, {1, 0, 1, 0, 0, 0, 0}, 2, {1, 3, 5}},
      {0, 1, {1, 0, 1, 0, 0, 0, 1}, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(10 * c.convex + c.mode);
    FakeBarrier f({0.5}, {1}, 2, 5, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}});
    f.zq->pclass.isConvex = c.convex;
    zqAlloc(f.zq, &f.zq->pre_con_types, 7);
    const int types[] = {1, 3, 1, 2, 3, 3, 1};
    for (int r = 0; r < 7; ++r) f.zq->pre_con_types[r] = types[r];
    f.b->cB[4] = 1.0;
    f.b->lambdaB[6] = f.zq->opt.opttol;
    std::vector<int> codes(7, -1);
    GgmiHeldOut held;
    EXPECT_EQ(getActivities_GGMI(f.zq, codes.data(), &held, c.mode), c.count);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(held.count, int(c.held.size()));
    EXPECT_EQ(held.rows, c.held);
    zql_free_int(&f.zq->pre_con_types);
  }
}

}  // namespace
