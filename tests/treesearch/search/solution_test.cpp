// Solutions of the MIP search: order, integrality and feasibility, the three
// constructors, storing into the host, and the failing getters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "treesearch/search/cut.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"

namespace {

using mipfix::Host;
using mipfix::Machine;
using zoquel::Solution;

// Builds a solution from given values without evaluating the model. The constraint values are
// zeros that merely have the right count, so its feasible flag should not be relied on; the
// ordering test reads just the order.
Solution at(Machine& m, std::vector<double> x, double objective, double feas_error = 0.0) {
  std::vector<double> c(std::size_t(m.context->app_m), 0.0);
  return Solution(m, x.data(), c.data(), objective, feas_error, 0.0, "TEST");
}

TEST(MipSolution, BetterByObjectiveForTheGoalThenByPoint) {
  struct Case {
    int goal;
    double a_obj, b_obj;
    std::vector<double> a_x, b_x;
    bool a_better, b_better;
  };
  // In these rows a < b means that a is the better solution. With equal objectives the smaller
  // point wins, as {0, 1, 0} against {0, 2, 0}. In the last row b has the smaller point, but a NaN
  // objective makes neither better, so the comparison does not fall through to the points.
  Case const cases[] = {
      {ZQL_OBJGOAL_MINIMIZE, 5, 7, {0, 1, 0}, {0, 1, 0}, true, false},
      {ZQL_OBJGOAL_MAXIMIZE, 5, 7, {0, 1, 0}, {0, 1, 0}, false, true},
      {ZQL_OBJGOAL_MINIMIZE, 3, 3, {0, 1, 0}, {0, 2, 0}, true, false},
      {ZQL_OBJGOAL_MINIMIZE, 3, 3, {0, 1, 0}, {0, 1, 0}, false, false},
      {ZQL_OBJGOAL_MINIMIZE, std::nan(""), 3, {0, 1, 0}, {0, 0, 0}, false, false},
  };
  // Both directions are compared, because a tie shows only when neither solution is better than
  // the other.
  for (Case const& c : cases) {
    Host host(Host::Kind::Minlp, c.goal);
    Machine m(host.zq, 1);
    Solution const a = at(m, c.a_x, c.a_obj), b = at(m, c.b_x, c.b_obj);
    EXPECT_EQ(a < b, c.a_better) << c.a_obj << " vs " << c.b_obj;
    EXPECT_EQ(b < a, c.b_better) << c.a_obj << " vs " << c.b_obj;
  }
}

TEST(MipSolution, IntegralityWithinTheToleranceThenTheHostsFeasibilityTest) {
  Host host;
  ZQ_set_double_param(host.zq, ZQ_PARAM_MIP_INTEGER_TOL, 1e-5);
  Machine m(host.zq, 1);
  // c0 = x0 + x1 + x2 >= 1 holds at these points; c1 = x0 + x2^2 <= 20.
  auto feasibleAt = [&](double x0, double feas_error) {
    std::vector<double> x = {x0, 1, 0};
    double const c[2] = {x0 + 1, x0};
    return Solution(m, x.data(), c, 0.0, feas_error, 0.0, "T").feasible;
  };
  // 2.0000001 is off by 1e-7, inside the tolerance of 1e-5, while 2.4 is off by 0.4. Both keep the
  // error at 0, so integrality alone separates them.
  EXPECT_TRUE(feasibleAt(2.0000001, 0.0));
  EXPECT_FALSE(feasibleAt(2.4, 0.0));
  // An error above the tolerance fails the host's own test.
  EXPECT_FALSE(feasibleAt(2.0, 1.0));
}

// The integrality test alone, point by point: every integer and binary
// variable within mip_integer_tol of an integer (the tolerance included, on
// either side), the continuous variable free to be fractional.
TEST(MipSolution, IntegralityTableOfPoints) {
  Host host;
  double const tol = 1e-4;
  ZQ_set_double_param(host.zq, ZQ_PARAM_MIP_INTEGER_TOL, tol);
  Machine m(host.zq, 1);
  struct Case {
    char const* name;
    double x0, x1, x2;  // integer in [0, 10], binary, continuous in [0, 5]
    bool integral;
  };
  // The points stay at half or twice the tolerance, away from the exact limit where rounding would
  // decide: with 1e-4, 3.00005 passes and 3.0002 fails. The same steps are taken below an integer,
  // so a test that merely truncated would be caught by 2.99995.
  Case const cases[] = {
      {"all integral", 3, 1, 0, true},
      {"continuous fractional", 3, 1, 0.37, true},
      {"integer above by less than the tolerance", 3 + 0.5 * tol, 1, 0, true},
      {"integer below by less than the tolerance", 3 - 0.5 * tol, 1, 0, true},
      {"integer above by twice the tolerance", 3 + 2 * tol, 1, 0, false},
      {"integer below by twice the tolerance", 3 - 2 * tol, 1, 0, false},
      {"integer halfway", 3.5, 1, 0, false},
      {"binary fractional, integer integral", 3, 0.6, 0, false},
      {"binary off by less than the tolerance", 3, 1 - 0.5 * tol, 0, true},
      {"binary off by twice the tolerance", 3, 2 * tol, 0, false},
      {"integer near the next integer from below", 4 - 0.5 * tol, 1, 0, true},
      {"both fractional", 2.5, 0.5, 0.5, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x = {c.x0, c.x1, c.x2};
    // Constraint values that meet both rows, so that only integrality decides.
    double const cv[2] = {c.x0 + c.x1 + c.x2, c.x0 + c.x2 * c.x2};
    EXPECT_EQ(Solution(m, x.data(), cv, 0.0, 0.0, 0.0, "T").feasible, c.integral);
  }
}

TEST(MipSolution, AnLpModelDoesNotTestAnIntegerFixedByItsBounds) {
  Host host(Host::Kind::Milp);
  // Equal bounds fix the integer variable at 0.5, a value that could not pass the integrality
  // test. The point is accepted while the model counts as an LP and refused once is_lp is cleared,
  // with nothing else changed.
  ZQ_set_var_lobnd(host.zq, 0, 0.5);
  ZQ_set_var_upbnd(host.zq, 0, 0.5);
  Machine m(host.zq, 1);
  std::vector<double> x = {0.5, 1};
  double const c[1] = {1.5};
  EXPECT_TRUE(Solution(m, x.data(), c, -2.5, 0.0, 0.0, "T").feasible);
  host.zq->pclass.is_lp = 0;
  EXPECT_FALSE(Solution(m, x.data(), c, -2.5, 0.0, 0.0, "T").feasible);
}

TEST(MipSolution, FromAPointEvaluatesTheHostsModel) {
  Host host;
  Machine m(host.zq, 1);
  double const x[3] = {2, 1, 0};
  // This constructor gets just the point and a tag, so objective, constraint values and error have
  // to come from evaluating the model. At (2, 1, 0) the rows give 2 + 1 + 0 = 3 and 2 + 0 * 0 = 2.
  Solution const s(m, x, "INIT");
  EXPECT_NEAR(s.objective, 0.25 + 1.0, 1e-12);
  EXPECT_NEAR(s.constraint_values[0], 3.0, 1e-12);
  EXPECT_NEAR(s.constraint_values[1], 2.0, 1e-12);
  EXPECT_EQ(s.feasibility_error, 0.0);
  EXPECT_TRUE(s.feasible);
  double const bad[3] = {0, 0, 0};  // c0 violated by 1
  Solution const t(m, bad, "INIT");
  // The first row sums to 0 where at least 1 is required, so the error is 1. The point is
  // integral, which leaves the violated row as the reason for being infeasible.
  EXPECT_NEAR(t.feasibility_error, 1.0, 1e-12);
  EXPECT_FALSE(t.feasible);
}

TEST(MipSolution, FromASubContextWithCutsKeepsTheHostsConstraintValues) {
  Host host;
  Machine m(host.zq, 1);
  mipfix::OfflineTask t(m);
  zoquel::ContextPtr k = zoquel::build_context(t.data);
  // The arguments after the type are the lower and upper bound, the variables and their
  // coefficients, with 1e300 for an open side. The cuts are x0 >= 2 and x0 + x2 <= 4, and the
  // point found below satisfies both.
  zoquel::Cut(zoquel::CutType::Gomory, 2.0, 1e300, {0}, {1.0}).apply(k.get());
  zoquel::Cut(zoquel::CutType::User, -1e300, 4.0, {0, 2}, {1.0, 1.0}).apply(k.get());
  // The integer types are dropped so that the solve is a relaxation and may end at x0 = 2.5.
  zoquel::set_variables_type_continuous(k.get());
  ZQ_set_int_param(k.get(), ZQ_PARAM_OUTLEV, 0);
  ASSERT_EQ(ZQ_solve(k.get()), 0);
  int sub_m = 0;
  ZQ_get_number_cons(k.get(), &sub_m);
  // Two rows of the host and two cuts make four. The solution must keep the first two values
  // alone, since its constraint_values are later written back to a host that has no cut rows.
  EXPECT_EQ(sub_m, 4);
  Solution const s(m, k.get(), "LEAF");
  ASSERT_EQ(s.constraint_values.size(), 2u);
  EXPECT_NEAR(s.x[0], 2.5, 1e-5);
  EXPECT_NEAR(s.constraint_values[0], s.x[0] + s.x[1] + s.x[2], 1e-6);
  EXPECT_NEAR(s.constraint_values[1], s.x[0] + s.x[2] * s.x[2], 1e-6);
  // Integrality is judged with the host's variable types, not with the continuous types that were
  // set on the sub-context.
  EXPECT_FALSE(s.feasible);  // x0 = 2.5
  EXPECT_EQ(s.tag, "LEAF");
}

TEST(MipSolution, StoreWritesTheIncumbentAndOnlyAsFinalTheResult) {
  Host host;
  Machine m(host.zq, 1);
  ZQ_context* zq = host.zq;
  std::vector<double> const x = {2, 1, 0};
  double const c[2] = {3, 2};
  Solution const s(m, x.data(), c, 1.25, 1e-9, 1e-7, "T");
  // These markers differ from the values in the solution, so a write by the non-final store would
  // show up in the comparisons that follow.
  zq->obj_value = 99.0;
  zq->tail.abs_feas_error = 5.0;
  zq->tail.abs_opt_error = 6.0;
  std::vector<double> const before(zq->app_x, zq->app_x + 3);

  // With false the incumbent's objective and point are written, and the host's current point,
  // objective and errors keep their values.
  s.store(zq, false);
  double inc = 0.0;
  EXPECT_EQ(ZQ_get_mip_incumbent_obj(zq, &inc), 0);
  EXPECT_EQ(inc, 1.25);
  EXPECT_EQ(std::vector<double>(zq->mip.inc_x, zq->mip.inc_x + 3), x);
  EXPECT_EQ(zq->obj_value, 99.0);
  EXPECT_EQ(zq->tail.abs_feas_error, 5.0);
  EXPECT_EQ(zq->tail.abs_opt_error, 6.0);
  EXPECT_EQ(std::vector<double>(zq->app_x, zq->app_x + 3), before);

  // With true the same solution also becomes the host's result, including the constraint values
  // and both errors.
  s.store(zq, true);
  double obj = 0.0;
  ZQ_get_obj_value(zq, &obj);
  EXPECT_EQ(obj, 1.25);
  EXPECT_EQ(std::vector<double>(zq->app_x, zq->app_x + 3), x);
  EXPECT_EQ(zq->con_values[0], 3.0);
  EXPECT_EQ(zq->tail.abs_feas_error, 1e-9);
  EXPECT_EQ(zq->tail.abs_opt_error, 1e-7);
}

int failDouble(ZQ_context*, double*) { return ZQ_RC_BAD_CONTEXT; }
int failInt(ZQ_context*, int*) { return ZQ_RC_BAD_CONTEXT; }

TEST(MipSolution, AFailingGetterNamesItselfAndTheTag) {
  Host host;
  Machine m(host.zq, 1);
  mipfix::OfflineTask t(m);
  zoquel::ContextPtr k = zoquel::build_context(t.data);
  using R = zoquel::ContextReaders;
  // The lambdas capture nothing, so they convert to plain function pointers; each replaces one
  // entry of the reader table.
  struct Case {
    char const* getter;
    void (*arm)(R&);
  };
  Case const cases[] = {
      {"ZQ_get_obj_value", [](R& r) { r.get_obj_value = failDouble; }},
      {"ZQ_get_var_primal_values_all", [](R& r) { r.get_var_primal_values_all = failDouble; }},
      {"ZQ_get_number_cons", [](R& r) { r.get_number_cons = failInt; }},
      {"ZQ_get_con_values_all", [](R& r) { r.get_con_values_all = failDouble; }},
      {"ZQ_get_abs_feas_error", [](R& r) { r.get_abs_feas_error = failDouble; }},
      {"ZQ_get_abs_opt_error", [](R& r) { r.get_abs_opt_error = failDouble; }},
  };
  for (Case const& c : cases) {
    // Starting from a fresh copy of the defaults keeps one failing getter per case, so the name in
    // the message can be tied to it.
    R failing = zoquel::default_context_readers();
    c.arm(failing);
    // The seam holds the address of a local, so it has to point back to the defaults before this
    // pass of the loop ends.
    zoquel::context_readers_seam().store(&failing);
    try {
      Solution s(m, k.get(), "LEAF");
      ADD_FAILURE() << c.getter << " did not fail";
    } catch (std::runtime_error const& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Failed to construct solution (") + c.getter + ") (LEAF)");
    }
    zoquel::context_readers_seam().store(&zoquel::default_context_readers());
  }
}

}  // namespace
