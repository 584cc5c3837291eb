// Barrier-form function values. The barrier problem has every row as an
// equality: general rows minus their slack (or cone or auxiliary variable),
// fixed-variable rows and bound rows; its objective is the (weighted)
// objective plus penalty and complementarity terms minus the log-barrier
// terms of the slacks and cones.
#include "interior/bar_eval_fc.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "eval/dispatch.h"
#include "interior/bar_slacks.h"
#include "interior/barrier.h"
#include "interior/cone_algebra.h"
#include "options/option_rows.h"
#include "presolve/maps.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

bool debugOn(const ZQ_context* zq) { return zq->opt.debug == optWord("debug", "problem"); }

// The objective part of the barrier problem: f, weighted under the penalty
// formulation, or the proximal (or zero) objective of the feasibility phase.
// Leaves x - centre in proximalDiff when the proximal objective is formed.
double objectivePart(ZQ_context* zq, double f, const double* x) {
  ZqBarrier* b = zq->bar;
  if (!b->penaltyOn) return f;
  if (!b->inFeasPhase) return b->penaltyPiRatio * f;
  const int rule = zq->opt.bar_switchobj;
  if (b->barrierMode != 3 || rule == optWord("bar_switchobj", "none")) return 0.0;
  ZqBarEvalFields& e = b->evalx;
  if (!e.proximalCenter || !e.proximalDiff) return 0.0;
  const int n = zq->pre_n;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = x[i] - e.proximalCenter[i];
    e.proximalDiff[i] = d;
    sum += rule == optWord("bar_switchobj", "scalarprox") ? d * d : (b->proximalDiag ? b->proximalDiag[i] : 1.0) * d * d;
  }
  if (rule == optWord("bar_switchobj", "scalarprox")) return 0.5 * b->proximalWeight * b->proximalScale * b->proximalScale * sum;
  return 0.5 * b->proximalWeight * sum;
}

// -mu ln s of one slack; a non-positive slack adds nothing (reported under
// debug 1 unless the problem has quadratic constraints).
double slackBarrier(ZQ_context* zq, double mu, int pos, double s) {
  if (s > 0.0) return -mu * std::log(s);
  if (debugOn(zq) && !zq->pclass.is_qcqp) zql_printf(zq, "ERROR: non-positive slack: %d, %g <formfc>\n", pos, s);
  return 0.0;
}

// Marks every presolved variable strictly inside its bounds (by more than
// 1e-4) as honoured for the rest of the solve; after a failed evaluation.
void honourInteriorVariables(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (zq->pclass.pre_num_finite_bnds <= 0) return;
  for (int i = 0; i < zq->pre_n; ++i) {
    if (zq->varBndType && zq->varBndType[i] == 4) continue;
    const double x = zq->pre_x[i];
    if (!(b->varUp[i] - x > 1e-4 && x - b->varLo[i] > 1e-4)) continue;
    if (zq->drv.pre_honorbnds) zq->drv.pre_honorbnds[i] = 1;
    if (b->varHonour) b->varHonour[i] = 1.0;
  }
  zq->eff.honorbnds = optWord("honorbnds", "always");
}

}  // namespace

void barrierFormFC(ZQ_context* zq, double mu, double f, const double* x, const double* c, double* objPen,
                   double* phi, double* resid, double* cViol) {
  ZqBarrier* b = zq->bar;
  ZqBarEvalFields& e = b->evalx;
  const int n = zq->pre_n;
  const int m = zq->pre_m;
  const double big = zq->opt.bndrange;
  // Constraint values into their rows.
  for (int i = 0; i < m; ++i) resid[b->conRow[i]] = c[i];
  // L2-norm rows in quadratic form: sum of the squared tail minus the
  // squared head of their auxiliary variables.
  const ZqConicQuad& q = b->coneQuad;
  const int auxVar0 = b->numBarVars - b->numConicQuadVars;
  for (int j = 0; j < b->numConicQuadCons; ++j) {
    const double* y = x + auxVar0 + q.offsets[j];
    double v = -y[0] * y[0];
    for (int t = 1; t < q.dims[j]; ++t) v += y[t] * y[t];
    resid[b->conRow[q.cons[j]]] = v;
  }
  // Objective, penalty variables, complementarity.
  double obj = objectivePart(zq, f, x);
  for (int k = n; k < b->numVarsWithPen; ++k) obj += b->penaltyPi * x[k];
  if (zq->pclass.is_mpec) {
    double dot = 0.0;
    for (int k = 0; k < zq->pre_num_compcons; ++k) dot += x[zq->pre_cc_list1[k]] * x[zq->pre_cc_list2[k]];
    e.mpecDot = dot;
    e.mpecTerm = b->inFeasPhase ? dot : b->mpecPiInit * dot;
    obj += e.mpecTerm;
  }
  // The penalised objective, before the barrier terms.
  *objPen = obj;
  // Penalty variables in their rows.
  if (b->penaltyOn && b->penCon) {
    int cursor = n;
    const int count = b->numPenEq + b->numPenIneq;
    for (int k = 0; k < count; ++k) {
      const int i = b->penCon[k];
      const int r = b->conRow[i];
      switch (zq->conType[i]) {
        case 4:
          resid[r] += -x[cursor] + x[cursor + 1];
          cursor += 2;
          break;
        case 2:
        case 6:
          resid[r] -= x[cursor++];
          break;
        default:
          resid[r] += x[cursor++];
          break;
      }
    }
  }
  // Relaxation variables and the right-hand sides of the equality rows.
  if (b->relaxEqOn) {
    for (int k = 0; k < b->numEqRows; ++k) resid[k] -= x[b->numVarsWithPen + k];
  }
  for (int k = 0; k < b->numEqRows; ++k) resid[k] -= b->rowLo[k];
  // Inequality rows with their slacks.
  const int ineqEnd = b->numEqRows + b->numIneqRows;
  for (int k = b->numEqRows; k < ineqEnd; ++k) {
    const int pos = b->numBarVars + k - b->numEqRows;
    const double s = x[pos];
    const double v = resid[k];
    if (b->rowLo[k] <= -big) {
      if (b->rowUp[k] < big) {
        cViol[k] = v - b->rowUp[k];
        resid[k] = -(v - b->rowUp[k]) - s;
      }
    } else {
      cViol[k] = v - b->rowLo[k];
      resid[k] = (v - b->rowLo[k]) - s;
    }
    obj += slackBarrier(zq, mu, pos, s);
  }
  // Cone rows: t = M x + constants against the cone variables.
  if (b->numCones > 0) {
    const ZqConeData& cd = b->cone;
    double* t = cViol + ineqEnd;
    SOConeMultiplyToM(zq, x, t);
    const double* z = x + b->numBarVars + b->numIneqRows;
    for (int d = 0; d < b->coneDim; ++d) {
      t[d] += cd.constants[d];
      resid[ineqEnd + d] = t[d] - z[d];
    }
    if (!e.coneDetWork) zqAlloc(zq, &e.coneDetWork, std::max(b->numCones, 1));
    SOConeDet(zq, z, e.coneDetWork);
    double logs = 0.0;
    for (int k = 0; k < b->numCones; ++k) logs += std::log(e.coneDetWork[k]);
    obj -= 0.5 * mu * logs;
  }
  // Auxiliary rows of the L2-norm constraints.
  if (b->numConicQuadCons > 0) {
    double* t = cViol + ineqEnd;
    for (int r = 0; r < b->numConicQuadVars; ++r) t[r] = q.constants[r];
    for (int64_t p = 0; p < q.nnz; ++p) t[q.entryRows[p]] += q.entryVals[p] * x[q.entryVars[p]];
    for (int r = 0; r < b->numConicQuadVars; ++r) resid[ineqEnd + r] = t[r] - x[auxVar0 + r];
  }
  // Fixed-variable rows.
  for (int k = 0; k < b->numFixRows; ++k) resid[b->numRows + k] = x[b->fixVar[k]] - b->fixVal[k];
  // Bound rows with their slacks.
  const int bndRow0 = b->numRows + b->numFixRows;
  const int bndSlack0 = b->numBarVars + b->numIneqRows + b->coneDim;
  for (int k = 0; k < b->numBndRows; ++k) {
    const double d = x[b->bndVar[k]] - b->bndVal[k];
    const double s = x[bndSlack0 + k];
    cViol[bndRow0 + k] = d;
    resid[bndRow0 + k] = (b->bndIsLower[k] ? d : -d) - s;
    obj += slackBarrier(zq, mu, bndSlack0 + k, s);
  }
  // The barrier function: the penalised objective with the barrier terms.
  *phi = obj;
}

int barrierComputeFC(ZQ_context* zq, const double* x, double* phi, double* resid) {
  ZqBarrier* b = zq->bar;
  zq->request_code = ZQ_EVALFC;
  zq->eval_valid = 1;
  std::copy(x, x + zq->pre_n, zq->pre_x);
  presolveUntransform(zq, zq->presolve);
  double* values = evalValueBuffer(zq);
  const int rc = callbackForFC(zq, 1, zq->app_x, nullptr, &zq->obj_value, values, nullptr, nullptr, nullptr, nullptr,
                               zq->user_params);
  presolveTransform(zq, zq->presolve);
  if (rc != 0 && rc != ZQ_RC_EVAL_ERR && rc != ZQ_RC_FEVAL_LIMIT_FEAS && rc != ZQ_RC_FEVAL_LIMIT_INFEAS) return 1;
  if (!zq->eval_valid) honourInteriorVariables(zq);
  if (b->stayFeasible) {
    const double tol = b->inFeasibleMode ? 0.0 : zq->opt.bar_feasmodetol;
    checkFeasibility(zq, x, zq->pre_xLoBnds, zq->pre_xUpBnds, zq->pre_c, zq->pre_con_lo_bnds, zq->pre_con_up_bnds, tol,
                     tol, zq->eff.honorbnds, b->inFeasibleMode, &b->feasibleNow, &b->varsFeasibleNow);
  }
  barrierFormFC(zq, b->mu, zq->pre_obj, x, zq->pre_c, &b->objPenTrial, phi, resid, b->cViolB);
  return 0;
}

void barrierEvalFree(ZQ_context* zq) {
  if (!zq->bar) return;
  ZqBarEvalFields& e = zq->bar->evalx;
  zqFree(&e.precEqColCount);
  zqFree(&e.precEqColStart);
  zqFree(&e.coneDetWork);
  zqFree(&e.coneInvWork);
  zqFree(&e.qnWork1);
  zqFree(&e.qnWork2);
  zqFree(&e.rowWork);
  zqFree(&zq->bar->hessRowB);
  zqFree(&zq->bar->hessColB);
  zqFree(&zq->bar->hessValB);
  zq->bar->hessNnzB = 0;
}
