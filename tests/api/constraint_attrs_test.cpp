// Constraint attributes: constants before and after a solve, tolerances,
// scalings, names, honour-bounds flags and initial multipliers.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/context.h"
#include "model/model.h"
#include "common/test_model_fixture.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// NaN compares unequal to itself, so the tests feed it in and then check the default left in place
// rather than the value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// What the loading of the next solve does with the pending constant
// changes: deletions first, then the pending increments; both discarded.
void applyPendingConstants(ZQ_context* zq) {
  // Mimics only the constants part of a solve, so the tests can see the effect of pending changes
  // without running the solver.
  ZqModel* mod = zq->model;
  for (int i = 0; i < zq->app_m; ++i) {
    // The order matters. With an old constant of 10, a deletion mark and a pending 2.0, this gives
    // 0 + 2 = 2; adding first would give 0. Either array may be null when it was never needed.
    if (mod->con_const_deleted && mod->con_const_deleted[i]) zq->con_constants[i] = 0.0;
    if (mod->con_const_pending) zq->con_constants[i] += mod->con_const_pending[i];
  }
  // The helper runs repeatedly on one model, so it relies on these calls leaving both pointers
  // null. Otherwise old increments would be applied again at the next round.
  zql_free_double(&mod->con_const_pending);
  zql_free_int(&mod->con_const_deleted);
}

}  // namespace

TEST(ConstraintAttrs, ConstantsAddUpBeforeTheFirstSolve) {
  TestModel h(2, 3);
  // Before the first solve an addition goes straight into con_constants: 2 + 2 = 4, and the list
  // of all constants then adds 1 to make 5.
  EXPECT_EQ(ZQ_add_con_constant(h.zq, 0, 2.0), 0);
  EXPECT_EQ(ZQ_add_con_constant(h.zq, 0, 2.0), 0);
  EXPECT_EQ(h.zq->con_constants[0], 4.0);
  const double all[] = {1.0, 2.0, 3.0};
  EXPECT_EQ(ZQ_add_con_constants_all(h.zq, all), 0);
  EXPECT_EQ((std::vector<double>(h.zq->con_constants, h.zq->con_constants + 3)),
            (std::vector<double>{5.0, 2.0, 3.0}));
  // Nothing is pending before a solve.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h.model()->con_const_pending[i], 0.0);
  EXPECT_EQ(h.take(), "");

  // Deletion needs an earlier solve. The single-entry call reports under the name of the list
  // function, and the constant keeps its 5.0.
  EXPECT_EQ(ZQ_del_con_constant(h.zq, 0), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(h.take(),
            "ERROR: ZQ_del_con_constants() can only be called to modify the existing problem\n"
            "       after an initial solve has been performed.\n");
  EXPECT_EQ(h.zq->sticky_error, 1);
  EXPECT_EQ(h.zq->con_constants[0], 5.0);
}

TEST(ConstraintAttrs, DeleteAndChangeAreRefusedBeforeASolve) {
  // fn is the name expected in the message: the single change reports as the list function, while
  // the whole-list forms report under their own names.
  struct Case {
    const char* name;
    std::function<int(ZQ_context*)> call;
    const char* fn;
  };
  const double v[] = {1.0, 1.0};
  const Case cases[] = {
      {"change", [&](ZQ_context* zq) { return ZQ_chg_con_constant(zq, 1, 7.0); }, "ZQ_chg_con_constants"},
      {"change all", [&](ZQ_context* zq) { return ZQ_chg_con_constants_all(zq, v); }, "ZQ_chg_con_constants_all"},
      {"delete all", [&](ZQ_context* zq) { return ZQ_del_con_constants_all(zq); }, "ZQ_del_con_constants_all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel h(1, 2);
    EXPECT_EQ(c.call(h.zq), ZQ_RC_ILLEGAL_CALL);
    EXPECT_EQ(h.take(), std::string("ERROR: ") + c.fn +
                            "() can only be called to modify the existing problem\n"
                            "       after an initial solve has been performed.\n");
    // The refusal comes before any deletion marks are allocated, so nothing can leak into a later
    // solve.
    EXPECT_EQ(h.model()->con_const_deleted, nullptr);
    EXPECT_EQ(h.zq->sticky_error, 1);
  }
}

// After a solve the changes wait for the next one; deletions come first,
// a change replaces an earlier change, additions add.
TEST(ConstraintAttrs, ConstantChangesAfterASolveTakeEffectAtTheNextSolve) {
  // Each row is a short script of operations on constraint 1, replayed in order against a context
  // that looks solved.
  enum Op { kAdd, kChg, kDel };
  struct Step {
    Op op;
    double value;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    double next;  // constant of constraint 1 at the next solve (it was 10)
  };
  // A change drops the old constant and any earlier changed value but keeps separate additions.
  // Add 1 then change to 7 gives 0 + 1 + 7 = 8; change to 7, add 1, change to 3 gives 1 + 3 = 4. A
  // deletion removes only the old 10, so add 2 then delete gives 2.
  const Case cases[] = {
      {"change", {{kChg, 7.0}}, 7.0},
      {"change then add", {{kChg, 7.0}, {kAdd, 1.0}}, 8.0},
      {"add then change", {{kAdd, 1.0}, {kChg, 7.0}}, 8.0},
      {"second change replaces the first", {{kChg, 7.0}, {kChg, 3.0}}, 3.0},
      {"change, add, change", {{kChg, 7.0}, {kAdd, 1.0}, {kChg, 3.0}}, 4.0},
      {"add", {{kAdd, 2.5}}, 12.5},
      {"add twice", {{kAdd, 2.0}, {kAdd, 3.0}}, 15.0},
      {"delete", {{kDel, 0.0}}, 0.0},
      {"delete then add", {{kDel, 0.0}, {kAdd, 2.0}}, 2.0},
      {"add then delete", {{kAdd, 2.0}, {kDel, 0.0}}, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel h(1, 3);
    ASSERT_EQ(ZQ_add_con_constant(h.zq, 1, 10.0), 0);
    // Clears the pending arrays left from the setup, so that only the steps of this row count at
    // the second application.
    applyPendingConstants(h.zq);  // the first solve
    h.zq->solve_state = -1;
    for (const Step& s : c.steps) {
      // The value of a kDel step is ignored; the 0.0 in the table only fills the field.
      const int rc = s.op == kAdd   ? ZQ_add_con_constant(h.zq, 1, s.value)
                     : s.op == kChg ? ZQ_chg_con_constant(h.zq, 1, s.value)
                                    : ZQ_del_con_constant(h.zq, 1);
      ASSERT_EQ(rc, 0);
    }
    EXPECT_EQ(h.take(), "");
    // Until the next solve the context keeps the old constants.
    EXPECT_EQ(h.zq->con_constants[1], 10.0);
    applyPendingConstants(h.zq);
    EXPECT_EQ(h.zq->con_constants[1], c.next);
    // The neighbours were never touched and must stay 0, which shows that the marks and increments
    // hit constraint 1 alone.
    EXPECT_EQ(h.zq->con_constants[0], 0.0);
    EXPECT_EQ(h.zq->con_constants[2], 0.0);
  }
}

TEST(ConstraintAttrs, AdditionsOfAnEarlierSolveDoNotCountForALaterChange) {
  TestModel h(1, 2);
  h.zq->solve_state = -1;
  // After a solve the addition waits in the pending array; the helper then moves it into the
  // constant and forgets it.
  ASSERT_EQ(ZQ_add_con_constant(h.zq, 0, 1.0), 0);
  applyPendingConstants(h.zq);
  EXPECT_EQ(h.zq->con_constants[0], 1.0);
  // Constraints added between the solves take part as well.
  h.addCons(2);
  // Constraint 3 is one of the two just added, so the pending arrays must cover four constraints,
  // not the two present at the earlier solve.
  const int idx[] = {0, 3};
  const double v[] = {5.0, 6.0};
  ASSERT_EQ(ZQ_chg_con_constants(h.zq, 2, idx, v), 0);
  ASSERT_EQ(ZQ_add_con_constant(h.zq, 3, 1.0), 0);
  applyPendingConstants(h.zq);
  // The change deletes the old 1.0 and adds 5.0. A result of 6.0 would mean that the addition
  // already applied was counted again. Constraint 3 gets 0 + 6 + 1 = 7.
  EXPECT_EQ(h.zq->con_constants[0], 5.0);
  EXPECT_EQ(h.zq->con_constants[3], 7.0);
  const double all[] = {1.0, 2.0, 3.0, 4.0};
  ASSERT_EQ(ZQ_chg_con_constants_all(h.zq, all), 0);
  // Deleting after a change clears only the constants in force at the last solve, so the four
  // changed values still arrive.
  ASSERT_EQ(ZQ_del_con_constants_all(h.zq), 0);  // the values stay pending
  applyPendingConstants(h.zq);
  EXPECT_EQ((std::vector<double>(h.zq->con_constants, h.zq->con_constants + 4)),
            (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

TEST(ConstraintAttrs, ConstantErrors) {
  {
    TestModel h(1, 3);
    // The second entry is NaN for constraint 2. The message gives both the list position 1 and the
    // constraint 2, and the first entry has already been added when the call stops.
    const int idx[] = {0, 2};
    const double v[] = {1.0, kNaN};
    EXPECT_EQ(ZQ_add_con_constants(h.zq, 2, idx, v), ZQ_RC_BAD_CONSTRAINT);
    EXPECT_EQ(h.take(), "ERROR: constants[1] corresponding to constraint 2 is undefined.\n");
    EXPECT_EQ(h.zq->con_constants[0], 1.0);
    EXPECT_EQ(h.zq->con_constants[2], 0.0);
    EXPECT_EQ(h.zq->sticky_error, 1);
  }
  {
    // A change whose deletion fails adds nothing.
    TestModel h(1, 3);
    h.zq->solve_state = -1;
    // Index 1 is valid and 3 is one past the end. The deletions go over the list before any value
    // is added, so even the valid entry gets no increment.
    const int idx[] = {1, 3};
    const double v[] = {7.0, 7.0};
    EXPECT_EQ(ZQ_chg_con_constants(h.zq, 2, idx, v), ZQ_RC_BAD_CON_INDEX);
    EXPECT_EQ(h.take(),
              "ERROR: Constraint index 3 outside of range.\n"
              "       The index should be less than 3 and non-negative.\n");
    // Either state is acceptable: the increments were never allocated, or they exist and entry 1
    // is still zero.
    EXPECT_TRUE(h.model()->con_const_pending == nullptr || h.model()->con_const_pending[1] == 0.0);
  }
  {
    TestModel h(1, 3);
    // A positive state also counts as solved: the call gets past the order check and fails on the
    // null array instead.
    h.zq->solve_state = 1;
    const int idx[] = {0};
    EXPECT_EQ(ZQ_chg_con_constants(h.zq, 1, idx, nullptr), ZQ_RC_NULL_POINTER);
    EXPECT_EQ(h.take(), "ERROR: Parameter constants passed to ZQ_chg_con_constants() is NULL.\n");
  }
  {
    // With -1 no constraints are declared at all, which is a call-order error and not an index
    // error. A model declared with zero constraints behaves differently, as the name test below
    // shows.
    TestModel h(1, -1);
    EXPECT_EQ(ZQ_add_con_constant(h.zq, 0, 1.0), ZQ_RC_ILLEGAL_CALL);
    EXPECT_EQ(h.take(), "ERROR: ZQ_add_con*() must be called before ZQ_add_con_constants().\n");
  }
}

TEST(ConstraintAttrs, BadIndexStopsTheListWithTheTwoLines) {
  // Index 0 is good, 7 is outside the five constraints, and 1 is good but comes after the bad one.
  // Entry 1 therefore shows whether a setter really stopped.
  const int idx[] = {0, 7, 1};
  const double d[] = {2.0, 2.0, 2.0};
  const int iv[] = {1, 1, 1};
  const char* names[] = {"p", "q", "r"};
  struct Case {
    const char* family;
    bool solved;
    std::function<int(ZQ_context*)> call;
    std::function<void(ZQ_context*)> check;  // entry 0 stored, entry 1 untouched
  };
  // What counts as untouched differs by family: 1.0 for a scale factor, null for a name and 0 for
  // the rest.
  const Case cases[] = {
      {"add constants", false, [&](ZQ_context* zq) { return ZQ_add_con_constants(zq, 3, idx, d); },
       [](ZQ_context* zq) {
         EXPECT_EQ(zq->con_constants[0], 2.0);
         EXPECT_EQ(zq->con_constants[1], 0.0);
       }},
      {"delete constants", true, [&](ZQ_context* zq) { return ZQ_del_con_constants(zq, 3, idx); },
       [](ZQ_context* zq) {
         EXPECT_EQ(zq->model->con_const_deleted[0], 1);
         EXPECT_EQ(zq->model->con_const_deleted[1], 0);
       }},
      {"feastols", false, [&](ZQ_context* zq) { return ZQ_set_con_feastols(zq, 3, idx, d); },
       [](ZQ_context* zq) {
         EXPECT_EQ(zq->con_feastols[0], 2.0);
         EXPECT_EQ(zq->con_feastols[1], 0.0);
       }},
      {"scalings", false, [&](ZQ_context* zq) { return ZQ_set_con_scalings(zq, 3, idx, d); },
       [](ZQ_context* zq) {
         EXPECT_EQ(zq->con_scale_factors[0], 2.0);
         EXPECT_EQ(zq->con_scale_factors[1], 1.0);
       }},
      {"names", false, [&](ZQ_context* zq) { return ZQ_set_con_names(zq, 3, idx, names); },
       [](ZQ_context* zq) {
         EXPECT_STREQ(zq->con_names[0], "p");
         EXPECT_EQ(zq->con_names[1], nullptr);
       }},
      {"honorbnds", false, [&](ZQ_context* zq) { return ZQ_set_con_honorbnds(zq, 3, idx, iv); },
       [](ZQ_context* zq) {
         EXPECT_EQ(zq->con_honorbnds[0], 1);
         EXPECT_EQ(zq->con_honorbnds[1], 0);
       }},
      {"dual init values", false, [&](ZQ_context* zq) { return ZQ_set_con_dual_init_values(zq, 3, idx, d); },
       [](ZQ_context* zq) {
         EXPECT_EQ(zq->lambda[0], 2.0);
         EXPECT_EQ(zq->lambda[1], 0.0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    TestModel h(2, 5);
    // Only the deletion row needs this, because deleting constants is refused before a solve.
    if (c.solved) h.zq->solve_state = -1;
    EXPECT_EQ(c.call(h.zq), ZQ_RC_BAD_CON_INDEX);
    EXPECT_EQ(h.take(),
              "ERROR: Constraint index 7 outside of range.\n"
              "       The index should be less than 5 and non-negative.\n");
    c.check(h.zq);
    EXPECT_EQ(h.zq->return_code, ZQ_RC_BAD_CON_INDEX);
    // The arguments are valid, yet the call is refused: once an error is recorded, the context no
    // longer accepts this setter.
    EXPECT_EQ(ZQ_set_con_feastol(h.zq, 0, 1.0), ZQ_RC_ILLEGAL_CALL);
  }
}

TEST(ConstraintAttrs, NullArraysNameTheParameter) {
  const int idx[] = {0};
  struct Case {
    std::function<int(ZQ_context*)> call;
    const char* message;
  };
  // The last row passes null for both arrays and expects the index list to be named, so that
  // pointer is checked first. The whole-list scaling call reports under the plain list name.
  const Case cases[] = {
      {[&](ZQ_context* zq) { return ZQ_set_con_feastols(zq, 1, idx, nullptr); },
       "ERROR: Parameter cFeasTols passed to ZQ_set_con_feastols() is NULL.\n"},
      {[&](ZQ_context* zq) { return ZQ_set_con_scalings_all(zq, nullptr); },
       "ERROR: Parameter cScaleFactors passed to ZQ_set_con_scalings() is NULL.\n"},
      {[&](ZQ_context* zq) { return ZQ_set_con_names(zq, 1, idx, nullptr); },
       "ERROR: Parameter cNames passed to ZQ_set_con_names() is NULL.\n"},
      {[&](ZQ_context* zq) { return ZQ_set_con_honorbnds(zq, 1, idx, nullptr); },
       "ERROR: Parameter honorBnds passed to ZQ_set_con_honorbnds() is NULL.\n"},
      {[&](ZQ_context* zq) { return ZQ_set_con_dual_init_values(zq, 1, idx, nullptr); },
       "ERROR: Parameter lambdaInitVals passed to ZQ_set_con_dual_init_values() is NULL.\n"},
      {[&](ZQ_context* zq) { return ZQ_add_con_constants(zq, 1, nullptr, nullptr); },
       "ERROR: Parameter indexCons passed to ZQ_add_con_constants() is NULL.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TestModel h(1, 2);
    EXPECT_EQ(c.call(h.zq), ZQ_RC_NULL_POINTER);
    EXPECT_EQ(h.take(), c.message);
    EXPECT_EQ(h.zq->sticky_error, 1);
  }
  TestModel h(1, 2);
  // The negative count is refused before either list is read, so idx can serve as the flag list
  // too.
  EXPECT_EQ(ZQ_set_con_honorbnds(h.zq, -3, idx, idx), ZQ_RC_BAD_SIZE);
  EXPECT_EQ(h.take(), "ERROR: The number of constraints passed to ZQ_set_con_honorbnds() must be non-negative.\n");
}

TEST(ConstraintAttrs, ToleranceAndScalingFlagsAreSharedAndKept) {
  TestModel h(2, 3);
  EXPECT_EQ(h.zq->feastols_given, 0);
  EXPECT_EQ(ZQ_set_con_feastol(h.zq, 1, 1e-5), 0);
  // This is the same flag that the complementarity tolerances raise.
  EXPECT_EQ(h.zq->feastols_given, 1);
  // Entries never set, and entries set to 0 or below, mean the common one.
  EXPECT_EQ(h.zq->con_feastols[0], 0.0);
  // Writing 0.0 returns the entry to the common tolerance, but the flag is not lowered again.
  EXPECT_EQ(ZQ_set_con_feastol(h.zq, 1, 0.0), 0);
  EXPECT_EQ(h.zq->con_feastols[1], 0.0);
  EXPECT_EQ(h.zq->feastols_given, 1);

  EXPECT_EQ(ZQ_set_con_scaling(h.zq, 2, 10.0), 0);
  EXPECT_EQ(h.zq->con_scaling_given, 1);
  EXPECT_EQ(h.zq->con_scale_factors[0], 1.0);
  EXPECT_EQ(h.zq->con_scale_factors[2], 10.0);
  // A non-positive factor replaces the earlier 10.0 by the default 1.0 instead of keeping it. The
  // call still returns 0 and only warns.
  EXPECT_EQ(ZQ_set_con_scaling(h.zq, 2, -1.0), 0);
  EXPECT_EQ(h.take(),
            "WARNING: cScaleFactors[0] corresponding to constraint 2\n"
            "         is non-positive.  The default scaling will be used.\n");
  EXPECT_EQ(h.zq->con_scale_factors[2], 1.0);
  // NaN ends up as the default factor as well.
  EXPECT_EQ(ZQ_set_con_scaling(h.zq, 0, kNaN), 0);
  EXPECT_EQ(h.zq->con_scale_factors[0], 1.0);
  // Discards any remaining text without comparing it; the check that follows is that none of this
  // became a recorded error.
  h.take();
  EXPECT_EQ(h.zq->sticky_error, 0);
}

TEST(ConstraintAttrs, NamesAreCopiedAndReadBackWithinTheBuffer) {
  TestModel h(1, 3);
  char buf[4] = "xyz";
  // All three entries may share one buffer because no name is expected to be written yet.
  char* bufs[] = {buf, buf, buf};
  EXPECT_EQ(ZQ_get_con_names_all(h.zq, 4, bufs), 0);
  EXPECT_STREQ(buf, "xyz");
  // Names of variables only: constraints still have none to give.
  ASSERT_EQ(ZQ_set_var_name(h.zq, 0, "v"), 0);
  // Naming a variable does not count as naming constraints: the call succeeds and leaves the
  // buffer as it was.
  EXPECT_EQ(ZQ_get_con_name(h.zq, 0, 4, buf), 0);
  EXPECT_STREQ(buf, "xyz");

  const int idx[] = {0, 1};
  const char* names[] = {"a", "abc"};
  EXPECT_EQ(ZQ_set_con_names(h.zq, 2, idx, names), 0);
  // The name abc needs four bytes with its terminator, so a size of 3 is refused and nothing is
  // written. The array has no terminator itself, which is why the comparison passes its length.
  char b3[3] = {'#', '#', '#'};
  EXPECT_EQ(ZQ_get_con_name(h.zq, 1, 3, b3), ZQ_RC_BAD_SIZE);
  EXPECT_EQ(h.take(), "ERROR: Length of constraint name abc is greater than buffer size 3\n");
  EXPECT_EQ(std::string(b3, 3), "###");
  // Errors from reading names are not sticky, so the same context serves the remaining reads.
  EXPECT_EQ(h.zq->sticky_error, 0);
  char b4[4];
  EXPECT_EQ(ZQ_get_con_name(h.zq, 1, 4, b4), 0);
  EXPECT_STREQ(b4, "abc");
  // Once some constraint has a name, an unnamed one yields an empty string: the old text in c2
  // must be overwritten, unlike the untouched buffers earlier.
  char c0[4], c1[4], c2[4] = "old";
  char* all[] = {c0, c1, c2};
  EXPECT_EQ(ZQ_get_con_names_all(h.zq, 4, all), 0);
  EXPECT_STREQ(c0, "a");
  EXPECT_STREQ(c1, "abc");
  EXPECT_STREQ(c2, "");

  struct Case {
    std::function<int()> call;
    int code;
    const char* message;
  };
  // The rows share one context, which works only because these failures are not sticky;
  // return_code is simply replaced by each new one.
  const Case cases[] = {
      {[&] { return ZQ_get_con_names(h.zq, -1, idx, 4, all); }, ZQ_RC_BAD_SIZE,
       "ERROR: The number of contraints passed to ZQ_get_con_names() must be non-negative.\n"},
      {[&] { return ZQ_get_con_names(h.zq, 4, idx, 4, all); }, ZQ_RC_BAD_SIZE,
       "ERROR: The number of constraints passed to ZQ_get_con_names() must not exceed 3.\n"},
      {[&] { return ZQ_get_con_name(h.zq, 0, 4, nullptr); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter cNames passed to ZQ_get_con_names() is NULL.\n"},
      {[&] { return ZQ_get_con_name(h.zq, -1, 4, c0); }, ZQ_RC_BAD_CON_INDEX,
       "ERROR: Constraint index -1 outside of range.\n"
       "       The index should be less than 3 and non-negative.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.call(), c.code);
    EXPECT_EQ(h.take(), c.message);
    EXPECT_EQ(h.zq->return_code, c.code);
    EXPECT_EQ(h.zq->sticky_error, 0);
  }
  // Here the constraints are declared but there are none. Asking for one name exceeds the count of
  // 0, so the size error comes before any index check.
  TestModel empty(1, 0);
  EXPECT_EQ(ZQ_get_con_name(empty.zq, 0, 4, c0), ZQ_RC_BAD_SIZE);
  EXPECT_EQ(empty.take(), "ERROR: The number of constraints passed to ZQ_get_con_names() must not exceed 0.\n");
}

TEST(ConstraintAttrs, HonourBoundsFlagsOtherThanZeroOrOneBecomeZero) {
  TestModel h(1, 2);
  // The lists pair honorBnds[1], the invalid 2, with constraint 0, so the list position and the
  // constraint in the message differ.
  const int idx[] = {1, 0};
  const int v[] = {1, 2};
  // The text says ERROR, but the call returns 0, stores 0 for the bad entry and keeps the good
  // one.
  EXPECT_EQ(ZQ_set_con_honorbnds(h.zq, 2, idx, v), 0);
  EXPECT_EQ(h.take(),
            "ERROR: A bad honorbnds value was specified for honorBnds[1] corresponding to constraint 0.\n"
            "       This constraint will be marked as ZQ_HONORBNDS_NO.\n");
  EXPECT_EQ(h.zq->con_honorbnds[0], 0);
  EXPECT_EQ(h.zq->con_honorbnds[1], 1);
  // The per-constraint flags have their own marker, separate from honorbnds_given.
  EXPECT_EQ(h.zq->con_honorbnds_given, 1);
  EXPECT_EQ(h.zq->honorbnds_given, 0);
  EXPECT_EQ(h.zq->sticky_error, 0);
}

TEST(ConstraintAttrs, InitialMultipliers) {
  TestModel h(2, 2);
  EXPECT_EQ(ZQ_set_con_dual_init_value(h.zq, 1, kNaN), 0);
  EXPECT_EQ(h.take(),
            "WARNING: Initial dual value corresponding to constraint c[1] is undefined.\n"
            "         Skip initializing this dual variable.\n");
  // The undefined value was skipped, so there is still no initial multiplier to start from.
  EXPECT_EQ(h.zq->no_initlambda, 1);
  // The infinite entry is skipped like NaN, leaving 0.0 for constraint 1, while 3.0 is stored. One
  // usable value is enough to clear no_initlambda.
  const double v[] = {3.0, kInfinity};
  EXPECT_EQ(ZQ_set_con_dual_init_values_all(h.zq, v), 0);
  h.take();
  EXPECT_EQ(h.zq->lambda[0], 3.0);
  EXPECT_EQ(h.zq->lambda[1], 0.0);
  EXPECT_EQ(h.zq->no_initlambda, 0);
  // The variables' part is not touched.
  EXPECT_EQ(h.zq->lambda[2], 0.0);
  // The constraints come first in lambda: with two of each, entries 0 and 1 belong to the
  // constraints and 2 and 3 to the variables.
  EXPECT_EQ(h.zq->lambda[3], 0.0);
}
