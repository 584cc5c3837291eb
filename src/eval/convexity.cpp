// Convexity test: semidefiniteness of the objective's and the quadratic
// constraints' Hessians.
#include "eval/convexity.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/callback.h"
#include "core/context.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "eval/dispatch.h"
#include "runtime/alloc.h"
#include "linalg/ma57.h"
#include "linalg/ma57_space.h"
#include "core/output.h"
#include "runtime/profile.h"
#include "options/option_rows.h"

namespace {

// Negative eigenvalues of the symmetric matrix (1-based triangle entries) by
// the MA57 factorisation.
int64_t negativeEigenvalues(ZQ_context* zq, int n, int64_t ne, std::vector<int>& irn, std::vector<int>& jcn,
                            const std::vector<double>& a) {
  double cntl[kMa57Cntl];
  int64_t icntl[kMa57Icntl], info[kMa57Info];
  double rinfo[kMa57Rinfo];
  zql_ma57id_(cntl, icntl);
  icntl[0] = icntl[1] = -1;
  icntl[5] = 2;
  icntl[7] = 1;
  icntl[14] = 0;
  icntl[15] = 0;
  cntl[0] = zq->opt.linsolver_pivottol;
  const int64_t N = n, NE = ne;
  const int64_t lkeep = 2 * ne + 6 * int64_t(n) + 42;
  int64_t lfact = std::max<int64_t>(100000, 3 * int64_t(n) + 2 * ne + 1);
  int64_t lifact = std::max<int64_t>(100000, int64_t(1.5 * double(3 * int64_t(n) + 2 * ne + 1)));
  ZqWork<int64_t> keep(zq, lkeep), iwork(zq, 5 * int64_t(n) + 1), perm(zq, int64_t(n) + 1);
  zql_ma57ad_(&N, &NE, irn.data(), jcn.data(), &lkeep, keep.get(), iwork.get(), icntl, info, rinfo);
  if (info[0] < 0) return 1;
  lifact = std::max(lifact, int64_t(1.25 * double(info[9])));
  lfact = std::max(lfact, int64_t(1.25 * double(info[8])));
  // The storage (at least 100000 entries of each kind) stays untouched until
  // the factorisation writes it: on a small model filling it first would
  // cost more than the factorisation.
  Ma57Space space(zq, lfact, lifact);
  const int64_t code =
      ma57FactorGrowing(zq, N, NE, a.data(), space, lkeep, keep.get(), perm.get(), icntl, cntl, info, rinfo, n);
  // A factorisation that did not finish counts nothing: take the matrix as
  // indefinite, as a failed analysis does.
  if (code < 0 || code == 10 || code == 11) return 1;
  return info[23];
}

bool finiteLo(const ZQ_context* zq, double v) { return v > -zq->opt.bndrange; }
bool finiteUp(const ZQ_context* zq, double v) { return v < zq->opt.bndrange; }

}  // namespace

int quadTermsPosSemiDef(ZQ_context* zq, const ZqQuad* quad, int64_t first, int64_t end, int negate, int* iw1,
                        int* iw2) {
  std::vector<int> rows, cols;
  std::vector<double> vals;
  for (int64_t k = first; k < end; ++k) {
    if (quad->rows[k] < 0 || quad->cols[k] < 0) continue;
    rows.push_back(quad->rows[k]);
    cols.push_back(quad->cols[k]);
    vals.push_back(quad->vals[k]);
  }
  return isPosSemiDef(zq, negate, zq->app_n, int64_t(vals.size()), vals.data(), nullptr, rows.data(), cols.data(),
                      iw1, iw2);
}

namespace {

// The Hessian of the Lagrangian of a QP with exact Hessians at the current
// point (from the host for an SQP subproblem), moved to presolved terms when
// the presolve maps it.
int exactHessianTest(ZQ_context* zq, int negate, int* decided, int* iw1, int* iw2) {
  if (zq->routines.sing_var_get_lambda && zq->lambda) zq->routines.sing_var_get_lambda(zq, EVALH, zq->lambda);
  const int64_t nnzH = zq->app_nnzH;
  if (zq->sub_kind == kZqKindSqpQp) {
    if (!callbackForH(zq, EVALH, zq->app_x, zq->lambda, nullptr, nullptr, nullptr, nullptr, zq->hess, nullptr,
                      zq->user_params)) {
      *decided = 1;
      return 0;
    }
  } else {
    std::fill(zq->hess, zq->hess + nnzH, 0.0);
    const double sigma = 1.0;
    if (zq->model) {
      ZQQUADevalH(zq->model->quad, EVALH, zq->app_x, zq->lambda, &sigma, nullptr, zq->hess, nullptr);
    }
  }
  int n = zq->app_n;
  int64_t nnz = nnzH;
  const double* vals = zq->hess;
  const int* rows = zq->hess_index_rows;
  const int* cols = zq->hess_index_cols;
  if (zq->routines.hess_app_to_pre) {
    zq->routines.hess_app_to_pre(zq);
    n = zq->pre_n;
    nnz = zq->pre_nnzH;
    vals = zq->pre_hess;
    rows = zq->pre_hess_index_rows;
    cols = zq->pre_hess_index_cols;
  }
  std::vector<int64_t> rowPtr(size_t(n) + 1, 0);
  for (int64_t k = 0; k < nnz; ++k) ++rowPtr[size_t(rows[k]) + 1];
  for (int i = 0; i < n; ++i) rowPtr[size_t(i) + 1] += rowPtr[size_t(i)];
  return isPosSemiDef(zq, negate, n, nnz, vals, rowPtr.data(), rows, cols, iw1, iw2);
}

}  // namespace

int isPosSemiDef(ZQ_context* zq, int negate, int n, int64_t nnz, const double* values, const int64_t* rowPtr,
                 const int* rows, const int* cols, int* iw1, int* iw2) {
  // Diagonal matrices with the right signs need no factorisation.
  bool diagonal = true, signsOk = true;
  for (int64_t k = 0; k < nnz; ++k) {
    if (rows[k] != cols[k]) {
      diagonal = false;
      break;
    }
    if (negate ? values[k] > 0 : values[k] < 0) signsOk = false;
  }
  if (diagonal && signsOk) return 1;
  // Row and column indices, 1-based, compressed to the variables that occur
  // unless row pointers are given.
  int dim = n;
  std::vector<int> irn(size_t(std::max<int64_t>(nnz, 1))), jcn(size_t(std::max<int64_t>(nnz, 1)));
  if (rowPtr) {
    for (int64_t k = 0; k < nnz; ++k) {
      irn[size_t(k)] = rows[k] + 1;
      jcn[size_t(k)] = cols[k] + 1;
    }
  } else {
    int* occurs = iw1;
    int* index = iw2;
    std::fill(occurs, occurs + n, 0);
    for (int64_t k = 0; k < nnz; ++k) occurs[rows[k]] = occurs[cols[k]] = 1;
    dim = 0;
    for (int v = 0; v < n; ++v) index[v] = occurs[v] ? dim++ : -1;
    for (int64_t k = 0; k < nnz; ++k) {
      irn[size_t(k)] = index[rows[k]] + 1;
      jcn[size_t(k)] = index[cols[k]] + 1;
    }
  }
  // Values, negated when asked, with the diagonal shift.
  std::vector<double> a(size_t(std::max<int64_t>(nnz, 1)));
  for (int64_t k = 0; k < nnz; ++k) {
    a[size_t(k)] = negate ? -values[k] : values[k];
    if (rows[k] == cols[k]) a[size_t(k)] += 1e-8;
  }
  // Factorisation: the outside solver for a linsolver choice past ma57 on a
  // QP with row pointers, the MA57 routines otherwise.
  if (zq->eff.linsolver > optWord("linsolver", "ma57") && rowPtr && zq->routines.psd_outside) {
    std::vector<int> c0(size_t(std::max<int64_t>(nnz, 1)));
    for (int64_t k = 0; k < nnz; ++k) c0[size_t(k)] = cols[k];
    return zq->routines.psd_outside(zq, n, rowPtr, c0.data(), a.data());
  }
  return negativeEigenvalues(zq, dim, nnz, irn, jcn, a) == 0 ? 1 : 0;
}

int convexCheck(ZQ_context* zq, int /*consOnly*/, int* decided) {
  *decided = 1;
  const int n = zq->app_n;
  ZqWork<int> iw1(zq, n), iw2(zq, n);
  const int negate = zq->obj_goal == 1 ? 1 : 0;
  const ZqProblemClass& pc = zq->pclass;
  if (!pc.is_qp && !pc.is_qcqp) {
    *decided = 0;
    return 0;
  }
  if (pc.is_qp && !pc.is_qcqp && zq->eff.hessopt == optWord("hessopt", "exact")) return exactHessianTest(zq, negate, decided, iw1.get(), iw2.get());

  const ZqQuad* quad = zq->model ? zq->model->quad : nullptr;
  // The objective.
  if (zq->obj_type == 0) {
    *decided = 0;
    return 0;
  }
  if (zq->obj_type == 2 && quad && quad->obj_range && quad->obj_range[1] > quad->obj_range[0]) {
    zq->obj_convex = quadTermsPosSemiDef(zq, quad, quad->obj_range[0], quad->obj_range[1], negate, iw1.get(), iw2.get());
    if (zq->obj_convex == 0) {
      *decided = 0;
      return 0;
    }
  }
  // The quadratic constraints.
  const int m = zq->app_m;
  zql_malloc_int(zq, &zq->con_convex, std::max(m, 1));
  std::fill(zq->con_convex, zq->con_convex + std::max(m, 1), -1);
  for (int i = 0; i < m; ++i) {
    if (!zq->con_types || zq->con_types[i] != 2) continue;
    const bool lo = finiteLo(zq, zq->con_lo_bnds[i]), up = finiteUp(zq, zq->con_up_bnds[i]);
    if (!lo && !up) continue;
    if (zq->con_removed && zq->con_removed[i]) {
      *decided = 0;
      return 0;
    }
    if (lo && up) return 0;
    if (!quad || !quad->con_row_ptr || quad->con_row_ptr[i + 1] <= quad->con_row_ptr[i]) continue;
    zq->con_convex[i] = quadTermsPosSemiDef(zq, quad, quad->con_row_ptr[i], quad->con_row_ptr[i + 1], lo ? 1 : 0, iw1.get(),
                                  iw2.get());
    if (zq->con_convex[i] == 0) {
      *decided = 0;
      return 0;
    }
  }
  return 1;
}
