// Re-solve preparation of the older interface.
#include <gtest/gtest.h>

#include <vector>

#include "core/context.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// A defined problem with n variables and m constraints, point and
// multipliers filled with recognisable values.
ZQ_context* definedContext(int n, int m) {
  // Point entries start at 10, 11, ... and multipliers at -1, -2, ..., values no test passes in,
  // so a kept entry, a copied one and a zeroed one can be told apart.
  ZQ_context* zq = nullptr;
  EXPECT_EQ(ZQ_new(&zq), 0);
  zq->app_n = n;
  zq->app_m = m;
  zql_malloc_double(zq, &zq->app_x, n);
  zql_malloc_double(zq, &zq->lambda, n + m);
  for (int j = 0; j < n; ++j) zq->app_x[j] = 10.0 + j;
  for (int k = 0; k < n + m; ++k) zq->lambda[k] = -1.0 - k;
  zq->no_initpt = 0;
  // Request code 5 and solving 1 imitate a solve in progress, which makes the reset to 0 by a
  // successful restart visible.
  zq->request_code = 5;
  zq->solving = 1;
  return zq;
}

}  // namespace

TEST(Restart, CopiesTheNewPointAndMultipliers) {
  ZQ_context* zq = definedContext(2, 1);
  const double x[] = {3.0, 4.0};
  const double lambda[] = {0.5, 0.25, 0.125};
  ASSERT_EQ(ZQL_restart(zq, x, lambda), 0);
  EXPECT_EQ(zq->app_x[0], 3.0);
  EXPECT_EQ(zq->app_x[1], 4.0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(zq->lambda[k], lambda[k]);
  EXPECT_EQ(zq->no_initpt, 0);
  EXPECT_EQ(zq->request_code, 0);
  EXPECT_EQ(zq->solving, 0);
  EXPECT_EQ(zq->warm_start, 1);
  EXPECT_EQ(ZQ_free(&zq), 0);
}

TEST(Restart, NullArraysKeepThePointAndZeroTheMultipliers) {
  ZQ_context* zq = definedContext(2, 1);
  ASSERT_EQ(ZQL_restart(zq, nullptr, nullptr), 0);
  EXPECT_EQ(zq->app_x[0], 10.0);
  EXPECT_EQ(zq->app_x[1], 11.0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(zq->lambda[k], 0.0);
  // A null x keeps the stored point but sets no_initpt to 1, whereas a given x leaves it 0.
  EXPECT_EQ(zq->no_initpt, 1);
  EXPECT_EQ(ZQ_free(&zq), 0);
}

TEST(Restart, RefusedAfterAnErrorOrWithoutAProblem) {
  ZQ_context* zq = definedContext(1, 0);
  zq->sticky_error = 1;
  const double x[] = {7.0};
  // The refusal must come before any write: the point stays 10 and the request code stays 5.
  EXPECT_EQ(ZQL_restart(zq, x, nullptr), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(zq->app_x[0], 10.0);
  EXPECT_EQ(zq->request_code, 5);
  EXPECT_EQ(ZQ_free(&zq), 0);

  ZQ_context* older = ZQL_new();
  EXPECT_EQ(ZQL_restart(older, nullptr, nullptr), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(ZQL_free(&older), 0);

  testing::internal::CaptureStderr();
  // With no context there is nowhere to record the error, so the message is expected on stderr.
  EXPECT_EQ(ZQL_restart(nullptr, nullptr, nullptr), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal: ZQL_restart() passed NULL for zoquel context pointer.\n");
}

TEST(Restart, DebugTracePrintsTheEntryLines) {
  ZQ_context* zq = definedContext(1, 0);
  zq->opt.debug = 2;
  testing::internal::CaptureStdout();
  // The 5 in both expected lines is the request code from definedContext, so the trace must run
  // before that code is reset to 0.
  ASSERT_EQ(ZQL_restart(zq, nullptr, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "--- Debug: entered ZQL_restart, status=5\n--- Debug: entered ZQL_restart, status=5\n");
  EXPECT_EQ(ZQ_free(&zq), 0);
}
