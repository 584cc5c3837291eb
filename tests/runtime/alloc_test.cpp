// Typed allocators, the out-of-memory path with its hints, the fatal
// linear-solver failures and the failure of an OpenMP worker thread.
#include <gtest/gtest.h>

#include <omp.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/entry_checks.h"
#include "runtime/alloc.h"
#include "core/failure.h"
#include "linalg/vector.h"
#include "zoquel.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// ZQL_free takes the address of the pointer, so it works on the deleter's own copy; unique_ptr
// does not call the deleter for a null pointer.
struct ContextDeleter {
  void operator()(ZQ_context* zq) const { ZQL_free(&zq); }
};
using ContextPtr = std::unique_ptr<ZQ_context, ContextDeleter>;

// Switches the failure seam off whatever way a test ends.
class AllocTest : public testing::Test {
 protected:
  // A fresh context per test keeps options, return codes and arrays from carrying over into the
  // next one.
  void SetUp() override { zq_.reset(ZQL_new()); }
  // The seam takes no context, so replacing the context would not disarm it. gtest runs TearDown
  // after a fatal assertion too, and the context is destroyed only afterwards, with the seam
  // already off.
  void TearDown() override { zqAllocFailAt(0); }
  ZQ_context* zq() { return zq_.get(); }
  ContextPtr zq_;
};

// The shape of every interface entry: check, guard, lock, work.
template <class Work>
int runEntry(ZQ_context* zq, Work work) {
  // The check comes first because both the guard and the lock work on the context.
  if (zql_magic_check(zq, 0, "ZQ_test_entry")) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] {
    // The lock lives inside the guarded lambda, so a failure thrown by work destroys it on the way
    // out to the guard. The mutexIsFree checks in the tests rely on this.
    ZqLock lock(zq);
    work();
    return 0;
  });
}

// Uses trylock so that a mutex left locked shows up as false instead of hanging the test. On
// success it unlocks at once, leaving the mutex as it was found.
bool mutexIsFree(ZQ_context* zq) {
  if (pthread_mutex_trylock(&zq->mutex) != 0) return false;
  pthread_mutex_unlock(&zq->mutex);
  return true;
}

// Each typed allocator goes through the same steps: allocate from a null pointer, write, grow
// through the same pointer, then read the old entries back. The pointer goes in by address because
// growth may move the block.
TEST_F(AllocTest, GrowthKeepsContentsAndNewArraysAreZero) {
  int* a = nullptr;
  zql_malloc_int(zq(), &a, 3);
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], 0);
  a[0] = 7, a[1] = -8, a[2] = 9;
  zql_malloc_int(zq(), &a, 5);
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(a[1], -8);
  EXPECT_EQ(a[2], 9);
  zql_free_int(&a);
  EXPECT_EQ(a, nullptr);

  double* d = nullptr;
  zql_malloc_double(zq(), &d, 1000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(d[i], 0.0);
  // The last old entry is the one to watch: it survives only if the whole old length is carried
  // over, not just a part of it.
  d[999] = 2.5;
  zql_malloc_double(zq(), &d, 100000);
  EXPECT_EQ(d[999], 2.5);
  zql_free_double(&d);

  int64_t* l = nullptr;
  zql_malloc_nnzint(zq(), &l, 2);
  // This value needs all 64 bits, so a copy through a narrower type would change it.
  l[1] = std::numeric_limits<int64_t>::max();
  zql_malloc_nnzint(zq(), &l, 4);
  EXPECT_EQ(l[1], std::numeric_limits<int64_t>::max());
  zql_free_nnzint(&l);

  ZValue* v = nullptr;
  zql_malloc_zvalue(zq(), &v, 2);
  EXPECT_EQ(v[0].i, 0);
  EXPECT_EQ(v[1].i, 0);
  v[1].d = -0.5;
  zql_malloc_zvalue(zq(), &v, 3);
  EXPECT_EQ(v[1].d, -0.5);
  zql_free_zvalue(&v);
  EXPECT_EQ(v, nullptr);

  // The copy is released with zql_free_char. A null source gives null back, not an empty string.
  char* s = zql_strdup(zq(), "abc");
  EXPECT_STREQ(s, "abc");
  zql_free_char(&s);
  EXPECT_EQ(zql_strdup(zq(), nullptr), nullptr);
}

// Scratch storage follows the typed allocators (growth keeps the contents,
// release, failure through the seam) without filling a new block.
TEST_F(AllocTest, ScratchStorageGrowsAndFailsLikeTheOthers) {
  double* d = nullptr;
  zql_malloc_scratch_double(zq(), &d, 100000);
  ASSERT_NE(d, nullptr);
  // Only entries written here are read back later, since a scratch block starts with unspecified
  // contents.
  d[0] = 1.5;
  d[99999] = -2.5;
  zql_malloc_scratch_double(zq(), &d, 300000);
  EXPECT_EQ(d[0], 1.5);
  EXPECT_EQ(d[99999], -2.5);
  d[299999] = 4.0;  // the grown tail is usable
  zql_free_double(&d);
  EXPECT_EQ(d, nullptr);

  int64_t* l = nullptr;
  zql_malloc_scratch_hslint(zq(), &l, 3);
  l[2] = std::numeric_limits<int64_t>::min();
  zql_malloc_scratch_hslint(zq(), &l, 150000);
  EXPECT_EQ(l[2], std::numeric_limits<int64_t>::min());
  zql_free_hslint(&l);

  // The pointer is null again after the release above, so the null check at the end shows that the
  // failed call stored nothing in it.
  zqAllocFailAt(1);
  CaptureStdout();
  const int rc = runEntry(zq(), [&] {
    zql_malloc_scratch_hslint(zq(), &l, 10);
    ADD_FAILURE() << "the failing allocation returned";
  });
  // The text is dropped here, but the capture must still be ended: gtest allows one stdout capture
  // at a time.
  GetCapturedStdout();
  EXPECT_EQ(rc, ZQ_RC_OUT_OF_MEMORY);
  EXPECT_EQ(l, nullptr);
}

TEST_F(AllocTest, CountZeroAndRelease) {
  double* d = nullptr;
  zql_malloc_double(zq(), &d, 4);
  d[3] = 1.25;
  double* before = d;
  zql_malloc_double(zq(), &d, 0);  // leaves an existing array as it is
  EXPECT_EQ(d, before);
  EXPECT_EQ(d[3], 1.25);
  zql_malloc_double(zq(), &d, -5);  // a negative count asks for nothing too
  EXPECT_EQ(d, before);
  zql_free_double(&d);
  EXPECT_EQ(d, nullptr);
  zql_free_double(&d);  // twice: harmless
  zql_free_double(nullptr);

  int* z = nullptr;
  zql_malloc_int(zq(), &z, 0);  // what the system gives for 0 bytes; not a failure
  EXPECT_EQ(zq()->return_code, 0);
  // The pointer may be null or not after a request for 0 entries, so the test asserts neither; the
  // release has to cope with both.
  zql_free_int(&z);
  EXPECT_EQ(z, nullptr);

  void* raw = nullptr;
  // The untyped allocator counts bytes, so 3 means the three bytes compared below.
  zql_malloc(zq(), &raw, 3);
  EXPECT_EQ(std::memcmp(raw, "\0\0\0", 3), 0);
  zql_free(&raw);
  EXPECT_EQ(raw, nullptr);
}

TEST_F(AllocTest, FailureReturnsOutOfMemoryFromTheEntry) {
  zq()->opt.outlev = 2;
  // Allocated before the seam is armed, so it does not count towards the failure.
  zql_malloc_double(zq(), &zq()->app_x, 4);
  zq()->app_x[0] = 3.0;
  zqAllocFailAt(2);  // the second allocation from now on
  CaptureStdout();
  const int rc = runEntry(zq(), [&] {
    zql_malloc_int(zq(), &zq()->var_types, 4);  // first: succeeds
    zql_malloc_double(zq(), &zq()->app_x, 8);   // second: fails, the old block is lost
    ADD_FAILURE() << "the failing allocation returned";
  });
  EXPECT_EQ(rc, ZQ_RC_OUT_OF_MEMORY);
  EXPECT_EQ(GetCapturedStdout(), "ERROR: Not enough memory.\n");
  EXPECT_EQ(zq()->return_code, ZQ_RC_OUT_OF_MEMORY);
  EXPECT_EQ(zq()->request_code, 5);
  EXPECT_EQ(zq()->sticky_error, 0);
  EXPECT_EQ(zq()->app_x, nullptr);
  EXPECT_NE(zq()->var_types, nullptr);  // kept, freed with the context
  EXPECT_TRUE(mutexIsFree(zq()));
  // The context stays usable.
  EXPECT_EQ(runEntry(zq(), [&] { zql_malloc_double(zq(), &zq()->app_x, 8); }), 0);
  // The seam fires once: the allocation just above succeeds without a reset. The recorded failure
  // does not block the entry check either.
  EXPECT_EQ(zqCheckEntry(zq(), "ZQ_test_entry"), 0);
}

TEST_F(AllocTest, OutOfMemoryHints) {
  struct Case {
    const char* name;
    // The eff_ columns go into eff, linear into pclass.is_lp and the rest into opt. Either
    // linsolver column can bring the linsolver hint: the second row sets 3 in linsolver, the third
    // in eff_linsolver. Storage 0 alone is not enough for the storage hint, as the active-set row
    // shows.
    int eff_algorithm, algorithm, storage, eff_hessopt, eff_linsolver, linsolver, cg_precond, linear;
    // Expected text after the error line, in printing order; the comparison is exact, so
    // reordering the hints breaks it.
    const char* hints;
  };
  const Case cases[] = {
      {"no hint applies", 0, 0, 1, 0, 0, 0, 0, 0, ""},
      {"every hint", 1, 0, 0, 2, 0, 3, 1, 0,
       "HINT: Setting bar_linsys_storage=1 may use much less memory.\n"
       "HINT: Setting hessopt=6 may use much less memory.\n"
       "HINT: Setting something other than linsolver=3 may use much less memory.\n"
       "HINT: Setting cg_precond=0 may use much less memory.\n"
       "HINT: Using algorithm=2 may use much less memory.\n"},
      {"conjugate-gradient barrier offers two Hessian options", 2, 0, 0, 3, 3, 0, 0, 0,
       "HINT: Setting bar_linsys_storage=1 may use much less memory.\n"
       "HINT: Setting hessopt=4 or hessopt=6 may use much less memory.\n"
       "HINT: Setting something other than linsolver=3 may use much less memory.\n"},
      {"user's active-set algorithm", 0, 3, 0, 1, 0, 0, 0, 0,
       "HINT: Setting hessopt=4 or hessopt=6 may use much less memory.\n"},
      {"linear model: no Hessian or algorithm hint", 1, 0, 1, 1, 0, 0, 0, 1, ""},
      {"limited-memory Hessian already", 1, 0, 1, 6, 0, 0, 0, 0,
       "HINT: Using algorithm=2 may use much less memory.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContextPtr ctx(ZQL_new());
    ZQ_context* z = ctx.get();
    z->eff.algorithm = c.eff_algorithm;
    z->opt.algorithm = c.algorithm;
    z->opt.bar_linsys_storage = c.storage;
    z->eff.hessopt = c.eff_hessopt;
    z->eff.linsolver = c.eff_linsolver;
    z->opt.linsolver = c.linsolver;
    z->opt.cg_precond = c.cg_precond;
    z->pclass.is_lp = c.linear;
    // Armed again for each case because it fires once; the second run below throws directly and
    // needs no seam.
    zqAllocFailAt(1);
    CaptureStdout();
    EXPECT_EQ(runEntry(z, [&] { zql_malloc_double(z, &z->lambda, 10); }), ZQ_RC_OUT_OF_MEMORY);
    EXPECT_EQ(GetCapturedStdout(), std::string("ERROR: Not enough memory.\n") + c.hints);
    // The same path for a failure found by other means.
    CaptureStdout();
    EXPECT_EQ(runEntry(z, [&] { throwAllocError(z); }), ZQ_RC_OUT_OF_MEMORY);
    EXPECT_EQ(GetCapturedStdout(), std::string("ERROR: Not enough memory.\n") + c.hints);
  }
}

TEST_F(AllocTest, SilentWithOutlevZero) {
  zq()->opt.outlev = 0;
  // These two settings bring hints at the default output level, so the empty output shows that
  // outlev 0 silences hints as well as the error line. The return code is still recorded.
  zq()->eff.algorithm = 1;
  zq()->opt.cg_precond = 1;
  zqAllocFailAt(1);
  CaptureStdout();
  EXPECT_EQ(runEntry(zq(), [&] { zql_malloc_char(zq(), &zq()->obj_name, 3); }), ZQ_RC_OUT_OF_MEMORY);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(zq()->return_code, ZQ_RC_OUT_OF_MEMORY);
}

TEST_F(AllocTest, OversizedCountFailsInsteadOfWrapping) {
  zq()->opt.outlev = 0;
  // The count is 2^63 - 1, and at 8 bytes each the total does not fit in 64 bits. The seam is not
  // armed: the request has to fail by itself.
  EXPECT_EQ(runEntry(zq(), [&] { zql_malloc_double(zq(), &zq()->app_x, std::numeric_limits<int64_t>::max()); }),
            ZQ_RC_OUT_OF_MEMORY);
  EXPECT_EQ(zq()->app_x, nullptr);
}

// A failure on a worker thread reaches the entry on the calling thread.
TEST_F(AllocTest, FailureOnOpenMpWorkerReachesTheEntry) {
  constexpr int kItems = 64;
  double* blocks[kItems] = {};
  zqAllocFailAt(20);
  CaptureStdout();
  int threads_seen = 0;
  const int rc = runEntry(zq(), [&] {
    // Declared outside the parallel region so that all threads share it. An exception must not
    // leave an OpenMP region, so run holds it until the region has ended.
    ZqParallelFailure pf;
#pragma omp parallel num_threads(4)
    {
#pragma omp single
      threads_seen = omp_get_num_threads();
#pragma omp for schedule(static, 1)
      // Chunks of one deal the items out in turn: with four threads, each gets 16 of the 64.
      for (int i = 0; i < kItems; ++i) pf.run([&] { zql_malloc_double(zq(), &blocks[i], 16); });
    }
    EXPECT_TRUE(pf.failed());
    // Rethrown on the calling thread, inside the guard, which turns it into the return code.
    pf.rethrow();
    ADD_FAILURE() << "rethrow returned after a failure";
  });
  EXPECT_EQ(rc, ZQ_RC_OUT_OF_MEMORY);
  EXPECT_EQ(GetCapturedStdout(), "ERROR: Not enough memory.\n");
  EXPECT_GE(threads_seen, 1);
  int allocated = 0;
  // Taken by reference so that the release clears the array entry itself; the count is taken
  // before that.
  for (double*& b : blocks) {
    allocated += b != nullptr;
    zql_free_double(&b);
  }
  // The 20th allocation fails, so 19 succeeded before it. Other threads may add more, but the
  // failed item stays null, which caps the count at 63.
  EXPECT_GE(allocated, 19);
  EXPECT_LT(allocated, kItems);
  EXPECT_TRUE(mutexIsFree(zq()));
  // Without a failure the region leaves nothing to rethrow.
  ZqParallelFailure clean;
  int sum = 0;
#pragma omp parallel for reduction(+ : sum) num_threads(4)
  // Inside the loop, sum is the thread's private copy, so the increments do not race; the
  // reduction adds them up to 64 if every item ran.
  for (int i = 0; i < kItems; ++i) clean.run([&] { sum += 1; });
  EXPECT_FALSE(clean.failed());
  EXPECT_NO_THROW(clean.rethrow());
  EXPECT_EQ(sum, kItems);
}

TEST_F(AllocTest, PardisoErrorCodes) {
  struct Case {
    int code;
    // For an ignored code the handler returns normally and the entry gives 0.
    int rc;  // 0: ignored
    const char* message;
  };
  const Case cases[] = {
      {0, 0, ""},
      {3, 0, ""},
      {-4, 0, ""},
      {-7, 0, ""},
      {-2, ZQ_RC_OUT_OF_MEMORY, "ERROR: MKL PARDISO linear solver ran out of memory.\n"},
      {-9, ZQ_RC_OUT_OF_MEMORY, "ERROR: MKL PARDISO linear solver ran out of memory.\n"},
      {-11, ZQ_RC_LINEAR_SOLVER_ERR, "ERROR: Fatal failure from MKL PARDISO routine.\n"},
      {-3, ZQ_RC_LINEAR_SOLVER_ERR, "ERROR: Fatal failure from MKL PARDISO routine. (-3)\n"},
  };
  // Memory hints would apply here; the solver's own failures print none.
  zq()->eff.algorithm = 1;
  zq()->opt.cg_precond = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    // The cases share one context, so both codes are cleared to stop one row's failure from
    // showing up in the next.
    zq()->return_code = 0;
    zq()->request_code = 0;
    CaptureStdout();
    EXPECT_EQ(runEntry(zq(), [&] { handlePardisoError(zq(), c.code); }), c.rc);
    EXPECT_EQ(GetCapturedStdout(), c.message);
    EXPECT_EQ(zq()->return_code, c.rc);
    EXPECT_EQ(zq()->request_code, c.rc ? 5 : 0);
    EXPECT_EQ(zq()->sticky_error, 0);
  }
}

TEST_F(AllocTest, LinearSolverRoutineFailure) {
  CaptureStdout();
  EXPECT_EQ(runEntry(zq(), [&] { handleLinSolverCBError(zq(), 1); }), ZQ_RC_LINEAR_SOLVER_ERR);
  EXPECT_EQ(GetCapturedStdout(), "ERROR: Fatal failure from linear solver callback routine (linsysID=1).\n");
  EXPECT_EQ(zq()->return_code, ZQ_RC_LINEAR_SOLVER_ERR);
  EXPECT_EQ(zq()->request_code, 5);
  EXPECT_TRUE(mutexIsFree(zq()));
}

}  // namespace

// One-off work arrays: zero-filled or filled, never empty, and released when
// a failure unwinds through them (the ASan build reports a leak otherwise).
TEST_F(AllocTest, WorkArraysAreFilledAndFreedOnUnwinding) {
  const int rc = runEntry(zq(), [&] {
    ZqWork<double> z(zq(), 5);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(z[k], 0.0);
    ZqWork<int64_t> f(zq(), 3, int64_t(-7));
    EXPECT_EQ(f[0], -7);
    EXPECT_EQ(f[2], -7);
    ZqWork<int> empty(zq(), 0);
    // A fatal assertion only leaves this lambda; the entry would then return 0 and the check of rc
    // would fail as well.
    ASSERT_NE(empty.get(), nullptr);  // at least one entry
    EXPECT_EQ(empty[0], 0);
    // Armed after the three arrays exist, so the next allocation is the one that fails.
    zqAllocFailAt(1);
    ZqWork<char> lost(zq(), 10);  // fails: z, f and empty unwind
    ADD_FAILURE() << "the failing allocation returned";
  });
  EXPECT_EQ(rc, ZQ_RC_OUT_OF_MEMORY);
  EXPECT_TRUE(mutexIsFree(zq()));
}

// Growing several arrays is all or nothing: a failure in the middle leaves
// every array as it was, and commit installs all of them.
TEST_F(AllocTest, ArrayGrowthIsAllOrNothing) {
  int* a = nullptr;
  double* b = nullptr;
  zql_malloc_int(zq(), &a, 2);
  zql_malloc_double(zq(), &b, 2);
  a[0] = 1, a[1] = 2;
  b[0] = 0.5, b[1] = 1.5;
  // The old addresses are kept to show that the failed growth did not even move the arrays.
  int* const a0 = a;
  double* const b0 = b;
  const int rc = runEntry(zq(), [&] {
    ZqArrayGrowth grow(zq());
    // Arguments are the array, its old and new lengths and the fill for the new entries. The new
    // block stays with grow until commit, so a still points to the old one when the next add
    // fails.
    grow.add(&a, 2, 4, -1);
    zqAllocFailAt(1);
    grow.add(&b, 2, 4, 9.0);
    grow.commit();
  });
  EXPECT_EQ(rc, ZQ_RC_OUT_OF_MEMORY);
  EXPECT_EQ(a, a0);
  EXPECT_EQ(b, b0);
  EXPECT_EQ(a[1], 2);
  EXPECT_EQ(runEntry(zq(), [&] {
              ZqArrayGrowth grow(zq());
              grow.add(&a, 2, 4, -1);
              // Splices at position 1: entry 0 stays, two entries of 9.0 go in, and the old entry
              // 1 moves to index 3, giving 0.5, 9, 9, 1.5.
              grow.addSpliced(&b, 2, 4, 1, 9.0);
              grow.commit();
            }),
            0);
  EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{1, 2, -1, -1}));
  EXPECT_EQ(std::vector<double>(b, b + 4), (std::vector<double>{0.5, 9.0, 9.0, 1.5}));
  zql_free_int(&a);
  zql_free_double(&b);
}
