// Slack resets and strict-feasibility tests of the barrier.
#include "interior/bar_slacks.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "interior/bar_merit.h"
#include "interior/barrier.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

namespace {

constexpr int kFixed = 4;

bool debugOn(const ZQ_context* zq) { return zq->opt.debug == optWord("debug", "problem"); }

// A null flag array means that no index has to be honoured.
bool honours(const int* flags, int i) { return flags && flags[i] == 1; }

// One pass of resetSlacks over the block, with the merit's running norm t.
struct SlackReset {
  ZQ_context* zq;
  ZqBarrier* b;
  double* x;
  double* phi;
  double* cBar;
  int tryFlag;
  double mu, nu, t;
  bool pullUpAllowed;

  // Sets the residual of row r to value and swaps its square in cSqSum, so t stays the norm of
  // cBar without another pass over the rows. The max with 0 catches a sum that the subtraction
  // rounds to just below zero.
  void dropRow(int r, double value) {
    b->cSqSum -= b->cSq[r];
    b->cSq[r] = value * value;
    b->cSqSum += b->cSq[r];
    cBar[r] = value;
    t = std::sqrt(std::max(b->cSqSum, 0.0));
  }

  // Rules (i)-(iv) for the slack at primal position p of row r whose
  // allowed value is rAllowed; ratioIdx indexes slackMultRatio.
  void relaxed(int r, int p, int ratioIdx, double rAllowed) {
    double& s = x[p];
    const double ratio = b->slackMultRatio[ratioIdx];
    bool reset = false;
    if (tryFlag && s > rAllowed) {
      // A lowered slack must keep at least the share 1 - fracToBoundary of the slack in xB.
      const double floor = std::max(5e-16, (1.0 - b->fracToBoundary) * b->xB[p]);
      const double rest = std::sqrt(std::max(b->cSqSum - b->cSq[r], 0.0));
      // Lowering zeroes the residual but raises the log term, so it is taken only if the merit
      // does not rise. With mu 0.1, nu 1, s 2, rAllowed 1 and no other residual, 0 is compared
      // with -0.069 + 1, and the slack is lowered.
      if (rAllowed >= floor && ratio >= 1.0 && -mu * std::log(rAllowed) + nu * rest <= -mu * std::log(s) + nu * t)
        reset = true;
    }
    // Raising a slack to its allowed value lowers the log term and the residual together, so it
    // needs no merit test.
    if (s < rAllowed) reset = true;
    if (reset) {
      *phi += mu * std::log(s) - mu * std::log(rAllowed);
      s = rAllowed;
      dropRow(r, 0.0);
      return;
    }
    if (s > rAllowed && pullUpAllowed && ratio < 0.01) {
      const double base = -mu * std::log(s) + nu * t;
      // Tries to lift a slack that its ratio marks as strongly shrunk, even though its residual
      // grows. The first factor whose log gain pays for the residual wins: a ratio of 0.005 tries
      // 200, 20 and 2. The cap of 1e6 also covers a ratio of 0.
      for (double k = std::min(1.0 / ratio, 1e6); k > 1.0; k /= 10.0) {
        const double s2 = k * s;
        const double v = rAllowed - s2;
        const double sum = b->cSqSum - b->cSq[r] + v * v;
        if (-mu * std::log(s2) + nu * std::sqrt(std::max(sum, 0.0)) <= base) {
          *phi += mu * std::log(s) - mu * std::log(s2);
          s = s2;
          dropRow(r, v);
          return;
        }
      }
    }
  }

  // Exact reset of the slack at p to the value rAllowed; withPos says
  // whether the debug report names the slack position.
  void exact(int r, int p, double rAllowed, bool withPos) {
    double& s = x[p];
    // The log terms are exchanged only for positive values; a new slack at or below zero leaves
    // phi without a term for it.
    if (s > 0.0) *phi += mu * std::log(s);
    s = rAllowed;
    dropRow(r, 0.0);
    if (s > 0.0) {
      *phi -= mu * std::log(s);
    } else if (debugOn(zq) && withPos) {
      zql_printf(zq, "ERROR: non-positive slack! x[%d]=%e <resetSlacks>\n", p, s);
    } else if (debugOn(zq)) {
      zql_printf(zq, "ERROR: non-positive slack! %e <resetSlacks>\n", s);
    }
  }
};

}  // namespace

void resetSlacks(ZQ_context* zq, double* x, double* phi, double* cBar, int tryFlag) {
  ZqBarrier* b = zq->bar;
  if (b->numSlacks + b->coneDim == 0 || !b->cSq) return;
  // The last argument allows lifting a slack above its allowed value only at an infeasible point,
  // outside the feasibility phase and while feasPhaseEntries is 0.
  SlackReset R{zq, b, x, phi, cBar, tryFlag, b->mu, b->penaltyNuTrial, std::sqrt(std::max(b->cSqSum, 0.0)),
               !b->loopx.feasiblePoint && !b->inFeasPhase && b->loopx.feasPhaseEntries == 0};
  const bool stayFeasMode = b->stayFeasible && b->inFeasibleMode;
  const int nb = b->numBarVars;
  const double big = zq->opt.bndrange;

  // Ordinary inequality rows.
  for (int j = 0; j < b->numIneqRows; ++j) {
    const int r = b->numEqRows + j;
    const int p = nb + j;
    const bool loFinite = std::fabs(b->rowLo[r]) < big, upFinite = std::fabs(b->rowUp[r]) < big;
    const double allowed = b->rowUpperSense[r] ? -b->cViolB[r] : b->cViolB[r];
    const int con = b->rowCon[r];
    if (b->inFeasibleMode && (b->stayFeasible || (con >= 0 && honours(zq->drv.pre_con_honorbnds, con)))) {
      // A row without a finite bound keeps its slack and only has its residual cleared.
      const double target = (loFinite || upFinite) ? allowed : x[p];
      R.exact(r, p, target, false);
      continue;
    }
    if (!loFinite && !upFinite) continue;
    R.relaxed(r, p, j, allowed);
  }

  // Cones: take the residuals when they lie further inside.
  const ZqConeData& k = b->cone;
  for (int c = 0; c < b->numCones; ++c) {
    const int r0 = b->numEqRows + b->numIneqRows + k.offsets[c];
    const int p0 = nb + b->numIneqRows + k.offsets[c];
    const int dim = k.dims[c];
    const double* rv = b->cViolB + r0;
    double* xv = x + p0;
    double rTail = 0.0, xTail = 0.0;
    for (int d = 1; d < dim; ++d) rTail += rv[d] * rv[d], xTail += xv[d] * xv[d];
    const double rMeasure = rv[0] * rv[0] - rTail, xMeasure = xv[0] * xv[0] - xTail;
    // The residual must lie strictly inside the cone and have the larger measure. For rv = (3, 1,
    // 2) and xv = (2, 1, 1) the measures are 4 and 2, so xv takes rv and phi changes by 0.5 mu
    // (log 2 - log 4).
    if (std::sqrt(rTail) < rv[0] && rMeasure > xMeasure) {
      if (xMeasure > 0.0) *phi += 0.5 * R.mu * std::log(xMeasure);
      *phi -= 0.5 * R.mu * std::log(rMeasure);
      std::copy(rv, rv + dim, xv);
      for (int d = 0; d < dim; ++d) R.dropRow(r0 + d, 0.0);
    }
  }

  // Bound rows of the user variables.
  const int userBnd = b->numBndRows - 2 * b->numRelaxEq - b->numPenVars - b->numConicQuadCons;
  const int firstRow = b->numRows + b->numFixRows;
  const int firstSlack = nb + b->numIneqRows + b->coneDim;
  for (int j = 0; j < userBnd; ++j) {
    const int r = firstRow + j, p = firstSlack + j;
    const int var = b->bndVar[j];
    const bool lower = b->bndIsLower[j] != 0;
    if (stayFeasMode || honours(zq->drv.pre_honorbnds, var)) {
      // Recomputed from x, so the slack becomes the true distance to the bound: x = 3 under an
      // upper bound of 5 gives -2 here and a slack of 2.
      b->cViolB[r] = x[var] - b->bndVal[j];
      R.exact(r, p, lower ? b->cViolB[r] : -b->cViolB[r], true);
      continue;
    }
    R.relaxed(r, p, b->numIneqRows + j, lower ? b->cViolB[r] : -b->cViolB[r]);
  }
}

void trialStepSlackResetAndAred(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (b->numSlacks == 0 || !b->cSq) {
    meritComputeAred(zq);
    return;
  }
  b->cSqSum = 0.0;
  // Ratios of 1 stand for steps that were not cut: relaxed then never lifts a slack, and may lower
  // one when tryFlag is set.
  if (!b->directStep) std::fill(b->slackMultRatio, b->slackMultRatio + b->numSlacks, 1.0);
  const bool once = zq->pclass.is_lp || zq->pclass.is_qp;
  const int seg = b->numSlacks + b->coneDim;
  double* trialSeg = b->xTrial + b->numBarVars;
  ZqWork<double> savedSeg(zq, once ? 0 : seg);
  ZqWork<double> savedViol(zq, once ? 0 : b->numCons);
  if (!once) {
    std::copy(trialSeg, trialSeg + seg, savedSeg.get());
    std::copy(b->cViolB, b->cViolB + b->numCons, savedViol.get());
  }
  // The first pass may change these values, and the second has to start from the same state, so
  // they are kept for LP and QP too, where only one pass runs.
  const double phiTrial = b->phiTrial, penalty = zq->eff.initpenalty, nuTrial = b->penaltyNuTrial;
  const double nuLow = b->nuLow, nuFlex2 = b->nuFlex2;
  // Rebuilds the squares from cTrial before each reset, because dropRow updates them in place and
  // relies on cSqSum matching cSq.
  auto pass = [&](int tryFlag) {
    b->cSqSum = 0.0;
    for (int i = 0; i < b->numCons; ++i) {
      b->cSq[i] = b->cTrial[i] * b->cTrial[i];
      b->cSqSum += b->cSq[i];
    }
    resetSlacks(zq, b->xTrial, &b->phiTrial, b->cTrial, tryFlag);
    meritComputeAred(zq);
  };
  pass(0);
  // The first pass stands if it reached 1e-8 of a positive predicted reduction. LP and QP stop
  // here in any case, as nothing was saved for them to undo.
  if (once || (b->pRed > 0.0 && b->aRed >= 1e-8 * b->pRed)) return;
  // Undo the reset and try again, now also allowing lower slacks.
  b->phiTrial = phiTrial;
  std::copy(savedSeg.get(), savedSeg.get() + seg, trialSeg);
  std::copy(b->cTrialSaved, b->cTrialSaved + b->numCons, b->cTrial);
  std::copy(savedViol.get(), savedViol.get() + b->numCons, b->cViolB);
  b->nuLow = nuLow;
  zq->eff.initpenalty = penalty;
  b->penaltyNuTrial = nuTrial;
  b->nuFlex2 = nuFlex2;
  pass(1);
}

void checkBounds(ZQ_context* zq, int n, int end, const double* x, const double* lo, const double* up, double tol,
                 const int* bndType, int* strict, int* second) {
  ZqBarrier* b = zq->bar;
  *strict = *second = 1;
  b->varHonourOK = 1;
  const double big = zq->opt.bndrange;
  const bool all = b->stayFeasible && b->inFeasibleMode;
  for (int i = 0; i < n; ++i) {
    if (bndType[i] == kFixed) continue;
    // The test is strict: with tol 0 a variable exactly on its bound counts as touching it. Bounds
    // of size bndrange or more are infinite and are passed over.
    const bool atLo = std::fabs(lo[i]) < big && tol >= x[i] - lo[i];
    const bool atUp = std::fabs(up[i]) < big && tol >= up[i] - x[i];
    if (!atLo && !atUp) continue;
    *strict = *second = 0;
    if (all || honours(zq->drv.pre_honorbnds, i)) b->varHonourOK = 0;
  }
  for (int i = n; i < end; ++i) {
    // The penalty variables need only be positive; tol and the bound arrays play no part for them.
    if (x[i] > 0.0) continue;
    *strict = *second = 0;
    b->varHonourOK = 0;
  }
}

void checkFeasibility(ZQ_context* zq, const double* x, const double* xLo, const double* xUp, const double* c,
                      const double* cLo, const double* cUp, double varTol, double conTol, int honorbnds, int mode,
                      int* feasible, int* varsFeasible) {
  (void)honorbnds;
  ZqBarrier* b = zq->bar;
  *feasible = *varsFeasible = 1;
  b->conHonourOK = 1;
  if (!(b->stayFeasible && mode)) {
    checkBounds(zq, zq->pre_n, b->numVarsWithPen, x, xLo, xUp, varTol, zq->varBndType, feasible, varsFeasible);
  }
  const int* honour = zq->drv.pre_con_honorbnds;
  bool anyHonour = false;
  for (int i = 0; honour && i < zq->pre_m && !anyHonour; ++i) anyHonour = honour[i] == 1;
  const bool all = b->stayFeasible && b->inFeasibleMode;
  for (int i = 0; i < zq->pre_m; ++i) {
    const int t = zq->conType[i];
    // Only the codes 1, 2 and 3 are tested, for the lower bound, the upper bound or both. As with
    // the variables, a row on its bound fails when conTol is 0.
    const bool lowViol = (t == 1 || t == 3) && c[i] - cLo[i] <= conTol;
    const bool upViol = (t == 2 || t == 3) && cUp[i] - c[i] <= conTol;
    if (!lowViol && !upViol) continue;
    *feasible = 0;
    if (all || honours(honour, i)) b->conHonourOK = 0;
    // One violation settles feasible. The scan goes on only while a later honoured row could still
    // clear conHonourOK.
    if (!(anyHonour && b->conHonourOK)) break;
  }
}

void feasibleDebugCheck(ZQ_context* zq) { (void)zq; }
