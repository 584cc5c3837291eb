// Barrier-form first derivatives. The barrier Jacobian is kept in a fixed
// coordinate order of ten blocks:
//   1 equality rows (user entries)        2 inequality rows (sign turned for
//   3 cone rows, or the L2-norm rows        upper-sense rows)
//     and their auxiliary rows            4 penalty variables
//   5 relaxation variables                6 auxiliary variables of the norms
//   7 fixed-variable rows                 8 bound rows
//   9 inequality slacks and cone columns 10 bound-row slacks
// Slacks are scaled: a slack column holds -s and the slack's gradient -mu.
#include "interior/bar_eval_ga.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "eval/dispatch.h"
#include "interior/barrier.h"
#include "interior/cone_algebra.h"
#include "linalg/jacobian_qr.h"
#include "options/option_rows.h"
#include "presolve/maps.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

bool userRow(int type) { return type >= 0 && type <= 4; }

// Entries of blocks 3 to 10 in their order, handed to put(row, col, value);
// blocks 1 and 2 are the caller's. x may be NULL when only the structure is
// wanted (values are then 0).
template <class Put>
void constantAndSlackBlocks(ZQ_context* zq, const double* x, Put&& put) {
  const ZqBarrier* b = zq->bar;
  const int n = zq->pre_n;
  const int ineqEnd = b->numEqRows + b->numIneqRows;
  const int auxVar0 = b->numBarVars - b->numConicQuadVars;
  auto at = [&](int j) { return x ? x[j] : 0.0; };
  // Block 3: cone rows, or the L2-norm rows and their auxiliary rows.
  if (b->numCones > 0) {
    const ZqConeData& cd = b->cone;
    for (int64_t e = 0; e < b->coneJacNnz; ++e) put(ineqEnd + cd.matRows[e], cd.matCols[e], cd.matVals[e]);
  }
  if (b->numConicQuadCons > 0) {
    const ZqConicQuad& q = b->coneQuad;
    for (int j = 0; j < b->numConicQuadCons; ++j) {
      const int row = b->conRow[q.cons[j]];
      const int first = auxVar0 + q.offsets[j];
      for (int t = 0; t < q.dims[j]; ++t) put(row, first + t, (t == 0 ? 2.0 : -2.0) * at(first + t));
    }
    for (int64_t p = 0; p < q.nnz; ++p) put(ineqEnd + q.entryRows[p], q.entryVars[p], q.entryVals[p]);
  }
  // Block 4: penalty variables.
  if (b->penaltyOn && b->penCon) {
    int cursor = n;
    const int count = b->numPenEq + b->numPenIneq;
    for (int k = 0; k < count; ++k) {
      const int i = b->penCon[k];
      const int row = b->conRow[i];
      if (zq->conType[i] == 4) {
        put(row, cursor++, -1.0);
        put(row, cursor++, 1.0);
      } else {
        put(row, cursor++, 1.0);
      }
    }
  }
  // Block 5: relaxation variables.
  if (b->relaxEqOn) {
    for (int k = 0; k < b->numEqRows; ++k) put(k, b->numVarsWithPen + k, -1.0);
  }
  // Block 6: auxiliary variables of the norms.
  for (int t = 0; t < b->numConicQuadVars; ++t) put(b->numRows - b->numConicQuadVars + t, auxVar0 + t, -1.0);
  // Blocks 7 and 8: fixed-variable rows, bound rows.
  for (int k = 0; k < b->numFixRows; ++k) put(b->numRows + k, b->fixVar[k], 1.0);
  const int bndRow0 = b->numRows + b->numFixRows;
  for (int k = 0; k < b->numBndRows; ++k) put(bndRow0 + k, b->bndVar[k], b->bndIsLower[k] ? 1.0 : -1.0);
  // Blocks 9 and 10: inequality slacks and cone variables, bound-row slacks.
  for (int k = b->numEqRows; k < b->numRows - b->numConicQuadVars; ++k) {
    const int col = b->numBarVars + k - b->numEqRows;
    put(k, col, k < ineqEnd ? -at(col) : -1.0);
  }
  const int bndSlack0 = b->numBarVars + b->numIneqRows + b->coneDim;
  for (int k = 0; k < b->numBndRows; ++k) put(bndRow0 + k, bndSlack0 + k, -at(bndSlack0 + k));
}

void undefinedMessage(ZQ_context* zq, const char* what) {
  zql_printf(zq, "\nERROR: %s undefined at current point.\n", what);
  zql_printf(zq, "       No further progress can be made.\n");
}

// The first non-finite entry of the host's gradient and of its Jacobian,
// each reported once (outlev > 0). True when both are finite.
bool hostDerivativesFinite(ZQ_context* zq, const double* grad, const double* jac, int64_t nnzJ) {
  bool ok = true;
  const bool talk = zq->opt.outlev > 0;
  for (int j = 0; grad && j < zq->app_n; ++j) {
    if (std::isfinite(grad[j])) continue;
    zq->return_code = ZQ_RC_EVAL_ERR;
    ok = false;
    if (talk) {
      zql_printf(zq, "\nERROR: Objective gradient element objGrad[%d]\n", j);
      if (zq->var_names && zq->var_names[j]) zql_printf(zq, "       (corresponding to named variable %s)\n", zq->var_names[j]);
      zql_printf(zq, "       is undefined at the current point.\n");
      zql_printf(zq, "       No further progress can be made.\n");
    }
    break;
  }
  for (int64_t k = 0; jac && k < nnzJ; ++k) {
    if (std::isfinite(jac[k])) continue;
    zq->return_code = ZQ_RC_EVAL_ERR;
    ok = false;
    if (talk) {
      const int con = zq->jac_index_cons[k], var = zq->jac_index_vars[k];
      zql_printf(zq, "\nERROR: Jacobian element jac[%lld] corresponding to\n", static_cast<long long>(k));
      if (zq->con_names && zq->con_names[con])
        zql_printf(zq, "       Row Index    %15s,", zq->con_names[con]);
      else
        zql_printf(zq, "       Row Index    %8d,", con);
      if (zq->var_names && zq->var_names[var])
        zql_printf(zq, " Column Index  %15s,\n", zq->var_names[var]);
      else
        zql_printf(zq, " Column Index  %8d,\n", var);
      zql_printf(zq, "       is undefined at the current point.\n");
      zql_printf(zq, "       No further progress can be made.\n");
    }
    break;
  }
  return ok;
}

// The dense path's factors: denseJac (row i of J at i * numPrimal, so the
// numPrimal x numCons matrix J^T by columns) factorised with column pivoting;
// Q's first rank columns span the range, the rest the null space.
void denseJacobianQR(ZQ_context* zq, double mu, const double* jacVal) {
  ZqBarrier* b = zq->bar;
  if (!b->denseJac || !b->denseMat || !b->densePiv1 || !b->densePiv2 || !b->denseVec1 || !b->denseWork) return;
  const int np = b->numPrimal, m = b->numCons;
  std::fill(b->denseJac, b->denseJac + int64_t(np) * m, 0.0);
  for (int64_t e = 0; e < b->jacNnz; ++e) b->denseJac[int64_t(b->jacRowB[e]) * np + b->jacColB[e]] += jacVal[e];
  double t = std::max(b->feasErr, b->optErr);
  if (mu > 0.0) t = std::min(t, mu);
  b->qrTol = std::min(1e-8, 1e-8 * t);
  int rank = 0;
  QRfactor(zq, np, m, b->denseJac, b->denseMat, np, b->qrTol, b->densePiv1, b->densePiv2, b->denseVec1, &rank,
           b->denseWork, int(b->denseLwork));
  b->qrRange = b->denseMat;
  b->qrNull = b->denseMat + int64_t(rank) * np;
  b->qrR = b->denseJac;
  b->qrPerm = b->densePiv1;
  b->qrRank = rank;
}

}  // namespace

void barrierJacInit(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  // The evaluations' scratch of this pass, sized once here.
  ZqBarEvalFields& ev = b->evalx;
  zqAlloc(zq, &ev.coneDetWork, std::max(b->numCones, 1));
  zqAlloc(zq, &ev.coneInvWork, std::max(b->coneDim, 1));
  zqAlloc(zq, &ev.rowWork, std::max(b->numCons, 1));
  zqAlloc(zq, &ev.qnWork1, std::max(zq->pre_n, 1));
  zqAlloc(zq, &ev.qnWork2, std::max(zq->pre_n, 1));
  for (int i = 0; i < zq->pre_m; ++i) assert(zq->conType[i] != 0 && "free rows never reach the barrier");
  int* rows = b->jacRowB;
  int* cols = b->jacColB;
  std::fill(b->jacColList, b->jacColList + b->numPrimal, 0);
  int64_t p1 = 0, p2 = b->eqJacNnz;
  for (int64_t k = 0; k < zq->pre_nnzJ; ++k) {
    const int i = zq->pre_jac_index_cons[k];
    const int type = zq->conType[i];
    if (!userRow(type)) continue;
    const int64_t at = type == 4 ? p1++ : p2++;
    rows[at] = b->conRow[i];
    cols[at] = zq->pre_jac_index_vars[k];
  }
  int64_t at = b->eqJacNnz + b->ineqJacNnz;
  constantAndSlackBlocks(zq, nullptr, [&](int row, int col, double) {
    rows[at] = row;
    cols[at] = col;
    ++at;
  });
  for (int64_t e = 0; e < b->jacNnz; ++e) ++b->jacColList[cols[e]];
  b->jacColStart[0] = 0;
  for (int j = 0; j < b->numPrimal; ++j) b->jacColStart[j + 1] = b->jacColStart[j] + b->jacColList[j];
}

void barrierJacInitPrEq(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarEvalFields& e = b->evalx;
  const int nb = b->numBarVars;
  zqAlloc(zq, &e.precEqColCount, std::max(nb, 1));
  zqAlloc(zq, &e.precEqColStart, nb + 1);
  int* count = e.precEqColCount;
  std::fill(count, count + nb, 0);
  for (int64_t k = 0; k < zq->pre_nnzJ; ++k) {
    if (zq->conType[zq->pre_jac_index_cons[k]] == 4) ++count[zq->pre_jac_index_vars[k]];
  }
  if (b->penaltyOn && b->penCon) {
    int cursor = zq->pre_n;
    for (int k = 0; k < b->numPenEq + b->numPenIneq; ++k) {
      if (zq->conType[b->penCon[k]] == 4) {
        ++count[cursor++];
        ++count[cursor++];
      } else {
        ++cursor;
      }
    }
  }
  if (b->relaxEqOn) {
    for (int k = 0; k < b->numEqRows; ++k) ++count[b->numVarsWithPen + k];
  }
  for (int k = 0; k < b->numFixRows; ++k) ++count[b->fixVar[k]];
  e.precEqColStart[0] = 0;
  for (int j = 0; j < nb; ++j) e.precEqColStart[j + 1] = e.precEqColStart[j] + count[j];
}

int barrierFormGA(ZQ_context* zq, double mu, const double* x, const double* preGrad, const double* preJac,
                  double* grad, double* jacVal, double* gradMax) {
  ZqBarrier* b = zq->bar;
  ZqBarEvalFields& ev = b->evalx;
  const int n = zq->pre_n;
  // Objective gradient.
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(preGrad[i])) {
      undefinedMessage(zq, "Objective gradient");
      return ZQ_RC_EVAL_ERR;
    }
    grad[i] = preGrad[i];
  }
  // Weighting under the penalty formulation, or the objective of the
  // feasibility phase.
  if (b->penaltyOn) {
    const int rule = zq->opt.bar_switchobj;
    if (!b->inFeasPhase) {
      for (int i = 0; i < n; ++i) grad[i] *= b->penaltyPiRatio;
    } else if (b->barrierMode == 3 && rule != optWord("bar_switchobj", "none") && ev.proximalCenter && ev.proximalDiff) {
      const double w2 = b->proximalWeight * b->proximalScale * b->proximalScale;
      for (int i = 0; i < n; ++i) {
        const double d = x[i] - ev.proximalCenter[i];
        ev.proximalDiff[i] = d;
        grad[i] = rule == optWord("bar_switchobj", "scalarprox")
                      ? w2 * d
                      : b->proximalWeight * (b->proximalDiag ? b->proximalDiag[i] : 1.0) * d;
      }
    } else {
      std::fill(grad, grad + n, 0.0);
    }
  }
  // Complementarity terms.
  if (zq->pclass.is_mpec) {
    if (b->switchingOn && b->mpecSwitchWork) std::fill(b->mpecSwitchWork, b->mpecSwitchWork + b->numPrimal, 0.0);
    const double w = b->inFeasPhase ? 1.0 : b->mpecPiInit;
    for (int k = 0; k < zq->pre_num_compcons; ++k) {
      const int i = zq->pre_cc_list1[k], j = zq->pre_cc_list2[k];
      const double ti = w * x[j], tj = w * x[i];
      if (b->mpecPi) {
        b->mpecPi[i] = ti;
        b->mpecPi[j] = tj;
      }
      grad[i] += ti;
      grad[j] += tj;
      if (b->switchingOn && b->mpecSwitchWork) {
        b->mpecSwitchWork[i] = x[j];
        b->mpecSwitchWork[j] = x[i];
      }
    }
  }
  // Penalty variables; nothing on the rest before the slack terms.
  for (int k = n; k < b->numVarsWithPen; ++k) grad[k] = b->penaltyPi;
  std::fill(grad + b->numVarsWithPen, grad + b->numPrimal, 0.0);
  // Equality and inequality rows (blocks 1 and 2) from the presolved Jacobian.
  if (jacVal) {
    int64_t p1 = 0, p2 = b->eqJacNnz;
    for (int64_t k = 0; k < zq->pre_nnzJ; ++k) {
      if (!std::isfinite(preJac[k])) {
        undefinedMessage(zq, "Jacobian");
        return ZQ_RC_EVAL_ERR;
      }
      const int i = zq->pre_jac_index_cons[k];
      const int type = zq->conType[i];
      if (!userRow(type)) continue;
      if (type == 4) {
        jacVal[p1++] = preJac[k];
      } else {
        jacVal[p2++] = b->rowUpperSense[b->conRow[i]] ? -preJac[k] : preJac[k];
      }
    }
    // The constant and slack blocks, 3 to 10.
    int64_t at = b->eqJacNnz + b->ineqJacNnz;
    constantAndSlackBlocks(zq, x, [&](int, int, double v) { jacVal[at++] = v; });
  }
  // Gradient of the slacks and cone variables.
  for (int t = 0; t < b->numIneqRows; ++t) grad[b->numBarVars + t] = -mu;
  if (b->numCones > 0) {
    const int z0 = b->numBarVars + b->numIneqRows;
    if (!ev.coneInvWork) zqAlloc(zq, &ev.coneInvWork, std::max(b->coneDim, 1));
    SOConeInv(zq, x + z0, ev.coneInvWork);
    for (int d = 0; d < b->coneDim; ++d) grad[z0 + d] = -mu * ev.coneInvWork[d];
  }
  const int bndSlack0 = b->numBarVars + b->numIneqRows + b->coneDim;
  for (int t = 0; t < b->numBndRows; ++t) grad[bndSlack0 + t] = -mu;
  // Largest entry of the presolved objective gradient.
  double gmax = 0.0;
  for (int i = 0; i < n; ++i) gmax = std::max(gmax, std::fabs(preGrad[i]));
  *gradMax = gmax;
  ev.gradMax = gmax;
  // Dense QR of the Jacobian's transpose for the dense linear solver.
  if (jacVal && zq->eff.linsolver == optWord("linsolver", "qr") && b->numCons > 0) denseJacobianQR(zq, mu, jacVal);
  return 0;
}

int barrierComputeGA(ZQ_context* zq, const double* x, double* grad, double* gradMax, double* jacVal,
                     double* rowNorm2) {
  ZqBarrier* b = zq->bar;
  zq->request_code = ZQ_EVALGA;
  const bool reuse = zq->pclass.is_lp && zq->num_ga_evals >= 1;
  if (!reuse) {
    std::copy(x, x + zq->pre_n, zq->pre_x);
    presolveUntransform(zq, zq->presolve);
    const bool lsq = zq->lsq && zq->lsq_r > 0;
    double* hostC = evalValueBuffer(zq);
    double* hostJac = evalJacobianBuffer(zq);
    const int rc = evaluateGA(zq, zq->app_x, &zq->obj_value, hostC, zq->obj_grad, hostJac, nullptr, nullptr, nullptr,
                              zq->user_params);
    if (rc != 0 && !zq->drv.crossover) {
      presolveTransform(zq, zq->presolve);
      return 1;
    }
    zq->request_code = ZQ_EVALGA;
    const bool ok = hostDerivativesFinite(zq, zq->obj_grad, lsq ? nullptr : zq->jac, lsq ? 0 : zq->app_nnzJ);
    presolveTransform(zq, zq->presolve);
    if (!ok) return 1;
  }
  if (barrierFormGA(zq, b->mu, x, zq->pre_obj_grad, zq->pre_jac, grad, jacVal, gradMax) != 0) {
    zq->return_code = ZQ_RC_EVAL_ERR;
    return 1;
  }
  zq->return_code = 0;
  if (rowNorm2 && jacVal) {
    std::fill(rowNorm2, rowNorm2 + b->numCons, 0.0);
    for (int64_t e = 0; e < b->jacNnz; ++e) rowNorm2[b->jacRowB[e]] += jacVal[e] * jacVal[e];
  }
  return 0;
}
