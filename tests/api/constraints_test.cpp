// Constraints of the current interface: creation and the growth of every
// per-constraint array, bounds, properties, structure types and the
// argument errors.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/context.h"
#include "common/test_model_fixture.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// Drives the constraint calls of the C interface on small models and checks return codes, message
// texts and the context's own arrays. A typical test builds a Host, makes a few calls, then
// compares the outcome through lo(), up(), types() or the fields behind h.zq; take() hands back
// the messages collected so far and empties the collection. A refused setter marks the context
// through sticky_error, and later setters then fail silently, so setter error cases each get a new
// Host. Failed getters leave that mark alone, which lets getter cases share one.
constexpr double kInf = 1.7976931348623157e308;
// Real infinity, which the bound setters refuse. kInf above is the largest finite double; it is a
// legal argument and also the value that an unset bound holds.
constexpr double kIeeeInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A current-interface context with n variables and m constraints whose
// messages are collected.
struct Host : TestModel {
  // An m of -1 leaves the constraints not added at all, which differs from 0: a bound setter then
  // answers that ZQ_add_con*() must be called first.
  Host(int n, int m) : TestModel(n, m) {}
  // Sized from app_m because the _all getter takes no length and writes one value per constraint.
  // The check is an EXPECT since gtest's ASSERT macros cannot be used in a function that returns a
  // value; after a failure the caller still gets a vector of the right size.
  std::vector<double> lo() {
    std::vector<double> v(zq->app_m);
    EXPECT_EQ(ZQ_get_con_lobnds_all(zq, v.data()), 0);
    return v;
  }
  std::vector<double> up() {
    std::vector<double> v(zq->app_m);
    EXPECT_EQ(ZQ_get_con_upbnds_all(zq, v.data()), 0);
    return v;
  }
  std::vector<int> types() {
    std::vector<int> v(zq->app_m);
    EXPECT_EQ(ZQ_get_con_types_all(zq, v.data()), 0);
    return v;
  }
};

// Indices continue across calls: the first call hands out 0 and 1, the second 2 to 4. New
// constraints start unbounded, with type -1 and with zero marks, constants and flags, before the
// three ways of setting bounds are mixed.
TEST(Constraints, FiveConstraintsInTwoCallsBoundedAndReadBack) {
  Host h(-1, -1);
  // Large enough for the bigger of the two calls. The first one is asked for two indices, so
  // idx[2] is not checked until the second has run.
  int idx[3] = {-1, -1, -1};
  ASSERT_EQ(ZQ_add_cons(h.zq, 2, idx), 0);
  EXPECT_EQ(idx[0], 0);
  EXPECT_EQ(idx[1], 1);
  ASSERT_EQ(ZQ_add_cons(h.zq, 3, idx), 0);
  EXPECT_EQ(idx[0], 2);
  EXPECT_EQ(idx[2], 4);
  int m = -1;
  EXPECT_EQ(ZQ_get_number_cons(h.zq, &m), 0);
  EXPECT_EQ(m, 5);
  EXPECT_EQ(h.lo(), std::vector<double>(5, -kInf));
  EXPECT_EQ(h.up(), std::vector<double>(5, kInf));
  EXPECT_EQ(h.types(), std::vector<int>(5, -1));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(h.zq->con_func_types[i], 0);
    EXPECT_EQ(h.zq->con_constants[i], 0.0);
    EXPECT_EQ(h.zq->model->lin->con_flags[i], 0);
    EXPECT_EQ(h.zq->model->quad->con_flags[i], 0);
  }

  // Deliberately unsorted, to show that values follow the index list: constraint 4 gets 9.0 and
  // constraint 1 gets 1.0, while 0, 2 and 3 keep kInf.
  const int listIdx[2] = {4, 1};
  const double listUp[2] = {9.0, 1.0};
  ASSERT_EQ(ZQ_set_con_upbnds(h.zq, 2, listIdx, listUp), 0);
  const double lo[5] = {-1.0, -kInf, 0.0, 2.0, -9.0};
  ASSERT_EQ(ZQ_set_con_lobnds_all(h.zq, lo), 0);
  // Must come after the _all call, which writes 0.0 as the lower bound of constraint 2. The
  // equality then replaces both of its bounds with 3.0.
  ASSERT_EQ(ZQ_set_con_eqbnd(h.zq, 2, 3.0), 0);
  EXPECT_EQ(h.lo(), (std::vector<double>{-1.0, -kInf, 3.0, 2.0, -9.0}));
  EXPECT_EQ(h.up(), (std::vector<double>{kInf, 1.0, 3.0, kInf, 9.0}));
  const int some[2] = {2, 4};
  double eq[2] = {};
  // Constraint 4 is no equality, its bounds being -9.0 and 9.0. The getter accepts it all the same
  // and yields -9.0, the lower one.
  EXPECT_EQ(ZQ_get_con_eqbnds(h.zq, 2, some, eq), 0);
  EXPECT_EQ(eq[0], 3.0);
  EXPECT_EQ(eq[1], -9.0);
  EXPECT_EQ(h.take(), "");
}

// Setting an equality writes both bounds and keeps no separate value. Once the upper bound moves
// to 7.0 the constraint is the range 5.0 to 7.0, and the equality getter still succeeds with 5.0.
TEST(Constraints, EqualityBoundReadsTheLowerBound) {
  Host h(0, 2);
  ASSERT_EQ(ZQ_set_con_eqbnd(h.zq, 1, 5.0), 0);
  EXPECT_EQ(h.lo()[1], 5.0);
  EXPECT_EQ(h.up()[1], 5.0);
  ASSERT_EQ(ZQ_set_con_upbnd(h.zq, 1, 7.0), 0);
  double v = 0;
  EXPECT_EQ(ZQ_get_con_eqbnd(h.zq, 1, &v), 0);
  EXPECT_EQ(v, 5.0);
  EXPECT_EQ(ZQ_get_con_upbnd(h.zq, 1, &v), 0);
  EXPECT_EQ(v, 7.0);
}

TEST(Constraints, BoundsMustBeFiniteAndTheLargestDoubleIsInfinite) {
  struct Setter {
    const char* word;
    int (*set)(ZQ_context_ptr, int, double);
  };
  // The three singular setters share one signature, so the same checks run over all of them; word
  // is the part of the message that differs.
  const Setter setters[] = {
      {"lower", ZQ_set_con_lobnd}, {"upper", ZQ_set_con_upbnd}, {"equality", ZQ_set_con_eqbnd}};
  for (const Setter& s : setters) {
    for (double bad : {kIeeeInf, -kIeeeInf, kNaN}) {
      SCOPED_TRACE(std::string(s.word) + " " + std::to_string(bad));
      // Built anew for each bad value, because the refusal leaves the context in error and would
      // make the next setter fail for another reason.
      Host h(1, 3);
      EXPECT_EQ(s.set(h.zq, 1, bad), ZQ_RC_BAD_CON_BOUND);
      EXPECT_EQ(h.take(), std::string("ERROR: The ") + s.word +
                              " bound specified for constraint index 1 is undefined.\n");
      // Validation precedes storing: both bounds of constraint 1 still hold their defaults, also
      // for the equality setter, which would write the two.
      EXPECT_EQ(h.zq->con_lo_bnds[1], -kInf);
      EXPECT_EQ(h.zq->con_up_bnds[1], kInf);
      // Valid arguments on another constraint, and even on a variable, are now turned down. The
      // empty take() below shows that these follow-up refusals add no message.
      EXPECT_EQ(ZQ_set_con_lobnd(h.zq, 0, 1.0), ZQ_RC_ILLEGAL_CALL);
      EXPECT_EQ(ZQ_set_var_lobnd(h.zq, 0, 1.0), ZQ_RC_ILLEGAL_CALL);
      EXPECT_EQ(h.take(), "");
    }
    SCOPED_TRACE(s.word);
    Host h(1, 3);
    // Either sign of the largest double is accepted by each setter, so kInf may be given as a
    // lower bound and -kInf as an upper one.
    EXPECT_EQ(s.set(h.zq, 0, kInf), 0);
    EXPECT_EQ(s.set(h.zq, 1, -kInf), 0);
    EXPECT_EQ(h.take(), "");
  }
}

// The list is handled in order and nothing is rolled back. Entry 0 stores 1.0, index 7 stops the
// call, and the last entry is never reached, so constraint 1 keeps -kInf. A caller that gets an
// index error has to expect a partly applied list.
TEST(Constraints, IndexErrorStopsTheListAndKeepsTheEarlierEntries) {
  Host h(1, 5);
  const int idx[3] = {0, 7, 1};
  const double v[3] = {1.0, 2.0, 3.0};
  EXPECT_EQ(ZQ_set_con_lobnds(h.zq, 3, idx, v), ZQ_RC_BAD_CON_INDEX);
  EXPECT_EQ(h.take(),
            "ERROR: Constraint index 7 outside of range.\n"
            "       The index should be less than 5 and non-negative.\n");
  EXPECT_EQ(h.zq->con_lo_bnds[0], 1.0);
  EXPECT_EQ(h.zq->con_lo_bnds[1], -kInf);
}

TEST(Constraints, PropertiesStoreConvexityMarks) {
  struct Case {
    const char* name;
    std::vector<int> values;  // given in turn to constraint 0
    int rc;
    // Expected con_func_types entry of constraint 0: 1 for convex, -1 for concave, 0 when nothing
    // was stored.
    int mark;
  };
  // Bit 0 means convex and wins over bit 1, which means concave: 3 gives 1 and 2 gives -1. A value
  // with neither bit leaves the mark alone, so 1 then 0 stays 1, and 124, whose two low bits are
  // clear, does not disturb the -1 set by 2. In 127 both bits are set, hence 1.
  const Case cases[] = {
      {"convex and concave bits", {3}, 0, 1},
      {"concave", {2}, 0, -1},
      {"no bit keeps the mark", {1, 0}, 0, 1},
      {"other bits are ignored", {2, 124}, 0, -1},
      {"127 accepted", {127}, 0, 1},
      {"128 refused", {128}, ZQ_RC_BAD_CONSTRAINT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host h(1, 2);
    int rc = 0;
    // Only the last return code survives the loop, so rc describes the final value of a sequence.
    for (int v : c.values) rc = ZQ_set_con_property(h.zq, 0, v);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(h.zq->con_func_types[0], c.mark);
    EXPECT_EQ(h.zq->con_func_types[1], 0);
  }
  // The message names the position in the list.
  Host h(1, 3);
  // Position and constraint differ on purpose: the bad value 200 stands at position 2 but is meant
  // for constraint 1. The two entries before it are stored, giving constraint 2 the mark 1 and
  // constraint 0 the mark -1.
  const int idx[3] = {2, 0, 1};
  const int props[3] = {1, 2, 200};
  EXPECT_EQ(ZQ_set_con_properties(h.zq, 3, idx, props), ZQ_RC_BAD_CONSTRAINT);
  EXPECT_EQ(h.take(),
            "ERROR: Bad value for parameter cProperties passed to ZQ_set_con_properties().\n"
            "       The value of cProperties[2] should be less than 127 and non-negative.\n");
  EXPECT_EQ(h.zq->con_func_types[2], 1);
  EXPECT_EQ(h.zq->con_func_types[0], -1);
}

TEST(Constraints, PropertiesAreRefusedAfterASolveBoundsAreNot) {
  const int one[1] = {1};
  struct Case {
    const char* fn;
    std::function<int(ZQ_context*)> call;
  };
  // The singular call is expected to report the plural name, whereas the _all form reports its
  // own.
  const Case cases[] = {
      {"ZQ_set_con_properties", [](ZQ_context* zq) { return ZQ_set_con_property(zq, 0, 1); }},
      {"ZQ_set_con_properties_all", [&](ZQ_context* zq) { return ZQ_set_con_properties_all(zq, one); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    Host h(1, 1);
    // Set by hand, so the rule can be tested without running a solver.
    h.zq->solve_state = -1;
    // Made before the property call, so that an error left by that refusal cannot affect this
    // result.
    EXPECT_EQ(ZQ_set_con_upbnd(h.zq, 0, 4.0), 0);
    EXPECT_EQ(c.call(h.zq), ZQ_RC_ILLEGAL_CALL);
    EXPECT_EQ(h.take(), std::string("ERROR: ") + c.fn +
                            "() cannot be called to modify the existing problem\n"
                            "       after a solve.\n");
  }
}

// lambda holds the m constraint multipliers first and the n variable multipliers after them, so
// adding constraints has to open a gap in the middle. With m going from 1 to 3, the variable
// values move from positions 1..3 to 3..5 and the gap is filled with zeros.
TEST(Constraints, NewConstraintsPutTheirMultipliersBeforeTheVariables) {
  Host h(3, 1);
  double* lambda = h.zq->lambda;  // [c0 | x0, x1, x2]
  lambda[0] = 10.0;
  lambda[1] = 20.0;
  lambda[2] = 21.0;
  lambda[3] = 22.0;
  ASSERT_EQ(ZQ_add_cons(h.zq, 2, nullptr), 0);
  // Read through the context again, because growing the array may move it and leave the local
  // lambda pointer dangling. Six entries are 3 constraints plus 3 variables.
  const std::vector<double> got(h.zq->lambda, h.zq->lambda + 6);
  EXPECT_EQ(got, (std::vector<double>{10.0, 0.0, 0.0, 20.0, 21.0, 22.0}));
  // The variable multipliers are still found at m + j.
  EXPECT_EQ(h.zq->lambda[h.zq->app_m + 2], 22.0);
}

// Arrays that exist must be lengthened with their old entries kept and the new ones set to a
// default; arrays that were never allocated must stay null.
TEST(Constraints, OptionalArraysGrowOnlyWhenTheyExist) {
  Host h(1, 2);
  ZQ_context* zq = h.zq;
  EXPECT_EQ(zq->con_names, nullptr);
  EXPECT_EQ(zq->con_feastols, nullptr);
  ZqModel* model = zq->model;
  // The optional arrays are made by hand with the library's own allocator, since the context grows
  // and releases them later. Their length of 2 matches the current constraint count.
  zql_malloc_double(zq, &zq->con_feastols, 2);
  zq->con_feastols[0] = zq->con_feastols[1] = 1e-2;
  zql_malloc_double(zq, &zq->con_scale_factors, 2);
  zq->con_scale_factors[0] = zq->con_scale_factors[1] = 3.0;
  zql_malloc_int(zq, &zq->con_honorbnds, 2);
  zq->con_honorbnds[0] = zq->con_honorbnds[1] = 1;
  zql_malloc_charptr(zq, &zq->con_names, 2);
  zq->con_names[0] = zql_strdup(zq, "c0");
  zql_malloc_double(zq, &model->con_const_pending, 2);
  model->con_const_pending[0] = model->con_const_pending[1] = 0.5;
  model->lin->con_flags[1] = 1;

  // Both counters, in the context and in the model, have to move from 2 to 4 together. Index 1
  // then shows that old values survived and index 3 what new entries receive.
  ASSERT_EQ(ZQ_add_cons(zq, 2, nullptr), 0);
  ASSERT_EQ(zq->app_m, 4);
  ASSERT_EQ(model->m, 4);
  EXPECT_EQ(zq->con_feastols[1], 1e-2);
  EXPECT_EQ(zq->con_feastols[3], 0.0);
  EXPECT_EQ(zq->con_scale_factors[1], 3.0);
  // The default for a scale factor is 1.0, the neutral factor, where the other numeric arrays
  // start at zero.
  EXPECT_EQ(zq->con_scale_factors[3], 1.0);
  EXPECT_EQ(zq->con_honorbnds[1], 1);
  EXPECT_EQ(zq->con_honorbnds[3], 0);
  EXPECT_STREQ(zq->con_names[0], "c0");
  EXPECT_EQ(zq->con_names[2], nullptr);
  EXPECT_EQ(model->con_const_pending[1], 0.5);
  EXPECT_EQ(model->con_const_pending[3], 0.0);
  // Never allocated above, so the call must not create it.
  EXPECT_EQ(model->con_const_deleted, nullptr);
  EXPECT_EQ(model->lin->con_flags[1], 1);
  EXPECT_EQ(model->lin->con_flags[3], 0);
  EXPECT_EQ(zq->con_range_flags[3], 0);
  EXPECT_EQ(zq->con_values[3], 0.0);
}

TEST(Constraints, ArgumentErrorsOfTheSettersNameTheListForm) {
  const int idx[1] = {0};
  const double v[1] = {0.0};
  struct Case {
    const char* name;
    std::function<int(ZQ_context*)> call;
    int rc;
    const char* message;
  };
  // Singular and _all forms of the bound setters report through the list form: a null array given
  // to ZQ_set_con_lobnds_all is blamed on ZQ_set_con_lobnds().
  const Case cases[] = {
      {"negative count", [&](ZQ_context* zq) { return ZQ_set_con_upbnds(zq, -1, idx, v); }, ZQ_RC_BAD_SIZE,
       "ERROR: The number of constraints passed to ZQ_set_con_upbnds() must be non-negative.\n"},
      {"null index list", [&](ZQ_context* zq) { return ZQ_set_con_eqbnds(zq, 1, nullptr, v); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter indexCons passed to ZQ_set_con_eqbnds() is NULL.\n"},
      {"null bounds of an _all form", [](ZQ_context* zq) { return ZQ_set_con_lobnds_all(zq, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter cLoBnds passed to ZQ_set_con_lobnds() is NULL.\n"},
      {"null properties", [&](ZQ_context* zq) { return ZQ_set_con_properties(zq, 1, idx, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter cProperties passed to ZQ_set_con_properties() is NULL.\n"},
      {"singular index", [](ZQ_context* zq) { return ZQ_set_con_property(zq, 2, 1); }, ZQ_RC_BAD_CON_INDEX,
       "ERROR: Constraint index 2 outside of range.\n"
       "       The index should be less than 2 and non-negative.\n"},
      {"negative add", [](ZQ_context* zq) { return ZQ_add_cons(zq, -1, nullptr); }, ZQ_RC_BAD_SIZE,
       "ERROR: ZQ_add_cons given a bad problem size.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host h(1, 2);
    EXPECT_EQ(c.call(h.zq), c.rc);
    EXPECT_EQ(h.take(), c.message);
    EXPECT_EQ(h.zq->sticky_error, 1);
  }
  // No constraints were ever added here, which is reported as a call in the wrong order and not as
  // a bad index.
  Host h(1, -1);
  EXPECT_EQ(ZQ_set_con_lobnd(h.zq, 0, 1.0), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(h.take(), "ERROR: ZQ_add_con*() must be called before ZQ_set_con_lobnds().\n");
}

// Adding zero constraints completes the step: the getters work afterwards and report a count of 0,
// with no complaint about a missing call.
TEST(Constraints, ZeroConstraintsCountAsAdded) {
  Host h(-1, -1);
  EXPECT_EQ(ZQ_add_cons(h.zq, 0, nullptr), 0);
  int m = -1;
  EXPECT_EQ(ZQ_get_number_cons(h.zq, &m), 0);
  EXPECT_EQ(m, 0);
  // A real array, because the data() of an empty vector may be null and a null output is an error
  // of its own.
  double none[1] = {0};
  EXPECT_EQ(ZQ_get_con_lobnds_all(h.zq, none), 0);
  // No type array yet: the type getters copy nothing.
  int types[1] = {42};
  EXPECT_EQ(ZQ_get_con_types_all(h.zq, types), 0);
  // One type is requested while the limit is the constraint count of 0, so the size check answers
  // before the index is looked at. The 42 checked at the end proves that neither type getter wrote
  // anything.
  EXPECT_EQ(ZQ_get_con_type(h.zq, 0, types), ZQ_RC_BAD_SIZE);
  EXPECT_EQ(h.take(), "ERROR: The number of constraints passed to ZQ_get_con_types() must not exceed 0.\n");
  EXPECT_EQ(types[0], 42);
}

// A failed getter reports its error but does not set sticky_error, so a setter still works right
// after it.
TEST(Constraints, GettersLeaveTheContextUsable) {
  Host h(1, 5);
  double b = 0;
  EXPECT_EQ(ZQ_get_con_upbnd(h.zq, 5, &b), ZQ_RC_BAD_CON_INDEX);
  EXPECT_EQ(h.take(),
            "ERROR: Constraint index 5 outside of range.\n"
            "       The index should be less than 5 and non-negative.\n");
  EXPECT_EQ(h.zq->sticky_error, 0);
  EXPECT_EQ(ZQ_set_con_upbnd(h.zq, 0, 1.0), 0);

  // Six entries for five constraints, with index 0 repeated at the end. The bound getter takes
  // lists longer than m and fills bounds[5] from constraint 0; the type getter caps the count at m
  // and refuses 6.
  const int idx[6] = {0, 1, 2, 3, 4, 0};
  double bounds[6] = {};
  EXPECT_EQ(ZQ_get_con_upbnds(h.zq, 6, idx, bounds), 0);
  EXPECT_EQ(bounds[5], 1.0);
  int types[6] = {};
  EXPECT_EQ(ZQ_get_con_types(h.zq, 6, idx, types), ZQ_RC_BAD_SIZE);
  EXPECT_EQ(h.take(), "ERROR: The number of constraints passed to ZQ_get_con_types() must not exceed 5.\n");

  struct Case {
    const char* name;
    std::function<int()> call;
    int rc;
    const char* message;
  };
  const int bad[1] = {-1};
  // Lower, upper and equality getters answer under the one name getConstraintBounds(), so the
  // output parameter is what tells them apart in a message.
  const Case cases[] = {
      {"negative count", [&] { return ZQ_get_con_lobnds(h.zq, -2, idx, bounds); }, ZQ_RC_BAD_SIZE,
       "ERROR: The number of constraints passed to getConstraintBounds() must be non-negative.\n"},
      {"null index list", [&] { return ZQ_get_con_eqbnds(h.zq, 1, nullptr, bounds); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter indexCons passed to getConstraintBounds() is NULL.\n"},
      {"null upper output", [&] { return ZQ_get_con_upbnds_all(h.zq, nullptr); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter cUpBnds passed to getConstraintBounds() is NULL.\n"},
      {"null equality output", [&] { return ZQ_get_con_eqbnd(h.zq, 0, nullptr); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter cEqBnds passed to getConstraintBounds() is NULL.\n"},
      {"null types", [&] { return ZQ_get_con_types(h.zq, 1, idx, nullptr); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter cTypes passed to ZQ_get_con_types() is NULL.\n"},
      {"type index", [&] { return ZQ_get_con_types(h.zq, 1, bad, types); }, ZQ_RC_BAD_CON_INDEX,
       "ERROR: Constraint index -1 outside of range.\n"
       "       The index should be less than 5 and non-negative.\n"},
  };
  for (const Case& c : cases) {
    // The cases share h, so each one also shows that the previous failure did not block the next
    // call.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.rc);
    EXPECT_EQ(h.take(), c.message);
    EXPECT_EQ(h.zq->sticky_error, 0);
  }

  // Without a context there is no output routine to use, so the message goes to standard error and
  // take() could not see it.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQ_get_con_lobnds(nullptr, 1, idx, bounds), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal: getConstraintBounds() passed NULL for zoquel context pointer.\n");
}

// The type getters and the constraint count still answer once the context is in error, while the
// bound getter is refused. The NaN bound serves only to bring about that state.
TEST(Constraints, StructureTypesAreReadAlsoOnAContextInError) {
  Host h(1, 3);
  h.zq->con_types[1] = 2;
  EXPECT_EQ(ZQ_set_con_lobnd(h.zq, 0, kNaN), ZQ_RC_BAD_CON_BOUND);
  h.take();
  int t = -5;
  EXPECT_EQ(ZQ_get_con_type(h.zq, 1, &t), 0);
  EXPECT_EQ(t, 2);
  EXPECT_EQ(h.types(), (std::vector<int>{-1, 2, -1}));
  double b = 0;
  EXPECT_EQ(ZQ_get_con_lobnd(h.zq, 0, &b), ZQ_RC_ILLEGAL_CALL);
  int m = 0;
  EXPECT_EQ(ZQ_get_number_cons(h.zq, &m), 0);
  EXPECT_EQ(m, 3);
}

// Adding is all or nothing. Each round makes a later allocation fail and checks that counts,
// bounds and multipliers are as before, until a round needs fewer than k allocations and succeeds.
TEST(Constraints, OutOfMemoryWhileAddingLeavesTheModelAsItWas) {
  Host h(2, 1);
  ASSERT_EQ(ZQ_set_con_upbnd(h.zq, 0, 4.0), 0);
  h.zq->lambda[0] = 1.0;
  h.zq->lambda[2] = 3.0;
  int rc = ZQ_RC_OUT_OF_MEMORY;
  int failures = 0;
  // Raising k by one walks through the allocations of the call in turn. The limit of 100 keeps the
  // loop finite if out of memory were returned forever.
  for (int k = 1; rc == ZQ_RC_OUT_OF_MEMORY && k < 100; ++k) {
    SCOPED_TRACE(k);
    zqAllocFailAt(k);
    rc = ZQ_add_cons(h.zq, 2, nullptr);
    // Switched off straight after the call, so a failure point that was not reached cannot hit a
    // later allocation.
    zqAllocFailAt(0);
    if (rc != ZQ_RC_OUT_OF_MEMORY) break;
    ++failures;
    EXPECT_EQ(h.zq->app_m, 1);
    EXPECT_EQ(h.zq->model->m, 1);
    EXPECT_EQ(h.zq->con_up_bnds[0], 4.0);
    EXPECT_EQ(h.zq->lambda[2], 3.0);
  }
  EXPECT_EQ(rc, 0);
  // Guards against a loop that tests nothing: at least eight different allocations must have
  // failed first.
  EXPECT_GE(failures, 8);
  EXPECT_EQ(h.up(), (std::vector<double>{4.0, kInf, kInf}));
  // Exactly one successful add is visible after all the failed ones: c0 keeps 1.0, two zeros are
  // inserted, and the variables follow with the unset 0.0 and the 3.0 that moved from position 2
  // to 4.
  const std::vector<double> lambda(h.zq->lambda, h.zq->lambda + 5);
  EXPECT_EQ(lambda, (std::vector<double>{1.0, 0.0, 0.0, 0.0, 3.0}));
}

}  // namespace
