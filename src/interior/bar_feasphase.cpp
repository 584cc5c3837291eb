// Switching between the main phase and the feasibility phase.
#include "interior/bar_feasphase.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "eval/mpec.h"
#include "interior/bar_penalty.h"
#include "interior/barrier.h"
#include "linalg/blas.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

namespace {

constexpr int kModeFeasPhase = 3;
constexpr int kModeEnter = 4;
constexpr int kModeReturn = 5;
// bar_murule values 6 and 7 (the quality-function rules).
constexpr int kMuRuleQuality = 6;

bool hasCompPairs(const ZQ_context* zq) { return zq->pre_num_compcons > 0; }

// Finite bounds of the user variables among the bound rows.
int numFiniteBnds(const ZqBarrier* b) {
  return b->numBndRows - b->numPenVars - b->numConicQuadCons - 2 * b->numRelaxEq;
}

// workEstimate := max(workEstimate, numPrimal); the two saved primal
// vectors grow to it, keeping their entries.
void growSavedVectors(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarCgFields& cg = b->cgx;
  b->workEstimate = std::max<int64_t>(b->workEstimate, b->numPrimal);
  if (cg.savedLen >= b->workEstimate) return;
  ZqArrayGrowth grow(zq);
  grow.add(&cg.proximalCenter, cg.proximalCenter ? cg.savedLen : 0, b->workEstimate, 0.0);
  grow.add(&cg.feasPhaseEndPoint, cg.feasPhaseEndPoint ? cg.savedLen : 0, b->workEstimate, 0.0);
  grow.commit();
  cg.savedLen = b->workEstimate;
  b->evalx.proximalCenter = cg.proximalCenter;
}

// Complementarity along dx: sum over the pairs of a_i dx_i + a_j dx_j.
double mpecLinearPart(const ZQ_context* zq, const double* dx) {
  const double* a = zq->bar->mpecSwitchWork;
  double s = 0.0;
  for (int k = 0; a && k < zq->pre_num_compcons; ++k) {
    const int i = zq->pre_cc_list1[k], j = zq->pre_cc_list2[k];
    s += a[i] * dx[i] + a[j] * dx[j];
  }
  return s;
}

}  // namespace

double switchProximalWeight(const ZQ_context* zq) {
  const ZqBarrier* b = zq->bar;
  if (!b->proximalOn || zq->pre_n < 1) return 0.0;
  return std::min(std::sqrt(b->mu), 0.01) / zq->pre_n;
}

int switchToRestorationCheck(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLoopFields& L = b->loopx;
  ZqBarCgFields& cg = b->cgx;
  // Never from inside the phase, after ten entries, or in the first iterations.
  if (b->barrierMode == kModeFeasPhase || L.feasPhaseEntries > 9) return 0;
  if (b->iter < 4) return 0;
  // Reference values: the residual norm, its linear model along the step and
  // its value at the trial point (with the complementarity term for pairs).
  double c0 = b->cNorm, lin = 0.0, ct = b->lsx.cNormTrial;
  if (!b->directStep) {
    lin = cg.linResNorm;
  } else {
    if (zq->eff.bar_switchrule == optWord("bar_switchrule", "moderate")) {
      if (b->stepOutcome == 1) L.switchCount = 0;
      return 0;
    }
    const int m = b->numCons;
    ZqWork<double> w(zq, m, 0.0);
    for (int64_t k = 0; k < b->jacNnz; ++k) w[b->jacRowB[k]] += b->jacValB[k] * b->dx[b->jacColB[k]];
    for (int i = 0; i < m; ++i) w[i] += b->cB[i];
    lin = cdnrm2(zq, m, w.get(), 1);
    cg.linResNorm = lin;
  }
  if (hasCompPairs(zq)) {
    const double pi = b->evalx.mpecCompl;
    if (b->directStep) {
      const double ad = mpecLinearPart(zq, b->dx) + pi;
      cg.mpecLinResNorm = std::sqrt(ad * ad + lin * lin);
      cg.mpecResNorm = std::sqrt(b->cNorm * b->cNorm + pi * pi);
    }
    lin = cg.mpecLinResNorm;
    c0 = cg.mpecResNorm;
    const double piTrial = mpecDotProduct(zq, b->xTrial);
    ct = std::sqrt(ct * ct + piTrial * piTrial);
  }
  // No switch without switching on, without rows, or under the penalty
  // formulation.
  if (!b->switchingOn || zq->pre_m < 1 || b->numPenVars > 0) {
    L.switchCount = 0;
    return 0;
  }
  // A step that fails to reduce the infeasibility counts towards the level.
  const double fe = L.feaserr;
  const bool failing = ((L.feasiblePoint == 0 && fe > 1e-8) || fe > 1e-4) && lin >= 0.9 * c0 && ct > 1e-8 &&
                       (ct > 0.99 * c0 || (b->stepOutcome == 2 && b->lsx.aRedC < 0.0)) && L.mode2Iters > 2;
  int result = 0;
  if (failing) {
    ++L.switchCount;
    result = L.switchCount >= b->switchLevel ? 1 : 0;
  } else {
    L.switchCount = 0;
  }
  // A node sub-problem that found no feasible point in 100 iterations.
  if (L.feasiblePoint == 0 && zq->sub_kind == kZqKindMipNode && !zq->mip.root_node &&
      L.feasPhaseEntries == 0 && b->iter > 99)
    result = 1;
  return result;
}

void switchRestorationInit(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarCgFields& cg = b->cgx;
  const int n = zq->pre_n, np = b->numPrimal;
  const int switchObj = zq->opt.bar_switchobj;
  // The saved vectors live across the passes of the solve and grow with
  // the largest primal vector seen.
  growSavedVectors(zq);
  if (switchObj != optWord("bar_switchobj", "none")) {
    if (cg.proximalLen < n || !cg.proximalDiffStore) {
      zql_free_double(&cg.proximalDiffStore);
      zql_free_double(&cg.proximalDiagStore);
      zql_malloc_double(zq, &cg.proximalDiffStore, std::max(n, 1));
      zql_malloc_double(zq, &cg.proximalDiagStore, std::max(n, 1));
      cg.proximalLen = n;
    }
    std::fill(cg.proximalDiffStore, cg.proximalDiffStore + n, 0.0);
    b->evalx.proximalDiff = cg.proximalDiffStore;
    b->proximalDiag = switchObj == optWord("bar_switchobj", "diagprox") ? cg.proximalDiagStore : nullptr;
  }
  b->evalx.proximalCenter = cg.proximalCenter;
  cg.cgReady2 = 1;
  // The proximal centre, the merit penalty and mu at entry.
  std::copy(b->xB, b->xB + np, cg.proximalCenter);
  cg.savedPenaltyNu = zq->eff.initpenalty;
  cg.savedNuLow = b->nuLow;
  b->mux.muAtPhaseEntry = b->mu;
  // A restart in the phase's mode; the system forms are kept for the return.
  zq->drv.restart = 1;
  b->barrierMode = kModeEnter;
  b->loopx.feasPhaseChecks = 0;
  b->savedFormAUG = b->linsysFormAUG;
  b->savedFormKKT = b->linsysFormKKT;
  // Option copies of the phase.
  cg.savedBarFeasible = zq->eff.bar_feasible;
  cg.savedPenaltyCons = zq->eff.bar_penaltycons;
  cg.savedMuRule = zq->eff.bar_murule;
  cg.savedRelaxCons = zq->opt.bar_relaxcons;
  if (zq->eff.bar_murule >= kMuRuleQuality && b->meritMode == 3)
    zq->eff.bar_murule = optWord("bar_murule", "dampmpc");
  const int feasible = zq->eff.bar_feasible;
  zq->eff.bar_feasible = (feasible == optWord("bar_feasible", "stay") || feasible == optWord("bar_feasible", "get_stay"))
                             ? optWord("bar_feasible", "get_stay")
                             : optWord("bar_feasible", "get");
  // bar_relaxcons has no effective copy: the host's slot is off inside the
  // phase and gets its value back on leaving it or at the end of the solve.
  zq->opt.bar_relaxcons = optWord("bar_relaxcons", "none");
  zq->eff.bar_penaltycons = optWord("bar_penaltycons", "all");
  // The phase's state.
  b->inFeasPhase = 1;
  b->forceUpdate = 1;
  b->stepOutcome = 2;
  zq->request_code = 5;
  cg.feaserrAtSwitch = b->loopx.feaserr;
  // Proximal weights.
  if (switchObj != optWord("bar_switchobj", "none")) {
    b->proximalWeight = switchProximalWeight(zq);
    double big = 0.0;
    for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(b->xB[j]));
    b->proximalScale = 1.0 / std::max(1.0, big);
    if (b->proximalDiag)
      for (int j = 0; j < n; ++j) b->proximalDiag[j] = 1.0 / std::max(1.0, b->xB[j] * b->xB[j]);
  }
}

int switchToMainModeCheck(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLoopFields& L = b->loopx;
  ZqBarCgFields& cg = b->cgx;
  // Only inside the phase: the original rows' residual norm and its linear
  // model (with the complementarity terms for pairs).
  if (b->barrierMode != kModeFeasPhase) return 0;
  double r = b->cBarOrig ? cdnrm2(zq, b->numOrigRows, b->cBarOrig, 1) : 0.0;
  if (b->directStep && zq->eff.bar_murule >= kMuRuleQuality && b->meritMode == 3) r = b->lsx.feaserr1;
  cg.cBarOrigNorm = r;
  double l = cg.linCbarOrigNorm;
  if (hasCompPairs(zq)) {
    r = std::sqrt(r * r + cg.mpecComplOrig * cg.mpecComplOrig);
    l = std::sqrt(l * l + cg.mpecLinComplOrig * cg.mpecLinComplOrig);
  }
  // Back to the main mode once the infeasibility fell far enough, a feasible
  // point was found, or the residual is negligible.
  const double fe = L.feaserr;
  int result = ((l <= 0.1 * r && fe <= 0.1 * cg.feaserrAtSwitch) || L.feasiblePoint || r <= 1e-8 || fe <= 1e-8 ||
                fe <= 0.1 * L.feaserrMin)
                   ? 1
                   : 0;
  // Stagnation pushes the barrier parameter down.
  if (result == 0 && L.mode3Iters > 1) {
    if (r < 0.999999 * cg.cBarOrigNormPrev || fe < 0.999999 * L.feaserrPrev) {
      L.feasPhaseChecks = 0;
    } else if (++L.feasPhaseChecks >= 5 && b->mu > std::max(b->muMin, 1e-12) &&
               std::fabs(b->phiB - b->objPenB) > std::fabs(b->objPenB)) {
      b->subproblemSolved = 1;
      b->muUpdateDue = 1;
    }
  }
  // The residual norm for the next stagnation test.
  cg.cBarOrigNormPrev = r;
  return result;
}

void switchMainModeInit(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarCgFields& cg = b->cgx;
  const int np = b->numPrimal;
  // The phase's primal vector is longer than the one saved on entry (its
  // penalty variables and their slacks): the end point gets room for it.
  growSavedVectors(zq);
  std::copy(b->xB, b->xB + np, cg.feasPhaseEndPoint);
  b->mux.muAtPhaseExit = b->mu;
  cg.numRelaxEqFeas = b->numRelaxEq;
  cg.numPenVarsFeas = b->numPenVars;
  zq->drv.restart = 1;
  b->barrierMode = kModeReturn;
  zq->eff.bar_penaltycons = cg.savedPenaltyCons;
  zq->eff.bar_feasible = cg.savedBarFeasible;
  zq->eff.bar_murule = cg.savedMuRule;
  zq->opt.bar_relaxcons = cg.savedRelaxCons;
  b->penaltyPiRatio = 1.0;
  b->penaltyPi = 1.0;
  b->inFeasPhase = 0;
  b->loopx.switchCount = 0;
}

void switchRestorationXbarInit(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarCgFields& cg = b->cgx;
  const int n = zq->pre_n;
  const int nonEq = b->numIneqRows;
  const int bnds = numFiniteBnds(b);
  const double* saved = cg.proximalCenter;
  double* x = b->xB;
  const int64_t p1 = int64_t(n) + b->numRelaxEqAtStart + b->numConicQuadVars + nonEq;
  const int64_t p2 = p1 + bnds + 2 * int64_t(b->numRelaxEqAtStart);
  // Penalty variables from the constraint values with mu at the phase's
  // entry; relaxation variables 0.
  penaltyBarResetVars(zq, 0, zq->pre_c, zq->pre_con_lo_bnds, zq->pre_con_up_bnds, x, b->mux.muAtPhaseEntry);
  std::fill(x + b->numVarsWithPen, x + b->numVarsWithPen + b->numRelaxEq, 0.0);
  // Slacks: non-equality slacks kept, then the saved bound slacks, one
  // per penalty variable, the relaxation pairs and the saved conic entries.
  int64_t pos = int64_t(b->numBarVars) + nonEq;
  for (int k = 0; k < bnds; ++k) x[pos++] = saved[p1 + k];
  for (int k = 0; k < b->numPenVars; ++k) x[pos++] = x[n + k];
  for (int k = 0; k < 2 * b->numRelaxEq; ++k) x[pos++] = b->relaxEqBound;
  for (int k = 0; k < b->numConicQuadCons; ++k) x[pos++] = saved[p2 + k];
}

void switchMainModeXbarInit(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarCgFields& cg = b->cgx;
  const int n = zq->pre_n;
  const int nonEq = b->numIneqRows;
  const int bnds = numFiniteBnds(b);
  const double* end = cg.feasPhaseEndPoint;
  double* x = b->xB;
  // Relaxation variables 0.
  std::fill(x + n, x + n + b->numRelaxEq, 0.0);
  // The first non-equality slack of the phase's layout.
  const int64_t q0 = int64_t(b->numConicQuadVars) + 2 * int64_t(b->numEqRows) + n + nonEq + cg.numRelaxEqFeas;
  int64_t pos = b->numBarVars;
  for (int k = 0; k < nonEq + bnds; ++k) x[pos++] = end[q0 + k];
  // Relaxation pairs at their bound.
  for (int k = 0; k < 2 * b->numRelaxEq; ++k) x[pos++] = b->relaxEqBound;
  // The phase's conic entries follow its penalty bound slacks and its
  // relaxation pairs.
  const int64_t q1 = q0 + nonEq + bnds + cg.numPenVarsFeas + 2 * int64_t(cg.numRelaxEqFeas);
  for (int k = 0; k < b->numConicQuadCons; ++k) x[pos++] = end[q1 + k];
}

void switchComputeCbarOrig(ZQ_context* zq, const double* c, const double* x, double* cBarOrig) {
  ZqBarrier* b = zq->bar;
  const int lead = b->numRows + b->numFixRows + numFiniteBnds(b);
  std::copy(c, c + lead, cBarOrig);
  std::copy(c + b->numCons - b->numConicQuadCons, c + b->numCons, cBarOrig + lead);
  int k = zq->pre_n;
  for (int i = 0; i < b->mux.numPenCons; ++i) {
    const int con = b->penCon[i];
    const int row = b->conRow[con];
    // Every penalised inequality row's barrier residual holds +x_k (an
    // upper-sense row turns its -x_k with its sign); an equality row holds
    // -x_k + x_{k+1}.
    if (zq->conType[con] == 4) {
      cBarOrig[row] += x[k] - x[k + 1];
      k += 2;
    } else {
      cBarOrig[row] -= x[k++];
    }
  }
  if (hasCompPairs(zq)) b->cgx.mpecComplOrig = b->evalx.mpecCompl;
}

void switchComputeLinCbarOrig(ZQ_context* zq, const double* dx, double* linCbarOrigNorm) {
  ZqBarrier* b = zq->bar;
  const int n = zq->pre_n;
  const int bnds = numFiniteBnds(b);
  const int rows = b->numOrigRows;
  const int R = b->numRows + b->numFixRows + bnds;
  const int conicRow0 = b->numCons - b->numConicQuadCons;
  const int conicCol0 = b->numPrimal - b->numConicQuadCons;
  const int colEnd = b->numBarVars + b->numIneqRows + bnds;
  ZqWork<double> w(zq, rows, 0.0);
  for (int64_t e = 0; e < b->jacNnz; ++e) {
    const int r = b->jacRowB[e], j = b->jacColB[e];
    if (!(r < R || r >= conicRow0)) continue;
    if (!(j < n || (j >= b->numVarsWithPen && j < colEnd) || j >= conicCol0)) continue;
    const int target = r < R ? r : r - b->numPenVars;
    if (target >= 0 && target < rows) w[target] += b->jacValB[e] * dx[j];
  }
  for (int i = 0; b->cBarOrig && i < rows; ++i) w[i] += b->cBarOrig[i];
  *linCbarOrigNorm = cdnrm2(zq, rows, w.get(), 1);
  if (hasCompPairs(zq)) b->cgx.mpecLinComplOrig = mpecLinearPart(zq, dx) + b->evalx.mpecCompl;
}
