// Penalty formulation of constraints: the choice of the penalised
// constraints, the values on entering the feasibility phase, the update of
// the two weights with the penalty feasibility mode, and the proximal
// products of the feasibility phase, on blocks laid out by hand.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "interior/bar_mu_fixture.h"
#include "interior/bar_penalty.h"
#include "interior/bar_proximal.h"

namespace {

// The presolved constraint data a test points the context at; cleared
// again before the context is released.
struct PreCons {
  ZQ_context* zq;
  std::vector<int> type;
  std::vector<double> c, lo, up;
  PreCons(ZQ_context* z, std::vector<int> t, std::vector<double> cv, std::vector<double> l,
          std::vector<double> u)
      : zq(z), type(std::move(t)), c(std::move(cv)), lo(std::move(l)), up(std::move(u)) {
    zq->conType = type.data();
    zq->pre_c = c.data();
    zq->pre_con_lo_bnds = lo.data();
    zq->pre_con_up_bnds = up.data();
  }
  ~PreCons() {
    zq->conType = nullptr;
    zq->pre_c = zq->pre_con_lo_bnds = zq->pre_con_up_bnds = nullptr;
  }
};

struct SetupCase {
  const char* name;
  int rule, alg;
  std::vector<int> penCon;
  int ineq, eq;
};

// c0 lower bound 1 at value 0 (violated), c1 upper bound 1 at 0.5, c2
// equality 2 at 2 + 1e-7 (within 1e-6 max(1, 2)), c3 range [0, 1] at 5
// (only its lower bound is tested), c4 free, c5 quadratic form of a norm
// constraint (upper bound 0) at 1 (violated).
TEST(BarrierPenalty, ChoiceOfPenalisedConstraints) {
  constexpr int kDirect = optWord("algorithm", "direct");
  const SetupCase cases[] = {
      {"none", optWord("bar_penaltycons", "none"), kDirect, {}, 0, 0},
      {"all", optWord("bar_penaltycons", "all"), kDirect, {0, 1, 2, 3, 5}, 4, 1},
      {"equalities", optWord("bar_penaltycons", "equalities"), kDirect, {2}, 0, 1},
      {"violated at the start", 4, kDirect, {0, 5}, 2, 0},
      {"conjugate-gradient variant", optWord("bar_penaltycons", "all"), optWord("algorithm", "cg"),
       {0, 1, 2, 3, 5}, 4, 1},
      {"active-set algorithm", optWord("bar_penaltycons", "all"), optWord("algorithm", "active"), {}, 0, 0},
  };
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.name);
    MuBlock t({.m = 6});
    PreCons pc(t.zq, {1, 2, 4, 3, 0, 6}, {0, 0.5, 2 + 1e-7, 5, 0, 1}, {1, -1e30, 2, 0, -1e30, -1e30},
               {1e30, 1, 2, 1, 1e30, 0});
    t.zq->eff.bar_penaltycons = c.rule;
    t.zq->eff.algorithm = c.alg;
    penaltyBarSetup(t.zq);
    EXPECT_EQ(t.b->penaltyMarks, 1);
    ASSERT_EQ(t.b->mux.numPenCons, int(c.penCon.size()));
    for (size_t i = 0; i < c.penCon.size(); ++i) EXPECT_EQ(t.b->penCon[i], c.penCon[i]);
    EXPECT_EQ(t.b->numPenIneq, c.ineq);
    EXPECT_EQ(t.b->numPenEq, c.eq);
    EXPECT_EQ(t.b->numPenVars, c.ineq + 2 * c.eq);
    EXPECT_EQ(t.b->penaltyOn, c.ineq + c.eq > 0 ? 1 : 0);
  }
  // Equalities asked for where there are none: no penalty variables.
  MuBlock t({.m = 1});
  PreCons pc(t.zq, {1}, {0}, {1}, {1e30});
  t.zq->eff.bar_penaltycons = optWord("bar_penaltycons", "equalities");
  penaltyBarSetup(t.zq);
  EXPECT_EQ(t.b->penaltyOn, 0);
}

// c0 lower-type inequality (row 1, its slack after the barrier variables),
// c1 equality (row 0): penalty variables x1 (c0) and x2, x3 (c1).
TEST(BarrierPenalty, ValuesOnEnteringTheFeasibilityPhase) {
  struct Case {
    const char* name;
    int flag;
    double v0, s0;          // value of c0 (lower bound 1) and its saved slack
    double p0, slack0;      // expected
  } cases[] = {
      // d = -0.5, r = 0.5: p = (sqrt(1.25) + 0.5)/2 + 0.5, s = d + p.
      {"fresh values", 1, 0.5, 0.0, (std::sqrt(1.25) + 0.5) / 2 + 0.5, (std::sqrt(1.25) + 0.5) / 2},
      {"saved slack above d", 0, 3.0, 3.0, 1.0, 3.0},
      {"saved slack just above d", 0, 3.0, 2.0 + 5e-9, 1.5e-8, 2.0 + 1.5e-8},
      {"saved slack below d", 0, 3.0, 1.0, 1e-8, 2.0 + 1e-8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MuBlock t({.n = 1, .m = 2, .pen = 3, .eq = 1, .ineq = 1});
    PreCons pc(t.zq, {1, 4}, {c.v0, 3.0}, {1, 2}, {1e30, 2});
    zqAlloc(t.zq, &t.b->penCon, 2);
    t.b->penCon[0] = 0;
    t.b->penCon[1] = 1;
    t.b->mux.numPenCons = 2;
    t.b->conRow[0] = 1;
    t.b->conRow[1] = 0;
    double* x = t.b->xB;
    x[t.slackPos(0)] = c.s0;
    const double r = 0.5;
    EXPECT_DOUBLE_EQ(penaltyBarResetVars(t.zq, c.flag, pc.c.data(), pc.lo.data(), pc.up.data(), x, r),
                     1.0);
    EXPECT_NEAR(x[1], c.p0, 1e-15);
    EXPECT_NEAR(x[t.slackPos(0)], c.slack0, 1e-15);
    // Equality at d = 1: h = sqrt(1.25)/2, parts (r + d)/2 + h and (r - d)/2 + h.
    const double h = std::sqrt(1.25) / 2;
    EXPECT_DOUBLE_EQ(x[2], 0.75 + h);
    EXPECT_DOUBLE_EQ(x[3], -0.25 + h);
  }
}

// One penalised inequality (penalty variable x1); the limit of the weight is
// L = 1e6 and the feasibility target feasScale muAux = 1e-3.
struct UpdateCase {
  const char* name;
  int feasible;
  double p;               // the penalty variable
  double pi, ratio;
  int iterations, subproblemSolved;
  double histNewest, histOld;  // penHist[0..2] and the other 97 entries
  int getFeasible, forceUpdate, inFeasPhase;
  double expPi, expRatio;
  int expInFeas;
};

TEST(BarrierPenalty, WeightUpdate) {
  constexpr double e = DBL_EPSILON;
  const UpdateCase cases[] = {
      {"above 10 L: cut to L, ratio kept", 0, 0.0, 1e8, 0.5, 5, 0, 0, 0, 0, 0, 0, 1e6, 5e-3, 0},
      {"feasible, tiny objective weight", 1, 0.0, 1e6, 1e-3, 5, 0, 0, 0, 0, 0, 0, 1e6, 1.0, 0},
      {"infeasible, subproblem solved", 0, 1.0, 10, 1.0, 5, 1, 0, 0, 0, 0, 0, 100, 1.0, 0},
      {"infeasible, penalty sum not falling", 0, 1.0, 10, 1.0, 5, 0, 1.0, 0, 0, 0, 0, 100, 1.0, 0},
      {"infeasible, penalty sum falling", 0, 1.0, 10, 1.0, 5, 0, 2.0, 0, 0, 0, 0, 10, 1.0, 0},
      {"too early to compare", 0, 1.0, 10, 1.0, 3, 0, 1.0, 0, 0, 0, 0, 10, 1.0, 0},
      {"at the limit the objective weight drops", 0, 1.0, 1e6, 1.0, 5, 1, 0, 0, 0, 0, 0, 1e6, 0.1, 0},
      {"stalled over 100 updates", 0, 1e-4, 10, 1.0, 150, 0, 1e-4, 1e-4, 0, 0, 0, 100, 1.0, 0},
      {"not stalled over 100 updates", 0, 1e-4, 10, 1.0, 150, 0, 1e-4, 2e-4, 0, 0, 0, 10, 1.0, 0},
      {"forced update enters the feasibility mode", 0, 0.0, 10, 1.0, 5, 0, 0, 0, 0, 1, 0, 1e6, e, 1},
      {"get mode at the first iteration", 0, 0.0, 10, 1.0, 0, 0, 0, 0, 1, 0, 0, 1e6, e, 1},
      {"weights movable again: mode left", 0, 0.0, 10, 1.0, 5, 0, 0, 0, 0, 0, 1, 10, 1.0, 0},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    MuBlock t({.n = 1, .m = 1, .pen = 1, .ineq = 1});
    ZqBarrier* b = t.b;
    b->numPenIneq = 1;
    b->penaltyOn = 1;
    b->switchPenalty1 = 1e6;
    b->switchPenalty2 = 1e3;
    b->loopx.feasScale = 1.0;
    b->muAux = 1e-3;
    b->mu = 0.25;
    b->loopx.feasiblePoint = c.feasible;
    b->xB[1] = c.p;
    b->penaltyPi = c.pi;
    b->penaltyPiRatio = c.ratio;
    t.zq->num_iters = c.iterations;
    t.zq->drv.bar_outer_iters = c.iterations;
    b->subproblemSolved = c.subproblemSolved;
    b->muUpdateDue = 1;
    for (int k = 0; k < 100; ++k) b->mux.penHist[k] = k < 3 ? c.histNewest : c.histOld;
    b->getFeasible = c.getFeasible;
    b->forceUpdate = c.forceUpdate;
    b->inFeasPhase = c.inFeasPhase;
    b->mux.savedPenaltyNu = 42.0;
    b->mux.savedMu = 0.5;
    t.zq->eff.initpenalty = 10.0;
    t.zq->eff.bar_murule = optWord("bar_murule", "monotone");
    penaltyBarUpdatePi(t.zq, b->xB);
    EXPECT_DOUBLE_EQ(b->penaltyPi, c.expPi);
    EXPECT_DOUBLE_EQ(b->penaltyPiRatio, c.expRatio);
    EXPECT_EQ(b->inFeasPhase, c.expInFeas);
    EXPECT_EQ(b->forceUpdate, 0);
    EXPECT_DOUBLE_EQ(b->mux.penHist[0], std::max(0.0, c.p));
    const bool moved = c.expPi != c.pi || c.expRatio != c.ratio || c.expInFeas;
    if (moved && c.expPi > c.pi) {
      // A raise ends the subproblem, and the monotone rule waits for it.
      EXPECT_EQ(b->subproblemSolved, 0);
      EXPECT_EQ(b->muUpdateDue, 0);
    }
    if (c.expInFeas && !c.inFeasPhase) {
      EXPECT_DOUBLE_EQ(b->mux.savedPenaltyNu, 10.0);
      EXPECT_DOUBLE_EQ(b->mux.savedMu, 0.25);
      EXPECT_EQ(b->mux.penFeasCount, 1);
    }
    if (c.inFeasPhase && !c.expInFeas) {
      EXPECT_DOUBLE_EQ(t.zq->eff.initpenalty, 42.0);
      EXPECT_DOUBLE_EQ(b->mu, 0.5);
    }
  }
}

// The feasibility mode turns the rule monotone unless the user asked to
// get feasible first.
TEST(BarrierPenalty, FeasibilityModeRule) {
  struct Case {
    int userFeasible, expRule;
  } cases[] = {
      {optWord("bar_feasible", "no"), optWord("bar_murule", "monotone")},
      {optWord("bar_feasible", "get"), optWord("bar_murule", "dampmpc")},
      {optWord("bar_feasible", "get_stay"), optWord("bar_murule", "dampmpc")},
  };
  for (const Case& c : cases) {
    MuBlock t({.m = 1, .pen = 1, .ineq = 1});
    t.b->switchPenalty1 = 1e6;
    t.b->penaltyPi = 1e6;
    t.b->penaltyPiRatio = DBL_EPSILON;
    t.zq->num_iters = 5;
    t.zq->opt.bar_feasible = c.userFeasible;
    t.zq->eff.bar_murule = optWord("bar_murule", "dampmpc");
    penaltyBarUpdatePi(t.zq, t.b->xB);
    EXPECT_EQ(t.b->inFeasPhase, 1);
    EXPECT_EQ(t.zq->eff.bar_murule, c.expRule) << c.userFeasible;
  }
}

// A node relaxation in the feasibility mode is closed as infeasible only
// when its penalty sum has stalled over the last 100 updates: before 100
// iterations there is no such history (and no claim), after them a sum at
// the history's largest value is claimed, a falling one is not.
TEST(BarrierPenalty, NodeInfeasibilityNeedsAStalledHistory) {
  struct Case {
    const char* name;
    int iterations;
    double history;  // every one of the last 100 sums; the current sum is 1
    bool claim;
  };
  const Case cases[] = {
      {"50 iterations: no history", 50, 1.0, false},
      {"150 iterations, stalled", 150, 1.0, true},
      {"150 iterations, falling", 150, 2.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MuBlock t({.m = 1, .pen = 1, .ineq = 1});
    ZqBarrier* b = t.b;
    t.zq->role[kZqRoleMipSub] = 1;
    t.zq->mip.node_relax2 = 0;
    b->penaltyOn = 1;
    b->switchPenalty2 = 1e3;
    b->mu = 1e-12;  // the node's penalty limit is then switchPenalty2
    b->penaltyPi = 1e3;
    b->penaltyPiRatio = DBL_EPSILON;
    b->inFeasPhase = 1;
    b->loopx.feasiblePoint = 0;
    b->loopx.feasScale = 1.0;
    b->muAux = 1e-3;
    b->xB[1] = 1.0;
    b->mux.penFeasCount = 100;
    for (double& h : b->mux.penHist) h = c.history;
    t.zq->num_iters = c.iterations;
    t.zq->drv.bar_outer_iters = c.iterations;
    t.zq->return_code = 0;
    penaltyBarUpdatePi(t.zq, b->xB);
    EXPECT_EQ(b->mux.penFeasCount, 101);
    EXPECT_EQ(t.zq->return_code, c.claim ? ZQ_RC_INFEASIBLE : 0);
    EXPECT_EQ(b->stepOutcome == 3, c.claim);
  }
}

// rho 0.5 over two user variables v = (1, 2): scalarprox with w = 2 adds
// rho w^2 v, diagprox with D = (1, 3) adds rho D v; nothing outside the
// feasibility phase or with a quasi-Newton Hessian.
TEST(BarrierPenalty, ProximalProducts) {
  struct Case {
    const char* name;
    int switchobj, hessopt, mode;
    double out0, out1;
  } cases[] = {
      {"scalarprox", optWord("bar_switchobj", "scalarprox"), optWord("hessopt", "exact"), 3, 12, 14},
      {"diagprox", optWord("bar_switchobj", "diagprox"), optWord("hessopt", "product"), 3, 10.5, 13},
      {"outside the phase", optWord("bar_switchobj", "scalarprox"), optWord("hessopt", "exact"), 2, 10, 10},
      {"quasi-Newton Hessian", optWord("bar_switchobj", "scalarprox"), optWord("hessopt", "bfgs"), 3, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MuBlock t({.n = 2});
    std::vector<double> D = {1, 3};
    t.b->proximalDiag = D.data();
    t.b->proximalWeight = 0.5;
    t.b->proximalScale = 2.0;
    t.b->barrierMode = c.mode;
    t.zq->opt.bar_switchobj = c.switchobj;
    t.zq->eff.hessopt = c.hessopt;
    const double v[] = {1, 2};
    double hv[] = {10, 10};
    proximalityUpdateWv(t.zq, v, hv);
    EXPECT_DOUBLE_EQ(hv[0], c.out0);
    EXPECT_DOUBLE_EQ(hv[1], c.out1);
    // y := alpha D o x + beta y.
    double y[] = {1, 1};
    proximalityDiagScale(t.zq, 2, D.data(), v, y, 2.0, -1.0);
    EXPECT_DOUBLE_EQ(y[0], 1.0);
    EXPECT_DOUBLE_EQ(y[1], 11.0);
    t.b->proximalDiag = nullptr;
  }
}

}  // namespace
