// Variable attributes: properties, tolerances, scalings, names, honour-bounds
// values, initial values and initial bound multipliers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "core/context.h"
#include "common/test_model_fixture.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// Checks the variable attribute calls by return code, exact printed text and the context's own
// arrays. Two kinds of bad setter input are kept apart: a wrong index, count or NULL list puts the
// context in error and blocks later setters, while an unusable value inside a valid list is
// replaced or skipped with a message and the call returns 0. Name getter errors and a failed
// allocation set return_code but leave sticky_error at 0. Table-driven tests build a new TestModel
// per row, since a recorded error would make the next call fail for the wrong reason.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The 5 is the variable count of the model, so this text fits only a TestModel with five
// variables.
const std::string kRange5 = "       The index should be less than 5 and non-negative.\n";

}  // namespace

// Every family stops at the first bad index with the two lines, keeps the
// entries before it and leaves the context in error.
TEST(VariableAttrs, BadIndexStopsTheListWithTheTwoLines) {
  // A bad index between two good ones: variable 0 must be stored, and variable 1, listed after the
  // 9, shows whether the loop really stopped.
  const int idx[] = {0, 9, 1};
  const char* names[] = {"p", "q", "r"};
  struct Case {
    const char* family;
    std::function<int(ZQ_context*)> call;
    std::function<void(ZQ_context*)> check;  // entry 0 stored, entry 1 untouched
  };
  const Case cases[] = {
      {"properties",
       [&](ZQ_context* zq) {
         const int v[] = {1, 1, 1};
         return ZQ_set_var_properties(zq, 3, idx, v);
       },
       [](ZQ_context* zq) {
         EXPECT_EQ(zq->linear_vars[0], 1);
         EXPECT_EQ(zq->linear_vars[1], 0);
       }},
      {"feastols",
       [&](ZQ_context* zq) {
         const double v[] = {1e-3, 1e-3, 1e-3};
         return ZQ_set_var_feastols(zq, 3, idx, v);
       },
       [](ZQ_context* zq) {
         EXPECT_EQ(zq->var_feastols[0], 1e-3);
         // The array covers all variables after the first store, so the entry that was never
         // reached can be read and holds its default.
         EXPECT_EQ(zq->var_feastols[1], 0.0);
       }},
      {"scalings",
       [&](ZQ_context* zq) {
         const double f[] = {2.0, 2.0, 2.0};
         const double c[] = {3.0, 3.0, 3.0};
         return ZQ_set_var_scalings(zq, 3, idx, f, c);
       },
       [](ZQ_context* zq) {
         // Factors are all handled before the first centre.
         EXPECT_EQ(zq->var_scale_factors[0], 2.0);
         EXPECT_EQ(zq->var_scale_factors[1], 1.0);
         EXPECT_EQ(zq->var_scale_centers, nullptr);
       }},
      {"names", [&](ZQ_context* zq) { return ZQ_set_var_names(zq, 3, idx, names); },
       [](ZQ_context* zq) {
         EXPECT_STREQ(zq->var_names[0], "p");
         // A variable without a name is a NULL entry in the array, not an empty string.
         EXPECT_EQ(zq->var_names[1], nullptr);
       }},
      {"honorbnds",
       [&](ZQ_context* zq) {
         const int v[] = {2, 2, 2};
         return ZQ_set_var_honorbnds(zq, 3, idx, v);
       },
       [](ZQ_context* zq) {
         EXPECT_EQ(zq->var_honorbnds[0], 2);
         EXPECT_EQ(zq->var_honorbnds[1], 0);
       }},
      {"primal init values",
       [&](ZQ_context* zq) {
         const double v[] = {4.0, 4.0, 4.0};
         return ZQ_set_var_primal_init_values(zq, 3, idx, v);
       },
       [](ZQ_context* zq) {
         EXPECT_EQ(zq->app_x[0], 4.0);
         EXPECT_EQ(zq->app_x[1], 0.0);
         // A value of 0.0 alone could also be a given one; x_init_given is what tells the two
         // apart.
         EXPECT_EQ(zq->x_init_given[1], 0);
       }},
      {"dual init values",
       [&](ZQ_context* zq) {
         const double v[] = {5.0, 5.0, 5.0};
         return ZQ_set_var_dual_init_values(zq, 3, idx, v);
       },
       [](ZQ_context* zq) {
         // The offset 2 is the constraint count of TestModel h(5, 2). Bound multipliers follow the
         // constraint multipliers, so variable 0 sits at lambda[2] and variable 1 at lambda[3].
         EXPECT_EQ(zq->lambda[2 + 0], 5.0);
         EXPECT_EQ(zq->lambda[2 + 1], 0.0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    TestModel h(5, 2);
    EXPECT_EQ(c.call(h.zq), ZQ_RC_BAD_VAR_INDEX);
    EXPECT_EQ(h.take(), "ERROR: Variable index 9 outside of range.\n" + kRange5);
    c.check(h.zq);
    EXPECT_EQ(h.zq->return_code, ZQ_RC_BAD_VAR_INDEX);
    EXPECT_EQ(h.zq->request_code, 5);
    // The arguments are valid, so only the earlier error can cause this refusal. It prints
    // nothing, which the next check can see because the first message has already been taken.
    EXPECT_EQ(ZQ_set_var_feastol(h.zq, 0, 1.0), ZQ_RC_ILLEGAL_CALL);
    EXPECT_EQ(h.take(), "");
  }
}

TEST(VariableAttrs, CountAndNullArgumentsAreRecordedErrors) {
  const int idx[] = {0};
  const double d[] = {1.0};
  struct Case {
    const char* name;
    std::function<int(ZQ_context*)> call;
    int code;
    const char* message;
  };
  // Each row has a single fault. The messages name the list form even when another form was
  // called: ZQ_set_var_feastols_all() reports ZQ_set_var_feastols(), and ZQ_set_var_name() reports
  // the plural parameter xNames. For scalings only two NULL lists together are an error; one alone
  // is accepted.
  const Case cases[] = {
      {"negative count", [&](ZQ_context* zq) { return ZQ_set_var_feastols(zq, -1, idx, d); }, ZQ_RC_BAD_SIZE,
       "ERROR: The number of variables passed to ZQ_set_var_feastols() must be non-negative.\n"},
      {"no index list", [&](ZQ_context* zq) { return ZQ_set_var_honorbnds(zq, 1, nullptr, idx); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter indexVars passed to ZQ_set_var_honorbnds() is NULL.\n"},
      {"no properties", [&](ZQ_context* zq) { return ZQ_set_var_properties(zq, 1, idx, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter varProperties passed to ZQ_set_var_properties() is NULL.\n"},
      {"no tolerances", [&](ZQ_context* zq) { return ZQ_set_var_feastols_all(zq, nullptr); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter xFeasTols passed to ZQ_set_var_feastols() is NULL.\n"},
      {"no scalings", [&](ZQ_context* zq) { return ZQ_set_var_scalings(zq, 1, idx, nullptr, nullptr); },
       ZQ_RC_NULL_POINTER,
       "ERROR: Both parameters xScaleFactors and xScaleCenters passed to ZQ_set_var_scalings() are NULL.\n"},
      {"no names", [&](ZQ_context* zq) { return ZQ_set_var_names(zq, 1, idx, nullptr); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter xNames passed to ZQ_set_var_names() is NULL.\n"},
      {"a NULL name", [&](ZQ_context* zq) { return ZQ_set_var_name(zq, 0, nullptr); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter xNames passed to ZQ_set_var_names() is NULL.\n"},
      {"no initial values", [&](ZQ_context* zq) { return ZQ_set_var_primal_init_values(zq, 1, idx, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter xInitVals passed to ZQ_set_var_primal_init_values() is NULL.\n"},
      {"no multipliers", [&](ZQ_context* zq) { return ZQ_set_var_dual_init_values(zq, 1, idx, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter lambdaInitVals passed to ZQ_set_var_dual_init_values() is NULL.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel h(3, -1);
    EXPECT_EQ(c.call(h.zq), c.code);
    EXPECT_EQ(h.take(), c.message);
    // Unlike the name getters, a setter with bad arguments leaves the context in error.
    EXPECT_EQ(h.zq->sticky_error, 1);
    EXPECT_EQ(h.zq->request_code, 5);
  }
}

TEST(VariableAttrs, SingularAndAllFormsNameTheirChecks) {
  {
    // Before any variable the singular form names the list form.
    TestModel h(-1, -1);
    EXPECT_EQ(ZQ_set_var_honorbnd(h.zq, 0, 1), ZQ_RC_ILLEGAL_CALL);
    EXPECT_EQ(h.take(), "ERROR: ZQ_add_var*() must be called before ZQ_set_var_honorbnds().\n");
  }
  {
    TestModel h(-1, -1);
    // A real array, so that the missing variables are the only possible reason for the refusal.
    const double v[] = {0.0};
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(h.zq, v), ZQ_RC_ILLEGAL_CALL);
    EXPECT_EQ(h.take(), "ERROR: ZQ_add_var*() must be called before ZQ_set_var_primal_init_values_all().\n");
  }
  {
    // With no variables the _all forms have nothing to do.
    TestModel h(0, -1);
    // The same NULL is an error on a model with three variables; here the count is 0, so the list
    // is never needed.
    EXPECT_EQ(ZQ_set_var_feastols_all(h.zq, nullptr), 0);
    EXPECT_EQ(h.zq->sticky_error, 0);
  }
}

TEST(VariableAttrs, PropertiesStoreZeroForBadValuesAndAreRefusedAfterASolve) {
  TestModel h(3, -1);
  const int idx[] = {0, 1};
  // The 5 is refused for variable 1 only. Despite the ERROR text the call returns 0, stores 0 for
  // that variable and leaves the context usable.
  const int v[] = {1, 5};
  EXPECT_EQ(ZQ_set_var_properties(h.zq, 2, idx, v), 0);
  EXPECT_EQ(h.take(),
            "ERROR: A bad varProperties value was specified for variable 1.\n"
            "       This variable will use default properties.\n");
  EXPECT_EQ(h.zq->linearvars_given, 1);
  EXPECT_EQ(h.zq->linear_vars[0], 1);
  EXPECT_EQ(h.zq->linear_vars[1], 0);
  EXPECT_EQ(h.zq->sticky_error, 0);

  EXPECT_EQ(ZQ_set_var_property(h.zq, 2, 1), 0);
  EXPECT_EQ(h.zq->linear_vars[2], 1);

  // The state is written directly instead of running a solve. This test uses -1 here and 1 further
  // down, so both signs must count as solved.
  h.zq->solve_state = -1;
  const int all[] = {1, 1, 1};
  // Here the message carries the _all name, whereas the singular form below reports the list form.
  EXPECT_EQ(ZQ_set_var_properties_all(h.zq, all), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(h.take(),
            "ERROR: ZQ_set_var_properties_all() cannot be called to modify the existing problem\n"
            "       after a solve.\n");
  EXPECT_EQ(h.zq->sticky_error, 1);

  // A second model is needed: h is now in error and would refuse the call for that reason, hiding
  // the check on solve_state.
  TestModel g(1, -1);
  g.zq->solve_state = 1;
  EXPECT_EQ(ZQ_set_var_property(g.zq, 0, 1), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(g.take(),
            "ERROR: ZQ_set_var_properties() cannot be called to modify the existing problem\n"
            "       after a solve.\n");
  // The refusal comes before any storage is created, so the array pointer is still NULL.
  EXPECT_EQ(g.zq->linear_vars, nullptr);
}

TEST(VariableAttrs, TolerancesAreStoredAsGivenAndSetTheSharedFlag) {
  TestModel h(3, -1);
  EXPECT_EQ(h.zq->feastols_given, 0);
  const int idx[] = {1, 2};
  const double tol[] = {1e-4, -1.0};
  EXPECT_EQ(ZQ_set_var_feastols(h.zq, 2, idx, tol), 0);
  EXPECT_EQ(h.zq->feastols_given, 1);
  // 0 and negative entries stay as they are: they select the common tolerance.
  EXPECT_EQ(h.zq->var_feastols[0], 0.0);
  // The lists are matched by index, not by position: tol[0] belongs to variable 1 because idx[0]
  // is 1. Variable 0 was not listed and keeps 0.0.
  EXPECT_EQ(h.zq->var_feastols[1], 1e-4);
  EXPECT_EQ(h.zq->var_feastols[2], -1.0);
  EXPECT_EQ(h.take(), "");
  // Accepted after a solve too.
  h.zq->solve_state = -1;
  EXPECT_EQ(ZQ_set_var_feastol(h.zq, 0, 2e-4), 0);
  EXPECT_EQ(h.zq->var_feastols[0], 2e-4);
}

TEST(VariableAttrs, ScalingsKeepFactorsAndCentresApart) {
  TestModel h(4, -1);
  const int idx[] = {1};
  const double centre[] = {2.0};
  // Leaving out the factors is allowed, and their array is then not even created. Code that reads
  // the scalings has to expect either pointer to be NULL.
  EXPECT_EQ(ZQ_set_var_scalings(h.zq, 1, idx, nullptr, centre), 0);
  EXPECT_EQ(h.zq->var_scale_factors, nullptr);
  ASSERT_NE(h.zq->var_scale_centers, nullptr);
  EXPECT_EQ(h.zq->var_scale_centers[1], 2.0);
  EXPECT_EQ(h.zq->var_scale_centers[0], 0.0);

  EXPECT_EQ(ZQ_set_var_scaling(h.zq, 2, 10.0, 0.0), 0);
  // The factor array first appears with this call, and variables not listed get 1.0, the neutral
  // factor, while unlisted centres get 0.0.
  EXPECT_EQ(h.zq->var_scale_factors[0], 1.0);
  EXPECT_EQ(h.zq->var_scale_factors[2], 10.0);
  EXPECT_EQ(h.take(), "");
  // A bad factor does not cancel its centre. For variable 2 the factor goes from 10.0 to 1.0, not
  // back to the earlier value, and the centre 5.0 is still stored.
  EXPECT_EQ(ZQ_set_var_scaling(h.zq, 2, -1.0, 5.0), 0);
  // The number in brackets is the position in the list, which is 0 for the singular form, while
  // the variable number is given separately.
  EXPECT_EQ(h.take(),
            "WARNING: xScaleFactors[0] corresponding to variable 2\n"
            "         is non-positive.  The default scaling will be used.\n");
  EXPECT_EQ(h.zq->var_scale_factors[2], 1.0);
  EXPECT_EQ(h.zq->var_scale_centers[2], 5.0);
  EXPECT_EQ(h.zq->sticky_error, 0);
}

TEST(VariableAttrs, ScaleFactorsThatAreNotPositiveNumbersBecomeOne) {
  TestModel h(4, -1);
  const int idx[] = {0, 1, 2, 3};
  // NaN is in the list because every ordered comparison with it is false, so a test for "<= 0"
  // alone would let it through. Infinity is positive and needs its own check as well.
  const double f[] = {0.0, kNaN, kInfinity, 0.5};
  EXPECT_EQ(ZQ_set_var_scalings(h.zq, 4, idx, f, nullptr), 0);
  // The text is taken once and searched in the loop, because take() does not return the same
  // output twice.
  const std::string text = h.take();
  for (int k = 0; k < 3; ++k) {
    // Position and variable number agree here only because idx[k] equals k.
    const std::string line = "WARNING: xScaleFactors[" + std::to_string(k) + "] corresponding to variable " +
                             std::to_string(k) + "\n";
    EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(h.zq->var_scale_factors[k], 1.0);
  }
  EXPECT_EQ(h.zq->var_scale_factors[3], 0.5);
}

TEST(VariableAttrs, NamesAreCopiedAndReadBackWithinTheBuffer) {
  TestModel h(3, -1);
  const int idx[] = {0, 1};
  // An array rather than a pointer to a literal, since the test changes it after the call.
  char first[] = "a";
  const char* names[] = {first, "abc"};
  EXPECT_EQ(ZQ_set_var_names(h.zq, 2, idx, names), 0);
  EXPECT_EQ(h.zq->names_given, 1);
  first[0] = 'z';  // the context keeps its own copy

  // "abc" needs four bytes with its terminator, so three are one too few. The filler shows that a
  // failed call writes nothing, not even a shortened name.
  char buf3[3] = {'#', '#', '#'};
  EXPECT_EQ(ZQ_get_var_name(h.zq, 1, 3, buf3), ZQ_RC_BAD_SIZE);
  EXPECT_EQ(h.take(), "ERROR: Length of variable name abc is greater than buffer size 3\n");
  // The length is passed because buf3 has no terminating zero.
  EXPECT_EQ(std::string(buf3, 3), "###");
  EXPECT_EQ(h.zq->return_code, ZQ_RC_BAD_SIZE);
  // A getter error is reported in return_code only; the setter calls further down must still work.
  EXPECT_EQ(h.zq->sticky_error, 0);
  EXPECT_EQ(h.zq->request_code, 0);

  char buf4[4];
  EXPECT_EQ(ZQ_get_var_name(h.zq, 1, 4, buf4), 0);
  EXPECT_STREQ(buf4, "abc");

  // All three: the unnamed variable reads as the empty name.
  char b0[8], b1[8], b2[8] = "junk";
  char* bufs[] = {b0, b1, b2};
  EXPECT_EQ(ZQ_get_var_names_all(h.zq, 8, bufs), 0);
  EXPECT_STREQ(b0, "a");
  EXPECT_STREQ(b1, "abc");
  // Once some variable has a name, an unnamed one is written as an empty string, so the "junk"
  // must be gone.
  EXPECT_STREQ(b2, "");

  // Renaming replaces the earlier name.
  EXPECT_EQ(ZQ_set_var_name(h.zq, 1, "longer_name"), 0);
  // "longer_name" has 11 characters and needs 12 bytes: 8 fails, and the 12 of big fit exactly.
  EXPECT_EQ(ZQ_get_var_name(h.zq, 1, 8, b0), ZQ_RC_BAD_SIZE);
  EXPECT_EQ(h.take(), "ERROR: Length of variable name longer_name is greater than buffer size 8\n");
  char big[12];
  EXPECT_EQ(ZQ_get_var_name(h.zq, 1, 12, big), 0);
  EXPECT_STREQ(big, "longer_name");
  EXPECT_EQ(ZQ_set_var_feastol(h.zq, 0, 1.0), 0);  // the getter error left the context usable
}

TEST(VariableAttrs, NameGetterArguments) {
  struct Case {
    const char* name;
    int n;  // variables of the model
    std::function<int(ZQ_context*)> call;
    int code;
    const char* message;
  };
  char buf[8] = "keep";
  // Four entries because one row asks for four names. They all point to the same buffer, so a
  // single comparison at the end detects a write through any of them.
  char* bufs[] = {buf, buf, buf, buf};
  const int idx[] = {0, 1, 2, 3};
  // The order of checks shows in two rows. Without variables the singular getter fails on its
  // count of 1 being above 0, not on the index. Index 3 with three variables is the first one out
  // of range.
  const Case cases[] = {
      {"negative count", 3, [&](ZQ_context* zq) { return ZQ_get_var_names(zq, -2, idx, 8, bufs); },
       ZQ_RC_BAD_SIZE, "ERROR: The number of variables passed to ZQ_get_var_names() must be non-negative.\n"},
      {"count above n", 3, [&](ZQ_context* zq) { return ZQ_get_var_names(zq, 4, idx, 8, bufs); }, ZQ_RC_BAD_SIZE,
       "ERROR: The number of variables passed to ZQ_get_var_names() must not exceed 3.\n"},
      {"singular without variables", 0, [&](ZQ_context* zq) { return ZQ_get_var_name(zq, 0, 8, buf); },
       ZQ_RC_BAD_SIZE, "ERROR: The number of variables passed to ZQ_get_var_names() must not exceed 0.\n"},
      {"no index list", 3, [&](ZQ_context* zq) { return ZQ_get_var_names(zq, 1, nullptr, 8, bufs); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter indexVars passed to ZQ_get_var_names() is NULL.\n"},
      {"no buffers", 3, [&](ZQ_context* zq) { return ZQ_get_var_names(zq, 1, idx, 8, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter xNames passed to ZQ_get_var_names() is NULL.\n"},
      {"singular NULL buffer", 3, [&](ZQ_context* zq) { return ZQ_get_var_name(zq, 0, 8, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter xNames passed to ZQ_get_var_names() is NULL.\n"},
      {"bad index", 3, [&](ZQ_context* zq) { return ZQ_get_var_name(zq, 3, 8, buf); }, ZQ_RC_BAD_VAR_INDEX,
       "ERROR: Variable index 3 outside of range.\n"
       "       The index should be less than 3 and non-negative.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel h(c.n, -1);
    // A name must exist first, because without any name the getters leave the buffers alone anyway
    // and an unchanged "keep" would prove nothing. The model with no variables has nothing to
    // name.
    if (c.n > 0) {
      ASSERT_EQ(ZQ_set_var_name(h.zq, 0, "x0"), 0);
    }
    EXPECT_EQ(c.call(h.zq), c.code);
    EXPECT_EQ(h.take(), c.message);
    EXPECT_EQ(h.zq->return_code, c.code);
    EXPECT_EQ(h.zq->sticky_error, 0);
    EXPECT_STREQ(buf, "keep");
  }
}

TEST(VariableAttrs, NameGettersWriteNothingBeforeAnyName) {
  TestModel h(2, 1);
  char b0[4] = "u", b1[4] = "v";
  char* bufs[] = {b0, b1};
  // The call succeeds without touching the buffers, so a caller cannot learn from the return code
  // that nothing was written and has to initialise them itself.
  EXPECT_EQ(ZQ_get_var_names_all(h.zq, 4, bufs), 0);
  EXPECT_STREQ(b0, "u");
  EXPECT_STREQ(b1, "v");
  // A constraint name sets the shared flag, but variables still have none.
  EXPECT_EQ(ZQ_set_con_name(h.zq, 0, "c"), 0);
  // The getters depend on whether variables have names, not on the flag alone; otherwise "v" would
  // be replaced by an empty string here.
  EXPECT_EQ(ZQ_get_var_name(h.zq, 1, 4, b1), 0);
  EXPECT_STREQ(b1, "v");
}

TEST(VariableAttrs, HonourBoundsValuesOutsideZeroToTwoBecomeZero) {
  struct Case {
    int value;
    int stored;
    // Whether the value is expected to print the error text; the call returns 0 either way.
    bool message;
  };
  const Case cases[] = {{0, 0, false}, {1, 1, false}, {2, 2, false}, {3, 0, true}, {-1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TestModel h(2, -1);
    // Stores 1 first, so that a 0 found afterwards was written by the second call. With 3, for
    // example, the entry goes from 1 to 0 rather than keeping the earlier setting.
    ASSERT_EQ(ZQ_set_var_honorbnd(h.zq, 1, 1), 0);
    EXPECT_EQ(ZQ_set_var_honorbnd(h.zq, 1, c.value), 0);
    EXPECT_EQ(h.zq->var_honorbnds[1], c.stored);
    EXPECT_EQ(h.zq->honorbnds_given, 1);
    const std::string expected =
        c.message ? "ERROR: A bad honorbnds value was specified for honorBnds[0] corresponding to variable 1.\n"
                    "       This variable will be marked as ZQ_HONORBNDS_NO.\n"
                  : "";
    EXPECT_EQ(h.take(), expected);
    EXPECT_EQ(h.zq->sticky_error, 0);
  }
}

TEST(VariableAttrs, UndefinedInitialValuesAreSkipped) {
  TestModel h(2, -1);
  const int idx[] = {0, 1};
  const double v[] = {1.5, kNaN};
  // The flag starts at 1 and means that no usable initial value has been given yet. One good entry
  // is enough to clear it, even when another entry in the list is skipped.
  EXPECT_EQ(h.zq->no_initpt, 1);
  EXPECT_EQ(ZQ_set_var_primal_init_values(h.zq, 2, idx, v), 0);
  EXPECT_EQ(h.take(),
            "WARNING: Initial primal value x[1] is undefined.\n"
            "         Skip initializing this variable.\n");
  EXPECT_EQ(h.zq->app_x[0], 1.5);
  EXPECT_EQ(h.zq->x_init_given[0], 1);
  EXPECT_EQ(h.zq->app_x[1], 0.0);
  EXPECT_EQ(h.zq->x_init_given[1], 0);
  EXPECT_EQ(h.zq->no_initpt, 0);

  TestModel fresh(2, -1);
  // Infinity counts as undefined just like NaN. It is the only value offered, so the flag must
  // stay at 1 although the call succeeds.
  EXPECT_EQ(ZQ_set_var_primal_init_value(fresh.zq, 0, -kInfinity), 0);
  EXPECT_EQ(fresh.zq->no_initpt, 1);
  EXPECT_EQ(fresh.zq->x_init_given[0], 0);
}

TEST(VariableAttrs, InitialBoundMultipliersSitBehindTheConstraints) {
  TestModel h(3, 2);
  const int idx[] = {2, 0};
  const double v[] = {-4.0, kInfinity};
  EXPECT_EQ(h.zq->no_initlambda, 1);
  EXPECT_EQ(ZQ_set_var_dual_init_values(h.zq, 2, idx, v), 0);
  EXPECT_EQ(h.take(),
            "WARNING: Initial dual value corresponding to variable x[0] is undefined.\n"
            "         Skip initializing this dual variable.\n");
  // With two constraints, variable 2 belongs at lambda[2 + 2], index 4. Without the offset the
  // value would land in lambda[2], the slot of variable 0, which is checked below to be 0.0.
  EXPECT_EQ(h.zq->lambda[2 + 2], -4.0);
  // The second copy holds bound multipliers only, so it is indexed by the variable number without
  // the offset. Both places have to be kept in step.
  EXPECT_EQ(h.zq->saved_bound_lambda[2], -4.0);
  EXPECT_EQ(h.zq->lambda[2 + 0], 0.0);
  EXPECT_EQ(h.zq->saved_bound_lambda[0], 0.0);
  // The first two entries belong to the constraints and must not change.
  EXPECT_EQ(h.zq->lambda[0], 0.0);
  EXPECT_EQ(h.zq->lambda[1], 0.0);
  EXPECT_EQ(h.zq->no_initlambda, 0);

  TestModel fresh(1, 0);
  // A skipped value must not make the context believe that multipliers were supplied.
  EXPECT_EQ(ZQ_set_var_dual_init_value(fresh.zq, 0, kNaN), 0);
  EXPECT_EQ(fresh.zq->no_initlambda, 1);
}

// An allocation failure while a name is stored returns -503 through the
// recovery point: the mutex is released, earlier names stay, and the
// context stays usable.
TEST(VariableAttrs, OutOfMemoryLeavesTheContextUsable) {
  TestModel h(3, -1);
  const int idx[] = {0, 1};
  const char* names[] = {"first", "second"};
  // Naming variable 2 beforehand creates the name array, so the allocations counted below are just
  // the name buffers.
  ASSERT_EQ(ZQ_set_var_name(h.zq, 2, "kept"), 0);
  zqAllocFailAt(2);  // the name buffer of the second variable
  EXPECT_EQ(ZQ_set_var_names(h.zq, 2, idx, names), ZQ_RC_OUT_OF_MEMORY);
  // Switches the forced failure off before anything else allocates.
  zqAllocFailAt(0);
  // Drops whatever was printed; the test makes no claim about the text.
  h.take();
  EXPECT_EQ(h.zq->return_code, ZQ_RC_OUT_OF_MEMORY);
  EXPECT_EQ(h.zq->sticky_error, 0);
  EXPECT_STREQ(h.zq->var_names[0], "first");
  // The entry whose buffer could not be allocated stays NULL and does not point at unfinished
  // storage.
  EXPECT_EQ(h.zq->var_names[1], nullptr);
  EXPECT_STREQ(h.zq->var_names[2], "kept");
  // The same list is passed again in full, so storing "first" a second time must also work.
  EXPECT_EQ(ZQ_set_var_names(h.zq, 2, idx, names), 0);
  EXPECT_STREQ(h.zq->var_names[1], "second");
}
