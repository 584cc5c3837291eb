// Zero-half separation at a node from a row set that the builder made of a
// model and a pool: which rows take part (the model's rows in full, of the
// pool's cuts the last 2000), what enters the pool, and the validity of
// every node cut on random models with body constants by enumeration.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "cuts/cut_model.h"
#include "cuts/cut_pool.h"
#include "cuts/row_set.h"
#include "cuts/zerohalf.h"
#include "cuts/zerohalf_node.h"
#include "runtime/alloc.h"

namespace {

using cut_test::Con;
using cut_test::CutModel;
using cut_test::kBig;
using cut_test::Var;

struct Pool {
  ZqCutPool* pool;
  explicit Pool(ZQ_context* zq) : pool(poolInit(zq, nullptr, 2, 1000)) {}
  ~Pool() {
    poolFree(pool);
    void* p = pool;
    zql_free(&p);
  }
  void add(std::vector<int> vars, std::vector<double> vals, double ub) {
    int k = -1;
    ASSERT_EQ(poolAddCutOne(pool, &k), 0);
    poolSetCutScope(pool, k, kZqCutGlobal);
    poolSetCutFamily(pool, k, kZqCutKnapsack);
    ASSERT_EQ(poolAddCutLinStructOne(pool, int(vars.size()), k, vars.data(), vals.data(), -DBL_MAX, ub), 0);
  }
};

struct PoolCut {
  std::vector<std::pair<int, double>> terms;
  double ub;
  bool operator==(const PoolCut&) const = default;
};

// The cuts of the pool from slot `from` on, after checking what every
// zero-half cut must carry.
std::vector<PoolCut> cutsFrom(const ZqCutPool* pool, int from) {
  std::vector<PoolCut> out;
  const int* ptrs = poolGetCutPtrs(pool);
  for (int c = from; c < poolGetNumCuts(pool); ++c) {
    EXPECT_EQ(poolGetCutFamily(pool, c), kZqCutZeroHalf);
    EXPECT_EQ(poolGetCutScope(pool, c), kZqCutLocal);
    EXPECT_EQ(poolGetCutLb(pool, c), -DBL_MAX);
    PoolCut pc{{}, poolGetCutUb(pool, c)};
    for (int t = ptrs[c]; t < ptrs[c + 1]; ++t) pc.terms.push_back({pool->vars[t], pool->vals[t]});
    out.push_back(pc);
  }
  return out;
}

// Builds the row set of the model and the pool as a node pass does and runs
// the zero-half step on it; the new cuts land in the same pool.
struct Step {
  int added = -1;
  int modelRows = -1;
  std::vector<PoolCut> cuts;
};

Step runStep(CutModel& m, Pool& p, const std::vector<double>& x) {
  Step s;
  ZqSepRowSet rows;
  initConstraintsMatrixPointers(&rows);
  EXPECT_EQ(getConstraintsAndCuts(m.zq, m.zq, &rows, p.pool, x.data(), kZqRowsLinearAndCuts), 0);
  EXPECT_EQ(fixContinuousVariablesToBounds(m.zq, m.zq, &rows, x.data(), kZqRowsLinearAndCuts), 0);
  s.modelRows = rows.num_model_rows;
  const int before = poolGetNumCuts(p.pool);
  s.added = zeroHalfNodeStep(m.zq, m.zq, &rows, p.pool, x.data());
  freeConstraintsMatrixPointers(&rows);
  s.cuts = cutsFrom(p.pool, before);
  return s;
}

const PoolCut kTriangleCut{{{0, 1.0}, {1, 1.0}, {2, 1.0}}, 1.0};

// Binaries x0, x1, x2 at 1/2 and x3, x4 at 0; filler rows x3 + x4 <= 1 are
// satisfied with slack 1 and give nothing.
TEST(ZeroHalfNodeStep, PoolCutsBeyondTheModelRows) {
  struct Case {
    const char* name;
    int trianglePos;  // slot of the triangle's first cut in a pool of 5000
    int added;
  };
  const Case cases[] = {
      {"first pool cuts", 0, 0},
      {"just before the last 2000", 5000 - 2002, 0},
      {"the last 2000", 5000 - 2000, 1},
      {"the last three", 4997, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutModel m(std::vector<Var>(5, Var{2, 0, 1}), std::vector<Con>(100, Con{{{3, 1.0}, {4, 1.0}}, -kBig, 1}));
    Pool p(m.zq);
    for (int k = 0; k < 5000; ++k) {
      if (k == c.trianglePos) {
        p.add({0, 1}, {1.0, 1.0}, 1);
        p.add({1, 2}, {1.0, 1.0}, 1);
        p.add({0, 2}, {1.0, 1.0}, 1);
        k += 2;
      } else {
        p.add({3}, {1.0}, 1);
      }
    }
    const Step s = runStep(m, p, {0.5, 0.5, 0.5, 0.0, 0.0});
    EXPECT_EQ(s.modelRows, 100);
    EXPECT_EQ(s.added, c.added);
    EXPECT_EQ(s.cuts, c.added ? std::vector<PoolCut>{kTriangleCut} : std::vector<PoolCut>{});
    EXPECT_EQ(m.zq->mip.sep_stats[kZqSepZeroHalf].calls, 1);
    EXPECT_EQ(m.zq->mip.sep_stats[kZqSepZeroHalf].tree_cuts, c.added);
  }
}

// 100 equalities give 200 model rows. The three of the triangle sort last
// (their slack at the context's constraint values is largest), so they sit
// at positions 194 to 199, which a limit counted from the model's
// constraint count would drop beside 5000 pool cuts.
TEST(ZeroHalfNodeStep, EveryRowOfTwoSidedConstraintsTakesPart) {
  std::vector<Con> cons(97, Con{{{3, 1.0}, {4, -1.0}}, 0, 0});
  cons.push_back({{{0, 1.0}, {1, 1.0}}, 1, 1});
  cons.push_back({{{1, 1.0}, {2, 1.0}}, 1, 1});
  cons.push_back({{{0, 1.0}, {2, 1.0}}, 1, 1});
  CutModel m(std::vector<Var>(5, Var{2, 0, 1}), cons);
  for (int i = 0; i < 100; ++i) m.zq->con_values[i] = i < 97 ? 0.0 : 1.5;
  Pool p(m.zq);
  for (int k = 0; k < 5000; ++k) p.add({3}, {1.0}, 1);
  const std::vector<double> x = {0.5, 0.5, 0.5, 0.0, 0.0};
  const Step s = runStep(m, p, x);
  EXPECT_EQ(s.modelRows, 200);
  // x0 + x1 = x1 + x2 = x0 + x2 = 1 has no integer point: the cuts over
  // x0, x1, x2 cut off (1/2, 1/2, 1/2), and none comes from elsewhere.
  EXPECT_GE(s.added, 1);
  for (const PoolCut& c : s.cuts) {
    for (auto [j, a] : c.terms) EXPECT_LE(j, 2);
  }
  // Counting the model rows by the constraint count instead would leave
  // the triangle out.
  ZqSepRowSet rows;
  initConstraintsMatrixPointers(&rows);
  ASSERT_EQ(getConstraintsAndCuts(m.zq, m.zq, &rows, p.pool, x.data(), kZqRowsLinearAndCuts), 0);
  ZqRowBlock block;
  EXPECT_EQ(zeroHalfFromRowSet(m.zq, m.zq, &rows, m.zq->app_m, x.data(), &block), 0);
  freeConstraintsArrayPointers(&block);
  freeConstraintsMatrixPointers(&rows);
}

// A node context of the sequential search has continuous variables of its
// own and the model's types beside them: the step reads the model's types,
// so the triangle's rows take part. Without the model's types beside them,
// continuous variables exclude every row.
TEST(ZeroHalfNodeStep, NodeOfContinuousVariablesTakesTheModelsTypes) {
  struct Case {
    const char* name;
    bool parentTypes;
    std::vector<PoolCut> cuts;
  };
  const Case cases[] = {{"the model's types beside", true, {kTriangleCut}}, {"no types beside", false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutModel m(std::vector<Var>(3, Var{2, 0, 1}), {Con{{{0, 1.0}, {1, 1.0}}, -kBig, 1},
                                                   Con{{{1, 1.0}, {2, 1.0}}, -kBig, 1},
                                                   Con{{{0, 1.0}, {2, 1.0}}, -kBig, 1}});
    Pool p(m.zq);
    const std::vector<double> x = {0.5, 0.5, 0.5};
    ZqSepRowSet rows;
    initConstraintsMatrixPointers(&rows);
    ASSERT_EQ(getConstraintsAndCuts(m.zq, m.zq, &rows, p.pool, x.data(), kZqRowsLinearAndCuts), 0);
    ASSERT_EQ(fixContinuousVariablesToBounds(m.zq, m.zq, &rows, x.data(), kZqRowsLinearAndCuts), 0);
    // the node's own variables relaxed, as the sequential search makes them
    if (c.parentTypes) {
      zql_malloc_int(m.zq, &m.zq->mip.parent_var_types, 3);
      for (int j = 0; j < 3; ++j) m.zq->mip.parent_var_types[j] = m.zq->var_types[j];
    }
    for (int j = 0; j < 3; ++j) m.zq->var_types[j] = 0;
    const int added = zeroHalfNodeStep(m.zq, m.zq, &rows, p.pool, x.data());
    freeConstraintsMatrixPointers(&rows);
    EXPECT_EQ(added, int(c.cuts.size()));
    EXPECT_EQ(cutsFrom(p.pool, 0), c.cuts);
  }
}

// Random pure integer models (mixed signs, equalities, body constants of
// both signs) at random points of halves: every cut that the node step adds
// holds at every feasible integer point of the box.
TEST(ZeroHalfNodeStep, CutsAreValidOnRandomModels) {
  std::mt19937 gen(9090);
  int total = 0;
  for (int trial = 0; trial < 800; ++trial) {
    const int n = 2 + int(gen() % 4);
    std::vector<Var> vars;
    for (int j = 0; j < n; ++j) {
      const double lo = double(int(gen() % 4) - 2);
      vars.push_back(gen() % 3 == 0 ? Var{2, 0, 1} : Var{1, lo, lo + double(1 + gen() % 2)});
    }
    std::vector<double> x(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      const Var& v = vars[size_t(j)];
      x[size_t(j)] = v.lo + 0.5 * double(gen() % unsigned(2 * (v.up - v.lo) + 1));
    }
    std::vector<Con> cons;
    for (int i = 0; i < 4; ++i) {
      Con c{{}, -kBig, kBig, double(int(gen() % 7) - 3)};
      double act = c.constant;
      for (int j = 0; j < n; ++j) {
        const int a = int(gen() % 7) - 3;
        if (a != 0) c.terms.push_back({j, double(a)});
        act += a * x[size_t(j)];
      }
      if (c.terms.empty()) continue;
      const int kind = int(gen() % 3);
      const bool integral = act == std::round(act);
      if (kind == 0 || (kind == 2 && !integral)) c.up = std::ceil(act) + double(gen() % 2);
      if (kind == 1) c.lo = std::floor(act);
      if (kind == 2 && integral) c.lo = c.up = act;
      cons.push_back(c);
    }
    if (cons.empty()) continue;
    CutModel m(vars, cons);
    Pool p(m.zq);
    const Step s = runStep(m, p, x);
    total += int(s.cuts.size());
    std::vector<int> z(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) z[size_t(j)] = int(vars[size_t(j)].lo);
    while (true) {
      bool ok = true;
      for (const Con& c : cons) {
        double act = c.constant;
        for (auto [j, a] : c.terms) act += a * z[size_t(j)];
        ok = ok && act >= c.lo && act <= c.up;
      }
      for (const PoolCut& cut : s.cuts) {
        if (!ok) break;
        double act = 0.0;
        for (auto [j, a] : cut.terms) act += a * z[size_t(j)];
        EXPECT_LE(act, cut.ub + 1e-6 * std::max(1.0, std::abs(cut.ub))) << "trial " << trial;
      }
      int j = 0;
      while (j < n && z[size_t(j)] == int(vars[size_t(j)].up)) z[size_t(j)] = int(vars[size_t(j)].lo), ++j;
      if (j == n) break;
      ++z[size_t(j)];
    }
  }
  EXPECT_GT(total, 20);
}

}  // namespace
