// Line searches of the barrier iteration: the watchdog's start conditions
// and its copy of the point.
#include <gtest/gtest.h>

#include <vector>

#include "interior/bar_linesearch.h"
#include "interior/bar_merit_fixture.h"

namespace {

// The block of MeritBlock with one row and the vectors the watchdog copies.
struct WatchdogBlock : MeritBlock {
  std::vector<double> xB{1, 2}, lambdaB{3}, dLambda{4}, dxSOC{0, 0}, dLambdaSOC{0};
  std::vector<double> wdX{0, 0}, wdDx{0, 0}, wdGrad{0, 0}, wdC{0}, wdLambda{0};
  WatchdogBlock() {
    ZqBarrier& B = b();
    withRow(5.0);
    gradB = {6, 7};
    hDx = {8, 9};
    dx = {10, 11};
    B.xB = xB.data();
    B.lambdaB = lambdaB.data();
    B.dLambda = dLambda.data();
    B.dxSOC = dxSOC.data();
    B.dLambdaSOC = dLambdaSOC.data();
    B.wdX = wdX.data();
    B.wdDx = wdDx.data();
    B.wdGrad = wdGrad.data();
    B.wdC = wdC.data();
    B.wdLambda = wdLambda.data();
    B.phiB = 12;
    B.dirx.alphaMax = 0.5;
    B.penaltyNuTrial = 13;
    B.trRadius = 14;
    B.dxNorm = 15;
    B.dirx.pertHLast = 16;
    B.stepKind = 2;
    B.stepsSinceFullStep = 5;
    zq->num_iters = 1;
  }
};

TEST(Watchdog, StartsOnlyAfterFiveStepsWithoutFullStepAndAtMostTenTimes) {
  struct {
    const char* name;
    int linear, direct, sinceFull, count, iters, started;
  } cases[] = {
      {"starts", 0, 1, 5, 9, 1, 1},
      {"all constraints linear", 1, 1, 5, 0, 1, 0},
      {"conjugate-gradient step", 0, 0, 5, 0, 1, 0},
      {"a recent full step", 0, 1, 4, 0, 1, 0},
      {"ten starts in this pass", 0, 1, 5, 10, 1, 0},
      {"first iteration", 0, 1, 5, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WatchdogBlock h;
    ZqBarrier& B = h.b();
    h.zq->pclass.is_lin_constrained = c.linear;
    B.directStep = c.direct;
    B.stepsSinceFullStep = c.sinceFull;
    B.lsx.watchdogCount = c.count;
    h.zq->num_iters = c.iters;
    EXPECT_EQ(barrierWatchdogCheck(h.zq), c.started);
    EXPECT_EQ(B.lsx.watchdogCount, c.count + c.started);
    EXPECT_EQ(B.stepsSinceFullStep, c.started ? 0 : c.sinceFull);
    EXPECT_EQ(h.wdX[1], c.started ? 2.0 : 0.0);  // saved only when started
  }
}

// What the watchdog saved comes back in place, whatever happened since; the
// restored step is a direct step along the full saved step.
TEST(Watchdog, RestoreBringsBackThePointTheStepAndTheScalars) {
  WatchdogBlock h;
  ZqBarrier& B = h.b();
  barrierWatchdogStore(h.zq);
  h.xB = {-1, -1};
  h.gradB = {-1, -1};
  h.hDx = {-1, -1};
  h.dx = {-1, -1};
  h.lambdaB = {-1};
  h.dLambda = {-1};
  h.cB = {-1};
  B.phiB = B.cNorm = B.dirx.alphaMax = B.penaltyNuTrial = B.trRadius = B.dxNorm = B.dirx.pertHLast = -1;
  B.stepKind = 1;
  B.directStep = 0;
  B.alpha = 0.25;
  barrierWatchdogRestore(h.zq);
  EXPECT_EQ(h.xB, (std::vector<double>{1, 2}));
  EXPECT_EQ(h.gradB, (std::vector<double>{6, 7}));
  EXPECT_EQ(h.hDx, (std::vector<double>{8, 9}));
  EXPECT_EQ(h.dx, (std::vector<double>{10, 11}));
  EXPECT_EQ(h.lambdaB[0], 3);
  EXPECT_EQ(h.dLambda[0], 4);
  EXPECT_EQ(h.cB[0], 5);
  EXPECT_EQ(B.phiB, 12);
  EXPECT_EQ(B.cNorm, 5);
  EXPECT_EQ(B.dirx.alphaMax, 0.5);
  EXPECT_EQ(B.penaltyNuTrial, 13);
  EXPECT_EQ(B.trRadius, 14);
  EXPECT_EQ(B.dxNorm, 15);
  EXPECT_EQ(B.dirx.pertHLast, 16);
  EXPECT_EQ(B.stepKind, 2);
  EXPECT_EQ(B.directStep, 1);
  EXPECT_EQ(B.alpha, 1.0);
}

}  // namespace
