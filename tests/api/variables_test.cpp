// Variables of the current interface: creation and the growth of every
// per-variable array, bounds, types, their getters and the argument errors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "model/callback.h"
#include "core/context.h"
#include "common/test_model_fixture.h"
#include "model/model.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// The largest finite double stands for "no bound" in this interface, so the tests compare stored
// bounds with it by plain ==. It is a different value from the IEEE infinity below, which the
// bound setters refuse.
constexpr double kInf = 1.7976931348623157e308;
constexpr double kIeeeInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A current-interface context whose messages are collected.
struct Host : TestModel {
  // With the default of -1 no variables have been added yet: the first index a test then receives
  // is 0, and a setter called at once is refused. A count of 0 or more should not be confused with
  // that state, see ZeroVariablesCountAsAdded.
  explicit Host(int nVars = -1) : TestModel(nVars) {}
  // The size is taken from app_n at the moment of the call, so the result follows variables added
  // in between. A failing getter is recorded by EXPECT but does not stop the test, and the zeros
  // of the fresh vector are returned.
  std::vector<double> lo() {
    std::vector<double> v(zq->app_n);
    EXPECT_EQ(ZQ_get_var_lobnds_all(zq, v.data()), 0);
    return v;
  }
  std::vector<double> up() {
    std::vector<double> v(zq->app_n);
    EXPECT_EQ(ZQ_get_var_upbnds_all(zq, v.data()), 0);
    return v;
  }
  std::vector<int> types() {
    std::vector<int> v(zq->app_n);
    EXPECT_EQ(ZQ_get_var_types_all(zq, v.data()), 0);
    return v;
  }
};

TEST(Variables, FiveVariablesInTwoCallsTypedBoundedAndReadBack) {
  Host h;
  // Starting from -1, which is no valid index, shows an entry that ZQ_add_vars failed to write.
  int idx[3] = {-1, -1, -1};
  ASSERT_EQ(ZQ_add_vars(h.zq, 2, idx), 0);
  EXPECT_EQ(idx[0], 0);
  EXPECT_EQ(idx[1], 1);
  // New indices continue from the current count while the output array is filled from its start:
  // with two variables present, the three new ones are 2, 3 and 4, and the earlier contents of idx
  // are overwritten.
  ASSERT_EQ(ZQ_add_vars(h.zq, 3, idx), 0);
  EXPECT_EQ(idx[0], 2);
  EXPECT_EQ(idx[1], 3);
  EXPECT_EQ(idx[2], 4);
  int n = -1;
  EXPECT_EQ(ZQ_get_number_vars(h.zq, &n), 0);
  EXPECT_EQ(n, 5);

  // Defaults: continuous, infinite bounds, initial value 0.
  EXPECT_EQ(h.lo(), std::vector<double>(5, -kInf));
  EXPECT_EQ(h.up(), std::vector<double>(5, kInf));
  EXPECT_EQ(h.types(), std::vector<int>(5, 0));
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(h.zq->app_x[j], 0.0);
    EXPECT_EQ(h.zq->x_init_given[j], 0);
  }

  // Types, then bounds through each form.
  const int types[5] = {0, 1, 2, 1, 0};
  // Code 2 makes x[2] binary, which also sets its bounds to [0, 1]. No later call gives x[2] a
  // lower bound, so the 0.0 read back below comes from here.
  ASSERT_EQ(ZQ_set_var_types_all(h.zq, types), 0);
  // The list need not be sorted: value k belongs to the variable listIdx[k], so x[4] gets -4 and
  // x[0] gets -10.
  const int listIdx[2] = {4, 0};
  const double listLo[2] = {-4.0, -10.0};
  ASSERT_EQ(ZQ_set_var_lobnds(h.zq, 2, listIdx, listLo), 0);
  ASSERT_EQ(ZQ_set_var_upbnd(h.zq, 0, 10.0), 0);
  // Fixing writes both bounds of x[3]. The full upper array that follows overwrites the upper one
  // again and therefore has to repeat 7.0 to keep the variable fixed.
  ASSERT_EQ(ZQ_set_var_fxbnd(h.zq, 3, 7.0), 0);
  const double up[5] = {10.0, 3.0, 1.0, 7.0, kInf};
  ASSERT_EQ(ZQ_set_var_upbnds_all(h.zq, up), 0);

  EXPECT_EQ(h.types(), (std::vector<int>{0, 1, 2, 1, 0}));
  // Each entry has its own source: x[0] and x[4] from the list, x[1] still at the default, x[2]
  // from the binary type, x[3] from the fixed bound.
  EXPECT_EQ(h.lo(), (std::vector<double>{-10.0, -kInf, 0.0, 7.0, -4.0}));
  EXPECT_EQ(h.up(), (std::vector<double>{10.0, 3.0, 1.0, 7.0, kInf}));
  double b = 0.0;
  EXPECT_EQ(ZQ_get_var_fxbnd(h.zq, 3, &b), 0);
  EXPECT_EQ(b, 7.0);
  EXPECT_EQ(ZQ_get_var_upbnd(h.zq, 1, &b), 0);
  EXPECT_EQ(b, 3.0);
  int t = -1;
  EXPECT_EQ(ZQ_get_var_type(h.zq, 2, &t), 0);
  EXPECT_EQ(t, 2);
  // An index may occur twice in one request; the output follows the positions of the list, not the
  // variables.
  const int some[3] = {2, 2, 1};
  int someTypes[3] = {};
  EXPECT_EQ(ZQ_get_var_types(h.zq, 3, some, someTypes), 0);
  EXPECT_EQ(someTypes[0], 2);
  EXPECT_EQ(someTypes[2], 1);
  // The empty text covers the whole sequence above, as take() had not been called before.
  EXPECT_EQ(h.take(), "");
}

TEST(Variables, BinaryTypeSetsUnitBoundsAndLaterBoundsReplaceThem) {
  // Each case works on variable 3 and gives the bounds expected once its calls are done. The order
  // of the calls is what differs: a later call replaces what an earlier one stored.
  struct Case {
    const char* name;
    std::function<void(ZQ_context*)> calls;
    double lo, up;
  };
  const Case cases[] = {
      {"type after bounds", [](ZQ_context* zq) {
         // The bounds [-2, 5] are discarded, not intersected, when the type becomes binary.
         ZQ_set_var_lobnd(zq, 3, -2.0);
         ZQ_set_var_upbnd(zq, 3, 5.0);
         ZQ_set_var_type(zq, 3, 2);
       }, 0.0, 1.0},
      {"bound after type", [](ZQ_context* zq) {
         // The type gives [0, 1], then the upper bound alone is raised to 5. The result [0, 5]
         // shows that a binary variable is not held to the unit interval afterwards.
         ZQ_set_var_type(zq, 3, 2);
         ZQ_set_var_upbnd(zq, 3, 5.0);
       }, 0.0, 5.0},
      {"integer keeps its bounds", [](ZQ_context* zq) {
         // A fractional fixed value survives the change to integer: nothing is rounded to 2 or 3.
         ZQ_set_var_fxbnd(zq, 3, 2.5);
         ZQ_set_var_type(zq, 3, 1);
       }, 2.5, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host h(5);
    c.calls(h.zq);
    // The cases drop the return codes of their setters, so the absence of a message is what shows
    // that they succeeded.
    EXPECT_EQ(h.take(), "");
    double lo = 0, up = 0;
    EXPECT_EQ(ZQ_get_var_lobnd(h.zq, 3, &lo), 0);
    EXPECT_EQ(ZQ_get_var_upbnd(h.zq, 3, &up), 0);
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(up, c.up);
  }
}

TEST(Variables, FixedBoundReadsTheLowerBound) {
  Host h(2);
  ASSERT_EQ(ZQ_set_var_fxbnd(h.zq, 1, 2.5), 0);
  double v = 0;
  EXPECT_EQ(ZQ_get_var_fxbnd(h.zq, 1, &v), 0);
  EXPECT_EQ(v, 2.5);
  EXPECT_EQ(h.up()[1], 2.5);
  // This leaves the bounds at [2.5, 3.0], so the variable is no longer fixed. The getter still
  // answers 2.5 without an error, because it does not compare the two bounds.
  ASSERT_EQ(ZQ_set_var_upbnd(h.zq, 1, 3.0), 0);
  EXPECT_EQ(ZQ_get_var_fxbnd(h.zq, 1, &v), 0);
  EXPECT_EQ(v, 2.5);
}

TEST(Variables, BadTypeKeepsEarlierEntriesAndMakesTheContextRefuse) {
  Host h(5);
  const int idx[2] = {0, 3};
  const int types[2] = {1, 7};
  // Entries are applied in list order. Type 1 reaches x[0], then the 7 at list position 1 stops
  // the call, and the message names the variable index 3 and not the position.
  EXPECT_EQ(ZQ_set_var_types(h.zq, 2, idx, types), ZQ_RC_BAD_VAR_TYPE);
  EXPECT_EQ(h.take(), "ERROR: Bad value 7 for variable type (x[3]).\n");
  EXPECT_EQ(h.zq->return_code, ZQ_RC_BAD_VAR_TYPE);
  EXPECT_EQ(h.zq->request_code, 5);
  EXPECT_EQ(h.zq->var_types[0], 1);
  EXPECT_EQ(h.zq->var_types[3], 0);
  // Sticky: every later change is refused silently.
  EXPECT_EQ(ZQ_set_var_lobnd(h.zq, 0, 1.0), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(ZQ_add_vars(h.zq, 1, nullptr), ZQ_RC_ILLEGAL_CALL);
  // take() also empties the collected text, so this sees just what the two refused calls wrote,
  // which is nothing.
  EXPECT_EQ(h.take(), "");
  // The refused calls returned ZQ_RC_ILLEGAL_CALL, yet return_code keeps the error that first
  // stopped the context.
  EXPECT_EQ(h.zq->return_code, ZQ_RC_BAD_VAR_TYPE);
  // The count is still reported.
  int n = 0;
  EXPECT_EQ(ZQ_get_number_vars(h.zq, &n), 0);
  EXPECT_EQ(n, 5);
}

TEST(Variables, BoundsMustBeFiniteAndTheLargestDoubleIsInfinite) {
  // The three singular setters share one signature, so a function pointer runs them through the
  // same checks; word is the part of the message that differs.
  struct Setter {
    const char* word;
    int (*set)(ZQ_context_ptr, int, double);
  };
  const Setter setters[] = {
      {"lower", ZQ_set_var_lobnd}, {"upper", ZQ_set_var_upbnd}, {"fixed", ZQ_set_var_fxbnd}};
  for (const Setter& s : setters) {
    for (double bad : {kIeeeInf, -kIeeeInf, kNaN}) {
      SCOPED_TRACE(std::string(s.word) + " " + std::to_string(bad));
      // A refused bound makes the context unusable for setters, so each bad value needs a new one.
      Host h(3);
      EXPECT_EQ(s.set(h.zq, 2, bad), ZQ_RC_BAD_VAR_BOUND);
      EXPECT_EQ(h.take(), std::string("ERROR: The ") + s.word +
                              " bound specified for variable index 2 is undefined.\n");
      // The arrays are read directly because the getters refuse this context from now on, as the
      // check further down shows.
      EXPECT_EQ(h.zq->app_xLoBnds[2], -kInf);
      EXPECT_EQ(h.zq->app_xUpBnds[2], kInf);
      // The context now refuses setters and getters alike.
      EXPECT_EQ(s.set(h.zq, 2, 1.0), ZQ_RC_ILLEGAL_CALL);
      double b = 0;
      EXPECT_EQ(ZQ_get_var_lobnd(h.zq, 2, &b), ZQ_RC_ILLEGAL_CALL);
    }
    SCOPED_TRACE(s.word);
    Host h(3);
    // Both signs of the largest double pass in each of the three setters, so even fixing a
    // variable at an infinite value gives no error.
    EXPECT_EQ(s.set(h.zq, 0, kInf), 0);
    EXPECT_EQ(s.set(h.zq, 1, -kInf), 0);
    EXPECT_EQ(h.take(), "");
  }
}

TEST(Variables, IndexErrorStopsTheListAndKeepsTheEarlierEntries) {
  Host h(5);
  const int idx[3] = {0, 9, 1};
  const double v[3] = {1.0, 2.0, 3.0};
  // The indices are checked one by one during the writing, not in advance: x[0] receives 1.0,
  // index 9 ends the call, and x[1] is never reached although it is valid.
  EXPECT_EQ(ZQ_set_var_lobnds(h.zq, 3, idx, v), ZQ_RC_BAD_VAR_INDEX);
  EXPECT_EQ(h.take(),
            "ERROR: Variable index 9 outside of range.\n"
            "       The index should be less than 5 and non-negative.\n");
  EXPECT_EQ(h.zq->app_xLoBnds[0], 1.0);
  EXPECT_EQ(h.zq->app_xLoBnds[1], -kInf);
}

TEST(Variables, ArgumentErrorsOfTheSettersNameTheListForm) {
  const int idx[1] = {0};
  const double v[1] = {0.0};
  struct Case {
    const char* name;
    std::function<int(ZQ_context*)> call;
    int rc;
    const char* message;
  };
  // The singular and _all forms report under the name of the list form: a null array given to
  // ZQ_set_var_upbnds_all is reported for ZQ_set_var_upbnds(). A message changed in one form
  // therefore shows up in the others.
  const Case cases[] = {
      {"negative count", [&](ZQ_context* zq) { return ZQ_set_var_upbnds(zq, -1, idx, v); }, ZQ_RC_BAD_SIZE,
       "ERROR: The number of variables passed to ZQ_set_var_upbnds() must be non-negative.\n"},
      {"null index list", [&](ZQ_context* zq) { return ZQ_set_var_fxbnds(zq, 1, nullptr, v); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter indexVars passed to ZQ_set_var_fxbnds() is NULL.\n"},
      {"null lower bounds", [&](ZQ_context* zq) { return ZQ_set_var_lobnds(zq, 1, idx, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter xLoBnds passed to ZQ_set_var_lobnds() is NULL.\n"},
      {"null values of an _all form", [](ZQ_context* zq) { return ZQ_set_var_upbnds_all(zq, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter xUpBnds passed to ZQ_set_var_upbnds() is NULL.\n"},
      {"null types", [&](ZQ_context* zq) { return ZQ_set_var_types(zq, 1, idx, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter xTypes passed to ZQ_set_var_types() is NULL.\n"},
      {"singular index", [](ZQ_context* zq) { return ZQ_set_var_type(zq, -1, 0); }, ZQ_RC_BAD_VAR_INDEX,
       "ERROR: Variable index -1 outside of range.\n"
       "       The index should be less than 2 and non-negative.\n"},
      {"negative add", [](ZQ_context* zq) { return ZQ_add_vars(zq, -3, nullptr); }, ZQ_RC_BAD_SIZE,
       "ERROR: ZQ_add_vars given a bad problem size.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each error is sticky, so a shared context would refuse the second case before reaching its
    // own check. The two variables also fix the "less than 2" in the index message.
    Host h(2);
    EXPECT_EQ(c.call(h.zq), c.rc);
    EXPECT_EQ(h.take(), c.message);
    EXPECT_EQ(h.zq->sticky_error, 1);
    EXPECT_EQ(h.zq->request_code, 5);
  }
  // A count of 0 returns before the arrays are looked at.
  Host h(2);
  EXPECT_EQ(ZQ_set_var_lobnds(h.zq, 0, nullptr, nullptr), 0);
  EXPECT_EQ(h.zq->sticky_error, 0);
}

TEST(Variables, CallsBeforeAnyVariableNameTheListForm) {
  Host h;
  // Index 0 would be a bad index here too, but the check that variables have been added comes
  // first and decides the return code.
  EXPECT_EQ(ZQ_set_var_lobnd(h.zq, 0, 1.0), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(h.take(), "ERROR: ZQ_add_var*() must be called before ZQ_set_var_lobnds().\n");
}

TEST(Variables, ZeroVariablesCountAsAdded) {
  Host h;
  // Adding nothing still satisfies the requirement that variables come first. Without this call
  // the setter below would be refused, as in the test before.
  EXPECT_EQ(ZQ_add_vars(h.zq, 0, nullptr), 0);
  int n = -1;
  EXPECT_EQ(ZQ_get_number_vars(h.zq, &n), 0);
  EXPECT_EQ(n, 0);
  // One element is enough to have a non-null pointer to pass; with no variables no entry of it is
  // needed.
  double none[1] = {0};
  EXPECT_EQ(ZQ_get_var_lobnds_all(h.zq, none), 0);
  EXPECT_EQ(ZQ_set_var_upbnds_all(h.zq, none), 0);
  int t = 0;
  // The singular getter acts as a list of one. Since 1 exceeds the 0 variables, the size check
  // answers before the index is examined, hence ZQ_RC_BAD_SIZE and not ZQ_RC_BAD_VAR_INDEX.
  EXPECT_EQ(ZQ_get_var_type(h.zq, 0, &t), ZQ_RC_BAD_SIZE);
  EXPECT_EQ(h.take(), "ERROR: The number of variables passed to ZQ_get_var_types() must not exceed 0.\n");
  EXPECT_EQ(h.zq->sticky_error, 0);
}

TEST(Variables, OlderInterfaceContextIsRefusedAndStaysRefused) {
  struct Case {
    const char* fn;
    std::function<int(ZQ_context*)> call;
  };
  const int idx[1] = {0};
  const double v[1] = {1.0};
  // fn is the name expected in the message, which can differ from the function called: ZQ_add_var
  // reports as ZQ_add_vars, and ZQ_add_con_linear_term as ZQ_add_con_linear_struct.
  // ZQ_set_var_types_all, however, reports under its own name.
  const Case cases[] = {
      {"ZQ_add_vars", [](ZQ_context* zq) { return ZQ_add_vars(zq, 2, nullptr); }},
      {"ZQ_add_vars", [](ZQ_context* zq) { return ZQ_add_var(zq, nullptr); }},
      {"ZQ_set_var_lobnds", [&](ZQ_context* zq) { return ZQ_set_var_lobnds(zq, 1, idx, v); }},
      {"ZQ_set_var_types_all", [&](ZQ_context* zq) { return ZQ_set_var_types_all(zq, idx); }},
      {"ZQ_add_cons", [](ZQ_context* zq) { return ZQ_add_cons(zq, 1, nullptr); }},
      {"ZQ_add_obj_linear_struct", [&](ZQ_context* zq) { return ZQ_add_obj_linear_struct(zq, 1, idx, v); }},
      {"ZQ_add_con_linear_struct", [](ZQ_context* zq) { return ZQ_add_con_linear_term(zq, 0, 0, 1.0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    // Host cannot serve here, since it holds a context of the current interface. This one comes
    // from ZQL_new and has to be released with ZQL_free at the end of the loop body.
    ZQ_context* zq = ZQL_new();
    ASSERT_NE(zq, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.call(zq), ZQ_RC_ILLEGAL_CALL);
    EXPECT_EQ(zq->return_code, ZQ_RC_ILLEGAL_CALL);
    // The sticky flag now refuses even a call that would otherwise pass
    // the interface check, without a message.
    EXPECT_EQ(ZQ_add_vars(zq, 0, nullptr), ZQ_RC_ILLEGAL_CALL);
    // The capture spans both calls, so equality with a single message also proves that the second
    // call was silent. It has to end within each round, because GoogleTest allows one stdout
    // capture at a time.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("ERROR: ZQ_new*() must be called before calling ") + c.fn + "().\n");
    EXPECT_EQ(zq->app_n, 0);
    EXPECT_EQ(ZQL_free(&zq), 0);
  }
}

TEST(Variables, GetterErrorsLeaveTheContextUsable) {
  Host h(5);
  double b = 0;
  // The valid indices are 0 to 4, so 5 is the first one outside.
  EXPECT_EQ(ZQ_get_var_lobnd(h.zq, 5, &b), ZQ_RC_BAD_VAR_INDEX);
  EXPECT_EQ(h.take(),
            "ERROR: Variable index 5 outside of range.\n"
            "       The index should be less than 5 and non-negative.\n");
  EXPECT_EQ(h.zq->return_code, ZQ_RC_BAD_VAR_INDEX);
  // Unlike a setter's error, a getter's error sets return_code but leaves the sticky flag clear,
  // so the setter on the next line is accepted.
  EXPECT_EQ(h.zq->sticky_error, 0);
  EXPECT_EQ(ZQ_set_var_lobnd(h.zq, 0, 1.0), 0);

  // The bound getters accept more entries than variables (repeats), the
  // type getters do not.
  const int idx[6] = {0, 1, 2, 3, 4, 0};
  double bounds[6] = {};
  EXPECT_EQ(ZQ_get_var_lobnds(h.zq, 6, idx, bounds), 0);
  // Position 5 asks for x[0] a second time, whose lower bound was just set to 1.0.
  EXPECT_EQ(bounds[5], 1.0);
  int types[6] = {};
  EXPECT_EQ(ZQ_get_var_types(h.zq, 6, idx, types), ZQ_RC_BAD_SIZE);
  EXPECT_EQ(h.take(), "ERROR: The number of variables passed to ZQ_get_var_types() must not exceed 5.\n");

  const int bad[2] = {1, -2};
  struct Case {
    const char* name;
    std::function<int()> call;
    int rc;
    const char* message;
  };
  // The lambdas capture h and the arrays by reference, and the cases share one context. That works
  // only as long as no getter error is sticky; a setter that fails in this table would spoil the
  // cases after it.
  const Case cases[] = {
      {"negative count", [&] { return ZQ_get_var_upbnds(h.zq, -1, idx, bounds); }, ZQ_RC_BAD_SIZE,
       "ERROR: The number of variables passed to getVariablesBounds() must be non-negative.\n"},
      {"null index list", [&] { return ZQ_get_var_fxbnds(h.zq, 1, nullptr, bounds); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter indexVars passed to getVariablesBounds() is NULL.\n"},
      {"null output", [&] { return ZQ_get_var_lobnds_all(h.zq, nullptr); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter bounds passed to getVariablesBounds() is NULL.\n"},
      {"singular null output", [&] { return ZQ_get_var_upbnd(h.zq, 0, nullptr); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter bounds passed to getVariablesBounds() is NULL.\n"},
      {"null types", [&] { return ZQ_get_var_type(h.zq, 0, nullptr); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter xTypes passed to ZQ_get_var_types() is NULL.\n"},
      {"type index", [&] { return ZQ_get_var_types(h.zq, 2, bad, types); }, ZQ_RC_BAD_VAR_INDEX,
       "ERROR: Variable index -2 outside of range.\n"
       "       The index should be less than 5 and non-negative.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.rc);
    EXPECT_EQ(h.take(), c.message);
    EXPECT_EQ(h.zq->sticky_error, 0);
  }
  EXPECT_EQ(ZQ_set_var_upbnd(h.zq, 0, 2.0), 0);

  // A NULL context: the shared name of the bound getters.
  testing::internal::CaptureStderr();
  // Without a context there is nowhere to collect the message, so it is expected on stderr and not
  // from h.take().
  EXPECT_EQ(ZQ_get_var_lobnd(nullptr, 0, &b), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal: getVariablesBounds() passed NULL for zoquel context pointer.\n");
}

TEST(Variables, NewVariablesKeepConstraintMultipliersInFront) {
  Host h(2);
  ASSERT_EQ(ZQ_add_cons(h.zq, 2, nullptr), 0);
  // Multipliers [c0, c1 | x0, x1] as the initial-multiplier setters store them.
  double* lambda = h.zq->lambda;
  lambda[0] = 10.0;
  lambda[1] = 11.0;
  lambda[2] = 20.0;
  lambda[3] = 21.0;
  // This array is indexed by the variable alone, without the constraint offset: entry 1 belongs to
  // x[1], whose multiplier stands at lambda[3].
  h.zq->saved_bound_lambda[1] = 21.0;
  int j = -1;
  ASSERT_EQ(ZQ_add_var(h.zq, &j), 0);
  EXPECT_EQ(j, 2);
  // The pointer is read again from the context, as growing may have moved the array and left the
  // local lambda dangling. The length is 2 constraints plus 3 variables, and the new entry lands
  // at 2 + 2 = 4 with value 0.
  const std::vector<double> got(h.zq->lambda, h.zq->lambda + 5);
  EXPECT_EQ(got, (std::vector<double>{10.0, 11.0, 20.0, 21.0, 0.0}));
  EXPECT_EQ(h.zq->saved_bound_lambda[1], 21.0);
  EXPECT_EQ(h.zq->saved_bound_lambda[2], 0.0);
}

TEST(Variables, OptionalArraysGrowOnlyWhenTheyExist) {
  Host h(2);
  ZQ_context* zq = h.zq;
  // Before any call made them, the optional arrays stay absent.
  ASSERT_EQ(ZQ_add_vars(zq, 1, nullptr), 0);
  EXPECT_EQ(zq->var_names, nullptr);
  EXPECT_EQ(zq->var_scale_factors, nullptr);
  EXPECT_EQ(zq->fd_lo_bnds, nullptr);
  EXPECT_EQ(zq->mip.parent_var_types, nullptr);

  // Made by their owners with the first entries given.
  auto makeInt = [&](int** p, int v) {
    zql_malloc_int(zq, p, 3);
    std::fill(*p, *p + 3, v);
  };
  auto makeDouble = [&](double** p, double v) {
    zql_malloc_double(zq, p, 3);
    std::fill(*p, *p + 3, v);
  };
  makeInt(&zq->mip.parent_var_types, 1);
  makeDouble(&zq->fd_lo_bnds, -5.0);
  makeDouble(&zq->fd_up_bnds, 5.0);
  makeInt(&zq->linear_vars, 1);
  makeDouble(&zq->var_feastols, 1e-3);
  makeDouble(&zq->var_scale_factors, 2.0);
  makeDouble(&zq->var_scale_centers, 3.0);
  makeInt(&zq->var_honorbnds, 2);
  makeInt(&zq->mpec_slack, 1);
  zql_malloc_charptr(zq, &zq->var_names, 3);
  // Only entry 1 is written. The later check that entry 0 is null relies on zql_malloc_charptr
  // clearing the array.
  zq->var_names[1] = zql_strdup(zq, "y");
  // Callbacks hold per-variable arrays of their own, so adding variables has to reach those too.
  // The pointer cb is used again after the growth, which requires the callback itself to stay
  // where it is.
  ZQ_cb* cb = ZQMODaddCallback(zq, zq->model);
  zql_malloc_int(zq, &cb->findiff_vars, 3);
  std::fill(cb->findiff_vars, cb->findiff_vars + 3, 0);
  zql_malloc_double(zq, &cb->rel_step_sizes, 3);
  std::fill(cb->rel_step_sizes, cb->rel_step_sizes + 3, 1e-4);

  ASSERT_EQ(ZQ_add_vars(zq, 2, nullptr), 0);
  ASSERT_EQ(zq->app_n, 5);
  struct IntCase {
    const char* name;
    const int* a;
    int old, fresh;
  };
  // The table is built after ZQ_add_vars on purpose: it copies the array pointers, and those taken
  // before the growth could be stale. Entries 0 to 2 must equal old, entries 3 and 4 fresh.
  const IntCase ints[] = {
      {"parent types", zq->mip.parent_var_types, 1, 0},  {"linear markers", zq->linear_vars, 1, 0},
      {"honour bounds", zq->var_honorbnds, 2, 0},    {"MPEC slacks", zq->mpec_slack, 1, 0},
      {"finite differences", cb->findiff_vars, 0, 1}, {"types", zq->var_types, 0, 0},
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.name);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(c.a[j], c.old);
    for (int j = 3; j < 5; ++j) EXPECT_EQ(c.a[j], c.fresh);
  }
  struct DoubleCase {
    const char* name;
    const double* a;
    double old, fresh;
  };
  // The fresh values have no effect on a new variable's scaling: factor 1 and centre 0. Its
  // finite-difference bounds are infinite, so they do not restrict it.
  const DoubleCase doubles[] = {
      {"fd lower", zq->fd_lo_bnds, -5.0, -kInf},     {"fd upper", zq->fd_up_bnds, 5.0, kInf},
      {"tolerances", zq->var_feastols, 1e-3, 0.0},   {"scale factors", zq->var_scale_factors, 2.0, 1.0},
      {"scale centres", zq->var_scale_centers, 3.0, 0.0}, {"step sizes", cb->rel_step_sizes, 1e-4, 0.0},
  };
  for (const DoubleCase& c : doubles) {
    SCOPED_TRACE(c.name);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(c.a[j], c.old);
    for (int j = 3; j < 5; ++j) EXPECT_EQ(c.a[j], c.fresh);
  }
  EXPECT_EQ(zq->var_names[0], nullptr);
  EXPECT_STREQ(zq->var_names[1], "y");
  EXPECT_EQ(zq->var_names[3], nullptr);
  EXPECT_EQ(zq->var_names[4], nullptr);
}

TEST(Variables, OutOfMemoryWhileAddingLeavesTheModelAsItWas) {
  Host h(2);
  ASSERT_EQ(ZQ_add_cons(h.zq, 1, nullptr), 0);
  ASSERT_EQ(ZQ_set_var_lobnd(h.zq, 1, -3.0), 0);
  // An optional array is made as well, so that its growth is among the allocations that get to
  // fail.
  zql_malloc_double(h.zq, &h.zq->var_scale_factors, 2);
  h.zq->var_scale_factors[0] = h.zq->var_scale_factors[1] = 4.0;
  // Fail each allocation of the call in turn until the call needs no more.
  int rc = ZQ_RC_OUT_OF_MEMORY;
  int failures = 0;
  // Each round lets one more allocation succeed before the failure. The limit of 100 merely ends
  // the loop should the call never succeed.
  for (int k = 1; rc == ZQ_RC_OUT_OF_MEMORY && k < 100; ++k) {
    SCOPED_TRACE(k);
    zqAllocFailAt(k);
    rc = ZQ_add_vars(h.zq, 3, nullptr);
    // The injected failure is switched off before anything else runs, so that the checks below do
    // not meet it.
    zqAllocFailAt(0);
    if (rc != ZQ_RC_OUT_OF_MEMORY) break;
    ++failures;
    // The count is kept in the context and in the model, and a failed add must leave both at 2.
    // Had one moved, the next round would start from arrays and counts that disagree.
    EXPECT_EQ(h.zq->app_n, 2);
    EXPECT_EQ(h.zq->model->n, 2);
    EXPECT_EQ(h.zq->sticky_error, 0);
    EXPECT_EQ(h.zq->app_xLoBnds[1], -3.0);
    EXPECT_EQ(h.zq->var_scale_factors[1], 4.0);
    // A working setter shows that running out of memory does not block the context, which the
    // retry in the next round depends on.
    EXPECT_EQ(ZQ_set_var_upbnd(h.zq, 1, 9.0), 0);
  }
  EXPECT_EQ(rc, 0);
  EXPECT_GE(failures, 10);  // one per array the call grows
  // Exactly one add took effect, 2 + 3 = 5, however many attempts failed before it.
  EXPECT_EQ(h.zq->app_n, 5);
  EXPECT_EQ(h.lo(), (std::vector<double>{-kInf, -3.0, -kInf, -kInf, -kInf}));
  EXPECT_EQ(h.zq->var_scale_factors[4], 1.0);
}

}  // namespace

// Variables added after the per-variable MIP and complementarity data were
// set get the neutral entries: strategy -1 (the option decides), priority 0,
// no start value and no complementarity partner.
TEST(Variables, AddVarsGrowsTheOptionalPerVariableData) {
  ZQ_context_ptr zq = nullptr;
  ASSERT_EQ(ZQ_new(&zq), 0);
  ASSERT_EQ(ZQ_add_vars(zq, 2, nullptr), 0);
  const int types[] = {1, 1};
  ASSERT_EQ(ZQ_set_var_types_all(zq, types), 0);
  const int strategies[] = {1, 2};
  ASSERT_EQ(ZQ_set_mip_intvar_strategies_all(zq, strategies), 0);
  // This sets the priority of x[1] alone; x[0] is expected to read 0 below although no call gave
  // it one.
  ASSERT_EQ(ZQ_set_mip_branching_priority(zq, 1, 5), 0);
  const double starts[] = {0.5, 1.5};
  ASSERT_EQ(ZQ_set_mip_var_primal_init_values_all(zq, starts), 0);
  const int cc_types[] = {0}, a[] = {0}, b[] = {1};
  // The single pair (0, 1) is stored in both directions: the partner of x[0] is 1 and the partner
  // of x[1] is 0.
  ASSERT_EQ(ZQ_set_compcons(zq, 1, cc_types, a, b), 0);

  ASSERT_EQ(ZQ_add_vars(zq, 3, nullptr), 0);
  ASSERT_EQ(zq->app_n, 5);
  const int want_strategy[] = {1, 2, -1, -1, -1};
  const int want_priority[] = {0, 5, 0, 0, 0};
  const double want_start[] = {0.5, 1.5, 0.0, 0.0, 0.0};
  // A missing partner has to be -1, because 0 is the index of a real variable.
  const int want_partner[] = {1, 0, -1, -1, -1};
  for (int j = 0; j < 5; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(zq->mip.intvar_strategies[j], want_strategy[j]);
    EXPECT_EQ(zq->mip.branch_priorities[j], want_priority[j]);
    EXPECT_EQ(zq->mip.x_init[j], want_start[j]);
    EXPECT_EQ(zq->cc_partner[j], want_partner[j]);
  }
  EXPECT_EQ(ZQ_free(&zq), 0);
}
