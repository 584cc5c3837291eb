// The proximal term of the feasibility phase, the iterate extremes and the
// summary debug lines of the Newton systems.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/barrier_fixture.h"
#include "interior/iterate_extremes.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/linsys/newton_cases_util.h"
#include "runtime/debug_files.h"

using namespace newton;

// Each case assembles twice, without and with the term, so the difference on the diagonal is the
// term alone. In mode 3, switchobj 1 adds weight times scale squared, 2 * 3 * 3 = 18, and
// switchobj 2 adds weight times the diagonal weight, 2 * 0.5 = 1. Mode 2 or switchobj 0 adds
// nothing.
TEST(KktProximal, WeightActsOnlyInTheFeasibilityPhase) {
  struct Case {
    int mode, switchobj;
    double added;  // on each model variable's diagonal
  } cases[] = {{3, 1, 2.0 * 9.0}, {2, 1, 0.0}, {3, 2, 2.0 * 0.5}, {3, 0, 0.0}};
  for (const Case& c : cases) {
    BarrierHost h;
    Build bld;
    bld.fill(h.zq, smallQp(), 0.1);
    setupKkt(h.zq, kSolverMa27, kFormSlacks);
    ZqBarrier& B = *h.zq->bar;
    barrierKKTform(h.zq, 1);
    std::vector<double> before(static_cast<size_t>(B.numBarVars));
    // diagPos gives the place of each variable's diagonal entry in the assembled values; it is
    // read again after the second assembly.
    for (int j = 0; j < B.numBarVars; ++j) before[size_t(j)] = B.kkt.values[B.kkt.diagPos[j]];
    std::vector<double> diagWeights(static_cast<size_t>(B.numBarVars), 0.5);
    h.zq->opt.bar_switchobj = c.switchobj;
    B.proximalOn = 1;
    B.proximalWeight = 2.0;
    B.proximalScale = 3.0;
    B.proximalDiag = diagWeights.data();
    B.barrierMode = c.mode;
    barrierKKTform(h.zq, 1);
    for (int j = 0; j < B.numBarVars; ++j)
      EXPECT_DOUBLE_EQ(B.kkt.values[B.kkt.diagPos[j]], before[size_t(j)] + c.added) << c.mode << c.switchobj;
  }
}

TEST(IterateExtremes, LargestMultiplierAndSlack) {
  BarrierHost h;
  Build bld;
  bld.fill(h.zq, smallQp(), 1e-3);
  ZqBarrier& B = *h.zq->bar;
  double lam = 0.0, slack = 0.0;
  for (int i = 0; i < B.numCons; ++i) lam = std::max(lam, std::fabs(B.lambdaB[i]));
  // The slacks follow the numBarVars model variables in xB.
  for (int t = 0; t < B.numSlacks; ++t) slack = std::max(slack, B.xB[B.numBarVars + t]);
  // A negative entry shows that the multiplier maximum is taken over absolute values.
  B.lambdaB[0] = -7.5;
  EXPECT_EQ(getMaxLambdaVal(h.zq, B.lambdaB), std::max(lam, 7.5));
  EXPECT_EQ(getMaxSlackVal(h.zq, B.xB + B.numBarVars), slack);
  std::vector<double> negative(static_cast<size_t>(B.numSlacks), -1.0);
  // The slack maximum is signed but starts from zero, so slacks that are all -1 give 0 and not 1.
  EXPECT_EQ(getMaxSlackVal(h.zq, negative.data()), 0.0);
  // With no rows the multiplier array is not looked at, and the maximum is 0 although -7.5 is
  // still stored there.
  B.numCons = 0;
  EXPECT_EQ(getMaxLambdaVal(h.zq, B.lambdaB), 0.0);
}

TEST(KktDebug, SummaryLinesGoToTheOpenSummaryFileWithDebugOne) {
  for (int debug : {0, 1}) {
    BarrierHost h;
    Build bld;
    Qp p = smallQp();
    p.n = 7;  // a variable that appears nowhere: a singular matrix
    p.xlo.push_back(-kInf);
    p.xup.push_back(kInf);
    bld.fill(h.zq, p, 0.1);
    setupKkt(h.zq, kSolverMa27, kFormSlacks);
    // Raising the threshold for zero pivots keeps the idle variable's column singular despite the
    // tiny regularisation, so the warning line is reached too.
    h.zq->tail.linsys[kLinsysKktBarrier - 1]->cntl[2] = 1e-12;
    ZqDebugFiles rec{};
    rec.stream[0] = std::tmpfile();
    ASSERT_NE(rec.stream[0], nullptr);
    h.zq->drv.dbg_bar = &rec;
    h.zq->opt.outlev = 1;
    h.zq->opt.debug = debug;
    barrierKKTform(h.zq, 1);
    barrierKKTfactor(h.zq, barrierKKTexpectedNeg(h.zq));
    // rec lives on the stack of this pass, so the context drops its pointer before the stream is
    // read back and closed.
    h.zq->drv.dbg_bar = nullptr;
    std::rewind(rec.stream[0]);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, rec.stream[0])) text += buf;
    std::fclose(rec.stream[0]);
    if (debug == 0) {
      EXPECT_EQ(text, "");
      continue;
    }
    // Position 0 demands that the singular-matrix line be the first text in the file; the warning
    // may stand anywhere after it.
    EXPECT_EQ(text.find("*** Singular KKT matrix: pivot = 1.000000e-08, regularize_kkt = 1\n"), 0u) << text;
    EXPECT_NE(text.find("*** KKT factorization warning status 3 (barrierKKTfactor)\n"), std::string::npos)
        << text;
  }
}
