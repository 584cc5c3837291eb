// Second derivatives of the barrier problem. The barrier Lagrangian is phi
// minus the multipliers times the row residuals; its Hessian holds the
// problem Hessian (penalty weighting, complementarity and proximal terms)
// over the presolved variables, nothing over penalty and relaxation
// variables, the curvature of the L2-norm rows over their auxiliary
// variables, the slack diagonal lambda*s (scaled slacks) and the squared
// cone scaling over the cone variables.
//
// The KKT system is assembled from the coordinates hessRowB/hessColB/
// hessValB: the presolved Hessian entries in their order (row >= column),
// then one entry of value 0 for every complementarity pair outside that
// pattern (the pair term is added at assembly). Missing diagonals, the
// L2-norm curvature and the slack and cone blocks are added at assembly too.
#include "interior/bar_eval_h.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "eval/dispatch.h"
#include "eval/mpec.h"
#include "eval/quasi_newton.h"
#include "eval/scaling.h"
#include "interior/bar_multipliers.h"
#include "interior/bar_proximal.h"
#include "interior/barrier.h"
#include "interior/cone_algebra.h"
#include "linalg/sparse_products.h"
#include "options/option_rows.h"
#include "presolve/maps.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

constexpr double kTwoPowMinus52 = 2.220446049250313e-16;
constexpr double kTwoPow52 = 4503599627370496.0;

constexpr int kExact = optWord("hessopt", "exact");
constexpr int kBfgs = optWord("hessopt", "bfgs");
constexpr int kSr1 = optWord("hessopt", "sr1");
constexpr int kFinDiff = optWord("hessopt", "product_findiff");
constexpr int kProduct = optWord("hessopt", "product");
constexpr int kLbfgs = optWord("hessopt", "lbfgs");
constexpr int kGaussNewton = optWord("hessopt", "gauss_newton");

bool hess(const ZQ_context* zq, int word) { return zq->eff.hessopt == word; }

// The Hessian request leaves the objective out: feasibility phase with
// hessian_no_f allowed.
bool withoutObjective(const ZQ_context* zq) {
  return zq->opt.hessian_no_f == optWord("hessian_no_f", "allow") && zq->bar->inFeasPhase;
}

// Rows of the presolved Hessian entries' complementarity pairs that lie
// outside the problem's pattern, as (smaller, larger) index.
template <class F>
void missingPairs(ZQ_context* zq, F&& f) {
  if (!zq->pclass.is_mpec) return;
  const ZqBarrier* b = zq->bar;
  for (int k = 0; k < zq->pre_num_compcons; ++k) {
    const int i = zq->pre_cc_list1[k], j = zq->pre_cc_list2[k];
    int64_t pos = b->mpecHessCol ? b->mpecHessCol[k] : zq->pre_nnzH;
    if (!b->mpecHessCol) {
      for (int64_t e = 0; e < zq->pre_nnzH; ++e) {
        const int r = zq->pre_hess_index_rows[e], c = zq->pre_hess_index_cols[e];
        if ((r == i && c == j) || (r == j && c == i)) pos = e;
      }
    }
    if (pos >= zq->pre_nnzH) f(std::min(i, j), std::max(i, j));
  }
}

double* rowWork(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (!b->evalx.rowWork) zqAlloc(zq, &b->evalx.rowWork, std::max(b->numCons, 1));
  return b->evalx.rowWork;
}

// Multipliers of the barrier rows onto pre_lambda; divided by the weight of
// the objective under the penalty formulation (unless the objective is left
// out), so that the host's routine sees the multipliers of f + sum l c.
void presolvedMultipliers(ZQ_context* zq, const double* lambda) {
  ZqBarrier* b = zq->bar;
  barrierLambdaTransformToPre(zq, lambda, zq->pre_lambda, rowWork(zq));
  if (b->penaltyOn && !withoutObjective(zq)) {
    const int len = zq->pre_m + zq->pre_n;
    for (int k = 0; k < len; ++k) zq->pre_lambda[k] /= b->penaltyPiRatio;
  }
}

void warnUndefinedHessian(ZQ_context* zq, int64_t k) {
  const int r = zq->hess_index_rows[k], c = zq->hess_index_cols[k];
  const bool named = zq->var_names != nullptr;
  zql_printf(zq, "\nWARNING: Hessian element hess[%lld] corresponding to\n", static_cast<long long>(k));
  if (named && zq->var_names[r])
    zql_printf(zq, "       Row Index    %15s,", zq->var_names[r]);
  else
    zql_printf(zq, "       Row Index    %8d,", r);
  if (named && zq->var_names[c])
    zql_printf(zq, " Column Index  %15s,\n", zq->var_names[c]);
  else
    zql_printf(zq, " Column Index  %8d,\n", c);
  zql_printf(zq, "       is undefined at the current point.\n");
  zql_printf(zq, "       Setting this Hessian component to 0.\n");
}

// The host's Hessian through the presolve maps; false when the host's
// routine failed (return code already set).
bool evaluateHessian(ZQ_context* zq, int type) {
  presolveUntransform(zq, zq->presolve);
  const bool qpSub = zq->sub_kind == 5;
  const int ok = callbackForH(zq, type, zq->app_x, zq->lambda, qpSub ? &zq->obj_value : nullptr,
                              qpSub ? zq->con_values : nullptr, qpSub ? zq->obj_grad : nullptr,
                              qpSub ? zq->jac : nullptr, zq->hess, nullptr, zq->user_params);
  if (ok && zq->hess) {
    for (int64_t k = 0; k < zq->app_nnzH; ++k) {
      if (std::isfinite(zq->hess[k])) continue;
      zq->hess[k] = 0.0;
      if (zq->opt.outlev >= 4) warnUndefinedHessian(zq, k);
    }
  }
  presolveTransform(zq, zq->presolve);
  return ok != 0;
}

// The stored constant Hessian of a QP (or the Gauss-Newton matrix of a
// linear least-squares model) mapped onto the presolved problem again.
void reuseHessian(ZQ_context* zq) {
  if (zq->bar->inFeasPhase) {
    std::fill(zq->pre_hess, zq->pre_hess + zq->pre_nnzH, 0.0);
    return;
  }
  presolveHessAppToPre(zq);
  if (zq->obj_goal == 1) {
    for (int64_t k = 0; k < zq->pre_nnzH; ++k) zq->pre_hess[k] = -zq->pre_hess[k];
  }
  if (zq->opt.scale != 0) {
    scaleH(zq, zqVarScaleFactors(zq), zq->pre_m, zq->scale_factors, zq->pre_nnzH, zq->pre_hess,
           zq->pre_hess_index_rows, zq->pre_hess_index_cols);
  }
}

void quasiNewtonUpdate(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarEvalFields& e = b->evalx;
  const int n = zq->pre_n;
  ZqDriverState& d = zq->drv;
  if (!b->prevStepX || !d.qn_vecs[0]) return;
  if (!e.qnWork1) zqAlloc(zq, &e.qnWork1, std::max(n, 1));
  if (!e.qnWork2) zqAlloc(zq, &e.qnWork2, std::max(n, 1));
  int iter = zq->num_iters;
  formQN(zq, n, d.qn_vecs[0], d.qn_vecs[1], b->prevStepX, zq->pre_hess, &iter, d.qn_vecs[2], e.qnWork1, e.qnWork2,
         zq->opt.lmsize, d.qn_lm[0], d.qn_lm[1], d.qn_lm[2], d.qn_dims[1], zq->eff.hessopt, &b->lbfgsSigma,
         &e.lmUpdates);
}

// Scaled-slack curvature: Sigma = lambda s (2^-52 when not positive) and the
// condensed term s / lambda (s 2^52 when lambda is not positive).
void slackDiagonal(ZQ_context* zq, const double* x, const double* lambda) {
  ZqBarrier* b = zq->bar;
  auto one = [&](int t, int row, double s) {
    const double l = lambda[row];
    const double ls = l * s;
    b->slackSigma[t] = ls > 0.0 ? ls : kTwoPowMinus52;
    const double inv = l > 0.0 ? s / l : s * kTwoPow52;
    if (b->slackScratch) b->slackScratch[t] = inv;
    if (b->slackSigmaInv) b->slackSigmaInv[t] = inv;
  };
  for (int t = 0; t < b->numIneqRows; ++t) one(t, b->numEqRows + t, x[b->numBarVars + t]);
  const int bndRow0 = b->numCons - b->numBndRows;
  const int bndSlack0 = b->numBarVars + b->coneDim + b->numIneqRows;
  for (int t = 0; t < b->numBndRows; ++t) one(b->numIneqRows + t, bndRow0 + t, x[bndSlack0 + t]);
}

// The KKT's Hessian values from the presolved Hessian.
void kktHessianValues(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (!b->hessValB) return;
  const int64_t nnz = std::min(zq->pre_nnzH, b->hessNnzB);
  std::copy(zq->pre_hess, zq->pre_hess + nnz, b->hessValB);
  std::fill(b->hessValB + nnz, b->hessValB + b->hessNnzB, 0.0);
}

// Host Hessian-vector product through the presolve maps (hessopt product).
// 0, or 1 on a failed routine or a non-finite entry (-502).
int hostProduct(ZQ_context* zq, const double* x, const double* lambda, const double* v, double* out) {
  ZqBarrier* b = zq->bar;
  const int n = zq->pre_n;
  std::copy(v, v + n, zq->pre_hessVector);
  std::copy(x, x + n, zq->pre_x);
  presolvedMultipliers(zq, lambda);
  const int type = withoutObjective(zq) ? ZQ_EVALHV_NO_F : ZQ_EVALHV;
  zq->request_code = type;
  presolveUntransform(zq, zq->presolve);
  const int ok = callbackForH(zq, type, zq->app_x, zq->lambda, nullptr, nullptr, nullptr, nullptr, nullptr,
                              zq->app_hessVector, zq->user_params);
  bool finite = true;
  if (ok) {
    for (int j = 0; j < zq->app_n; ++j) {
      if (std::isfinite(zq->app_hessVector[j])) continue;
      zq->return_code = ZQ_RC_EVAL_ERR;
      zq->request_code = 5;
      if (zq->opt.outlev > 0) {
        zql_printf(zq, "ERROR: Hessian-vector element Hv[%d] undefined at current point.\n", j);
        zql_printf(zq, "       No further progress can be made.\n");
      }
      finite = false;
      break;
    }
  }
  // The request code selects what the transform maps back.
  zq->request_code = type;
  presolveTransform(zq, zq->presolve);
  if (!finite) zq->request_code = 5;
  if (b->penaltyOn && !withoutObjective(zq) && b->penaltyPiRatio != 1.0) {
    for (int j = 0; j < n; ++j) zq->pre_hessVector[j] *= b->penaltyPiRatio;
  }
  std::copy(zq->pre_hessVector, zq->pre_hessVector + n, out);
  return ok && finite ? 0 : 1;
}

// Stops the finite-difference product on a non-finite derivative at the
// perturbed point.
int stopFiniteDifference(ZQ_context* zq, const char* what, int64_t index) {
  if (zq->opt.outlev > 0) {
    zql_printf(zq, "ERROR: %s[%lld] undefined at perturbed point.\n", what, static_cast<long long>(index));
    zql_printf(zq, "       No further progress can be made.\n");
  }
  zq->return_code = ZQ_RC_EVAL_ERR;
  zq->request_code = 5;
  std::copy(zq->bar->hvFdWork2, zq->bar->hvFdWork2 + zq->pre_n, zq->pre_obj_grad);
  // The failure is returned, not only stored, so that no caller goes on
  // with a half-formed product.
  return 1;
}

// Finite difference of barrier gradients along v (hessopt product_findiff).
// 0, or 1 when the pass must stop.
int finiteDifferenceProduct(ZQ_context* zq, const double* x, const double* lambda, const double* v, double* out) {
  ZqBarrier* b = zq->bar;
  const int n = zq->pre_n;
  if (zq->pclass.is_lp) {
    std::fill(out, out + n, 0.0);
    return 0;
  }
  if (!b->hvFdWork1) zqAlloc(zq, &b->hvFdWork1, std::max(n, 1));
  if (!b->hvFdWork2) zqAlloc(zq, &b->hvFdWork2, std::max(n, 1));
  // The perturbed point; the gradient at x is kept.
  double eps = 0.0;
  setxpv(zq, n, x, v, zq->pre_x, &eps);
  std::copy(zq->pre_obj_grad, zq->pre_obj_grad + n, b->hvFdWork2);
  // First derivatives there.
  zq->request_code = ZQ_EVALGA;
  presolveUntransform(zq, zq->presolve);
  const int rc = evaluateGA(zq, zq->app_x, &zq->obj_value, zq->con_values, zq->obj_grad, zq->jac, nullptr, nullptr,
                            nullptr, zq->user_params);
  zq->request_code = ZQ_EVALGA;
  presolveTransform(zq, zq->presolve);
  if (rc != 0 && !zq->drv.crossover) {
    std::copy(b->hvFdWork2, b->hvFdWork2 + n, zq->pre_obj_grad);
    return 1;
  }
  // Gradient of the objective part at the perturbed point.
  double* g = b->hvFdWork1;
  std::copy(zq->pre_obj_grad, zq->pre_obj_grad + n, g);
  if (b->penaltyOn) {
    const ZqBarEvalFields& e = b->evalx;
    const int rule = zq->opt.bar_switchobj;
    if (!b->inFeasPhase) {
      for (int i = 0; i < n; ++i) g[i] *= b->penaltyPiRatio;
    } else if (b->barrierMode == 3 && rule != optWord("bar_switchobj", "none") && e.proximalCenter) {
      for (int i = 0; i < n; ++i) {
        const double d = zq->pre_x[i] - e.proximalCenter[i];
        g[i] = rule == optWord("bar_switchobj", "scalarprox")
                   ? b->proximalWeight * b->proximalScale * b->proximalScale * d
                   : b->proximalWeight * (b->proximalDiag ? b->proximalDiag[i] : 1.0) * d;
      }
    } else {
      std::fill(g, g + n, 0.0);
    }
  }
  if (zq->pclass.is_mpec && b->mpecPi) {
    for (int k = 0; k < zq->pre_num_compcons; ++k) {
      const int i = zq->pre_cc_list1[k], j = zq->pre_cc_list2[k];
      g[i] += b->mpecPi[i];
      g[j] += b->mpecPi[j];
    }
  }
  // Change of the objective part.
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(g[i])) return stopFiniteDifference(zq, "Objective gradient element objGrad", i);
    out[i] = g[i] - b->gradB[i];
  }
  // Change of the constraint part, entry by entry of the equality and
  // inequality rows (blocks 1 and 2).
  int64_t p1 = 0, p2 = b->eqJacNnz;
  for (int64_t k = 0; k < zq->pre_nnzJ; ++k) {
    const int i = zq->pre_jac_index_cons[k];
    const int type = zq->conType[i];
    if (type < 0 || type > 4) continue;
    const int row = b->conRow[i];
    double jp = zq->pre_jac[k];
    if (!std::isfinite(jp)) return stopFiniteDifference(zq, "Jacobian element jac", k);
    const int64_t pos = type == 4 ? p1++ : p2++;
    if (type != 4 && b->rowUpperSense[row]) jp = -jp;
    out[zq->pre_jac_index_vars[k]] -= (jp - b->jacValB[pos]) * lambda[row];
  }
  // The quotient by the step; the gradient at x comes back.
  for (int i = 0; i < n; ++i) out[i] /= eps;
  zq->return_code = 0;
  std::copy(b->hvFdWork2, b->hvFdWork2 + n, zq->pre_obj_grad);
  return 0;
}

// Jacobian-transpose-Jacobian product of the residuals when the
// Gauss-Newton matrix is not formed.
void gaussNewtonProduct(ZQ_context* zq, const double* v, double* out) {
  const int n = zq->pre_n;
  std::fill(out, out + n, 0.0);
  if (!zq->pre_lsq_row_starts || !zq->pre_lsq_cols || !zq->pre_lsq_jac) return;
  for (int q = 0; q < zq->lsq_r; ++q) {
    double t = 0.0;
    for (int64_t p = zq->pre_lsq_row_starts[q]; p < zq->pre_lsq_row_starts[q + 1]; ++p)
      t += zq->pre_lsq_jac[p] * v[zq->pre_lsq_cols[p]];
    for (int64_t p = zq->pre_lsq_row_starts[q]; p < zq->pre_lsq_row_starts[q + 1]; ++p)
      out[zq->pre_lsq_cols[p]] += zq->pre_lsq_jac[p] * t;
  }
}

}  // namespace

void barrierHessInit(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const int n = zq->pre_n;
  const int64_t nnzH = zq->pre_nnzH;
  std::fill(b->hessColList, b->hessColList + b->numPrimal, 0);
  // The dense approximations hold the full upper triangle row by row.
  if (hess(zq, kBfgs) || hess(zq, kSr1)) {
    int64_t at = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = i; j < n && at < nnzH; ++j, ++at) {
        zq->pre_hess_index_rows[at] = i;
        zq->pre_hess_index_cols[at] = j;
      }
    }
  }
  // Problem entries.
  for (int64_t e = 0; e < nnzH; ++e)
    ++b->hessColList[std::min(zq->pre_hess_index_rows[e], zq->pre_hess_index_cols[e])];
  // Missing diagonals and complementarity pairs outside the pattern.
  const bool exactLike = hess(zq, kExact) || hess(zq, kGaussNewton);
  const bool mpec = zq->pclass.is_mpec != 0;
  int64_t extra = 0;
  if (exactLike || (hess(zq, kLbfgs) && mpec)) {
    for (int j = 0; b->hessDiagMask && j < b->numBarVars; ++j) b->hessColList[j] += b->hessDiagMask[j];
    if (mpec && (exactLike || hess(zq, kLbfgs))) {
      missingPairs(zq, [&](int lo, int) {
        ++b->hessColList[lo];
        ++extra;
      });
    }
  }
  // Slack and cone variables: one diagonal entry each.
  for (int j = b->numBarVars; j < b->numPrimal; ++j) b->hessColList[j] = 1;
  // Column starts.
  b->hessColStart[0] = 0;
  for (int j = 0; j < b->numPrimal; ++j) b->hessColStart[j + 1] = b->hessColStart[j] + b->hessColList[j];

  // Coordinates of the KKT's Hessian block (none for the limited-memory form,
  // which the KKT system holds as theta I).
  const int64_t count = hess(zq, kLbfgs) ? 0 : nnzH + extra;
  b->hessNnzB = count;
  zqAlloc(zq, &b->hessRowB, std::max<int64_t>(count, 1));
  zqAlloc(zq, &b->hessColB, std::max<int64_t>(count, 1));
  zqAlloc(zq, &b->hessValB, std::max<int64_t>(count, 1));
  if (count == 0) return;
  for (int64_t e = 0; e < nnzH; ++e) {
    const int r = zq->pre_hess_index_rows[e], c = zq->pre_hess_index_cols[e];
    b->hessRowB[e] = std::max(r, c);
    b->hessColB[e] = std::min(r, c);
  }
  int64_t at = nnzH;
  missingPairs(zq, [&](int lo, int hi) {
    if (at >= count) return;
    b->hessRowB[at] = hi;
    b->hessColB[at] = lo;
    ++at;
  });
  std::fill(b->hessValB, b->hessValB + count, 0.0);
}

int barrierComputeH(ZQ_context* zq, int type, const double* x, const double* lambda) {
  ZqBarrier* b = zq->bar;
  const int n = zq->pre_n;
  // Request code, point and multipliers in presolved terms.
  zq->request_code = type;
  std::copy(x, x + n, zq->pre_x);
  barrierLambdaTransformToPre(zq, lambda, zq->pre_lambda, rowWork(zq));
  // Exact or Gauss-Newton values (reused when they cannot change), or the
  // quasi-Newton update.
  if (hess(zq, kExact) || hess(zq, kGaussNewton)) {
    const bool reuse = zq->sub_kind != 5 && ((zq->pclass.is_qp && zq->num_h_evals > 0) ||
                                             (zq->pclass.is_linear_lsq && zq->num_gn_evals > 0));
    if (zq->pclass.is_lp) {
      // the Hessian is zero
    } else if (reuse) {
      reuseHessian(zq);
    } else {
      if (b->penaltyOn && !withoutObjective(zq)) {
        const int len = zq->pre_m + n;
        for (int k = 0; k < len; ++k) zq->pre_lambda[k] /= b->penaltyPiRatio;
      }
      if (!evaluateHessian(zq, type)) return 1;
    }
  } else if (hess(zq, kBfgs) || hess(zq, kSr1) || hess(zq, kLbfgs)) {
    quasiNewtonUpdate(zq);
  }
  // Weight of the objective under the penalty formulation.
  if (b->penaltyOn && (hess(zq, kExact) || hess(zq, kGaussNewton)) && !zq->pclass.is_lp &&
      b->penaltyPiRatio != 1.0 && !withoutObjective(zq)) {
    for (int64_t k = 0; k < zq->pre_nnzH; ++k) zq->pre_hess[k] *= b->penaltyPiRatio;
  }
  kktHessianValues(zq);
  // Curvature of the scaled slacks.
  slackDiagonal(zq, x, lambda);
  return 0;
}

int barrierComputeHv(ZQ_context* zq, const double* x, const double* lambda, const double* v, double* out) {
  ZqBarrier* b = zq->bar;
  const int n = zq->pre_n;
  int failed = 0;
  if (hess(zq, kExact) || hess(zq, kBfgs) || hess(zq, kSr1) ||
      (hess(zq, kGaussNewton) && !zq->lsq_gn_products)) {
    multiplyHv(zq, 0, n, zq->pre_nnzH, zq->pre_hess, zq->pre_hess_index_rows, zq->pre_hess_index_cols, v, out);
  } else if (hess(zq, kGaussNewton)) {
    gaussNewtonProduct(zq, v, out);
  } else if (hess(zq, kLbfgs)) {
    const ZqQuasiNewton* q = zqQuasiNewton(zq);
    getbv(zq, n, zq->opt.lmsize, zq->drv.qn_dims[1], v, zq->drv.qn_lm[0], zq->drv.qn_lm[1], zq->drv.qn_lm[2], out,
          &b->lbfgsSigma, q->col, q->head);
  } else if (hess(zq, kProduct)) {
    failed = hostProduct(zq, x, lambda, v, out);
  } else if (hess(zq, kFinDiff)) {
    if (finiteDifferenceProduct(zq, x, lambda, v, out) != 0) return 1;
  }
  // Common part: complementarity and proximal terms, nothing over the
  // penalty, relaxation and auxiliary variables, slacks, cones, L2-norm rows.
  mpecUpdateWv(zq, v, out);
  proximalityUpdateWv(zq, v, out);
  std::fill(out + n, out + b->numBarVars, 0.0);
  for (int t = 0; t < b->numIneqRows; ++t) {
    const int pos = b->numBarVars + t;
    out[pos] = b->slackSigma[t] * v[pos];
  }
  const int bndSlack0 = b->numBarVars + b->numIneqRows + b->coneDim;
  for (int t = 0; t < b->numBndRows; ++t) {
    const int pos = bndSlack0 + t;
    out[pos] = b->slackSigma[b->numIneqRows + t] * v[pos];
  }
  if (b->numCones > 0) {
    const int z0 = b->numBarVars + b->numIneqRows;
    SOConeMultiplyToP2(zq, v + z0, out + z0);
  }
  if (b->numConicQuadCons > 0) {
    const ZqConicQuad& q = b->coneQuad;
    const int auxVar0 = b->numBarVars - b->numConicQuadVars;
    for (int j = 0; j < b->numConicQuadCons; ++j) {
      const double l = lambda[b->conRow[q.cons[j]]];
      const int first = auxVar0 + q.offsets[j];
      for (int t = 0; t < q.dims[j]; ++t) out[first + t] = (t == 0 ? -2.0 : 2.0) * l * v[first + t];
    }
  }
  return failed;
}
