// Gomory cuts after the LP solve of a node sub-problem: the generator on a
// solved node LP, the buffer of cuts, the refusals and the separator that
// moves buffered cuts into a node's pool.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "cuts/cut_pool.h"
#include "cuts/gomory.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

constexpr double kInf = 1e20;

// max 5x + 4y s.t. 6x + 4y <= 24, x + 2y <= 6, x, y in {0, ..., 10}, solved
// as the LP of a node: a node sub-context of a host with the model, its
// own variables continuous and the model's types saved, the Gomory and
// postsolve-skip flags set, the active-set algorithm.
struct NodeLp {
  TestModel host{2, 2};
  ZQ_context* node = nullptr;
  explicit NodeLp(bool scaled = false) {
    ZQ_context* h = host.zq;
    EXPECT_EQ(ZQ_set_obj_goal(h, 1), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(h, 0, 5.0), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(h, 1, 4.0), 0);
    const int vars[] = {0, 1};
    const double r0[] = {6, 4}, r1[] = {1, 2};
    EXPECT_EQ(ZQ_add_con_linear_struct_one(h, 2, 0, vars, r0), 0);
    EXPECT_EQ(ZQ_add_con_linear_struct_one(h, 2, 1, vars, r1), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(h, 0, 24.0), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(h, 1, 6.0), 0);
    for (int j = 0; j < 2; ++j) {
      EXPECT_EQ(ZQ_set_var_lobnd(h, j, 0.0), 0);
      EXPECT_EQ(ZQ_set_var_upbnd(h, j, 10.0), 0);
    }
    node = h->routines.new_subproblem(h, nullptr, nullptr, nullptr, kZqKindMipNode);
    EXPECT_NE(node, nullptr);
    EXPECT_EQ(h->routines.copy_problem(h, node, 0, 0), 0);
    zql_malloc_int(node, &node->mip.parent_var_types, 2);
    node->mip.parent_var_types[0] = node->mip.parent_var_types[1] = 1;
    node->mip.ggmi_request = 1;
    node->mip.skip_postsolve = 1;
    EXPECT_EQ(ZQ_set_int_param(node, ZQ_PARAM_ALGORITHM, 3), 0);
    EXPECT_EQ(ZQ_set_int_param(node, ZQ_PARAM_OUTLEV, 0), 0);
    if (scaled) {
      const double factors[] = {2.0, 1.0};
      EXPECT_EQ(ZQ_set_var_scalings_all(node, factors, nullptr), 0);
    }
  }
  ~NodeLp() { ZQ_free(&node); }
  const ZqCutBuffer& cuts() const { return node->mip.ggmi_cuts; }
};

TEST(GomorySimplex, NodeLpGivesTheCutOfYsRowAndTheSeparatorPoolsIt) {
  NodeLp lp;
  ASSERT_EQ(ZQ_solve(lp.node), 0);
  EXPECT_NEAR(lp.node->app_x[0], 3.0, 1e-9);
  EXPECT_NEAR(lp.node->app_x[1], 1.5, 1e-9);
  ASSERT_EQ(lp.node->mip.ggmi_result, 0);
  ASSERT_EQ(lp.cuts().count, 1);
  EXPECT_NEAR(lp.cuts().coefs[0], 0.75, 1e-9);
  EXPECT_NEAR(lp.cuts().coefs[1], 1.0, 1e-9);
  EXPECT_NEAR(lp.cuts().rhs[0], 3.5, 1e-9);

  ZQ_context* opts = lp.host.zq;
  opts->mip.sep_stats[kZqSepGomory] = ZqSepStats{};
  ZqCutPool* pool = poolInit(opts, nullptr, 2, 10);
  ZQ_cuts_callback_GGMI(opts, lp.node, pool);
  ASSERT_EQ(poolGetNumCuts(pool), 1);
  EXPECT_EQ(poolGetCutFamily(pool, 0), kZqCutGomory);
  EXPECT_EQ(poolGetCutScope(pool, 0), kZqCutGlobal);
  EXPECT_EQ(poolGetCutLb(pool, 0), -DBL_MAX);
  EXPECT_NEAR(poolGetCutUb(pool, 0), 3.5, 1e-9);
  const int* ptrs = poolGetCutPtrs(pool);
  ASSERT_EQ(ptrs[1] - ptrs[0], 2);
  EXPECT_EQ(poolGetCutVars(pool)[ptrs[0]], 0);
  EXPECT_NEAR(poolGetCutValues(pool)[ptrs[0]], 0.75, 1e-9);
  EXPECT_EQ(lp.node->mip.ggmi_result, 1);
  EXPECT_EQ(opts->mip.sep_stats[kZqSepGomory].calls, 1);
  EXPECT_EQ(opts->mip.sep_stats[kZqSepGomory].tree_cuts, 1);
  // The buffer stays; the lift-and-project separator reads its own buffer
  // (empty) and its own statistics.
  EXPECT_EQ(lp.cuts().count, 1);
  ZQ_cuts_callback_LiftProjectF(opts, lp.node, pool);
  EXPECT_EQ(poolGetNumCuts(pool), 1);
  EXPECT_EQ(lp.node->mip.liftproject_result, 1);
  EXPECT_EQ(opts->mip.sep_stats[kZqSepLiftProject].calls, 1);
  EXPECT_EQ(opts->mip.sep_stats[kZqSepLiftProject].tree_cuts, 0);
  poolFree(pool);
  zql_free(reinterpret_cast<void**>(&pool));
}

TEST(GomorySimplex, RefusalsLeaveTheBufferAlone) {
  {
    SCOPED_TRACE("variable scaling");
    NodeLp lp(true);
    ASSERT_EQ(ZQ_solve(lp.node), 0);
    EXPECT_EQ(lp.node->mip.ggmi_result, -1);
    EXPECT_EQ(lp.cuts().count, 0);
  }
  {
    SCOPED_TRACE("no Gomory flag");
    NodeLp lp;
    lp.node->mip.ggmi_request = 0;
    lp.node->mip.ggmi_result = 7;
    ASSERT_EQ(ZQ_solve(lp.node), 0);
    EXPECT_EQ(lp.node->mip.ggmi_result, 7);
  }
  // Not applicable: a problem class other than LP, an LP solver other than
  // Clp, no active-set LP.
  TestModel t(1, 0);
  t.zq->pclass.is_lp = 0;
  EXPECT_EQ(simplexPostprocess_GGMI(t.zq), 2);
  t.zq->pclass.is_lp = 1;
  EXPECT_EQ(simplexPostprocess_GGMI(t.zq), 2);
  t.zq->opt.act_lpsolver = 2;
  EXPECT_EQ(simplexPostprocess_GGMI(t.zq), 2);
}

// Three candidate rows of which the second gives no cut (a tiny
// coefficient on a variable without upper bound): the others fill slots 0
// and 1.
TEST(GomorySimplex, BufferKeepsAcceptedCutsWithoutGaps) {
  TestModel t(3, 0);
  const std::vector<double> lo = {0, 0, 0}, up = {kInf, kInf, kInf};
  const std::vector<int> types = {1, 1, 0};
  const std::vector<int64_t> starts = {0, 0, 0, 0};
  GgmiProblem p;
  p.n = 3;
  p.lo = lo.data();
  p.up = up.data();
  p.types = types.data();
  p.colStart = starts.data();
  ZqCutBuffer& buf = t.zq->mip.ggmi_cuts;
  buf.count = 5;
  cutBufferResize(t.zq, &buf, 3);
  EXPECT_EQ(buf.count, 0);
  ASSERT_GE(buf.capacity, 3);
  const double rows[3][3] = {{1.0, 0.0, 0.5}, {1.0, 0.0, 5e-9}, {0.0, 1.0, 0.25}};
  const double values[3] = {2.5, 1.5, 3.5};
  double work[3];
  int stored[3];
  for (int k = 0; k < 3; ++k) stored[k] = ggmiStoreCut(t.zq, p, rows[k], values[k], kGgmiSimplex, work, &buf);
  EXPECT_EQ(stored[0], 0);
  EXPECT_EQ(stored[1], 1);
  EXPECT_EQ(stored[2], 0);
  ASSERT_EQ(buf.count, 2);
  // Slot 0: x0 + 0.5 x2 = 2.5 gives -0.5 x0 - 0.5 x2 <= -1.5; slot 1:
  // x1 + 0.25 x2 = 3.5 gives -0.5 x1 - 0.25 x2 <= -2.
  const std::vector<double> want = {-0.5, 0.0, -0.5, 0.0, -0.5, -0.25};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(buf.coefs[k], want[size_t(k)], 1e-12) << k;
  EXPECT_NEAR(buf.rhs[0], -1.5, 1e-12);
  EXPECT_NEAR(buf.rhs[1], -2.0, 1e-12);
}

// The separator's acceptance at the node point: with 12 variables a cut of
// 5 nonzeros is dropped and one of 4 pooled; a violation of exactly
// max(1, |d|) * feastolabs is not enough.
TEST(GomorySimplex, SeparatorTestsEachCutAtTheNodePoint) {
  TestModel opts(1, 0), node(12, 0);
  ZQ_context* k = node.zq;
  ASSERT_EQ(k->app_n, 12);
  for (int j = 0; j < 12; ++j) k->app_x[j] = 1.0;
  k->opt.feastolabs = 0.25;
  ZqCutBuffer& buf = k->mip.ggmi_cuts;
  cutBufferResize(k, &buf, 3);
  double* q = cutBufferNextSlot(&buf);
  for (int j = 0; j < 5; ++j) q[j] = 1.0;
  cutBufferCommit(&buf, 4.0);  // 5 nonzeros, violated by 1
  q = cutBufferNextSlot(&buf);
  for (int j = 0; j < 4; ++j) q[j] = 1.0;
  cutBufferCommit(&buf, 3.0);  // 4 nonzeros, violated by 1
  q = cutBufferNextSlot(&buf);
  q[0] = 1.0;
  cutBufferCommit(&buf, 0.75);  // violated by 0.25 = max(1, 0.75) * 0.25
  ZqCutPool* pool = poolInit(opts.zq, nullptr, 2, 10);
  ZQ_cuts_callback_GGMI(opts.zq, k, pool);
  ASSERT_EQ(poolGetNumCuts(pool), 1);
  EXPECT_EQ(poolGetCutUb(pool, 0), 3.0);
  EXPECT_EQ(poolGetNnz(pool), 4);
  EXPECT_EQ(opts.zq->mip.sep_stats[kZqSepGomory].tree_cuts, 1);
  poolFree(pool);
  zql_free(reinterpret_cast<void**>(&pool));
}

}  // namespace
