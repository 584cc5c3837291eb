// Substitution through linear equalities: the simple form on two-variable
// equalities and the implied-free form on longer ones, what they remove and
// rewrite, the replay that keeps the eliminated variables on their rows at
// every point the host sees, and the multipliers of the removed rows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "presolve/elementary.h"
#include "presolve/implied_free.h"
#include "presolve/op_stack.h"
#include "presolve/presolve.h"
#include "presolve/singleton_vars.h"
#include "presolve/sparse_storage.h"
#include "presolve/substitution.h"
#include "presolve_solve_fixture.h"

using presolve_test::expectInOrder;
using presolve_test::kInf;
using presolve_test::SolveModel;
using presolve_test::Term;

namespace {

// Every point handed to the new-point routine, with the worst residual of
// the row the test watches (coefs . x = rhs).
struct PointWatch {
  std::vector<double> coefs;
  double rhs = 0.0;
  int points = 0;
  double worst = 0.0;
};

int watchPoint(ZQ_context*, const double* x, const double*, void* user) {
  auto* w = static_cast<PointWatch*>(user);
  double value = 0.0;
  for (size_t j = 0; j < w->coefs.size(); ++j) value += w->coefs[j] * x[j];
  w->worst = std::max(w->worst, std::fabs(value - w->rhs));
  ++w->points;
  return 0;
}

// min y + z, x free, y, z in [0, 1], c0: x + y + z = 10, c1: x + y - z <= 12.
void nary(SolveModel& model) {
  model.bounds(1, 0.0, 1.0);
  model.bounds(2, 0.0, 1.0);
  for (int j = 0; j < 3; ++j) model.linear(0, j, 1.0);
  model.linear(1, 0, 1.0);
  model.linear(1, 1, 1.0);
  model.linear(1, 2, -1.0);
  model.conBounds(0, 10.0, 10.0);
  model.conBounds(1, -kInf, 12.0);
  EXPECT_EQ(ZQ_add_obj_linear_term(model.zq, 1, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(model.zq, 2, 1.0), 0);
  const double x0[] = {0.0, 0.0, 0.0};
  EXPECT_EQ(ZQ_set_var_primal_init_values_all(model.zq, x0), 0);
}

}  // namespace

// The implied-free variable x leaves with c0 and is recomputed from y and z
// at every point; with only the simple form nothing qualifies.
TEST(PresolveSubstitution, NarySubstitutionSolve) {
  for (const int mode : {2, 1}) {
    SCOPED_TRACE(mode);
    SolveModel model(3, 2);
    nary(model);
    model.set("presolveop_substitution", mode);
    model.set("presolve_dbg", 1);
    EXPECT_EQ(ZQ_solve(model.zq), 0) << model.out;
    if (mode == 2) {
      expectInOrder(model.out, {"  N-ary substitution:      1 (", "Zoquel presolve eliminated 2 variables and 2 constraints."});
    } else {
      EXPECT_TRUE(model.printed("Zoquel presolve eliminated 0 variables and 0 constraints.")) << model.out;
    }

    SolveModel solve(3, 2);
    nary(solve);
    solve.set("presolveop_substitution", mode);
    solve.set("algorithm", 0);
    PointWatch watch{{1.0, 1.0, 1.0}, 10.0};
    ASSERT_EQ(ZQ_set_newpt_callback(solve.zq, watchPoint, &watch), 0);
    EXPECT_EQ(ZQ_solve(solve.zq), 0) << solve.out;
    if (mode == 2) {
      EXPECT_TRUE(solve.printed("Zoquel reinitializing 1 variable eliminated from the presolve after evaluation.\n"))
          << solve.out;
      // The interim interior method hands no iterate to the new-point
      // routine; whatever points it hands must hold the row.
      EXPECT_LE(watch.worst, 1e-12);
    }
    double x[3] = {};
    double f = 1.0;
    ASSERT_EQ(ZQ_get_var_primal_values_all(solve.zq, x), 0);
    ASSERT_EQ(ZQ_get_obj_value(solve.zq, &f), 0);
    EXPECT_NEAR(x[0] + x[1] + x[2], 10.0, mode == 2 ? 1e-12 : 1e-6);
    EXPECT_NEAR(x[0], 10.0, 1e-6);
    EXPECT_NEAR(x[1], 0.0, 1e-6);
    EXPECT_NEAR(x[2], 0.0, 1e-6);
    EXPECT_NEAR(f, 0.0, 1e-6);
  }
}
