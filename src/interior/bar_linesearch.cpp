// Line searches of the barrier iteration: backtracking with optional cubic
// interpolation, the weak Wolfe search, the second-order correction of a
// rejected trial and the watchdog.
#include "interior/bar_linesearch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "interior/bar_eval_fc.h"
#include "interior/bar_eval_ga.h"
#include "interior/bar_init.h"
#include "interior/bar_merit.h"
#include "interior/bar_slacks.h"
#include "interior/bar_steplength.h"
#include "interior/barrier.h"
#include "interior/linsys/aug_system.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_newton.h"
#include "linalg/jacobian_qr.h"
#include "linalg/sparse_products.h"
#include "options/option_rows.h"
#include "runtime/numeric.h"
#include "zoquel.h"

namespace {

constexpr double kAcceptRatio = 1e-8;  // least ratio of reductions of an accepted step

double dot(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

double norm2(const double* a, int n) { return std::sqrt(dot(a, a, n)); }

// The trial point must keep the variables whose bounds are honoured inside
// them; such a trial is bound-checked before it is evaluated.
bool boundCheckInForce(const ZQ_context* zq) {
  const ZqBarrier* b = zq->bar;
  return zq->eff.honorbnds == optWord("honorbnds", "always") || (b->stayFeasible && b->inFeasibleMode) ||
         b->penaltyOn || zq->pclass.is_mpec;
}

// checkBounds on x over the user and penalty variables; leaves varHonourOK.
void boundCheck(ZQ_context* zq, const double* x) {
  ZqBarrier* b = zq->bar;
  checkBounds(zq, zq->pre_n, b->numVarsWithPen, x, b->varLo, b->varUp, 0.0, zq->varBndType, &b->feasibleNow,
              &b->varsFeasibleNow);
}

// xTrial := xB advanced by alpha dx (slacks relatively).
void formTrialPoint(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  double* step = b->wP[0];
  for (int i = 0; i < b->numPrimal; ++i) step[i] = b->alpha * b->dx[i];
  std::copy(b->xB, b->xB + b->numPrimal, b->xTrial);
  updateIterate(zq, step, b->xTrial);
}

// Every barrier variable of x lies within its bounds.
bool withinBounds(const ZqBarrier* b, const double* x) {
  for (int j = 0; j < b->numBarVars; ++j)
    if (x[j] < b->varLo[j] || x[j] > b->varUp[j]) return false;
  return true;
}

// A trial's step norm, bound check and evaluation. -1 when the
// evaluation failed for good.
int evaluateTrial(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLsFields& L = b->lsx;
  b->xStepNorm = b->alpha * norm2(b->dx, b->numBarVars);
  zq->request_code = ZQ_EVALFC;
  L.evalPending = 1;
  b->varHonourOK = 1;
  if (boundCheckInForce(zq)) {
    boundCheck(zq, b->xTrial);
    if (!b->varHonourOK) L.evalPending = 0;
  }
  if (L.evalPending && barrierComputeFC(zq, b->xTrial, &b->phiTrial, b->cTrial) != 0) return -1;
  return 0;
}

// The trial cannot be judged: outside the bounds in force, undefined values
// or a step beyond every meaningful size.
bool invalidTrial(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (b->stayFeasible && b->inFeasibleMode && !b->feasibleNow) return true;
  if (b->inFeasibleMode && barrierSomeConstraintHonours(zq)) {
    int feasible = 1, varsFeasible = 1;
    checkFeasibility(zq, b->xTrial, zq->pre_xLoBnds, zq->pre_xUpBnds, zq->pre_c, zq->pre_con_lo_bnds,
                     zq->pre_con_up_bnds, 0.0, 0.0, zq->eff.honorbnds, 1, &feasible, &varsFeasible);
    if (!b->conHonourOK) return true;
  }
  return !b->varHonourOK || !zq->eval_valid || b->xStepNorm >= std::max(1e20, zq->opt.bndrange);
}

// Tiny progress near a solution (at most five times per solve).
bool tinyProgress(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLsFields& L = b->lsx;
  return zq->eval_valid && (b->kktErr < 1e-4 || b->kktErr < 1e-6 * (std::max(1.0, b->loopx.optScale) + 1.0)) &&
         L.meritTrial < L.meritB + 1e-4 * std::fabs(L.meritB) && b->xStepNorm < 1e-4 * (b->xNorm + 1.0) &&
         L.tinyCount < 5;
}

// Whether the trial is accepted.
bool acceptable(const ZQ_context* zq, bool valid) {
  const ZqBarrier* b = zq->bar;
  const ZqBarLsFields& L = b->lsx;
  if (!valid) return false;  // undefined or out-of-bounds points are never taken
  return L.ratio >= kAcceptRatio || L.tinyAccept || b->watchdogState == 1 ||
         (b->watchdogState == 2 && L.meritTrial < L.meritB + 1e-4 * std::fabs(L.meritB)) ||
         (b->numCones > 0 && b->cone.lineSearchReady == 0);
}

void markAccepted(ZQ_context* zq) {
  zq->bar->phase = 12;
  zq->bar->stepOutcome = 1;
}

}  // namespace

int barrierLineSearch(ZQ_context* zq) {
  if (zq->eff.linesearch == optWord("linesearch", "weakwolfe")) return weakWolfeLineSearch(zq);
  return backtrackingLineSearch(zq);
}

namespace {

// The fraction of a backtrack after the first: half the last one, or with
// interpolation the minimiser of the cubic through the merit at the start
// (value and slope) and at the last two trials.
double laterBacktrack(const ZqBarrier* b, bool interpolate) {
  const ZqBarLsFields& L = b->lsx;
  if (interpolate && L.interpOK && b->dirx.alphaMax > 0.0)
    return cubicInterpAlpha(L.predPrevFirst, L.meritB, L.meritPrev1, L.stepPrev1, L.meritPrev0, L.stepPrev0) /
           b->dirx.alphaMax;
  return 0.5 * b->alpha;
}

}  // namespace

int backtrackingLineSearch(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLsFields& L = b->lsx;
  const bool direct = b->directStep != 0;
  const bool flex = zq->eff.bar_penaltyrule == optWord("bar_penaltyrule", "flex");
  const int ls = zq->eff.linesearch;

  // Budget.
  int maxTrials = 0, maxIter = 0;
  if (direct) {
    maxTrials = zq->opt.linesearch_maxtrials;
    const int interval = zq->eff.bar_directinterval;
    if (interval >= 0 && b->cgStepsInRow >= interval) maxTrials = std::max(maxTrials, 10);
    if (zq->pclass.is_lin_constrained || zq->pclass.isConvex == 1) maxTrials = std::max(maxTrials, 6);
    if (b->coneDim > 0) maxTrials = std::max(maxTrials, 10);
    if (b->refinements > 0) maxTrials = std::max(maxTrials, 10);
    if (b->correctorCount > 0) maxTrials = std::max(maxTrials, 3);
    maxIter = b->watchdogRestored ? maxTrials + 1 : maxTrials;
    if (maxIter < 0) return 0;
  }

  L.interpOK = 0;
  L.meritPrev0 = L.meritPrev1 = 0.0;
  L.stepPrev0 = L.stepPrev1 = 0.0;
  bool socUnderWay = false;
  for (int t = 0;; ++t) {
    // Prediction and penalty parameter.
    compute_nu_pred(zq);
    if (t == 0) L.predPrevFirst = L.predPrev;
    if (!b->descentOK) return 0;
    // Trial point and trial multipliers.
    formTrialPoint(zq);
    if (zq->pclass.is_unconstrained)
      L.interpOK = 1;
    else if (zq->pclass.is_bound_constrained)
      L.interpOK = withinBounds(b, b->xB) && withinBounds(b, b->xTrial) ? 1 : 0;
    if (direct || b->useDLambda)
      for (int i = 0; i < b->numCons; ++i) b->lambdaLS[i] = b->lambdaB[i] + b->alpha * b->dLambda[i];
    // Step norm, bound check and evaluation.
    if (evaluateTrial(zq) < 0) return -1;

    for (;;) {
      // Validity and the reductions.
      const bool valid = !invalidTrial(zq);
      if (!valid) {
        b->aRed = -1.0;
        L.ratio = -1.0;
        L.tinyAccept = 0;
      } else {
        if (b->numSlacks + b->coneDim > 0) std::copy(b->cTrial, b->cTrial + b->numCons, b->cTrialSaved);
        trialStepSlackResetAndAred(zq);
        if (!(t == 0 && socUnderWay)) {
          L.meritPrev0 = L.meritPrev1;
          L.stepPrev0 = L.stepPrev1;
          L.meritPrev1 = L.meritTrial;
          L.stepPrev1 = b->alpha * b->dirx.alphaMax;
        }
        meritComputeRatio(zq);
        if (L.ratio < kAcceptRatio) {
          if (tinyProgress(zq)) {
            ++L.tinyCount;
            L.tinyAccept = 1;
          } else {
            L.tinyAccept = 0;
            if (zq->opt.bar_watchdog == optWord("bar_watchdog", "yes") && b->watchdogState == 0 && zq->eval_valid)
              b->watchdogState = barrierWatchdogCheck(zq);
          }
        } else {
          L.tinyAccept = 0;
        }
      }
      // Acceptance.
      if (acceptable(zq, valid)) {
        if (flex && L.ratio >= kAcceptRatio) meritFlexUpdate(zq);
        if (b->socTaken && b->backtracks == 0) std::copy(b->dxSOC, b->dxSOC + b->numPrimal, b->dx);
        markAccepted(zq);
        return 0;
      }
      // Rejected: the evaluation budget, then one second-order correction.
      // A trial whose evaluation was skipped (outside the honoured bounds)
      // has no constraint values to correct.
      if (zq->opt.maxfevals > 0 && zq->num_fc_evals >= zq->opt.maxfevals) return 0;
      if (zq->opt.soc == optWord("soc", "no") || b->socTried || b->watchdogState != 0 || b->numCones != 0 ||
          !L.evalPending)
        break;
      b->socTried = 1;
      barrierTestForSOC(zq);
      if (!b->socTaken) break;
      if (b->numSlacks > 0) std::copy(b->cTrialSaved, b->cTrialSaved + b->numCons, b->cTrial);
      barrierComputeSOC(zq);
      if (L.socFailed) break;
      zq->request_code = ZQ_EVALFC;
      if (barrierComputeFC(zq, b->xTrial, &b->phiTrial, b->cTrial) != 0) return -1;
      socUnderWay = true;  // judge the corrected point
    }

    // Backtracking (direct steps, no watchdog activity).
    if (direct && b->watchdogState == 0) {
      if (!b->descentOK || b->backtracks >= maxTrials) {
        if (b->watchdogRestored) b->alpha = std::min(b->alpha, 0.0);
      } else {
        ++b->backtracks;
        b->alpha = b->backtracks == 1 ? 0.5 : laterBacktrack(b, ls == optWord("linesearch", "interpolate"));
      }
    }
    // The trial budget.
    if (t + 1 > maxIter) return 0;
  }
}

int weakWolfeLineSearch(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLsFields& L = b->lsx;
  const int np = b->numPrimal;
  const int maxTrials = zq->opt.linesearch_maxtrials;
  b->alpha = 1.0;
  const double g0 = dot(b->gradB, b->dx, np);
  if (maxTrials < 0) return 0;
  double lo = 0.0, hi = DBL_MAX;

  // The point of the latest accepted trial, kept in dxSOC (neither the
  // correction nor the watchdog runs under this search), so that a later
  // trial that is not accepted does not replace it.
  bool accepted = false, lastAccepted = false;
  double accAlpha = 0.0, accRed = 0.0, accRatio = 0.0, accPred = 0.0, accNu = 0.0;
  double accMeritTrial = 0.0, accMeritB = 0.0;
  for (int t = 0;; ++t) {
    compute_nu_pred(zq);
    formTrialPoint(zq);
    if (evaluateTrial(zq) < 0) return -1;
    if (b->numSlacks + b->coneDim > 0) std::copy(b->cTrial, b->cTrial + b->numCons, b->cTrialSaved);
    trialStepSlackResetAndAred(zq);
    meritComputeRatio(zq);
    if (L.ratio < kAcceptRatio && tinyProgress(zq)) {
      ++L.tinyCount;
      L.tinyAccept = 1;
    } else {
      L.tinyAccept = 0;
    }
    lastAccepted = acceptable(zq, true);
    if (lastAccepted) {
      markAccepted(zq);
      accepted = true;
      std::copy(b->xTrial, b->xTrial + np, b->dxSOC);
      accAlpha = b->alpha;
      accRed = b->aRed;
      accRatio = L.ratio;
      accPred = b->pRed;
      accNu = b->penaltyNuTrial;
      accMeritTrial = L.meritTrial;
      accMeritB = L.meritB;
    }
    if ((zq->opt.maxfevals > 0 && zq->num_fc_evals >= zq->opt.maxfevals) || b->backtracks >= maxTrials) break;
    ++b->backtracks;
    if (L.meritTrial - L.meritB < 1e-4 * g0 * b->alpha) {
      // Sufficient decrease: test the curvature condition.
      double gradMax = 0.0;
      if (barrierComputeGA(zq, b->xTrial, b->wP[1], &gradMax, nullptr, nullptr) != 0) return -1;
      const double g1 = dot(b->wP[1], b->dx, np);
      if (g1 > 0.5 * g0) break;
      lo = b->alpha;
      b->alpha = hi == DBL_MAX ? 2.0 * lo : 0.5 * (lo + hi);
    } else {
      hi = b->alpha;
      b->alpha = 0.5 * (lo + hi);
    }
    if (t + 1 > maxTrials) break;
  }

  if (accepted && !lastAccepted) {
    // Back to the accepted point; its values are evaluated again so that the
    // context holds the functions of the point the loop takes.
    b->alpha = accAlpha;
    std::copy(b->dxSOC, b->dxSOC + np, b->xTrial);
    b->xStepNorm = b->alpha * norm2(b->dx, b->numBarVars);
    zq->request_code = ZQ_EVALFC;
    if (barrierComputeFC(zq, b->xTrial, &b->phiTrial, b->cTrial) != 0) return -1;
    b->aRed = accRed;
    L.ratio = accRatio;
    b->pRed = accPred;
    b->penaltyNuTrial = accNu;
    L.meritTrial = accMeritTrial;
    L.meritB = accMeritB;
  }
  return 0;
}

void barrierTestForSOC(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  b->socTaken = 0;
  if (b->numCons == 0 || zq->pclass.is_lin_constrained || !zq->eval_valid) return;
  if (zq->opt.soc >= optWord("soc", "yes")) {
    b->socTaken = 1;
    return;
  }
  if (b->directStep) {
    // The merit grew through the constraints while the barrier objective did
    // not.
    b->socTaken = b->aRed < 0.0 && b->phiTrial <= b->phiB ? 1 : 0;
    return;
  }
  // A conjugate-gradient step dominated by its tangential part, or (with no
  // more variables than rows) whose normal step stays well inside the trust
  // region.
  const double normal = std::sqrt(b->cgx.vNormalSq);
  if (0.1 * norm2(b->uTangential, b->numPrimal) >= normal) {
    b->socTaken = 1;
  } else if (b->numPrimal <= b->numCons && normal <= 0.8 * 0.8 * b->trRadius) {
    b->socTaken = 1;
  }
}

void barrierComputeSOC(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLsFields& L = b->lsx;
  L.socFailed = 0;
  const bool direct = b->directStep != 0;
  const int np = b->numPrimal, m = b->numCons;
  if (direct) {
    // Right-hand side -(gradB + H dx - J^T lambdaLS; cTrial) with the step's
    // factorisation.
    double* rhs = b->wPC[0];
    double* jtl = b->wP[0];
    if (m > 0) multiplyATv(zq, 0, np, m, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, b->lambdaLS, jtl);
    for (int i = 0; i < np; ++i) rhs[i] = -(b->gradB[i] + b->hDx[i] - (m > 0 ? jtl[i] : 0.0));
    for (int i = 0; i < m; ++i) rhs[np + i] = -b->cTrial[i];
    b->kktx.replaced = 0;
    barrierKKTsolve(zq, b->wP[2], b->dxSOC, b->dLambdaSOC, rhs, b->wPC[1], b->wPC[2], b->wPC[3], 0, 0);
    if (b->kktx.replaced > 0) {  // undefined solution entries (replaced by 0)
      L.socFailed = 1;
      return;
    }
  } else {
    // Conjugate-gradient step: the minimum-norm d with J d = cTrial, negated.
    if (b->useDLambda && b->useKKTforAUG && !b->cgx.kktUsedForAUG) {
      b->cgx.kktUsedForAUG = 1;
      barrierKKTform(zq, 1);
      barrierKKTfactor(zq, b->kkt.n + 1);  // no limit on negative eigenvalues
      b->factored = 1;
    }
    double* zero = b->wP[0];
    std::fill(zero, zero + np, 0.0);
    if (zq->eff.linsolver == optWord("linsolver", "qr")) {
      QRminNormSolve(zq, np, m, b->qrRank, b->denseJac, b->denseMat, np, b->densePiv2, b->denseVec1, b->denseWork,
                     int(b->denseLwork), b->cTrial, b->dxSOC);
    } else {
      barrierAUGsolve(zq, b->dxSOC, b->lambdaWork, zero, b->cTrial, b->wPC[0], b->wPC[1], b->wPC[2], b->wPC[3], 0);
    }
    for (int i = 0; i < np; ++i) b->dxSOC[i] = -b->dxSOC[i];
  }
  // A correction more than twice as long as the step is not taken.
  if (norm2(b->dxSOC, np) > 2.0 * norm2(b->dx, np)) {
    L.socFailed = 1;
    return;
  }
  for (int i = 0; i < np; ++i) b->dxSOC[i] += b->dx[i];
  barrierZeroHonouredFixed(zq, b->dxSOC);
  if (direct) {
    for (int i = 0; i < m; ++i) b->dLambdaSOC[i] += b->dLambda[i];
    double alpha = 1.0;
    barrierStepLengths(zq, b->xB, b->dxSOC, b->lambdaB, b->dLambdaSOC, &alpha, &L.alphaSOC, &L.alphaSOCDual,
                       nullptr, nullptr, b->fracToBoundary);
  } else {
    // Relative slack steps keep the fraction tau of every slack.
    const double tau = b->fracToBoundary;
    L.alphaSOC = 1.0;
    for (int i = b->numBarVars; i < np; ++i)
      if (b->dxSOC[i] < -tau) L.alphaSOC = std::min(L.alphaSOC, -tau / b->dxSOC[i]);
  }
  for (int i = 0; i < np; ++i) b->dxSOC[i] *= L.alphaSOC;
  std::copy(b->xB, b->xB + np, b->xTrial);
  updateIterate(zq, b->dxSOC, b->xTrial);
  if (direct) {
    for (int i = 0; i < m; ++i) {
      b->dLambdaSOC[i] *= L.alphaSOCDual;
      b->lambdaLS[i] = b->lambdaB[i] + b->dLambdaSOC[i];
    }
  } else if (b->useDLambda) {
    L.alphaSOCDual = 1.0;
    if (b->dLambdaSOC) std::copy(b->dLambda, b->dLambda + m, b->dLambdaSOC);
  }
  if (boundCheckInForce(zq)) {
    boundCheck(zq, b->xTrial);
    if (!b->varHonourOK) L.socFailed = 1;
  }
}

int barrierWatchdogCheck(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLsFields& L = b->lsx;
  if (zq->pclass.is_lin_constrained || !b->directStep || b->stepsSinceFullStep < 5 || L.watchdogCount >= 10 ||
      zq->num_iters <= 0 || !b->wdX)
    return 0;
  ++L.watchdogCount;
  b->stepsSinceFullStep = 0;
  barrierWatchdogStore(zq);
  return 1;
}

void barrierWatchdogStore(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLsFields& L = b->lsx;
  if (!b->wdX) return;  // no watchdog work space in this pass
  const int np = b->numPrimal, m = b->numCons;
  std::copy(b->xB, b->xB + np, b->wdX);
  std::copy(b->gradB, b->gradB + np, b->wdGrad);
  std::copy(b->hDx, b->hDx + np, b->wdDx);
  std::copy(b->lambdaB, b->lambdaB + m, b->wdLambda);
  std::copy(b->cB, b->cB + m, b->wdC);
  std::copy(b->dx, b->dx + np, b->dxSOC);
  std::copy(b->dLambda, b->dLambda + m, b->dLambdaSOC);
  L.wdPhi = b->phiB;
  L.wdCNorm = b->cNorm;
  L.wdAlphaMax = b->dirx.alphaMax;
  L.wdNu = b->penaltyNuTrial;
  L.wdTrRadius = b->trRadius;
  L.wdDxNorm = b->dxNorm;
  L.wdPertHLast = b->dirx.pertHLast;
  L.wdStepKind = b->stepKind;
}

void barrierWatchdogRestore(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const ZqBarLsFields& L = b->lsx;
  if (!b->wdX) return;
  const int np = b->numPrimal, m = b->numCons;
  std::copy(b->wdX, b->wdX + np, b->xB);
  std::copy(b->wdGrad, b->wdGrad + np, b->gradB);
  std::copy(b->wdDx, b->wdDx + np, b->hDx);
  std::copy(b->wdLambda, b->wdLambda + m, b->lambdaB);
  std::copy(b->wdC, b->wdC + m, b->cB);
  std::copy(b->dxSOC, b->dxSOC + np, b->dx);
  std::copy(b->dLambdaSOC, b->dLambdaSOC + m, b->dLambda);
  b->phiB = L.wdPhi;
  b->cNorm = L.wdCNorm;
  b->dirx.alphaMax = L.wdAlphaMax;
  b->penaltyNuTrial = L.wdNu;
  b->trRadius = L.wdTrRadius;
  b->dxNorm = L.wdDxNorm;
  b->dirx.pertHLast = L.wdPertHLast;
  b->stepKind = L.wdStepKind;
  b->directStep = 1;
  b->alpha = 1.0;
}

double barrierLSalpha(ZQ_context* zq, int type, double meritTrial, double g0, double g1, double* lo, double* hi) {
  ZqBarrier* b = zq->bar;
  ZqBarLsFields& L = b->lsx;
  const double step = b->alpha * b->dirx.alphaMax;
  L.meritPrev0 = L.meritPrev1;
  L.stepPrev0 = L.stepPrev1;
  L.meritPrev1 = meritTrial;
  L.stepPrev1 = step;
  ++b->backtracks;
  if (type == 1 || type == 2) {
    if (b->backtracks > 1) {
      b->alpha = laterBacktrack(b, type == 2);
    } else if (!b->directStep && b->dxNorm > 0.0) {
      b->alpha = std::min(0.5, b->trRadius / b->dxNorm);
    } else {
      b->alpha = 0.5;
    }
  } else if (type == 3) {
    if (meritTrial - L.meritB < 1e-4 * g0 * b->alpha) {
      // Sufficient decrease: with the curvature condition too alpha stays.
      if (!(g1 > 0.5 * g0)) {
        *lo = b->alpha;
        b->alpha = *hi == DBL_MAX ? 2.0 * *lo : 0.5 * (*lo + *hi);
      }
    } else {
      *hi = b->alpha;
      b->alpha = 0.5 * (*lo + *hi);
    }
  }
  return b->alpha * b->dirx.alphaMax;
}
