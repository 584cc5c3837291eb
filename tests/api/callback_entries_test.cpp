// Registration of evaluation callbacks: creation with constraint and
// residual lists, derivative patterns in the model's lists, user parameters,
// gradient options, step sizes, getters, and the refusals of each call.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "model/callback.h"
#include "core/context.h"
#include "model/model.h"
#include "common/test_model_fixture.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// Exercises the C calls that attach evaluation callbacks to a model, comparing return codes, full
// message texts and the fields left behind in the callback record, the context and the model's
// entry lists. A test first creates a callback over chosen constraints or residuals, then attaches
// a derivative pattern; the pattern's entries go into the model-wide Jacobian, Hessian or
// residual-Jacobian list, and the callback keeps their positions there. Small readers turn a slice
// of such a list into index pairs for comparison. Refused calls run from tables, one new model per
// case, because the refusals checked that way leave the context in sticky error.
int routineA(ZQ_context*, ZQ_cb*, const ZQ_eval_request*, ZQ_eval_result*, void*) { return 0; }
// A second address, so a test can tell a newly stored routine from the one set before it, as when
// an empty pattern replaces the routine of an earlier call.
int routineB(ZQ_context*, ZQ_cb*, const ZQ_eval_request*, ZQ_eval_result*, void*) { return 0; }

using Pairs = std::vector<std::pair<int, int>>;

// Jacobian entries [from, from + count) of the model's list; each must be a
// callback element with value 0.
Pairs jacEntries(const ZqModel* md, int64_t from, int64_t count) {
  Pairs out;
  // The range must lie within jac.total; callers compare that total with the expected count just
  // before reading.
  for (int64_t k = from; k < from + count; ++k) {
    EXPECT_EQ(md->jac.kinds[k], kEntryCallback);
    EXPECT_EQ(md->jac.vals[k], 0.0);
    out.emplace_back(md->jac.cons[k], md->jac.vars[k]);
  }
  return out;
}

// Pairs are (row, column) as stored, so an entry that was given below the diagonal reads back
// mirrored: (2, 0) comes out as (0, 2).
Pairs hessEntries(const ZqModel* md, int64_t from, int64_t count) {
  Pairs out;
  for (int64_t k = from; k < from + count; ++k) {
    EXPECT_EQ(md->hess.kinds[k], kEntryCallback);
    EXPECT_EQ(md->hess.vals[k], 0.0);
    out.emplace_back(md->hess.rows[k], md->hess.cols[k]);
  }
  return out;
}

// Pairs are (residual, variable). The kind is checked as in the two readers above, but no value is
// compared here.
Pairs rsdJacEntries(const ZqModel* md, int64_t from, int64_t count) {
  Pairs out;
  for (int64_t k = from; k < from + count; ++k) {
    EXPECT_EQ(md->rjac.kinds[k], kEntryCallback);
    out.emplace_back(md->rjac.rsds[k], md->rjac.vars[k]);
  }
  return out;
}

// Copies a C array so it can be compared whole, order included, with an expected vector. A null
// pointer is fine when count is 0 and gives an empty vector.
std::vector<int> list(const int* p, int64_t count) { return std::vector<int>(p, p + count); }

// A call that must fail: its code, its message, and the context left in error.
struct FailCase {
  // Put into the failure output through SCOPED_TRACE, which is how a failing row of a table is
  // found.
  const char* name;
  // A std::function rather than a plain pointer, because the lambdas capture index arrays and
  // handles of the test by reference. Those locals outlive the call, since the table is run inside
  // the same test.
  std::function<int(TestModel&)> call;
  // Compared twice: with the value the call returns and with the code the context records in
  // return_code.
  int rc;
  // The whole expected text, line ends included. An additional message from the same call would
  // make the comparison fail.
  const char* message;
};

// Runs each case against its own model of n variables, m constraints and, if nR is positive, nR
// residuals. The tests that need a missing part pass -1 for n or m and 0 for nR.
void runFailCases(const std::vector<FailCase>& cases, int n, int m, int nR) {
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built inside the loop because the previous case left its context in sticky error, where the
    // next call would be refused without a message.
    TestModel b(n, m);
    if (nR > 0) {
      // An ASSERT in a helper leaves just the helper: the remaining cases are skipped, while the
      // calling test carries on after it.
      ASSERT_EQ(ZQ_add_rsds(b.zq, nR, nullptr), 0);
    }
    // Drops whatever the set-up printed, so the text taken after the call belongs to that call
    // alone.
    b.take();
    EXPECT_EQ(c.call(b), c.rc);
    EXPECT_EQ(b.take(), c.message);
    // The failure must also stay visible in the context, both as the last code and as the sticky
    // flag that blocks later calls.
    EXPECT_EQ(b.zq->return_code, c.rc);
    EXPECT_EQ(b.zq->sticky_error, 1);
  }
}

}  // namespace

// ---- Creation ------------------------------------------------------------------

TEST(CallbackRegistration, CreatesFunctionCallbacksInOrderAndMarksStructure) {
  TestModel b(3, 5);
  // A linear objective term first: the callback still makes the objective general.
  const int v = 0;
  const double coef = 1.0;
  ASSERT_EQ(ZQ_add_obj_linear_struct(b.zq, 1, &v, &coef), 0);
  // Fixes the starting point: type 1 after a linear term. Below it must stay 1 for a callback
  // without the objective and drop to 0 for one that has it.
  ASSERT_EQ(b.zq->obj_type, 1);

  ZQ_cb* none = nullptr;
  // A callback covering neither objective nor constraints is accepted. It still takes index 0 and
  // its routine kind, but cons_set stays 0 and no type in the model changes.
  ASSERT_EQ(ZQ_add_eval_callback(b.zq, 0, 0, nullptr, routineA, &none), 0);
  EXPECT_EQ(none->index, 0);
  EXPECT_EQ(none->evalObj, 0);
  EXPECT_EQ(none->func_callback, 1);
  EXPECT_EQ(none->nC, 0);
  EXPECT_EQ(none->cons_set, 0);
  EXPECT_EQ(b.zq->obj_type, 1);

  ZQ_cb* cb = nullptr;
  const int cons[] = {4, 1};
  // evalObj is a truth value: 7 is passed and 1 is stored. The constraint list keeps the caller's
  // order, {4, 1}, which later decides the order of dense Jacobian entries.
  ASSERT_EQ(ZQ_add_eval_callback(b.zq, 7, 2, cons, routineA, &cb), 0);
  EXPECT_EQ(cb->index, 1);
  EXPECT_EQ(cb->evalObj, 1);
  EXPECT_EQ(cb->gradopt, 0);
  EXPECT_EQ(cb->funcCallback, routineA);
  EXPECT_EQ(list(cb->indexCons, cb->nC), (std::vector<int>{4, 1}));
  EXPECT_EQ(cb->cons_set, 1);
  EXPECT_EQ(b.zq->obj_type, 0);
  // Just the listed constraints, 1 and 4, change from -1 to 0; the other three keep their type.
  EXPECT_EQ(list(b.zq->con_types, 5), (std::vector<int>{-1, 0, -1, -1, 0}));
  EXPECT_EQ(b.model()->n_cb, 2);
  // The handle given to the caller is the model's own record, found in cbs under the callback's
  // index.
  EXPECT_EQ(b.model()->cbs[1], cb);

  ZQ_cb* all = nullptr;
  // The _all form includes the objective and lists the constraints in ascending order.
  ASSERT_EQ(ZQ_add_eval_callback_all(b.zq, routineB, &all), 0);
  EXPECT_EQ(all->evalObj, 1);
  EXPECT_EQ(list(all->indexCons, all->nC), (std::vector<int>{0, 1, 2, 3, 4}));

  ZQ_cb* objOnly = nullptr;
  ZQ_cb* oneCon = nullptr;
  // In the _one form -1 selects the objective and gives an empty constraint list, while 3 selects
  // that constraint and leaves evalObj at 0.
  ASSERT_EQ(ZQ_add_eval_callback_one(b.zq, -1, routineA, &objOnly), 0);
  ASSERT_EQ(ZQ_add_eval_callback_one(b.zq, 3, routineA, &oneCon), 0);
  EXPECT_EQ(objOnly->evalObj, 1);
  EXPECT_EQ(objOnly->nC, 0);
  EXPECT_EQ(oneCon->evalObj, 0);
  EXPECT_EQ(list(oneCon->indexCons, oneCon->nC), (std::vector<int>{3}));
  EXPECT_EQ(b.take(), "");
}

// A least-squares callback fills the residual fields of the same record type: nR, indexRsds and
// rsdCallback are set, while the function routine stays null.
TEST(CallbackRegistration, CreatesLeastSquaresCallbacks) {
  TestModel b(2);
  ASSERT_EQ(ZQ_add_rsds(b.zq, 4, nullptr), 0);
  // Set by hand to a value that a function callback with the objective would change to 0, so the
  // later check can show that this kind leaves it alone.
  b.zq->obj_type = 1;

  ZQ_cb* cb = nullptr;
  const int rsds[] = {3, 0};
  ASSERT_EQ(ZQ_add_lsq_eval_callback(b.zq, 2, rsds, routineA, &cb), 0);
  EXPECT_EQ(cb->func_callback, 0);
  EXPECT_EQ(cb->evalObj, 0);
  EXPECT_EQ(cb->rsdCallback, routineA);
  EXPECT_EQ(cb->funcCallback, nullptr);
  // As with constraints, the caller's order {3, 0} is kept and not sorted.
  EXPECT_EQ(list(cb->indexRsds, cb->nR), (std::vector<int>{3, 0}));
  EXPECT_EQ(cb->rsds_set, 1);
  EXPECT_EQ(b.zq->obj_type, 1);  // untouched by a least-squares callback
  // Residuals 0 and 3 are marked with 0; 1 and 2, not in the list, stay at -1.
  EXPECT_EQ(list(b.zq->lsq_rsd_types, 4), (std::vector<int>{0, -1, -1, 0}));

  ZQ_cb* all = nullptr;
  ZQ_cb* one = nullptr;
  ASSERT_EQ(ZQ_add_lsq_eval_callback_all(b.zq, routineB, &all), 0);
  ASSERT_EQ(ZQ_add_lsq_eval_callback_one(b.zq, 2, routineB, &one), 0);
  EXPECT_EQ(list(all->indexRsds, all->nR), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(list(one->indexRsds, one->nR), (std::vector<int>{2}));
  // Function and least-squares callbacks are counted in the same list, so the three creations here
  // give 3.
  EXPECT_EQ(b.model()->n_cb, 3);
}

TEST(CallbackRegistration, FunctionAndLeastSquaresCallbacksCoexistWithConstraintsAtDefinition) {
  // Residuals next to constraints are refused by the solve, not here.
  TestModel b(2, 2);
  ASSERT_EQ(ZQ_add_rsds(b.zq, 2, nullptr), 0);
  ZQ_cb* f = nullptr;
  ZQ_cb* r = nullptr;
  ASSERT_EQ(ZQ_add_eval_callback_all(b.zq, routineA, &f), 0);
  ASSERT_EQ(ZQ_add_lsq_eval_callback_all(b.zq, routineB, &r), 0);
  ASSERT_EQ(ZQ_set_cb_rsd_jac(b.zq, r, -2, nullptr, nullptr, routineB), 0);
  // The count -2 asks for a dense pattern: 2 residuals times 2 variables make 4 entries.
  EXPECT_EQ(r->nnz_rsd_jac, 4);
  EXPECT_EQ(b.zq->sticky_error, 0);
}

// Shows how far a refused creation gets. The record is added and handed out first, then the list
// is walked, marking constraints as it goes, and the list and routine are stored after the walk
// has succeeded.
TEST(CallbackRegistration, FailedCreationKeepsTheRecordAndWhatWasMarked) {
  TestModel b(2, 3);
  ZQ_cb* cb = nullptr;
  // Elements 0 and 1 (constraints 2 and 0) pass; element 2 repeats constraint 2 and stops the
  // walk.
  const int cons[] = {2, 0, 2};
  EXPECT_EQ(ZQ_add_eval_callback(b.zq, 1, 3, cons, routineA, &cb), ZQ_RC_BAD_CON_INDEX);
  EXPECT_EQ(b.take(),
            "ERROR: Constraint index 2 is specified more than once\n"
            "       in the array indexCons passed to ZQ_add_eval_callback().\n");
  // The handle is set although the call failed, so a non-null handle does not prove success; the
  // return code does.
  ASSERT_NE(cb, nullptr);
  EXPECT_EQ(b.model()->n_cb, 1);
  EXPECT_EQ(b.model()->cbs[0], cb);
  // List, flag and routine were not stored, so the record that remains covers no constraints and
  // has nothing to call.
  EXPECT_EQ(cb->nC, 0);
  EXPECT_EQ(cb->cons_set, 0);
  EXPECT_EQ(cb->funcCallback, nullptr);
  // The marks made before the repeat was met are not undone: constraints 2 and 0 have become 0,
  // while constraint 1 keeps -1.
  EXPECT_EQ(list(b.zq->con_types, 3), (std::vector<int>{0, -1, 0}));
  // The context now refuses every call, silently.
  EXPECT_EQ(ZQ_add_eval_callback(b.zq, 1, 0, nullptr, routineA, &cb), ZQ_RC_ILLEGAL_CALL);
  // Taking the text also empties it, so this shows that the second refusal printed nothing.
  EXPECT_EQ(b.take(), "");
}

TEST(CallbackRegistration, CreationErrors) {
  ZQ_cb* cb = nullptr;
  // Used for the repeated residual. The case with nR 3 passes this two-element array too, which
  // works because the count is refused before the list is read.
  const int dup[] = {1, 1};
  // 3 equals m, the first constraint index past the end, and lies beyond the 2 residuals as well,
  // so one array serves both range checks.
  const int out[] = {0, 3};
  const int one[] = {0};
  // The rows also fix the order of checks: a count of 4 with a NULL list must report the count,
  // and a NULL routine is tested with a valid list so that the pointer is the one thing wrong.
  // Each model has 2 variables, 3 constraints and 2 residuals.
  runFailCases(
      {
          {"nC above m", [&](TestModel& b) { return ZQ_add_eval_callback(b.zq, 1, 4, nullptr, routineA, &cb); },
           ZQ_RC_BAD_SIZE,
           "ERROR: The number of elements nC passed to ZQ_add_eval_callback() cannot be greater than 3.\n"},
          {"negative nC", [&](TestModel& b) { return ZQ_add_eval_callback(b.zq, 1, -1, nullptr, routineA, &cb); },
           ZQ_RC_BAD_SIZE, "ERROR: The number of elements nC passed to ZQ_add_eval_callback() must be non-negative.\n"},
          {"NULL list", [&](TestModel& b) { return ZQ_add_eval_callback(b.zq, 1, 2, nullptr, routineA, &cb); },
           ZQ_RC_NULL_POINTER, "ERROR: Parameter indexCons passed to ZQ_add_eval_callback() is NULL.\n"},
          {"constraint out of range",
           [&](TestModel& b) { return ZQ_add_eval_callback(b.zq, 0, 2, out, routineA, &cb); }, ZQ_RC_BAD_CON_INDEX,
           "ERROR: Constraint index 3 outside of range.\n"
           "       The index should be less than 3 and non-negative.\n"},
          {"NULL routine", [&](TestModel& b) { return ZQ_add_eval_callback(b.zq, 0, 1, one, nullptr, &cb); },
           ZQ_RC_NULL_POINTER,
           "ERROR: Function callback pointer funcCallback passed to ZQ_add_eval_callback() is NULL.\n"},
          {"_one beyond m", [&](TestModel& b) { return ZQ_add_eval_callback_one(b.zq, 3, routineA, &cb); },
           ZQ_RC_BAD_CON_INDEX,
           "ERROR: Index 3 passed to ZQ_add_eval_callback_one() outside of range.\n"
           "       The index should be less than 3 and greater than or equal to -1.\n"},
          {"_one below -1", [&](TestModel& b) { return ZQ_add_eval_callback_one(b.zq, -2, routineA, &cb); },
           ZQ_RC_BAD_CON_INDEX,
           "ERROR: Index -2 passed to ZQ_add_eval_callback_one() outside of range.\n"
           "       The index should be less than 3 and greater than or equal to -1.\n"},
          {"nR above count", [&](TestModel& b) { return ZQ_add_lsq_eval_callback(b.zq, 3, dup, routineA, &cb); },
           ZQ_RC_BAD_SIZE,
           "ERROR: The number of elements nR passed to ZQ_add_lsq_eval_callback() cannot be greater than 2.\n"},
          {"negative nR", [&](TestModel& b) { return ZQ_add_lsq_eval_callback(b.zq, -1, dup, routineA, &cb); },
           ZQ_RC_BAD_SIZE,
           "ERROR: The number of elements nR passed to ZQ_add_lsq_eval_callback() must be non-negative.\n"},
          {"NULL residual list",
           [&](TestModel& b) { return ZQ_add_lsq_eval_callback(b.zq, 1, nullptr, routineA, &cb); },
           ZQ_RC_NULL_POINTER, "ERROR: Parameter indexRsds passed to ZQ_add_lsq_eval_callback() is NULL.\n"},
          {"residual twice", [&](TestModel& b) { return ZQ_add_lsq_eval_callback(b.zq, 2, dup, routineA, &cb); },
           ZQ_RC_BAD_RSD_INDEX,
           "ERROR: Residual index 1 is specified more than once\n"
           "       in the array indexRsds passed to ZQ_add_lsq_eval_callback().\n"},
          {"residual out of range",
           [&](TestModel& b) { return ZQ_add_lsq_eval_callback(b.zq, 2, out, routineA, &cb); }, ZQ_RC_BAD_RSD_INDEX,
           "ERROR: Residual index 3 outside of range.\n"
           "       The index should be less than 2 and non-negative.\n"},
          {"NULL residual routine",
           [&](TestModel& b) { return ZQ_add_lsq_eval_callback(b.zq, 1, one, nullptr, &cb); }, ZQ_RC_NULL_POINTER,
           "ERROR: Function callback pointer rsdCallback passed to ZQ_add_lsq_eval_callback() is NULL.\n"},
          {"lsq _one out of range",
           [&](TestModel& b) { return ZQ_add_lsq_eval_callback_one(b.zq, 2, routineA, &cb); }, ZQ_RC_BAD_RSD_INDEX,
           "ERROR: Index 2 passed to ZQ_add_lsq_eval_callback_one() outside of range.\n"
           "       The index should be less than 2 and non-negative.\n"},
      },
      2, 3, 2);
}

TEST(CallbackRegistration, CallsNeedVariablesAndResiduals) {
  ZQ_cb* cb = nullptr;
  // With n given as -1 the call must complain that variables have to be added first, although the
  // model was set up with 2 constraints.
  runFailCases(
      {
          {"no variables", [&](TestModel& b) { return ZQ_add_eval_callback_all(b.zq, routineA, &cb); },
           ZQ_RC_ILLEGAL_CALL, "ERROR: ZQ_add_var*() must be called before ZQ_add_eval_callback_all().\n"},
      },
      -1, 2, 0);
  // No successful creation has filled cb here, so the check for residuals has to come before the
  // handle is looked at in the pattern call.
  runFailCases(
      {
          {"no residuals", [&](TestModel& b) { return ZQ_add_lsq_eval_callback_one(b.zq, 0, routineA, &cb); },
           ZQ_RC_ILLEGAL_CALL, "ERROR: ZQ_add_rsd*() must be called before ZQ_add_lsq_eval_callback_one().\n"},
          {"pattern without residuals",
           [&](TestModel& b) { return ZQ_set_cb_rsd_jac(b.zq, cb, 0, nullptr, nullptr, routineA); },
           ZQ_RC_ILLEGAL_CALL, "ERROR: ZQ_add_rsd*() must be called before ZQ_set_cb_rsd_jac().\n"},
      },
      2, -1, 0);
}

// Calls that change the problem's structure must be refused once the model counts as solved, and
// must leave the callback count and the Jacobian list as they were.
TEST(CallbackRegistration, StructureCallsAreRefusedAfterASolve) {
  // The message differs between these calls in the function name alone, so one template serves the
  // whole table.
  const char* kLines =
      "ERROR: %s() cannot be called to modify the existing problem\n"
      "       after a solve.\n";
  struct Case {
    // Serves both as the trace label and as the name inserted into the expected message, so it
    // must be spelled exactly as the function reports itself.
    const char* fn;
    // Creation calls ignore the handle argument; the pattern calls need the one made before the
    // solve.
    std::function<int(ZQ_context*, ZQ_cb*)> call;
  };
  const int one[] = {0};
  // Receives the handle of the refused creations, kept apart from the callback that each round
  // creates successfully.
  ZQ_cb* made = nullptr;
  const Case cases[] = {
      {"ZQ_add_eval_callback",
       [&](ZQ_context* zq, ZQ_cb*) { return ZQ_add_eval_callback(zq, 1, 1, one, routineA, &made); }},
      {"ZQ_add_eval_callback_all",
       [&](ZQ_context* zq, ZQ_cb*) { return ZQ_add_eval_callback_all(zq, routineA, &made); }},
      {"ZQ_add_eval_callback_one",
       [&](ZQ_context* zq, ZQ_cb*) { return ZQ_add_eval_callback_one(zq, -1, routineA, &made); }},
      {"ZQ_add_lsq_eval_callback",
       [&](ZQ_context* zq, ZQ_cb*) { return ZQ_add_lsq_eval_callback(zq, 1, one, routineA, &made); }},
      {"ZQ_add_lsq_eval_callback_all",
       [&](ZQ_context* zq, ZQ_cb*) { return ZQ_add_lsq_eval_callback_all(zq, routineA, &made); }},
      {"ZQ_add_lsq_eval_callback_one",
       [&](ZQ_context* zq, ZQ_cb*) { return ZQ_add_lsq_eval_callback_one(zq, 0, routineA, &made); }},
      {"ZQ_set_cb_grad",
       [](ZQ_context* zq, ZQ_cb* cb) { return ZQ_set_cb_grad(zq, cb, -1, nullptr, -2, nullptr, nullptr, routineA); }},
      {"ZQ_set_cb_hess",
       [](ZQ_context* zq, ZQ_cb* cb) { return ZQ_set_cb_hess(zq, cb, -2, nullptr, nullptr, routineA); }},
      {"ZQ_set_cb_rsd_jac",
       [](ZQ_context* zq, ZQ_cb* cb) { return ZQ_set_cb_rsd_jac(zq, cb, -2, nullptr, nullptr, routineA); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    TestModel b(2, 2);
    // Without a residual the least-squares calls would have a second reason to be refused, and the
    // message could be about that instead.
    ASSERT_EQ(ZQ_add_rsds(b.zq, 1, nullptr), 0);
    ZQ_cb* cb = nullptr;
    ASSERT_EQ(ZQ_add_eval_callback_all(b.zq, routineA, &cb), 0);
    // Remembered before the call, so the check does not depend on what the set-up put into the
    // list.
    const int64_t jacTotal = b.model()->jac.total;
    // Has to come after the creation above, which would be refused from here on.
    b.markSolved();
    EXPECT_EQ(c.call(b.zq, cb), ZQ_RC_ILLEGAL_CALL);
    // The longest function name is 28 characters and the template adds fewer than 100, so the text
    // fits without truncation.
    char expected[256];
    std::snprintf(expected, sizeof expected, kLines, c.fn);
    EXPECT_EQ(b.take(), expected);
    EXPECT_EQ(b.zq->sticky_error, 1);
    // The refusal comes before a record is added, unlike a creation that fails while walking its
    // list, which keeps the record.
    EXPECT_EQ(b.model()->n_cb, 1);
    EXPECT_EQ(b.model()->jac.total, jacTotal);
  }
}

// Counterpart to the refusals above: the user pointer, the gradient option and the step sizes do
// not alter the structure, so they stay changeable after a solve and give no message.
TEST(CallbackRegistration, SettingsAreAcceptedAfterASolve) {
  TestModel b(2, 1);
  ZQ_cb* cb = nullptr;
  ASSERT_EQ(ZQ_add_eval_callback_all(b.zq, routineA, &cb), 0);
  b.markSolved();
  int user = 0;
  EXPECT_EQ(ZQ_set_cb_user_params(b.zq, cb, &user), 0);
  EXPECT_EQ(ZQ_set_cb_gradopt(b.zq, cb, 3), 0);
  EXPECT_EQ(ZQ_set_cb_relstepsize(b.zq, cb, 1, 1e-4), 0);
  EXPECT_EQ(cb->userParams, &user);
  EXPECT_EQ(cb->gradopt, 3);
  EXPECT_EQ(cb->rel_step_sizes[1], 1e-4);
  EXPECT_EQ(b.take(), "");
}

// ---- Gradient and Jacobian patterns ----------------------------------------------

TEST(CallbackGradient, DenseJacobianOrdersOverTheCallbacksConstraints) {
  // Deliberately not ascending, so the expected pairs tell the callback's own order apart from the
  // model's numbering.
  const int cons[] = {4, 1};
  struct Case {
    // Negative counts select a dense pattern and its order: -2 goes constraint by constraint, -3
    // variable by variable.
    int64_t nnzJ;
    Pairs expected;
  };
  // Both give 2 constraints times 3 variables, 6 entries. With -2, constraint 4 takes variables 0,
  // 1 and 2 before constraint 1 starts; with -3, variable 0 is paired with 4 and then 1 before
  // variable 1 follows.
  const Case cases[] = {
      {-2, {{4, 0}, {4, 1}, {4, 2}, {1, 0}, {1, 1}, {1, 2}}},
      {-3, {{4, 0}, {1, 0}, {4, 1}, {1, 1}, {4, 2}, {1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nnzJ);
    TestModel b(3, 5);
    ZQ_cb* cb = nullptr;
    ASSERT_EQ(ZQ_add_eval_callback(b.zq, 1, 2, cons, routineA, &cb), 0);
    // The -1 for nV asks for a dense objective gradient, which is expanded to the variable list 0,
    // 1, 2.
    ASSERT_EQ(ZQ_set_cb_grad(b.zq, cb, -1, nullptr, c.nnzJ, nullptr, nullptr, routineB), 0);
    EXPECT_EQ(b.take(), "");
    EXPECT_EQ(list(cb->objGradIndexVars, cb->nV), (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(cb->nnzJ, 6);
    EXPECT_EQ(b.model()->jac.total, 6);
    EXPECT_EQ(jacEntries(b.model(), 0, 6), c.expected);
    // Positions refer to the model-wide list. They equal k here because that list was empty before
    // the call.
    for (int64_t k = 0; k < 6; ++k) EXPECT_EQ(cb->jac_list_idx[k], k);
    EXPECT_EQ(cb->gradCallback, routineB);
    EXPECT_EQ(cb->grad_set, 1);
    int nV = 0;
    int64_t nnzJ = 0;
    EXPECT_EQ(ZQ_get_cb_objgrad_nnz(b.zq, cb, &nV), 0);
    EXPECT_EQ(ZQ_get_cb_jacobian_nnz(b.zq, cb, &nnzJ), 0);
    EXPECT_EQ(nV, 3);
    EXPECT_EQ(nnzJ, 6);
  }
}

TEST(CallbackGradient, SparsePatternsFollowEarlierEntriesAndKeepRepeats) {
  TestModel b(4, 3);
  // A linear term already in the Jacobian list: the pattern goes behind it.
  const int c0 = 0, v0 = 3;
  const double one = 1.0;
  // Takes position 0 of the Jacobian list, so the callback's entries must start at 1.
  ASSERT_EQ(ZQ_add_con_linear_struct(b.zq, 1, &c0, &v0, &one), 0);
  ZQ_cb* cb = nullptr;
  const int cons[] = {2, 0};
  ASSERT_EQ(ZQ_add_eval_callback(b.zq, 1, 2, cons, routineA, &cb), 0);
  const int gradVars[] = {3, 1};
  // Read together with jv this gives (2,1), (0,1), (2,1). The repeated pair stays two separate
  // entries and is not merged.
  const int jc[] = {2, 0, 2};
  const int jv[] = {1, 1, 1};
  ASSERT_EQ(ZQ_set_cb_grad(b.zq, cb, 2, gradVars, 3, jc, jv, routineB), 0);
  // The gradient list also keeps the order given, {3, 1}. Unlike Jacobian pairs, a variable
  // repeated in it is an error, as the table of pattern errors shows.
  EXPECT_EQ(list(cb->objGradIndexVars, cb->nV), (std::vector<int>{3, 1}));
  // One linear entry plus the three from the pattern. The callback's positions are therefore 1 to
  // 3.
  EXPECT_EQ(b.model()->jac.total, 4);
  EXPECT_EQ(jacEntries(b.model(), 1, 3), (Pairs{{2, 1}, {0, 1}, {2, 1}}));
  EXPECT_EQ(cb->jac_list_idx[0], 1);
  EXPECT_EQ(cb->jac_list_idx[2], 3);
  EXPECT_EQ(b.model()->jac.kinds[0], kEntryLinear);
}

TEST(CallbackGradient, PatternsOutsideTheCallbackAreIgnoredWithAWarning) {
  TestModel b(3, 2);
  ZQ_cb* cons = nullptr;
  ZQ_cb* obj = nullptr;
  ASSERT_EQ(ZQ_add_eval_callback(b.zq, 0, 2, std::vector<int>{0, 1}.data(), routineA, &cons), 0);
  ASSERT_EQ(ZQ_add_eval_callback_one(b.zq, -1, routineA, &obj), 0);

  // A dense objective request on a callback without the objective is silent.
  EXPECT_EQ(ZQ_set_cb_grad(b.zq, cons, -1, nullptr, 0, nullptr, nullptr, routineB), 0);
  EXPECT_EQ(b.take(), "");
  EXPECT_EQ(cons->nV, 0);

  // The same mismatch with an explicit list: asking for 3 named gradient variables draws a
  // warning, whereas the dense request above did not.
  TestModel c(3, 2);
  ZQ_cb* noObj = nullptr;
  ASSERT_EQ(ZQ_add_eval_callback(c.zq, 0, 1, std::vector<int>{0}.data(), routineA, &noObj), 0);
  const int vars[] = {0, 1, 2};
  EXPECT_EQ(ZQ_set_cb_grad(c.zq, noObj, 3, vars, 0, nullptr, nullptr, routineB), 0);
  EXPECT_EQ(c.take(),
            "WARNING: The objective function is not part of the callback in ZQ_set_cb_grad() (evalObj is FALSE),\n"
            "         however nV is positive.  The objective gradient sparsity pattern will be ignored.\n");
  EXPECT_EQ(noObj->nV, 0);
  // Just the pattern is dropped. The call succeeds and the routine is stored.
  EXPECT_EQ(noObj->gradCallback, routineB);

  const int jc[] = {0};
  // The two parts are judged separately: the gradient entry for variable 0 is kept, giving nV 1,
  // while the Jacobian entry is ignored because this callback has no constraints.
  EXPECT_EQ(ZQ_set_cb_grad(b.zq, obj, 1, vars, 1, jc, vars, routineB), 0);
  EXPECT_EQ(b.take(),
            "WARNING: The constraints are not part of the callback in ZQ_set_cb_grad() (nC <= 0),\n"
            "         however nnzJ is positive.  The Jacobian sparsity pattern will be ignored.\n");
  EXPECT_EQ(obj->nnzJ, 0);
  EXPECT_EQ(obj->nV, 1);
  EXPECT_EQ(b.model()->jac.total, 0);
}

TEST(CallbackGradient, OnlyANonEmptyPatternCountsAsTheSecondCall) {
  TestModel b(2, 1);
  ZQ_cb* cb = nullptr;
  ASSERT_EQ(ZQ_add_eval_callback_all(b.zq, routineA, &cb), 0);
  // With nV and nnzJ both 0 the call may be repeated, and the later routine wins. It still uses up
  // the one pattern call: the dense gradient request that follows is refused although no pattern
  // has been stored.
  ASSERT_EQ(ZQ_set_cb_grad(b.zq, cb, 0, nullptr, 0, nullptr, nullptr, routineA), 0);
  ASSERT_EQ(ZQ_set_cb_grad(b.zq, cb, 0, nullptr, 0, nullptr, nullptr, routineB), 0);
  EXPECT_EQ(cb->gradCallback, routineB);
  EXPECT_EQ(ZQ_set_cb_grad(b.zq, cb, -1, nullptr, 0, nullptr, nullptr, routineA), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(b.take(),
            "ERROR: ZQ_set_cb_grad() has already been called for this callback structure,\n"
            "       and should only be called once.\n");
  // The refused call changed nothing: the routine of the second call remains and no gradient
  // variables were added.
  EXPECT_EQ(cb->gradCallback, routineB);
  EXPECT_EQ(cb->nV, 0);
}

TEST(CallbackGradient, AFailingEntryLeavesNothingCounted) {
  TestModel b(3, 3);
  ZQ_cb* cb = nullptr;
  const int cons[] = {0, 1};
  ASSERT_EQ(ZQ_add_eval_callback(b.zq, 1, 2, cons, routineA, &cb), 0);
  // Constraint 2 exists in this model of 3 constraints but is not among the callback's {0, 1}.
  // Elements 0 and 1 pass, so the failure comes after part of the list has been handled.
  const int jc[] = {0, 1, 2};
  const int jv[] = {0, 1, 2};
  EXPECT_EQ(ZQ_set_cb_grad(b.zq, cb, 0, nullptr, 3, jc, jv, routineB), ZQ_RC_BAD_CON_INDEX);
  EXPECT_EQ(b.take(),
            "ERROR: Constraint index 2 for sparse Jacobian element 2 was not set\n"
            "       as part of the callback through parameter indexCons passed to ZQ_add_eval_callback().\n");
  // Neither the callback's count nor the model's total includes the two elements that passed; the
  // totals rise when the whole pattern has been accepted.
  EXPECT_EQ(cb->nnzJ, 0);
  EXPECT_EQ(b.model()->jac.total, 0);
  // The call is marked as made before its entries are checked, and the routine is stored after
  // them, so a failure leaves the mark without a routine.
  EXPECT_EQ(cb->grad_set, 1);
  EXPECT_EQ(cb->gradCallback, nullptr);
}

TEST(CallbackGradient, PatternErrors) {
  // Makes the callback inside the case, on that case's model, over constraints 0 and 1. It uses
  // EXPECT because a function that returns a value cannot use ASSERT, and it takes the text so
  // that just the tested call's message remains.
  auto withCallback = [](TestModel& b, int evalObj) {
    ZQ_cb* cb = nullptr;
    const int cons[] = {0, 1};
    EXPECT_EQ(ZQ_add_eval_callback(b.zq, evalObj, 2, cons, routineA, &cb), 0);
    b.take();
    return cb;
  };
  // 3 equals n, so the last element is the first invalid variable. The Jacobian message then names
  // element 2, its position in the list.
  const int v3[] = {0, 1, 3};
  const int vDup[] = {1, 0, 1};
  const int c01[] = {0, 1, 0};
  // The bad index sits at position 1, which the expected message repeats as the element number.
  const int cBad[] = {0, -1, 0};
  const int vOk[] = {0, 1, 2};
  // Each model has 3 variables and 4 constraints. A constraint index is checked against the
  // model's range, here less than 4, with its own message; being outside the callback is a
  // different error, tested above.
  runFailCases(
      {
          {"nV below -1",
           [&](TestModel& b) {
             return ZQ_set_cb_grad(b.zq, withCallback(b, 1), -2, vOk, 0, nullptr, nullptr, routineB);
           },
           ZQ_RC_BAD_SIZE, "ERROR: The number of elements nV passed to ZQ_set_cb_grad() must be non-negative.\n"},
          {"nV above n",
           [&](TestModel& b) {
             // The array holds 3 elements while 4 are announced, so the count has to be refused
             // before the list is read.
             return ZQ_set_cb_grad(b.zq, withCallback(b, 1), 4, vOk, 0, nullptr, nullptr, routineB);
           },
           ZQ_RC_BAD_SIZE, "ERROR: The number of elements nV passed to ZQ_set_cb_grad() cannot be greater than 3.\n"},
          {"NULL gradient list",
           [&](TestModel& b) {
             return ZQ_set_cb_grad(b.zq, withCallback(b, 1), 2, nullptr, 0, nullptr, nullptr, routineB);
           },
           ZQ_RC_NULL_POINTER, "ERROR: Parameter objGradIndexVars passed to ZQ_set_cb_grad() is NULL.\n"},
          {"gradient variable out of range",
           [&](TestModel& b) {
             return ZQ_set_cb_grad(b.zq, withCallback(b, 1), 3, v3, 0, nullptr, nullptr, routineB);
           },
           ZQ_RC_BAD_VAR_INDEX,
           "ERROR: Variable index 3 outside of range.\n"
           "       The index should be less than 3 and non-negative.\n"},
          {"gradient variable twice",
           [&](TestModel& b) {
             return ZQ_set_cb_grad(b.zq, withCallback(b, 1), 3, vDup, 0, nullptr, nullptr, routineB);
           },
           ZQ_RC_BAD_VAR_INDEX,
           "ERROR: Variable index 1 is specified more than once\n"
           "       in the array objGradIndexVars passed to ZQ_set_cb_grad().\n"},
          {"negative nnzJ",
           [&](TestModel& b) {
             return ZQ_set_cb_grad(b.zq, withCallback(b, 0), 0, nullptr, -1, c01, vOk, routineB);
           },
           ZQ_RC_BAD_SIZE,
           "ERROR: The number of nonzero elements nnzJ passed to ZQ_set_cb_grad() must be non-negative.\n"},
          {"NULL Jacobian constraints",
           [&](TestModel& b) {
             return ZQ_set_cb_grad(b.zq, withCallback(b, 0), 0, nullptr, 3, nullptr, vOk, routineB);
           },
           ZQ_RC_NULL_POINTER,
           "ERROR: Parameter jacIndexCons passed to ZQ_set_cb_grad() is NULL, but nnzJ is positive\n"},
          {"NULL Jacobian variables",
           [&](TestModel& b) {
             return ZQ_set_cb_grad(b.zq, withCallback(b, 0), 0, nullptr, 3, c01, nullptr, routineB);
           },
           ZQ_RC_NULL_POINTER,
           "ERROR: Parameter jacIndexVars passed to ZQ_set_cb_grad() is NULL, but nnzJ is positive\n"},
          {"Jacobian variable out of range",
           [&](TestModel& b) { return ZQ_set_cb_grad(b.zq, withCallback(b, 0), 0, nullptr, 3, c01, v3, routineB); },
           ZQ_RC_BAD_VAR_INDEX,
           "ERROR: Variable index 3 for sparse Jacobian element 2 outside of range.\n"
           "       The index should be less than 3 and non-negative.\n"},
          {"Jacobian constraint out of range",
           [&](TestModel& b) {
             return ZQ_set_cb_grad(b.zq, withCallback(b, 0), 0, nullptr, 3, cBad, vOk, routineB);
           },
           ZQ_RC_BAD_CON_INDEX,
           "ERROR: Constraint index -1 for sparse Jacobian element 1 outside of range.\n"
           "       The index should be less than 4 and non-negative.\n"},
          {"NULL handle",
           [&](TestModel& b) { return ZQ_set_cb_grad(b.zq, nullptr, -1, nullptr, -2, nullptr, nullptr, routineB); },
           ZQ_RC_NULL_POINTER,
           "ERROR: Callback structure cb passed to ZQ_set_cb_grad() is NULL.\n"
           "       First call ZQ_add_eval_callback() to define a callback structure.\n"},
      },
      3, 4, 0);
}

// ---- Hessian patterns ------------------------------------------------------------

TEST(CallbackHessian, DenseUpperTriangleByRowsOrColumns) {
  struct Case {
    // As for the Jacobian, -2 and -3 select the dense pattern, here walking the upper triangle by
    // rows or by columns.
    int64_t nnzH;
    Pairs expected;
  };
  // For n = 3 the upper triangle with its diagonal has 3 * 4 / 2 = 6 entries. By rows, (0,2) comes
  // third; by columns, column 1 is finished first and (0,2) comes fourth.
  const Case cases[] = {
      {-2, {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}}},
      {-3, {{0, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nnzH);
    TestModel b(3, 1);
    ZQ_cb* cb = nullptr;
    ASSERT_EQ(ZQ_add_eval_callback_all(b.zq, routineA, &cb), 0);
    ASSERT_EQ(ZQ_set_cb_hess(b.zq, cb, c.nnzH, nullptr, nullptr, routineB), 0);
    int64_t nnzH = 0;
    EXPECT_EQ(ZQ_get_cb_hessian_nnz(b.zq, cb, &nnzH), 0);
    EXPECT_EQ(nnzH, 6);
    EXPECT_EQ(b.model()->hess.total, 6);
    EXPECT_EQ(hessEntries(b.model(), 0, 6), c.expected);
    // The Hessian list was empty, so the callback's positions start at 0.
    for (int64_t k = 0; k < 6; ++k) EXPECT_EQ(cb->hess_pos[k], k);
    EXPECT_EQ(cb->hess_callback, routineB);
    EXPECT_EQ(cb->hess_set, 1);
  }
}

TEST(CallbackHessian, EntriesBelowTheDiagonalAreMirroredAndRepeatsKept) {
  TestModel b(3);
  const int obj = 0, v = 1;
  const double a = 2.0;
  ASSERT_EQ(ZQ_add_obj_quadratic_struct(b.zq, 1, &obj, &v, &a), 0);  // one quadratic entry first
  ZQ_cb* cb = nullptr;
  ASSERT_EQ(ZQ_add_eval_callback_one(b.zq, -1, routineA, &cb), 0);
  // The pairs are (2,0), (1,1), (2,0). The first and last lie below the diagonal and are stored as
  // (0,2), once for each time they were given.
  const int r[] = {2, 1, 2};
  const int c[] = {0, 1, 0};
  ASSERT_EQ(ZQ_set_cb_hess(b.zq, cb, 3, r, c, routineB), 0);
  EXPECT_EQ(hessEntries(b.model(), 1, 3), (Pairs{{0, 2}, {1, 1}, {0, 2}}));
  // Position 0 belongs to the quadratic entry, so the callback's three entries sit at 1, 2 and 3.
  EXPECT_EQ(std::vector<int64_t>(cb->hess_pos, cb->hess_pos + 3), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(b.model()->hess.kinds[0], kEntryQuadratic);
}

TEST(CallbackHessian, ASecondPatternIsRefusedAnEmptyOneReplacesTheRoutine) {
  TestModel b(3, 1);
  ZQ_cb* cb = nullptr;
  ASSERT_EQ(ZQ_add_eval_callback_all(b.zq, routineA, &cb), 0);
  // Stores the dense pattern, 6 entries for 3 variables; the later calls must leave that count
  // alone.
  ASSERT_EQ(ZQ_set_cb_hess(b.zq, cb, -2, nullptr, nullptr, routineA), 0);
  // A count of 0 carries no pattern, so it is accepted after the real one: the routine changes and
  // the 6 entries stay.
  EXPECT_EQ(ZQ_set_cb_hess(b.zq, cb, 0, nullptr, nullptr, routineB), 0);
  EXPECT_EQ(cb->hess_callback, routineB);
  EXPECT_EQ(cb->nnzH, 6);

  const int r[] = {0};
  // One entry is enough to make this a second pattern. It is refused before anything is stored, so
  // routine, count and total are unchanged below.
  EXPECT_EQ(ZQ_set_cb_hess(b.zq, cb, 1, r, r, routineA), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(b.take(),
            "ERROR: ZQ_set_cb_hess() has already been called for this callback structure,\n"
            "       and should only be called once.\n");
  EXPECT_EQ(cb->hess_callback, routineB);
  EXPECT_EQ(cb->nnzH, 6);
  EXPECT_EQ(b.model()->hess.total, 6);
}

TEST(CallbackHessian, AFailedPatternCountsAsTheOneCall) {
  TestModel b(2);
  ZQ_cb* cb = nullptr;
  ASSERT_EQ(ZQ_add_eval_callback_one(b.zq, -1, routineA, &cb), 0);
  // The first pair (0,1) is valid. The second, (1,2), fails on its second index because 2 equals
  // n.
  const int r[] = {0, 1};
  const int c[] = {1, 2};
  EXPECT_EQ(ZQ_set_cb_hess(b.zq, cb, 2, r, c, routineB), ZQ_RC_BAD_VAR_INDEX);
  EXPECT_EQ(b.take(),
            "ERROR: Variable index 2 in hessIndexVars2[1] outside of range.\n"
            "       The index should be less than 2 and non-negative.\n");
  // The mark is set before the indices are checked, so the failed call has used up the one pattern
  // call even though neither entries nor a routine were stored.
  EXPECT_EQ(cb->hess_set, 1);
  EXPECT_EQ(cb->nnzH, 0);
  EXPECT_EQ(cb->hess_callback, nullptr);
  EXPECT_EQ(b.model()->hess.total, 0);
}

TEST(CallbackHessian, PatternErrors) {
  // Uses an objective-only callback, because the models of this table are set up without
  // constraints.
  auto withCallback = [](TestModel& b) {
    ZQ_cb* cb = nullptr;
    EXPECT_EQ(ZQ_add_eval_callback_one(b.zq, -1, routineA, &cb), 0);
    b.take();
    return cb;
  };
  const int ok[] = {0, 1};
  // The bad value is in second place, which the message reports as hessIndexVars1[1].
  const int bad[] = {0, -4};
  runFailCases(
      {
          {"negative count",
           [&](TestModel& b) { return ZQ_set_cb_hess(b.zq, withCallback(b), -1, ok, ok, routineB); }, ZQ_RC_BAD_SIZE,
           "ERROR: The number of nonzero elements nnzH passed to ZQ_set_cb_hess() must be non-negative.\n"},
          {"NULL first list",
           [&](TestModel& b) { return ZQ_set_cb_hess(b.zq, withCallback(b), 2, nullptr, ok, routineB); },
           ZQ_RC_NULL_POINTER,
           "ERROR: Parameter hessIndexVars1 passed to ZQ_set_cb_hess() is NULL, but nnzH is positive.\n"},
          {"NULL second list",
           [&](TestModel& b) { return ZQ_set_cb_hess(b.zq, withCallback(b), 2, ok, nullptr, routineB); },
           ZQ_RC_NULL_POINTER,
           "ERROR: Parameter hessIndexVars2 passed to ZQ_set_cb_hess() is NULL, but nnzH is positive.\n"},
          {"first index out of range",
           [&](TestModel& b) { return ZQ_set_cb_hess(b.zq, withCallback(b), 2, bad, ok, routineB); },
           ZQ_RC_BAD_VAR_INDEX,
           "ERROR: Variable index -4 in hessIndexVars1[1] outside of range.\n"
           "       The index should be less than 2 and non-negative.\n"},
          {"NULL handle",
           [&](TestModel& b) { return ZQ_set_cb_hess(b.zq, nullptr, -2, nullptr, nullptr, routineB); },
           ZQ_RC_NULL_POINTER,
           "ERROR: Callback structure cb passed to ZQ_set_cb_hess() is NULL.\n"
           "       First call ZQ_add_eval_callback() to define a callback structure.\n"},
      },
      2, -1, 0);
}

// ---- Residual-Jacobian patterns ---------------------------------------------------

TEST(CallbackResidualJacobian, DensePatternsAndSparseEntries) {
  struct Case {
    // Same codes as for the constraint Jacobian: -2 goes residual by residual, -3 variable by
    // variable.
    int64_t nnzJ;
    Pairs expected;
  };
  // With residuals {2, 0} and 2 variables there are 4 entries. Residual 2 comes before residual 0
  // in both orders, because the callback's list decides and not the residual numbers.
  const Case cases[] = {
      {-2, {{2, 0}, {2, 1}, {0, 0}, {0, 1}}},
      {-3, {{2, 0}, {0, 0}, {2, 1}, {0, 1}}},
  };
  const int rsds[] = {2, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nnzJ);
    TestModel b(2);
    // One residual more than the callback uses, so a dense pattern over all residuals would give 6
    // entries instead of 4.
    ASSERT_EQ(ZQ_add_rsds(b.zq, 3, nullptr), 0);
    ZQ_cb* cb = nullptr;
    ASSERT_EQ(ZQ_add_lsq_eval_callback(b.zq, 2, rsds, routineA, &cb), 0);
    ASSERT_EQ(ZQ_set_cb_rsd_jac(b.zq, cb, c.nnzJ, nullptr, nullptr, routineB), 0);
    int64_t nnz = 0;
    int nR = 0;
    EXPECT_EQ(ZQ_get_cb_rsd_jacobian_nnz(b.zq, cb, &nnz), 0);
    EXPECT_EQ(ZQ_get_cb_number_rsds(b.zq, cb, &nR), 0);
    EXPECT_EQ(nnz, 4);
    EXPECT_EQ(nR, 2);
    EXPECT_EQ(b.model()->rjac.total, 4);
    EXPECT_EQ(rsdJacEntries(b.model(), 0, 4), c.expected);
    // The last of the four entries: positions count from 0 because the list was empty.
    EXPECT_EQ(cb->rsd_jac_pos[3], 3);
    EXPECT_EQ(cb->rsdJacCallback, routineB);
    EXPECT_EQ(cb->rsd_jac_set, 1);
  }
}

TEST(CallbackResidualJacobian, PatternErrorsAndTheWarning) {
  // The callback covers residuals 0 and 1 of the 3 in the model, which leaves residual 2 valid for
  // the model but outside the callback.
  auto withCallback = [](TestModel& b) {
    ZQ_cb* cb = nullptr;
    const int rsds[] = {0, 1};
    EXPECT_EQ(ZQ_add_lsq_eval_callback(b.zq, 2, rsds, routineA, &cb), 0);
    b.take();
    return cb;
  };
  const int r01[] = {0, 1};
  // Residual 2 passes the range check and fails the membership check.
  const int r02[] = {0, 2};
  // Residual 3 is past the model's 3 residuals, so the range message is expected rather than the
  // membership one.
  const int r0x[] = {0, 3};
  const int vBad[] = {0, 2};
  runFailCases(
      {
          {"negative count",
           [&](TestModel& b) { return ZQ_set_cb_rsd_jac(b.zq, withCallback(b), -4, r01, r01, routineB); },
           ZQ_RC_BAD_SIZE,
           "ERROR: The number of nonzero Jacobian elements passed to ZQ_set_cb_rsd_jac() must be non-negative.\n"},
          {"NULL residuals",
           [&](TestModel& b) { return ZQ_set_cb_rsd_jac(b.zq, withCallback(b), 2, nullptr, r01, routineB); },
           ZQ_RC_NULL_POINTER,
           "ERROR: Parameter jacIndexRsds passed to ZQ_set_cb_rsd_jac() is NULL, but nnzJ is positive.\n"},
          {"NULL variables",
           [&](TestModel& b) { return ZQ_set_cb_rsd_jac(b.zq, withCallback(b), 2, r01, nullptr, routineB); },
           ZQ_RC_NULL_POINTER,
           "ERROR: Parameter jacIndexVars passed to ZQ_set_cb_rsd_jac() is NULL, but nnzJ is positive.\n"},
          {"variable out of range",
           [&](TestModel& b) { return ZQ_set_cb_rsd_jac(b.zq, withCallback(b), 2, r01, vBad, routineB); },
           ZQ_RC_BAD_VAR_INDEX,
           "ERROR: Variable index 2 for sparse Jacobian element 1 outside of range.\n"
           "       The index should be less than 2 and non-negative.\n"},
          {"residual out of range",
           [&](TestModel& b) { return ZQ_set_cb_rsd_jac(b.zq, withCallback(b), 2, r0x, r01, routineB); },
           ZQ_RC_BAD_RSD_INDEX,
           "ERROR: Residual index 3 for sparse Jacobian element 1 outside of range.\n"
           "       The index should be less than 3 and non-negative.\n"},
          {"residual not in the callback",
           [&](TestModel& b) { return ZQ_set_cb_rsd_jac(b.zq, withCallback(b), 2, r02, r01, routineB); },
           ZQ_RC_BAD_RSD_INDEX,
           "ERROR: Residual index 2 for sparse Jacobian element 1 was not set\n"
           "       as part of the callback through parameter indexRsds passed to ZQ_add_lsq_eval_callback().\n"},
          {"second pattern",
           [&](TestModel& b) {
             // The accepted first call belongs to the case itself; it must print nothing, or its
             // text would be mixed into the message compared afterwards.
             ZQ_cb* cb = withCallback(b);
             EXPECT_EQ(ZQ_set_cb_rsd_jac(b.zq, cb, 1, r01, r01, routineB), 0);
             return ZQ_set_cb_rsd_jac(b.zq, cb, 1, r01, r01, routineB);
           },
           ZQ_RC_ILLEGAL_CALL,
           "ERROR: ZQ_set_cb_rsd_jac() has already been called for this callback structure,\n"
           "       and should only be called once.\n"},
          {"NULL handle",
           [&](TestModel& b) { return ZQ_set_cb_rsd_jac(b.zq, nullptr, -2, nullptr, nullptr, routineB); },
           ZQ_RC_NULL_POINTER,
           "ERROR: Callback structure cb passed to ZQ_set_cb_rsd_jac() is NULL.\n"
           "       First call ZQ_add_lsq_eval_callback() to define a callback structure.\n"},
      },
      2, -1, 3);

  // A function callback has no residuals: its residual pattern is ignored.
  TestModel b(2, 1);
  ASSERT_EQ(ZQ_add_rsds(b.zq, 1, nullptr), 0);
  ZQ_cb* cb = nullptr;
  ASSERT_EQ(ZQ_add_eval_callback_all(b.zq, routineA, &cb), 0);
  // The pattern names residual 1, which this model with a single residual does not have. No index
  // error results, so the pattern is dropped before its indices are checked.
  EXPECT_EQ(ZQ_set_cb_rsd_jac(b.zq, cb, 2, r01, r01, routineB), 0);
  EXPECT_EQ(b.take(),
            "WARNING: The residuals are not part of the callback in ZQ_set_cb_rsd_jac() (nR <= 0),\n"
            "         however nnzJ is positive.  The Jacobian sparsity pattern will be ignored.\n");
  EXPECT_EQ(b.model()->rjac.total, 0);
  // As with the other ignored patterns, the routine is stored all the same.
  EXPECT_EQ(cb->rsdJacCallback, routineB);
}

// ---- User parameters, gradient option, step sizes ---------------------------------

TEST(CallbackSettings, UserParametersAndGradientOption) {
  TestModel b(2, 1);
  ZQ_cb* cb = nullptr;
  ASSERT_EQ(ZQ_add_eval_callback_all(b.zq, routineA, &cb), 0);
  int user = 0;
  EXPECT_EQ(ZQ_set_cb_user_params(b.zq, cb, &user), 0);
  EXPECT_EQ(cb->userParams, &user);
  // NULL is allowed and clears the pointer set before; the warning does not make the call fail.
  EXPECT_EQ(ZQ_set_cb_user_params(b.zq, cb, nullptr), 0);
  EXPECT_EQ(b.take(), "WARNING: userParams structure passed to ZQ_set_cb_user_params() is NULL.\n");
  EXPECT_EQ(cb->userParams, nullptr);
  // 0 and 5 are the ends of the accepted range; the refused values below, -1 and 6, lie just
  // outside it.
  for (int g : {0, 5, 1}) {
    EXPECT_EQ(ZQ_set_cb_gradopt(b.zq, cb, g), 0);
    EXPECT_EQ(cb->gradopt, g);
  }
  EXPECT_EQ(b.zq->sticky_error, 0);

  runFailCases(
      {
          {"gradopt 6",
           [&](TestModel& m) {
             // Created after the table runner has emptied the text, so a successful creation must
             // be silent for the message comparison to hold.
             ZQ_cb* c = nullptr;
             EXPECT_EQ(ZQ_add_eval_callback_all(m.zq, routineA, &c), 0);
             return ZQ_set_cb_gradopt(m.zq, c, 6);
           },
           ZQ_RC_BAD_PARAM_INPUT, "ERROR: Value gradopt=6 passed to ZQ_set_cb_gradopt() is invalid.\n"},
          {"gradopt -1",
           [&](TestModel& m) {
             ZQ_cb* c = nullptr;
             EXPECT_EQ(ZQ_add_eval_callback_all(m.zq, routineA, &c), 0);
             return ZQ_set_cb_gradopt(m.zq, c, -1);
           },
           ZQ_RC_BAD_PARAM_INPUT, "ERROR: Value gradopt=-1 passed to ZQ_set_cb_gradopt() is invalid.\n"},
          {"gradopt on NULL", [&](TestModel& m) { return ZQ_set_cb_gradopt(m.zq, nullptr, 1); }, ZQ_RC_NULL_POINTER,
           "ERROR: Callback structure cb passed to ZQ_set_cb_gradopt() is NULL.\n"},
          {"user parameters on NULL", [&](TestModel& m) { return ZQ_set_cb_user_params(m.zq, nullptr, &user); },
           ZQ_RC_NULL_POINTER, "ERROR: Callback structure cb passed to ZQ_set_cb_user_params() is NULL.\n"},
      },
      2, 1, 0);
}

TEST(CallbackSettings, RelativeStepSizes) {
  TestModel b(4, 1);
  ZQ_cb* cb = nullptr;
  ASSERT_EQ(ZQ_add_eval_callback_all(b.zq, routineA, &cb), 0);
  // An empty list is accepted before anything else is looked at.
  EXPECT_EQ(ZQ_set_cb_relstepsizes(b.zq, nullptr, 0, nullptr, nullptr), 0);
  // The step array does not exist until a non-empty list has been set, so readers must expect null
  // here.
  EXPECT_EQ(cb->rel_step_sizes, nullptr);

  const int idx[] = {3, 1};
  const double steps[] = {1e-3, -2.0};  // any finite value, negative too
  // The array covers all 4 variables, not just those listed: index 3 receives 1e-3, index 1
  // receives -2.0, and the others read 0.0.
  ASSERT_EQ(ZQ_set_cb_relstepsizes(b.zq, cb, 2, idx, steps), 0);
  EXPECT_EQ(std::vector<double>(cb->rel_step_sizes, cb->rel_step_sizes + 4),
            (std::vector<double>{0.0, -2.0, 0.0, 1e-3}));
  const double all[] = {1.0, 2.0, 3.0, 4.0};
  ASSERT_EQ(ZQ_set_cb_relstepsizes_all(b.zq, cb, all), 0);
  // The one-variable form changes just its own element; the three values set by the _all form
  // stay.
  ASSERT_EQ(ZQ_set_cb_relstepsize(b.zq, cb, 2, 0.0), 0);
  EXPECT_EQ(std::vector<double>(cb->rel_step_sizes, cb->rel_step_sizes + 4), (std::vector<double>{1.0, 2.0, 0.0, 4.0}));

  // A NaN at position 1: position 0 is stored, the call fails.
  const int idx2[] = {0, 2};
  const double bad[] = {7.0, std::nan("")};
  // Values are checked and stored one after another, so a failure in the middle is not rolled
  // back.
  EXPECT_EQ(ZQ_set_cb_relstepsizes(b.zq, cb, 2, idx2, bad), ZQ_RC_BAD_PARAM_INPUT);
  EXPECT_EQ(b.take(),
            "ERROR: Parameter xRelStepSizes[1] corresponding to variable 2.\n"
            "       is undefined.\n");
  EXPECT_EQ(cb->rel_step_sizes[0], 7.0);
  // Still the 0.0 from the earlier one-variable call: the NaN was not written.
  EXPECT_EQ(cb->rel_step_sizes[2], 0.0);
}

TEST(CallbackSettings, RelativeStepSizeErrors) {
  // Does not take the text after creating the callback, so the creation itself must print nothing.
  auto withCallback = [](TestModel& b) {
    ZQ_cb* cb = nullptr;
    EXPECT_EQ(ZQ_add_eval_callback_all(b.zq, routineA, &cb), 0);
    return cb;
  };
  // With a count of 3 the last element repeats variable 0. The cases with counts -1 and 4 pass the
  // same array but are refused on the count.
  const int idx[] = {0, 1, 0};
  const int out[] = {0, 3};
  const double s[] = {1.0, 1.0, 1.0};
  // The one-variable and _all forms report their errors under the name ZQ_set_cb_relstepsizes, so
  // the expected texts use that name for them too.
  runFailCases(
      {
          {"negative count", [&](TestModel& b) { return ZQ_set_cb_relstepsizes(b.zq, withCallback(b), -1, idx, s); },
           ZQ_RC_BAD_SIZE,
           "ERROR: The number of elements nV passed to ZQ_set_cb_relstepsizes() must be non-negative.\n"},
          {"count above n", [&](TestModel& b) { return ZQ_set_cb_relstepsizes(b.zq, withCallback(b), 4, idx, s); },
           ZQ_RC_BAD_SIZE,
           "ERROR: The number of elements nV passed to ZQ_set_cb_relstepsizes() cannot be greater than 3.\n"},
          {"NULL handle, one-variable form",
           [&](TestModel& b) { return ZQ_set_cb_relstepsize(b.zq, nullptr, 0, 1.0); }, ZQ_RC_NULL_POINTER,
           "ERROR: Callback structure cb passed to ZQ_set_cb_relstepsizes() is NULL.\n"},
          {"NULL indices",
           [&](TestModel& b) { return ZQ_set_cb_relstepsizes(b.zq, withCallback(b), 2, nullptr, s); },
           ZQ_RC_NULL_POINTER, "ERROR: Parameter indexVars passed to ZQ_set_cb_relstepsizes() is NULL.\n"},
          {"NULL values", [&](TestModel& b) { return ZQ_set_cb_relstepsizes_all(b.zq, withCallback(b), nullptr); },
           ZQ_RC_NULL_POINTER, "ERROR: Parameter xRelStepSizes passed to ZQ_set_cb_relstepsizes() is NULL.\n"},
          {"index out of range",
           [&](TestModel& b) { return ZQ_set_cb_relstepsizes(b.zq, withCallback(b), 2, out, s); },
           ZQ_RC_BAD_VAR_INDEX,
           "ERROR: Variable index 3 outside of range.\n"
           "       The index should be less than 3 and non-negative.\n"},
          {"index twice", [&](TestModel& b) { return ZQ_set_cb_relstepsizes(b.zq, withCallback(b), 3, idx, s); },
           ZQ_RC_BAD_VAR_INDEX,
           "ERROR: Variable index 0 is specified more than once\n"
           "       in the array indexVars passed to ZQ_set_cb_relstepsizes().\n"},
      },
      3, 1, 0);
}

// ---- Getters -------------------------------------------------------------------

TEST(CallbackGetters, ReadTheCountsAndANullHandleCostsOnlyTheMessage) {
  TestModel b(3, 2);
  ZQ_cb* cb = nullptr;
  ASSERT_EQ(ZQ_add_eval_callback_all(b.zq, routineA, &cb), 0);
  ASSERT_EQ(ZQ_set_cb_grad(b.zq, cb, -1, nullptr, -3, nullptr, nullptr, routineA), 0);
  // Start values that no count can have, so a getter that left its output unwritten would be
  // noticed.
  int nC = -1, nR = -1;
  EXPECT_EQ(ZQ_get_cb_number_cons(b.zq, cb, &nC), 0);
  EXPECT_EQ(ZQ_get_cb_number_rsds(b.zq, cb, &nR), 0);
  EXPECT_EQ(nC, 2);
  EXPECT_EQ(nR, 0);
  int64_t nnzH = -1;
  EXPECT_EQ(ZQ_get_cb_hessian_nnz(b.zq, cb, &nnzH), 0);
  // No Hessian pattern has been given yet, and the getter reports this as 0 and not as an error.
  EXPECT_EQ(nnzH, 0);

  // A getter returns the error code and prints the message but leaves the context's return_code
  // and sticky flag at 0. Both calls therefore print, where a sticky error would have silenced the
  // second.
  EXPECT_EQ(ZQ_get_cb_hessian_nnz(b.zq, nullptr, &nnzH), ZQ_RC_NULL_POINTER);
  EXPECT_EQ(ZQ_get_cb_number_cons(b.zq, nullptr, &nC), ZQ_RC_NULL_POINTER);
  EXPECT_EQ(b.take(),
            "ERROR: Callback structure cb passed to ZQ_get_cb_hessian_nnz() is NULL.\n"
            "ERROR: Callback structure cb passed to ZQ_get_cb_number_cons() is NULL.\n");
  EXPECT_EQ(b.zq->return_code, 0);
  EXPECT_EQ(b.zq->sticky_error, 0);
  // The context is still usable.
  EXPECT_EQ(ZQ_set_cb_hess(b.zq, cb, -2, nullptr, nullptr, routineA), 0);
  EXPECT_EQ(ZQ_get_cb_hessian_nnz(b.zq, cb, &nnzH), 0);
  EXPECT_EQ(nnzH, 6);
  // With a null context there is no context to report through, so the message is expected on
  // stderr.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQ_get_cb_hessian_nnz(nullptr, cb, &nnzH), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal: ZQ_get_cb_hessian_nnz() passed NULL for zoquel context pointer.\n");
}

TEST(CallbackRegistration, OutOfMemoryReturnsWithTheContextUsable) {
  TestModel b(3, 1);
  ZQ_cb* cb = nullptr;
  ASSERT_EQ(ZQ_add_eval_callback_all(b.zq, routineA, &cb), 0);
  // Makes an allocation inside the next call fail; 0 switches this off again. The return code is
  // kept in a variable so that the hook is off before the checks, which may allocate themselves.
  zqAllocFailAt(1);
  const int rc = ZQ_set_cb_hess(b.zq, cb, -2, nullptr, nullptr, routineA);
  zqAllocFailAt(0);
  EXPECT_EQ(rc, ZQ_RC_OUT_OF_MEMORY);
  // Running out of memory is treated differently from bad input: the code is returned, but the
  // context is not blocked.
  EXPECT_EQ(b.zq->sticky_error, 0);
  EXPECT_EQ(cb->nnzH, 0);
  // The mutex was released: the next call goes through.
  EXPECT_EQ(ZQ_set_cb_hess(b.zq, cb, -2, nullptr, nullptr, routineA), 0);
  // The repeated call is accepted as the first pattern, so the failed one did not use up the
  // single allowed call, unlike a pattern refused for a bad index.
  EXPECT_EQ(cb->nnzH, 6);
}
