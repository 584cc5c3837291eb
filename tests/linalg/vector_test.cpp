// Vector primitives and growable vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/context.h"
#include "linalg/blas_table.h"
#include "linalg/vector.h"

namespace {

// Owns one context for the length of a test. The destructor ends the BLAS table first because that
// table lives inside the context, so freeing the context before it would leave the call with a
// dangling address.
struct Ctx {
  ZQ_context* zq = ZQL_new();
  ~Ctx() {
    endBlasLapack(&zq->blas_table);
    ZQL_free(&zq);
  }
};

}  // namespace

TEST(VectorPrimitives, CopiesWithStrides) {
  Ctx c;
  const int x[] = {1, 2, 3};
  int y[3] = {};
  // A stride of -1 walks x from its far end, so y receives x[2], x[1], x[0].
  cicopy(c.zq, 3, x, -1, y, 1);
  EXPECT_EQ(std::vector<int>(y, y + 3), (std::vector<int>{3, 2, 1}));
  int64_t a64[4] = {1, 2, 3, 4}, b64[4] = {};
  // The count is of elements copied, not of array length: two elements at stride 2 are a64[0] and
  // a64[2], giving 1 and 3.
  cicopy_nnzint(c.zq, 2, a64, 2, b64, 1);
  EXPECT_EQ(b64[0], 1);
  EXPECT_EQ(b64[1], 3);
  cicopy64(c.zq, 0, a64, 1, b64, 1);  // nothing for n < 1
  EXPECT_EQ(b64[2], 0);
  // Double copies with a 64-bit count, on the built-in and linked back ends.
  for (int option : {0, 1}) {
    c.zq->eff.blasoption = option;
    c.zq->blas_initialized = 1;
    const double src[] = {1.5, 2.5, 3.5};
    double dst[3] = {};
    // Here the destination runs backwards, so src[0] = 1.5 lands in dst[2].
    cdcopy_nnzint(c.zq, 3, src, 1, dst, -1);
    EXPECT_EQ(dst[0], 3.5);
    EXPECT_EQ(dst[2], 1.5);
  }
}

TEST(VectorPrimitives, FillsScalesAndNorms) {
  Ctx c;
  int y[6] = {9, 9, 9, 9, 9, 9};
  ciset(c.zq, 6, 0, y, 1);
  EXPECT_EQ(std::vector<int>(y, y + 6), std::vector<int>(6, 0));
  // Three elements at stride 2 write y[0], y[2] and y[4]; the zeros between them are left from the
  // fill above.
  ciset(c.zq, 3, 5, y, 2);
  EXPECT_EQ(std::vector<int>(y, y + 6), (std::vector<int>{5, 0, 5, 0, 5, 0}));
  double d[4];
  cdset(c.zq, 4, d, 1, -2.0);
  EXPECT_EQ(d[3], -2.0);
  cdset_nnzint(c.zq, 2, d, 2, 0.0);
  EXPECT_EQ(d[0], 0.0);
  EXPECT_EQ(d[1], -2.0);
  EXPECT_EQ(d[2], 0.0);
  ZValue z[2];
  ZValue v;
  v.d = 1.25;
  ckvalset(c.zq, 2, v, z, 1);
  EXPECT_EQ(z[1].d, 1.25);
  char s[3] = {'a', 'b', 'c'};
  ccharset(c.zq, 3, 'x', s, 1);
  EXPECT_EQ(s[2], 'x');
  // cdscal2: y = alpha x; a negative stride does nothing.
  const double x[] = {1, 2, 3, 4};
  double out[4] = {0, 0, 0, 0};
  // The one stride serves both arrays: out[0] = 3 * 1 and out[2] = 3 * 3, while out[1] is skipped.
  cdscal2(c.zq, 2, x, 2, out, 3.0);
  EXPECT_EQ(out[0], 3.0);
  EXPECT_EQ(out[2], 9.0);
  EXPECT_EQ(out[1], 0.0);
  cdscal2(c.zq, 2, x, -1, out, 5.0);
  EXPECT_EQ(out[0], 3.0);
  // Diagonal scaling and the infinity norm.
  const double diag[] = {2, -1, 0.5};
  double sv[3];
  cdscalvec(c.zq, 3, diag, x, sv);
  EXPECT_EQ(std::vector<double>(sv, sv + 3), (std::vector<double>{2, -2, 1.5}));
  const double m[] = {1, -7, 3, 7};
  EXPECT_EQ(cdnrminf(c.zq, 4, m, 1), 7.0);
  // Stride 2 reads 1 and 3 and steps over -7, so the norm is 3 rather than 7.
  EXPECT_EQ(cdnrminf(c.zq, 2, m, 2), 3.0);
  EXPECT_EQ(cdnrminf(c.zq, 0, m, 1), 0.0);
}

TEST(VectorPrimitives, OrderTests) {
  const int a[] = {1, 3, 2}, b[] = {2, 2, 5};
  EXPECT_EQ(indicesAreOrdered(3, a), 0);
  // Equal neighbours count as ordered, so the test is for non-decreasing, not strictly increasing,
  // indices.
  EXPECT_EQ(indicesAreOrdered(3, b), 1);
  EXPECT_EQ(indicesAreOrdered(1, a), 1);
  const int64_t c[] = {4, 4, 3};
  EXPECT_EQ(indicesAreOrdered64(3, c), 0);
  EXPECT_EQ(indicesAreOrdered64(2, c), 1);
}

TEST(VectorPrimitives, TimedOnlyUnderDebug) {
  Ctx c;
  double d[2];
  cdset(c.zq, 2, d, 1, 1.0);
  EXPECT_EQ(c.zq->kernel_prof.vector_calls, 0);
  c.zq->opt.debug = 1;
  cdset(c.zq, 2, d, 1, 1.0);
  int y[2];
  ciset(c.zq, 2, 0, y, 1);
  // The first cdset ran with debug off and left no count; only the later cdset and ciset add up to
  // 2.
  EXPECT_EQ(c.zq->kernel_prof.vector_calls, 2);
  EXPECT_EQ(c.zq->kernel_prof.calls[8], 0);  // not counted as BLAS calls
}

TEST(GrowableVectors, GrowByDoubling) {
  Ctx c;
  // Starting from capacity 0 covers the case where doubling alone would stay at 0: the first push
  // must give 1.
  IntVector* v = IntVectorConstruct(c.zq, 0, 0);
  std::vector<int64_t> caps;
  for (int i = 0; i < 3; ++i) {
    IntVectorPushBack(c.zq, v, 10 + i);
    caps.push_back(v->capacity);
  }
  EXPECT_EQ(caps, (std::vector<int64_t>{1, 2, 4}));
  EXPECT_EQ(v->count, 3);
  EXPECT_EQ(v->items[2], 12);
  IntVectorRealloc(c.zq, v, 1);  // never below the count
  EXPECT_EQ(v->capacity, 3);
  EXPECT_EQ(v->items[1], 11);
  IntVectorDestruct(v);

  DblVector* dv = DblVectorConstruct(c.zq, 3, 0.5);
  EXPECT_EQ(dv->count, 3);
  EXPECT_EQ(dv->items[2], 0.5);
  DblVectorPushBack(c.zq, dv, 1.5);
  // The constructor's capacity equals its count of 3, so the fourth item forces a doubling to 6.
  EXPECT_EQ(dv->capacity, 6);
  EXPECT_EQ(dv->items[3], 1.5);
  DblVectorDestruct(dv);

  NNZIntVector* nv = NNZIntVectorConstruct(c.zq, 2, 7);
  // 2^40 does not fit in 32 bits, so an item narrowed on the way in would fail the check.
  NNZIntVectorPushBack(c.zq, nv, int64_t(1) << 40);
  EXPECT_EQ(nv->items[2], int64_t(1) << 40);
  NNZIntVectorRealloc(c.zq, nv, 10);
  EXPECT_EQ(nv->capacity, 10);
  EXPECT_EQ(nv->items[0], 7);
  NNZIntVectorDestruct(nv);

  ZValue f;
  f.i = 3;
  ZValueVector* zv = ZValueVectorConstruct(c.zq, 1, f);
  ZValue g;
  g.d = 2.5;
  ZValueVectorPushBack(c.zq, zv, g);
  // Each item is read through the member it was written with, i for the first and d for the
  // second.
  EXPECT_EQ(zv->items[0].i, 3);
  EXPECT_EQ(zv->items[1].d, 2.5);
  ZValueVectorDestruct(zv);
  // Destroying a null vector must be harmless.
  IntVectorDestruct(nullptr);
}
