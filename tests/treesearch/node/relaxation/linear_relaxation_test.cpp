// The linear relaxation of a solved sub-problem: the assembled Clp model
// (rows shifted by the linearisation point, the objective column and row,
// the sides left infinite), the integer marks of kept variables, and the
// interface over a node's own LP model.
#include <gtest/gtest.h>

#include <coin/ClpSimplex.hpp>
#include <coin/CoinPackedMatrix.hpp>
#include <coin/OsiClpSolverInterface.hpp>

#include <cfloat>
#include <string>
#include <vector>

#include "core/context.h"
#include "treesearch/node/node_task.h"
#include "treesearch/node/relaxation/linear_relaxation.h"
#include "treesearch/search/mip_fixture_util.h"
#include "zoquel.h"

namespace {

using mipfix::Host;
using mipfix::Machine;

struct Problem {
  ZQ_context* zq = nullptr;
  Problem() {
    EXPECT_EQ(ZQ_new(&zq), 0);
    ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0);
  }
  ~Problem() { ZQ_free(&zq); }
  Problem(Problem const&) = delete;
  Problem& operator=(Problem const&) = delete;
};

// Row r of the model as (column, value) pairs in stored order.
std::vector<std::pair<int, double>> row(ClpSimplex& model, int r) {
  CoinPackedMatrix byRow;
  byRow.reverseOrderedCopyOf(*model.matrix());
  std::vector<std::pair<int, double>> terms;
  CoinShallowPackedVector const v = byRow.getVector(r);
  for (int k = 0; k < v.getNumElements(); ++k) terms.emplace_back(v.getIndices()[k], v.getElements()[k]);
  return terms;
}

// min 2x + 5,  x in [3, 10], y in [0, 10]:
//   c0: 2x + 3y + 1 <= 10,  c1: x + y + 1e10 <= 1e25,  c2: 1.5 in [1, 2]
// (no Jacobian element). Solved with the presolve off and bounds finite up
// to 1e30, x̄ = 3.
TEST(LinearRelaxation, AssembledRowsObjectiveRowAndSides) {
  Problem p;
  ZQ_add_vars(p.zq, 2, nullptr);
  int const v[2] = {0, 1};
  double const lo[2] = {3, 0}, up[2] = {10, 10};
  ZQ_set_var_lobnds(p.zq, 2, v, lo);
  ZQ_set_var_upbnds(p.zq, 2, v, up);
  double const c[1] = {2};
  ZQ_add_obj_linear_struct(p.zq, 1, v, c);
  ZQ_add_obj_constant(p.zq, 5.0);
  ZQ_add_cons(p.zq, 3, nullptr);
  int const rows[4] = {0, 0, 1, 1}, cols[4] = {0, 1, 0, 1};
  double const a[4] = {2, 3, 1, 1};
  ZQ_add_con_linear_struct(p.zq, 4, rows, cols, a);
  ZQ_add_con_constant(p.zq, 0, 1.0);
  ZQ_add_con_constant(p.zq, 1, 1e10);
  ZQ_add_con_constant(p.zq, 2, 1.5);
  ZQ_set_con_upbnd(p.zq, 0, 10.0);
  ZQ_set_con_upbnd(p.zq, 1, 1e25);
  ZQ_set_con_lobnd(p.zq, 2, 1.0);
  ZQ_set_con_upbnd(p.zq, 2, 2.0);
  ZQ_set_int_param(p.zq, ZQ_PARAM_PRESOLVE, 0);
  // 1e25 stays a finite bound.
  ZQ_set_double_param(p.zq, ZQ_PARAM_BNDRANGE, 1e30);
  ASSERT_EQ(ZQ_solve(p.zq), 0);
  ASSERT_EQ(p.zq->pre_n, 2);
  ASSERT_NEAR(p.zq->pre_x[0], 3.0, 1e-6);

  ClpSimplex model(false);
  zoquel::zc2clp(p.zq, model);
  // x, y and the objective column t.
  ASSERT_EQ(model.numberColumns(), 3);
  EXPECT_EQ(model.objective()[0], 0.0);
  EXPECT_EQ(model.objective()[1], 0.0);
  EXPECT_EQ(model.objective()[2], 1.0);
  EXPECT_EQ(model.columnLower()[2], -DBL_MAX);
  EXPECT_EQ(model.columnUpper()[2], DBL_MAX);
  EXPECT_EQ(model.columnLower()[0], 3.0);
  // c0, c1 and the objective row; c2 has no element and gives no row.
  ASSERT_EQ(model.numberRows(), 3);
  EXPECT_EQ(row(model, 0), (std::vector<std::pair<int, double>>{{0, 2.0}, {1, 3.0}}));
  EXPECT_EQ(model.rowLower()[0], -DBL_MAX);
  EXPECT_NEAR(model.rowUpper()[0], 9.0, 1e-9);
  // A side of 1e25 is finite and shifted like any other.
  EXPECT_NEAR(model.rowUpper()[1], 1e25 - 1e10, 5e9);
  EXPECT_LT(model.rowUpper()[1], 1e25);
  EXPECT_EQ(model.rowLower()[1], -DBL_MAX);
  // t >= 2x + 5 as 2x + 0y - t <= -5.
  EXPECT_EQ(row(model, 2), (std::vector<std::pair<int, double>>{{0, 2.0}, {2, -1.0}}));
  EXPECT_EQ(model.rowLower()[2], -DBL_MAX);
  EXPECT_NEAR(model.rowUpper()[2], -5.0, 1e-9);
}

// min (x - 1)^2 + y s.t. x + y >= 0.5: a quadratic objective is taken only
// when the problem is declared convex.
TEST(LinearRelaxation, QuadraticObjectiveOnlyWhenDeclaredConvex) {
  for (int convex : {0, 1}) {
    SCOPED_TRACE(convex);
    Problem p;
    ZQ_add_vars(p.zq, 2, nullptr);
    int const v[2] = {0, 1};
    double const lo[2] = {0, 0}, up[2] = {5, 5};
    ZQ_set_var_lobnds(p.zq, 2, v, lo);
    ZQ_set_var_upbnds(p.zq, 2, v, up);
    double const c[2] = {-2, 1};
    ZQ_add_obj_linear_struct(p.zq, 2, v, c);
    ZQ_add_obj_quadratic_term(p.zq, 0, 0, 1.0);
    ZQ_add_obj_constant(p.zq, 1.0);
    ZQ_add_cons(p.zq, 1, nullptr);
    double const a[2] = {1, 1};
    int const r[2] = {0, 0};
    ZQ_add_con_linear_struct(p.zq, 2, r, v, a);
    ZQ_set_con_lobnd(p.zq, 0, 0.5);
    ZQ_set_int_param(p.zq, ZQ_PARAM_PRESOLVE, 0);
    ZQ_set_int_param(p.zq, ZQ_PARAM_CONVEX, convex);
    ASSERT_EQ(ZQ_solve(p.zq), 0);
    ClpSimplex model(false);
    zoquel::zc2clp(p.zq, model);
    int const n = p.zq->pre_n;
    ASSERT_EQ(model.numberColumns(), convex ? n + 1 : n);
    ASSERT_EQ(model.numberRows(), convex ? 2 : 1);
    for (int j = 0; j < n; ++j) EXPECT_EQ(model.objective()[j], 0.0);
    if (convex) {
      // t >= f(x̄) + g(x - x̄), exact at x̄.
      double const* x = p.zq->pre_x;
      double activity = 0.0;
      std::vector<std::pair<int, double>> const terms = row(model, 1);
      for (auto const& [j, value] : terms)
        if (j < n) activity += value * x[j];
      EXPECT_NEAR(activity - p.zq->pre_obj, model.rowUpper()[1], 1e-9);
    }
  }
}

// Columns count the kept variables: with variables 0 and 1 eliminated,
// variable 2 (integer in the host) is column 0.
TEST(LinearRelaxation, IntegerMarksFollowTheKeptVariables) {
  Problem host, sub;
  for (ZQ_context* zq : {host.zq, sub.zq}) ASSERT_EQ(ZQ_add_vars(zq, 4, nullptr), 0);
  ASSERT_EQ(ZQ_set_var_type(host.zq, 2, ZQL_VARTYPE_INTEGER), 0);
  ASSERT_EQ(ZQ_set_var_type(host.zq, 3, ZQL_VARTYPE_CONTINUOUS), 0);
  ASSERT_EQ(ZQ_update(host.zq), 0);
  ASSERT_EQ(ZQ_update(sub.zq), 0);
  std::vector<int> removed = {1, 1, 0, 0};
  int* const saved = sub.zq->var_removed;
  sub.zq->var_removed = removed.data();
  OsiClpSolverInterface solver;
  double const lo[2] = {0, 0}, up[2] = {1, 1}, cost[2] = {0, 0};
  CoinPackedMatrix empty(true, 0, 0);
  empty.setDimensions(0, 2);
  solver.loadProblem(empty, lo, up, cost, nullptr, nullptr);
  zoquel::mark_integer_columns(host.zq, sub.zq, solver);
  sub.zq->var_removed = saved;
  EXPECT_TRUE(solver.isInteger(0));
  EXPECT_FALSE(solver.isInteger(1));
}

TEST(LinearRelaxation, ClpValueConversionKeepsTheInfiniteBounds) {
  EXPECT_EQ(zoquel::double_zq2clp(DBL_MAX), DBL_MAX);
  EXPECT_EQ(zoquel::double_zq2clp(-DBL_MAX), -DBL_MAX);
  EXPECT_EQ(zoquel::double_zq2clp(1e25), 1e25);
}

// The node task's relaxation of an LP: solved by the active set it wraps the
// context's own model (the presolved columns) with its basis; solved by the
// barrier without crossover it is assembled, with no basis.
TEST(LinearRelaxation, LpNodeWrapsItsOwnModelOrIsAssembled) {
  struct Case {
    char const* name;
    int algorithm;
    bool basis;
  };
  for (Case const& c : {Case{"active set", 3, true}, Case{"barrier without crossover", 1, false}}) {
    SCOPED_TRACE(c.name);
    Host host(Host::Kind::Milp);
    Machine m(host.zq, 1);
    mipfix::OfflineTask offline(m);
    auto root = m.create_root(0, 0);
    zoquel::NodeTask task(offline.task, root, -1, nullptr);
    // The host's MILP solved as an LP: x0 + x1 <= 3.5, min -x0 - 2 x1.
    Problem lp;
    ZQ_add_vars(lp.zq, 2, nullptr);
    int const v[2] = {0, 1};
    double const lo[2] = {0, 0}, up[2] = {10, 1};
    ZQ_set_var_lobnds(lp.zq, 2, v, lo);
    ZQ_set_var_upbnds(lp.zq, 2, v, up);
    ZQ_add_cons(lp.zq, 1, nullptr);
    int const r[2] = {0, 0};
    double const a[2] = {1, 1};
    ZQ_add_con_linear_struct(lp.zq, 2, r, v, a);
    ZQ_set_con_upbnd(lp.zq, 0, 3.5);
    double const oc[2] = {-1, -2};
    ZQ_add_obj_linear_struct(lp.zq, 2, v, oc);
    ZQ_set_int_param(lp.zq, ZQ_PARAM_ALGORITHM, c.algorithm);
    if (!c.basis) ZQ_set_int_param(lp.zq, ZQ_PARAM_BAR_MAXCROSSIT, 0);
    ASSERT_EQ(ZQ_solve(lp.zq), 0);
    ASSERT_TRUE(lp.zq->pclass.is_lp);
    zoquel::NodeTask::OsiSolver relaxation = task.build_osi_solver(lp.zq);
    ASSERT_TRUE(relaxation.solver_interface);
    EXPECT_EQ(relaxation.has_basis, c.basis);
    EXPECT_EQ(relaxation.clp_model != nullptr, !c.basis);
    OsiSolverInterface& s = *relaxation.solver_interface;
    if (c.basis) {
      EXPECT_EQ(s.getNumCols(), lp.zq->pre_n);
    } else {
      // The presolved columns and t; x0 and x1 integer in the host.
      ASSERT_EQ(s.getNumCols(), lp.zq->pre_n + 1);
      EXPECT_NEAR(s.getColSolution()[lp.zq->pre_n], lp.zq->pre_obj, 1e-12);
    }
    EXPECT_TRUE(s.isInteger(0));
  }
}

// A sub-problem never solved has no presolved point: its relaxation has no
// column, so it gets no start point, no integer mark and no round.
TEST(LinearRelaxation, UnsolvedSubProblemGivesAnEmptyRelaxation) {
  Host host(Host::Kind::Minlp);
  Machine m(host.zq, 1);
  mipfix::OfflineTask offline(m);
  zoquel::NodeTask task(offline.task, m.create_root(0, 0), -1, nullptr);
  Problem unsolved;
  ZQ_add_vars(unsolved.zq, 3, nullptr);
  ASSERT_EQ(unsolved.zq->pre_x, nullptr);
  zoquel::NodeTask::OsiSolver relaxation = task.build_osi_solver(unsolved.zq);
  ASSERT_TRUE(relaxation.solver_interface);
  EXPECT_EQ(relaxation.solver_interface->getNumCols(), 0);
  EXPECT_FALSE(relaxation.has_basis);
}

}  // namespace
