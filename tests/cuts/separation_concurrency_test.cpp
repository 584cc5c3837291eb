// Node passes of the tree search run on several threads against one options
// context: each thread has its own node context and pools, and the
// statistics records they share add up exactly.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "cuts/cut_model.h"
#include "cuts/cut_pool.h"
#include "cuts/separation.h"
#include "runtime/alloc.h"

namespace {

using cut_test::Con;
using cut_test::CutModel;
using cut_test::kBig;
using cut_test::Var;

CutModel* knapsackModel() {
  return new CutModel(std::vector<Var>(4, Var{2, 0, 1}),
                      {{{{0, 3.0}, {1, 3.0}, {2, 3.0}, {3, 3.0}}, -kBig, 7}, {{{0, 1.0}, {3, 1.0}}, -kBig, 1}});
}

TEST(SeparationConcurrency, EightThreadsShareTheStatisticsRecords) {
  constexpr int kThreads = 8;
  constexpr int kPasses = 40;
  std::unique_ptr<CutModel> opts(knapsackModel());
  ZQ_context* zq = opts->zq;
  for (const char* name : {"mip_knapsack", "mip_zerohalf", "mip_clique", "mip_mir"}) {
    EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, 2), 0);
  }
  EXPECT_EQ(ZQ_set_int_param_by_name(zq, "mip_method", 4), 0);
  EXPECT_EQ(ZQ_set_int_param_by_name(zq, "mip_gomory", 0), 0);
  EXPECT_EQ(ZQ_set_int_param_by_name(zq, "mip_liftproject", 0), 0);
  initializeSeparationData(zq);
  std::vector<std::unique_ptr<CutModel>> nodes;
  for (int t = 0; t < kThreads; ++t) nodes.emplace_back(knapsackModel());

  std::vector<int> cuts(kThreads, 0), codes(kThreads, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      ZQ_context* node = nodes[size_t(t)]->zq;
      const double x[] = {1.0, 1.0, 1.0 / 3.0, 0.0};
      for (int pass = 0; pass < kPasses; ++pass) {
        ZqCutPool* pool = poolInit(node, nullptr, 2, 1024);
        codes[size_t(t)] += minlpCallCutSeparation(zq, node, pass % 2, pool, x, nullptr, nullptr, 1);
        cuts[size_t(t)] += poolGetNumCuts(pool);
        poolFree(pool);
        void* p = pool;
        zql_free(&p);
      }
    });
  }
  for (std::thread& w : workers) w.join();

  const ZqSepStats* s = zq->mip.sep_stats;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(codes[size_t(t)], 0) << t;
    // per pass the cover of the first row and one zero-half cut
    EXPECT_EQ(cuts[size_t(t)], 2 * kPasses) << t;
  }
  EXPECT_EQ(s[kZqSepKnapsack].tree_cuts, kThreads * kPasses);
  EXPECT_EQ(s[kZqSepZeroHalf].tree_cuts, kThreads * kPasses);
  for (int k : {kZqSepZeroHalf, kZqSepClique, kZqSepMir}) {
    EXPECT_EQ(s[k].calls, kThreads * kPasses) << k;
    EXPECT_EQ(s[k].skipped, 0) << k;
    // a separator that found cuts comes back at the interval its cuts give
    EXPECT_EQ(s[k].interval, k == kZqSepZeroHalf ? 1 : 32) << k;
  }
  EXPECT_EQ(s[kZqSepKnapsack].calls, 0);
  for (int k = 0; k < kZqNumSepStats; ++k) EXPECT_EQ(s[k].root_cuts, 0) << k;
}

}  // namespace
