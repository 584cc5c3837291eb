// Fraction-to-the-boundary step lengths.
#include "interior/bar_steplength.h"

#include <algorithm>

#include "core/context.h"
#include "interior/bar_multipliers.h"
#include "interior/barrier.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/cone_steps.h"

void barrierStepLengths(ZQ_context* zq, const double* x, const double* dx, const double* lambda,
                        const double* dLambda, double* alpha, double* alphaP, double* alphaD, double* ratioP,
                        double* ratioD, double tau) {
  ZqBarrier* b = zq->bar;
  const int nIneq = b->numIneqRows, nSlack = b->numSlacks;
  double aP = 1.0, aD = 1.0, cap = 1.0;
  if (ratioP) std::fill(ratioP, ratioP + nSlack, 1.0);
  if (ratioD) std::fill(ratioD, ratioD + nSlack, 1.0);
  for (int t = 0; t < nSlack; ++t) {
    const int pos = barrierSlackPos(b, t), row = barrierSlackRow(b, t);
    const double d = dx[pos];
    if (d < 0.0) {
      // Slack steps are relative to the slack, so its size drops out: tau 0.9 and d = -2 give
      // 0.45, which leaves a tenth of the slack.
      const double r = -tau / d;
      aP = std::min(aP, r);
      if (ratioP) ratioP[t] = std::min(1.0, r);
    }
    const double dl = dLambda[row];
    if (dl < 0.0) {
      // Multiplier steps are absolute, so lambda enters here: lambda 2, dl -4 and tau 0.9 give
      // 0.45, which leaves 0.2.
      const double r = -tau * lambda[row] / dl;
      aD = std::min(aD, r);
      if (ratioD) ratioD[t] = std::min(1.0, r);
    }
  }
  if (b->numCones > 0) {
    const int xc = b->numBarVars + nIneq, lc = b->numEqRows + nIneq;
    double coneP = 1.0, coneD = 1.0;
    SOConeMaxSteplength(zq, x + xc, dx + xc, &coneP);
    SOConeMaxSteplength(zq, lambda + lc, dLambda + lc, &coneD);
    SOConeSteplengthCenterCut(zq, x + xc, dx + xc, &coneP, lambda + lc, dLambda + lc, &coneD);
    aP = std::min(aP, coneP);
    aD = std::min(aD, coneD);
  }
  *alpha = std::min(aP, aD);
  *alphaP = aP;
  *alphaD = aD;
  // Variables that must stay within their bounds at every iterate.
  const double big = zq->opt.bndrange;
  auto capAt = [&](int i) {
    const double d = dx[i];
    // Both quotients come out positive for a point inside its bounds. For x 3, lower bound 1, d =
    // -4 and tau 0.9 the cap is 0.45, which stops at 1.2.
    if (d < 0.0 && b->varLo[i] > -big) cap = std::min(cap, -tau * (x[i] - b->varLo[i]) / d);
    if (d > 0.0 && b->varUp[i] < big) cap = std::min(cap, tau * (b->varUp[i] - x[i]) / d);
  };
  const bool stay = b->stayFeasible && b->inFeasibleMode;
  for (int i = 0; i < zq->pre_n; ++i)
    if (stay || (zq->drv.pre_honorbnds && zq->drv.pre_honorbnds[i] == 1)) capAt(i);
  if (b->penaltyOn)
    for (int i = zq->pre_n; i < b->numVarsWithPen; ++i) capAt(i);
  // The cap stays out of alpha, alphaP and alphaD, so a caller has to read it through these two
  // fields. Taking the minimum lets an earlier, tighter limit stand.
  b->stepLength = std::min(b->stepLength, cap);
  b->dirx.alphaMax = std::min(b->dirx.alphaMax, cap);
}
