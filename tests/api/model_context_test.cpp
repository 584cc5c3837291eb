// Current-interface contexts: creation with the model record, release, the
// definition-call checks and sub-problem contexts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/context.h"
#include "model/model.h"
#include "api/model_context.h"
#include "core/output.h"
#include "zoquel.h"

namespace {

// Output routine for the tests that pass a std::string as user pointer. It appends, so text from
// several calls adds up.
int collect(const char* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

}  // namespace

// Checks the defaults later calls build on: no start point or multipliers given, no objective type
// yet (-1), goal 0, scale factor 1 and a solve state of 0.
TEST(ZqContext, NewCompletesTheContextAndFreeClearsTheHandle) {
  ZQ_context_ptr zq = nullptr;
  ASSERT_EQ(ZQ_new(&zq), 0);
  ASSERT_NE(zq, nullptr);
  EXPECT_EQ(zq->zq_initialized, 1);
  EXPECT_NE(zq->model, nullptr);
  EXPECT_EQ(zq->problem_defined, 1);
  EXPECT_EQ(zq->no_initpt, 1);
  EXPECT_EQ(zq->no_initlambda, 1);
  EXPECT_EQ(zq->obj_type, -1);
  EXPECT_EQ(zq->obj_goal, 0);
  EXPECT_EQ(zq->obj_scale_factor, 1.0);
  EXPECT_EQ(zq->solve_state, 0);
  EXPECT_EQ(zq->host_created, 1);
  // A context made by ZQ_new is its own root; a sub-problem context points to its parent instead.
  EXPECT_EQ(zq->root, zq);
  EXPECT_EQ(ZQ_free(&zq), 0);
  // ZQ_free takes the address of the handle so that it can set it to null.
  EXPECT_EQ(zq, nullptr);
}

// Both calls return the same code, but only a null pointer to the handle gives a warning. A handle
// that is already null, as after an earlier ZQ_free, is refused without output.
TEST(ZqContext, FreeOnNullHandlesAndFreedHandles) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZQ_free(nullptr), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING: ZQ_free() was passed a NULL handle (pointer to pointer).\n");
  ZQ_context_ptr zq = nullptr;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQ_free(&zq), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Each case demands one kind of item from a model that has none, and expects the message that
// names the matching add call.
TEST(ZqContext, ChecksRecordTheirErrorWithTheMessage) {
  struct Case {
    const char* name;
    int vars, cons, obj, rsds;
    const char* message;
  };
  const Case cases[] = {
      {"variables", 1, 0, 0, 0, "ERROR: ZQ_add_var*() must be called before ZQ_x().\n"},
      {"constraints", 0, 1, 0, 0, "ERROR: ZQ_add_con*() must be called before ZQ_x().\n"},
      {"objective", 0, 0, 1, 0, "ERROR: ZQ_add_obj*() must be called before ZQ_x().\n"},
      {"residuals", 0, 0, 0, 1, "ERROR: ZQ_add_rsd*() must be called before ZQ_x().\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZQ_context_ptr zq = nullptr;
    ASSERT_EQ(ZQ_new(&zq), 0);
    // With no demands the check passes on the empty model, so the refusal below comes from the one
    // flag that is set.
    EXPECT_EQ(zq_api_check(zq, 0, 0, 0, 0, "ZQ_x"), 0);
    // No output routine is registered, so the message goes to stdout and can be captured there.
    testing::internal::CaptureStdout();
    EXPECT_EQ(zq_api_check(zq, c.vars, c.cons, c.obj, c.rsds, "ZQ_x"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(zq->return_code, ZQ_RC_ILLEGAL_CALL);
    EXPECT_EQ(zq->request_code, 5);
    // The refusal is recorded in the context as well as returned, so it outlasts this call.
    EXPECT_EQ(zq->sticky_error, 1);
    EXPECT_EQ(ZQ_free(&zq), 0);
  }
}

TEST(ZqContext, OlderInterfaceContextIsRefused) {
  ZQ_context_ptr zq = ZQL_new();
  ASSERT_NE(zq, nullptr);
  testing::internal::CaptureStdout();
  // The message asks for ZQ_new and not for variables, although the variables flag is set: the
  // kind of context is checked first.
  EXPECT_EQ(zq_api_check(zq, 1, 0, 0, 0, "ZQ_add_vars"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: ZQ_new*() must be called before calling ZQ_add_vars().\n");
  EXPECT_EQ(zq->sticky_error, 1);
  // A context in the error state can still be released, here with the call of its own interface.
  EXPECT_EQ(ZQL_free(&zq), 0);
}

// The two checks are opposites: zq_restart_check passes only before a solve, zq_restart_only
// passes only after one. The test tries both in each state.
TEST(ZqContext, RestartChecksFollowTheSolveState) {
  ZQ_context_ptr zq = nullptr;
  ASSERT_EQ(ZQ_new(&zq), 0);
  EXPECT_EQ(zq_restart_check(zq, "ZQ_add_eval_callback"), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(zq_restart_only(zq, "ZQ_del_obj_constant"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: ZQ_del_obj_constant() can only be called to modify the existing problem\n"
            "       after an initial solve has been performed.\n");
  EXPECT_EQ(ZQ_free(&zq), 0);

  // The refusal above belongs to the first context, so the second half starts with a new one.
  // ZQ_free has set the handle to null, so it can be used again.
  ASSERT_EQ(ZQ_new(&zq), 0);
  // Marks the model as solved without running a solve.
  zq->solve_state = -1;
  EXPECT_EQ(zq_restart_only(zq, "ZQ_del_obj_constant"), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(zq_restart_check(zq, "ZQ_add_eval_callback"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: ZQ_add_eval_callback() cannot be called to modify the existing problem\n"
            "       after a solve.\n");
  EXPECT_EQ(zq->return_code, ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(ZQ_free(&zq), 0);
}

// The sub-problem gets its own model record and output routine but shares the parent's root.
TEST(ZqContext, SubproblemTakesTheRootAndTheOutputRoutine) {
  ZQ_context_ptr parent = nullptr;
  ASSERT_EQ(ZQ_new(&parent), 0);
  std::string text;
  int user_marker = 0;
  // text is the user pointer of the output routine and user_marker the one for the other user
  // parameters. Different addresses show that the two are kept apart.
  ZQ_context* sub = zq_new_puts_subproblem(parent, collect, &text, &user_marker, kZqKindMultiAlg);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->root, parent);
  EXPECT_EQ(sub->role[kZqRoleMultiAlg], 1);
  // Zero here, while a context from ZQ_new has 1.
  EXPECT_EQ(sub->host_created, 0);
  EXPECT_NE(sub->model, nullptr);
  EXPECT_EQ(sub->user_params, &user_marker);
  // The format is expanded before the routine is called, so collect receives the finished text.
  zql_printf(sub, "hello %d\n", 7);
  EXPECT_EQ(text, "hello 7\n");
  // The sub-problem goes first because its root pointer refers to the parent.
  EXPECT_EQ(ZQ_free(&sub), 0);
  EXPECT_EQ(ZQ_free(&parent), 0);
}

TEST(ZqContext, PutsCallbackCanBeSwitchedOff) {
  ZQ_context_ptr zq = nullptr;
  ASSERT_EQ(ZQ_new(&zq), 0);
  std::string text;
  ASSERT_EQ(ZQ_set_puts_callback(zq, collect, &text), 0);
  zql_printf(zq, "to the routine\n");
  // A null routine sends output back to stdout. The string keeps only the first line, which shows
  // that the old routine is no longer called.
  ASSERT_EQ(ZQ_set_puts_callback(zq, nullptr, nullptr), 0);
  testing::internal::CaptureStdout();
  zql_printf(zq, "to the screen\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the screen\n");
  EXPECT_EQ(text, "to the routine\n");
  EXPECT_EQ(ZQ_set_puts_callback(nullptr, collect, nullptr), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(ZQ_free(&zq), 0);
}
