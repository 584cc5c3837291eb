// Dependent equality rows: found through the factorisation of [A | b] with
// the right-hand sides less their constants and fixed variables, removed
// only when consistent, kept when the previous solve's linear solver has no
// such factorisation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presolve/linear_deps.h"
#include "presolve/presolve.h"
#include "presolve_solve_fixture.h"

using presolve_test::kInf;
using presolve_test::SolveModel;
using presolve_test::Term;

namespace {

struct DepCase {
  const char* what;
  int n;
  std::vector<Term> terms;
  std::vector<double> rhs;
  int removed;               // rows removed
  std::vector<int> mayGo;    // per row: 1 when it belongs to the dependent set
};

// x0, x1 free with (x0 - 1)^2 + (x1 - 1)^2; x2 in [1, 1] where listed.
void depModel(SolveModel& model, const DepCase& c) {
  for (const Term& t : c.terms) model.linear(t.con, t.var, t.coef);
  for (size_t i = 0; i < c.rhs.size(); ++i) model.conBounds(static_cast<int>(i), c.rhs[i], c.rhs[i]);
  if (c.n > 2) model.bounds(2, 1.0, 1.0);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, j, j, 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(model.zq, j, -2.0), 0);
  }
}

const DepCase kCases[] = {
    {"x + y = 1, x - y = 0, 3x + y = 2: the third is a combination", 2,
     {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, -1}, {2, 0, 3}, {2, 1, 1}}, {1, 0, 2}, 1, {1, 1, 1}},
    {"x + y = 1, 2x + 2y = 2, x - y = 0: the second is dependent", 2,
     {{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, 2}, {2, 0, 1}, {2, 1, -1}}, {1, 2, 0}, 1, {1, 1, 0}},
    {"x + y = 1, 2x + 2y = 3: inconsistent, both stay", 2, {{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, 2}}, {1, 3}, 0,
     {0, 0}},
    {"x + y + w = 1 with w fixed at 1, 2x + 2y = 2: inconsistent once w is out", 3,
     {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 2}, {1, 1, 2}}, {1, 2}, 0, {0, 0}},
};

}  // namespace

TEST(PresolveLinearDeps, DependentRowsTable) {
  for (const DepCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const int m = static_cast<int>(c.rhs.size());
    SolveModel model(c.n, m);
    ZQ_context* zq = model.zq;
    model.set("presolveop_redundant", 2);
    depModel(model, c);
    ASSERT_EQ(model.analyze(), 1) << model.out;
    // Which member of a dependent set goes depends on the pivot order.
    int removed = 0;
    for (int i = 0; i < m; ++i) {
      removed += zq->con_removed[i];
      if (!c.mayGo[i]) {
        EXPECT_FALSE(zq->con_removed[i]) << i;
      }
    }
    EXPECT_EQ(removed, c.removed);
  }
}

// A solve: with presolveop_redundant 2 the combination leaves and
// the solve still ends at x = y = 0.5; with 1 no row leaves.
TEST(PresolveLinearDeps, SolveWithAndWithoutTheDetector) {
  for (const int redundant : {2, 1}) {
    SCOPED_TRACE(redundant);
    SolveModel model(2, 3);
    model.set("presolveop_redundant", redundant);
    depModel(model, kCases[0]);
    EXPECT_EQ(ZQ_solve(model.zq), 0);
    EXPECT_TRUE(model.printed(redundant == 2 ? "Zoquel presolve eliminated 0 variables and 1 constraint."
                                             : "Zoquel presolve eliminated 0 variables and 0 constraints."))
        << model.out;
    SolveModel solve(2, 3);
    solve.set("presolveop_redundant", redundant);
    solve.set("algorithm", 0);
    depModel(solve, kCases[0]);
    ASSERT_EQ(ZQ_solve(solve.zq), 0) << solve.out;
    double x[2] = {}, f = 0.0;
    ASSERT_EQ(ZQ_get_var_primal_values_all(solve.zq, x), 0);
    ASSERT_EQ(ZQ_get_obj_value(solve.zq, &f), 0);
    EXPECT_NEAR(x[0], 0.5, 1e-6);
    EXPECT_NEAR(x[1], 0.5, 1e-6);
    EXPECT_NEAR(f + 2.0, 0.5, 1e-6);  // the objective leaves out the constant 2
  }
  // The inconsistent pair hidden by the fixed variable stays, and the
  // solve does not report success.
  SolveModel model(3, 2);
  model.set("presolveop_redundant", 2);
  model.set("algorithm", 0);
  depModel(model, kCases[3]);
  EXPECT_NE(ZQ_solve(model.zq), 0);
  EXPECT_FALSE(model.printed("and 1 constraint.")) << model.out;
}

TEST(PresolveLinearDeps, EmptyEntryPoints) {
  EXPECT_EQ(detectLinearDependenciesViaSparseQR(), 0);
  EXPECT_EQ(detectLinearDependenciesViaSparseQR_MKL(), 0);
}
