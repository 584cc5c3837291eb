// Merit function phi + nu ||c||_2 of the barrier iteration: predicted and
// actual reductions of one trial step, the penalty parameter (single and
// flexible rules), their ratio, and the fraction-to-the-boundary parameter.
#include "interior/bar_merit.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "eval/measures.h"
#include "eval/mpec.h"
#include "interior/barrier.h"
#include "interior/linsys/linsys_debug.h"
#include "options/option_rows.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr double kTiny = 2.220446049250313e-15;
constexpr double kAcceptRatio = 1e-8;  // least ratio of an accepted step

double dot(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

double norm2(const double* a, int n) { return std::sqrt(dot(a, a, n)); }

bool flexRule(const ZQ_context* zq) {
  return zq->eff.bar_penaltyrule == optWord("bar_penaltyrule", "flex");
}

// Quadratic model of the objective along alpha * dx (pRedObj), with `divisor`
// the constant of the safeguard that keeps a tiny first-order decrease from
// being inflated by the curvature term. Also the slope predPrev of the
// merit's objective part per unit of alpha * alphaMax.
void objectiveModel(ZQ_context* zq, double nuAcc, double divisor) {
  ZqBarrier* b = zq->bar;
  ZqBarLsFields& L = b->lsx;
  const bool direct = b->directStep != 0;
  const bool reduced = direct && meritObjectiveMeasures(zq);
  const int len = reduced ? b->numBarVars : b->numPrimal;
  const double a = b->alpha;
  const double gd = a * dot(b->gradB, b->dx, len);
  const double dHd = a * a * dot(b->dx, b->hDx, len);
  double p;
  if (reduced) {
    p = dHd < 0.0 ? -gd : -gd - 0.5 * dHd;
  } else if (!direct) {
    p = -gd - 0.5 * dHd;
  } else if (dHd < 0.0) {
    p = -gd;
  } else if (gd < kEps) {
    p = -gd - std::min(0.5 * dHd, std::max(0.0, 1000.0 * nuAcc * L.pRedC / divisor - gd));
  } else {
    p = -gd - std::min(0.5 * dHd, 1000.0 * gd);
  }
  L.pRedObj = p;
  const double t = a * b->dirx.alphaMax;
  L.predPrev = t != 0.0 ? gd / t : 0.0;
}

// Shared tail of the two raises that turn a passing step into a failure:
// the lower parameter becomes nuNew, the accepted one at least nuNew.
void raiseToReject(ZQ_context* zq, double nuNew, double* nu) {
  ZqBarrier* b = zq->bar;
  ZqBarLsFields& L = b->lsx;
  b->nuLow = nuNew;
  zq->eff.initpenalty = std::max(zq->eff.initpenalty, nuNew);
  b->nuFlex2 = std::max(*nu, nuNew);
  *nu = std::max(*nu, zq->eff.initpenalty);
  L.aRedLow = L.aRedPhi + nuNew * L.aRedC;
  L.aRedHigh = L.aRedPhi + b->nuFlex2 * L.aRedC;
  b->aRed = L.aRedPhi + *nu * L.aRedC;
}

}  // namespace

bool meritObjectiveMeasures(const ZQ_context* zq) {
  const ZqBarrier* b = zq->bar;
  const int rule = zq->eff.bar_murule;
  const bool quality = rule == 7 /* internal value of the quality rule */ ||
                       (rule == optWord("bar_murule", "quality") && b->meritMode != 1 && b->meritMode != 2);
  return quality && !(b->loopx.tempMonotone && b->loopx.tempMonotoneIters > 1);
}

void compute_nu_pred(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLsFields& L = b->lsx;
  if (b->watchdogState == 2) return;
  const bool direct = b->directStep != 0;
  const bool flex = flexRule(zq);
  const int m = b->numCons;
  const double nuAcc = zq->eff.initpenalty;
  const double cNormB = norm2(b->cB, m);

  if (direct) {
    const int rule = zq->eff.bar_murule;
    const bool l1 = (rule == optWord("bar_murule", "quality") || rule == 7) && b->meritMode == 3;
    L.pRedC = b->alpha * b->dirx.alphaMax * (l1 ? L.feaserr1 : cNormB);
  }
  objectiveModel(zq, nuAcc, 1.5);
  const double pRedObj = L.pRedObj;

  double nu;
  double pred;
  bool negative = false;
  if (m == 0) {
    nu = 0.0;
    pred = pRedObj;
    if (std::fabs(pred) < kEps) pred = pRedObj > 0.0 ? kEps : -kEps;
  } else {
    if (L.pRedC <= 0.0) {
      L.pRedC = 0.0;
      nu = nuAcc;
      pred = pRedObj;
      negative = pred < 0.0;
    } else {
      double nuT = -1.5 * pRedObj / L.pRedC;  // least nu with pred >= nu pRedC / 3
      if (direct && b->correctorCount > 0 && nuT >= std::max(nuAcc, 1e10)) b->descentOK = 0;
      if (b->penaltyOn && !b->switchingOn) nuT = std::max(nuT, std::min(1000.0 * nuT, 0.01 * b->penaltyPi));
      if (flex) b->nuFlex2 = std::max(b->nuLow, nuT);
      // The start rule lets nu fall below nu_acc on the first iteration at a
      // new barrier parameter (a conjugate-gradient step only with a small
      // normal step, a small infeasibility and a flexible bound below nu_acc);
      // otherwise nu never falls below nu_acc.
      const bool startRule =
          direct ? !meritObjectiveMeasures(zq) && b->muIters == 0
                 : b->muIters == 0 && b->cgx.vNormalSq < 0.8 * b->trRadius / 10.0 &&
                       b->barPrimFeas < 1000.0 * b->muAux && b->penaltyFlexBound < nuAcc;
      if (startRule) {
        nu = std::max(b->penaltyFlexBound, nuT);
        if (flex) b->nuLow = std::min(b->nuLow, nu);
      } else {
        nu = std::max(nuAcc, nuT);
      }
      const double p = (flex ? b->nuFlex2 : nu) * L.pRedC + pRedObj;
      pred = std::max(kEps, p);
      negative = p < 0.0;
    }
    L.predPrev -= nu * cNormB;
  }
  if (!flex) b->nuLow = nu;
  b->penaltyNuTrial = nu;
  b->pRed = pred;
  if (negative) {
    b->descentOK = 0;
    if (zq->opt.debug == optWord("debug", "problem") && zq->opt.outlev > 0) {
      if (direct)
        summIPout(zq, "WARNING: increase direction for merit! pred = %e\n", pred);
      else
        summIPout(zq, "WARNING: negative predicted reduction! pred = %e\n", pred);
    }
  }
}

void compute_objred(ZQ_context* zq, double divisor) { objectiveModel(zq, zq->eff.initpenalty, divisor); }

void meritComputeAred(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLsFields& L = b->lsx;
  const bool flex = flexRule(zq);
  const int m = b->numCons;
  const double nuAcc = zq->eff.initpenalty;
  double nu = b->penaltyNuTrial;

  // Trial measures and the reference point.
  L.cNormTrial = norm2(b->cTrial, m);
  L.feaserr1Trial = getFeaserr1(zq, zq->pre_n, zq->pre_m, zq->pre_x, zq->pre_xLoBnds, zq->pre_xUpBnds, zq->pre_c,
                                zq->pre_con_lo_bnds, zq->pre_con_up_bnds, nullptr, nullptr);
  const bool fromWatchdog = b->watchdogState != 0;
  const double phiRef = fromWatchdog ? L.wdPhi : b->phiB;
  const double cRef = fromWatchdog ? L.wdCNorm : b->cNorm;
  L.meritB = phiRef + nu * cRef;
  L.meritTrial = b->phiTrial + nu * L.cNormTrial;

  // Reductions.
  if (meritObjectiveMeasures(zq)) {
    L.aRedPhi = b->objAtIterate - zq->pre_obj;
    L.aRedC = L.feaserr1 - L.feaserr1Trial;
  } else {
    L.aRedPhi = phiRef - b->phiTrial;
    L.aRedC = cRef - L.cNormTrial;
  }
  const double a = m > 0 ? nu * L.aRedC + L.aRedPhi : L.aRedPhi;
  if (flex) {
    L.aRedLow = m > 0 ? b->nuLow * L.aRedC + L.aRedPhi : L.aRedPhi;
    L.aRedHigh = m > 0 ? b->nuFlex2 * L.aRedC + L.aRedPhi : L.aRedPhi;
    b->aRed = a;
  } else if (a < 0.0 && nu < nuAcc && L.aRedPhi + nuAcc * L.aRedC > 0.0) {
    // Judged with the larger parameter of the last accepted step.
    b->aRed = L.aRedPhi + nuAcc * L.aRedC;
    nu = nuAcc;
  } else {
    b->aRed = a;
  }

  // Feasibility error of the trial point.
  double F = getFeaserr(zq, zq->pre_n, zq->pre_m, zq->pre_x, zq->pre_xLoBnds, zq->pre_xUpBnds, zq->pre_c,
                        zq->pre_con_lo_bnds, zq->pre_con_up_bnds, nullptr, nullptr);
  if (zq->pre_num_compcons > 0) F = std::max(F, mpecFeasError(zq, zq->pre_x));

  // The raises compare the best reduction the rule can claim: under the
  // flexible rule also the lower parameter's; under the single rule aRed
  // alone (aRedLow is not kept up to date there).
  auto bestRed = [&]() { return flex ? std::max(b->aRed, L.aRedLow) : b->aRed; };
  const double S = kAcceptRatio * b->pRed;
  const double feaserr = b->loopx.feaserr;
  const double opterr = b->loopx.opterr;
  const bool noPenVars = b->numPenVars == 0 && m > 0;

  // Raise to accept: keep a step that clearly reduces the infeasibility.
  if ((flex || b->inFeasPhase) && noPenVars && bestRed() < S && b->cNorm > kTiny && feaserr > kTiny) {
    const double feasScale = std::max(1.0, b->loopx.feasScale), optScale = std::max(1.0, b->loopx.optScale);
    const double V = 1e-5 * std::min(1.0, std::max(feaserr / feasScale, opterr / optScale));
    if (L.aRedC >= (b->cNorm + 1.0) * V && feaserr - F >= V * (1.0 + feaserr)) {
      const double nuNew = 1.1 * (S - L.aRedPhi) / L.aRedC;
      if (nu < nuNew && nuNew <= std::min(1e16, 1e5 * nu)) {
        nu = nuNew;
        b->aRed = L.aRedPhi + nuNew * L.aRedC;
      }
    }
  }

  // Raise to reject: a step from a nearly feasible point to a far less
  // feasible one fails.
  const bool backFromPhase = b->loopx.feasPhaseEntries >= 1 && b->barrierMode == 2 && b->loopx.mode2Iters == 0;
  if ((flex || b->inFeasPhase || backFromPhase) && noPenVars && bestRed() >= S) {
    bool trigger;
    if (!b->inFeasPhase) {
      const double start = b->initx.feaserrStart;
      trigger = (start < 1e-3 && F >= std::max(1e5 * start, 1.0)) ||
                (feaserr < 1e-3 && F >= std::max(1e5 * feaserr, 1e-3)) ||
                (backFromPhase && F >= std::max(1000.0 * feaserr, 1e-3));
    } else {
      trigger = L.cNormTrial >= std::max(10.0 * b->cNorm, 1e-4) ||
                (backFromPhase && F >= std::max(1000.0 * feaserr, 1e-3));
    }
    if (trigger) {
      const double nuNew = 1.1 * (S - L.aRedPhi) / L.aRedC;
      if (nuNew > b->nuLow) raiseToReject(zq, std::min({nuNew, 1e5 * b->nuLow, 1e16}), &nu);
    }
  }

  // Stay feasible once a feasible point was found.
  if (zq->eff.bar_feasible == 4 /* internal value: stay feasible once found */ && noPenVars && bestRed() >= S) {
    const int feasible = isFeasible(zq, zq->pre_n, zq->pre_m, zq->pre_x, zq->pre_xLoBnds, zq->pre_xUpBnds, F,
                                    b->loopx.feastolEff, zq->pre_c, zq->pre_con_lo_bnds, zq->pre_con_up_bnds);
    if (b->loopx.feasibleFound && !feasible) {
      const double nuNew = 1.1 * (S - L.aRedPhi) / L.aRedC;
      if (nuNew > b->nuLow) raiseToReject(zq, std::min(nuNew, 1e16), &nu);
    }
  }

  // The flexible rule keeps the reduction at the parameter and claims the
  // better of it and the lower parameter's.
  if (flex) {
    L.aRedNu = b->aRed;
    b->aRed = std::max(b->aRed, L.aRedLow);
  }
  b->penaltyNuTrial = nu;
}

void meritComputeRatio(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLsFields& L = b->lsx;
  if (b->watchdogRestored && b->alpha <= 0.0) {
    L.ratio = 1.0;
    return;
  }
  const double pred = b->pRed;
  auto r = [&](double ared, bool counted) {
    if (std::fabs(ared) < kTiny && std::fabs(pred) < kTiny && L.tinyRatioCount <= 4) {
      if (counted) ++L.tinyRatioCount;
      return 1.0;
    }
    return pred > 0.0 ? (ared + kEps) / pred : 0.0;
  };
  const double q = r(b->aRed, true);
  if (!flexRule(zq)) {
    L.ratio = q;
    return;
  }
  L.ratioNu = r(L.aRedNu, false);
  L.ratioHigh = r(L.aRedHigh, false);
  L.ratioLow = r(L.aRedLow, false);
  L.ratio = q;
  if (q >= kAcceptRatio || L.tinyAccept) {
    if (L.ratioNu < kAcceptRatio && L.ratioLow >= kAcceptRatio && L.aRedC < 0.0) {
      // The step passes only with the lower parameter and raises ||c||.
      ++L.conIncreaseCount;
      L.conIncreaseSum += -L.aRedC;
      if (L.conIncreaseCount > 2 && L.conIncreaseSum > 1000.0 * std::max(b->cNorm, 1e-6) && b->loopx.feaserr > 1e-3) {
        b->nuLow = std::min(b->penaltyNuTrial, std::max(b->nuLow, (kAcceptRatio * pred - L.aRedPhi) / L.aRedC));
        L.ratio = kAcceptRatio;
        L.aRedLow = L.aRedPhi + b->nuLow * L.aRedC;
        L.ratioLow = (L.aRedLow + kEps) / pred;
        b->aRed = kAcceptRatio * pred;
        L.conIncreaseCount = 0;
        L.conIncreaseSum = 0.0;
      }
    } else {
      L.conIncreaseCount = 0;
      L.conIncreaseSum = 0.0;
    }
  }
  b->nuFlex1 = -1.0;
}

void meritFlexUpdate(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLsFields& L = b->lsx;
  const double pred = b->pRed;
  const double nu = b->penaltyNuTrial;
  b->aRed = std::max(L.aRedHigh, kAcceptRatio * pred);
  L.ratio = std::max(L.ratioHigh, kAcceptRatio);
  if (L.ratioNu >= kAcceptRatio && L.ratioLow < kAcceptRatio) {
    b->nuFlex1 = L.aRedC == 0.0 ? nu : std::min(nu, (kAcceptRatio * pred - L.aRedPhi) / L.aRedC);
    // Geometric step of the lower parameter towards nuFlex1 (weights 0.8 and
    // 0.2), with the base 2.7182812.
    const double low = std::max(kEps, b->nuLow);
    double t = low;
    if (b->nuFlex1 > 0.0) t = std::pow(2.7182812, std::log(low) + 0.2 * std::log(b->nuFlex1 / low));
    b->nuLow = std::min(nu, std::max(t, b->nuLow + 1e-4));
  }
}

double barrierUpdateRho(ZQ_context* zq, double muNew) {
  return std::max(0.995, std::min(1.0 - muNew, 1.0 - zq->bar->kktErr));
}
