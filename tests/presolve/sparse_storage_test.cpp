// The presolve's row store, its row updates and room, and row activities.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "presolve/activities.h"
#include "presolve/presolve.h"
#include "presolve/sparse_storage.h"
#include "presolve/op_stack.h"
#include "presolve_model_fixture.h"

using presolve_test::PresolveModel;

namespace {

// Row r as (column, value) pairs.
std::vector<std::pair<int, double>> rowOf(const SparseStorage* s, int r) {
  std::vector<std::pair<int, double>> out;
  for (int64_t p = s->rows[r].start; p < s->rows[r].end; ++p) out.emplace_back(s->cols[p], s->values[p]);
  return out;
}

}  // namespace

// 2 x 3 matrix [[1 0 2], [0 3 0]]: room, transpose, in-place updates that
// add, cancel and drop entries, and rebuilding with requested room.
TEST(SparseStorage, UpdatesKeepRowsSortedAndInsideTheirRoom) {
  PresolveModel model(1);
  ZQ_context* zq = model.zq;
  const double vals[] = {1.0, 2.0, 3.0};
  const int cols[] = {0, 2, 1};
  const int rows[] = {0, 0, 1};
  ASSERT_EQ(model.guarded([&] {
    SparseStorage* s = SparseStorageConstruct(zq, 2, 3, 3, vals, cols, 2.0, rows, 4);
    EXPECT_EQ(s->capacity, 3 * 2 + 2 * 4);
    EXPECT_EQ(getBufferSize(s, 0), 4 + 2 * 2 - 2);  // a span of spare + len * growth
    EXPECT_EQ(checkSparseStorageConsistency(s), 1);

    SparseStorage* t = TransposeConstruct(zq, s);
    EXPECT_EQ(rowOf(t, 2), (std::vector<std::pair<int, double>>{{0, 2.0}}));
    EXPECT_EQ(rowOf(t, 1), (std::vector<std::pair<int, double>>{{1, 3.0}}));

    EXPECT_EQ(updateCoeffInRow(zq, s, 0, 1, 5.0, 1e-12), 3);  // inserted between 0 and 2
    EXPECT_EQ(rowOf(s, 0), (std::vector<std::pair<int, double>>{{0, 1.0}, {1, 5.0}, {2, 2.0}}));
    EXPECT_EQ(updateCoeffInRow(zq, s, 0, 2, -2.0, 1e-12), 2);  // exactly cancelled
    EXPECT_EQ(updateCoeffInRow(zq, s, 0, 0, -1.0 + 1e-14, 1e-12), 1);  // below the zero tolerance
    EXPECT_EQ(s->nnz, 2);
    EXPECT_EQ(replace2ColsInRow(zq, s, 0, 1, 2, 4.0, 1e-12), 1);  // column 1 leaves, column 2 gets 4
    EXPECT_EQ(rowOf(s, 0), (std::vector<std::pair<int, double>>{{2, 4.0}}));

    // Pivot row x0 + 2 x1 (pivot x1) eliminates x1 from row 1 (3 x1).
    const int pc[] = {0, 1};
    const double pv[] = {1.0, 2.0};
    EXPECT_EQ(pivotRowInOtherRow(zq, s, 1, 1, 2, pc, 3.0, 1e-12, pv), 1);
    EXPECT_EQ(rowOf(s, 1), (std::vector<std::pair<int, double>>{{0, -1.5}}));

    removeRow(s, 0);
    EXPECT_EQ(getBufferSize(s, 0), 0);
    EXPECT_EQ(getRowSize(s, 0), 0);

    const int extra[] = {0, 10};
    resetBuffers(zq, s, extra);
    EXPECT_EQ(getBufferSize(s, 1), 10);  // max(4 + 1 * 2, 10)
    EXPECT_EQ(rowOf(s, 1), (std::vector<std::pair<int, double>>{{0, -1.5}}));
    EXPECT_EQ(checkSparseStorageConsistency(s), 1);
    SparseStorageDestruct(&s);
    SparseStorageDestruct(&t);
    EXPECT_EQ(s, nullptr);
  }), 0);
}

TEST(SparseStorage, EmptyStoreAndMissingRoomRequests) {
  PresolveModel model(2, 1);
  ZQ_context* zq = model.zq;
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 0, 1.0), 0);
  ASSERT_EQ(ZQ_update(zq), 0);
  ASSERT_EQ(model.guarded([&] {
    SparseStorage* s = SparseStorageConstruct(zq, 3, 2, 0, nullptr, nullptr, 2.0, nullptr, 4);
    EXPECT_EQ(s->capacity, 12);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(getRowSize(s, r), 0);
    SparseStorageDestruct(&s);

    ZqPresolve* rec = PresolveConstruct(zq);
    EXPECT_EQ(checkMissingBuffers(zq, rec), 1);  // nothing requested
    zq->opt.presolve_dbg = 2;
    setMissingRowBuffer(zq, rec, 0, 20);
    setMissingColBuffer(zq, rec, 1, 7);
    model.take();
    EXPECT_EQ(checkMissingBuffers(zq, rec), 0);
    EXPECT_EQ(getBufferSize(rec->rowStore, 0), 20);
    EXPECT_EQ(getBufferSize(rec->colStore, 1), 7);
    EXPECT_EQ(rec->missingRowBuffer, nullptr);
    const std::string text = model.take();
    EXPECT_NE(text.find("Resetting CW-jacobian buffers: "), std::string::npos);
    EXPECT_NE(text.find("Resetting RW-jacobian buffers: 6 -> 21\n"), std::string::npos);
  }), 0);
}

// Activity bounds of linear rows over the variables' bounds.
TEST(RowActivities, InfiniteContributionsAndSkippedVariable) {
  PresolveModel model(3, 4);
  ZQ_context* zq = model.zq;
  model.bounds(0, 0.0, 1.0);
  model.bounds(1, -presolve_test::kInf, 2.0);
  model.bounds(2, -presolve_test::kInf, 5.0);
  // c0: x0 + x1 + x2 (two variables unbounded below); c1: x0 - x1 (one);
  // c2: constant 5, no entries; c3: x0 * x1 (quadratic).
  for (int j = 0; j < 3; ++j) ZQ_add_con_linear_term(zq, 0, j, 1.0);
  ZQ_add_con_linear_term(zq, 1, 0, 1.0);
  ZQ_add_con_linear_term(zq, 1, 1, -1.0);
  ZQ_add_con_constant(zq, 2, 5.0);
  ZQ_add_con_quadratic_term(zq, 3, 0, 1, 1.0);
  ASSERT_EQ(model.analyze(), 1);
  ASSERT_EQ(model.guarded([&] {
    PresolveDestruct(zq, &zq->presolve);
    ZqPresolve* rec = PresolveConstruct(zq);
    presolveComputeAllActivities(zq, rec);
    const ZqRowActivity* a = rec->activities;
    EXPECT_EQ(a[0].minAct, -DBL_MAX);
    EXPECT_EQ(a[0].minInfVar, -1);
    EXPECT_EQ(a[0].maxAct, 8.0);
    EXPECT_EQ(a[1].minAct, -2.0);   // 0 - 2
    EXPECT_EQ(a[1].maxAct, DBL_MAX);
    EXPECT_EQ(a[1].maxInfVar, 1);
    EXPECT_EQ(a[2].minAct, 5.0);
    EXPECT_EQ(a[2].maxAct, 5.0);
    EXPECT_EQ(a[3].minAct, -DBL_MAX);
    EXPECT_EQ(a[3].maxAct, DBL_MAX);
    std::vector<int> used(3, 9);
    int inf = 0;
    EXPECT_EQ(presolveComputeMaxActivity(zq, 1, 1, zq->app_xLoTight, zq->app_xUpTight, rec->rowStore, used.data(),
                                         &inf), 1.0);
    EXPECT_EQ(used[0], 2);  // x0's upper bound
  }), 0);
}
