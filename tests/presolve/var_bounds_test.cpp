// Variable-bound strengthening: which bounds rows give, the margins and
// limits that keep a bound, infeasibility, the recorded moves and their
// postsolve.
#include <gtest/gtest.h>

#include <vector>

#include "presolve/op_stack.h"
#include "presolve/postsolve.h"
#include "presolve/presolve.h"
#include "presolve/var_bounds.h"
#include "presolve_solve_fixture.h"

using presolve_test::expectInOrder;
using presolve_test::kInf;
using presolve_test::PresolveError;
using presolve_test::SolveModel;

namespace {

// x0 and x1 (quadratic costs, so that no other reduction takes them) in one
// row a0 x0 + a1 x1 within [cLo, cUp]; the tight bounds are checked.
struct Case {
  const char* what;
  double a0, a1, cLo, cUp;
  double lo0, up0, lo1, up1;
  bool integer0;
  double tightLo0, tightUp0, tightUp1;
  int moves;
};

}  // namespace

TEST(PresolveVarBounds, BoundsFromARow) {
  const Case cases[] = {
      {"x + y <= 4 lowers both", 1, 1, -kInf, 4, 0, 10, 0, 10, false, 0, 4, 4, 2},
      {"an improvement below the margin is not taken", 1, 1, -kInf, 4, 0, 4.0005, 0, 10, false, 0, 4.0005, 4, 1},
      {"a bound above the largest value is not taken", 1, 1, -kInf, 2e8, 0, 3e8, 0, 1, false, 0, 3e8, 1, 0},
      {"a tiny coefficient gives nothing", 5e-7, 1, -kInf, 4, 0, 10, 0, 10, false, 0, 10, 4, 1},
      {"an integer is rounded", 2, 1, -kInf, 7, 0, 10, 0, 10, true, 0, 3, 7, 2},
      {"the lower side with a negative coefficient", 1, -1, 2, kInf, 0, 10, 0, 10, false, 2, 10, 8, 2},
      {"two infinite bounds give nothing", 1, 1, -kInf, 4, -kInf, 10, -kInf, 10, false, -kInf, 10, 10, 0},
      {"one infinite bound bounds only its variable", 1, 1, -kInf, 4, -kInf, 10, 0, 10, false, -kInf, 4, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SolveModel model(2, 1);
    ZQ_context* zq = model.zq;
    // Integer models strengthen only inside the passes.
    model.set("presolveop_tighten", c.integer0 ? 4 : 1);
    model.set("presolveop_varbnd_drop_redundant", 0);
    model.bounds(0, c.lo0, c.up0);
    model.bounds(1, c.lo1, c.up1);
    if (c.integer0) {
      ASSERT_EQ(ZQ_set_var_type(zq, 0, 1), 0);
    }
    model.linear(0, 0, c.a0);
    model.linear(0, 1, c.a1);
    model.conBounds(0, c.cLo, c.cUp);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 0, 0, 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 1, 1, 1.0), 0);
    ASSERT_EQ(model.analyze(), 1);
    // Integer variables take the move in their presolve bounds.
    const double* up0 = c.integer0 ? zq->app_xUpPresolve : zq->app_xUpTight;
    EXPECT_EQ(zq->app_xLoTight[0], c.tightLo0);
    EXPECT_EQ(up0[0], c.tightUp0);
    EXPECT_EQ(zq->app_xUpTight[1], c.tightUp1);
    const ZqPresolve* rec = zq->presolve;
    ASSERT_EQ(rec->num_var_bound_strengthenings, c.moves);
    // Consecutive moves from one row share its stored row.
    if (c.moves == 2) {
      EXPECT_EQ(rec->varBndStrengthening[0].storagePos, rec->varBndStrengthening[1].storagePos);
    }
  }
}

// x in [0, 10], x + y >= 12, y <= 1: x >= 11 crosses x <= 10 (below
// level 2, so that the forcing rows do not see the row first).
TEST(PresolveVarBounds, CrossingBoundsAreInfeasible) {
  SolveModel model(2, 1);
  ZQ_context* zq = model.zq;
  model.set("presolveop_tighten", 1);
  model.set("presolve_level", 1);
  model.bounds(0, 0.0, 10.0);
  model.bounds(1, 0.0, 1.0);
  model.linear(0, 0, 1.0);
  model.linear(0, 1, 1.0);
  model.conBounds(0, 12.0, kInf);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 1, 1, 1.0), 0);
  EXPECT_EQ(model.analyze(), ZQ_RC_INFEAS_VAR_BOUNDS);
  expectInOrder(model.out, {"ERROR: Infeasible variable bound deduced from presolve.\n", "       Variable: x[0]\n",
                            "       deduced upper bound =     1.00000000000000e+01 is less than\n",
                            "       deduced lower bound =     1.10000000000000e+01\n"});
  const PresolveError e = model.error();
  EXPECT_EQ(e.component, 1);
  EXPECT_EQ(e.index, 0);
  EXPECT_EQ(e.code, ZQ_RC_INFEAS_VAR_BOUNDS);
  EXPECT_DOUBLE_EQ(e.violation, 1.0);
}

// A variable of a complementarity pair keeps its bound at 0, neither
// raised nor dropped: x0 + x2 >= 3 with x2 in [0, 1] would raise x0 to 2.
TEST(PresolveVarBounds, PairedVariableKeepsItsZeroBound) {
  SolveModel model(3, 1);
  ZQ_context* zq = model.zq;
  model.set("presolveop_tighten", 1);
  model.set("presolveop_varbnd_drop_redundant", 2);
  model.bounds(0, 0.0, kInf);
  model.bounds(1, 0.0, kInf);
  model.bounds(2, 0.0, 1.0);
  model.pair(0, 1);
  model.linear(0, 0, 1.0);
  model.linear(0, 2, 1.0);
  model.conBounds(0, 3.0, kInf);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, j, j, 1.0), 0);
  ASSERT_EQ(model.analyze(), 1);
  EXPECT_EQ(zq->app_xLoPresolve[0], 0.0);
  EXPECT_EQ(zq->app_xLoTight[0], 0.0);
}

namespace {

// 2 x0 + 3 x1 + x2 <= 4 with x in [0, 10]: every upper bound moves.
struct ThreeMoves : SolveModel {
  ThreeMoves() : SolveModel(3, 1) {
    set("presolveop_tighten", 1);
    set("presolveop_varbnd_drop_redundant", 0);
    const double a[] = {2.0, 3.0, 1.0};
    for (int j = 0; j < 3; ++j) {
      bounds(j, 0.0, 10.0);
      linear(0, j, a[j]);
      EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, j, j, 1.0), 0);
    }
    conBounds(0, -kInf, 4.0);
  }
};

}  // namespace

// Postsolve of x0's lowered upper bound (coefficient 2) when minimising:
// bound multiplier 4 moves 2 to the row and takes 6 and 2 from the others'
// bound multipliers; -4 changes nothing; maximising mirrors the signs.
TEST(PresolveVarBounds, PostsolveHandsTheMultiplierToTheRow) {
  struct Run {
    int goal;
    double nu;
    double row, own, other1, other2;
  } runs[] = {{0, 4.0, 2.0, 0.0, -6.0, -2.0}, {0, -4.0, 0.0, -4.0, 0.0, 0.0}, {1, -4.0, -2.0, 0.0, 6.0, 2.0}};
  for (const Run& r : runs) {
    SCOPED_TRACE(r.nu);
    ThreeMoves model;
    ZQ_context* zq = model.zq;
    ASSERT_EQ(model.analyze(), 1);
    const ZqPresolve* rec = zq->presolve;
    ASSERT_EQ(rec->num_var_bound_strengthenings, 3);
    const PSVStrengthenVarBnd& e = rec->varBndStrengthening[0];
    EXPECT_EQ(e.var, 0);
    EXPECT_EQ(e.direction, 1);
    EXPECT_EQ(e.coef, 2.0);
    EXPECT_EQ(e.bound, 2.0);
    EXPECT_EQ(rec->varBndStrengthening[2].storagePos, e.storagePos);
    zq->obj_goal = r.goal;
    double lambda[4] = {0.0, r.nu, 0.0, 0.0};
    postProcessStrengthenVarBnd(zq, zq->presolve, &e, nullptr, lambda);
    EXPECT_DOUBLE_EQ(lambda[0], r.row);
    EXPECT_DOUBLE_EQ(lambda[1], r.own);
    EXPECT_DOUBLE_EQ(lambda[2], r.other1);
    EXPECT_DOUBLE_EQ(lambda[3], r.other2);
  }
}

// The array grows by half, keeps its entries and the stack follows them.
TEST(PresolveVarBounds, RecordGrows) {
  ThreeMoves model;
  ZQ_context* zq = model.zq;
  ASSERT_EQ(model.analyze(), 1);
  ZqPresolve* rec = zq->presolve;
  ASSERT_EQ(rec->varBndCapacity, 6);
  ASSERT_EQ(model.guarded([&] { PSVStrengthenVarBndResize(zq, rec); }), 0);
  EXPECT_EQ(rec->varBndCapacity, 9);
  ASSERT_EQ(rec->num_var_bound_strengthenings, 3);
  EXPECT_EQ(rec->varBndStrengthening[1].var, 1);
  int seen = 0;
  for (int q = 0; q <= rec->opStack->top; ++q) {
    const ZqOpItem* item = rec->opStack->items[q];
    if (item->type != PSV_STRENGTHEN_VARBND) continue;
    EXPECT_EQ(item->data, &rec->varBndStrengthening[item->type_index]);
    ++seen;
  }
  EXPECT_EQ(seen, 3);
}
