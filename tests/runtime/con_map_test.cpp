/*
 * Checks the map from presolved rows back to host constraints, in which a row without a constraint
 * holds -1. The fixture lends its vectors to a context and swaps in a fresh profile, then
 * getPreAppConIndex builds the map from them. The last test calls zqFillPreAppConIndex directly on
 * plain arrays, with a map preset to -1.
 */
#include "runtime/con_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/context.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

// Four host constraints on five presolved rows: constraint 0 is a range
// without a second row, 1 was removed, 2 is a range split into rows 1 and 4,
// 3 is one-sided (its range entry is ignored). Row 2 belongs to none.
struct ConMapTest : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(zq, nullptr);
    saved_profile = zq->profile;
    zq->profile = zqProfileCreate();
    zq->app_m = 4;
    zq->pre_m = 5;
    zq->app_to_pre_con = con_index.data();
    zq->app_to_pre_con2 = range_index.data();
    zq->con_bnd_types = bnd_type.data();
  }
  void TearDown() override {
    // The vectors own these arrays, so the context drops its pointers before it is freed.
    zq->app_to_pre_con = nullptr;
    zq->app_to_pre_con2 = nullptr;
    zq->con_bnd_types = nullptr;
    zqProfileFree(&zq->profile);
    zq->profile = saved_profile;
    zql_free_int(&map);
    ZQL_free(&zq);
  }

  ZQ_context_ptr zq = ZQL_new();
  ZqProfile* saved_profile = nullptr;
  std::vector<int> con_index = {0, -1, 1, 3};
  std::vector<int> range_index = {-1, -1, 4, 2};
  std::vector<int> bnd_type = {3, 4, 3, 1};
  int* map = nullptr;
};

TEST_F(ConMapTest, MapsRowsBackToHostConstraints) {
  getPreAppConIndex(zq, &map);
  EXPECT_EQ(std::vector<int>(map, map + 5), (std::vector<int>{0, 2, -1, 3, 2}));
}

TEST_F(ConMapTest, ReusesAndRefillsAnExistingMap) {
  // Two entries are too few for five rows, so the call must supply a larger map and leave no 77
  // behind.
  zql_malloc_int(zq, &map, 2);
  map[0] = map[1] = 77;
  // The new list has the same length, so the vector keeps its storage and the pointer set in SetUp
  // stays valid.
  con_index = {-1, -1, -1, -1};
  getPreAppConIndex(zq, &map);
  EXPECT_EQ(std::vector<int>(map, map + 5), (std::vector<int>{-1, -1, -1, -1, -1}));
}

TEST_F(ConMapTest, FillIsTimedOnlyInDebugMode) {
  zq->opt.debug = 0;
  getPreAppConIndex(zq, &map);
  EXPECT_EQ(zq->profile->wall_start[kZqWallBlas].tv_sec, 0);
  zq->opt.debug = 1;
  getPreAppConIndex(zq, &map);
  EXPECT_NE(zq->profile->wall_start[kZqWallBlas].tv_sec, 0);
}

TEST(ConMapFill, RowsOutsideThePresolvedRangeAreIgnored) {
  const int con_index[] = {0, 5, 1};
  const int range_index[] = {9, -1, 0};
  const int bnd_type[] = {3, 0, 3};
  std::vector<int> map(2, -1);
  zqFillPreAppConIndex(3, con_index, range_index, bnd_type, 2, map.data());
  // Constraint 0 takes row 0 first, then the range entry of constraint 2 names row 0 again and the
  // later write wins. Rows 5 and 9 lie beyond the two rows.
  EXPECT_EQ(map, (std::vector<int>{2, 2}));
  std::vector<int> plain(2, -1);
  zqFillPreAppConIndex(3, con_index, nullptr, nullptr, 2, plain.data());
  EXPECT_EQ(plain, (std::vector<int>{0, 2}));
}

}  // namespace
