// State of the barrier pass kept by the line searches, the second-order
// correction, the watchdog and the merit function, beyond the shared fields
// of the barrier block. A member of ZqBarrier (zq->bar->lsx).
#pragma once

#include <cstdint>

struct ZqBarLsFields {
  // ---- line searches -------------------------------------------------------
  int evalPending;       // the trial point is to be evaluated
  int tinyAccept;        // the latest trial was accepted as tiny progress
  int tinyCount;         // tiny-progress acceptances in this solve (at most 5)
  int interpOK;          // the cubic interpolation may be used for this problem
  double predPrevFirst;  // merit slope along the step, remembered at the first trial
  double meritPrev1;     // merit and step (alpha * alphaMax) of the trial just rejected
  double stepPrev1;
  double meritPrev0;     // and of the one before it
  double stepPrev0;
  // ---- second-order correction ---------------------------------------------
  int socFailed;         // the correction's computation failed
  double alphaSOC;       // primal and dual fractions to the boundary of the correction
  double alphaSOCDual;
  // ---- watchdog --------------------------------------------------------------
  int watchdogCount;     // watchdog starts in this pass (at most 10)
  double wdPhi, wdCNorm, wdAlphaMax, wdNu, wdTrRadius, wdDxNorm, wdPertHLast;
  int wdStepKind;
  // ---- merit function and penalty parameter ----------------------------------
  double pRedObj;        // predicted reduction of the objective part
  double pRedC;          // predicted reduction of the constraint norm
  double meritB;         // merit at the reference point and at the trial point
  double meritTrial;
  double aRedPhi;        // actual reduction of the objective part and of ||c||
  double aRedC;
  double aRedLow, aRedHigh, aRedNu;  // flexible rule: with nuLow, nuFlex2, nu
  double ratio;          // aRed / pRed
  double ratioLow, ratioHigh, ratioNu;
  int conIncreaseCount;  // flexible rule: accepted steps that raised ||c|| with nuLow only
  double conIncreaseSum;
  int tinyRatioCount;    // ratios forced to 1 for negligible reductions (at most 5 per solve)
  double predPrev;       // slope of the merit along the step (0 at the start of a step)
  double cNormTrial;     // ||cTrial||_2
  double feaserr1;       // 1-norm feasibility error of the current point
  double feaserr1Trial;  // and of the trial point
};
