// Merit function of the barrier iteration: predicted reduction and penalty
// parameter, actual reduction with the raises of the penalty parameters,
// the ratio, the flexible update and the fraction to the boundary. The
// block is set by hand: two barrier variables, at most one row.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interior/bar_merit.h"
#include "interior/bar_merit_fixture.h"
#include "options/option_rows.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr int kFlex = optWord("bar_penaltyrule", "flex");
constexpr int kSingle = optWord("bar_penaltyrule", "single");

double rel(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

// Newton step of f = x0^2/2 + x0 from 0 with H = I: gradient (1, 0), step
// (-1, 0), model decrease 0.5. The ascent direction (1, 0) has the model
// -1 - min(0.5, 1000) = -1.5.
struct PredCase {
  const char* name;
  int rule;            // effective bar_penaltyrule
  double row;          // value of the row at xB (NAN: no row)
  double step;         // dx0 (gradient 1, H = I)
  double alphaMax;
  double nuAcc;
  int muIters;
  int correctors;
  int watchdog;
  double nuLowIn;
  // expected
  double pred, nu, nuLow, nuFlex2;
  int descentOK;
};

const PredCase kPredCases[] = {
    // No rows: nu 0, pred the objective model, pushed away from zero.
    {"no rows, descent", kSingle, NAN, -1.0, 1.0, 10.0, 1, 0, 0, 0.0, 0.5, 0.0, 0.0, 0.0, 1},
    {"no rows, negligible model", kSingle, NAN, 1e-17, 1.0, 10.0, 1, 0, 0, 0.0, -kEps, 0.0, 0.0, 0.0, 1},
    {"no rows, ascent keeps descentOK", kSingle, NAN, 1.0, 1.0, 10.0, 1, 0, 0, 0.0, -1.5, 0.0, 0.0, 0.0, 1},
    // pRedC = 2: nu_t = -0.375; the monotone rule keeps nu_acc.
    {"monotone rule", kSingle, 2.0, -1.0, 1.0, 10.0, 1, 0, 0, 0.0, 20.5, 10.0, 10.0, 0.0, 1},
    // First iteration at a new mu: nu may fall to penaltyFlexBound (3).
    {"start rule", kSingle, 2.0, -1.0, 1.0, 10.0, 0, 0, 0, 0.0, 6.5, 3.0, 3.0, 0.0, 1},
    // Ascent: nu_t = 1.125 > nu_acc 0.5, pred = nu pRedC / 3.
    {"nu raised for descent", kSingle, 2.0, 1.0, 1.0, 0.5, 1, 0, 0, 0.0, 0.75, 1.125, 1.125, 0.0, 1},
    // pRedC = 0: nu_acc, pred unclipped; an ascent clears descentOK.
    {"no constraint model", kSingle, 2.0, 1.0, 0.0, 10.0, 1, 0, 0, 0.0, -1.5, 10.0, 10.0, 0.0, 0},
    // Tiny row: nu_t = 2.25e12 >= 1e10 after correctors gives up descent.
    {"correctors with huge nu", kSingle, 1e-12, 1.0, 1.0, 10.0, 1, 1, 0, 0.0, 0.75, 2.25e12, 2.25e12, 0.0, 0},
    {"same without correctors", kSingle, 1e-12, 1.0, 1.0, 10.0, 1, 0, 0, 0.0, 0.75, 2.25e12, 2.25e12, 0.0, 1},
    // Flexible rule: pred with the upper end nuFlex2 = max(nuLow, nu_t).
    {"flex, monotone", kFlex, 2.0, -1.0, 1.0, 10.0, 1, 0, 0, 1.0, 2.5, 10.0, 1.0, 1.0, 1},
    {"flex, start rule", kFlex, 2.0, -1.0, 1.0, 10.0, 0, 0, 0, 5.0, 10.5, 3.0, 3.0, 5.0, 1},
    // The watchdog's make-up step predicts nothing.
    {"watchdog state 2", kSingle, 2.0, -1.0, 1.0, 10.0, 1, 0, 2, 0.0, -7.0, -7.0, 0.0, 0.0, 1},
};

TEST(MeritPrediction, PenaltyParameterAndPredictedReduction) {
  for (const PredCase& c : kPredCases) {
    SCOPED_TRACE(c.name);
    MeritBlock h;
    ZqBarrier& B = h.b();
    h.zq->eff.bar_penaltyrule = c.rule;
    h.zq->eff.initpenalty = c.nuAcc;
    if (!std::isnan(c.row)) h.withRow(c.row);
    h.gradB = {1.0, 0.0};
    h.dx = {c.step, 0.0};
    h.hDx = {c.step, 0.0};
    B.dirx.alphaMax = c.alphaMax;
    B.muIters = c.muIters;
    B.correctorCount = c.correctors;
    B.watchdogState = c.watchdog;
    B.penaltyFlexBound = 3.0;
    B.nuLow = c.nuLowIn;
    B.pRed = B.penaltyNuTrial = -7.0;
    compute_nu_pred(h.zq);
    EXPECT_LE(rel(B.pRed, c.pred), 1e-14);
    EXPECT_LE(rel(B.penaltyNuTrial, c.nu), 1e-14);
    EXPECT_LE(rel(B.nuLow, c.nuLow), 1e-14);
    EXPECT_LE(rel(B.nuFlex2, c.nuFlex2), 1e-14);
    EXPECT_EQ(B.descentOK, c.descentOK);
  }
}

// Slope of the merit along the step, for the interpolating search: the
// objective's slope minus nu ||cB||.
TEST(MeritPrediction, SlopeOfTheMerit) {
  MeritBlock h;
  ZqBarrier& B = h.b();
  h.withRow(2.0);
  h.gradB = {1.0, 0.0};
  h.dx = {-1.0, 0.0};
  h.hDx = {-1.0, 0.0};
  B.alpha = 0.5;
  B.dirx.alphaMax = 0.8;
  compute_nu_pred(h.zq);
  // gd = 0.5 * -1 over alpha alphaMax 0.4, then - 10 * 2.
  EXPECT_DOUBLE_EQ(B.lsx.predPrev, -1.25 - 20.0);
  EXPECT_DOUBLE_EQ(B.lsx.pRedC, 0.5 * 0.8 * 2.0);
}

// A conjugate-gradient step brings its constraint model pRedC (here 2) and
// its objective model counts negative curvature; nu may fall below nu_acc
// (10) to penaltyFlexBound only at the first iteration at a new mu with a
// small normal step, a small infeasibility and a bound below nu_acc.
TEST(MeritPrediction, ConjugateGradientStepStartRule) {
  struct {
    const char* name;
    int muIters;
    double vNormalSq, primFeas, flexBound, curvature;
    double pred, nu;
  } cases[] = {
      {"start rule", 0, 0.01, 1.0, 3.0, 1.0, 6.5, 3.0},
      {"normal step too long", 0, 0.1, 1.0, 3.0, 1.0, 20.5, 10.0},
      {"too infeasible", 0, 0.01, 200.0, 3.0, 1.0, 20.5, 10.0},
      {"bound above nu_acc", 0, 0.01, 1.0, 20.0, 1.0, 20.5, 10.0},
      {"later iteration", 1, 0.01, 1.0, 3.0, 1.0, 20.5, 10.0},
      {"negative curvature counts", 1, 0.01, 1.0, 3.0, -1.0, 21.5, 10.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeritBlock h;
    ZqBarrier& B = h.b();
    h.withRow(1.0);
    B.directStep = 0;
    B.lsx.pRedC = 2.0;
    h.gradB = {1.0, 0.0};
    h.dx = {-1.0, 0.0};
    h.hDx = {-c.curvature, 0.0};
    B.muIters = c.muIters;
    B.cgx.vNormalSq = c.vNormalSq;
    B.trRadius = 1.0;
    B.muAux = 0.1;
    B.barPrimFeas = c.primFeas;
    B.penaltyFlexBound = c.flexBound;
    compute_nu_pred(h.zq);
    EXPECT_DOUBLE_EQ(B.pRed, c.pred);
    EXPECT_DOUBLE_EQ(B.penaltyNuTrial, c.nu);
    EXPECT_EQ(B.lsx.pRedC, 2.0);
  }
}

struct AredCase {
  const char* name;
  int rule;
  int inFeasPhase;
  double nu, nuLow, nuFlex2, nuAcc;
  double phiTrial, cTrial;  // current point: phi 5, c 2
  double trialViolation;    // the trial point's feasibility error (pre_c)
  double feasErrStart;
  double staleLow;          // aRedLow left by an earlier raise
  int watchdog;
  // expected
  double aRed, nuOut, nuLowOut, nuAccOut;
};

const AredCase kAredCases[] = {
    // merit 25 -> 14.
    {"plain", kSingle, 0, 10.0, 10.0, 0.0, 10.0, 4.0, 1.0, 0.0, 1.0, 0.0, 0, 11.0, 10.0, 10.0, 10.0},
    // a = 1 - 2 < 0 with nu 1 < nu_acc 10: judged with nu_acc.
    {"judged with nu_acc", kSingle, 0, 1.0, 1.0, 0.0, 10.0, 7.0, 1.0, 0.0, 1.0, 0.0, 0, 8.0, 10.0, 1.0, 10.0},
    // Reference is the watchdog's point: phi 6, ||c|| 3.
    {"watchdog reference", kSingle, 0, 10.0, 10.0, 0.0, 10.0, 4.0, 1.0, 0.0, 1.0, 0.0, 1, 22.0, 10.0, 10.0, 10.0},
    // Flex: the step fails (a = -2) but clearly reduces the infeasibility
    // (F 0.5 against feaserr 1): nu' = 1.1 (1e-8 + 3) / 1.
    {"raise to accept", kFlex, 0, 1.0, 0.5, 1.0, 1.0, 8.0, 1.0, 0.5, 1.0, 0.0, 0,
     -3.0 + 1.1 * (1e-8 + 3.0), 1.1 * (1e-8 + 3.0), 0.5, 1.0},
    // nu' above 1e5 nu: no raise; aRed = max(a, aRedLow).
    {"raise to accept capped", kFlex, 0, 1e-5, 1e-6, 1e-5, 1.0, 8.0, 1.0, 0.5, 1.0, 0.0, 0,
     -3.0 + 1e-5, 1e-5, 1e-6, 1.0},
    // Flex: from a nearly feasible start (1e-4) to F = 20 >= 10: the passing
    // step (a = 3) is made to fail with nu' = 1.1 (1e-8 - 4) / -1.
    {"raise to reject", kFlex, 0, 1.0, 0.5, 1.0, 1.0, 1.0, 3.0, 20.0, 1e-4, 0.0, 0,
     4.0 - 1.1 * (4.0 - 1e-8), 1.1 * (4.0 - 1e-8), 1.1 * (4.0 - 1e-8), 1.1 * (4.0 - 1e-8)},
    // The lower parameter rises at most by the factor 1e5 (to 0.1); nu
    // stays, and the flexible aRed is the larger of a and aRedLow.
    {"raise to reject capped", kFlex, 0, 1.0, 1e-6, 1.0, 1.0, 1.0, 3.0, 20.0, 1e-4, 0.0, 0,
     3.9, 1.0, 0.1, 1.0},
    // Single rule in the feasibility phase: the failing step (a = -2) is
    // raised although an earlier raise left aRedLow above the threshold.
    {"single rule ignores a stale aRedLow", kSingle, 1, 1.0, 1.0, 0.0, 1.0, 8.0, 1.0, 0.5, 1.0, 5.0, 0,
     -3.0 + 1.1 * (1e-8 + 3.0), 1.1 * (1e-8 + 3.0), 1.0, 1.0},
};

TEST(MeritActualReduction, ReductionsAndRaisesOfThePenalty) {
  for (const AredCase& c : kAredCases) {
    SCOPED_TRACE(c.name);
    MeritBlock h;
    ZqBarrier& B = h.b();
    h.zq->eff.bar_penaltyrule = c.rule;
    h.zq->eff.initpenalty = c.nuAcc;
    B.initx.feaserrStart = c.feasErrStart;
    h.withRow(2.0);
    B.phiB = 5.0;
    B.phiTrial = c.phiTrial;
    h.cTrial[0] = c.cTrial;
    h.pc[0] = c.trialViolation;
    B.inFeasPhase = c.inFeasPhase;
    B.penaltyNuTrial = c.nu;
    B.nuLow = c.nuLow;
    B.nuFlex2 = c.nuFlex2;
    B.lsx.aRedLow = c.staleLow;
    B.watchdogState = c.watchdog;
    B.lsx.wdPhi = 6.0;
    B.lsx.wdCNorm = 3.0;
    B.pRed = 1.0;
    meritComputeAred(h.zq);
    EXPECT_LE(rel(B.aRed, c.aRed), 1e-14);
    EXPECT_LE(rel(B.penaltyNuTrial, c.nuOut), 1e-14);
    EXPECT_LE(rel(B.nuLow, c.nuLowOut), 1e-14);
    EXPECT_LE(rel(h.zq->eff.initpenalty, c.nuAccOut), 1e-14);
    EXPECT_DOUBLE_EQ(B.lsx.cNormTrial, c.cTrial);
  }
}

TEST(MeritRatio, NegligibleReductionsRestoredPointAndNoPrediction) {
  MeritBlock h;
  ZqBarrier& B = h.b();
  // Both reductions below 2.2e-15: ratio 1 five times per solve, then the
  // quotient.
  B.aRed = 1e-16;
  B.pRed = 1e-16;
  for (int k = 0; k < 5; ++k) {
    meritComputeRatio(h.zq);
    EXPECT_EQ(B.lsx.ratio, 1.0);
  }
  meritComputeRatio(h.zq);
  EXPECT_DOUBLE_EQ(B.lsx.ratio, (1e-16 + kEps) / 1e-16);
  // No predicted reduction: ratio 0.
  B.aRed = 1.0;
  B.pRed = 0.0;
  meritComputeRatio(h.zq);
  EXPECT_EQ(B.lsx.ratio, 0.0);
  // The point the watchdog restored is taken as it is.
  B.watchdogRestored = 1;
  B.alpha = 0.0;
  meritComputeRatio(h.zq);
  EXPECT_EQ(B.lsx.ratio, 1.0);
}

// Flexible rule: a step that passes only with nuLow while ||c|| grows is
// accepted with ratio 1e-8 on the third such step when the growth is large,
// and nuLow rises to the value that makes that so.
TEST(MeritRatio, FlexibleRuleCurbsRepeatedGrowthOfTheInfeasibility) {
  MeritBlock h;
  ZqBarrier& B = h.b();
  h.zq->eff.bar_penaltyrule = kFlex;
  B.cNorm = 1.0;
  B.penaltyNuTrial = 1.0;
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    B.pRed = 1.0;
    B.aRed = 0.5;
    B.nuLow = 1e-4;
    B.lsx.aRedNu = -1.0;
    B.lsx.aRedLow = 0.5;
    B.lsx.aRedHigh = -2.0;
    B.lsx.aRedPhi = 0.6;
    B.lsx.aRedC = -1000.0;
    meritComputeRatio(h.zq);
    if (k < 3) {
      EXPECT_DOUBLE_EQ(B.lsx.ratio, (0.5 + kEps) / 1.0);
      EXPECT_EQ(B.lsx.conIncreaseCount, k);
    } else {
      EXPECT_EQ(B.lsx.ratio, 1e-8);
      EXPECT_EQ(B.aRed, 1e-8);
      EXPECT_DOUBLE_EQ(B.nuLow, (1e-8 - 0.6) / -1000.0);
      EXPECT_EQ(B.lsx.conIncreaseCount, 0);
      EXPECT_EQ(B.lsx.conIncreaseSum, 0.0);
    }
    EXPECT_EQ(B.nuFlex1, -1.0);
  }
  // An ordinary acceptance clears the count.
  B.lsx.conIncreaseCount = 2;
  B.lsx.aRedNu = 0.5;
  meritComputeRatio(h.zq);
  EXPECT_EQ(B.lsx.conIncreaseCount, 0);
}

TEST(MeritFlexUpdate, UpperRatioAndGeometricRiseOfTheLowerParameter) {
  MeritBlock h;
  ZqBarrier& B = h.b();
  B.penaltyNuTrial = 10.0;
  B.nuLow = 1.0;
  B.pRed = 1.0;
  B.lsx.aRedHigh = 0.25;
  B.lsx.ratioHigh = 0.25;
  B.lsx.ratioNu = 0.5;
  B.lsx.ratioLow = -1.0;
  B.lsx.aRedPhi = -5.0;
  B.lsx.aRedC = 1.0;
  meritFlexUpdate(h.zq);
  EXPECT_EQ(B.aRed, 0.25);
  EXPECT_EQ(B.lsx.ratio, 0.25);
  EXPECT_DOUBLE_EQ(B.nuFlex1, 5.00000001);
  // 2.7182812^(0.2 ln 5.00000001), computed independently.
  EXPECT_NEAR(B.nuLow, 1.3797295593343128, 1e-14);
  // Already good with the lower parameter: only the ratio is floored.
  B.lsx.ratioLow = 0.3;
  B.lsx.ratioHigh = -4.0;
  B.lsx.aRedHigh = -4.0;
  meritFlexUpdate(h.zq);
  EXPECT_EQ(B.lsx.ratio, 1e-8);
  EXPECT_EQ(B.aRed, 1e-8);
  EXPECT_NEAR(B.nuLow, 1.3797295593343128, 1e-14);
}

TEST(MeritFractionToBoundary, NeverBelow0995) {
  struct {
    double mu, kkt, tau;
  } cases[] = {{0.1, 0.5, 0.995}, {1e-4, 1e-3, 0.999}, {1e-6, 1e-5, 1.0 - 1e-5}, {0.0, 0.0, 1.0}};
  MeritBlock h;
  for (const auto& c : cases) {
    h.b().kktErr = c.kkt;
    EXPECT_DOUBLE_EQ(barrierUpdateRho(h.zq, c.mu), c.tau);
  }
}

}  // namespace
