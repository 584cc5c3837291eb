// Loading the model into the solver's Jacobian, Hessian, residual-Jacobian
// and objective-gradient patterns, and the re-load of the changes made
// between two solves.
#include "model/model_load.h"

#include "core/bounds.h"

#include <algorithm>
#include <cstdint>

#include "model/callback.h"
#include "core/context.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/model_arrays.h"
#include "model/quadratic_structure.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "runtime/sort.h"
#include "options/option_rows.h"

namespace {

// The conventional infinite bound of the current interface.

// Sorts the n entries (rows, cols, vals) by row, then column, keeping the
// order of equal pairs; perm[k] receives the new position of entry k (a
// list of one entry stays where it is).
void sortList(ZQ_context* zq, int nrows, int ncols, int64_t n, int* rows, int* cols, double* vals,
              int64_t* perm) {
  for (int64_t k = 0; k < n; ++k) perm[k] = k;
  if (n < 2) return;
  int64_t count = n;
  COOsortRowOrder(zq, 0, nrows, ncols, &count, rows, cols, vals, perm);
}

// Moves entry k of a to position perm[k].
void permute(ZQ_context* zq, int* a, const int64_t* perm, int64_t n) {
  if (n < 2) return;
  ZqWork<int> tmp(zq, n);
  for (int64_t k = 0; k < n; ++k) tmp[perm[k]] = a[k];
  std::copy(tmp.get(), tmp.get() + n, a);
}

// The merge rule on n sorted entries: the first gets solver index 0; an
// entry equal to the first entry of the current run shares the index of the
// previous entry, any other starts a new run with the next index. Returns
// the number of solver non-zeros.
int64_t assignRuns(const int* rows, const int* cols, int64_t n, int64_t* idx) {
  if (n <= 0) return 0;
  int64_t runStart = 0;
  idx[0] = 0;
  for (int64_t s = 1; s < n; ++s) {
    if (rows[s] == rows[runStart] && cols[s] == cols[runStart]) {
      idx[s] = idx[s - 1];
    } else {
      idx[s] = idx[s - 1] + 1;
      runStart = s;
    }
  }
  return idx[n - 1] + 1;
}

// Stable order of n small keys in [0, K): order[s] is the input position of
// the s-th entry in key order.
void stableOrder(ZQ_context* zq, const int* keys, int K, int64_t n, int64_t* order) {
  ZqWork<int> sorted(zq, n);
  ZqWork<int64_t> bucket(zq, K);
  icountingsort0_nnz(keys, sorted.get(), order, bucket.get(), K, n);
}

// Keeps the entries order[0 ... count-1] of a, in that order, at its front.
template <class T>
void gatherFront(ZQ_context* zq, T* a, const int64_t* order, int64_t count) {
  if (count <= 0) return;
  ZqWork<T> tmp(zq, count);
  for (int64_t s = 0; s < count; ++s) tmp[s] = a[order[s]];
  std::copy(tmp.get(), tmp.get() + count, a);
}

bool isMipSubOrCopy(const ZQ_context* zq) {
  return zq->role[kZqRoleMipSub] != 0 || zq->role[kZqRoleMipCopy] != 0;
}

// The Jacobian list of a re-load, laid out from the previous load: the
// linear entries of the last solve, the quadratic Jacobian entries, the
// callback elements re-created from their solver positions, then the linear
// entries added since; the pending deletions are applied on the way.
void relayJacobianList(ZQ_context* zq, ZqModel* model) {
  ZqJacList& J = model->jac;
  ZqLinear* lin = model->lin;
  const int64_t total = J.total;
  zql_free_int(&J.kinds);
  zql_malloc_int(zq, &J.kinds, std::max<int64_t>(total, 1));
  zql_malloc_int(zq, &J.cons, std::max<int64_t>(total, 1));
  zql_malloc_int(zq, &J.vars, std::max<int64_t>(total, 1));
  zql_malloc_double(zq, &J.vals, std::max<int64_t>(total, 1));
  zql_malloc_nnzint(zq, &J.pos, std::max<int64_t>(total, 1));

  const int64_t L = lin->con_nnz_at_solve;
  const int64_t Q = model->quad ? model->quad->jac_nnz : 0;
  for (int64_t k = 0; k < L && k < total; ++k) J.kinds[k] = kEntryLinear;
  for (int64_t k = L; k < L + Q && k < total; ++k) {
    J.kinds[k] = kEntryQuadratic;
    J.vals[k] = 0.0;  // the shrunken list kept no values of these
  }
  int64_t at = L + Q;
  for (int c = 0; c < model->n_cb; ++c) {
    ZQ_cb* cb = model->cbs[c];
    for (int64_t k = 0; k < cb->nnzJ && at < total; ++k, ++at) {
      const int64_t p = cb->jac_pos[k];
      J.cons[at] = zq->jac_index_cons[p];
      J.vars[at] = zq->jac_index_vars[p];
      J.vals[at] = 0.0;
      J.kinds[at] = kEntryCallback;
      cb->jac_list_idx[k] = at;
    }
  }
  ZQLINprocessJac(lin);
}

}  // namespace

void zqLoadHessian(ZQ_context* zq, ZqModel* model) {
  ZqHessList& H = model->hess;
  ZqQuad* quad = model->quad;
  const int n = zq->app_n;
  const int m = zq->app_m;
  const int64_t N = H.total;
  if (N <= 0) {
    zq->app_nnzH = 0;
    return;
  }

  // Callback elements belong to no term: they sort behind every owner.
  for (int64_t k = 0; k < N; ++k) {
    if (H.kinds[k] == kEntryCallback) H.owners[k] = m;
  }

  // Sort by (row, column); values, kinds and owners move with the entries,
  // and each callback's elements follow to their sorted places.
  ZqWork<int64_t> perm(zq, N);
  sortList(zq, n, n, N, H.rows, H.cols, H.vals, perm.get());
  permute(zq, H.kinds, perm.get(), N);
  permute(zq, H.owners, perm.get(), N);
  for (int c = 0; c < model->n_cb; ++c) {
    ZQ_cb* cb = model->cbs[c];
    for (int64_t k = 0; k < cb->nnzH; ++k) cb->hess_pos[k] = perm[cb->hess_pos[k]];
  }

  // Only an exact Hessian keeps a pattern: equal pairs share one non-zero.
  bool merged = false;
  if (zq->eff.hessopt == optWord("hessopt", "exact")) {
    const int64_t count = assignRuns(H.rows, H.cols, N, H.pos);
    merged = count < N;
    zq->app_nnzH = count;
    zql_malloc_int(zq, &zq->hess_index_rows, std::max<int64_t>(count, 1));
    zql_malloc_int(zq, &zq->hess_index_cols, std::max<int64_t>(count, 1));
    for (int64_t s = 0; s < N; ++s) {
      zq->hess_index_rows[H.pos[s]] = H.rows[s];
      zq->hess_index_cols[H.pos[s]] = H.cols[s];
    }
    if (merged) {
      for (int c = 0; c < model->n_cb; ++c) {
        ZQ_cb* cb = model->cbs[c];
        for (int64_t k = 0; k < cb->nnzH; ++k) cb->hess_pos[k] = H.pos[cb->hess_pos[k]];
      }
    }
  } else {
    // Quasi-Newton and product modes: no stored Hessian.
    for (int64_t s = 0; s < N; ++s) H.pos[s] = s;
    zq->app_nnzH = 0;
  }
  zql_free_int(&H.kinds);

  // The quadratic terms move to the front, objective first, then by
  // constraint (callback elements, owner m, last); within an owner they
  // stay in (row, column) order.
  int64_t T = quad->nnz;
  if (T > 0) {
    ZqWork<int> keys(zq, N);
    for (int64_t k = 0; k < N; ++k) keys[k] = H.owners[k] + 1;
    ZqWork<int64_t> order(zq, N);
    stableOrder(zq, keys.get(), m + 2, N, order.get());
    gatherFront(zq, H.owners, order.get(), T);
    gatherFront(zq, H.rows, order.get(), T);
    gatherFront(zq, H.cols, order.get(), T);
    gatherFront(zq, H.pos, order.get(), T);
    gatherFront(zq, H.vals, order.get(), T);
    if (merged) {
      // Terms of one owner on one pair become one term.
      int64_t last = 0;
      for (int64_t t = 1; t < T; ++t) {
        if (H.owners[t] == H.owners[last] && H.rows[t] == H.rows[last] && H.cols[t] == H.cols[last]) {
          H.vals[last] += H.vals[t];
          continue;
        }
        ++last;
        H.owners[last] = H.owners[t];
        H.rows[last] = H.rows[t];
        H.cols[last] = H.cols[t];
        H.pos[last] = H.pos[t];
        H.vals[last] = H.vals[t];
      }
      T = last + 1;
      int64_t objTerms = 0;
      while (objTerms < T && H.owners[objTerms] < 0) ++objTerms;
      quad->nnz = T;
      quad->obj_nnz = objTerms;
      quad->con_nnz = T - objTerms;
    }
  }

  // Only the quadratic terms stay in the list.
  const int64_t keep = std::max<int64_t>(T, 1);
  zql_malloc_int(zq, &H.rows, keep);
  zql_malloc_int(zq, &H.cols, keep);
  zql_malloc_double(zq, &H.vals, keep);
  zql_malloc_nnzint(zq, &H.pos, keep);
  zql_malloc_int(zq, &H.owners, keep);
  ZQQUADpointViews(quad);

  // Objective range and constraint row pointers of the ordered terms.
  int64_t objTerms = 0;
  while (objTerms < T && H.owners[objTerms] < 0) ++objTerms;
  quad->obj_range[0] = 0;
  quad->obj_range[1] = objTerms;
  zql_malloc_nnzint(zq, &quad->con_row_ptr, int64_t(m) + 1);
  std::fill(quad->con_row_ptr, quad->con_row_ptr + m + 1, int64_t(0));
  for (int64_t t = objTerms; t < T; ++t) ++quad->con_row_ptr[H.owners[t] + 1];
  quad->con_row_ptr[0] = objTerms;
  for (int i = 0; i < m; ++i) quad->con_row_ptr[i + 1] += quad->con_row_ptr[i];

  zql_malloc_double(zq, &zq->hess, std::max<int64_t>(zq->app_nnzH, 1));
}

void zqLoadJacobian(ZQ_context* zq, ZqModel* model, int /*reserved*/, int rewrite) {
  const int m = zq->app_m;
  const int n = zq->app_n;
  if (m <= 0) {
    zq->app_nnzJ = 0;
    return;
  }
  ZqJacList& J = model->jac;
  ZqLinear* lin = model->lin;
  ZqQuad* quad = model->quad;

  // The list in load order: at the first solve the entries as they were
  // added plus the quadratic Jacobian entries; afterwards laid out again
  // from the previous load with the pending changes applied.
  if (zq->solve_state == 0 && !isMipSubOrCopy(zq)) {
    ZQQUADprocessJac(quad);
  } else {
    relayJacobianList(zq, model);
  }
  const int64_t N = J.total;

  // Sort by (constraint, variable); coefficients and kinds follow, and so
  // do the callbacks' elements when their positions are rewritten.
  ZqWork<int64_t> perm(zq, N);
  if (N > 0) {
    sortList(zq, m, n, N, J.cons, J.vars, J.vals, perm.get());
    permute(zq, J.kinds, perm.get(), N);
  }
  if (rewrite) {
    for (int c = 0; c < model->n_cb; ++c) {
      ZQ_cb* cb = model->cbs[c];
      for (int64_t k = 0; k < cb->nnzJ; ++k) cb->jac_pos[k] = perm[cb->jac_list_idx[k]];
    }
  }

  // One solver non-zero per run of equal pairs.
  const int64_t count = assignRuns(J.cons, J.vars, N, J.pos);
  zq->app_nnzJ = count;
  if (rewrite && count < N) {
    for (int c = 0; c < model->n_cb; ++c) {
      ZQ_cb* cb = model->cbs[c];
      for (int64_t k = 0; k < cb->nnzJ; ++k) cb->jac_pos[k] = J.pos[cb->jac_pos[k]];
    }
  }

  // The solver's pattern, grouped by constraint.
  const int64_t alloc = std::max<int64_t>(count, 1);
  zql_malloc_int(zq, &zq->jac_index_vars, alloc);
  zql_malloc_int(zq, &zq->jac_index_cons, alloc);
  zql_malloc_char(zq, &zq->jac_kinds, alloc);
  zql_malloc_int(zq, &zq->jac_nnz_per_con, m);
  zql_malloc_nnzint(zq, &zq->jac_row_starts, int64_t(m) + 1);
  zq->jac_row_starts_m = m;
  std::fill(zq->jac_nnz_per_con, zq->jac_nnz_per_con + m, 0);
  std::fill(zq->jac_kinds, zq->jac_kinds + alloc, char(0));
  for (int64_t s = 0; s < N; ++s) {
    const int64_t p = J.pos[s];
    if (s == 0 || p != J.pos[s - 1]) {
      zq->jac_index_vars[p] = J.vars[s];
      zq->jac_index_cons[p] = J.cons[s];
      ++zq->jac_nnz_per_con[J.cons[s]];
    }
    zq->jac_kinds[p] = std::max(zq->jac_kinds[p], char(J.kinds[s]));
  }
  zq->jac_row_starts[0] = 0;
  for (int i = 0; i < m; ++i) zq->jac_row_starts[i + 1] = zq->jac_row_starts[i] + zq->jac_nnz_per_con[i];

  // The linear entries, then the quadratic ones, stay at the front of the
  // list with their solver positions; callback elements leave the list.
  const int64_t L = lin->con_nnz;
  const int64_t Q = quad ? quad->jac_nnz : 0;
  if (L + Q > 0) {
    ZqWork<int64_t> order(zq, N);
    stableOrder(zq, J.kinds, 4, N, order.get());
    gatherFront(zq, J.cons, order.get(), L + Q);
    gatherFront(zq, J.vars, order.get(), L + Q);
    gatherFront(zq, J.pos, order.get(), L + Q);
    gatherFront(zq, J.vals, order.get(), L);
  }
  zql_malloc_double(zq, &J.vals, std::max<int64_t>(L, 1));
  zql_malloc_int(zq, &J.cons, L + Q + 1);
  zql_malloc_int(zq, &J.vars, L + Q + 1);
  zql_malloc_nnzint(zq, &J.pos, L + Q + 1);
  ZQMODpointViews(model);

  zql_free_int(&J.kinds);
  zql_malloc_double(zq, &zq->jac, alloc);
  ZQQUADinitJacRowPtrs(zq, quad);
  ZQLINinitJacRowPtrs(zq, lin);
}

void zqLoadResJacobian(ZQ_context* zq, ZqModel* model) {
  ZqRsdJacList& R = model->rjac;
  const int nR = zq->lsq_r;
  const int n = zq->app_n;
  const int64_t N = R.total;
  if (nR <= 0) {
    zq->lsq_nnzJ = 0;
    return;
  }
  // Residuals whose Jacobian list is empty (constants only) still get their
  // solver arrays, with no non-zero.

  ZqWork<int64_t> perm(zq, N);
  sortList(zq, nR, n, N, R.rsds, R.vars, R.vals, perm.get());
  permute(zq, R.kinds, perm.get(), N);
  for (int c = 0; c < model->n_cb; ++c) {
    ZQ_cb* cb = model->cbs[c];
    for (int64_t k = 0; k < cb->nnz_rsd_jac; ++k) cb->rsd_jac_pos[k] = perm[cb->rsd_jac_pos[k]];
  }

  const int64_t count = assignRuns(R.rsds, R.vars, N, R.pos);
  zq->lsq_nnzJ = count;
  for (int c = 0; c < model->n_cb; ++c) {
    ZQ_cb* cb = model->cbs[c];
    for (int64_t k = 0; k < cb->nnz_rsd_jac; ++k) cb->rsd_jac_pos[k] = R.pos[cb->rsd_jac_pos[k]];
  }

  const int64_t alloc = std::max<int64_t>(count, 1);
  zql_malloc_long(zq, &zq->lsq_jac_index_rsds, alloc);
  zql_malloc_long(zq, &zq->lsq_jac_index_vars, alloc);
  for (int64_t s = 0; s < N; ++s) {
    zq->lsq_jac_index_rsds[R.pos[s]] = R.rsds[s];
    zq->lsq_jac_index_vars[R.pos[s]] = R.vars[s];
  }

  // The residual linear terms stay at the front of the list.
  const int64_t Rlin = model->lin->rsd_nnz;
  if (Rlin > 0) {
    ZqWork<int64_t> order(zq, N);
    stableOrder(zq, R.kinds, 4, N, order.get());
    gatherFront(zq, R.rsds, order.get(), Rlin);
    gatherFront(zq, R.vars, order.get(), Rlin);
    gatherFront(zq, R.pos, order.get(), Rlin);
    gatherFront(zq, R.vals, order.get(), Rlin);
  }
  const int64_t keep = std::max<int64_t>(Rlin, 1);
  zql_malloc_int(zq, &R.rsds, keep);
  zql_malloc_int(zq, &R.vars, keep);
  zql_malloc_double(zq, &R.vals, keep);
  zql_malloc_nnzint(zq, &R.pos, keep);
  ZQLINpointViews(model->lin);
  zql_free_int(&R.kinds);

  zql_malloc_double(zq, &zq->lsq_jac, alloc);
  std::fill(zq->lsq_jac, zq->lsq_jac + alloc, 1.0);
}

void zqLoadObjGrad(ZQ_context* zq, ZqModel* model) {
  const int n = zq->app_n;
  ZqLinear* lin = model->lin;
  ZqQuad* quad = model->quad;
  const int64_t size = std::max(n, 1);
  zql_malloc_char(zq, &model->obj_grad_kind, size);
  zql_malloc_double(zq, &zq->obj_grad, size);
  std::fill(model->obj_grad_kind, model->obj_grad_kind + size, kGradAbsent);
  std::fill(zq->obj_grad, zq->obj_grad + size, 0.0);

  // Pending deletions remove every term of the last solve on a listed
  // variable; terms added since stay.
  if (lin->obj_del_count > 0) {
    ZqWork<char> listed(zq, n);
    for (int64_t k = 0; k < lin->obj_del_count; ++k) listed[lin->obj_del_vars[k]] = 1;
    const int64_t atSolve = std::clamp<int64_t>(lin->obj_nnz_at_solve, 0, lin->obj_nnz);
    int64_t kept = 0;
    for (int64_t k = 0; k < lin->obj_nnz; ++k) {
      if (k < atSolve && listed[lin->obj_vars[k]]) continue;
      lin->obj_rows[kept] = lin->obj_rows[k];
      lin->obj_vars[kept] = lin->obj_vars[k];
      lin->obj_coefs[kept] = lin->obj_coefs[k];
      ++kept;
    }
    lin->obj_nnz = kept;
  }
  lin->obj_linear[0] = lin->obj_nnz > 0 ? 1 : 0;

  char* kind = model->obj_grad_kind;
  for (int64_t k = 0; k < lin->obj_nnz; ++k) {
    kind[lin->obj_vars[k]] = kGradLinear;
    zq->obj_grad[lin->obj_vars[k]] += lin->obj_coefs[k];
  }
  if (quad && quad->nnz > 0) {
    for (int64_t t = quad->obj_range[0]; t < quad->obj_range[1]; ++t) {
      kind[quad->rows[t]] = kGradQuadratic;
      kind[quad->cols[t]] = kGradQuadratic;
    }
  }
  for (int c = 0; c < model->n_cb; ++c) {
    const ZQ_cb* cb = model->cbs[c];
    for (int64_t k = 0; k < cb->nV; ++k) kind[cb->objGradIndexVars[k]] = kGradCallback;
  }
  int64_t count = 0;
  for (int j = 0; j < n; ++j) count += kind[j] != kGradAbsent ? 1 : 0;
  model->obj_grad_nnz = count;

  if (zq->obj_type == 1 && lin->obj_nnz == 0 && !zq->role[kZqRoleSqpQp]) zq->obj_type = -1;
}

void zqLoadConstants(ZQ_context* zq, ZqModel* model) {
  const int m = zq->app_m;
  // Deletions first, then the increments: a constant deleted and added
  // again between two solves ends as the added value.
  if (model->obj_const_deleted[0]) model->obj_const[0] = 0.0;
  if (model->con_const_deleted && zq->con_constants) {
    for (int i = 0; i < m; ++i) {
      if (model->con_const_deleted[i]) zq->con_constants[i] = 0.0;
    }
  }
  model->obj_const[0] += model->obj_const_pending[0];
  if (model->con_const_pending && zq->con_constants) {
    for (int i = 0; i < m; ++i) zq->con_constants[i] += model->con_const_pending[i];
  }
}

int zqCheckConstantCons(ZQ_context* zq) {
  const double tol = std::min(zq->opt.feastol, zq->opt.feastolabs);
  const int m = zq->app_m;
  int constant = 0;
  for (int i = 0; i < m; ++i) {
    if (zq->con_types[i] != -1) continue;
    const double value = zq->con_constants ? zq->con_constants[i] : 0.0;
    const double lo = zq->con_lo_bnds[i];
    const double up = zq->con_up_bnds[i];
    const char* side = nullptr;
    double bound = 0.0;
    if (lo > -kZqInfBound && lo - tol > value) {
      side = "lower";
      bound = lo;
    } else if (up < kZqInfBound && value > up + tol) {
      side = "upper";
      bound = up;
    }
    if (side) {
      if (zq->con_names && zq->con_names[i]) {
        zql_printf(zq, "ERROR: Constraint %s is constant and\n", zq->con_names[i]);
      } else {
        zql_printf(zq, "ERROR: Constraint c[%d] is constant and\n", i);
      }
      zql_printf(zq, "       violates the constraint %s bound = %24.14e\n", side, bound);
      zq->return_code = ZQ_RC_INFEAS_CON_BOUNDS;
      zq->request_code = 5;
      return ZQ_RC_INFEAS_CON_BOUNDS;
    }
    zq->con_types[i] = 1;
    ++constant;
  }
  if (constant == 1) {
    zql_printf(zq, "WARNING: %d constraint is constant or undefined and will be ignored.\n", constant);
  } else if (constant > 1) {
    zql_printf(zq, "WARNING: %d constraints are constant or undefined and will be ignored.\n", constant);
  }
  return 0;
}

void zqInitForResolve(ZQ_context* /*zq*/, ZqModel* model) {
  ZqLinear* lin = model->lin;
  lin->obj_nnz_at_solve = lin->obj_nnz;
  lin->obj_del_count = 0;
  zql_free_int(&lin->obj_del_rows);
  zql_free_int(&lin->obj_del_vars);
  model->obj_const_pending[0] = 0.0;
  model->obj_const_chg = 0.0;
  model->obj_const_deleted[0] = 0;
  zql_free_double(&model->con_const_pending);
  zql_free_int(&model->con_const_deleted);
  model->jac.total_at_solve = model->jac.total;
  lin->con_nnz_at_solve = lin->con_nnz;
  lin->con_del_count = 0;
  zql_free_int(&lin->con_del_cons);
  zql_free_int(&lin->con_del_vars);
}
