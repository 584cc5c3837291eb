// Barrier-parameter rules: the complementarity statistics, the floor of mu,
// the update rules, the start of a pass, the value after the shifted
// initial point and the predictor value, on blocks laid out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interior/bar_mu.h"
#include "interior/bar_mu_fixture.h"
#include "interior/solve_models_fixture.h"

namespace {

// These words have the form the eff fields hold, so the tables can switch the rule without going
// through the option parser.
constexpr int kMonotone = optWord("bar_murule", "monotone");
constexpr int kAdaptive = optWord("bar_murule", "adaptive");
constexpr int kProbing = optWord("bar_murule", "probing");

// Purely relative error, unlike a version floored at 1: the expected values go down to 3e-16,
// where an absolute tolerance of 1e-12 would accept 0 as well. The tiny denominator only avoids
// 0/0 when both arguments are zero.
double rel(double a, double b) { return std::fabs(a - b) / std::max(1e-300, std::fabs(b)); }

// With withProducts set, a pair counts s * lambda; without it the contribution is capped, so s =
// 2, lambda = 3 gives 2 instead of 6. The whole cone counts as one pair in avg: products 1 and 2*3
// + 1*1 + 0*1 = 7 give sum 8 and avg 4.
struct GapCase {
  const char* name;
  std::vector<double> s, lambda;   // one inequality pair per entry
  std::vector<double> coneX, coneL;  // one cone (empty: none)
  int withProducts;
  double sum, lo, hi, avg;
};

TEST(BarrierMu, DualityGapOverPairsAndCones) {
  const GapCase cases[] = {
      {"products, negative parts count as 0", {2, 0.5, -1}, {3, -1, 2}, {}, {}, 1, 6, 0, 6, 2},
      {"capped by the slack", {2, 0.5, -1}, {3, -1, 2}, {}, {}, 0, 2, 0, 2, 2.0 / 3},
      {"cone inner product", {1}, {1}, {2, 1, 0}, {3, 1, 1}, 1, 8, 1, 7, 4},
      {"cone capped by its head", {1}, {1}, {2, 1, 0}, {3, 1, 1}, 0, 3, 1, 2, 1.5},
      {"cone multiplier outside: 0", {1}, {1}, {2, 1, 0}, {-1, 1, 1}, 1, 1, 0, 1, 0.5},
      {"nothing to pair", {}, {}, {}, {}, 1, 0, 0, 0, 0},
  };
  for (const GapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // m has to match the inequality count because the fixture takes the dimensions as given. A
    // cone dimension of 0 creates no cone, so the pair-only cases and the empty case share this
    // line.
    MuBlock t({.m = int(c.s.size()), .ineq = int(c.s.size()), .cone = int(c.coneX.size())});
    for (size_t i = 0; i < c.s.size(); ++i) t.pair(int(i), c.s[i], c.lambda[i]);
    for (size_t i = 0; i < c.coneX.size(); ++i) {
      // pair() reaches only slacks with a row of their own, so the cone's entries are written
      // directly, at the positions that follow the inequality slacks and rows.
      t.b->xB[t.conePos() + int(i)] = c.coneX[i];
      t.b->lambdaB[t.coneRow() + int(i)] = c.coneL[i];
    }
    // Starting from -1 makes the case with nothing to pair meaningful: its expected zeros must
    // have been written by the call.
    double lo = -1, hi = -1, avg = -1;
    const double sum = getDualityGap(t.zq, t.b->xB, t.b->lambdaB, c.withProducts, &lo, &hi, &avg);
    EXPECT_DOUBLE_EQ(sum, c.sum);
    EXPECT_DOUBLE_EQ(lo, c.lo);
    EXPECT_DOUBLE_EQ(hi, c.hi);
    EXPECT_DOUBLE_EQ(avg, c.avg);
  }
}

// One call of enforceMinMu. The value passed in is 0 except in the last case, so the result is the
// floor itself; the last case passes 0.5, far above its floor of 1e-8, and must get it back
// unchanged. An expected 3e-16 is the muMin set by the fixture, meaning that the error-based floor
// is not applied.
struct FloorCase {
  const char* name;
  int rule;
  int muResets;
  int mpec, hessopt;
  double dual, prim, muTolScale, feasScale;
  int refinements, nearOptimal, objStall;
  double value, expected;
};

TEST(BarrierMu, FloorOfNewValues) {
  constexpr int kExact = optWord("hessopt", "exact");
  constexpr int kBfgs = optWord("hessopt", "bfgs");
  const FloorCase cases[] = {
      {"E 1e-3, rho 1", kAdaptive, 0, 0, kExact, 1e-3, 0, 1e-3, 1, 0, 0, 0, 0, 1e-9},
      {"E 0.1: 1e-8", kAdaptive, 0, 0, kExact, 0.1, 0, 0.1, 1, 0, 0, 0, 0, 1e-8},
      {"small rho caps t", kAdaptive, 0, 0, kExact, 0.1, 0, 1e6, 1, 0, 0, 0, 0, 1e-9},
      {"primal side measured by feasScale", kAdaptive, 0, 0, kExact, 0, 1e-3, 1, 1e-3, 0, 0, 0, 0, 1e-9},
      {"refinement pass", kAdaptive, 0, 0, kExact, 1e-3, 0, 1e-3, 1, 1, 0, 0, 0, 1e-13},
      {"near optimal and stalled", kAdaptive, 0, 0, kExact, 1e-3, 0, 1e-3, 1, 0, 1, 3, 0, 1e-13},
      {"near optimal, not stalled", kAdaptive, 0, 0, kExact, 1e-3, 0, 1e-3, 1, 0, 1, 2, 0, 1e-9},
      {"monotone rule", kMonotone, 0, 0, kExact, 0.1, 0, 0.1, 1, 0, 0, 0, 0, 3e-16},
      {"forced decreases", kAdaptive, 2, 0, kExact, 0.1, 0, 0.1, 1, 0, 0, 0, 0, 3e-16},
      {"complementarity with quasi-Newton", kAdaptive, 0, 1, kBfgs, 0.1, 0, 0.1, 1, 0, 0, 0, 0, 3e-16},
      {"complementarity with exact Hessian", kAdaptive, 0, 1, kExact, 0.1, 0, 0.1, 1, 0, 0, 0, 0, 1e-8},
      {"value above the floor kept", kAdaptive, 0, 0, kExact, 0.1, 0, 0.1, 1, 0, 0, 0, 0.5, 0.5},
  };
  for (const FloorCase& c : cases) {
    SCOPED_TRACE(c.name);
    MuBlock t({.m = 1, .ineq = 1});
    t.zq->eff.bar_murule = c.rule;
    t.zq->eff.hessopt = c.hessopt;
    t.zq->pclass.is_mpec = c.mpec;
    t.b->loopx.muResets = c.muResets;
    t.b->barDualFeas = c.dual;
    t.b->barPrimFeas = c.prim;
    // In the rho 1 cases the residual equals its scale. The small rho case keeps the residual 0.1
    // but sets this scale to 1e6, which lowers the floor from 1e-8 to 1e-9.
    t.b->loopx.muTolScale = c.muTolScale;
    t.b->loopx.feasScale = c.feasScale;
    t.b->refinements = c.refinements;
    t.b->loopx.nearOptimal = c.nearOptimal;
    // The stall count matters at its threshold: with nearOptimal set, 2 leaves the floor at 1e-9
    // and 3 drops it to 1e-13.
    t.b->loopx.objStallCount = c.objStall;
    EXPECT_LT(rel(enforceMinMu(t.zq, c.value), c.expected), 1e-12);
  }
}

// One call of updatemutol. muPrev starts at 7, a value no rule produces here, so expPrev tells
// whether the old mu was saved (0.1 or 1e-4) or muPrev was left alone (7).
struct UpdateCase {
  const char* name;
  int rule;
  int muIters, tempMonotone, tempIters, refinements;
  double mu, muPrev;
  std::vector<double> s, lambda;
  double optCompErr, kktErr, maxmu;
  double expMu, expPrev, expFrac;
};

// The monotone rule takes mu from 0.1 to 1e-3 when muIters is 1, but only to 0.02 when it is 3.
// The adaptive rule may also raise mu: products 0.01 and 0.99 average 0.5, giving 0.8 * 0.5 = 0.4.
// In the capped cases 0.8 times the average is about 8e5, cut to 1e4 and then to bar_maxmu = 100.
TEST(BarrierMu, UpdateRules) {
  const UpdateCase cases[] = {
      {"monotone soon after a change", kMonotone, 1, 0, 0, 0, 0.1, 7, {1}, {1}, 0, 0.5, 1e16, 1e-3, 0.1, 0.995},
      {"monotone later", kMonotone, 3, 0, 0, 0, 0.1, 7, {1}, {1}, 0, 0.5, 1e16, 0.02, 0.1, 0.995},
      {"fraction to the boundary follows mu", kMonotone, 1, 0, 0, 0, 0.1, 7, {1}, {1}, 0, 1e-4, 1e16, 1e-3, 0.1, 0.999},
      {"temporary monotone mode", kAdaptive, 5, 1, 2, 0, 0.1, 7, {1}, {1}, 0, 0.5, 1e16, 0.02, 0.1, 0.995},
      {"first temporary monotone step", kAdaptive, 5, 1, 1, 0, 0.1, 7, {1, 2}, {0.5, 0.25}, 0.1, 0.5, 1e16, 0.08, 7, 0.995},
      {"refinement pass", kAdaptive, 5, 0, 0, 1, 0.1, 7, {1}, {1}, 0, 0.5, 1e16, 3e-16, 0.1, 0.995},
      // Equal products: sigma 0, the lower end of the interval around muPrev.
      {"adaptive, centred", kAdaptive, 5, 0, 0, 0, 0.1, 7, {1, 2}, {0.5, 0.25}, 0, 0.5, 1e16, 1e-9, 0.1, 0.995},
      // min/avg = 0.02: sigma 2, mu = 0.8 avg.
      {"adaptive, spread", kAdaptive, 5, 0, 0, 0, 0.1, 7, {1, 1}, {0.01, 0.99}, 0, 0.5, 1e16, 0.4, 0.1, 0.995},
      // From 1e-4 at most max(sqrt(1e-4), 1e8 1e-4) = 1e4.
      {"adaptive rise capped", kAdaptive, 5, 0, 0, 0, 1e-4, 7, {1, 1}, {1e-6, 2e6}, 0, 0.5, 1e16, 1e4, 1e-4, 0.995},
      {"adaptive rise under bar_maxmu", kAdaptive, 5, 0, 0, 0, 1e-4, 7, {1, 1}, {1e-6, 2e6}, 0, 0.5, 100, 100, 1e-4, 0.995},
      {"predictor rules keep mu", kProbing, 5, 0, 0, 0, 0.1, 7, {1}, {1}, 0, 0.5, 1e16, 0.1, 7, 0.995},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    MuBlock t({.m = int(c.s.size()), .ineq = int(c.s.size())});
    for (size_t i = 0; i < c.s.size(); ++i) t.pair(int(i), c.s[i], c.lambda[i]);
    t.zq->eff.bar_murule = c.rule;
    t.zq->opt.bar_maxmu = c.maxmu;
    t.b->muIters = c.muIters;
    t.b->loopx.tempMonotone = c.tempMonotone;
    t.b->loopx.tempMonotoneIters = c.tempIters;
    t.b->refinements = c.refinements;
    t.b->loopx.optCompErr = c.optCompErr;
    t.b->kktErr = c.kktErr;
    t.b->mu = c.mu;
    t.b->muPrev = c.muPrev;
    updatemutol(t.zq);
    EXPECT_LT(rel(t.b->mu, c.expMu), 1e-12);
    EXPECT_LT(rel(t.b->muPrev, c.expPrev), 1e-12);
    EXPECT_DOUBLE_EQ(t.b->muAux, t.b->mu);
    // muPow is a stored power of mu, so each change of mu has to refresh it; the same holds for
    // muAux above.
    EXPECT_LT(rel(t.b->mux.muPow, std::pow(t.b->mu, 0.4)), 1e-12);
    // The fraction is computed from the new mu: in the case with kktErr 1e-4 it is 1 - 1e-3 =
    // 0.999, while the old mu of 0.1 would have left it at the lower limit 0.995.
    EXPECT_LT(rel(t.b->fracToBoundary, c.expFrac), 1e-12);
  }
}

TEST(BarrierMu, StartOfPassAndProblemsWithoutSlacks) {
  {
    MuBlock t({.m = 1, .ineq = 1});
    t.zq->eff.bar_initmu = 0.1;
    initmutol(t.zq);
    EXPECT_DOUBLE_EQ(t.b->mu, 0.1);
    EXPECT_DOUBLE_EQ(t.b->muAux, 0.1);
    EXPECT_DOUBLE_EQ(t.b->muPrev, 0.1);
    EXPECT_DOUBLE_EQ(t.b->mux.muPow, std::pow(0.1, 0.4));
    // Back to the main phase: the mu it left.
    t.b->barrierMode = 5;
    // Chosen different from bar_initmu = 0.1, so the check shows which of the two sources
    // initmutol used.
    t.b->mux.muAtPhaseEntry = 0.03;
    initmutol(t.zq);
    EXPECT_DOUBLE_EQ(t.b->mu, 0.03);
  }
  // Only equality rows: mu 0 at the start and after every update.
  MuBlock t({.m = 1, .eq = 1});
  // Must have no effect here: without slacks there is no complementarity to relax. muAux
  // nevertheless stays positive, at 1e-8, the smaller of the two tolerances set below.
  t.zq->eff.bar_initmu = 0.1;
  t.zq->opt.feastol = 1e-6;
  t.zq->opt.opttol = 1e-8;
  initmutol(t.zq);
  EXPECT_EQ(t.b->mu, 0.0);
  EXPECT_DOUBLE_EQ(t.b->muAux, 1e-8);
  t.zq->eff.bar_murule = kMonotone;
  // A pending shift must be cleared even though mu stays 0, or it would still be pending at the
  // next update.
  t.b->shiftInitPoint = 1;
  updatemutol(t.zq);
  EXPECT_EQ(t.b->mu, 0.0);
  EXPECT_DOUBLE_EQ(t.b->muAux, 1e-8);
  EXPECT_EQ(t.b->shiftInitPoint, 0);
}

// One variable with a lower bound row: J = [1 | -s] on the bound row,
// gradient 3, multiplier 1, slack 0.5. The dual residual is 2 on the
// variable and s lambda = 0.5 on the slack.
TEST(BarrierMu, ValueAfterTheShiftedInitialPoint) {
  // For the convex start mu becomes 2, the variable's dual residual 3 - 1, which exceeds both the
  // slack's 0.5 and the primal error 0.3. The nearbnd start keeps mu at 0.1. In both cases muPrev
  // follows mu and muAux is a tenth of it.
  struct Case {
    int initpt;
    double expMu, expAux;
  } cases[] = {
      {optWord("bar_initpt", "convex"), 2.0, 0.2},
      {optWord("bar_initpt", "nearbnd"), 0.1, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initpt);
    // jacNnz must be given here because the constructor sizes the arrays from it, and jac() writes
    // by position without a check. With no other rows, the bound row is row 0 and its slack sits
    // right after the single variable.
    MuBlock t({.bnd = 1, .jacNnz = 2});
    t.jac(0, 0, 0, 1.0);
    // The slack's column is scaled by the slack, so this entry must stay the negative of the 0.5
    // set in the next line.
    t.jac(1, 0, t.slackPos(0), -0.5);
    t.pair(0, 0.5, 1.0);
    t.b->gradB[0] = 3.0;
    t.b->gradB[t.slackPos(0)] = -0.1;  // not part of the residual
    t.b->barPrimFeas = 0.3;
    t.b->loopx.feasScale = 1.0;
    t.b->mu = 0.1;
    t.b->shiftInitPoint = 1;
    t.zq->eff.bar_initpt = c.initpt;
    updatemutol(t.zq);
    EXPECT_DOUBLE_EQ(t.b->mu, c.expMu);
    EXPECT_DOUBLE_EQ(t.b->muPrev, c.expMu);
    EXPECT_DOUBLE_EQ(t.b->muAux, c.expAux);
    EXPECT_EQ(t.b->shiftInitPoint, 0);
  }
}

// One inequality pair s = 1, lambda = 1 (gap 1) and a relative slack step.
TEST(BarrierMu, PredictorValue) {
  // ds is relative to s: the new slack is s * (1 + alphaP * ds). With ds = -2 it reaches 0 at
  // alphaP = 0.5; the predicted gap is then 0, and the result is lifted to 1e-8 * muPrev.
  struct Case {
    const char* name;
    double ds, dl;
    double alphaP, alphaD, muDyn;
  } cases[] = {
      // Full step to s = 0.5: mu = gap (0.5)^3.
      {"full step", -0.5, 0.0, 1.0, 1.0, 0.125},
      // The slack reaches 0: the lower end of the interval around muPrev 1.
      {"step to the boundary", -2.0, 0.0, 0.5, 1.0, 1e-8},
      // lambda halves as well: (0.25)^3.
      {"primal and dual", -0.5, -0.5, 1.0, 1.0, 0.015625},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MuBlock t({.m = 1, .ineq = 1});
    t.zq->eff.bar_murule = optWord("bar_murule", "dampmpc");
    t.pair(0, 1.0, 1.0);
    t.b->muPrev = 1.0;
    t.b->dx[t.slackPos(0)] = c.ds;
    t.b->dLambda[t.slackRow(0)] = c.dl;
    double aP = 0, aD = 0;
    computeDynamicMu(t.zq, 1.0, t.b->xB, t.b->lambdaB, t.b->dx, t.b->dLambda, t.b->xTrial,
                     t.b->wC[1], t.b->wC[2], &aP, &aD);
    EXPECT_DOUBLE_EQ(aP, c.alphaP);
    EXPECT_DOUBLE_EQ(aD, c.alphaD);
    // The predictor leaves its value in muDyn; only the two step lengths come back through the
    // pointers.
    EXPECT_LT(rel(t.b->mux.muDyn, c.muDyn), 1e-12);
  }
}

// Every barrier-parameter rule, with and without the penalty formulation
// and from the shifted convex start, reaches HS071's optimum with the
// host's multipliers (those of penalised rows divided by the objective
// weight).
TEST(BarrierMu, EveryRuleReachesTheOptimum) {
  // The loops make 6 * 3 * 2 = 36 solves, each on a new model so that no options or multipliers
  // carry over.
  const char* rules[] = {"monotone", "adaptive", "probing", "dampmpc", "fullmpc", "quality"};
  const char* penalties[] = {"none", "all", "equalities"};
  for (const char* rule : rules)
    for (const char* pen : penalties)
      for (const char* initpt : {"auto", "convex"}) {
        SCOPED_TRACE(std::string(rule) + " " + pen + " " + initpt);
        ip_test::Hs071 m;
        m.setString("bar_murule", rule);
        m.setString("bar_penaltycons", pen);
        m.setString("bar_initpt", initpt);
        // A failed solve ends the whole test, since its point and multipliers would mean nothing;
        // the trace names the combination.
        ASSERT_EQ(m.solve(), 0) << m.out;
        EXPECT_NEAR(m.obj, 17.014017, 17.014017 * 1e-6);
        EXPECT_NEAR(m.x[1], 4.743000, 1e-5);
        EXPECT_NEAR(m.lambda[0], -0.552294, 1e-5);
        EXPECT_NEAR(m.lambda[1], 0.161469, 1e-5);
        // The multipliers of the two constraints come first, so index 2 belongs to the first
        // variable, which is at its lower bound in the solution.
        EXPECT_NEAR(m.lambda[2], -1.087871, 1e-5);
      }
}

}  // namespace
