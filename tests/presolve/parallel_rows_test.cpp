// Parallel rows: duplicates that go, implied equalities that are formed,
// contradictions between parallel rows, and the postsolve of an implied
// equality.
#include <gtest/gtest.h>

#include <vector>

#include "presolve/elementary.h"
#include "presolve/implied_eqs.h"
#include "presolve/op_stack.h"
#include "presolve/presolve.h"
#include "presolve_solve_fixture.h"

using presolve_test::expectInOrder;
using presolve_test::kInf;
using presolve_test::PresolveError;
using presolve_test::SolveModel;

namespace {

struct Row {
  std::vector<double> coef;  // over x, y, z
  double lo, up;
};

// x, y in [0, 10] and z in [0, 10] carry quadratic costs (so no singleton
// or forcing reduction acts on them); the rows are given.
struct RowsModel : SolveModel {
  explicit RowsModel(const std::vector<Row>& rows) : SolveModel(3, static_cast<int>(rows.size())) {
    set("presolve_dbg", 2);
    for (int j = 0; j < 3; ++j) {
      bounds(j, 0.0, 10.0);
      EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, j, j, 1.0), 0);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      for (int j = 0; j < 3; ++j) {
        if (rows[i].coef[j] != 0.0) linear(static_cast<int>(i), j, rows[i].coef[j]);
      }
      conBounds(static_cast<int>(i), rows[i].lo, rows[i].up);
    }
  }
};

}  // namespace

TEST(PresolveParallelRows, DuplicateTable) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::vector<int> removed;
  } cases[] = {
      {"equal equalities", {{{1, 1, 0}, 1, 1}, {{2, 2, 0}, 2, 2}}, {1, 0}},
      {"different right-hand sides", {{{1, 1, 0}, 1, 1}, {{2, 2, 0}, 3, 3}}, {0, 0}},
      {"the tighter inequality stays", {{{1, 1, 0}, -kInf, 4}, {{2, 2, 0}, -kInf, 6}}, {1, 0}},
      {"same side, opposite orientation", {{{1, 1, 0}, -kInf, 4}, {{-1, -1, 0}, -3, kInf}}, {1, 0}},
      {"a variable in one row only", {{{1, 2, 0}, -kInf, 4}, {{1, 2, 1}, -kInf, 4}}, {0, 0}},
      {"ratio off by 1e-9", {{{1, 1, 0}, -kInf, 4}, {{1, 1 + 1e-9, 0}, -kInf, 4}}, {0, 0}},
      {"three equalities, the last stays", {{{1, 1, 0}, 1, 1}, {{3, 3, 0}, 3, 3}, {{2, 2, 0}, 2, 2}}, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowsModel model(c.rows);
    ZQ_context* zq = model.zq;
    ASSERT_EQ(model.analyze(), 1);
    int count = 0;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(zq->con_removed[i], c.removed[i]) << i;
      count += c.removed[i];
    }
    EXPECT_EQ(zq->presolve->num_duplicate_cons, count);
    if (count > 0) {
      EXPECT_TRUE(model.printed("      ->Removing duplicate constraint c0\n"));
    }
  }
}

// A variable fixed earlier goes into the shifted bounds: x + y + z <= 5 with
// z fixed at 1 duplicates 2x + 2y <= 8 (both say x + y <= 4), and the first
// one stays on the tie.
TEST(PresolveParallelRows, FixedVariablesShiftTheBounds) {
  RowsModel model({{{1, 1, 1}, -kInf, 5}, {{2, 2, 0}, -kInf, 8}});
  ZQ_context* zq = model.zq;
  model.bounds(2, 1.0, 1.0);
  ASSERT_EQ(model.analyze(), 1);
  EXPECT_EQ(zq->var_removed[2], 1);
  EXPECT_EQ(zq->con_removed[0], 0);
  EXPECT_EQ(zq->con_removed[1], 1);
}

TEST(PresolveParallelRows, ImpliedEqualityTable) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    bool paired;
    int sameSign;
  } cases[] = {
      {"opposite bounds", {{{1, 1, 0}, 2, kInf}, {{1, 1, 0}, -kInf, 2}}, true, 1},
      {"scaled", {{{1, 1, 0}, 2, kInf}, {{2, 2, 0}, -kInf, 4}}, true, 1},
      {"opposite orientation", {{{1, 1, 0}, 2, kInf}, {{-1, -1, 0}, -2, kInf}}, true, 0},
      {"bounds 1e-9 apart", {{{1, 1, 0}, 2, kInf}, {{1, 1, 0}, -kInf, 2 + 1e-9}}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowsModel model(c.rows);
    ZQ_context* zq = model.zq;
    ASSERT_EQ(model.analyze(), 1);
    EXPECT_EQ(zq->con_removed[0], c.paired ? 1 : 0);
    EXPECT_EQ(zq->con_removed[1], 0);
    const ZqPresolve* rec = zq->presolve;
    ASSERT_EQ(rec->num_implied_eqs, c.paired ? 1 : 0);
    if (!c.paired) continue;
    EXPECT_TRUE(model.printed("    ->Grouping implied equality: drop c0, set c1 as equality\n"));
    EXPECT_EQ(zq->con_remove_reason[0], kConRemovedImpliedEqDropped);
    EXPECT_EQ(zq->con_remove_reason[1], kConRemovedImpliedEqKept);
    EXPECT_EQ(zq->daCLoBnd[1], zq->daCUpBnd[1]);
    const PSVImpliedEq& e = rec->impliedEqs[0];
    EXPECT_EQ(e.droppedCon, 0);
    EXPECT_EQ(e.keptCon, 1);
    EXPECT_EQ(e.droppedKind, 1);
    EXPECT_EQ(e.sameSign, c.sameSign);
    EXPECT_TRUE(presolve_test::stackHas(rec, PSV_IMPLIED_EQ));
  }
}

// x, y in [0, 10], c0: x + y >= 3, c1: x + y <= 2.
TEST(PresolveParallelRows, ContradictionIsInfeasible) {
  SolveModel model(2, 2);
  ZQ_context* zq = model.zq;
  for (int j = 0; j < 2; ++j) {
    model.bounds(j, 0.0, 10.0);
    model.linear(0, j, 1.0);
    model.linear(1, j, 1.0);
  }
  EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(zq, 1, 2.0), 0);
  model.conBounds(0, 3.0, kInf);
  model.conBounds(1, -kInf, 2.0);
  EXPECT_EQ(ZQ_solve(zq), ZQ_RC_INFEAS_CON_BOUNDS);
  expectInOrder(model.out, {"ERROR: Inconsistent constraint bounds deduced from presolve.\n",
                            "EXIT: Problem determined to be infeasible with respect to constraint bounds."});
  const PresolveError e = model.error();
  EXPECT_EQ(e.component, 3);
  EXPECT_EQ(e.index, 1);
  EXPECT_EQ(e.code, ZQ_RC_INFEAS_CON_BOUNDS);
}

// x, y in [0, 10], c0: x + y >= 2, c1: x + y <= 2, min x + 2y: the
// dropped c0 gets the multiplier, c1 none.
TEST(PresolveParallelRows, ImpliedEqualityMultipliersAfterASolve) {
  const presolve_test::KktCase c{"implied equality",
                                 {0.0, 0.0},
                                 {10.0, 10.0},
                                 {1.0, 2.0},
                                 {0.0, 0.0},
                                 {{0, 0, 1.0}, {0, 1, 1.0}, {1, 0, 1.0}, {1, 1, 1.0}},
                                 {2.0, -kInf},
                                 {kInf, 2.0},
                                 {2.0, 0.0}};
  std::vector<double> lambda;
  presolve_test::expectHostKkt(c, &lambda);
  ASSERT_EQ(lambda.size(), 4u);
  EXPECT_NEAR(lambda[0], -1.0, 1e-6);
  EXPECT_NEAR(lambda[1], 0.0, 1e-6);
}

// The kept row's multiplier goes to the dropped row when its sign belongs
// to the dropped side.
TEST(PresolveParallelRows, ImpliedEqualityPostsolve) {
  struct Case {
    int goal, keptKind, sameSign;
    double kept;
    double droppedAfter, keptAfter;
  } cases[] = {
      {0, 2, 1, -3.0, -3.0, 0.0}, {0, 2, 1, 3.0, 0.0, 3.0},  {0, 2, 0, -3.0, 3.0, 0.0},
      {0, 1, 1, 2.0, 2.0, 0.0},   {0, 1, 1, -2.0, 0.0, -2.0}, {1, 1, 1, -2.0, -2.0, 0.0},
      {1, 2, 1, 2.0, 2.0, 0.0},   {0, 2, 1, 0.0, 0.0, 0.0},
  };
  SolveModel model(1, 2);
  ZQ_context* zq = model.zq;
  for (const Case& c : cases) {
    zq->obj_goal = c.goal;
    const PSVImpliedEq item{0, 1, 3 - c.keptKind, c.keptKind, c.sameSign};
    double lambda[2] = {9.0, c.kept};
    postProcessImpliedEqs(zq, &item, nullptr, lambda);
    EXPECT_EQ(lambda[0], c.droppedAfter) << c.goal << " " << c.keptKind << " " << c.kept;
    EXPECT_EQ(lambda[1], c.keptAfter);
  }
}

// Duplicate rows first, then bound strengthening on the row that stays:
// x, y in [0, 10], c0: x + y <= 4, c1: 2x + 2y <= 6, min -x - y.
TEST(PresolveParallelRows, DuplicateReport) {
  SolveModel model(2, 2);
  ZQ_context* zq = model.zq;
  model.set("presolve_dbg", 2);
  for (int j = 0; j < 2; ++j) {
    model.bounds(j, 0.0, 10.0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, j, -1.0), 0);
    model.linear(0, j, 1.0);
    model.linear(1, j, 2.0);
  }
  model.conBounds(0, -kInf, 4.0);
  model.conBounds(1, -kInf, 6.0);
  EXPECT_EQ(ZQ_solve(zq), 0);
  expectInOrder(model.out, {"      ->Removing duplicate constraint c0\n", "Presolve Summary:\n",
                            "  Var bound strengthening: 2 (", "(Redundant: 2 / Tightened: 2)\n",
                            "  Implied comp:            0 (0.00s)\n",  // never ran: no time
                            "  Duplicate constraints:   1 (",
                            "Zoquel presolve eliminated 0 variables and 1 constraint."});
  // Both bounds came down to 3 from the kept row.
  EXPECT_EQ(zq->app_xUpTight[0], 3.0);
  EXPECT_EQ(zq->app_xUpTight[1], 3.0);
}

// Solves: the duplicate model ends at f = -3; x + y >= 2 with x + y <= 2,
// min x + 2y, at (2, 0).
TEST(PresolveParallelRows, SolvesAfterTheReductions) {
  struct Case {
    double cost0, cost1, lo0, up0, lo1, up1, coef1;
    double f, x0, x1;  // x0 < 0: the point is not unique
  } cases[] = {
      {-1.0, -1.0, -kInf, 4.0, -kInf, 6.0, 2.0, -3.0, -1.0, -1.0},
      {1.0, 2.0, 2.0, kInf, -kInf, 2.0, 1.0, 2.0, 2.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    SolveModel model(2, 2);
    ZQ_context* zq = model.zq;
    model.set("algorithm", 0);
    for (int j = 0; j < 2; ++j) {
      model.bounds(j, 0.0, 10.0);
      model.linear(0, j, 1.0);
      model.linear(1, j, c.coef1);
    }
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, c.cost0), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 1, c.cost1), 0);
    model.conBounds(0, c.lo0, c.up0);
    model.conBounds(1, c.lo1, c.up1);
    const int rc = ZQ_solve(zq);
    ASSERT_EQ(rc, 0);
    double f = 0.0, x[2];
    ASSERT_EQ(ZQ_get_obj_value(zq, &f), 0);
    ASSERT_EQ(ZQ_get_var_primal_values_all(zq, x), 0);
    EXPECT_NEAR(f, c.f, 1e-5);
    if (c.x0 >= 0.0) {
      EXPECT_NEAR(x[0], c.x0, 1e-5);
      EXPECT_NEAR(x[1], c.x1, 1e-5);
    }
  }
}
