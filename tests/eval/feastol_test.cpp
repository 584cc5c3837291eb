// Per-item feasibility tolerances: the host's positive tolerance when its
// flag and array are set, else min(scale * feastol, feastolabs).
#include <gtest/gtest.h>

#include "core/context.h"
#include "eval/feastol.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

TEST(FeasTol, CommonTolerance) {
  ZQ_context* zq = ZQL_new();
  zq->opt.feastol = 1e-6;
  zq->opt.feastolabs = 1e-3;
  EXPECT_EQ(getConFeasTol(zq, 0), 0.0);  // no scale before a solve
  zq->tail.feas_error_scale = 10.0;
  EXPECT_DOUBLE_EQ(getConFeasTol(zq, 0), 1e-5);
  EXPECT_DOUBLE_EQ(getVarFeasTol(zq, 3), 1e-5);
  zq->opt.feastolabs = 1e-6;
  EXPECT_DOUBLE_EQ(getConFeasTol(zq, 0), 1e-6);
  ZQL_free(&zq);
}

TEST(FeasTol, PerItemTolerances) {
  ZQ_context* zq = ZQL_new();
  zq->opt.feastol = 1e-6;
  zq->opt.feastolabs = 1e-3;
  zq->tail.feas_error_scale = 1.0;
  zql_malloc_double(zq, &zq->con_feastols, 3);
  zq->con_feastols[0] = 1e-2;
  zq->con_feastols[1] = 0.0;
  zq->con_feastols[2] = -1.0;
  // The flag is not set: the array is not read.
  EXPECT_DOUBLE_EQ(getConFeasTol(zq, 0), 1e-6);
  zq->feastols_given = 1;
  EXPECT_DOUBLE_EQ(getConFeasTol(zq, 0), 1e-2);
  EXPECT_DOUBLE_EQ(getConFeasTol(zq, 1), 1e-6);  // non-positive: the common one
  EXPECT_DOUBLE_EQ(getConFeasTol(zq, 2), 1e-6);
  EXPECT_DOUBLE_EQ(getVarFeasTol(zq, 0), 1e-6);  // no variable array
  zql_malloc_double(zq, &zq->var_feastols, 2);
  zq->var_feastols[1] = 5e-5;
  EXPECT_DOUBLE_EQ(getVarFeasTol(zq, 1), 5e-5);
  EXPECT_DOUBLE_EQ(getVarFeasTol(zq, 0), 1e-6);
  ZQL_free(&zq);
}

}  // namespace
