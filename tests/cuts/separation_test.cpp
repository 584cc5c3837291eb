// The separation dispatcher: addCuts, the call intervals of the separators
// and the early exits of the node pass, the statistics records, and the
// messages and keep-pools flag of the root derivation.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/failure.h"
#include "cuts/cut_model.h"
#include "cuts/cut_pool.h"
#include "cuts/miplc.h"
#include "cuts/row_set.h"
#include "cuts/separation.h"
#include "runtime/alloc.h"

namespace {

using cut_test::Con;
using cut_test::CutModel;
using cut_test::kBig;
using cut_test::Var;

// Runs cut separation on tiny models whose cuts can be worked out by hand and checks return codes,
// pool contents, statistics and printed messages. A test sets the cut options, usually resets the
// statistics records with initializeSeparationData, and then calls a node pass or a root
// derivation at a fixed point. Node passes put their cuts in a pool and return 0 when they reach
// the end or -1 when they stop early. The records live in the context and carry over from pass to
// pass, which is what makes the call intervals observable.
void setInt(ZQ_context* zq, const char* name, int v) { EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, v), 0) << name; }

// Every cut option at `v`, with the given method.
void cutOptions(ZQ_context* zq, int method, int knapsack, int zerohalf, int clique, int mir, int gomory = 0,
                int lift = 0) {
  setInt(zq, "mip_method", method);
  setInt(zq, "mip_knapsack", knapsack);
  setInt(zq, "mip_zerohalf", zerohalf);
  setInt(zq, "mip_clique", clique);
  setInt(zq, "mip_mir", mir);
  // These two default to 0, so a test that does not name them switches them off instead of keeping
  // the context's setting.
  setInt(zq, "mip_gomory", gomory);
  setInt(zq, "mip_liftproject", lift);
}

struct Pool {
  ZqCutPool* p;
  explicit Pool(ZQ_context* zq) : p(poolInit(zq, nullptr, 2, 10)) {}
  ~Pool() {
    // poolFree does not release the pool object itself, which goes to zql_free afterwards. That
    // call takes the address of a void pointer, hence the copy.
    poolFree(p);
    void* q = p;
    zql_free(&q);
  }
};

// One row sum a_k x_k <= rhs as a row block.
struct Block {
  ZqRowBlock b;
  Block(ZQ_context* zq, const std::vector<int>& vars, const std::vector<double>& vals, double rhs) {
    // The pointers are initialized before the allocation fills them, and the destructor releases
    // the arrays again.
    initConstraintsArrayPointers(&b);
    allocConstraintsArrayPointers(zq, &b, 1, int(vars.size()), zq->app_n);
    for (size_t k = 0; k < vars.size(); ++k) {
      b.vars[k] = vars[k];
      b.vals[k] = vals[k];
    }
    b.lens[0] = int(vars.size());
    b.starts[0] = 0;
    b.rhs[0] = rhs;
    // Type L marks the row as less-or-equal, so addCuts stores it with rhs as upper bound and
    // -DBL_MAX as lower bound.
    b.types[0] = 'L';
  }
  ~Block() { freeConstraintsArrayPointers(&b); }
};

// Allocation attempts made by one call (the row set is built through the
// allocators: a pass that allocates nothing built none).
template <class F>
int64_t allocations(F&& f) {
  // The failure countdown starts so high that it is not reached, and the amount it has dropped
  // after the call is the number of attempts. It must be read before zqAllocFailAt(0) resets it.
  constexpr int64_t kMany = int64_t(1) << 40;
  zqAllocFailAt(kMany);
  f();
  const int64_t used = kMany - zqAllocSeamLeft();
  zqAllocFailAt(0);
  return used;
}

TEST(SepAddCuts, OnlyRowsViolatedByMoreThanATolerance) {
  CutModel m({{1, 0, 10}, {1, 0, 10}}, {});
  struct Case {
    double x0;
    int family;
    int added;
    int record;  // the statistics record that counts it, -1 none
  };
  // The row is x0 <= 5. A violation of 0.0005 is ignored and one of 0.002 gives a cut. Family 9
  // has no statistics record, yet its cut still enters the pool.
  const Case cases[] = {{5.0005, kZqCutKnapsack, 0, -1}, {5.002, kZqCutKnapsack, 1, kZqSepKnapsack},
                        {5.002, kZqCutZeroHalf, 1, kZqSepZeroHalf}, {5.002, kZqCutGomory, 1, kZqSepGomory},
                        {5.002, kZqCutClique, 1, kZqSepClique},     {5.002, kZqCutLiftProject, 1, kZqSepLiftProject},
                        {5.002, 9, 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x0 " << c.x0 << " family " << c.family);
    // Without this reset the counts of the previous case would show up in the checks below.
    initializeSeparationData(m.zq);
    Pool pool(m.zq);
    Block row(m.zq, {0}, {1.0}, 5.0);
    const double x[] = {c.x0, 0.0};
    EXPECT_EQ(addCuts(m.zq, m.zq, pool.p, c.family, &row.b, x), c.added);
    ASSERT_EQ(poolGetNumCuts(pool.p), c.added);
    for (int k = 0; k < kZqNumSepStats; ++k) {
      EXPECT_EQ(m.zq->mip.sep_stats[k].tree_cuts, k == c.record ? 1 : 0) << k;
    }
    // With nothing added there is no cut 0 to look at.
    if (c.added == 0) continue;
    EXPECT_EQ(poolGetCutLb(pool.p, 0), -DBL_MAX);
    EXPECT_EQ(poolGetCutUb(pool.p, 0), 5.0);
    EXPECT_EQ(poolGetCutScope(pool.p, 0), kZqCutLocal);
    EXPECT_EQ(poolGetCutFamily(pool.p, 0), c.family);
    EXPECT_EQ(poolGetNumLocalCuts(pool.p), 1);
  }
}

TEST(SepSkipFactor, IntervalFromCutDistanceAndFractionalVariables) {
  {
    SCOPED_TRACE("empty pool");
    CutModel m(std::vector<Var>(10, Var{1, 0, 5}), {});
    Pool pool(m.zq);
    const std::vector<double> x(10, 0.5);
    // An empty pool has no average distance; -1 reports that, and the skip factor then takes the
    // value 32.
    EXPECT_EQ(averageEuclidianDistancePointFromCuts(pool.p, x.data()), -1.0);
    EXPECT_EQ(computeSkipFactor(m.zq, pool.p, x.data()), 32);
  }
  {
    SCOPED_TRACE("N = 10, F = 3, d = 0.1");
    CutModel m(std::vector<Var>(10, Var{1, 0, 5}), {});
    Pool pool(m.zq);
    Block cut(m.zq, {0}, {10.0}, 1.0);  // 10 x0 <= 1 at x0 = 0: distance 0.1
    std::vector<double> x(10, 0.0);
    x[3] = x[5] = x[7] = 0.5;
    // The cut is added at the all-ones point, where 10 > 1 violates it. At x, where x0 = 0, it
    // holds and addCuts would reject it.
    ASSERT_EQ(addCuts(m.zq, m.zq, pool.p, kZqCutKnapsack, &cut.b, std::vector<double>(10, 1.0).data()), 1);
    EXPECT_DOUBLE_EQ(averageEuclidianDistancePointFromCuts(pool.p, x.data()), 0.1);
    // Three fractional variables give 3 / 1.5 = 2. The divisor depends on N and d, which the next
    // check leaves as they are.
    EXPECT_EQ(computeSkipFactor(m.zq, pool.p, x.data()), 2);
    x.assign(10, 0.5);  // nine fractional: 9 / 1.5 = 6
    // Resetting x0 keeps the distance at 0.1; at 0.5 it would be |5 - 1| / 10 = 0.4 and the
    // divisor would change too.
    x[0] = 0.0;
    EXPECT_EQ(computeSkipFactor(m.zq, pool.p, x.data()), 6);
  }
  {
    SCOPED_TRACE("one integer variable");
    CutModel m({{1, 0, 5}}, {});
    Pool pool(m.zq);
    Block cut(m.zq, {0}, {10.0}, 1.0);
    const double far[] = {1.0};
    ASSERT_EQ(addCuts(m.zq, m.zq, pool.p, kZqCutKnapsack, &cut.b, far), 1);
    const double integral[] = {0.0};  // F = 0, log10(1) = 0: 0 / 0
    // The undefined quotient 0 / 0 ends as 0, while the division by zero below ends as 32, so
    // neither reaches the integer result unhandled.
    EXPECT_EQ(computeSkipFactor(m.zq, pool.p, integral), 0);
    const double fractional[] = {0.05};  // F = 1: 1 / 0
    EXPECT_EQ(computeSkipFactor(m.zq, pool.p, fractional), 32);
  }
  {
    SCOPED_TRACE("no integer variable");
    CutModel m({{0, 0, 5}}, {});
    Pool pool(m.zq);
    Block cut(m.zq, {0}, {10.0}, 1.0);
    const double far[] = {1.0};
    ASSERT_EQ(addCuts(m.zq, m.zq, pool.p, kZqCutKnapsack, &cut.b, far), 1);
    const double x[] = {0.0};
    // The one variable is continuous, so N = 0 and there is no usable logarithm; the result is
    // again 32.
    EXPECT_EQ(computeSkipFactor(m.zq, pool.p, x), 32);
  }
}

// Three binaries in two linear rows that no separator turns into a cut.
CutModel* quietModel() {
  // The caller owns the model; the tests wrap it in a unique_ptr.
  return new CutModel(std::vector<Var>(3, Var{2, 0, 1}),
                      {{{{0, 1.0}, {1, 1.0}}, -kBig, 1}, {{{1, 1.0}, {2, 1.0}}, -kBig, 1}});
}

TEST(SepNodePass, CallIntervalsOfTheSequentialSearch) {
  std::unique_ptr<CutModel> m(quietModel());
  ZQ_context* zq = m->zq;
  cutOptions(zq, 4, 0, 2, 2, 2);
  initializeSeparationData(zq);
  // The records are an array inside the context, so this pointer stays good across the later calls
  // of initializeSeparationData.
  const ZqSepStats* st = zq->mip.sep_stats;
  const double x[] = {0.5, 0.5, 0.5};
  Pool pool(zq);
  // A fresh record lets the separators run at once. They find nothing, the pool stays empty, and
  // the interval becomes 32.
  EXPECT_EQ(minlpCallCutSeparation(zq, zq, 0, pool.p, x, nullptr, nullptr, 0), 0);
  for (int k : {kZqSepZeroHalf, kZqSepClique, kZqSepMir}) {
    EXPECT_EQ(st[k].calls, 1) << k;
    EXPECT_EQ(st[k].interval, 32) << k;
  }
  for (int pass = 0; pass < 32; ++pass) {
    int r = 0;
    // A skipped pass returns -1 before the row set is built, which shows as zero allocations.
    EXPECT_EQ(allocations([&] { r = minlpCallCutSeparation(zq, zq, 0, pool.p, x, nullptr, nullptr, 0); }), 0);
    EXPECT_EQ(r, -1) << pass;
  }
  for (int k : {kZqSepZeroHalf, kZqSepClique, kZqSepMir}) {
    EXPECT_EQ(st[k].calls, 1) << k;
    EXPECT_EQ(st[k].skipped, 32) << k;
  }
  // The skip count has reached the interval of 32, so pass 34 runs the separators again and sets
  // the count back to 0.
  EXPECT_EQ(minlpCallCutSeparation(zq, zq, 0, pool.p, x, nullptr, nullptr, 0), 0);
  for (int k : {kZqSepZeroHalf, kZqSepClique, kZqSepMir}) {
    EXPECT_EQ(st[k].calls, 2) << k;
    EXPECT_EQ(st[k].skipped, 0) << k;
  }
  EXPECT_EQ(poolGetNumCuts(pool.p), 0);

  // the tree search applies no interval
  initializeSeparationData(zq);
  for (int pass = 0; pass < 5; ++pass) {
    // The last argument is 1 for the tree search: five passes make five calls although no cut is
    // found.
    EXPECT_EQ(minlpCallCutSeparation(zq, zq, 0, pool.p, x, nullptr, nullptr, 1), 0);
  }
  for (int k : {kZqSepZeroHalf, kZqSepClique, kZqSepMir}) EXPECT_EQ(st[k].calls, 5) << k;
  // outside the sequential search only the zero-half separator runs
  cutOptions(zq, 1, 0, 2, 2, 2);
  initializeSeparationData(zq);
  for (int pass = 0; pass < 5; ++pass) {
    EXPECT_EQ(minlpCallCutSeparation(zq, zq, 0, pool.p, x, nullptr, nullptr, 1), 0);
  }
  EXPECT_EQ(st[kZqSepZeroHalf].calls, 5);
  EXPECT_EQ(st[kZqSepClique].calls, 0);
  EXPECT_EQ(st[kZqSepMir].calls, 0);
}

TEST(SepNodePass, NothingToRunEndsBeforeTheRowSet) {
  std::unique_ptr<CutModel> m(quietModel());
  ZQ_context* zq = m->zq;
  const double x[] = {0.5, 0.5, 0.5};
  Pool pool(zq);
  // Option value 0 turns a separator off and 1 limits it to the root, so neither gives a node pass
  // anything to do.
  for (int v : {0, 1}) {
    SCOPED_TRACE(v);
    cutOptions(zq, 4, v, v, v, v, 0, 0);
    initializeSeparationData(zq);
    int r = 0;
    EXPECT_EQ(allocations([&] { r = minlpCallCutSeparation(zq, zq, 1, pool.p, x, nullptr, nullptr, 0); }), 0);
    EXPECT_EQ(r, -1);
  }
  // Gomory cuts on offer (a fresh status) make the pass build the row set
  cutOptions(zq, 4, 0, 0, 0, 0, 1, 0);
  int r = 0;
  EXPECT_GT(allocations([&] { r = minlpCallCutSeparation(zq, zq, 1, pool.p, x, nullptr, nullptr, 0); }), 0);
  EXPECT_EQ(r, 0);
  // A nonzero status withdraws the Gomory cuts, and with the other options at 0 the pass ends
  // early again.
  zq->mip.ggmi_result = 1;  // taken already
  EXPECT_EQ(minlpCallCutSeparation(zq, zq, 1, pool.p, x, nullptr, nullptr, 0), -1);
}

TEST(SepNodePass, TimeLimitStopsThePassAfterTheKnapsackStep) {
  CutModel m(std::vector<Var>(4, Var{2, 0, 1}), {{{{0, 3.0}, {1, 3.0}, {2, 3.0}, {3, 3.0}}, -kBig, 7}});
  ZQ_context* zq = m.zq;
  cutOptions(zq, 4, 2, 2, 2, 2);
  initializeSeparationData(zq);
  // The point fills the row exactly, 3 + 3 + 1 = 7. Any three items weigh 9 > 7, so x1 + x2 + x3
  // <= 2 is a cover cut, violated here by 1/3.
  const double x[] = {1.0, 1.0, 1.0 / 3.0, 0.0};
  for (double limit : {1e8, 0.0}) {
    SCOPED_TRACE(limit);
    initializeSeparationData(zq);
    zq->opt.mip_maxtimecpu = limit;
    Pool pool(zq);
    // A result of -1 does not mean an empty pool: the knapsack step runs before the time check, so
    // its cut is there even with a limit of 0.
    EXPECT_EQ(minlpCallCutSeparation(zq, zq, 0, pool.p, x, nullptr, nullptr, 1), limit > 0 ? 0 : -1);
    // the knapsack cover comes first; with time left the zero-half step adds one
    EXPECT_EQ(poolGetNumCuts(pool.p), limit > 0 ? 2 : 1);
    for (int k : {kZqSepZeroHalf, kZqSepClique, kZqSepMir}) {
      EXPECT_EQ(zq->mip.sep_stats[k].calls, limit > 0 ? 1 : 0) << k;
    }
  }
}

TEST(SepNodePass, FixedSkipFactorKeepsItsInterval) {
  std::unique_ptr<CutModel> m(quietModel());
  ZQ_context* zq = m->zq;
  cutOptions(zq, 4, 0, 2, 2, 2);
  // The parameter is set before initializeSeparationData, which copies it into the interval of
  // each record.
  EXPECT_EQ(ZQ_set_int_param(zq, 4004, 5), 0);
  initializeSeparationData(zq);
  for (const ZqSepStats& s : zq->mip.sep_stats) EXPECT_EQ(s.interval, 5);
  const double x[] = {0.5, 0.5, 0.5};
  Pool pool(zq);
  std::vector<int> ran;
  for (int pass = 0; pass < 12; ++pass) {
    // A result of 0 marks a pass in which the separators ran.
    if (minlpCallCutSeparation(zq, zq, 0, pool.p, x, nullptr, nullptr, 0) == 0) ran.push_back(pass);
  }
  // With the interval in place from the start, passes 0 to 4 are skipped and pass 5 runs; 6 to 10
  // are skipped and 11 runs.
  EXPECT_EQ(ran, (std::vector<int>{5, 11}));
  for (int k : {kZqSepZeroHalf, kZqSepClique, kZqSepMir}) {
    EXPECT_EQ(zq->mip.sep_stats[k].calls, 2) << k;
    // Neither run found a cut, which would give an interval of 32 if the factor were not fixed.
    EXPECT_EQ(zq->mip.sep_stats[k].interval, 5) << k;
  }
}

TEST(SepNodePass, EmptyRowSetSetsTheIntervalWithoutACall) {
  CutModel m(std::vector<Var>(2, Var{2, 0, 1}), {{{{0, 1.0}, {1, 1.0}}, -kBig, 1}});
  ZQ_context* zq = m.zq;
  cutOptions(zq, 4, 0, 2, 2, 2);
  initializeSeparationData(zq);
  zq->con_types[0] = 2;  // no linear row: the row set is empty
  const double x[] = {0.5, 0.5};
  Pool pool(zq);
  // Having no rows is not an early exit: the pass returns 0 and sets the intervals, but no
  // separator is called or counted.
  EXPECT_EQ(minlpCallCutSeparation(zq, zq, 1, pool.p, x, nullptr, nullptr, 0), 0);
  for (int k : {kZqSepZeroHalf, kZqSepClique, kZqSepMir}) {
    EXPECT_EQ(zq->mip.sep_stats[k].calls, 0) << k;
    EXPECT_EQ(zq->mip.sep_stats[k].interval, 32) << k;
  }
  // The row type is put back before the model is destroyed.
  zq->con_types[0] = 1;
}

// ---- Root derivation ------------------------------------------------------------

struct Root {
  std::string out;
  // Goes in with the caller's value and comes out as the derivation left it, so a test can see
  // whether the flag was raised or kept.
  int keep = 0;
  MipLc* lc;
  Root(CutModel& m, int keepBefore = 0) : keep(keepBefore) {
    lc = MIPLCconstruct(m.zq->app_n, m.zq->app_m, m.zq);
    // Drops output captured earlier, so that out holds just the messages of this derivation.
    m.take();
    EXPECT_EQ(minlpCallRootCutSeparation(m.zq->app_n, m.zq->app_m, m.zq, m.zq->jac, lc, 0, nullptr, &keep), 0);
    out = m.take();
  }
  // The store lives as long as Root, which lets a test inspect the stored rows after the call.
  ~Root() { MIPLCdestruct(lc); }
};

TEST(SepRootDerivation, KnapsackMessagesAndKeepPoolsFlag) {
  const std::vector<Var> bin(3, Var{2, 0, 1});
  struct Case {
    std::vector<Con> rows;
    const char* message;
    int keep;
  };
  // In the first row 6 > 5 rules out x3 alone, while 2 + 3 = 5 still fits. In the second, 2 + 4
  // and 3 + 4 exceed 5, giving two covers. In the third model the covers are the rows themselves,
  // so none is derived and the flag stays 0. The messages use the singular for a count of one.
  const Case cases[] = {
      {{{{{0, 2.0}, {1, 3.0}, {2, 6.0}}, -kBig, 5}},  // only the fixing row x3 = 0
       "Zoquel derived 1 knapsack cover after examining 1 constraint\n", 1},
      {{{{{0, 2.0}, {1, 3.0}, {2, 4.0}}, -kBig, 5}}, "Zoquel derived 2 knapsack covers after examining 1 constraint\n",
       1},
      {{{{{0, 1.0}, {1, 1.0}, {2, 1.0}}, -kBig, 2}, {{{0, 1.0}, {1, 1.0}}, -kBig, 1}},
       "Zoquel derived 0 knapsack covers after examining 2 constraints\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CutModel m(bin, c.rows);
    cutOptions(m.zq, 4, 1, 0, 0, 0);
    initializeSeparationData(m.zq);
    Root r(m);
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.keep, c.keep);
  }
  {
    SCOPED_TRACE("a set flag stays set");
    CutModel m(bin, cases[2].rows);
    cutOptions(m.zq, 4, 1, 0, 0, 0);
    // This model derives nothing and would leave a cleared flag at 0, so the 1 seen here is the
    // value passed in.
    Root r(m, 1);
    EXPECT_EQ(r.keep, 1);
  }
  {
    SCOPED_TRACE("tree separation with linear rows keeps pools");
    CutModel m(bin, cases[2].rows);
    // Option value 2 also separates in the tree, so the flag is raised although no cover is
    // derived at the root.
    cutOptions(m.zq, 4, 2, 0, 0, 0);
    Root r(m);
    EXPECT_EQ(r.keep, 1);
  }
  {
    SCOPED_TRACE("Gomory cuts keep pools");
    CutModel m(bin, cases[2].rows);
    // Gomory cuts are the one family switched on; the derivation prints nothing but still raises
    // the flag.
    cutOptions(m.zq, 4, 0, 0, 0, 0, 1, 0);
    Root r(m);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.keep, 1);
  }
}

TEST(SepRootDerivation, CliqueCountsIntegerRows) {
  {
    SCOPED_TRACE("two of three rows over integer variables");
    // The second row contains the continuous third variable and is left out of the count; the
    // first and third have integer variables alone.
    CutModel m({{2, 0, 1}, {1, 0, 3}, {0, 0, 1}},
               {{{{0, 1.0}, {1, 1.0}}, -kBig, 2}, {{{1, 2.0}, {2, 1.0}}, -kBig, 2}, {{{0, 1.0}}, -kBig, 1}});
    cutOptions(m.zq, 4, 0, 0, 1, 0);
    // A leftover count must not survive: the derivation sets the record back before it counts.
    m.zq->mip.sep_stats[kZqSepClique].root_cuts = 7;
    Root r(m);
    EXPECT_EQ(r.out, "Zoquel derived 0 clique cuts after examining 2 constraints\n");
    EXPECT_EQ(r.keep, 0);
    EXPECT_EQ(m.zq->mip.sep_stats[kZqSepClique].root_cuts, 0);
    EXPECT_EQ(MIPLCgetM(r.lc), 0);
  }
  {
    SCOPED_TRACE("12000 binary rows");
    std::vector<Con> rows(12000, Con{{{0, 1.0}, {1, 1.0}}, -kBig, 1});
    CutModel m(std::vector<Var>(2, Var{2, 0, 1}), rows);
    cutOptions(m.zq, 4, 0, 0, 2, 0);
    Root r(m);
    // The count of examined rows stops at 10000, although 12000 qualify.
    EXPECT_EQ(r.out, "Zoquel derived 0 clique cuts after examining 10000 constraints\n");
    EXPECT_EQ(r.keep, 1);  // tree separation over linear rows
  }
  {
    SCOPED_TRACE("no constraints");
    CutModel m(std::vector<Var>(2, Var{2, 0, 1}), {});
    cutOptions(m.zq, 4, 0, 0, 1, 0);
    Root r(m);
    EXPECT_EQ(r.out, "Zoquel derived 0 clique cuts after examining 0 constraints\n");
  }
}

TEST(SepRootDerivation, FamiliesInOrder) {
  CutModel m(std::vector<Var>(3, Var{2, 0, 1}), {{{{0, 2.0}, {1, 3.0}, {2, 4.0}}, -kBig, 5}});
  cutOptions(m.zq, 4, 1, 1, 1, 0);
  Root r(m);
  const size_t k = r.out.find("knapsack"), c = r.out.find("clique"), z = r.out.find("zero-half");
  // npos is the largest size_t, so a missing message could pass the order checks below; each one
  // must be found first.
  ASSERT_NE(k, std::string::npos) << r.out;
  ASSERT_NE(c, std::string::npos) << r.out;
  ASSERT_NE(z, std::string::npos) << r.out;
  EXPECT_LT(k, c);
  EXPECT_LT(c, z);
  EXPECT_NE(r.out.find("Zoquel derived 0 zero-half cuts after examining 1 constraint\n"), std::string::npos)
      << r.out;
}

TEST(SepRootDerivation, RootCutsOfTheSequentialSearch) {
  // 5x1 + 7x2 + 4x3 + 3x4 <= 14 at its LP point (1, 1, 1/2, 0)
  CutModel m(std::vector<Var>(4, Var{2, 0, 1}), {{{{0, 5.0}, {1, 7.0}, {2, 4.0}, {3, 3.0}}, -kBig, 14}});
  // Value 2 runs the knapsack separator both at the root and in the node pass that follows it.
  cutOptions(m.zq, 4, 2, 0, 0, 0);
  initializeSeparationData(m.zq);
  const double x[] = {1.0, 1.0, 0.5, 0.0};
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  // The starting value -1 shows that the call really sets both counts.
  int keep = 0, cuts = -1, rounds = -1;
  m.take();
  EXPECT_EQ(rootDeriveCuts(m.zq, m.zq, x, 1, f, &keep, &cuts, &rounds), 0);
  std::fclose(f);
  const std::string debug(buf, len);
  std::free(buf);
  // 5 + 7 + 4 = 16 and 5 + 7 + 3 = 15 exceed 14, while 7 + 4 + 3 = 14 and 5 + 4 + 3 = 12 do not,
  // hence two covers.
  EXPECT_EQ(m.take(), "Zoquel derived 2 knapsack covers after examining 1 constraint\n");
  EXPECT_NE(debug.find("CUTSaddKnapsack is considering 1 candidate constraints.\n"), std::string::npos) << debug;
  EXPECT_EQ(keep, 1);
  EXPECT_EQ(cuts, 1);  // x1 + x2 + x3 <= 2, violated by 1/2 at the root point
  EXPECT_EQ(rounds, 0);
  // Both derived covers count as root cuts. The one with x4 has value 1 + 1 + 0 = 2 at the point
  // and is not violated, so a single cut reaches the pool and tree_cuts.
  EXPECT_EQ(m.zq->mip.sep_stats[kZqSepKnapsack].root_cuts, 2);
  EXPECT_EQ(m.zq->mip.sep_stats[kZqSepKnapsack].tree_cuts, 1);
  // the form without debug output works on the context itself
  initializeSeparationData(m.zq);
  EXPECT_EQ(rootDeriveCuts(m.zq, x, &cuts, &rounds), 0);
  EXPECT_EQ(cuts, 1);
  int found = -1;
  initializeSeparationData(m.zq);
  // The pass returns -1 because no later separator is due, but the cover found by the knapsack
  // step is still reported in found.
  EXPECT_EQ(nodeSeparateCuts(m.zq, x, &found), -1);  // only the knapsack step runs
  EXPECT_EQ(found, 1);
}

}  // namespace
