// The hashed cut pool: sizing and growth of slots and buckets, lookups by
// key across a growth, the duplicate test, scopes, the ordering by activity,
// and a node's pool reached through the routine table.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "cuts/cut_pool.h"
#include "runtime/alloc.h"
#include "runtime/hash.h"

namespace {

struct PoolHolder {
  ZqCutPool* pool;
  explicit PoolHolder(ZQ_context* zq, int size, ZqBbNode* node = nullptr, int kind = 2)
      : pool(poolInit(zq, node, kind, size)) {}
  ~PoolHolder() {
    poolFree(pool);
    void* p = pool;
    zql_free(&p);
  }
};

// Adds the cut lb <= sum vals x_vars <= ub filed by its key; returns its index.
int addCut(ZqCutPool* pool, std::vector<int> vars, std::vector<double> vals, double lb, double ub,
           int scope = kZqCutLocal) {
  const uint64_t key = uint64_t(computeConstrHashKeyVal(int(vars.size()), vars.data(), vals.data()));
  int k = -1;
  EXPECT_EQ(poolAddCutOneHash(pool, &k, key), 0);
  poolSetCutScope(pool, k, scope);
  poolSetCutFamily(pool, k, kZqCutKnapsack);
  EXPECT_EQ(poolAddCutLinStructOne(pool, int(vars.size()), k, vars.data(), vals.data(), lb, ub), 0);
  return k;
}

bool inBucket(ZqCutPool* pool, int cut) {
  int len = 0;
  int* ids = poolGetBucketFromHash(pool, poolGetCutHashKV(pool, cut), &len);
  bool found = false;
  for (int i = 0; i < len; ++i) found = found || ids[i] == cut;
  zql_free_int(&ids);
  return found;
}

TEST(CutPool, SizingAndGrowthKeepEveryCutFindable) {
  TestModel m(60);
  struct Case {
    int size, slots, buckets;
  };
  for (const Case c : {Case{5, 50, 5}, Case{100, 1000, 100}, Case{1024, 1000, 100}, Case{0, 0, 0}}) {
    SCOPED_TRACE(c.size);
    PoolHolder h(m.zq, c.size);
    EXPECT_EQ(poolGetSizeCuts(h.pool), c.slots);
    EXPECT_EQ(h.pool->num_buckets, c.buckets);
    int len = -1;
    EXPECT_EQ(poolGetBucketFromHash(h.pool, 12345, &len), nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(poolTestHash(h.pool, 12345), 0);
  }
  // The first slot of an empty pool grows it by one step.
  {
    PoolHolder h(m.zq, 0);
    addCut(h.pool, {0, 1}, {1.0, 2.0}, -DBL_MAX, 3.0);
    EXPECT_EQ(poolGetSizeCuts(h.pool), 1000);
    EXPECT_EQ(h.pool->num_buckets, 100);
    EXPECT_TRUE(inBucket(h.pool, 0));
  }
  // The 1001st slot: 2000 slots, 200 buckets, every cut still found, with a
  // pattern of distinct rows whose keys spread over the buckets.
  for (int size : {100, 1024}) {
    SCOPED_TRACE(size);
    PoolHolder h(m.zq, size);
    for (int i = 0; i < 1001; ++i) {
      addCut(h.pool, {i % 60, (i / 60) % 60 == i % 60 ? (i + 1) % 60 : (i / 60) % 60},
             {1.0 + i % 7, 2.0 + i / 7}, -DBL_MAX, double(i));
    }
    EXPECT_EQ(poolGetSizeCuts(h.pool), 2000);
    EXPECT_EQ(h.pool->num_buckets, 200);
    EXPECT_EQ(poolGetNumCuts(h.pool), 1001);
    int alone = 0;
    for (int i = 0; i < 1001; ++i) {
      ASSERT_TRUE(inBucket(h.pool, i)) << "cut " << i;
      int len = 0;
      int* ids = poolGetBucketFromHash(h.pool, poolGetCutHashKV(h.pool, i), &len);
      alone += len == 1;
      zql_free_int(&ids);
    }
    // the coefficient area holds every cut in slot order
    EXPECT_EQ(poolGetNnz(h.pool), 2002);
    EXPECT_EQ(poolGetCutPtrs(h.pool)[1001], 2002);
    EXPECT_EQ(poolGetCutUb(h.pool, 1000), 1000.0);
    EXPECT_GT(alone, 0);  // some cut sits alone in its bucket
  }
}

TEST(CutPool, DuplicateTestAndBoundRule) {
  TestModel m(4);
  PoolHolder h(m.zq, 10);
  const int a[] = {0, 2, 3};
  const double av[] = {1.0, -2.0, 0.5};
  const int b[] = {3, 0, 2};  // the same entries, permuted
  const double bv[] = {0.5, 1.0, -2.0};
  const double inf = 1e20;
  EXPECT_EQ(poolCheckCutCollision(h.pool, m.zq, 4, 3, 3, a, 1.0, 1.0, -DBL_MAX, -DBL_MAX, inf, b, av, bv), 1);
  EXPECT_EQ(poolCheckCutCollision(h.pool, m.zq, 4, 3, 3, a, 1.0, 1.0 + 1e-12, -DBL_MAX, -DBL_MAX, inf, b, av, bv), 0);
  const double cv[] = {0.5, 1.0, -2.0 + 1e-12};
  EXPECT_EQ(poolCheckCutCollision(h.pool, m.zq, 4, 3, 3, a, 1.0, 1.0, -DBL_MAX, -DBL_MAX, inf, b, av, cv), 0);
  EXPECT_EQ(poolCheckCutCollision(h.pool, m.zq, 4, 3, 2, a, 1.0, 1.0, -DBL_MAX, -DBL_MAX, inf, b, av, bv), 0);
  EXPECT_EQ(poolCutBndEqual(-DBL_MAX, -1e21, inf), 1);
  EXPECT_EQ(poolCutBndEqual(-1e21, -5.0, inf), 0);
  EXPECT_EQ(poolCutBndEqual(-5.0, -5.0, inf), 1);
}

TEST(CutPool, ScopesCountAndUnknownScopePrints) {
  TestModel m(3);
  PoolHolder h(m.zq, 10);
  addCut(h.pool, {0}, {1.0}, -DBL_MAX, 1.0, kZqCutLocal);
  addCut(h.pool, {1}, {1.0}, -DBL_MAX, 1.0, kZqCutGlobal);
  testing::internal::CaptureStdout();
  poolSetCutScope(h.pool, 0, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: scope 3 of cut 0 is unknown.\n");
  EXPECT_EQ(poolGetNumLocalCuts(h.pool), 1);
  EXPECT_EQ(poolGetNumGlobalCuts(h.pool), 1);
  EXPECT_EQ(poolGetCutScope(h.pool, 0), 3);
  // null-safe accessors
  EXPECT_EQ(poolGetNumCuts(nullptr), 0);
  EXPECT_EQ(poolGetCutVars(nullptr), nullptr);
  int k = 0;
  EXPECT_EQ(poolAddCutOne(nullptr, &k), -1);
}

// Six cuts x_i <= ub_i at x = 1: cuts 2 and 5 violated, the others at
// increasing distances except cut 4, an all-zero row 0 <= 0.3.
void sortSixCuts(int threads) {
  TestModel m(6);
  m.zq->num_threads = threads;
  PoolHolder h(m.zq, 10);
  const double ub[] = {4.0, 1.5, 0.5, 3.0, 0.3, 0.2};
  for (int i = 0; i < 6; ++i) {
    if (i == 4) {
      addCut(h.pool, {4}, {0.0}, -DBL_MAX, ub[i]);
    } else {
      addCut(h.pool, {i}, {1.0}, -DBL_MAX, ub[i]);
    }
  }
  const std::vector<double> x(6, 1.0);
  poolSortCutsByActivity(h.pool, 6, x.data(), 1e20);
  const int* ids = poolGetCutIds(h.pool);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[1], 5);
  // then by distance: cut 4 (0.3 / 1e-6 is far), cut 1 (0.5), cut 3 (2), cut 0 (3)
  EXPECT_EQ(ids[2], 1);
  EXPECT_EQ(ids[3], 3);
  EXPECT_EQ(ids[4], 0);
  EXPECT_EQ(ids[5], 4);
  EXPECT_EQ(poolGetCutFeasi(h.pool, 2), -1);
  EXPECT_EQ(poolGetCutFeasi(h.pool, 0), 1);
  EXPECT_NEAR(poolGetCutActiv(h.pool, 4), 0.3 / 1e-6, 1e-3);
  EXPECT_DOUBLE_EQ(poolGetCutActiv(h.pool, 5), 0.8);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(h.pool->positions[ids[k]], k);
}

TEST(CutPool, SortByActivityPutsViolatedFirst) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    sortSixCuts(threads);
  }
  TestModel m(2);
  PoolHolder h(m.zq, 10);
  const double x[] = {0.0, 0.0};
  poolSortCutsByActivity(h.pool, 2, x, 1e20);  // empty: nothing changes
  EXPECT_EQ(poolGetNumCuts(h.pool), 0);
}

TEST(CutPool, AppendsCutsAsLinearRows) {
  TestModel m(4);
  PoolHolder h(m.zq, 10);
  addCut(h.pool, {1, 3}, {2.0, -1.0}, -DBL_MAX, 7.0);
  int types[3] = {0, 0, 0};
  double lo[3] = {0, 0, 0}, up[3] = {0, 0, 0};
  int rows[5] = {}, vars[5] = {};
  double vals[5] = {};
  poolAppendOneCut(h.pool, 0, 2, 2, 3, types, lo, up, rows, vars);
  poolAppendJacValues(h.pool, 0, 3, vals);
  EXPECT_EQ(types[2], 1);
  EXPECT_EQ(lo[2], -DBL_MAX);
  EXPECT_EQ(up[2], 7.0);
  EXPECT_EQ(rows[3], 2);
  EXPECT_EQ(rows[4], 2);
  EXPECT_EQ(vars[3], 1);
  EXPECT_EQ(vars[4], 3);
  EXPECT_EQ(vals[3], 2.0);
  EXPECT_EQ(vals[4], -1.0);
}

// A node's pool: the add operations reach the pool held in the node's slot.
ZqCutPool* g_node_pool = nullptr;
ZqCutPool* nodeGenPool(ZqBbNode*) { return g_node_pool; }

TEST(CutPool, NodePoolIsReachedThroughTheRoutineTable) {
  TestModel m(3);
  PoolHolder held(m.zq, 10);
  g_node_pool = held.pool;
  m.zq->routines.node_get_gen_cut_pool = nodeGenPool;
  auto* node = reinterpret_cast<ZqBbNode*>(&held);
  PoolHolder handle(m.zq, 10, node, 2);
  addCut(handle.pool, {0, 1}, {1.0, 1.0}, -DBL_MAX, 1.0);
  EXPECT_EQ(poolGetNumCuts(held.pool), 1);
  EXPECT_EQ(poolGetNumCuts(handle.pool), 0);
  g_node_pool = nullptr;
  int k = 0;
  EXPECT_EQ(poolAddCutOne(handle.pool, &k), -1);  // the node holds no pool
  m.zq->routines.node_get_gen_cut_pool = nullptr;
}

TEST(CutPool, DisplaysOnStandardOutput) {
  TestModel m(3);
  PoolHolder h(m.zq, 10);
  addCut(h.pool, {0, 2}, {1.0, 2.5}, -1.0, 3.0);
  testing::internal::CaptureStdout();
  poolDisplay(h.pool);
  const std::string out = testing::internal::GetCapturedStdout();
  const unsigned long key = poolGetCutHashKV(h.pool, 0);
  const std::string want = "<=======================>\n===> POOL CONTENT <===\n<=======================>\n"
                           "CUT 0, SCOPE 1, HASHKEY " + std::to_string(key) + ", hashTab id " +
                           std::to_string(key % 10) +
                           "\nLower bound -1.000000, upper bound 3.000000\nVariable indices :0 2\n"
                           "Coefficients :1.000000 2.500000\n--------------------\n"
                           "<=======================>\n";
  EXPECT_EQ(out, want);
}

}  // namespace
