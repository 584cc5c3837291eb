// The crossover after the barrier: the active-set pass that starts from the
// barrier's point and its working set.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "active/active_block.h"
#include "active/crossover_start.h"
#include "active/lp_solve.h"
#include "active/terminate.h"
#include "active/ws_block_fixture.h"
#include "core/context.h"
#include "interior/solve_models_fixture.h"

namespace {

using ip_test::SolveModel;
using ws_test::kInf;

// A hand-built block at a barrier point: the model's rows are the
// constraints' rows (one per constraint unless a type says 3), with the
// constraint types, the barrier's multipliers (constraints, then bounds)
// and the barrier's largest step.
struct CrossBlock : ws_test::Block {
  CrossBlock(const ws_test::Model& m, std::vector<int> types, std::vector<double> mult, double maxStep = 0.0)
      : Block(m, 4, "active"), conType(std::move(types)) {
    a.m = int(conType.size());
    int row = 1;
    for (int t : conType) {
      con2row.push_back(row);
      row += t == 3 ? 2 : 1;
    }
    a.conType = conType.data();
    a.con2row = con2row.data();
    std::copy(mult.begin(), mult.end(), a.plambda);
    zq->drv.bar_max_step = maxStep;
    norms.assign(std::max(a.rows, 1), 0.0);
  }
  void guess() { crossoverActiveSet(zq, norms.data()); }
  double radius() { return crossoverDeltaLP(zq, norms.data()); }
  std::vector<int> rowMarks() const { return std::vector<int>(a.wmark, a.wmark + a.rows); }
  std::vector<int> boundMarks() const { return std::vector<int>(a.bnd_mark, a.bnd_mark + a.n); }
  std::vector<int> counts() const { return {a.nwork, a.neqw, a.nineqw, a.nbnds}; }

  std::vector<int> conType, con2row;
  std::vector<double> norms;
};

int count(const std::string& s, const char* text) {
  int k = 0;
  for (size_t p = s.find(text); p != std::string::npos; p = s.find(text, p + 1)) ++k;
  return k;
}

// Installs a change of the crossover's guessed working set for one scope.
class SetSeam {
 public:
  explicit SetSeam(void (*fn)(ZQ_context*)) { crossoverSetSeam(fn); }
  ~SetSeam() { crossoverSetSeam(nullptr); }
  SetSeam(const SetSeam&) = delete;
  SetSeam& operator=(const SetSeam&) = delete;
};

void crossoverOptions(SolveModel& m, int maxcross) {
  m.common();
  m.setInt("algorithm", 1);
  m.setInt("bar_maxcrossit", maxcross);
  m.setInt("presolve", 0);
  m.setInt("outlev", 2);
}

// min -x0 - x1, x0 + 2 x1 <= 4, 3 x0 + x1 <= 6, x >= 0: the vertex
// (1.6, 1.2) with multipliers 0.4 and 0.2.
void lpModel(SolveModel& m, int maxcross) {
  ASSERT_EQ(ZQ_add_obj_linear_term(m.zq, 0, -1.0), 0);
  ASSERT_EQ(ZQ_add_obj_linear_term(m.zq, 1, -1.0), 0);
  const double a[2][2] = {{1, 2}, {3, 1}};
  const double up[2] = {4, 6};
  for (int c = 0; c < 2; ++c) {
    for (int j = 0; j < 2; ++j) ASSERT_EQ(ZQ_add_con_linear_term(m.zq, c, j, a[c][j]), 0);
    ASSERT_EQ(ZQ_set_con_upbnd(m.zq, c, up[c]), 0);
  }
  for (int j = 0; j < 2; ++j) ASSERT_EQ(ZQ_set_var_lobnd(m.zq, j, 0.0), 0);
  crossoverOptions(m, maxcross);
}

// min (x0-3)^2 + (x1-3)^2, 1 <= x0 + x1 <= 3.
void rangeModel(SolveModel& m, int maxcross) {
  for (int j = 0; j < 2; ++j) {
    ASSERT_EQ(ZQ_add_obj_quadratic_term(m.zq, j, j, 1.0), 0);
    ASSERT_EQ(ZQ_add_obj_linear_term(m.zq, j, -6.0), 0);
    ASSERT_EQ(ZQ_add_con_linear_term(m.zq, 0, j, 1.0), 0);
  }
  ASSERT_EQ(ZQ_add_obj_constant(m.zq, 18.0), 0);
  ASSERT_EQ(ZQ_set_con_lobnd(m.zq, 0, 1.0), 0);
  ASSERT_EQ(ZQ_set_con_upbnd(m.zq, 0, 3.0), 0);
  crossoverOptions(m, maxcross);
}

// Solves a model by the barrier alone, then with a crossover of maxcross
// iterations whose guessed working set `spoil` changes; a crossover that
// gives up leaves the barrier's point and objective exactly.
void barrierResultStands(SolveModel& barrier, SolveModel& crossed, void (*define)(SolveModel&, int), int maxcross,
                         void (*spoil)(ZQ_context*)) {
  define(barrier, 0);
  ASSERT_EQ(barrier.solve(), 0) << barrier.out;
  SetSeam seam(spoil);
  define(crossed, maxcross);
  ASSERT_EQ(crossed.solve(), 0) << crossed.out;
  EXPECT_EQ(count(crossed.out, "Starting crossover mode..."), 1) << crossed.out;
  EXPECT_EQ(crossed.x, barrier.x);
  EXPECT_EQ(crossed.lambda, barrier.lambda);
  EXPECT_EQ(crossed.obj, barrier.obj);
  // The errors reported are those of the point returned, not of the
  // crossover's last iterate (a node of the tree search reads them to
  // judge its point feasible).
  double fb = 0, fc = 0, ob = 0, oc = 0;
  EXPECT_EQ(ZQ_get_abs_feas_error(barrier.zq, &fb), 0);
  EXPECT_EQ(ZQ_get_abs_feas_error(crossed.zq, &fc), 0);
  EXPECT_EQ(ZQ_get_abs_opt_error(barrier.zq, &ob), 0);
  EXPECT_EQ(ZQ_get_abs_opt_error(crossed.zq, &oc), 0);
  EXPECT_EQ(fc, fb);
  EXPECT_EQ(oc, ob);
}

// Solves with a crossover that ends at the optimum: x* within 1e-12, f*
// within fTol, no line of a crossover that gives up.
void expectCrossoverOptimum(SolveModel& m, const std::vector<double>& xStar, double fStar, double fTol) {
  ASSERT_EQ(m.solve(), 0) << m.out;
  EXPECT_EQ(count(m.out, "Starting crossover mode..."), 1) << m.out;
  EXPECT_EQ(count(m.out, "Crossover mode unable to improve solution"), 0) << m.out;
  ASSERT_EQ(m.x.size(), xStar.size());
  for (size_t j = 0; j < xStar.size(); ++j) EXPECT_NEAR(m.x[j], xStar[j], 1e-12) << j;
  EXPECT_NEAR(m.obj, fStar, fTol);
}

TEST(Crossover, LpEndsAtTheVertexWithExactMultipliers) {
  SolveModel m(2, 2);
  lpModel(m, 3);
  expectCrossoverOptimum(m, {1.6, 1.2}, -2.8, 1e-12);
  EXPECT_NEAR(m.lambda[0], 0.4, 1e-12);
  EXPECT_NEAR(m.lambda[1], 0.2, 1e-12);
  EXPECT_EQ(m.lambda[2], 0.0);
  EXPECT_EQ(m.lambda[3], 0.0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ZQL_getVarStatus(m.zq, i), 0);
    EXPECT_EQ(ZQL_getConStatus(m.zq, i), 0);
  }
}

// The upper side of the range is active at (1.5, 1.5) with multiplier 3;
// the guessed working set holds that side alone, so one crossover
// iteration suffices.
TEST(Crossover, RangeRowEndsAtItsActiveSide) {
  for (int maxcross : {3, 1}) {
    SCOPED_TRACE(maxcross);
    SolveModel m(2, 1);
    rangeModel(m, maxcross);
    expectCrossoverOptimum(m, {1.5, 1.5}, 4.5, 1e-10);
    EXPECT_NEAR(m.lambda[0], 3.0, 1e-6);
  }
}

// min (x0-1)^2 + (x1-2)^2 - x2, x0 + x1 <= 10, x2 fixed at 5, from (0, 0, 5):
// the optimum (1, 2, 5) with f = -5 and bound multiplier 1 on x2.
void fixedVariableModel(SolveModel& m, int maxcross) {
  const double lin[3] = {-2.0, -4.0, -1.0};
  for (int j = 0; j < 3; ++j) {
    if (j < 2) {
      ASSERT_EQ(ZQ_add_obj_quadratic_term(m.zq, j, j, 1.0), 0);
      ASSERT_EQ(ZQ_add_con_linear_term(m.zq, 0, j, 1.0), 0);
    }
    ASSERT_EQ(ZQ_add_obj_linear_term(m.zq, j, lin[j]), 0);
  }
  ASSERT_EQ(ZQ_add_obj_constant(m.zq, 5.0), 0);
  ASSERT_EQ(ZQ_set_con_upbnd(m.zq, 0, 10.0), 0);
  ASSERT_EQ(ZQ_set_var_fxbnd(m.zq, 2, 5.0), 0);
  const double start[3] = {0.0, 0.0, 5.0};
  ASSERT_EQ(ZQ_set_var_primal_init_values_all(m.zq, start), 0);
  crossoverOptions(m, maxcross);
  m.setInt("honorbnds", 1);
}

// The working bound of a fixed variable keeps a multiplier of either sign,
// so a crossover of one iteration with its working set fixed reaches the
// optimum.
TEST(Crossover, FixedVariableKeepsItsBoundMultiplier) {
  SolveModel m(3, 1);
  fixedVariableModel(m, 1);
  expectCrossoverOptimum(m, {1.0, 2.0, 5.0}, -5.0, 1e-12);
  EXPECT_NEAR(m.lambda[1 + 2], 1.0, 1e-12);
}

// With the plain lower-bound mark -1 on the fixed variable the multiplier
// of its bound is clipped to 0: the one crossover iteration cannot pass the
// optimality test and the barrier's result stands.
TEST(Crossover, FixedVariableWithPlainLowerMarkGivesUp) {
  SolveModel barrier(3, 1), m(3, 1);
  barrierResultStands(barrier, m, fixedVariableModel, 1, [](ZQ_context* zq) {
    ZqActiveSet* a = zq->act;
    for (int j = 0; j < a->n; ++j) {
      if (a->bnd_mark[j] == -2) a->bnd_mark[j] = -1;
    }
  });
  EXPECT_EQ(count(m.out, "Crossover mode unable to improve solution within 1 iteration.\n"), 1) << m.out;
}

// Bound marks by bound type, and a row without coefficients, which always
// joins the working set; the radius then comes from the one inactive row.
TEST(CrossoverSet, BoundTypesAndEmptyRow) {
  ws_test::Model m;
  m.n = 5;
  m.mI = 2;
  // Row 0 has no coefficients (value 7); row 1 is x0 + x1 >= -45 (value 50).
  m.jac = {{1, 0, 1}, {1, 1, 1}};
  // x0 free, x1 >= 0 at its bound, x2 <= 10 far away but with a multiplier,
  // x3 in [0, 3.00005] near its upper bound, x4 fixed at 2.
  m.xlo = {-kInf, 0, -kInf, 0, 2};
  m.xup = {kInf, kInf, 10, 3.00005, 2};
  m.x = {5, 0, 5, 3, 2};
  m.c = {7, 50};
  m.g.assign(5, 0.0);
  CrossBlock b(m, {1, 1}, {0, 0, 0, 0, 0.01, 0, 0});
  b.guess();
  EXPECT_EQ(b.rowMarks(), (std::vector<int>{1, 0}));
  EXPECT_EQ(b.boundMarks(), (std::vector<int>{0, -1, 1, 1, -2}));
  EXPECT_EQ(b.counts(), (std::vector<int>{5, 0, 1, 4}));
  EXPECT_EQ(b.norms[0], 0.0);
  EXPECT_DOUBLE_EQ(b.radius(), 0.9 * 50 / 2);
}

// With more equality rows than variables only the first n enter; no
// inequality row or bound follows, however active.
TEST(CrossoverSet, EqualitiesFillTheSetFirst) {
  ws_test::Model m;
  m.n = 2;
  m.mE = 3;
  m.mI = 1;
  m.jac = {{0, 0, 1}, {1, 1, 1}, {2, 0, 1}, {2, 1, 1}, {3, 0, 1}};
  m.xlo = {0, -kInf};
  m.xup = {kInf, kInf};
  m.x = {0, 1};
  m.c = {0, 0, 0, 0};
  m.g.assign(2, 0.0);
  CrossBlock b(m, {4, 4, 4, 1}, {1, 1, 1, 5, 5, 0});
  b.guess();
  EXPECT_EQ(b.rowMarks(), (std::vector<int>{1, 2, 0, 0}));
  EXPECT_EQ(b.boundMarks(), (std::vector<int>{0, 0}));
  EXPECT_EQ(b.counts(), (std::vector<int>{2, 2, 0, 0}));
}

// A two-row range constraint takes the side with the smaller slack (the
// lower one on a tie) and tests that side alone.
TEST(CrossoverSet, RangeTakesItsNearerSide) {
  struct Case {
    double lower, upper, mult;
    std::vector<int> marks;
  };
  const Case cases[] = {
      {1.0, 1.0, 0.5, {1, 0}},      // the middle of the interval: lower side
      {2.0, 1e-5, 0.0, {0, 1}},     // near the upper bound
      {2.0, 1.0, 0.0, {0, 0}},      // away from both, no multiplier
      {2.0, 1.0, -0.002, {0, 1}},   // away from both, with a multiplier
  };
  for (const Case& k : cases) {
    ws_test::Model m;
    m.n = 1;
    m.mI = 2;
    m.jac = {{0, 0, 1}, {1, 0, -1}};
    m.xlo = {-kInf};
    m.xup = {kInf};
    m.x = {0};
    m.c = {k.lower, k.upper};
    m.g = {0};
    CrossBlock b(m, {3}, {k.mult, 0});
    b.guess();
    EXPECT_EQ(b.rowMarks(), k.marks) << k.lower << " " << k.upper << " " << k.mult;
  }
}

// The radius: the nearest inactive item at 0.9 of its scaled distance,
// clipped to [1e-10, 1e12], and never below 1.2 times the barrier's
// largest step.
TEST(CrossoverSet, RadiusLimits) {
  struct Case {
    double x, maxStep, radius;
  };
  const Case cases[] = {
      {1e20, 0.0, 1e12},     // everything far away
      {1e20, 1e13, 1.2e13},  // the barrier's step is larger
      {1e-12, 0.0, 1e-10},   // an inactive bound closer than 1e-10
      {1e-12, 1e-3, 1.2e-3},
      {2.0, 0.0, 0.9},       // the row at 0.9 * 2 / 2 before the bound at 0.9 * 2
  };
  for (const Case& k : cases) {
    // x0 >= 0 and the row x0 - x1 >= -c, at value c; both left inactive.
    ws_test::Model m;
    m.n = 2;
    m.mI = 1;
    m.jac = {{0, 0, 1}, {0, 1, -1}};
    m.xlo = {0, -kInf};
    m.xup = {kInf, kInf};
    m.x = {k.x, 0};
    m.c = {k.x == 2.0 ? 2.0 : 1e30};
    m.g = {0, 0};
    CrossBlock b(m, {1}, {0, 0, 0}, k.maxStep);
    b.guess();
    b.work({}, {});
    EXPECT_DOUBLE_EQ(b.radius(), k.radius) << k.x << " " << k.maxStep;
  }
}

// The hand-over to the iteration: a set of at most n members is kept fixed
// with the guessed radius; one of n + 1 cannot be, and with bar_maxcrossit 1
// the crossover gives up at once. A MIP node whose barrier stopped
// infeasible and a context that skips the postsolve start from the LP with
// a radius of at least 1e-5.
TEST(CrossoverHandOver, Branches) {
  struct Case {
    const char* name;
    int extraMember, maxcross, mipNode, savedRc, skipPostsolve;
    double r;
    int fixed, request, gaveUp;
    double deltaLP;
    bool message;
  };
  const Case cases[] = {
      {"n members", 0, 1, 0, 0, 0, 1e-7, 1, 4, 0, 1e-7, false},
      {"n + 1 members, one iteration", 1, 1, 0, 0, 0, 0.5, 0, 5, 1, 0.5, true},
      {"n + 1 members, three iterations", 1, 3, 0, 0, 0, 0.5, 0, 4, 0, 0.5, false},
      {"MIP node, barrier infeasible", 1, 1, 1, -200, 0, 1e-7, 0, 4, 0, 1e-5, false},
      {"MIP node, barrier feasible", 0, 1, 1, -102, 0, 1e-7, 1, 4, 0, 1e-7, false},
      {"postsolve skipped", 0, 1, 0, 0, 1, 2.0, 0, 4, 0, 2.0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ws_test::Model m = ws_test::rowOnX0(0.0, 1.0);
    CrossBlock b(m, {1}, {0, 0, 0});
    b.zq->opt.outlev = 2;
    b.zq->opt.bar_maxcrossit = k.maxcross;
    b.zq->role[kZqRoleMipSub] = k.mipNode;
    b.zq->drv.saved_bar_rc = k.savedRc;
    b.zq->mip.skip_postsolve = k.skipPostsolve;
    b.zq->request_code = 4;
    // The row and x0's lower bound: n members; x1's upper bound one more.
    b.work({0}, {-1, k.extraMember ? 1 : 0});
    crossoverHandOver(b.zq, k.r);
    EXPECT_EQ(b.a.fixed_ws, k.fixed);
    EXPECT_EQ(b.zq->request_code, k.request);
    EXPECT_EQ(b.a.cross_gave_up, k.gaveUp);
    EXPECT_DOUBLE_EQ(b.a.delta_lp, k.deltaLP);
    EXPECT_DOUBLE_EQ(b.a.delta, std::sqrt(2.0) * k.deltaLP / 0.8);
    EXPECT_EQ(b.log == "Crossover mode unable to improve solution\n", k.message) << b.log;
  }
}

// The fallback after a stop without an optimum: the saved barrier status;
// a MIP node whose barrier stopped infeasible ends with -102 when its point
// is feasible within 1e-6.
TEST(CrossoverFallback, ReturnCodes) {
  struct Case {
    int mipNode, savedRc;
    double feasError;
    int rc;
  };
  const Case cases[] = {
      {0, 0, 1.0, 0},
      {0, -100, 0.0, -100},
      {1, -200, 1e-7, -102},
      {1, -200, 1e-6, -200},
      {1, -103, 0.0, -103},
  };
  for (const Case& k : cases) {
    CrossBlock b(ws_test::rowOnX0(0.0, 1.0), {1}, {0, 0, 0});
    b.zq->role[kZqRoleMipSub] = k.mipNode;
    b.zq->drv.saved_bar_rc = k.savedRc;
    b.zq->drv.feas_error = k.feasError;
    b.zq->return_code = -400;
    crossoverFallback(b.zq);
    EXPECT_EQ(b.zq->return_code, k.rc) << k.mipNode << " " << k.savedRc << " " << k.feasError;
    EXPECT_EQ(b.a.cross_gave_up, 1);
  }
}

// The first LP basis of the LP's crossover: both rows and their slack
// columns nonbasic, the two variables basic.
TEST(Crossover, LpWarmStartBasisFromTheGuessedSet) {
  static std::vector<int> basis;
  basis.clear();
  SetSeam seam([](ZQ_context* zq) {
    warmStartBasisCrossover(zq);
    const ZqActiveSet* a = zq->act;
    basis.assign(a->lp_basis, a->lp_basis + a->lp_cols + a->rows);
  });
  SolveModel m(2, 2);
  lpModel(m, 3);
  ASSERT_EQ(m.solve(), 0) << m.out;
  // Columns x0, x1, the two row slacks; then the two rows.
  EXPECT_EQ(basis, (std::vector<int>{3, 3, 0, 0, 0, 0}));
}

// A working set of n + 1 members cannot be kept fixed: with bar_maxcrossit 1
// the crossover gives up before its first iteration and the barrier's
// result stands.
TEST(Crossover, OverfullSetGivesUpAtOnce) {
  SolveModel barrier(2, 2), m(2, 2);
  barrierResultStands(barrier, m, lpModel, 1, [](ZQ_context* zq) {
    ZqActiveSet* a = zq->act;
    ASSERT_EQ(a->nwork, a->n);
    a->bnd_mark[0] = -1;
    a->nbnds += 1;
    a->nwork += 1;
  });
  EXPECT_EQ(count(m.out, "Crossover mode unable to improve solution"), 1) << m.out;
  EXPECT_EQ(count(m.out, "Crossover mode unable to improve solution\n"), 1) << m.out;
  EXPECT_NE(m.x[0], 1.6);  // the barrier's point is not the vertex itself
}

// A crossover stopped by its iteration limit without an optimum returns the
// barrier's status and point: here its working set is spoilt (empty), so
// the one iteration cannot reach the optimum.
TEST(Crossover, IterationLimitRestoresTheBarrierResult) {
  SolveModel barrier(2, 1), m(2, 1);
  barrierResultStands(barrier, m, rangeModel, 1, [](ZQ_context* zq) {
    ZqActiveSet* a = zq->act;
    std::fill(a->wmark, a->wmark + a->rows, 0);
    std::fill(a->bnd_mark, a->bnd_mark + a->n, 0);
    a->nwork = a->neqw = a->nineqw = a->nbnds = 0;
  });
  EXPECT_EQ(count(m.out, "Crossover mode unable to improve solution within 1 iteration.\n"), 1) << m.out;
  EXPECT_NE(m.x[0], 1.5);
}

}  // namespace
