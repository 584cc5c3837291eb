/*
 * Gives chosen constraints penalty variables that absorb their violation, and steers how strongly
 * that violation counts against the objective. penaltyBarSetup must come first, because the other
 * functions rely on its counts and on the order of penCon to find the penalty entries behind the
 * pre_n variables. The start and reset functions fill those entries, and the two norms measure
 * them. penaltyBarUpdatePi compares their sum with a history kept in mux, first raising penaltyPi
 * and then shrinking penaltyPiRatio, and enters or leaves the feasibility mode according to the
 * result.
 */
#include "interior/bar_penalty.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "interior/barrier.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

constexpr double kEps = DBL_EPSILON;  // 2^-52
// Internal value of the effective bar_penaltycons: only the constraints the
// start point violates.
constexpr int kPenaltyViolated = 4;

// Relative for bounds above 1 and absolute otherwise: 1000 gives 1e-3, while 0.5 and -1000 both
// give 1e-6.
double tolOf(double bound) { return 1e-6 * std::max(1.0, bound); }

bool lowerType(int type) { return type == 1 || type == 3; }
bool upperType(int type) { return type == 2 || type == 6; }
bool eqType(int type) { return type == 4; }

}  // namespace

void penaltyBarSetup(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarMuFields& u = b->mux;
  // Counts and the switch are cleared before the early returns, so a rule or algorithm without
  // penalties leaves the formulation off.
  u.numPenCons = 0;
  b->numPenIneq = b->numPenEq = b->numPenVars = 0;
  b->penaltyOn = 0;
  b->penaltyMarks = 1;
  const int rule = zq->eff.bar_penaltycons;
  const int alg = zq->eff.algorithm;
  const bool all = rule == optWord("bar_penaltycons", "all");
  const bool eqs = rule == optWord("bar_penaltycons", "equalities");
  const bool violated = rule == kPenaltyViolated;
  if (!(all || eqs || violated)) return;
  if (alg != optWord("algorithm", "direct") && alg != optWord("algorithm", "cg")) return;
  const int m = zq->pre_m;
  // A constraint is entered at most once, so m entries suffice.
  zqAlloc(zq, &b->penCon, m);
  for (int j = 0; j < m; ++j) {
    const int type = zq->conType[j];
    const double c = zq->pre_c[j];
    const double lo = zq->pre_con_lo_bnds[j], up = zq->pre_con_up_bnds[j];
    int kind = 0;  // 1 inequality, 2 equality
    if (lowerType(type)) {
      if (all || (violated && lo > c + tolOf(lo))) kind = 1;
    } else if (upperType(type)) {
      if (all || (violated && c > up + tolOf(up))) kind = 1;
    } else if (eqType(type)) {
      if (all || eqs || (violated && std::fabs(c - up) > tolOf(up))) kind = 2;
    }
    if (kind == 0) continue;
    b->penCon[u.numPenCons++] = j;
    if (kind == 1)
      ++b->numPenIneq;
    else
      ++b->numPenEq;
  }
  // Three inequalities and two equalities give 3 + 2 * 2 = 7 variables.
  b->numPenVars = b->numPenIneq + 2 * b->numPenEq;
  b->penaltyOn = b->numPenVars > 0 ? 1 : 0;
}

void penaltyBarInitVars(ZQ_context* zq, double value, int flag, double* x) {
  const ZqBarrier* b = zq->bar;
  const double v = flag == 0 ? 0.1 : value;
  const int n = zq->pre_n;
  for (int k = 0; k < b->numPenVars; ++k) x[n + k] = v;
}

double penaltyBarResetVars(ZQ_context* zq, int flag, const double* cval, const double* lo,
                           const double* up, double* x, double r) {
  const ZqBarrier* b = zq->bar;
  constexpr double kLeast = 5e-16;
  int k = zq->pre_n;
  for (int i = 0; i < b->mux.numPenCons; ++i) {
    const int j = b->penCon[i];
    const int type = zq->conType[j];
    if (eqType(type)) {
      const double d = cval[j] - up[j];
      // The two parts differ by exactly d and both stay positive. For d = 3 and r = 4, h = 2.5 and
      // the parts are 6 and 3.
      const double h = std::sqrt(d * d + r * r) / 2.0;
      x[k] = std::max(kLeast, (r + d) / 2.0 + h);
      x[k + 1] = std::max(kLeast, (r - d) / 2.0 + h);
      k += 2;
      continue;
    }
    const double d = lowerType(type) ? cval[j] - lo[j] : up[j] - cval[j];
    // Inequality slacks follow the first numBarVars entries in row order, so the equality rows are
    // subtracted from the row index.
    const int s = b->numBarVars + (b->conRow[j] - b->numEqRows);
    double p, sv;
    if (flag) {
      // Both values come out positive with sv - p = d. For d = -3 and r = 2, p = (5 + 3) / 2 + 2 =
      // 6 and sv = 3.
      p = (std::sqrt(d * d + 4.0 * r * r) - d) / 2.0 + r;
      sv = d + p;
    } else {
      // Keeps the current slack where it can and moves it just enough for p to be about 1e-8 or
      // more, again with sv - p = d. A slack of 2 with d = -1 stays and gives p = 3.
      const double s0 = x[s];
      if (s0 >= d + 1e-8) {
        sv = s0;
        p = s0 - d;
      } else if (s0 >= d) {
        sv = s0 + 1e-8;
        p = sv - d;
      } else {
        sv = d + 1e-8;
        p = 1e-8;
      }
    }
    x[k] = std::max(kLeast, p);
    x[s] = std::max(kLeast, sv);
    ++k;
  }
  return 4.0 * r * r;
}

void penaltyBarUpdatePi(ZQ_context* zq, const double* x) {
  ZqBarrier* b = zq->bar;
  ZqBarMuFields& u = b->mux;
  const ZqBarLoopFields& l = b->loopx;
  const bool mipNode = zq->role[kZqRoleMipSub] != 0;
  const double L = (mipNode && !b->switchingOn)
                       ? std::min(std::max(b->switchPenalty2, 1e10 * b->mu), 1e20)
                       : b->switchPenalty1;
  const double target = l.feasScale * b->muAux;
  const bool monotone = zq->eff.bar_murule == optWord("bar_murule", "monotone") ||
                        (l.tempMonotone && l.tempMonotoneIters > 1);
  const bool phaseMode = b->barrierMode == 3;
  const int count = phaseMode ? l.mode3Iters : zq->num_iters;
  const bool feasible = l.feasiblePoint != 0;

  if (phaseMode && count == 0) std::fill(u.penHist, u.penHist + 100, 0.0);

  const int n = zq->pre_n;
  double maxP = 0.0, sumP = 0.0;
  for (int k = 0; k < b->numPenVars; ++k) {
    const double p = x[n + k];
    maxP = std::max(maxP, p);
    sumP += std::max(0.0, p);
  }

  bool increase = false, large = false;
  if ((zq->num_iters == 0 || zq->drv.bar_outer_iters == 0) && b->getFeasible && !feasible) b->forceUpdate = 1;
  if (feasible) {
    // The penalty outweighs the objective by more than needed at a feasible point. A penaltyPi of
    // 1e5 with ratio 1e-3 passes, and the ratio is raised to 0.1 below.
    if (b->penaltyPiRatio < 1.0 && b->penaltyPi >= L && b->penaltyPi > 1e6 * b->penaltyPiRatio &&
        !phaseMode)
      large = true;
  } else if (maxP > target && (b->penaltyPi < L || b->penaltyPiRatio > kEps) && count >= 1) {
    if (b->subproblemSolved) {
      increase = true;
    } else if (count > 3) {
      // The history has not been shifted yet, so these are the three previous sums. After 10, 9
      // and 8, a sum above 9 counts as too little progress.
      const double newest = std::max({u.penHist[0], u.penHist[1], u.penHist[2]});
      increase = sumP > 0.9 * newest;
    }
  }

  if (b->penaltyPi > 10.0 * L) {
    const double old = b->penaltyPi;
    // Both weights shrink by the same factor, down to kEps for the ratio. With L = 10, a penaltyPi
    // of 200 and ratio 0.4 become 10 and 0.02.
    b->penaltyPi = L;
    if (b->penaltyPiRatio > kEps) b->penaltyPiRatio = std::max(kEps, b->penaltyPiRatio * L / old);
  }

  // The penalty sum has not fallen below the largest of its last 100 values:
  // measured only once the history holds 100 updates.
  bool stalled = false;
  if (count > 100) {
    const double M = *std::max_element(u.penHist, u.penHist + 100);
    stalled = sumP > 0.999999 * M;
    if (!feasible && !increase && !b->inFeasPhase) increase = stalled;
  }

  // Runs after the tests above, so that the new sum is never compared with itself. Copying
  // backwards is needed because the ranges overlap.
  std::copy_backward(u.penHist, u.penHist + 99, u.penHist + 100);
  u.penHist[0] = sumP;

  if (increase || large || b->forceUpdate) {
    // penaltyPi grows tenfold until it reaches L, and from that same update on the ratio falls
    // tenfold instead. A forced update jumps to both limits at once, which selects the feasibility
    // mode below.
    if (!large && (b->penaltyPi < L || b->forceUpdate))
      b->penaltyPi = b->forceUpdate ? std::max(b->penaltyPi, L) : 10.0 * b->penaltyPi;
    if (b->penaltyPi >= L || b->forceUpdate) {
      if (large)
        b->penaltyPiRatio = std::min(b->penaltyPi / 1e6, 1.0);
      else if (b->forceUpdate)
        b->penaltyPiRatio = std::min(b->penaltyPiRatio, kEps);
      else
        b->penaltyPiRatio *= 0.1;
    }
    b->subproblemSolved = 0;
    if (monotone) b->muUpdateDue = 0;
  }

  if (b->penaltyPi < L || b->penaltyPiRatio > kEps) {
    if (b->inFeasPhase && !b->switchingOn) {
      zq->eff.initpenalty = u.savedPenaltyNu;
      b->mu = u.savedMu;
      b->inFeasPhase = 0;
    }
    u.penFeasCount = 0;
  } else {
    // The objective has lost its weight: the penalty drives the iteration.
    if (!b->inFeasPhase) {
      // Saved on entry only, so later updates in the mode cannot overwrite the values to restore.
      u.savedPenaltyNu = zq->eff.initpenalty;
      u.savedMu = b->mu;
    }
    const int userFeasible = zq->opt.bar_feasible;
    if (userFeasible != optWord("bar_feasible", "get") &&
        userFeasible != optWord("bar_feasible", "get_stay"))
      zq->eff.bar_murule = optWord("bar_murule", "monotone");
    b->inFeasPhase = 1;
    ++u.penFeasCount;
    // A node relaxation that stays infeasible through 100 updates of the
    // feasibility mode, with the penalty sum stalled over its history, is
    // closed as infeasible.
    if (mipNode && !zq->mip.node_relax2 && !feasible && stalled && u.penFeasCount > 100) {
      zq->return_code = ZQ_RC_INFEASIBLE;
      b->stepOutcome = 3;
    }
  }
  // The request lasts for one update and is cleared only after both weights have used it.
  b->forceUpdate = 0;
}

double penaltyErrorInfNorm(ZQ_context* zq, const double* x) {
  const ZqBarrier* b = zq->bar;
  double v = 0.0;
  for (int k = 0; k < b->numPenVars; ++k) v = std::max(v, x[zq->pre_n + k]);
  return v;
}

double penaltyErrorOneNorm(ZQ_context* zq, const double* x, int positivePart) {
  const ZqBarrier* b = zq->bar;
  double v = 0.0;
  for (int k = 0; k < b->numPenVars; ++k) {
    const double p = x[zq->pre_n + k];
    // Without positivePart negative entries offset positive ones: 2 and -0.5 give 1.5 instead of
    // 2.
    v += positivePart ? std::max(0.0, p) : p;
  }
  return v;
}
