// Helpers of the MIP search: return-code classes, integrality measures, the
// number format, rounding and the lazy-constraint step.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/context.h"
#include "options/option_rows.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/subproblem.h"

namespace {

using mipfix::Host;
using mipfix::Machine;

// Checks the functions a tree search calls around a relaxation: they sort its return code, pick
// the algorithm and code of a second solve, measure integrality and pass a point to the user's
// lazy-constraint routine. Mostly each test runs a table of inputs and expected results or sets
// fields of a small Host model directly, so no solve is needed. The lazy-constraint and copy tests
// go further: a Machine is built on the Host, an OfflineTask on the Machine, and build_context
// makes the sub-problem context from the task's data, in that order.
TEST(MipHelpers, ReturnCodeClasses) {
  struct Case {
    int rc;
    bool feasible, valid;
    bool uncertain = false;  // a stall at an infeasible point, no proof
  };
  // Feasible and valid are independent, and all four combinations occur: -100 is both, -200 valid
  // only, -400 feasible only, -410 neither. Only -201 and -202 are uncertain.
  Case const cases[] = {
      {0, true, true},          {-100, true, true},       {-102, true, true},   {-103, true, true},
      {-200, false, true},      {-201, false, true, true}, {-202, false, true, true},
      {-203, false, true},      {-204, false, true},      {-205, false, true},  {-300, false, true},
      {-301, false, true},      {-400, true, false},      {-401, true, false},  {-402, true, false},
      {-410, false, false},     {-412, false, false},     {-500, false, false}, {-504, false, false},
      {-518, false, false},     {-520, false, false},     {-532, false, false}, {-600, false, false},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(zoquel::is_feasible(c.rc), c.feasible) << c.rc;
    EXPECT_EQ(zoquel::is_valid(c.rc), c.valid) << c.rc;
    EXPECT_EQ(zoquel::is_uncertain_infeasibility(c.rc), c.uncertain) << c.rc;
  }
  // Many of these sit right beside accepted codes, such as -104 after -103 or -403 after -402. A
  // classifier that tested whole ranges instead of known codes would let them through.
  for (int rc : {-519, -403, -409, -413, -499, -104, -206, -302, 1, -601}) {
    for (auto classify : {zoquel::is_feasible, zoquel::is_valid}) {
      try {
        classify(rc);
        ADD_FAILURE() << rc << " was classified";
      } catch (std::logic_error const& e) {
        EXPECT_EQ(std::string(e.what()), "Unhandled return code after relaxation: '" + std::to_string(rc) + "'.");
      }
    }
  }
}

// The second solve of a stalled relaxation uses the other family: SQP after
// the barrier, also when its crossover (the active-set method) ran; the
// barrier after the active-set or SQP method.
TEST(MipHelpers, RetryAlgorithmOfAStalledRelaxation) {
  int const direct = optWord("algorithm", "direct"), cg = optWord("algorithm", "cg");
  int const active = optWord("algorithm", "active"), sqp = optWord("algorithm", "sqp");
  struct Case {
    int stalled;
    bool crossover;
    int retry;
  };
  // The active-set method appears twice because its own code doesn't decide: with the crossover
  // flag set it ran after the barrier, so the retry is SQP; without it the retry is the barrier.
  Case const cases[] = {
      {direct, false, sqp}, {cg, false, sqp}, {active, true, sqp}, {active, false, direct}, {sqp, false, direct},
  };
  Host host(Host::Kind::Minlp);
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.stalled) + (c.crossover ? " after the barrier" : ""));
    // One host serves all cases, so both fields are written each time; a crossover flag left from
    // the active-set case would otherwise leak into the next.
    host.zq->eff.algorithm = c.stalled;
    host.zq->drv.crossover = c.crossover ? 1 : 0;
    EXPECT_EQ(zoquel::retry_algorithm(host.zq), c.retry);
  }
}

// The second solve's code is taken, a proof or a point alike, except an
// iteration or evaluation limit at an infeasible point: the stall stands.
TEST(MipHelpers, CodeTakenAfterTheSecondSolve) {
  struct Case {
    int retried, taken;
  };
  Case const cases[] = {
      {0, 0},         {-102, -102}, {-200, -200}, {-201, -201}, {-400, -400},
      {-410, -202},   {-412, -202}, {-411, -411}, {-504, -504}, {-502, -502},
  };
  for (Case const& c : cases) EXPECT_EQ(zoquel::retry_result(-202, c.retried), c.taken) << c.retried;
  // The first solve's own code comes back, -201 here, not a fixed -202.
  EXPECT_EQ(zoquel::retry_result(-201, -410), -201);
}

TEST(MipHelpers, IntegralityMeasuresAndFixedVariables) {
  Host host;
  ZQ_context* zq = host.zq;
  ZQ_set_double_param(zq, ZQ_PARAM_MIP_INTEGER_TOL, 1e-5);
  // Variables 0 and 1 integer (x1 binary); x2 continuous is never measured.
  double const values[3] = {2.000001, 2.5, 7.3};
  EXPECT_EQ(zoquel::compute_number_of_integer_infeasibilities(zq, values), 1);
  // The 1e-6 by which x0 misses 2 is not added to the 0.5 of x1; a plain sum would fail this
  // comparison.
  EXPECT_DOUBLE_EQ(zoquel::compute_fractionality(zq, values), 0.5);
  // NaN counts as not integral, giving 2 together with 2.5. A bare test "distance > tolerance" is
  // false for NaN and would miss it.
  double const withNaN[3] = {std::nan(""), 2.5, 0.0};
  EXPECT_EQ(zoquel::compute_number_of_integer_infeasibilities(zq, withNaN), 2);
  zq->app_x[1] = 2.5;
  EXPECT_EQ(zoquel::fractionality(zq, 1), 0.5);

  // A fixed integer variable at a fractional value: counted in a nonlinear
  // model, skipped in a linear one.
  ZQ_set_var_lobnd(zq, 0, 3.0);
  ZQ_set_var_upbnd(zq, 0, 3.0);
  // With both bounds at 3, the value 3.4 is 0.4 from an integer, far above the 1e-5 tolerance, so
  // only the model class decides whether it counts.
  double const fixed[3] = {3.4, 0.0, 0.0};
  EXPECT_EQ(zoquel::compute_number_of_integer_infeasibilities(zq, fixed), 1);
  zq->pclass.is_lp = 1;
  EXPECT_EQ(zoquel::compute_number_of_integer_infeasibilities(zq, fixed), 0);

  // Both variables get the same bounds, 2e-6 apart, so the differing answers come from the type:
  // the integer x0 counts as fixed, the continuous x2 does not.
  ZQ_set_var_lobnd(zq, 0, 2.999999);
  ZQ_set_var_upbnd(zq, 0, 3.000001);
  ZQ_set_var_lobnd(zq, 2, 2.999999);
  ZQ_set_var_upbnd(zq, 2, 3.000001);
  EXPECT_TRUE(zoquel::is_fixed(zq, 0));
  EXPECT_FALSE(zoquel::is_fixed(zq, 2));
}

TEST(MipHelpers, NumberFormatOfTheProgressLines) {
  struct Case {
    double x;
    char const* text;
  };
  // Each text has six significant digits. 0.1 and 1e6 take the exponent form and 123.456 the plain
  // one; -5 stays plain too, so the choice goes by magnitude, not by sign.
  Case const cases[] = {{123.456, "123.456"}, {0.1, "1.00000e-01"}, {1e6, "1.00000e+06"}, {-5, "-5.00000"},
                        {0.0, "0.00000e+00"}};
  for (Case const& c : cases) {
    char buffer[100];
    zoquel::get_buffer(c.x, &buffer);
    EXPECT_STREQ(buffer, c.text) << c.x;
  }
}

TEST(MipHelpers, RoundingTiesToEvenAndKeepsTheCallersMode) {
  // Upward mode makes the test sharp: a rounding that followed the caller's mode would turn 2.2
  // and 2.5 into 3.
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  double const a = zoquel::zq_round(2.5), b = zoquel::zq_round(3.5), c = zoquel::zq_round(-2.5);
  double const d = zoquel::zq_round(2.2);
  // The mode is read before the reset, and the reset comes before the checks, so a failed check
  // cannot leave upward rounding to later tests.
  int const mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(a, 2.0);
  EXPECT_EQ(b, 4.0);
  EXPECT_EQ(c, -2.0);
  EXPECT_EQ(d, 2.0);
  EXPECT_EQ(mode, FE_UPWARD);
}

// State shared with the callback through its user pointer: calls counts the invocations, add sets
// how many rows each one appends.
struct LazyRoutine {
  int calls = 0;
  int add = 0;
};

int lazyRoutine(ZQ_context* sub, const double*, const double*, void* user) {
  auto* r = static_cast<LazyRoutine*>(user);
  ++r->calls;
  for (int k = 0; k < r->add; ++k) {
    int index = -1;
    ZQ_add_con(sub, &index);
    int const vars[2] = {0, 2};
    // Row k reads x0 + (k+1)*x2 <= 4 + k, so each row can be told apart later.
    double const coefs[2] = {1.0, double(k + 1)};
    ZQ_add_con_linear_struct_one(sub, 2, index, vars, coefs);
    ZQ_set_con_upbnd(sub, index, 4.0 + k);
  }
  return 0;
}

TEST(MipHelpers, LazyConstraintStep) {
  Host host;
  Machine m(host.zq, 1);
  LazyRoutine routine;
  ZQ_set_mip_lazyconstraints_callback(host.zq, lazyRoutine, &routine);
  mipfix::OfflineTask t(m);

  zoquel::ContextPtr k = zoquel::build_context(t.data);
  // With no row added the point is accepted and the list stays empty, yet the time spent in the
  // routine is still recorded.
  EXPECT_TRUE(zoquel::check_lazy_constraints(host.zq, k.get(), 0, t.data));
  EXPECT_EQ(routine.calls, 1);
  EXPECT_TRUE(t.data.lazy_constraints.empty());
  EXPECT_GT(t.data.lazy_constraints_time, 0.0);

  routine.add = 2;
  // -200 is an infeasible code, so there is no point to check: the routine is not called and the
  // count stays at 1, although it would now add two rows.
  EXPECT_TRUE(zoquel::check_lazy_constraints(host.zq, k.get(), -200, t.data));
  EXPECT_EQ(routine.calls, 1);
  // False means the point was not accepted. The two rows come back as cuts in the order they were
  // added; the second is x0 + 2*x2 <= 5.
  EXPECT_FALSE(zoquel::check_lazy_constraints(host.zq, k.get(), -100, t.data));
  EXPECT_EQ(routine.calls, 2);
  ASSERT_EQ(t.data.lazy_constraints.size(), 2u);
  for (int j = 0; j < 2; ++j) {
    zoquel::Cut const& cut = *t.data.lazy_constraints[std::size_t(j)];
    EXPECT_EQ(zoquel::to_string(cut.type), "Lazy constraint");
    EXPECT_EQ(cut.variable_indices, (std::vector<int>{0, 2}));
    EXPECT_EQ(cut.values, (std::vector<double>{1.0, double(j + 1)}));
    EXPECT_EQ(cut.upper_bound, 4.0 + j);
  }
}

TEST(MipHelpers, FixingTypesAndCopies) {
  Host host;
  Machine m(host.zq, 1);
  mipfix::OfflineTask t(m);
  zoquel::ContextPtr k = zoquel::build_context(t.data);
  double const x[3] = {4, 1, 2.5};
  // Only integer and binary variables are fixed at their values; the continuous x2 keeps its upper
  // bound of 5 rather than 2.5.
  zoquel::fix_binary_and_integer_variable_bounds(k.get(), x);
  EXPECT_EQ(k->app_xLoBnds[0], 4.0);
  EXPECT_EQ(k->app_xUpBnds[0], 4.0);
  EXPECT_EQ(k->app_xUpBnds[2], 5.0);
  // The original types must survive this call, since the next one brings back integer (1) and
  // binary (2).
  zoquel::set_variables_type_continuous(k.get());
  EXPECT_EQ(k->var_types[0], 0);
  zoquel::set_variables_type_orig(k.get());
  EXPECT_EQ(k->var_types[0], 1);
  EXPECT_EQ(k->var_types[1], 2);
  std::unique_ptr<double[]> c = zoquel::copy(k.get(), x);
  EXPECT_EQ(c[2], 2.5);
  // A null or empty source gives a null result, not an array of length zero.
  EXPECT_EQ(zoquel::copy(k.get(), nullptr), nullptr);
  EXPECT_EQ(copy(k.get(), std::vector<double>{}), nullptr);
  // Only the integer variables are compared: x2 differs here (3 against 4) without effect, while
  // x1 differs in the next line. NaN is unequal even to itself.
  EXPECT_TRUE(zoquel::integer_equal(k.get(), {1, 0, 3}, {1, 0, 4}));
  EXPECT_FALSE(zoquel::integer_equal(k.get(), {1, 0, 3}, {1, 1, 3}));
  EXPECT_FALSE(zoquel::integer_equal(k.get(), {std::nan(""), 0, 3}, {std::nan(""), 0, 3}));
}

}  // namespace
