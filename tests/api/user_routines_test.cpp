// Setters of the host's new-point, MIP, multistart and linear-solver
// routines, and what a problem copy carries of them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "api/model_context.h"
#include "api/problem_copy.h"
#include "common/test_model_fixture.h"
#include "core/context.h"
#include "zoquel.h"

namespace {

// Drives seven callback setters through one table, so each test is a loop over the rows and needs
// no code per routine. A row pairs the call with a reader of the matching context fields, which
// lets a test install, clear and inspect without knowing the routine's signature. The three stubs
// only supply addresses of the right types; the tests look at what is stored and start no solve.
int pointRoutine(ZQ_context*, const double*, const double*, void*) { return 0; }
int initptRoutine(ZQ_context*, int, double*, const double*, void*) { return 0; }
int linsolverRoutine(ZQ_context*, const ZQ_linsolver_request*, ZQ_linsolver_result*, void*) { return 0; }

// One setter: installs its routine (or NULL) with a user pointer, and reads
// back what the context holds.
struct Setter {
  const char* name;
  // With set false the routine goes in as NULL, while user is still forwarded unchanged.
  std::function<int(ZQ_context*, bool set, void* user)> call;
  std::function<std::pair<bool, void*>(const ZQ_context*)> stored;  // routine set?, user pointer
};

// A template because the rows hold function pointers of different types; reducing them to a bool
// gives all readers one return type.
template <class Fn>
std::pair<bool, void*> slot(Fn fn, void* user) {
  return {fn != nullptr, user};
}

// The names are more than trace labels: the problem copy test picks its expectation by comparing
// them with "newpt" and "linsolver", so renaming a row changes what that test demands.
const Setter kSetters[] = {
    {"newpt", [](ZQ_context* zq, bool s, void* u) { return ZQ_set_newpt_callback(zq, s ? pointRoutine : nullptr, u); },
     [](const ZQ_context* zq) { return slot(zq->zq_newpt_fn, zq->zq_newpt_user); }},
    {"mip_node",
     [](ZQ_context* zq, bool s, void* u) { return ZQ_set_mip_node_callback(zq, s ? pointRoutine : nullptr, u); },
     [](const ZQ_context* zq) { return slot(zq->zq_mip_node_fn, zq->zq_mip_node_user); }},
    {"usercuts",
     [](ZQ_context* zq, bool s, void* u) { return ZQ_set_mip_usercuts_callback(zq, s ? pointRoutine : nullptr, u); },
     [](const ZQ_context* zq) { return slot(zq->zq_usercuts_fn, zq->zq_usercuts_user); }},
    {"lazy",
     [](ZQ_context* zq, bool s, void* u) {
       return ZQ_set_mip_lazyconstraints_callback(zq, s ? pointRoutine : nullptr, u);
     },
     [](const ZQ_context* zq) { return slot(zq->zq_lazycons_fn, zq->zq_lazycons_user); }},
    {"ms_process",
     [](ZQ_context* zq, bool s, void* u) { return ZQ_set_ms_process_callback(zq, s ? pointRoutine : nullptr, u); },
     [](const ZQ_context* zq) { return slot(zq->zq_ms_process_fn, zq->zq_ms_process_user); }},
    {"ms_initpt",
     [](ZQ_context* zq, bool s, void* u) { return ZQ_set_ms_initpt_callback(zq, s ? initptRoutine : nullptr, u); },
     [](const ZQ_context* zq) { return slot(zq->zq_ms_initpt_fn, zq->zq_ms_initpt_user); }},
    {"linsolver",
     [](ZQ_context* zq, bool s, void* u) { return ZQ_set_linsolver_callback(zq, s ? linsolverRoutine : nullptr, u); },
     [](const ZQ_context* zq) { return slot(zq->zq_linsolver_fn, zq->zq_linsolver_user); }},
};

TEST(UserRoutines, SettersStoreAndClearAtAnyTime) {
  int user = 0;
  for (const Setter& s : kSetters) {
    SCOPED_TRACE(s.name);
    TestModel empty;  // no variables or constraints needed
    EXPECT_EQ(s.call(empty.zq, true, &user), 0);
    EXPECT_EQ(s.stored(empty.zq), std::make_pair(true, static_cast<void*>(&user)));
    TestModel solved(2, 1);
    solved.markSolved();
    EXPECT_EQ(s.call(solved.zq, true, &user), 0);
    EXPECT_EQ(s.call(solved.zq, false, nullptr), 0);  // NULL switches it off
    // The user pointer is overwritten together with the routine, so no stale address stays behind.
    EXPECT_EQ(s.stored(solved.zq), std::make_pair(false, static_cast<void*>(nullptr)));
    EXPECT_EQ(empty.take() + solved.take(), "");
  }
}

TEST(UserRoutines, SettersFailOnlyOnTheContextAndTheErrorState) {
  int user = 0;
  for (const Setter& s : kSetters) {
    SCOPED_TRACE(s.name);
    TestModel m(1);
    // The error state is set by hand, so the refusal cannot come from anything else in the model.
    m.zq->sticky_error = 1;
    EXPECT_EQ(s.call(m.zq, true, &user), ZQ_RC_ILLEGAL_CALL);
    EXPECT_EQ(s.stored(m.zq).first, false);
    // Capture has to start before the call: without a context there is no model output to inspect,
    // and the message goes to stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.call(nullptr, true, &user), ZQ_RC_BAD_CONTEXT);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("passed NULL for zoquel context pointer"), std::string::npos);
  }
}

TEST(UserRoutines, ProblemCopyCarriesNewPointAndLinearSolverRoutinesOnly) {
  int user = 0;
  TestModel src(1, 1);
  for (const Setter& s : kSetters) ASSERT_EQ(s.call(src.zq, true, &user), 0) << s.name;
  ASSERT_EQ(ZQ_set_con_upbnd(src.zq, 0, 1.0), 0);
  ASSERT_EQ(ZQ_add_con_linear_term(src.zq, 0, 0, 1.0), 0);
  ASSERT_EQ(ZQ_update(src.zq), 0) << src.out;
  // The test owns this context, unlike those inside TestModel, and frees it itself at the end.
  ZQ_context* copy = zq_new_puts_subproblem(src.zq, nullptr, nullptr, nullptr, kZqKindMultistart);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(zq_copy_problem(src.zq, copy, 1, 0), 0);
  for (const Setter& s : kSetters) {
    // Converted to std::string because == on two const char* would compare addresses.
    const bool carried = std::string(s.name) == "newpt" || std::string(s.name) == "linsolver";
    // A carried row must hold the very same user address, so the copy shares the caller's data.
    // The other rows must have both fields NULL.
    EXPECT_EQ(s.stored(copy), carried ? std::make_pair(true, static_cast<void*>(&user))
                                      : std::make_pair(false, static_cast<void*>(nullptr)))
        << s.name;
  }
  ZQ_free(&copy);
}

}  // namespace
