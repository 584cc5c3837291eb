// Entry checks: the context-pointer check, the debug trace and checksum, the
// recording of errors, and the guard that is an entry's recovery point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/entry_checks.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "zoquel.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Tests what happens when a public call is entered: a bad context pointer is refused with a fatal
// line, a good one may be traced and its checksum compared, errors are recorded in the context,
// and a guard turns thrown failures into return codes. Tests that need a live context create one,
// owned by a pointer that frees it at scope end, and set its fields directly. A stream capture has
// to start before the call under test, and fetching its text ends it, so a later check on the same
// stream opens a new one.
struct ContextDeleter {
  void operator()(ZQ_context* zq) const { ZQL_free(&zq); }
};
using ContextPtr = std::unique_ptr<ZQ_context, ContextDeleter>;

TEST(EntryCheck, NullContextGivesFatalLineOnStderr) {
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(ZQL_set_puts_callback(nullptr, nullptr), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(zqCheckEntry(nullptr, "ZQ_some_call"), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(GetCapturedStderr(),
            "Fatal: ZQL_set_puts_callback() passed NULL for zoquel context pointer.\n"
            "Fatal: ZQ_some_call() passed NULL for zoquel context pointer.\n");
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(EntryCheck, QuietFormSilencesOnlyTheNullLine) {
  // The buffer has the full size of a context, so reading a field stays in bounds. Its zeros fail
  // the magic test, and outlev 0 shows that the fatal lines do not depend on the output level.
  std::vector<unsigned char> buffer(sizeof(ZQ_context), 0);  // outlev 0, first word 0
  auto* fake = reinterpret_cast<ZQ_context*>(buffer.data());
  CaptureStderr();
  // Four calls give three lines: the quiet argument 1 drops the line for the null pointer here,
  // but not the bad-magic line of the next call.
  EXPECT_EQ(zql_magic_check(nullptr, 1, "ZQL_free"), 1);
  EXPECT_EQ(zql_magic_check(fake, 1, "ZQL_free"), 1);
  EXPECT_EQ(zql_magic_check(fake, 0, "ZQL_set_puts_callback"), 1);
  EXPECT_EQ(ZQL_set_puts_callback(fake, nullptr), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(GetCapturedStderr(),
            "Fatal: ZQL_free() passed zoquel context pointer with bad magic number.\n"
            "Fatal: ZQL_set_puts_callback() passed zoquel context pointer with bad magic number.\n"
            "Fatal: ZQL_set_puts_callback() passed zoquel context pointer with bad magic number.\n");
  // The check never writes to what it was given.
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](unsigned char b) { return b == 0; }));
}

TEST(EntryCheck, LiveContextPassesSilently) {
  ContextPtr zq(ZQL_new());
  zq->opt.outlev = 0;
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(zql_magic_check(zq.get(), 0, "ZQ_x"), 0);
  EXPECT_EQ(zqCheckEntry(zq.get(), "ZQ_x"), 0);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(EntryCheck, DebugTwoTracesTheEntry) {
  ContextPtr zq(ZQL_new());
  zq->opt.debug = 2;
  zq->request_code = 4;
  CaptureStdout();
  EXPECT_EQ(zql_magic_check(zq.get(), 0, "ZQ_add_vars"), 0);
  EXPECT_EQ(GetCapturedStdout(), "--- Debug: entered ZQ_add_vars, status=4\n");
}

TEST(EntryCheck, DebugChecksumCatchesAChangedContext) {
  ContextPtr zq(ZQL_new());
  zq->opt.debug = 2;
  zq->solving = 1;
  zq->pre_n = 2;
  zql_malloc_double(zq.get(), &zq->pre_xLoBnds, 2);
  zq->pre_xLoBnds[0] = -1e20;  // beyond the int range: must not be undefined
  zq->pre_xLoBnds[1] = 3.7;
  while (computeDebugCheckSum(zq.get()) == 0) ++zq->num_iters;  // 0 would mean "none stored"
  // Taken once the fields above have their final values, because a change to a counted field after
  // this point would itself be reported as corruption.
  const int sum = computeDebugCheckSum(zq.get());
  EXPECT_GT(sum, -256);
  EXPECT_LT(sum, 256);
  zq->debug_checksum = sum;
  CaptureStdout();
  zql_magic_check(zq.get(), 0, "ZQ_get_x");
  EXPECT_EQ(GetCapturedStdout(), "--- Debug: entered ZQ_get_x, status=0\n");
  // A host writing one byte of the record changes the sum by one.
  zq->app_m += 1;
  CaptureStdout();
  zql_magic_check(zq.get(), 0, "ZQ_get_x");
  EXPECT_EQ(GetCapturedStdout(),
            "--- Debug: entered ZQ_get_x, status=0\n---   WARNING: ZQL_context corrupted by application!\n");
  // Outside a solve the sum is not compared.
  zq->solving = 0;
  CaptureStdout();
  zql_magic_check(zq.get(), 0, "ZQ_get_x");
  EXPECT_EQ(GetCapturedStdout(), "--- Debug: entered ZQ_get_x, status=0\n");
  // The presolved lower bounds count by their truncated values.
  const int base = computeDebugCheckSum(zq.get());
  // 3.7 counted as 3 and 4.9 counts as 4, so the sum differs. Going back to 3.2 gives 3 again and
  // restores it.
  zq->pre_xLoBnds[1] = 4.9;
  EXPECT_NE(computeDebugCheckSum(zq.get()), base);
  zq->pre_xLoBnds[1] = 3.2;  // same truncation as 3.7
  EXPECT_EQ(computeDebugCheckSum(zq.get()), base);
  // The mutex and the stored checksum are outside the sum.
  const int before = computeDebugCheckSum(zq.get());
  pthread_mutex_lock(&zq->mutex);
  zq->debug_checksum += 17;
  EXPECT_EQ(computeDebugCheckSum(zq.get()), before);
  pthread_mutex_unlock(&zq->mutex);
}

TEST(ErrorConvention, RecordedErrorIsSticky) {
  ContextPtr zq(ZQL_new());
  CaptureStdout();
  EXPECT_EQ(zqRecordErrorf(zq.get(), ZQ_RC_BAD_SIZE, "ERROR: %s() bad count.\n", "ZQ_add_vars"), ZQ_RC_BAD_SIZE);
  EXPECT_EQ(GetCapturedStdout(), "ERROR: ZQ_add_vars() bad count.\n");
  EXPECT_EQ(zq->return_code, ZQ_RC_BAD_SIZE);
  EXPECT_EQ(zq->request_code, 5);
  EXPECT_EQ(zq->sticky_error, 1);
  // The pointer is still good, but after a recorded error the entry check turns further calls away
  // with ZQ_RC_ILLEGAL_CALL.
  EXPECT_EQ(zqCheckEntry(zq.get(), "ZQ_add_vars"), ZQ_RC_ILLEGAL_CALL);
  // Later errors do not clear the flag; the context still frees.
  zq->opt.outlev = 0;
  CaptureStdout();
  zqRecordErrorf(zq.get(), ZQ_RC_NULL_POINTER, "ERROR: silent.\n");
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(zq->sticky_error, 1);
}

TEST(ErrorConvention, GetterErrorLeavesTheContextUsable) {
  ContextPtr zq(ZQL_new());
  // A known start value: finding 0 again after the call shows that the getter path left the field
  // alone, where zqRecordErrorf would have set it to 5.
  zq->request_code = 0;
  CaptureStdout();
  EXPECT_EQ(zqReportGetterError(zq.get(), ZQ_RC_BAD_VAR_INDEX, "ERROR: index %d.\n", 9), ZQ_RC_BAD_VAR_INDEX);
  EXPECT_EQ(GetCapturedStdout(), "ERROR: index 9.\n");
  EXPECT_EQ(zq->return_code, ZQ_RC_BAD_VAR_INDEX);
  EXPECT_EQ(zq->request_code, 0);
  EXPECT_EQ(zq->sticky_error, 0);
  EXPECT_EQ(zqCheckEntry(zq.get(), "ZQ_get_x"), 0);
}

TEST(RecoveryPoint, GuardReleasesTheMutexOnEveryFailure) {
  ContextPtr zq(ZQL_new());
  struct Case {
    const char* name;
    int expected;
    void (*raise)(ZQ_context*);
    const char* printed;
  };
  // zqFail brings its own code and prints nothing. std::bad_alloc maps to out of memory, and the
  // other two, even a thrown int, end as an internal error that names the call.
  const Case cases[] = {
      {"linear-solver failure", ZQ_RC_LINEAR_SOLVER_ERR, [](ZQ_context* c) { zqFail(c, ZQ_RC_LINEAR_SOLVER_ERR); },
       ""},
      {"standard out of memory", ZQ_RC_OUT_OF_MEMORY, [](ZQ_context*) { throw std::bad_alloc(); },
       "ERROR: Not enough memory.\n"},
      {"broken contract", ZQ_RC_INTERNAL_ERROR, [](ZQ_context*) { throw std::logic_error("x"); },
       "ERROR: Internal error in ZQ_some_call().\n"},
      {"anything thrown", ZQ_RC_INTERNAL_ERROR, [](ZQ_context*) { throw 7; },
       "ERROR: Internal error in ZQ_some_call().\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureStdout();
    const int rc = zqGuard(zq.get(), "ZQ_some_call", [&] {
      // Locked inside the guarded body, so each failure leaves the body with the mutex held and
      // the release has to happen on the way out.
      ZqLock lock(zq.get());
      c.raise(zq.get());
      return 0;
    });
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    EXPECT_EQ(rc, c.expected);
    EXPECT_EQ(zq->return_code, c.expected);
    EXPECT_EQ(zq->request_code, 5);
    EXPECT_EQ(zq->sticky_error, 0);
    // trylock returns 0 only if it got the mutex. This is an ASSERT because the unlock after it is
    // valid only when the lock was taken.
    ASSERT_EQ(pthread_mutex_trylock(&zq->mutex), 0);
    pthread_mutex_unlock(&zq->mutex);
  }
  // The same context has been through four failures by now. With sticky_error still 0 the guard
  // runs the next body and hands back its result.
  EXPECT_EQ(zqGuard(zq.get(), "ZQ_some_call", [] { return 0; }), 0);
}

}  // namespace
