// Evaluations and matrix forms of the active-set method.
#include "active/as_eval.h"

#include <algorithm>
#include <cmath>

#include "active/active_block.h"
#include "active/lambda_transform.h"
#include "active/presolved_view.h"
#include "core/context.h"
#include "core/output.h"
#include "eval/dispatch.h"
#include "eval/quasi_newton.h"
#include "linalg/sparse_products.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

constexpr int kEvalFC = 1, kEvalGA = 2, kEvalHV = 7;

void badType(ZQ_context* zq, int i, int t) {
  if (zq->opt.debug == 1) zql_printf(zq, "Bad value for conType[%d]=%d\n", i, t);
}

// Places the presolved Jacobian entries into the LP Jacobian; -1 at the
// first value that is not finite (kind 0 gradient handled by the caller).
int placeEntries(ZQ_context* zq, int64_t nnz, const double* jac, const int* jacVars, const int* jacCons,
                 const double* x) {
  ZqActiveSet* a = zq->act;
  // fill[j] counts the entries already put in column j. con2row and colptr must have been set by
  // slqpPermuteC and slqpGetAptrs for the same conType, or entries land in the wrong slots.
  std::fill(a->fill, a->fill + a->n, 0);
  for (int64_t k = 0; k < nnz; ++k) {
    if (!std::isfinite(jac[k])) return -1;
    const int j = jacVars[k], i = jacCons[k];
    const int t = a->conType[i];
    const int64_t pos = a->colptr[j] + a->fill[j] - 1;
    const int r = a->con2row[i];
    a->jrow[pos] = r;
    a->jcol[pos] = j + 1;
    // An upper-bound row holds cUp - c, so its derivative changes sign; the signs here must match
    // slqpFormC.
    a->jval[pos] = t == 2 ? -jac[k] : jac[k];
    // A two-sided constraint owns rows r and r + 1, lower side first. A derivative of 3 with r = 5
    // becomes 3 in row 5 and -3 in row 6, next to each other in the column.
    if (t == 3) {
      a->jrow[pos + 1] = r + 1;
      a->jcol[pos + 1] = j + 1;
      a->jval[pos + 1] = -jac[k];
      a->fill[j] += 2;
    } else {
      a->fill[j] += 1;
    }
  }
  if (a->num_cc > 0) {
    for (int k = 0; k < a->num_cc; ++k) {
      const int ia = zq->pre_cc_list1 ? zq->pre_cc_list1[k] : zq->ccidx_list1[k];
      const int ib = zq->pre_cc_list2 ? zq->pre_cc_list2[k] : zq->ccidx_list2[k];
      // The pair rows close the row list: rows = 10 and num_cc = 2 give the 1-based rows 9 and 10.
      // Each row is -x[ia] * x[ib], so values 2 and 5 give the entries -5 and -2. They follow the
      // constraint entries of their columns, an order slqpFiniteDiffHv relies on.
      const int R = a->rows - a->num_cc + k + 1;
      int64_t pos = a->colptr[ia] + a->fill[ia] - 1;
      a->jrow[pos] = R;
      a->jcol[pos] = ia + 1;
      a->jval[pos] = -x[ib];
      a->fill[ia] += 1;
      pos = a->colptr[ib] + a->fill[ib] - 1;
      a->jrow[pos] = R;
      a->jcol[pos] = ib + 1;
      a->jval[pos] = -x[ia];
      a->fill[ib] += 1;
    }
  }
  return 0;
}

// The largest absolute entry, 0 for n = 0. A NaN would be passed over, since std::max keeps v when
// the comparison is false, so slqpFormGA tests the entries for finiteness first.
double gradNorm(const double* g, int n) {
  double v = 0.0;
  for (int j = 0; j < n; ++j) v = std::max(v, std::fabs(g[j]));
  return v;
}

int ccA(const ZQ_context* zq, int k) { return zq->pre_cc_list1 ? zq->pre_cc_list1[k] : zq->ccidx_list1[k]; }
int ccB(const ZQ_context* zq, int k) { return zq->pre_cc_list2 ? zq->pre_cc_list2[k] : zq->ccidx_list2[k]; }

}  // namespace

// Gives equalities the first neq rows and inequalities the rows after them, each group in
// constraint order. Types {1, 4, 3} with neq = 1 and one complementarity pair give the 1-based
// conToRow {2, 1, 3} and rowToCon {1, 0, 2, 2, -1}. slqpFormC walks the constraints in the same
// order, so the two must change together.
void slqpPermuteC(ZQ_context* zq, int m, int neq, const int* conType, int* conToRow, int* rowToCon) {
  ZqActiveSet* a = zq->act;
  std::fill(rowToCon, rowToCon + a->rows, -1);
  int e = 0, k = 0;
  for (int i = 0; i < m; ++i) {
    switch (conType[i]) {
      case 4:
        rowToCon[e] = i;
        conToRow[i] = e + 1;
        ++e;
        break;
      case 1:
      case 2:
        rowToCon[neq + k] = i;
        conToRow[i] = neq + k + 1;
        ++k;
        break;
      case 3:
        rowToCon[neq + k] = rowToCon[neq + k + 1] = i;
        conToRow[i] = neq + k + 1;
        k += 2;
        break;
      default:
        badType(zq, i, conType[i]);
    }
  }
}

// Turns constraint values into one-sided rows: an equality row is zero and an inequality row
// nonnegative when the constraint holds. A value of 3 within [1, 10] gives the rows 2 and 7.
// Returns the last index whose value is not finite, or -1.
int slqpFormC(ZQ_context* zq, int m, int neq, const double* cval, const double* cLo, const double* cUp,
              const int* conType, const double* x, double* rows) {
  ZqActiveSet* a = zq->act;
  int bad = -1, e = 0, k = 0;
  for (int i = 0; i < m; ++i) {
    if (!std::isfinite(cval[i])) bad = i;
    switch (conType[i]) {
      case 4: rows[e++] = cval[i] - cLo[i]; break;
      case 1: rows[neq + k++] = cval[i] - cLo[i]; break;
      case 2: rows[neq + k++] = cUp[i] - cval[i]; break;
      case 3:
        rows[neq + k++] = cval[i] - cLo[i];
        rows[neq + k++] = cUp[i] - cval[i];
        break;
      default: badType(zq, i, conType[i]);
    }
  }
  // For nonnegative variables this row is zero only when one of the pair is zero; otherwise it is
  // negative and reads as violated.
  for (int p = 0; p < a->num_cc; ++p) rows[neq + k + p] = -x[ccA(zq, p)] * x[ccB(zq, p)];
  return bad;
}

int slqpComputeFC(ZQ_context* zq, const double* x, double* f, double* rows) {
  ZqActiveSet* a = zq->act;
  a->point_defined = 1;
  zq->request_code = kEvalFC;
  std::copy(x, x + a->n, a->px);
  asToHost(zq, kAsPoint);
  const int rc = callbackForFC(zq, 1, zq->app_x, zq->lambda, &zq->obj_value, evalValueBuffer(zq), zq->obj_grad, evalJacobianBuffer(zq),
                               zq->hess, zq->hess_vec_work, zq->user_params);
  // An evaluation error or a reached evaluation limit still returns 0 here; only other codes end
  // with 1. The caller has to read point_defined to learn whether f and the rows can be used.
  if (rc != 0 && rc != ZQ_RC_EVAL_ERR && rc != ZQ_RC_FEVAL_LIMIT_FEAS && rc != ZQ_RC_FEVAL_LIMIT_INFEAS) {
    return 1;
  }
  asFromHost(zq, kAsValues);
  *f = a->pobj;
  if (!std::isfinite(*f) || rc == ZQ_RC_EVAL_ERR || !zq->eval_valid) a->point_defined = 0;
  const int bad = slqpFormC(zq, a->m, a->mE, a->pc, asCLo(zq), asCUp(zq), a->conType, x, rows);
  if (bad >= 0) a->point_defined = 0;
  return 0;
}

// Counts first, then sums: counts {2, 0, 3} give colptr {1, 3, 3, 6}, so each column has its slots
// reserved before placeEntries fills them. Needs con2row from slqpPermuteC.
void slqpGetAptrs(ZQ_context* zq, int n, int64_t nnz, const int* jacVars, const int* jacCons, const int* conType,
                  int* colCount) {
  ZqActiveSet* a = zq->act;
  std::fill(colCount, colCount + n, 0);
  std::fill(a->rowent, a->rowent + a->rows, 0);
  for (int64_t k = 0; k < nnz; ++k) {
    const int j = jacVars[k], i = jacCons[k];
    const int r = a->con2row[i];
    if (conType[i] == 3) {
      colCount[j] += 2;
      a->rowent[r - 1] += 1;
      a->rowent[r] += 1;
    } else {
      colCount[j] += 1;
      a->rowent[r - 1] += 1;
    }
  }
  for (int p = 0; p < a->num_cc; ++p) {
    colCount[ccA(zq, p)] += 1;
    colCount[ccB(zq, p)] += 1;
    a->rowent[a->rows - a->num_cc + p] = 2;
  }
  a->colptr[0] = 1;
  for (int j = 0; j < n; ++j) a->colptr[j + 1] = a->colptr[j] + colCount[j];
}

// Copies the gradient and fills the LP Jacobian. On failure it returns the error code, leaves
// gnorm_inf as it was and does not touch zq->return_code, which slqpComputeGA sets.
int slqpFormGA(ZQ_context* zq, int n, int64_t nnz, const double* jac, const int* jacVars, const int* jacCons,
               const double* grad, const double* x, int outlev) {
  ZqActiveSet* a = zq->act;
  std::fill(a->fill, a->fill + n, 0);
  for (int j = 0; j < n; ++j) {
    if (!std::isfinite(grad[j])) {
      if (outlev > 0) {
        zql_printf(zq, "\nERROR: Objective gradient undefined at current point.\n");
        zql_printf(zq, "       No further progress can be made.\n");
      }
      return ZQ_RC_EVAL_ERR;
    }
    a->g[j] = grad[j];
  }
  if (placeEntries(zq, nnz, jac, jacVars, jacCons, x) != 0) {
    if (outlev > 0) {
      zql_printf(zq, "\nERROR: Jacobian undefined at current point.\n");
      zql_printf(zq, "       No further progress can be made.\n");
    }
    return ZQ_RC_EVAL_ERR;
  }
  a->gnorm_inf = gradNorm(a->g, n);
  return 0;
}

int slqpComputeGA(ZQ_context* zq, const double* x) {
  ZqActiveSet* a = zq->act;
  zq->request_code = kEvalGA;
  // Derivatives of a linear program do not change, so pgrad and pjac of the earlier evaluation are
  // reused. slqpFormGA still runs because the entries of complementarity rows depend on x.
  const bool constant = zq->pclass.is_lp && zq->num_ga_evals > 0;
  if (!constant) {
    std::copy(x, x + a->n, a->px);
    asToHost(zq, kAsPoint);
    const int rc = evaluateGA(zq, zq->app_x, &zq->obj_value, evalValueBuffer(zq), zq->obj_grad, evalJacobianBuffer(zq), nullptr, nullptr,
                              nullptr, zq->user_params);
    if (rc != 0 && !zq->drv.crossover) return 1;
    const int n = zq->app_n;
    for (int j = 0; j < n; ++j) {
      if (std::isfinite(zq->obj_grad[j])) continue;
      zq->return_code = ZQ_RC_EVAL_ERR;
      if (zq->opt.outlev > 0) {
        zql_printf(zq, "\nERROR: Objective gradient element objGrad[%d]\n", j);
        if (zq->var_names && zq->var_names[j])
          zql_printf(zq, "       (corresponding to named variable %s)\n", zq->var_names[j]);
        zql_printf(zq, "       is undefined at the current point.\n");
        zql_printf(zq, "       No further progress can be made.\n");
      }
      return 1;
    }
    for (int64_t k = 0; k < zq->app_nnzJ; ++k) {
      if (std::isfinite(zq->jac[k])) continue;
      zq->return_code = ZQ_RC_EVAL_ERR;
      if (zq->opt.outlev > 0) {
        const int i = zq->jac_index_cons[k], j = zq->jac_index_vars[k];
        zql_printf(zq, "\nERROR: Jacobian element jac[%lld] corresponding to\n", (long long)k);
        if (zq->con_names && zq->con_names[i]) {
          zql_printf(zq, "       Row Index    %15s,", zq->con_names[i]);
        } else {
          zql_printf(zq, "       Row Index    %8d,", i);
        }
        if (zq->var_names && zq->var_names[j]) {
          zql_printf(zq, " Column Index  %15s,\n", zq->var_names[j]);
        } else {
          zql_printf(zq, " Column Index  %8d,\n", j);
        }
        zql_printf(zq, "       is undefined at the current point.\n");
        zql_printf(zq, "       No further progress can be made.\n");
      }
      return 1;
    }
    asFromHost(zq, kAsDerivs);
    if (zq->return_code < 0) return 1;
  }
  const int rc = slqpFormGA(zq, a->n, zq->pre_nnzJ, a->pjac, asJacVars(zq), asJacCons(zq), a->pgrad, x, zq->opt.outlev);
  if (rc != 0) {
    zq->return_code = ZQ_RC_EVAL_ERR;
    return 1;
  }
  zq->return_code = 0;
  return 0;
}

namespace {

// One update per accepted step (the step d of the block, gradients saved
// before the step was taken); a reset at the start point.
void quasiNewtonUpdate(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  ZqDriverState& d = zq->drv;
  if (!d.qn_vecs[0]) return;
  int iter = zq->num_iters;
  // At iteration 0 the update runs without a pending step. Later it needs qn_pending, which is
  // cleared at once so that a second slqpComputeH in the same iteration does not apply the same
  // step twice.
  if (iter > 0 && !a->qn_pending) return;
  a->qn_pending = 0;
  asToPre(zq);
  formQN(zq, a->n, d.qn_vecs[0], d.qn_vecs[1], a->d, zq->pre_hess, &iter, d.qn_vecs[2], a->wn1, a->wn3,
         zq->opt.lmsize, d.qn_lm[0], d.qn_lm[1], d.qn_lm[2], d.qn_dims[1], zq->eff.hessopt, &a->qn_theta,
         &a->qn_updates);
}

}  // namespace

bool quasiNewton(const ZQ_context* zq) {
  const int h = zq->eff.hessopt;
  return h == optWord("hessopt", "bfgs") || h == optWord("hessopt", "sr1") || h == optWord("hessopt", "lbfgs");
}

// Has to run while pre_obj_grad and pre_jac still belong to the point before the step, since the
// update compares the derivatives at both ends of it.
void slqpSaveDerivsForQN(ZQ_context* zq) {
  if (!quasiNewton(zq) || !zq->pre_obj_grad_prev) return;
  std::copy(zq->pre_obj_grad, zq->pre_obj_grad + zq->pre_n, zq->pre_obj_grad_prev);
  std::copy(zq->pre_jac, zq->pre_jac + zq->pre_nnzJ, zq->pre_jac_prev);
}

int slqpComputeH(ZQ_context* zq, int mode, int evalType, const double* x) {
  ZqActiveSet* a = zq->act;
  zq->request_code = evalType;
  std::copy(x, x + a->n, a->px);
  if (mode == 0) {
    slqpLambdaTransformToPre(zq, x, 1);
    // The evaluation is skipped for a linear program, on a repeated LP of the iteration and for an
    // SQP step. Without rows the Hessian depends on the point alone, which a rejected step has not
    // moved. The multipliers are already transformed by then.
    if (zq->pclass.is_lp || (!a->step_accepted && a->rows == 0) || a->lp_solves > 1 || a->mult_lp > 1 ||
        a->sqp_step) {
      return 0;
    }
  } else if (zq->num_iters == 0 && zq->no_initlambda) {
    // With no initial multipliers given, a lower-bounded constraint starts at -1 or below and an
    // upper-bounded one at 1 or above: 0 becomes -1 or 1, while -3 on a lower bound stays. A zero
    // multiplier would drop the constraint's curvature from the Hessian.
    for (int i = 0; i < a->m; ++i) {
      if (a->conType[i] == 1) a->plambda[i] = std::min(a->plambda[i], -1.0);
      if (a->conType[i] == 2) a->plambda[i] = std::max(a->plambda[i], 1.0);
    }
  }
  const int h = zq->eff.hessopt;
  if (quasiNewton(zq)) {
    quasiNewtonUpdate(zq);
    return 0;
  }
  if (h != optWord("hessopt", "exact") && h != optWord("hessopt", "gauss_newton")) return 0;
  const bool constant = (zq->pclass.is_lp || zq->pclass.is_qp) && zq->num_h_evals > 0;
  // A constant Hessian is not evaluated again, except in a context with the kZqRoleSqpQp role.
  if (constant && !zq->role[kZqRoleSqpQp]) return 0;
  asToHost(zq, kAsPoint | kAsLambda);
  // callbackForH reports success with a nonzero value, the reverse of callbackForFC and
  // evaluateGA.
  if (!callbackForH(zq, evalType, zq->app_x, zq->lambda, &zq->obj_value, evalValueBuffer(zq), zq->obj_grad, evalJacobianBuffer(zq),
                    zq->hess, zq->hess_vec_work, zq->user_params)) {
    return 1;
  }
  for (int64_t k = 0; k < zq->app_nnzH; ++k) {
    if (std::isfinite(zq->hess[k])) continue;
    // Unlike a gradient or Jacobian entry, an undefined Hessian entry is not an error: it is set
    // to 0 and the method goes on.
    zq->hess[k] = 0.0;
    if (mode == 0 && zq->opt.outlev >= 4) {
      zql_printf(zq, "\nWARNING: Hessian element hess[%lld] corresponding to\n", (long long)k);
      zql_printf(zq, "       Row Index    %8d,", zq->hess_index_rows[k]);
      zql_printf(zq, " Column Index  %8d,\n", zq->hess_index_cols[k]);
      zql_printf(zq, "       is undefined at the current point.\n");
      zql_printf(zq, "       Setting this Hessian component to 0.\n");
    }
  }
  // The presolved Hessian: mapped, turned to minimisation and scaled.
  asFromHost(zq, 0);
  return 0;
}

void slqpGetHv(ZQ_context* zq, const double* v, double* y) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  std::fill(y, y + n, 0.0);
  for (int64_t k = 0; zq->pre_hess && k < zq->pre_nnzH; ++k) {
    const int r = zq->pre_hess_index_rows[k], c = zq->pre_hess_index_cols[k];
    const double h = zq->pre_hess[k];
    y[r] += h * v[c];
    // One stored entry stands for both triangles: h = 2 at (0, 1) with v = (1, 3) adds 6 to y[0]
    // and 2 to y[1]. A diagonal entry must count once.
    if (r != c) y[c] += h * v[r];
  }
  const int h = zq->eff.hessopt;
  if (h == optWord("hessopt", "exact") || h == optWord("hessopt", "gauss_newton")) {
    for (int p = 0; p < a->num_cc; ++p) {
      // The Lagrangian subtracts mu times the row, and the row is minus the product of the pair,
      // so both cross terms get +mu.
      const double mu = a->lam[a->rows - a->num_cc + p];
      y[ccA(zq, p)] += mu * v[ccB(zq, p)];
      y[ccB(zq, p)] += mu * v[ccA(zq, p)];
    }
  }
}

// Forms a difference quotient: the change of the gradient, less the change of each Jacobian entry
// times the multiplier of its constraint's first row, over eps. g and jval must still hold the
// values at x from slqpFormGA, while pgrad and pjac hold those at the perturbed point.
int slqpFiniteDiffHv(ZQ_context* zq, int n, int64_t nnz, const double* pgrad, const double* pjac, const double* g,
                     const double* jval, const double* lam, double eps, int printLevel, double* y) {
  ZqActiveSet* a = zq->act;
  auto undefined = [&](const char* what, long long index) {
    if (printLevel > 0) {
      zql_printf(zq, "ERROR: %s[%lld] undefined at perturbed point.\n", what, index);
      zql_printf(zq, "       No further progress can be made.\n");
    }
    return ZQ_RC_EVAL_ERR;
  };
  std::fill(a->fill, a->fill + n, 0);
  for (int j = 0; j < n; ++j) {
    if (!std::isfinite(pgrad[j])) return undefined("Objective gradient element objGrad", j);
    y[j] = pgrad[j] - g[j];
  }
  const int* vars = asJacVars(zq);
  const int* cons = asJacCons(zq);
  for (int64_t k = 0; k < nnz; ++k) {
    if (!std::isfinite(pjac[k])) return undefined("Jacobian element jac", k);
    const int j = vars[k], i = cons[k];
    const int t = a->conType[i];
    const int r = a->con2row[i];
    const double oldv = jval[a->colptr[j] + a->fill[j] - 1];
    const double newv = t == 2 ? -pjac[k] : pjac[k];
    // Steps over both slots of a two-sided constraint, so the cursor meets the entries in the
    // order placeEntries wrote them.
    a->fill[j] += t == 3 ? 2 : 1;
    y[j] -= (newv - oldv) * lam[r - 1];
  }
  for (int j = 0; j < n; ++j) y[j] /= eps;
  return 0;
}

int slqpComputeHv(ZQ_context* zq, int evalType, const double* x, const double* v, double* y) {
  ZqActiveSet* a = zq->act;
  const int h = zq->eff.hessopt;
  const int n = a->n;
  if (h == optWord("hessopt", "product_findiff")) {
    zq->request_code = kEvalGA;
    if (zq->pclass.is_lp) {
      std::fill(y, y + n, 0.0);
      return 0;
    }
    double eps = 0.0;
    setxpv(zq, n, x, v, a->px, &eps);
    asToHost(zq, kAsPoint);
    if (evaluateGA(zq, zq->app_x, &zq->obj_value, evalValueBuffer(zq), zq->obj_grad, evalJacobianBuffer(zq), nullptr, nullptr, nullptr,
                   zq->user_params) != 0 &&
        !zq->drv.crossover) {
      return 1;
    }
    asFromHost(zq, kAsDerivs);
    const int rc = slqpFiniteDiffHv(zq, n, zq->pre_nnzJ, a->pgrad, a->pjac, a->g, a->jval, a->lam, eps,
                                    zq->opt.outlev, y);
    // setxpv moved px to the perturbed point; it goes back to x before rc is tested, so an
    // undefined derivative leaves it restored as well.
    std::copy(x, x + n, a->px);
    if (rc != 0) {
      zq->return_code = rc;
      zq->request_code = 5;
      return 1;
    }
    zq->return_code = 0;
    return 0;
  }
  if (h == optWord("hessopt", "product")) {
    zq->request_code = kEvalHV;
    std::copy(x, x + n, a->px);
    std::copy(v, v + n, zq->pre_hessVector);
    asToHost(zq, kAsPoint | kAsLambda);
    if (!callbackForH(zq, evalType, zq->app_x, zq->lambda, &zq->obj_value, evalValueBuffer(zq), zq->obj_grad, evalJacobianBuffer(zq),
                      zq->hess, zq->app_hessVector, zq->user_params)) {
      return 1;
    }
    int bad = -1;
    for (int j = 0; j < zq->app_n && bad < 0; ++j)
      if (!std::isfinite(zq->app_hessVector[j])) bad = j;
    // Mapped back, turned to minimisation and scaled by the transform.
    zq->request_code = kEvalHV;
    asFromHost(zq, 0);
    if (bad >= 0) {
      zq->return_code = ZQ_RC_EVAL_ERR;
      zq->request_code = 5;
      if (zq->opt.outlev > 0) {
        zql_printf(zq, "ERROR: Hessian-vector element Hv[%d] undefined at current point.\n", bad);
        zql_printf(zq, "       No further progress can be made.\n");
      }
      return 1;
    }
    std::copy(zq->pre_hessVector, zq->pre_hessVector + n, y);
    return 0;
  }
  if (h == optWord("hessopt", "bfgs") || h == optWord("hessopt", "sr1")) {
    multiplyHv(zq, 0, n, zq->pre_nnzH, zq->pre_hess, zq->pre_hess_index_rows, zq->pre_hess_index_cols, v, y);
  } else if (h == optWord("hessopt", "lbfgs")) {
    const ZqQuasiNewton* q = zqQuasiNewton(zq);
    getbv(zq, n, zq->opt.lmsize, zq->drv.qn_dims[1], v, zq->drv.qn_lm[0], zq->drv.qn_lm[1], zq->drv.qn_lm[2], y,
          &a->qn_theta, q->col, q->head);
  } else if (h == optWord("hessopt", "exact") || h == optWord("hessopt", "gauss_newton")) {
    slqpGetHv(zq, v, y);
  }
  return 0;
}

// The result H d + g is the gradient of the quadratic model at d. After a failed product, out must
// not be used.
int slqpFormGeqp(ZQ_context* zq, const double* d, const double* g, double* out) {
  ZqActiveSet* a = zq->act;
  if (slqpComputeHv(zq, kEvalHV, a->x, d, out) != 0) return 1;
  for (int j = 0; j < a->n; ++j) out[j] += g[j];
  return 0;
}

// Builds g + J^T work, where work is the slope of the penalty term. An inequality row is violated
// when negative, so raising it lowers the penalty: nu = 10, mark 1 and a Jacobian entry of 3 add
// -30. Equality marks enter with their own sign, and a mark of 0 drops the row.
void slqpForml1G(ZQ_context* zq, double nu, const double* g, const int* marks, double* work, double* out) {
  ZqActiveSet* a = zq->act;
  for (int k = 0; k < a->mE; ++k) work[k] = nu * marks[k];
  for (int k = 0; k < a->mI; ++k) work[a->mE + k] = -nu * marks[a->mE + k];
  std::copy(g, g + a->n, out);
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) out[a->jcol[e] - 1] += a->jval[e] * work[a->jrow[e] - 1];
}
