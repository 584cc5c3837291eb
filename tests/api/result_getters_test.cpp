// Result getters: the three forms of every indexed family on a hand-filled
// result state, their argument errors (reported, never sticky), the
// violations, the derivatives, the statistics and what an unsolved context
// answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "core/context.h"
#include "eval/feastol.h"
#include "presolve/presolve.h"
#include "model/model.h"
#include "common/test_model_fixture.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

// Checks the functions that read results out of a solver context, without running a solve: the
// tests write the result fields by hand and compare what the getters return, write and log.
// GettersModel supplies a defined model, and fillResults or the SetUp of a fixture puts known
// numbers into its arrays. Output buffers start with marker values, so an entry that must stay
// untouched can be recognised. Messages are collected with take(), which hands out the text logged
// since the previous take(), so each expected message has to be taken before the next comparison.
constexpr double kInfBound = 1.7976931348623157e308;

// A model made by the definition calls whose result fields the tests then
// fill as a solve would. Variables are continuous and free, constraints
// free with structure type -1; every value and multiplier is 0.
struct GettersModel : TestModel {
  using TestModel::TestModel;
  // Writes straight into the context arrays without a range check, so j must be below the variable
  // count the model was built with. It also marks the initial value as given and clears no_initpt,
  // as if the point had come from the host.
  void setVar(int j, double lo, double up, int type, double x) {
    zq->app_xLoBnds[j] = lo;
    zq->app_xUpBnds[j] = up;
    zq->var_types[j] = type;
    zq->app_x[j] = x;
    zq->x_init_given[j] = 1;
    zq->no_initpt = 0;
  }
  // The value is stored directly because no callback or evaluation runs in these tests; i must be
  // below the constraint count of the model.
  void setCon(int i, double lo, double up, double value) {
    zq->con_lo_bnds[i] = lo;
    zq->con_up_bnds[i] = up;
    zq->con_values[i] = value;
  }
};

constexpr int kN = 4;  // variables
constexpr int kM = 3;  // constraints
constexpr int kR = 3;  // residuals (each family has at least three items)

// The filled result state: point, multipliers, constraint and residual values.
const double kX[kN] = {1.5, -2.0, 3.25, 0.0};
// Constraint multipliers come first and variable multipliers follow, so variable j sits at kM + j.
// Here 10, 11, 12 belong to the constraints and -1 to -4 to the variables; variable 2 is entry 5,
// which is -3.
const double kLambda[kM + kN] = {10.0, 11.0, 12.0, -1.0, -2.0, -3.0, -4.0};
const double kCon[kM] = {0.5, 7.0, -8.0};
const double kRsd[kR] = {0.125, -0.25, 0.375};

// Needs a model built with kN variables and kM constraints, because the loops and copies use these
// constants and not the sizes stored in the context.
void fillResults(GettersModel& g) {
  ZQ_context* zq = g.zq;
  for (int j = 0; j < kN; ++j) g.setVar(j, -kInfBound, kInfBound, 0, kX[j]);
  for (int i = 0; i < kM; ++i) g.setCon(i, -kInfBound, kInfBound, kCon[i]);
  std::memcpy(zq->lambda, kLambda, sizeof kLambda);
  // Some models are built without residuals, as in the solution test that passes -1 for their
  // count, so the copy depends on the array being there.
  if (zq->lsq_res) std::memcpy(zq->lsq_res, kRsd, sizeof kRsd);
}

using AllFn = int (*)(ZQ_context*, double*);
using ListFn = int (*)(ZQ_context*, int, const int*, double*);
using OneFn = int (*)(ZQ_context*, int, double*);

// One row describes a family of three functions over the same data, so that two tests can run
// identical checks on the five families. The words in the row are the parts of the messages that
// differ between families.
struct ValueFamilyCase {
  // The list form's name is also what messages from the singular form carry, and those about a
  // NULL output from the `_all` form.
  const char* list_name;
  AllFn all;
  ListFn list;
  OneFn one;
  std::vector<double> expected;  // entry j of the filled state
  // Return code for an index out of range; it differs by kind of item: -528 for variables, -510
  // for constraints, -532 for residuals.
  int index_code;
  const char* items;             // "variables", ...
  const char* item_word;         // "Variable", ...
  const char* index_param;       // "indexVars", ...
  const char* out_param;         // "values", "c", "r"
};

// The table is built on the first call and then shared by reference. Both dual families take their
// expected values from kLambda: the first kM entries for constraints, the kN entries after them
// for variables.
const std::vector<ValueFamilyCase>& valueFamilies() {
  static const std::vector<ValueFamilyCase> cases = {
      {"ZQ_get_var_primal_values", ZQ_get_var_primal_values_all, ZQ_get_var_primal_values,
       ZQ_get_var_primal_value, {kX, kX + kN}, -528, "variables", "Variable", "indexVars", "values"},
      {"ZQ_get_var_dual_values", ZQ_get_var_dual_values_all, ZQ_get_var_dual_values, ZQ_get_var_dual_value,
       {kLambda + kM, kLambda + kM + kN}, -528, "variables", "Variable", "indexVars", "values"},
      {"ZQ_get_con_values", ZQ_get_con_values_all, ZQ_get_con_values, ZQ_get_con_value, {kCon, kCon + kM},
       -510, "constraints", "Constraint", "indexCons", "c"},
      {"ZQ_get_con_dual_values", ZQ_get_con_dual_values_all, ZQ_get_con_dual_values, ZQ_get_con_dual_value,
       {kLambda, kLambda + kM}, -510, "constraints", "Constraint", "indexCons", "values"},
      {"ZQ_get_rsd_values", ZQ_get_rsd_values_all, ZQ_get_rsd_values, ZQ_get_rsd_value, {kRsd, kRsd + kR},
       -532, "residuals", "Residual", "indexRsds", "r"},
  };
  return cases;
}

// Builds the full expected text for an index error. For example, ("Constraint", 3, 3) gives
// "Constraint index 3 outside of range." and a second line saying that the index should be less
// than 3.
std::string rangeMessage(const char* word, int index, int n) {
  return std::string("ERROR: ") + word + " index " + std::to_string(index) +
         " outside of range.\n       The index should be less than " + std::to_string(n) +
         " and non-negative.\n";
}

// The context is still usable: a getter error leaves the request code and
// the sticky flag alone.
void expectNotRecorded(ZQ_context* zq) {
  // Both fields matter: a sticky flag of 1 would make later value getters return -515.
  EXPECT_EQ(zq->sticky_error, 0);
  EXPECT_EQ(zq->request_code, 0);
}

}  // namespace

// ---- Indexed values -------------------------------------------------------------

TEST(ResultGetters, EveryIndexedFamilyReadsTheFilledStateInAllThreeForms) {
  GettersModel g(kN, kM, kR);
  fillResults(g);
  for (const ValueFamilyCase& c : valueFamilies()) {
    SCOPED_TRACE(c.list_name);
    // The item count follows from the expected values: 4 for the variable families, 3 for
    // constraints and residuals.
    const int n = int(c.expected.size());
    // -99 occurs in none of the expected vectors, so an entry the getter skipped shows up in the
    // comparison.
    std::vector<double> all(n, -99.0);
    ASSERT_EQ(c.all(g.zq, all.data()), 0);
    EXPECT_EQ(all, c.expected);

    // Repeated indices and any order; the buffer holds exactly count values.
    const std::vector<int> idx = {n - 1, 0, n - 1};
    // For the primal values n is 4, so the indices are 3, 0, 3 and the result must be 0.0, 1.5,
    // 0.0. Results go by position in the index list, not by index.
    std::vector<double> some(idx.size(), -99.0);
    ASSERT_EQ(c.list(g.zq, int(idx.size()), idx.data(), some.data()), 0);
    EXPECT_EQ(some, (std::vector<double>{c.expected[n - 1], c.expected[0], c.expected[n - 1]}));

    for (int j = 0; j < n; ++j) {
      double v = -99.0;
      ASSERT_EQ(c.one(g.zq, j, &v), 0);
      EXPECT_EQ(v, c.expected[j]);
    }
    // Count 0 needs no arrays at all.
    EXPECT_EQ(c.list(g.zq, 0, nullptr, nullptr), 0);
  }
  // Taken once after the loop: a message from any of the successful calls, those with count 0
  // included, would appear here.
  EXPECT_EQ(g.take(), "");
}

TEST(ResultGetters, IndexedArgumentErrorsAreReportedButNotRecorded) {
  GettersModel g(kN, kM, kR);
  fillResults(g);
  ZQ_context* zq = g.zq;
  for (const ValueFamilyCase& c : valueFamilies()) {
    SCOPED_TRACE(c.list_name);
    const int n = int(c.expected.size());
    const std::string fn = c.list_name;
    // One entry more than the family has, so the arrays really hold n + 1 entries when that count
    // is passed. With valid indices throughout, the count is the one thing wrong.
    std::vector<double> out(n + 1, -99.0);
    std::vector<int> idx(n + 1, 0);  // every index valid

    EXPECT_EQ(c.list(zq, -1, idx.data(), out.data()), -526);
    EXPECT_EQ(g.take(), "ERROR: The number of " + std::string(c.items) + " passed to " + fn +
                               "() must be non-negative.\n");
    // The code is kept in the context as well as returned, although the error does not set the
    // sticky flag.
    EXPECT_EQ(zq->return_code, -526);

    // The limit applies to the count even though indices may repeat: with 4 variables, five times
    // index 0 is refused.
    EXPECT_EQ(c.list(zq, n + 1, idx.data(), out.data()), -526);
    EXPECT_EQ(g.take(), "ERROR: The number of " + std::string(c.items) + " passed to " + fn +
                               "() must not exceed " + std::to_string(n) + ".\n");

    // Each NULL check is tried with the other array valid, so the parameter named in the message
    // is unambiguous.
    EXPECT_EQ(c.list(zq, 1, nullptr, out.data()), -517);
    EXPECT_EQ(g.take(), "ERROR: Parameter " + std::string(c.index_param) + " passed to " + fn +
                               "() is NULL.\n");
    EXPECT_EQ(c.list(zq, 1, idx.data(), nullptr), -517);
    EXPECT_EQ(g.take(), "ERROR: Parameter " + std::string(c.out_param) + " passed to " + fn +
                               "() is NULL.\n");
    // The `_all` form runs the list form: its messages name the list form.
    EXPECT_EQ(c.all(zq, nullptr), -517);
    EXPECT_EQ(g.take(), "ERROR: Parameter " + std::string(c.out_param) + " passed to " + fn +
                               "() is NULL.\n");

    // A bad index stops the walk: earlier positions are written, later not.
    const int bad[3] = {1, n, 0};
    std::vector<double> three(3, -99.0);
    EXPECT_EQ(c.list(zq, 3, bad, three.data()), c.index_code);
    EXPECT_EQ(g.take(), rangeMessage(c.item_word, n, n));
    // With the constraint values, index 1 gives 7.0 in the first place; index 3 then fails, and
    // the valid index 0 behind it is not reached.
    EXPECT_EQ(three, (std::vector<double>{c.expected[1], -99.0, -99.0}));
    EXPECT_EQ(zq->return_code, c.index_code);

    // The singular form names the list form.
    double v = -99.0;
    EXPECT_EQ(c.one(zq, -1, &v), c.index_code);
    EXPECT_EQ(g.take(), rangeMessage(c.item_word, -1, n));
    // A refused index leaves the caller's variable as it was.
    EXPECT_EQ(v, -99.0);
    EXPECT_EQ(c.one(zq, 0, nullptr), -517);
    EXPECT_EQ(g.take(), "ERROR: Parameter " + std::string(c.out_param) + " passed to " + fn +
                               "() is NULL.\n");

    expectNotRecorded(zq);
    // The getters keep answering after their errors.
    ASSERT_EQ(c.one(zq, n - 1, &v), 0);
    // The last item is read successfully on the same context, which shows that the preceding
    // errors did not block it.
    EXPECT_EQ(v, c.expected[n - 1]);
  }
}

TEST(ResultGetters, CallOrderChecksPerFamily) {
  // Each row starts from a context with nothing defined and names the one getter it calls, since a
  // recorded failure would influence a second call.
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture anything and declare their own
    // output variables.
    int (*call)(ZQ_context*);
    int rc;
    const char* message;
    // Expected sticky flag: 1 for calls made too early (-515), 0 for a count that is too large
    // (-526).
    int sticky;
  };
  double v;
  double buf[1];
  // Rows that pass NULL outputs still expect -515 and not -517, so the order of calls has to be
  // checked before the arrays are.
  const Case cases[] = {
      {"primal _all without variables", [](ZQ_context* zq) { return ZQ_get_var_primal_values_all(zq, nullptr); },
       -515, "ERROR: ZQ_add_var*() must be called before ZQ_get_var_primal_values_all().\n", 1},
      {"dual singular without variables", [](ZQ_context* zq) { double d; return ZQ_get_var_dual_value(zq, 0, &d); },
       -515, "ERROR: ZQ_add_var*() must be called before ZQ_get_var_dual_values().\n", 1},
      {"constraint values _all without constraints",
       [](ZQ_context* zq) { double d; return ZQ_get_con_values_all(zq, &d); }, -515,
       "ERROR: ZQ_add_con*() must be called before ZQ_get_con_values_all().\n", 1},
      // The constraint-value list and singular forms make no call-order
      // check: they compare the count with m = 0.
      {"constraint value singular without constraints",
       [](ZQ_context* zq) { double d; return ZQ_get_con_value(zq, 0, &d); }, -526,
       "ERROR: The number of constraints passed to ZQ_get_con_values() must not exceed 0.\n", 0},
      {"constraint values list without constraints",
       [](ZQ_context* zq) { int i = 0; double d; return ZQ_get_con_values(zq, 1, &i, &d); }, -526,
       "ERROR: The number of constraints passed to ZQ_get_con_values() must not exceed 0.\n", 0},
      {"constraint duals without constraints",
       [](ZQ_context* zq) { int i = 0; double d; return ZQ_get_con_dual_values(zq, 1, &i, &d); }, -515,
       "ERROR: ZQ_add_con*() must be called before ZQ_get_con_dual_values().\n", 1},
      {"residuals without residuals", [](ZQ_context* zq) { double d; return ZQ_get_rsd_value(zq, 0, &d); },
       -515, "ERROR: ZQ_add_rsd*() must be called before ZQ_get_rsd_values().\n", 1},
      {"variable violations without variables",
       [](ZQ_context* zq) { return ZQ_get_var_viols_all(zq, nullptr, nullptr, nullptr); }, -515,
       "ERROR: ZQ_add_var*() must be called before ZQ_get_var_viols_all().\n", 1},
      {"constraint violation without constraints",
       [](ZQ_context* zq) { double d; return ZQ_get_con_viol(zq, 0, nullptr, &d); }, -515,
       "ERROR: ZQ_add_con*() must be called before ZQ_get_con_viols().\n", 1},
      {"row count without constraints", [](ZQ_context* zq) { int k; return ZQ_get_jacobian_nnz_one(zq, 0, &k); },
       -515, "ERROR: ZQ_add_con*() must be called before ZQ_get_jacobian_nnz_one().\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A count of -1 leaves that kind of item undeclared, while the 0 used further down declares it
    // as empty; the getters answer the two differently.
    GettersModel g(-1, -1, -1);
    EXPECT_EQ(c.call(g.zq), c.rc);
    EXPECT_EQ(g.take(), c.message);
    // Call-order failures are recorded by the shared check; argument
    // errors are not.
    EXPECT_EQ(g.zq->sticky_error, c.sticky);
  }
  // Models declared empty: every count above 0 is too large, singular forms
  // report the length 0.
  GettersModel g(0, 0, 0);
  // Zero variables that were declared pass the call-order check, and the `_all` form succeeds with
  // nothing to copy.
  EXPECT_EQ(ZQ_get_var_primal_values_all(g.zq, buf), 0);
  // The singular form asks the list form for one value, and 1 is more than 0, so the count check
  // fails with -526 before index 0 is judged.
  EXPECT_EQ(ZQ_get_var_primal_value(g.zq, 0, &v), -526);
  EXPECT_EQ(g.take(), "ERROR: The number of variables passed to ZQ_get_var_primal_values() must not exceed 0.\n");
  EXPECT_EQ(ZQ_get_rsd_value(g.zq, 0, &v), -526);
  EXPECT_EQ(g.take(), "ERROR: The number of residuals passed to ZQ_get_rsd_values() must not exceed 0.\n");
}

// The constraint-value list and singular forms make no call-order check, so
// they also read a problem defined through the older interface; the `_all`
// form needs constraints of the current interface.
class ResultGettersOlder : public OlderContextTest {};

TEST_F(ResultGettersOlder, ConstraintValuesWithoutCallOrderCheck) {
  const int cType[2] = {0, 0};
  const double cLo[2] = {0.0, 0.0}, cUp[2] = {1.0, 1.0};
  // Defines two variables and two constraints through the older call, without any ZQ_add_con*()
  // call on this context.
  ASSERT_EQ(ZQL_init_problem(zq, 2, 0, 0, nullptr, nullptr, 2, cType, cLo, cUp, 0, nullptr, nullptr, 0,
                             nullptr, nullptr, nullptr, nullptr),
            0);
  zq->con_values[0] = 2.5;
  zq->con_values[1] = -3.5;
  // The reversed order must come back reversed: stored values 2.5 and -3.5 are returned as -3.5
  // and 2.5.
  const int idx[2] = {1, 0};
  double c[2] = {0.0, 0.0};
  EXPECT_EQ(ZQ_get_con_values(zq, 2, idx, c), 0);
  EXPECT_EQ(c[0], -3.5);
  EXPECT_EQ(c[1], 2.5);
  double v = 0.0;
  EXPECT_EQ(ZQ_get_con_value(zq, 0, &v), 0);
  EXPECT_EQ(v, 2.5);
  EXPECT_EQ(take(), "");
  // Checked before the `_all` call, whose failure comes from a call-order check.
  EXPECT_EQ(zq->sticky_error, 0);

  // The code is the same -515 as for missing constraints, but the message asks for ZQ_new*(): the
  // kind of context is judged first, even though two constraints exist.
  EXPECT_EQ(ZQ_get_con_values_all(zq, c), -515);
  EXPECT_EQ(take(), "ERROR: ZQ_new*() must be called before calling ZQ_get_con_values_all().\n");
}

TEST(ResultGetters, StickyFlagAndBadContext) {
  GettersModel g(kN, kM, kR);
  fillResults(g);
  ZQ_context* zq = g.zq;
  // Set after the model is complete and filled, so the refusals below can come from the flag
  // alone.
  zq->sticky_error = 1;
  zq->num_iters = 17;
  double v = -99.0;
  std::vector<double> out(kN, -99.0);
  const int idx[1] = {0};
  EXPECT_EQ(ZQ_get_var_primal_values_all(zq, out.data()), -515);
  EXPECT_EQ(ZQ_get_var_primal_values(zq, 1, idx, out.data()), -515);
  EXPECT_EQ(ZQ_get_con_value(zq, 0, &v), -515);
  EXPECT_EQ(ZQ_get_obj_value(zq, &v), -515);
  EXPECT_EQ(ZQ_get_var_viol(zq, 0, nullptr, nullptr, &v), -515);
  int64_t nnz = -1;
  EXPECT_EQ(ZQ_get_jacobian_nnz(zq, &nnz), -515);
  // Refused calls write nothing, and the empty log checked below means they are silent too: the
  // -515 is the caller's only sign.
  EXPECT_EQ(v, -99.0);
  EXPECT_EQ(out[0], -99.0);
  EXPECT_EQ(g.take(), "");
  // Counts, the solution and the objective type answer on a context in error.
  int k = -1;
  EXPECT_EQ(ZQ_get_number_iters(zq, &k), 0);
  EXPECT_EQ(k, 17);
  int status = 1;
  // Copies the point despite the flag and accepts NULL for the multipliers, so a caller can still
  // fetch the last state after an error.
  EXPECT_EQ(ZQ_get_solution(zq, &status, &v, out.data(), nullptr), 0);
  EXPECT_EQ(out[0], kX[0]);
  EXPECT_EQ(ZQ_get_obj_type(zq, &k), 0);
  // No objective was defined, and -1 is the type reported for that.
  EXPECT_EQ(k, -1);

  // Without a context there is no log to write to, so the text is captured from stderr. The
  // singular form names the list form here as well.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQ_get_var_primal_value(nullptr, 0, &v), -516);
  EXPECT_EQ(ZQ_get_con_values_all(nullptr, &v), -516);
  EXPECT_EQ(ZQ_get_number_FC_evals(nullptr, &k), -516);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal: ZQ_get_var_primal_values() passed NULL for zoquel context pointer.\n"
            "Fatal: ZQ_get_con_values_all() passed NULL for zoquel context pointer.\n"
            "Fatal: ZQ_get_number_FC_evals() passed NULL for zoquel context pointer.\n");
}

// An array that does not exist is treated as nothing to copy: the getters return 0 and leave the
// buffers alone, so success does not prove that values were written.
TEST(ResultGetters, MissingSourceArraysWriteNothing) {
  GettersModel g(kN, kM, kR);
  ZQ_context* zq = g.zq;
  // The address of the pointer is passed, and the getters afterwards have to find the array gone.
  zql_free_double(&zq->lambda);
  zql_free_double(&zq->con_values);
  std::vector<double> out(kN, -99.0);
  double v = -99.0;
  EXPECT_EQ(ZQ_get_var_dual_values_all(zq, out.data()), 0);
  EXPECT_EQ(ZQ_get_con_dual_value(zq, 0, &v), 0);
  EXPECT_EQ(ZQ_get_con_values_all(zq, out.data()), 0);
  // No array: even a bad index is not looked at.
  EXPECT_EQ(ZQ_get_con_value(zq, 99, &v), 0);
  EXPECT_EQ(out, std::vector<double>(kN, -99.0));
  EXPECT_EQ(v, -99.0);
  // The markers 5 and -1.0 must be overwritten by 0 although the multipliers cannot be copied:
  // status and objective do not depend on the missing array.
  int status = 5;
  double obj = -1.0;
  EXPECT_EQ(ZQ_get_solution(zq, &status, &obj, nullptr, out.data()), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(obj, 0.0);
  EXPECT_EQ(out, std::vector<double>(kN, -99.0));
}

TEST(ResultGetters, UnsolvedContextAnswersTheInitialState) {
  // One constraint in front of the variables in the multiplier array, and no residuals declared.
  GettersModel g(2, 1, -1);
  ZQ_context* zq = g.zq;
  // Only the first variable got an initial value and multiplier.
  g.setVar(0, 0.0, 1.0, 1, 1.5);
  zq->lambda[1] = 4.0;  // multiplier of variable 0 behind the constraint's
  double x[2], vd[2], c[1] = {-1.0};
  ASSERT_EQ(ZQ_get_var_primal_values_all(zq, x), 0);
  EXPECT_EQ(x[0], 1.5);
  // Variable 1 was given no initial value and reads as 0, so the getter does not tell a missing
  // value from a real zero.
  EXPECT_EQ(x[1], 0.0);
  ASSERT_EQ(ZQ_get_var_dual_values_all(zq, vd), 0);
  // With m = 1, variable 0 is read from lambda[1], hence 4.0; variable 1 is read from lambda[2],
  // which was not set.
  EXPECT_EQ(vd[0], 4.0);
  EXPECT_EQ(vd[1], 0.0);
  ASSERT_EQ(ZQ_get_con_values_all(zq, c), 0);
  EXPECT_EQ(c[0], 0.0);
  double obj = -1.0;
  int type = 9, status = 9;
  EXPECT_EQ(ZQ_get_obj_value(zq, &obj), 0);
  EXPECT_EQ(obj, 0.0);
  EXPECT_EQ(ZQ_get_obj_type(zq, &type), 0);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(ZQ_get_solution(zq, &status, &obj, nullptr, nullptr), 0);
  EXPECT_EQ(status, 0);

  // Counts, times, errors and MIP statistics are 0; there is no incumbent.
  int counts[8];
  EXPECT_EQ(ZQ_get_number_FC_evals(zq, &counts[0]), 0);
  EXPECT_EQ(ZQ_get_number_GA_evals(zq, &counts[1]), 0);
  EXPECT_EQ(ZQ_get_number_H_evals(zq, &counts[2]), 0);
  EXPECT_EQ(ZQ_get_number_HV_evals(zq, &counts[3]), 0);
  EXPECT_EQ(ZQ_get_number_iters(zq, &counts[4]), 0);
  EXPECT_EQ(ZQ_get_number_cg_iters(zq, &counts[5]), 0);
  EXPECT_EQ(ZQ_get_mip_number_nodes(zq, &counts[6]), 0);
  EXPECT_EQ(ZQ_get_mip_number_solves(zq, &counts[7]), 0);
  for (int k : counts) EXPECT_EQ(k, 0);
  double d[8];
  EXPECT_EQ(ZQ_get_solve_time_cpu(zq, &d[0]), 0);
  EXPECT_EQ(ZQ_get_solve_time_real(zq, &d[1]), 0);
  EXPECT_EQ(ZQ_get_abs_feas_error(zq, &d[2]), 0);
  EXPECT_EQ(ZQ_get_rel_feas_error(zq, &d[3]), 0);
  EXPECT_EQ(ZQ_get_abs_opt_error(zq, &d[4]), 0);
  EXPECT_EQ(ZQ_get_rel_opt_error(zq, &d[5]), 0);
  EXPECT_EQ(ZQ_get_mip_abs_gap(zq, &d[6]), 0);
  EXPECT_EQ(ZQ_get_mip_rel_gap(zq, &d[7]), 0);
  // A NaN compares unequal to 0.0, so this loop also catches a relative error formed as 0 divided
  // by 0.
  for (double t : d) EXPECT_EQ(t, 0.0);  // the relative errors too: no NaN
  double inc = -1.0;
  // The return value 1 means that no incumbent exists, yet the objective is still written,
  // replacing the marker -1.0 by 0.
  EXPECT_EQ(ZQ_get_mip_incumbent_obj(zq, &inc), 1);
  EXPECT_EQ(inc, 0.0);
  // Here 1 comes back as well, but the point is not copied; callers must test the return value
  // before using x.
  EXPECT_EQ(ZQ_get_mip_incumbent_x(zq, x), 1);

  // Derivative counts are 0 and nothing is copied.
  int64_t nnz = -1;
  int gnnz = -1;
  EXPECT_EQ(ZQ_get_objgrad_nnz(zq, &gnnz), 0);
  EXPECT_EQ(gnnz, 0);
  // The three 64-bit counts reuse one variable; the first check shows the marker -1 being
  // replaced, the others compare with 0 again.
  EXPECT_EQ(ZQ_get_jacobian_nnz(zq, &nnz), 0);
  EXPECT_EQ(nnz, 0);
  EXPECT_EQ(ZQ_get_rsd_jacobian_nnz(zq, &nnz), 0);
  EXPECT_EQ(nnz, 0);
  EXPECT_EQ(ZQ_get_hessian_nnz(zq, &nnz), 0);
  EXPECT_EQ(nnz, 0);
  // Buffers of one entry are enough because the counts above are 0; they exist to be non-null and
  // to show that the getters leave them alone.
  int iv[1] = {-7}, iv2[1] = {-7};
  double dv[1] = {-7.0};
  EXPECT_EQ(ZQ_get_objgrad_values(zq, iv, dv), 0);
  EXPECT_EQ(ZQ_get_jacobian_values(zq, iv, iv2, dv), 0);
  EXPECT_EQ(ZQ_get_hessian_values(zq, iv, iv2, dv), 0);
  int rownnz = -1;
  // Row 0 is a valid index, since the model has one constraint; it simply has no Jacobian entries.
  EXPECT_EQ(ZQ_get_jacobian_nnz_one(zq, 0, &rownnz), 0);
  EXPECT_EQ(rownnz, 0);
  EXPECT_EQ(ZQ_get_jacobian_values_one(zq, 0, iv, dv), 0);
  EXPECT_EQ(iv[0], -7);
  EXPECT_EQ(dv[0], -7.0);
  EXPECT_EQ(g.take(), "");
}

// ---- Violations -----------------------------------------------------------------

struct VarViolCase {
  const char* name;
  double lo, up;
  // As used in the table, 0 is a continuous, 1 an integer and 2 a binary variable.
  int type;
  double x;
  // bnd_side is -1 below the lower bound, 1 above the upper one and 0 inside or within tolerance.
  // int_side points to the nearest integer: 2.3 gives -1 (down to 2), 0.8 gives 1 (up to 1), and
  // the tie at 1.5 goes up.
  int bnd_side, int_side;
  // The distance is reported even when the tolerance makes both sides 0, as with 5e-7 above the
  // bound. Bound and integrality distances are not added: 1.5 in [0, 1] is 0.5 off in both
  // respects and expects 0.5.
  double viol;
};

// bndrange 1e20, feasibility tolerance 1e-6, mip_integer_tol 1e-5.
const VarViolCase kVarViolCases[] = {
    {"integer above [0,1] at 1.5", 0.0, 1.0, 1, 1.5, 1, 1, 0.5},
    {"integer inside its bounds at 2.3", 0.0, 10.0, 1, 2.3, 0, -1, 0.3},
    {"binary at 0.8, nearer the upper integer", 0.0, 1.0, 2, 0.8, 0, 1, 0.2},
    {"integer within the integrality tolerance", 0.0, 10.0, 1, 3.000001, 0, 0, 1e-6},
    {"continuous below its lower bound", 0.0, 1.0, 0, -0.5, -1, 0, 0.5},
    {"continuous above within the tolerance", 0.0, 1.0, 0, 1.0 + 5e-7, 0, 0, 5e-7},
    {"infinite lower bound never violated", -kInfBound, 1.0, 0, -1e300, 0, 0, 0.0},
    {"bound beyond bndrange counts as infinite", -1.0, 1e21, 0, 5e21, 0, 0, 0.0},
    {"free continuous", -kInfBound, kInfBound, 0, 42.0, 0, 0, 0.0},
};

// Constraints have one side and one distance, with no integrality part. For example, 0.25 in [1,
// 2] gives side -1 and distance 0.75, and 3.5 gives side 1 and distance 1.5.
struct ConViolCase {
  const char* name;
  double lo, up, c;
  int side;
  double viol;
};

// Tests address rows of both tables by position: the own-tolerance test uses constraint 2 and
// variables 4 and 5, so new rows belong at the end.
const ConViolCase kConViolCases[] = {
    {"below the lower bound", 1.0, 2.0, 0.25, -1, 0.75},
    {"above the upper bound", 1.0, 2.0, 3.5, 1, 1.5},
    {"equality within the tolerance", 4.0, 4.0, 4.0 - 1e-7, 0, 1e-7},
    {"infinite bounds never violated", -kInfBound, kInfBound, 1e300, 0, 0.0},
};

// Builds one variable or constraint per table row, so that row number and index are the same.
class Violations : public testing::Test {
 protected:
  // The sizes come from the tables, now 9 variables and 4 constraints, so the model grows with an
  // added row.
  static constexpr int nv = int(std::size(kVarViolCases));
  static constexpr int nc = int(std::size(kConViolCases));
  GettersModel g{nv, nc, -1};

  void SetUp() override {
    ZQ_context* zq = g.zq;
    // Integrality has its own tolerance: 3.000001 is about 1e-6 from 3 and counts as integer under
    // 1e-5.
    ZQ_set_double_param(zq, ZQ_PARAM_MIP_INTEGER_TOL, 1e-5);
    // The common tolerance min(scale * feastol, feastolabs) with the scale
    // of a solve that started feasible.
    zq->tail.feas_error_scale = 1.0;
    // With scale 1 the first term of the minimum is 1e-6. The tables rely on a common tolerance
    // above 5e-7, the largest bound distance they expect to pass, and below 0.5, the smallest they
    // expect to fail.
    ZQ_set_double_param(zq, ZQ_PARAM_FEASTOL, 1e-6);
    for (int j = 0; j < nv; ++j) {
      const VarViolCase& c = kVarViolCases[j];
      g.setVar(j, c.lo, c.up, c.type, c.x);
    }
    for (int i = 0; i < nc; ++i) {
      const ConViolCase& c = kConViolCases[i];
      g.setCon(i, c.lo, c.up, c.c);
    }
  }
};

TEST_F(Violations, VariablesInAllThreeForms) {
  ZQ_context* zq = g.zq;
  std::vector<int> bnd(nv, 9), intg(nv, 9);
  std::vector<double> viol(nv, -1.0);
  ASSERT_EQ(ZQ_get_var_viols_all(zq, bnd.data(), intg.data(), viol.data()), 0);
  std::vector<int> idx(nv);
  // Fills the index list backwards: with nine variables it is 8, 7, ..., 0, so the answer for
  // variable j must appear at position 8 - j. Writing by variable index instead of position would
  // fail.
  for (int j = 0; j < nv; ++j) idx[nv - 1 - j] = j;
  std::vector<int> lbnd(nv, 9);
  std::vector<double> lviol(nv, -1.0);
  // Any output may be left out.
  ASSERT_EQ(ZQ_get_var_viols(zq, nv, idx.data(), lbnd.data(), nullptr, lviol.data()), 0);
  for (int j = 0; j < nv; ++j) {
    const VarViolCase& c = kVarViolCases[j];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bnd[j], c.bnd_side);
    EXPECT_EQ(intg[j], c.int_side);
    // Compared with a margin because distances such as 2.3 - 2 are not exact in binary arithmetic.
    EXPECT_NEAR(viol[j], c.viol, 1e-12);
    EXPECT_EQ(lbnd[nv - 1 - j], c.bnd_side);
    EXPECT_NEAR(lviol[nv - 1 - j], c.viol, 1e-12);
    int b = 9, i = 9;
    double v = -1.0;
    ASSERT_EQ(ZQ_get_var_viol(zq, j, &b, &i, &v), 0);
    EXPECT_EQ(b, c.bnd_side);
    EXPECT_EQ(i, c.int_side);
    EXPECT_NEAR(v, c.viol, 1e-12);
  }
  // The primal value of the integer variable outside its bounds is read as given.
  double x = 0.0;
  // The getter does not clip to the bounds or round to an integer: 1.5 comes back for an integer
  // variable in [0, 1].
  EXPECT_EQ(ZQ_get_var_primal_value(zq, 0, &x), 0);
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(g.take(), "");
}

TEST_F(Violations, ConstraintsInAllThreeForms) {
  ZQ_context* zq = g.zq;
  std::vector<int> side(nc, 9);
  std::vector<double> viol(nc, -1.0);
  ASSERT_EQ(ZQ_get_con_viols_all(zq, side.data(), viol.data()), 0);
  for (int i = 0; i < nc; ++i) {
    const ConViolCase& c = kConViolCases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(side[i], c.side);
    EXPECT_NEAR(viol[i], c.viol, 1e-12);
    int s = 9;
    double v = -1.0;
    // The address of the loop variable serves as an index list of length one. This call leaves out
    // the distance and the next one leaves out the side, so each output is tried alone.
    ASSERT_EQ(ZQ_get_con_viols(zq, 1, &i, &s, nullptr), 0);
    EXPECT_EQ(s, c.side);
    ASSERT_EQ(ZQ_get_con_viol(zq, i, nullptr, &v), 0);
    EXPECT_NEAR(v, c.viol, 1e-12);
  }
}

TEST_F(Violations, OwnTolerancesReplaceTheCommonOne) {
  ZQ_context* zq = g.zq;
  // Variable 5 (1 + 5e-7 above [0, 1]) and the equality constraint 2 (1e-7
  // off) become violated with tolerances below their distances; a
  // non-positive entry keeps the common tolerance.
  zq->feastols_given = 1;
  zql_malloc_double(zq, &zq->var_feastols, nv);
  zql_malloc_double(zq, &zq->con_feastols, nc);
  // Variable 5 is 5e-7 above its bound: within the common 1e-6, but beyond its own 1e-7, which
  // turns side 0 into 1.
  zq->var_feastols[5] = 1e-7;
  zq->var_feastols[4] = 0.0;
  // Constraint 2 lies 1e-7 below the bound 4, more than its own 1e-8, so the side becomes -1.
  zq->con_feastols[2] = 1e-8;
  int b = 9;
  EXPECT_EQ(ZQ_get_var_viol(zq, 5, &b, nullptr, nullptr), 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(ZQ_get_var_viol(zq, 4, &b, nullptr, nullptr), 0);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(ZQ_get_con_viol(zq, 2, &b, nullptr), 0);
  EXPECT_EQ(b, -1);
  // Before any solve the common tolerance is 0: any distance is a side.
  zq->feastols_given = 0;
  // Scale 0 makes the first term of the minimum 0 whatever the feastol setting, and the 5e-7 of
  // variable 5 then counts as a violation again.
  zq->tail.feas_error_scale = 0.0;
  EXPECT_EQ(ZQ_get_var_viol(zq, 5, &b, nullptr, nullptr), 0);
  EXPECT_EQ(b, 1);
}

TEST_F(Violations, ArgumentErrorsAndShortcuts) {
  ZQ_context* zq = g.zq;
  // Room for one entry more than there are variables, since a count of nv + 1 is passed with these
  // arrays.
  std::vector<int> bnd(nv + 1, 9);
  std::vector<int> idx(nv + 1, 0);
  EXPECT_EQ(ZQ_get_var_viols(zq, nv + 1, idx.data(), bnd.data(), nullptr, nullptr), -526);
  EXPECT_EQ(g.take(), "ERROR: The number of variables passed to ZQ_get_var_viols() must not exceed " +
                             std::to_string(nv) + ".\n");
  EXPECT_EQ(ZQ_get_con_viols(zq, -2, idx.data(), bnd.data(), nullptr), -526);
  EXPECT_EQ(g.take(), "ERROR: The number of constraints passed to ZQ_get_con_viols() must be non-negative.\n");
  EXPECT_EQ(ZQ_get_var_viols(zq, 1, nullptr, bnd.data(), nullptr, nullptr), -517);
  EXPECT_EQ(g.take(), "ERROR: Parameter indexVars passed to ZQ_get_var_viols() is NULL.\n");

  // A bad index at position 1: position 0 is written, the call stops.
  const int bad[3] = {0, -3, 1};
  std::fill(bnd.begin(), bnd.end(), 9);
  EXPECT_EQ(ZQ_get_var_viols(zq, 3, bad, bnd.data(), nullptr, nullptr), -528);
  EXPECT_EQ(g.take(), rangeMessage("Variable", -3, nv));
  // Variable 0 is at 1.5 above [0, 1], so its side 1 replaces the marker 9; the next entry keeps
  // the 9.
  EXPECT_EQ(bnd[0], 1);
  EXPECT_EQ(bnd[1], 9);
  // nc is the first index out of range, the edge where a comparison with <= instead of < would go
  // wrong.
  EXPECT_EQ(ZQ_get_con_viol(zq, nc, bnd.data(), nullptr), -510);
  EXPECT_EQ(g.take(), rangeMessage("Constraint", nc, nc));

  // Every output NULL: nothing to compute, not even the indices are checked.
  EXPECT_EQ(ZQ_get_var_viols(zq, 3, bad, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ZQ_get_con_viol(zq, 99, nullptr, nullptr), 0);
  // No point yet: 0 without further checks.
  zql_free_double(&zq->app_x);
  // Index 99 is out of range, yet the call returns 0 because the missing point ends it first. The
  // getter is therefore no test of whether an index is valid.
  EXPECT_EQ(ZQ_get_var_viol(zq, 99, bnd.data(), nullptr, nullptr), 0);
  EXPECT_EQ(g.take(), "");
  expectNotRecorded(zq);
}

// ---- Derivatives ----------------------------------------------------------------

class Derivatives : public testing::Test {
 protected:
  GettersModel g{kN, kM, kR};
  // Jacobian grouped by constraint: row 0 {0, 2}, row 1 empty, row 2 {1, 3, 0}.
  const std::vector<int> jcons = {0, 0, 2, 2, 2};
  // Row 2 is deliberately not in ascending order (1, 3, 0): the getters have to return entries as
  // stored and not sort them.
  const std::vector<int> jvars = {0, 2, 1, 3, 0};
  const std::vector<double> jvals = {1.0, 2.0, 3.0, 4.0, 5.0};
  // Row i occupies positions starts[i] up to but not including starts[i + 1]: row 0 has 0 and 1,
  // row 1 from 2 to 2 is empty, row 2 has 2 to 4. The array needs one entry more than there are
  // rows.
  const std::vector<int64_t> starts = {0, 2, 2, 5};
  // Upper-triangle Hessian of the host's problem, and the solver's own.
  const std::vector<int> hrows = {0, 1, 2};
  const std::vector<int> hcols = {0, 3, 2};
  const std::vector<double> hvals = {6.0, 7.0, 8.0};
  // Negative values, and one more than the host's three, tell at once which of the two Hessians
  // was copied.
  const std::vector<double> pre_hvals = {-6.0, -7.0, -8.0, -9.0};

  // Sets up the three kinds of derivative storage directly: a dense gradient with a pattern,
  // triplets for the Jacobians, and two sets of Hessian triplets. The counts are set by hand and
  // have to agree with the arrays, because the getters report them.
  void SetUp() override {
    ZQ_context* zq = g.zq;
    ZqModel* model = zq->model;
    zql_malloc_double(zq, &zq->obj_grad, kN);
    // Every variable gets a value, 0.5, 1.0, 1.5, 2.0, including those outside the pattern, so the
    // sparse and the dense getter must give different results.
    for (int j = 0; j < kN; ++j) zq->obj_grad[j] = 0.5 * (j + 1);
    // Gradient pattern {1, 3}.
    zql_malloc_char(zq, &model->obj_grad_kind, kN);
    model->obj_grad_kind[1] = kGradLinear;
    model->obj_grad_kind[3] = kGradCallback;
    // Has to equal the number of entries marked above, since callers size their buffers by it.
    model->obj_grad_nnz = 2;

    zq->app_nnzJ = int64_t(jvals.size());
    zql_malloc_int(zq, &zq->jac_index_cons, zq->app_nnzJ);
    zql_malloc_int(zq, &zq->jac_index_vars, zq->app_nnzJ);
    zql_malloc_double(zq, &zq->jac, zq->app_nnzJ);
    zql_malloc_nnzint(zq, &zq->jac_row_starts, kM + 1);
    std::copy(jcons.begin(), jcons.end(), zq->jac_index_cons);
    std::copy(jvars.begin(), jvars.end(), zq->jac_index_vars);
    std::copy(jvals.begin(), jvals.end(), zq->jac);
    std::copy(starts.begin(), starts.end(), zq->jac_row_starts);
    zq->jac_row_starts_m = kM;

    zq->lsq_nnzJ = 3;
    zql_malloc_double(zq, &zq->lsq_jac, 3);
    // The context keeps these indices as 64-bit integers while the getter hands out int, so the
    // values must be converted one by one and cannot be copied as a block.
    zql_malloc_long(zq, &zq->lsq_jac_index_rsds, 3);
    zql_malloc_long(zq, &zq->lsq_jac_index_vars, 3);
    const int64_t rr[3] = {0, 1, 1}, rv[3] = {3, 0, 2};
    const double rj[3] = {0.1, 0.2, 0.3};
    std::copy(rr, rr + 3, zq->lsq_jac_index_rsds);
    std::copy(rv, rv + 3, zq->lsq_jac_index_vars);
    std::copy(rj, rj + 3, zq->lsq_jac);

    zq->app_nnzH = int64_t(hvals.size());
    zql_malloc_int(zq, &zq->hess_index_rows, zq->app_nnzH);
    zql_malloc_int(zq, &zq->hess_index_cols, zq->app_nnzH);
    zql_malloc_double(zq, &zq->hess, zq->app_nnzH);
    std::copy(hrows.begin(), hrows.end(), zq->hess_index_rows);
    std::copy(hcols.begin(), hcols.end(), zq->hess_index_cols);
    std::copy(hvals.begin(), hvals.end(), zq->hess);
    // One entry more than the host's: the getter must stay within app_nnzH.
    zq->pre_nnzH = int64_t(pre_hvals.size());
    zql_malloc_int(zq, &zq->pre_hess_index_rows, zq->pre_nnzH);
    zql_malloc_int(zq, &zq->pre_hess_index_cols, zq->pre_nnzH);
    zql_malloc_double(zq, &zq->pre_hess, zq->pre_nnzH);
    for (int64_t k = 0; k < zq->pre_nnzH; ++k) {
      // The solver's own entries lie on the diagonal, (0,0) to (3,3), unlike the host's pattern,
      // which contains (1,3).
      zq->pre_hess_index_rows[k] = int(k);
      zq->pre_hess_index_cols[k] = int(k);
      zq->pre_hess[k] = pre_hvals[size_t(k)];
    }
  }
};

TEST_F(Derivatives, GradientAndJacobians) {
  ZQ_context* zq = g.zq;
  int gnnz = 0;
  ASSERT_EQ(ZQ_get_objgrad_nnz(zq, &gnnz), 0);
  // A failed assertion ends the test here; the buffers below are sized by this count and would not
  // fit a wrong one.
  ASSERT_EQ(gnnz, 2);
  std::vector<int> gidx(gnnz, -1);
  std::vector<double> gval(gnnz, -1.0);
  ASSERT_EQ(ZQ_get_objgrad_values(zq, gidx.data(), gval.data()), 0);
  EXPECT_EQ(gidx, (std::vector<int>{1, 3}));
  // The pattern {1, 3} picks entries 1 and 3 of the dense gradient, 1.0 and 2.0, packed without
  // gaps.
  EXPECT_EQ(gval, (std::vector<double>{1.0, 2.0}));
  std::vector<double> dense(kN, -1.0);
  // The `_all` form ignores the pattern and writes one value per variable, so it needs kN entries
  // and not the reported count.
  ASSERT_EQ(ZQ_get_objgrad_values_all(zq, dense.data()), 0);
  EXPECT_EQ(dense, (std::vector<double>{0.5, 1.0, 1.5, 2.0}));

  int64_t nnz = 0;
  ASSERT_EQ(ZQ_get_jacobian_nnz(zq, &nnz), 0);
  ASSERT_EQ(nnz, 5);
  std::vector<int> ci(nnz), vi(nnz);
  std::vector<double> jv(nnz);
  ASSERT_EQ(ZQ_get_jacobian_values(zq, ci.data(), vi.data(), jv.data()), 0);
  EXPECT_EQ(ci, jcons);
  EXPECT_EQ(vi, jvars);
  EXPECT_EQ(jv, jvals);

  struct Row {
    int con;
    std::vector<int> vars;
    std::vector<double> vals;
  };
  const Row rows[] = {{0, {0, 2}, {1.0, 2.0}}, {1, {}, {}}, {2, {1, 3, 0}, {3.0, 4.0, 5.0}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.con);
    int k = -1;
    ASSERT_EQ(ZQ_get_jacobian_nnz_one(zq, r.con, &k), 0);
    ASSERT_EQ(k, int(r.vars.size()));
    // The extra entry keeps its marker if the getter stays within the row. It also gives the empty
    // row 1 a real buffer, since data() of an empty vector may be null.
    std::vector<int> rv(k + 1, -1);
    std::vector<double> rj(k + 1, -1.0);
    ASSERT_EQ(ZQ_get_jacobian_values_one(zq, r.con, rv.data(), rj.data()), 0);
    // The last entry is the marker and is left out of the comparison.
    EXPECT_EQ(std::vector<int>(rv.begin(), rv.end() - 1), r.vars);
    EXPECT_EQ(std::vector<double>(rj.begin(), rj.end() - 1), r.vals);
    EXPECT_EQ(rv.back(), -1);  // nothing beyond the row
  }

  ASSERT_EQ(ZQ_get_rsd_jacobian_nnz(zq, &nnz), 0);
  ASSERT_EQ(nnz, 3);
  std::vector<int> ri(nnz), rvars(nnz);
  std::vector<double> rjv(nnz);
  ASSERT_EQ(ZQ_get_rsd_jacobian_values(zq, ri.data(), rvars.data(), rjv.data()), 0);
  EXPECT_EQ(ri, (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(rvars, (std::vector<int>{3, 0, 2}));
  EXPECT_EQ(rjv, (std::vector<double>{0.1, 0.2, 0.3}));
  EXPECT_EQ(g.take(), "");
}

TEST_F(Derivatives, NullOutputsAndRowIndexErrors) {
  ZQ_context* zq = g.zq;
  int iv[8];
  double dv[8];
  struct Case {
    const char* name;
    int rc;
    const char* message;
  };
  // The getters run while the table is being built, in the order of the braces, so their messages
  // pile up in the log and are compared as one text after the loop.
  const Case cases[] = {
      {"objgrad nnz", ZQ_get_objgrad_nnz(zq, nullptr), "ERROR: Parameter nnz passed to ZQ_get_objgrad_nnz() is NULL.\n"},
      {"objgrad values", ZQ_get_objgrad_values(zq, nullptr, nullptr),
       "ERROR: Parameter indexVars passed to ZQ_get_objgrad_values() is NULL.\n"},
      {"jacobian, second NULL first", ZQ_get_jacobian_values(zq, iv, nullptr, nullptr),
       "ERROR: Parameter indexVars passed to ZQ_get_jacobian_values() is NULL.\n"},
      {"jacobian values", ZQ_get_jacobian_values(zq, iv, iv, nullptr),
       "ERROR: Parameter jac passed to ZQ_get_jacobian_values() is NULL.\n"},
      {"residual jacobian", ZQ_get_rsd_jacobian_values(zq, nullptr, iv, dv),
       "ERROR: Parameter indexRsds passed to ZQ_get_rsd_jacobian_values() is NULL.\n"},
      {"hessian", ZQ_get_hessian_values(zq, iv, iv, nullptr),
       "ERROR: Parameter hess passed to ZQ_get_hessian_values() is NULL.\n"},
      {"hessian nnz", ZQ_get_hessian_nnz(zq, nullptr), "ERROR: Parameter nnz passed to ZQ_get_hessian_nnz() is NULL.\n"},
  };
  std::string expected_log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result was stored when the table was built; nothing is called in this loop.
    EXPECT_EQ(c.rc, -517);
    expected_log += c.message;
  }
  EXPECT_EQ(g.take(), expected_log);

  int k = -1;
  // kM is one past the last row. The count is set to 0 even so, and a caller that ignores the
  // return code sees an empty row.
  EXPECT_EQ(ZQ_get_jacobian_nnz_one(zq, kM, &k), -510);
  EXPECT_EQ(k, 0);  // written also with the index error
  EXPECT_EQ(g.take(), rangeMessage("Constraint", kM, kM));
  // The row getter checks the index before its outputs.
  EXPECT_EQ(ZQ_get_jacobian_values_one(zq, -1, nullptr, nullptr), -510);
  EXPECT_EQ(g.take(), rangeMessage("Constraint", -1, kM));
  EXPECT_EQ(ZQ_get_jacobian_values_one(zq, 0, iv, nullptr), -517);
  EXPECT_EQ(g.take(), "ERROR: Parameter jac passed to ZQ_get_jacobian_values_one() is NULL.\n");
  // The context keeps the code of the latest error, -517, which has replaced the two index errors
  // before it.
  EXPECT_EQ(zq->return_code, -517);
  expectNotRecorded(zq);

  // A context of the older interface has no model record.
  ZQ_context* old = ZQL_new();
  int gnnz = -1;
  // The missing model record gives -515, but unlike the call-order failures of the value getters
  // it leaves the sticky flag at 0.
  EXPECT_EQ(ZQ_get_objgrad_nnz(old, &gnnz), -515);
  EXPECT_EQ(ZQ_get_objgrad_values(old, iv, dv), -515);
  EXPECT_EQ(old->sticky_error, 0);
  ZQL_free(&old);
}

TEST_F(Derivatives, HessianAvailabilityBySecondDerivativeOption) {
  struct Case {
    const char* name;
    // The three settings that decide the outcome: the method for second derivatives, whether
    // presolve is on, and whether Gauss-Newton is used through products alone.
    int hessopt, presolve, gn_products;
    // 0 when a Hessian can be copied, 1 when there is none to give; the latter is an answer, not
    // an error code.
    int rc;
    bool host;  // host arrays, else the solver's own
  };
  // Methods 2 and 3 have a matrix to return when presolve is off; with presolve on they expect 1.
  // Method 7 depends on gn_products instead, and 4, 5 and 6 expect 1 even without presolve.
  const Case cases[] = {
      {"exact", 1, 1, 0, 0, true},
      {"gauss-newton matrix formed", 7, 1, 0, 0, true},
      {"gauss-newton products only", 7, 0, 1, 1, false},
      {"bfgs without presolve", 2, 0, 0, 0, false},
      {"sr1 without presolve", 3, 0, 0, 0, false},
      {"bfgs with presolve", 2, 1, 0, 1, false},
      {"sr1 with presolve", 3, 1, 0, 1, false},
      {"product_findiff", 4, 0, 0, 1, false},
      {"product", 5, 0, 0, 1, false},
      {"lbfgs", 6, 0, 0, 1, false},
  };
  ZQ_context* zq = g.zq;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zq->eff.hessopt = c.hessopt;
    zq->opt.presolve = c.presolve;
    zq->lsq_gn_products = c.gn_products;
    int64_t nnz = -1;
    ASSERT_EQ(ZQ_get_hessian_nnz(zq, &nnz), 0);
    // The count getter itself returns 0 in both situations. Unavailable shows as a count of 0,
    // otherwise 3 is reported, even where the solver's own arrays hold 4 entries.
    EXPECT_EQ(nnz, c.rc == 1 ? 0 : int64_t(hvals.size()));
    // Buffers sized by the reported count (at least one entry to pass the
    // NULL checks).
    const size_t len = size_t(std::max<int64_t>(nnz, 1));
    std::vector<int> r(len, -1), col(len, -1);
    std::vector<double> v(len, -1.0);
    ASSERT_EQ(ZQ_get_hessian_values(zq, r.data(), col.data(), v.data()), c.rc);
    if (c.rc == 1) {
      // The marker survives: with return value 1 the buffers are not filled.
      EXPECT_EQ(v[0], -1.0);
    } else if (c.host) {
      EXPECT_EQ(r, hrows);
      EXPECT_EQ(col, hcols);
      EXPECT_EQ(v, hvals);
    } else {
      // The first three of the four stored values, -6, -7 and -8, are expected; the buffer has
      // room for just the reported three.
      EXPECT_EQ(v, std::vector<double>(pre_hvals.begin(), pre_hvals.begin() + len));
      EXPECT_EQ(r, (std::vector<int>{0, 1, 2}));
    }
  }
}

// ---- Statistics, MIP, errors, presolve, release -------------------------------------

TEST(ResultGetters, StatisticsTimesAndErrors) {
  GettersModel g(kN, kM, kR);
  ZQ_context* zq = g.zq;
  zq->num_fc_evals = 11;
  zq->num_ga_evals = 12;
  zq->num_h_evals = 13;
  zq->num_hv_evals = 14;
  zq->num_iters = 15;
  zq->num_cg_iters = 16;
  // The solve and MIP slots get different times, so reading the wrong one is noticed. The chosen
  // fractions are exact in float, which allows exact comparison after conversion to double.
  zq->profile->cpu_total[kZqCpuSolve] = 1.5f;
  zq->profile->cpu_total[kZqCpuMip] = 2.5f;
  zq->profile->wall_total[kZqWallSolve] = 3.5f;
  zq->profile->wall_total[kZqWallMip] = 4.5f;
  zq->tail.abs_feas_error = 2e-3;
  // Relative errors are the absolute ones divided by their scale: 2e-3 / 4 = 5e-4 for feasibility
  // and 6e-4 / 3 = 2e-4 for optimality.
  zq->tail.feas_error_scale = 4.0;
  zq->tail.abs_opt_error = 6e-4;
  zq->tail.opt_error_scale = 3.0;

  struct IntCase {
    const char* name;
    int (*get)(ZQ_context*, int*);
    int expected;
  };
  const IntCase ints[] = {
      {"residuals", ZQ_get_number_rsds, kR},      {"FC", ZQ_get_number_FC_evals, 11},
      {"GA", ZQ_get_number_GA_evals, 12},         {"H", ZQ_get_number_H_evals, 13},
      {"HV", ZQ_get_number_HV_evals, 14},         {"iters", ZQ_get_number_iters, 15},
      {"cg iters", ZQ_get_number_cg_iters, 16},
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.name);
    int v = -1;
    EXPECT_EQ(c.get(zq, &v), 0);
    EXPECT_EQ(v, c.expected);
    // A NULL output gives -517 but, unlike in the indexed getters, no message: the log is expected
    // to be empty at the end of the test.
    EXPECT_EQ(c.get(zq, nullptr), -517);
  }
  struct DoubleCase {
    const char* name;
    int (*get)(ZQ_context*, double*);
    double expected;
  };
  const DoubleCase doubles[] = {
      {"cpu time", ZQ_get_solve_time_cpu, 1.5},       {"real time", ZQ_get_solve_time_real, 3.5},
      {"abs feas", ZQ_get_abs_feas_error, 2e-3},      {"rel feas", ZQ_get_rel_feas_error, 5e-4},
      {"abs opt", ZQ_get_abs_opt_error, 6e-4},        {"rel opt", ZQ_get_rel_opt_error, 2e-4},
  };
  for (const DoubleCase& c : doubles) {
    SCOPED_TRACE(c.name);
    double v = -1.0;
    EXPECT_EQ(c.get(zq, &v), 0);
    // Allows for a rounding difference of a few units in the last place, which the division by the
    // scale may cause.
    EXPECT_DOUBLE_EQ(v, c.expected);
  }
  // After a mixed-integer solve the times come from the MIP slots.
  zq->mip.is_mip = 1;
  double t = 0.0;
  EXPECT_EQ(ZQ_get_solve_time_cpu(zq, &t), 0);
  EXPECT_EQ(t, 2.5);
  EXPECT_EQ(ZQ_get_solve_time_real(zq, &t), 0);
  EXPECT_EQ(t, 4.5);
  EXPECT_EQ(g.take(), "");
  // Also covers the NULL outputs above: their -517 must not have set the sticky flag or the
  // request code.
  expectNotRecorded(zq);
}

TEST(ResultGetters, MipStatisticsAndIncumbent) {
  GettersModel g(2, 0, -1);
  ZQ_context* zq = g.zq;
  zq->mip.num_nodes = 40;
  zq->mip.num_solves = 41;
  zq->mip.abs_gap = 0.25;
  zq->mip.rel_gap = 0.125;
  zq->mip.inc_obj = 7.0;
  zq->mip.inc_bound = 6.5;
  zq->mip.lastnode_obj = 6.75;
  int k = -1;
  double d = -1.0;
  EXPECT_EQ(ZQ_get_mip_number_nodes(zq, &k), 0);
  EXPECT_EQ(k, 40);
  EXPECT_EQ(ZQ_get_mip_number_solves(zq, &k), 0);
  EXPECT_EQ(k, 41);
  EXPECT_EQ(ZQ_get_mip_abs_gap(zq, &d), 0);
  EXPECT_EQ(d, 0.25);
  EXPECT_EQ(ZQ_get_mip_rel_gap(zq, &d), 0);
  EXPECT_EQ(d, 0.125);
  EXPECT_EQ(ZQ_get_mip_relaxation_bnd(zq, &d), 0);
  // The relaxation bound is read from inc_bound, which has a value of its own so that it cannot be
  // confused with the incumbent objective 7.0.
  EXPECT_EQ(d, 6.5);
  EXPECT_EQ(ZQ_get_mip_lastnode_obj(zq, &d), 0);
  EXPECT_EQ(d, 6.75);
  // The older forms return the statistic itself instead of writing it to an output.
  EXPECT_EQ(ZQL_get_mip_num_nodes(zq), 40);
  EXPECT_EQ(ZQL_get_mip_num_solves(zq), 41);
  EXPECT_EQ(ZQL_get_mip_abs_gap(zq), 0.25);
  EXPECT_EQ(ZQL_get_mip_rel_gap(zq), 0.125);

  // No incumbent: the objective is written anyway, the point is not.
  double x[2] = {-1.0, -1.0};
  EXPECT_EQ(ZQ_get_mip_incumbent_obj(zq, &d), 1);
  EXPECT_EQ(d, 7.0);
  // The array is filled while inc_found is still 0, to show that the flag decides and not the
  // presence of a point.
  zql_malloc_double(zq, &zq->mip.inc_x, 2);
  zq->mip.inc_x[0] = 1.0;
  zq->mip.inc_x[1] = 0.0;
  EXPECT_EQ(ZQ_get_mip_incumbent_x(zq, x), 1);
  EXPECT_EQ(x[0], -1.0);
  // With the flag set and nothing else changed, both incumbent getters switch from 1 to 0 and the
  // point is copied.
  zq->mip.inc_found = 1;
  EXPECT_EQ(ZQ_get_mip_incumbent_obj(zq, &d), 0);
  EXPECT_EQ(ZQ_get_mip_incumbent_x(zq, x), 0);
  EXPECT_EQ(x[0], 1.0);
  EXPECT_EQ(x[1], 0.0);
  // A NULL buffer: -517, no message, nothing recorded.
  zq->return_code = -401;
  EXPECT_EQ(ZQ_get_mip_incumbent_x(zq, nullptr), -517);
  // The earlier solve status -401 must survive, so this error is visible in the return value
  // alone.
  EXPECT_EQ(zq->return_code, -401);
  EXPECT_EQ(g.take(), "");

  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQL_get_mip_num_nodes(nullptr), -516);
  // A getter that returns a double has no separate channel for errors, so the code comes back as
  // the number -516.0.
  EXPECT_EQ(ZQL_get_mip_rel_gap(nullptr), -516.0);
  EXPECT_EQ(ZQ_get_mip_abs_gap(nullptr, &d), -516);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal: ZQL_get_mip_num_nodes() passed NULL for zoquel context pointer.\n"
            "Fatal: ZQL_get_mip_rel_gap() passed NULL for zoquel context pointer.\n"
            "Fatal: ZQ_get_mip_abs_gap() passed NULL for zoquel context pointer.\n");
}

TEST(ResultGetters, PresolveError) {
  GettersModel g(1, 1, -1);
  ZQ_context* zq = g.zq;
  int comp = 9, index = 9, error = 9;
  double viol = 9.0;
  // The presolve never ran.
  EXPECT_EQ(ZQ_get_presolve_error(zq, &comp, &index, &error, &viol), 0);
  EXPECT_EQ(comp, 0);
  // -1 stands for no item, because 0 is a valid index, as the recorded error below shows.
  EXPECT_EQ(index, -1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(viol, 0.0);

  // A newly made presolve record holds no error, so the next call still returns 0; having a record
  // is not the same as having failed.
  ZqPresolve& record = *PresolveConstruct(zq);
  EXPECT_EQ(ZQ_get_presolve_error(zq, &comp, &index, &error, &viol), 0);
  record.err_component = 3;
  record.err_index = 0;
  record.err_code = -204;
  record.err_violation = 0.75;
  // The return value 1 says that an error is recorded; its own code, -204, arrives through the
  // output.
  EXPECT_EQ(ZQ_get_presolve_error(zq, &comp, &index, &error, &viol), 1);
  EXPECT_EQ(comp, 3);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(error, -204);
  EXPECT_EQ(viol, 0.75);
}

TEST(ResultGetters, ReleaseText) {
  char buf[32];
  // The buffer is filled with 'x' so that each byte the call writes, zeros included, can be seen.
  std::memset(buf, 'x', sizeof buf);
  // The length counts characters without the closing zero, so a caller needs a buffer of length +
  // 1 bytes.
  EXPECT_EQ(ZQ_get_release(5, buf), 0);
  EXPECT_EQ(std::string(buf), "Zoque");
  EXPECT_EQ(buf[6], 'x');  // six bytes written: five characters and a zero

  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(ZQ_get_release(20, buf), 0);
  EXPECT_EQ(std::string(buf), "Zoquel 14.0.0");
  // The text has 13 characters; the rest up to position 20 is padded with zeros. A length of 20
  // thus writes 21 bytes even though the text is shorter.
  for (int k = 13; k <= 20; ++k) EXPECT_EQ(buf[k], '\0');
  EXPECT_EQ(buf[21], 'x');

  std::memset(buf, 'x', sizeof buf);
  // A length of 0 is an error, yet the buffer still becomes an empty string; it must have room for
  // one byte.
  EXPECT_EQ(ZQ_get_release(0, buf), -521);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], 'x');
  EXPECT_EQ(ZQ_get_release(-3, buf), -521);
  EXPECT_EQ(ZQ_get_release(5, nullptr), -517);
}

TEST(ResultGetters, SolutionCopiesStatusObjectivePointAndMultipliers) {
  GettersModel g(kN, kM, -1);
  fillResults(g);
  ZQ_context* zq = g.zq;
  zq->return_code = -400;
  zq->obj_value = 12.5;
  int status = 0;
  double obj = 0.0;
  std::vector<double> x(kN), lambda(kM + kN);
  ASSERT_EQ(ZQ_get_solution(zq, &status, &obj, x.data(), lambda.data()), 0);
  // The solve status travels through the output, while the call itself returns 0: a status of -400
  // does not mean that the getter failed.
  EXPECT_EQ(status, -400);
  EXPECT_EQ(obj, 12.5);
  EXPECT_EQ(x, std::vector<double>(kX, kX + kN));
  // The multipliers arrive in stored order, constraints first, so the caller's buffer needs kM +
  // kN = 7 entries.
  EXPECT_EQ(lambda, std::vector<double>(kLambda, kLambda + kM + kN));
  double v = 0.0;
  EXPECT_EQ(ZQ_get_obj_value(zq, &v), 0);
  EXPECT_EQ(v, 12.5);
}
