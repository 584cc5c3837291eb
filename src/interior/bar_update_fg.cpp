// Barrier objective and gradient at the current iterate for new weights:
// mu, the penalty weights, the complementarity penalty or the proximal
// term, from the stored presolved objective and gradient (no evaluation).
#include "interior/bar_update_fg.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "eval/mpec.h"
#include "interior/barrier.h"
#include "interior/cone_algebra.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

void barrierUpdateFG(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarEvalFields& e = b->evalx;
  const int n = zq->pre_n;
  const double mu = b->mu;
  const double* x = b->xB;
  double* g = b->gradB;
  // The objective value and gradient of the presolved problem.
  double phi = zq->pre_obj;
  std::copy(zq->pre_obj_grad, zq->pre_obj_grad + n, g);
  // Objective part and its gradient.
  if (b->penaltyOn) {
    const int rule = zq->opt.bar_switchobj;
    if (!b->inFeasPhase) {
      phi *= b->penaltyPiRatio;
      for (int i = 0; i < n; ++i) g[i] *= b->penaltyPiRatio;
    } else if (b->barrierMode == 3 && rule != optWord("bar_switchobj", "none") && e.proximalCenter &&
               e.proximalDiff) {
      const bool scalar = rule == optWord("bar_switchobj", "scalarprox");
      const double w2 = b->proximalWeight * b->proximalScale * b->proximalScale;
      double sum = 0.0;
      for (int i = 0; i < n; ++i) {
        const double d = x[i] - e.proximalCenter[i];
        const double dg = b->proximalDiag ? b->proximalDiag[i] : 1.0;
        e.proximalDiff[i] = d;
        sum += scalar ? d * d : dg * d * d;
        g[i] = scalar ? w2 * d : b->proximalWeight * dg * d;
      }
      phi = scalar ? 0.5 * w2 * sum : 0.5 * b->proximalWeight * sum;
    } else {
      phi = 0.0;
      std::fill(g, g + n, 0.0);
    }
  }
  // Penalty variables.
  for (int k = n; k < b->numVarsWithPen; ++k) {
    phi += b->penaltyPi * x[k];
    g[k] = b->penaltyPi;
  }
  // Complementarity term.
  if (zq->pclass.is_mpec) {
    e.mpecCompl = mpecDotProduct(zq, x);
    e.mpecTerm = b->inFeasPhase ? e.mpecCompl : e.mpecCompl * b->mpecPiInit;
    phi += e.mpecTerm;
    const double k = b->inFeasPhase ? 1.0 : b->mpecPiInit;
    for (int p = 0; p < zq->pre_num_compcons; ++p) {
      const int first = zq->pre_cc_list1[p], second = zq->pre_cc_list2[p];
      const double tf = x[second] * k, ts = x[first] * k;
      if (b->mpecPi) {
        b->mpecPi[first] = tf;
        b->mpecPi[second] = ts;
      }
      g[first] += tf;
      g[second] += ts;
      if (zq->drv.qn_flag && b->mpecPiPrev) {
        b->mpecPiPrev[first] = tf;
        b->mpecPiPrev[second] = ts;
      }
      if (b->switchingOn && b->mpecSwitchWork) {
        b->mpecSwitchWork[first] = x[second];
        b->mpecSwitchWork[second] = x[first];
      }
    }
  }
  // The penalised objective, before the barrier terms.
  b->objPenB = phi;
  // Nothing beyond the penalty variables before the slack and cone terms.
  std::fill(g + b->numVarsWithPen, g + b->numPrimal, 0.0);
  // Slacks: -mu ln s, scaled gradient -mu.
  const bool debug = zq->opt.debug == optWord("debug", "problem");
  auto slack = [&](int pos) {
    const double s = x[pos];
    if (s > 0.0)
      phi -= mu * std::log(s);
    else if (debug)
      zql_printf(zq, "ERROR: non-positive slack: %d, %g <updatefg>\n", pos, s);
    g[pos] = -mu;
  };
  for (int t = 0; t < b->numIneqRows; ++t) slack(b->numBarVars + t);
  const int bndSlack0 = b->numBarVars + b->numIneqRows + b->coneDim;
  for (int t = 0; t < b->numBndRows; ++t) slack(bndSlack0 + t);
  // Cones: -mu/2 ln det, gradient -mu times the cone inverse.
  if (b->numCones > 0) {
    const int z0 = b->numBarVars + b->numIneqRows;
    if (!e.coneDetWork) zqAlloc(zq, &e.coneDetWork, std::max(b->numCones, 1));
    if (!e.coneInvWork) zqAlloc(zq, &e.coneInvWork, std::max(b->coneDim, 1));
    SOConeDet(zq, x + z0, e.coneDetWork);
    SOConeInv(zq, x + z0, e.coneInvWork);
    for (int d = 0; d < b->coneDim; ++d) g[z0 + d] = -mu * e.coneInvWork[d];
    for (int k = 0; k < b->numCones; ++k) phi -= 0.5 * mu * std::log(e.coneDetWork[k]);
  }
  // The barrier function.
  b->phiB = phi;
}
