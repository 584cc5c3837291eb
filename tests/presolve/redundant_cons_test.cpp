// The redundant-constraint detector, run on a fresh record of a model the
// presolve left whole: the normalised comparison, the bound ratios and the
// LPs, which rows go, which one-sided findings leave a row in place, and the
// host's random sequence left alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "presolve/presolve.h"
#include "presolve/redundant_cons.h"
#include "presolve_solve_fixture.h"

using presolve_test::kInf;
using presolve_test::SolveModel;
using presolve_test::Term;

TEST(PresolveRedundantCons, DetectorTable) {
  struct Case {
    const char* what;
    int level;  // presolveop_redundant
    std::vector<Term> terms;
    double lo0, up0, lo1, up1;
    double up1Var;           // upper bound of x1 (x0, x1 >= 0)
    std::vector<int> removed;
    int found;
  } cases[] = {
      {"a multiple with a looser bound", 1, {{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, 2}}, -kInf, 4, -kInf, 10, kInf,
       {0, 1}, 1},
      {"the wider of two ranges", 1, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}}, 1, 4, 2, 3, kInf, {1, 0}, 1},
      {"a negative multiple through the ratio", 1, {{0, 0, 1}, {0, 1, 1}, {1, 0, -1}, {1, 1, -1}}, -kInf, 4, -3,
       100, kInf, {1, 0}, 1},
      {"one side of a range stays", 1, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}}, 1, 4, -kInf, 3, kInf, {0, 0}, 1},
      {"an LP proves the second row", 2, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 2}}, -kInf, 4, -kInf, 20, 5.0,
       {0, 1}, 1},
      {"without the LPs it stays", 1, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 2}}, -kInf, 4, -kInf, 20, 5.0, {0, 0},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SolveModel model(2, 2);
    ZQ_context* zq = model.zq;
    model.set("presolve_level", 1);
    model.set("presolveop_redundant", c.level);
    model.set("presolveop_tighten", 0);
    model.bounds(0, 0.0, kInf);
    model.bounds(1, 0.0, c.up1Var);
    for (const Term& t : c.terms) model.linear(t.con, t.var, t.coef);
    model.conBounds(0, c.lo0, c.up0);
    model.conBounds(1, c.lo1, c.up1);
    ASSERT_EQ(model.analyze(), 1);
    ASSERT_FALSE(zq->con_removed[0] || zq->con_removed[1]) << model.out;
    int found = -1;
    ASSERT_EQ(model.guarded([&] {
      PresolveDestruct(zq, &zq->presolve);
      ZqPresolve* rec = PresolveConstruct(zq);
      srand(7);
      const int before = rand();
      srand(7);
      found = presolveRemoveRedundantConstraints(zq, rec);
      EXPECT_EQ(rand(), before);  // the host's sequence is untouched
    }), 0);
    EXPECT_EQ(found, c.found);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(zq->con_removed[i], c.removed[i]) << i;
      if (c.removed[i]) {
        EXPECT_EQ(zq->con_remove_reason[i], 9);
        EXPECT_TRUE(model.printed("Zoquel presolve detected redundant constraint c[" + std::to_string(i) + "].\n"));
      }
    }
  }
}

// In a solve the record exists with a positive option and stays empty.
TEST(PresolveRedundantCons, RecordInASolve) {
  for (const int level : {0, 1}) {
    SolveModel model(2, 1);
    model.set("presolveop_redundant", level);
    model.linear(0, 0, 1.0);
    model.linear(0, 1, 1.0);
    model.conBounds(0, 1.0, kInf);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, 0, 0, 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, 1, 1, 1.0), 0);
    ASSERT_EQ(model.analyze(), 1);
    EXPECT_EQ(model.zq->presolve->redundantCons != nullptr, level > 0);
    EXPECT_EQ(model.zq->presolve->num_redundant_cons, 0);
  }
}
