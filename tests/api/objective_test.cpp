// The objective as a whole: goal, property, constant before and after a
// solve, scale factor and name.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/context.h"
#include "model/model.h"
#include "common/test_model_fixture.h"
#include "zoquel.h"

namespace {

// What the next solve's load does with the objective constant: a deletion
// first, then the pending increment; then the pending state is cleared.
void applyPendingObjConstant(ZqModel* md) {
  // The order of these two steps shows when an increment was made before a deletion. With a
  // constant of 5, a pending 2 and the deletion flag set, the result is 0 + 2 = 2; adding first
  // would give 7 and then 0.
  if (md->obj_const_deleted[0]) md->obj_const[0] = 0.0;
  md->obj_const[0] += md->obj_const_pending[0];
  md->obj_const_pending[0] = 0.0;
  md->obj_const_deleted[0] = 0;
  md->obj_const_chg = 0.0;
}

// Change and delete share this wording and differ only in the function name, so both tests compare
// against the same text.
std::string refusedBeforeSolve(const char* fn) {
  return std::string("ERROR: ") + fn +
         "() can only be called to modify the existing problem\n"
         "       after an initial solve has been performed.\n";
}

}  // namespace

// The goal may be set both before and after a solve. A value outside 0 and 1, here 2, leaves the
// stored goal as it was but puts the context in the error state, so the last call is refused
// although its value 1 is valid.
TEST(Objective, Goal) {
  TestModel b;
  EXPECT_EQ(ZQ_set_obj_goal(b.zq, 1), 0);
  EXPECT_EQ(b.zq->obj_goal, 1);
  b.markSolved();
  EXPECT_EQ(ZQ_set_obj_goal(b.zq, 0), 0);
  EXPECT_EQ(b.zq->obj_goal, 0);
  EXPECT_EQ(ZQ_set_obj_goal(b.zq, 2), ZQ_RC_BAD_OBJECTIVE);
  EXPECT_EQ(b.take(), "ERROR: Bad value for objective goal.\n");
  EXPECT_EQ(b.zq->obj_goal, 0);
  EXPECT_EQ(b.zq->sticky_error, 1);
  EXPECT_EQ(ZQ_set_obj_goal(b.zq, 1), ZQ_RC_ILLEGAL_CALL);
}

// Bit 2 gives type -1 and bit 1 gives type 1; with both set, as in 3 and 127, bit 1 wins. A value
// with neither bit, such as 0 after 127, leaves the 1 of the step before, which is why the order
// of the steps matters.
TEST(Objective, PropertyBits) {
  struct Step {
    int property;
    int rc;
    int type;  // objective function type afterwards
  };
  // Applied in order on one context: bits other than 1 and 2 keep the type.
  const Step steps[] = {{2, 0, -1}, {4, 0, -1}, {127, 0, 1}, {0, 0, 1}, {2 | 8, 0, -1}, {3, 0, 1}};
  TestModel b;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.property);
    EXPECT_EQ(ZQ_set_obj_property(b.zq, s.property), s.rc);
    EXPECT_EQ(b.zq->obj_func_type, s.type);
  }
  EXPECT_EQ(b.take(), "");

  // Each bad value gets a context of its own, because a refusal leaves an error state that would
  // change the answer to the next call.
  for (int bad : {128, -1}) {
    SCOPED_TRACE(bad);
    TestModel c;
    EXPECT_EQ(ZQ_set_obj_property(c.zq, bad), ZQ_RC_BAD_OBJECTIVE);
    EXPECT_EQ(c.take(),
              "ERROR: Bad value for parameter objProperty passed to ZQ_set_obj_property().\n"
              "       The value of objProperty should be less than 127 and non-negative.\n");
    EXPECT_EQ(c.zq->obj_func_type, 0);
  }

  // Unlike the goal, the property is fixed once a solve has been made, so even the valid value 1
  // is refused.
  TestModel solved;
  solved.markSolved();
  EXPECT_EQ(ZQ_set_obj_property(solved.zq, 1), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(solved.take(),
            "ERROR: ZQ_set_obj_property() cannot be called to modify the existing problem\n"
            "       after a solve.\n");
}

// With no solve yet, increments go straight into the constant: 2 + 3 = 5, and nothing is left
// pending. Deletion and change are refused, and since the first refusal is sticky, the change is
// tried on a second context.
TEST(Objective, ConstantBeforeAnySolve) {
  TestModel b;
  EXPECT_EQ(ZQ_add_obj_constant(b.zq, 2.0), 0);
  EXPECT_EQ(ZQ_add_obj_constant(b.zq, 3.0), 0);
  EXPECT_EQ(b.model()->obj_const[0], 5.0);
  EXPECT_EQ(b.model()->obj_const_pending[0], 0.0);
  EXPECT_EQ(ZQ_del_obj_constant(b.zq), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(b.take(), refusedBeforeSolve("ZQ_del_obj_constant"));
  EXPECT_EQ(b.zq->sticky_error, 1);

  TestModel c;
  EXPECT_EQ(ZQ_chg_obj_constant(c.zq, 1.0), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(c.take(), refusedBeforeSolve("ZQ_chg_obj_constant"));
}

TEST(Objective, ConstantChangesAfterASolveReachTheNextSolve) {
  struct Case {
    const char* name;
    std::function<void(ZQ_context*)> calls;
    double next;  // the constant at the next solve
  };
  const Case cases[] = {
      {"add", [](ZQ_context* zq) { EXPECT_EQ(ZQ_add_obj_constant(zq, 1.0), 0); }, 6.0},
      {"change", [](ZQ_context* zq) { EXPECT_EQ(ZQ_chg_obj_constant(zq, 1.0), 0); }, 1.0},
      {"delete", [](ZQ_context* zq) { EXPECT_EQ(ZQ_del_obj_constant(zq), 0); }, 0.0},
      {"change then add",
       [](ZQ_context* zq) {
         EXPECT_EQ(ZQ_chg_obj_constant(zq, 1.0), 0);
         EXPECT_EQ(ZQ_add_obj_constant(zq, 2.0), 0);
       },
       3.0},
      {"add then change",
       [](ZQ_context* zq) {
         EXPECT_EQ(ZQ_add_obj_constant(zq, 2.0), 0);
         EXPECT_EQ(ZQ_chg_obj_constant(zq, 1.0), 0);
       },
       3.0},
      {"a second change replaces the first",
       [](ZQ_context* zq) {
         // The second change takes back only what the first one contributed: 1 gives way to 4, so
         // the result is 4 and not 5.
         EXPECT_EQ(ZQ_chg_obj_constant(zq, 1.0), 0);
         EXPECT_EQ(ZQ_chg_obj_constant(zq, 4.0), 0);
       },
       4.0},
      {"change, add, change",
       [](ZQ_context* zq) {
         // An increment between two changes survives the second one: the 1 is replaced by 4 and
         // the 2 stays, which makes 6.
         EXPECT_EQ(ZQ_chg_obj_constant(zq, 1.0), 0);
         EXPECT_EQ(ZQ_add_obj_constant(zq, 2.0), 0);
         EXPECT_EQ(ZQ_chg_obj_constant(zq, 4.0), 0);
       },
       6.0},
      {"add then delete: deletion applies first",
       [](ZQ_context* zq) {
         EXPECT_EQ(ZQ_add_obj_constant(zq, 2.0), 0);
         EXPECT_EQ(ZQ_del_obj_constant(zq), 0);
       },
       2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel b;
    // The 5 is added before markSolved() so that it lands in the constant itself; added afterwards
    // it would only be pending, and the check for an unchanged 5 would fail.
    ASSERT_EQ(ZQ_add_obj_constant(b.zq, 5.0), 0);
    b.markSolved();
    c.calls(b.zq);
    EXPECT_EQ(b.model()->obj_const[0], 5.0);  // unchanged until the next solve
    EXPECT_EQ(b.zq->solve_state, -1);
    applyPendingObjConstant(b.model());
    EXPECT_EQ(b.model()->obj_const[0], c.next);
    // A change after that solve starts afresh.
    EXPECT_EQ(ZQ_chg_obj_constant(b.zq, 7.0), 0);
    // The result is 7 whatever the case left behind, because the change replaces the constant that
    // the previous load produced and no earlier increment is pending any more.
    applyPendingObjConstant(b.model());
    EXPECT_EQ(b.model()->obj_const[0], 7.0);
    EXPECT_EQ(b.take(), "");
  }
}

TEST(Objective, UndefinedConstants) {
  struct Case {
    const char* fn;
    std::function<int(ZQ_context*)> call;
  };
  const Case cases[] = {
      {"ZQ_add_obj_constant", [](ZQ_context* zq) { return ZQ_add_obj_constant(zq, std::nan("")); }},
      {"ZQ_chg_obj_constant", [](ZQ_context* zq) { return ZQ_chg_obj_constant(zq, -INFINITY); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    TestModel b;
    // A change is refused as an illegal call before a solve, so the context must count as solved
    // for the value check to be reached.
    b.markSolved();
    EXPECT_EQ(c.call(b.zq), ZQ_RC_BAD_OBJECTIVE);
    EXPECT_EQ(b.take(), std::string("ERROR: Objective constant passed to ") + c.fn + "() is undefined.\n");
    // The refusal has to come before anything is recorded: a NaN left in the pending increment
    // would make the constant NaN at the next load.
    EXPECT_EQ(b.model()->obj_const_pending[0], 0.0);
    EXPECT_EQ(b.model()->obj_const_deleted[0], 0);
  }
}

TEST(Objective, Scaling) {
  TestModel b;
  EXPECT_EQ(ZQ_set_obj_scaling(b.zq, 0.0), 0);
  EXPECT_EQ(b.take(), "WARNING: objScaleFactor is non-positive.  The default scaling will be used.\n");
  EXPECT_EQ(b.zq->obj_scale_factor, 1.0);
  EXPECT_EQ(b.zq->obj_scaling_given, 0);
  EXPECT_EQ(ZQ_set_obj_scaling(b.zq, 2.5), 0);
  EXPECT_EQ(b.zq->obj_scale_factor, 2.5);
  EXPECT_EQ(b.zq->obj_scaling_given, 1);
  // A non-positive factor falls back to 1.0 but does not touch the flag: it stayed 0 after the 0.0
  // above and stays 1 here, after 2.5 was accepted.
  EXPECT_EQ(ZQ_set_obj_scaling(b.zq, -3.0), 0);
  EXPECT_EQ(b.zq->obj_scale_factor, 1.0);
  EXPECT_EQ(b.zq->obj_scaling_given, 1);
  // Drops the warning about -3.0, so that the next check sees the error text alone.
  b.take();
  EXPECT_EQ(ZQ_set_obj_scaling(b.zq, std::nan("")), ZQ_RC_BAD_OBJECTIVE);
  EXPECT_EQ(b.take(), "ERROR: objScaleFactor is undefined.\n");
  EXPECT_EQ(b.zq->obj_scale_factor, 1.0);
}

// A null name is accepted and does nothing, whether or not a name is held. The second name, 21
// characters against 4, checks that a longer name replaces a shorter one in full.
TEST(Objective, Name) {
  TestModel b;
  EXPECT_EQ(ZQ_set_obj_name(b.zq, nullptr), 0);
  EXPECT_EQ(b.zq->names_given, 0);
  EXPECT_EQ(b.zq->obj_name, nullptr);
  EXPECT_EQ(ZQ_set_obj_name(b.zq, "cost"), 0);
  EXPECT_EQ(b.zq->names_given, 1);
  EXPECT_STREQ(b.zq->obj_name, "cost");
  EXPECT_EQ(ZQ_set_obj_name(b.zq, "total production cost"), 0);
  EXPECT_STREQ(b.zq->obj_name, "total production cost");
  EXPECT_EQ(ZQ_set_obj_name(b.zq, nullptr), 0);
  EXPECT_STREQ(b.zq->obj_name, "total production cost");
}

TEST(Objective, NeedsAContextOfTheCurrentInterface) {
  ZQ_context* zq = ZQL_new();
  // This context has no fixture to collect its messages, so the refusal is read from standard
  // output; the capture must start before the call.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZQ_set_obj_goal(zq, 1), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: ZQ_new*() must be called before calling ZQ_set_obj_goal().\n");
  EXPECT_EQ(zq->obj_goal, 0);
  ZQL_free(&zq);
}
