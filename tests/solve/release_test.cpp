// Release of the per-solve work memory between solves, and the thread
// set-up once per problem.
#include "solve/release.h"

#include <gtest/gtest.h>

#include "core/context.h"
#include "runtime/cpu_record.h"
#include "solve/driver_fixture.h"
#include "solve/threads.h"
#include "zoquel.h"

namespace {

using driver_test::DriverModel;

// Runs a real solve first: the two EXPECT_NE checks show that quasi-Newton arrays were allocated,
// so the null checks on them after the release cannot pass on pointers that were never set.
TEST(Release, TwiceIsHarmlessAndClearsEveryPointer) {
  DriverModel m;
  m.setInt("hessopt", 6);  // limited-memory storage
  m.setInt("outlev", 0);
  ZQ_solve(m.zq);
  EXPECT_NE(m.zq->drv.qn_vecs[0], nullptr);
  EXPECT_NE(m.zq->drv.qn_lm[2], nullptr);
  // The second pass meets pointers the first has already cleared; a stale one left behind would be
  // freed twice.
  for (int k = 0; k < 2; ++k) zql_free_tempwork_locked(m.zq);
  for (double* v : m.zq->drv.qn_vecs) EXPECT_EQ(v, nullptr);
  for (double* v : m.zq->drv.qn_lm) EXPECT_EQ(v, nullptr);
  EXPECT_EQ(m.zq->drv.pre_honorbnds, nullptr);
  // The next solve allocates again.
  EXPECT_EQ(ZQ_solve(m.zq), 0);
  EXPECT_NE(m.zq->drv.qn_vecs[0], nullptr);
}

TEST(Threads, CpuRecordAndSetUpOncePerProblem) {
  DriverModel m;
  m.setInt("numthreads", 3);
  int flag = 0;
  initThreading(m.zq, &flag);
  ASSERT_NE(m.zq->cpu, nullptr);
  EXPECT_GE(m.zq->cpu->processors, 1);
  EXPECT_EQ(m.zq->cpu->branch, 0);
  EXPECT_NE(m.zq->cpu->vendor[0], '\0');
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(m.zq->num_threads, 3);
  m.setInt("numthreads", 2);
  // flag is still 1 here, so the new option value 2 is ignored and the count stays 3; resetting
  // flag to 0 below lets the set-up read it.
  initThreading(m.zq, &flag);
  EXPECT_EQ(m.zq->num_threads, 3) << "set up once";
  flag = 0;
  initThreading(m.zq, &flag);
  EXPECT_EQ(m.zq->num_threads, 2);
}

}  // namespace
