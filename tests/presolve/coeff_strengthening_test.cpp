// Coefficient strengthening: the big-M rows of binaries that switch their
// variables off, the general strengthening of integer coefficients in
// one-sided rows, and the record that keeps each change.
#include <gtest/gtest.h>

#include <vector>

#include "presolve/coeff_strengthening.h"
#include "presolve/presolve.h"
#include "presolve/sparse_storage.h"
#include "presolve_solve_fixture.h"

using presolve_test::kInf;
using presolve_test::SolveModel;
using presolve_test::Term;

namespace {

// x0, x1 >= 0, x2 binary; c0: x0 - 10 x2 <= 0, c1: x1 - 5 x2 <= 0, c2 the
// big-M row with its terms and upper bound; x0 squared in c2 unless linear.
struct BigMCase {
  const char* what;
  bool quadratic;
  double constant;             // of c2
  std::vector<Term> c2;        // linear terms of c2
  double up2;
  int changes;
  double newCoef;              // of x2 in c2 when changed
};

void bigMModel(SolveModel& model, const BigMCase& c) {
  ZQ_context* zq = model.zq;
  model.bounds(0, 0.0, kInf);
  model.bounds(1, 0.0, kInf);
  model.bounds(2, 0.0, 1.0);
  EXPECT_EQ(ZQ_set_var_type(zq, 2, 2), 0);
  model.linear(0, 0, 1.0);
  model.linear(0, 2, -10.0);
  model.linear(1, 1, 1.0);
  model.linear(1, 2, -5.0);
  model.conBounds(0, -kInf, 0.0);
  model.conBounds(1, -kInf, 0.0);
  for (const Term& t : c.c2) model.linear(2, t.var, t.coef);
  if (c.quadratic) {
    EXPECT_EQ(ZQ_add_con_quadratic_term(zq, 2, 0, 0, 1.0), 0);
  }
  if (c.constant != 0.0) {
    EXPECT_EQ(ZQ_add_con_constant(zq, 2, c.constant), 0);
  }
  model.conBounds(2, -kInf, c.up2);
  EXPECT_EQ(ZQ_add_obj_linear_term(zq, 2, 1.0), 0);
}

}  // namespace

TEST(PresolveCoeffStrengthening, BigMTable) {
  const BigMCase cases[] = {
      {"x0^2 + x1 + 100 x2 <= 100", true, 0.0, {{2, 1, 1}, {2, 2, 100}}, 100.0, 1, 0.0},
      {"a constant term keeps the row", false, 3.0, {{2, 0, 1}, {2, 1, 1}, {2, 2, 100}}, 100.0, 0, 0.0},
      {"M unlike the bound", false, 0.0, {{2, 0, 1}, {2, 2, 50}}, 100.0, 0, 0.0},
  };
  for (const BigMCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const int tighten : {0, 2}) {
      SCOPED_TRACE(tighten);
      SolveModel model(3, 3);
      ZQ_context* zq = model.zq;
      model.set("presolveop_bigm", 1);
      model.set("presolveop_tighten", tighten);
      bigMModel(model, c);
      ASSERT_EQ(model.analyze(), 1) << model.out;
      const ZqPresolve* rec = zq->presolve;
      const int expected = tighten == 0 ? c.changes : 0;
      ASSERT_EQ(rec->num_var_coef_strengthenings, expected);
      if (expected == 0) continue;
      const PSVstrengthenVarCoeff& e = rec->coeffStrengthening[0];
      EXPECT_EQ(e.con, 2);
      EXPECT_EQ(e.var, 2);
      EXPECT_EQ(e.coefChange, 100.0);
      EXPECT_EQ(e.upShift, 0.0);
      EXPECT_EQ(e.loShift, 0.0);
      EXPECT_EQ(zq->daCUpBnd[2], c.newCoef);
    }
  }
}

// The general strengthening on a fresh record: x0 binary, x1 in [0, 1];
// c0: 5 x0 + x1 <= 4 becomes 2 x0 + x1 <= 1 and its negation c1:
// -5 x0 - x1 >= -4 becomes -2 x0 - x1 >= -1; the changes go into the
// record only. c2, an equality, is left alone.
TEST(PresolveCoeffStrengthening, GeneralStrengthening) {
  SolveModel model(2, 3);
  ZQ_context* zq = model.zq;
  model.set("presolve_level", 1);
  model.set("presolveop_tighten", 2);
  model.bounds(0, 0.0, 1.0);
  model.bounds(1, 0.0, 1.0);
  EXPECT_EQ(ZQ_set_var_type(zq, 0, 2), 0);
  const std::vector<Term> terms = {{0, 0, 5}, {0, 1, 1}, {1, 0, -5}, {1, 1, -1}, {2, 0, 5}, {2, 1, 1}};
  for (const Term& t : terms) model.linear(t.con, t.var, t.coef);
  model.conBounds(0, -kInf, 4.0);
  model.conBounds(1, -4.0, kInf);
  model.conBounds(2, 4.0, 4.0);
  ASSERT_EQ(model.analyze(), 1);
  ASSERT_EQ(zq->app_n - zq->pre_n, 0) << model.out;
  int added = -1;
  ASSERT_EQ(model.guarded([&] {
    PresolveDestruct(zq, &zq->presolve);
    ZqPresolve* rec = PresolveConstruct(zq);
    added = presolveStrengthenVarCoeff(zq, rec);
    ASSERT_EQ(added, 2);
    const PSVstrengthenVarCoeff& up = rec->coeffStrengthening[0];
    EXPECT_EQ(up.con, 0);
    EXPECT_EQ(up.var, 0);
    EXPECT_EQ(up.coefChange, 3.0);
    EXPECT_EQ(up.upShift, 3.0);
    EXPECT_EQ(up.loShift, 0.0);
    EXPECT_EQ(rec->rowStore->values[up.rowPos], 5.0);  // the store is left as it was
    const PSVstrengthenVarCoeff& lo = rec->coeffStrengthening[1];
    EXPECT_EQ(lo.con, 1);
    EXPECT_EQ(lo.coefChange, -3.0);
    EXPECT_EQ(lo.upShift, 0.0);
    EXPECT_EQ(lo.loShift, -3.0);
    EXPECT_EQ(zq->daCUpBnd[0], 4.0);
  }), 0);
}

// Without the options that need it the record is absent.
TEST(PresolveCoeffStrengthening, RecordOnlyWhenAsked) {
  SolveModel model(2, 1);
  model.set("presolveop_tighten", 0);
  model.set("presolveop_bigm", 0);
  model.linear(0, 0, 1.0);
  model.linear(0, 1, 1.0);
  model.conBounds(0, 1.0, kInf);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, 1, 1, 1.0), 0);
  ASSERT_EQ(model.analyze(), 1);
  EXPECT_EQ(model.zq->presolve->coeffStrengthening, nullptr);
  EXPECT_EQ(model.zq->presolve->num_var_coef_strengthenings, 0);
}
