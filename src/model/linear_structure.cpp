// The linear-structure record: objective terms, views of the constraint and
// residual terms, pending deletions and the passes of the linear parts.
#include "model/linear_structure.h"

#include <algorithm>
#include <cstdlib>

#include "model/callback.h"
#include "core/context.h"
#include "model/model.h"
#include "model/model_arrays.h"
#include "model/quadratic_structure.h"
#include "runtime/alloc.h"

namespace {

// Sort key of a (constraint, variable) pair: constraint first, then variable.
// Both indices were checked non-negative when the pair was given.
int64_t pairKey(int con, int var) {
  return int64_t((uint64_t(uint32_t(con)) << 32) | uint64_t(uint32_t(var)));
}

}  // namespace

ZqLinear* ZQLINconstruct(ZQ_context* zq, ZqModel* model) {
  if (!model) return nullptr;
  auto* lin = static_cast<ZqLinear*>(std::calloc(1, sizeof(ZqLinear)));
  if (!lin) return nullptr;
  lin->obj_linear = static_cast<int*>(std::calloc(1, sizeof(int)));
  if (!lin->obj_linear) {
    std::free(lin);
    return nullptr;
  }
  lin->zq = zq;
  lin->model = model;
  model->lin = lin;
  return lin;
}

void ZQLINdestruct(ZqLinear* lin) {
  if (!lin) return;
  zql_free_double(&lin->obj_coefs);
  zql_free_int(&lin->obj_rows);
  zql_free_int(&lin->obj_vars);
  zql_free_int(&lin->obj_linear);
  zql_free_int(&lin->obj_del_rows);
  zql_free_int(&lin->obj_del_vars);
  zql_free_nnzint(&lin->row_ptr);
  zql_free_int(&lin->con_flags);
  zql_free_int(&lin->con_del_cons);
  zql_free_int(&lin->con_del_vars);
  if (lin->model && lin->model->lin == lin) lin->model->lin = nullptr;
  std::free(lin);
}

void ZQLINpointViews(ZqLinear* lin) {
  if (!lin || !lin->model) return;
  const ZqJacList& J = lin->model->jac;
  lin->con_vals = J.vals;
  lin->con_cons = J.cons;
  lin->con_vars = J.vars;
  lin->con_pos = J.pos;
  // The residual list stays empty (NULL) outside least-squares models.
  const ZqRsdJacList& R = lin->model->rjac;
  lin->rsd_vals = R.vals;
  lin->rsd_rsds = R.rsds;
  lin->rsd_vars = R.vars;
  lin->rsd_pos = R.pos;
}

void ZQLINcopy(ZQ_context* zq, ZqModel* dstModel, const ZqLinear* src, ZqLinear* dst) {
  if (!src || !dst) return;
  const int m = zq->app_m;
  dst->obj_nnz = src->obj_nnz;
  zqModelCopy(zq, &dst->obj_rows, src->obj_rows, src->obj_nnz);
  zqModelCopy(zq, &dst->obj_vars, src->obj_vars, src->obj_nnz);
  zqModelCopy(zq, &dst->obj_coefs, src->obj_coefs, src->obj_nnz);
  dst->obj_nnz_at_solve = src->obj_nnz_at_solve;
  if (dst->obj_linear && src->obj_linear) dst->obj_linear[0] = src->obj_linear[0];
  dst->con_nnz = src->con_nnz;
  dst->con_nnz_at_solve = src->con_nnz_at_solve;
  zqModelCopy(zq, &dst->row_ptr, src->row_ptr, int64_t(m) + 1);
  zqModelCopy(zq, &dst->con_flags, src->con_flags, m);
  dst->rsd_nnz = src->rsd_nnz;
  dst->model = dstModel;
  ZQLINpointViews(dst);
}

void ZQLINupdate(ZqLinear* lin, int count) {
  if (!lin || count < 1) return;
  ZQ_context* zq = lin->zq;
  const int64_t m = zq->app_m;
  zqModelGrow(zq, &lin->con_flags, m, m + count, 0);
  // Row pointers exist after a load; the new constraints get empty rows so
  // that every reader of m + 1 pointers stays within the array.
  if (lin->row_ptr) {
    const int64_t last = lin->row_ptr[m];
    zqModelGrow(zq, &lin->row_ptr, m + 1, m + count + 1, last);
  }
}

void ZQLINprocessJac(ZqLinear* lin) {
  if (!lin || !lin->model) return;
  ZQ_context* zq = lin->zq;
  ZqModel* model = lin->model;
  ZqJacList& J = model->jac;
  const int64_t total = J.total;
  if (total > 0) zql_malloc_int(zq, &J.kinds, total);

  // Views on the list as the loader laid it out.
  ZQLINpointViews(lin);

  // Without deletions only the entries added since the last solve need
  // their kind.
  if (lin->con_del_count <= 0) {
    for (int64_t k = J.total_at_solve; k < total; ++k) J.kinds[k] = kEntryLinear;
    return;
  }

  // Pending pairs in (constraint, variable) order.
  const int64_t nd = lin->con_del_count;
  int64_t* keys = nullptr;
  zql_malloc_long(zq, &keys, nd);
  for (int64_t k = 0; k < nd; ++k) keys[k] = pairKey(lin->con_del_cons[k], lin->con_del_vars[k]);
  std::sort(keys, keys + nd);

  // Remove every entry of the last solve whose pair is pending (all
  // equal entries go); the kept ones move down over the removed ones.
  const int m = zq->app_m;
  if (lin->con_flags) std::fill(lin->con_flags, lin->con_flags + m, 0);
  const int64_t L_old = lin->con_nnz_at_solve;
  int64_t kept = 0;
  for (int64_t k = 0; k < L_old; ++k) {
    if (std::binary_search(keys, keys + nd, pairKey(J.cons[k], J.vars[k]))) continue;
    J.cons[kept] = J.cons[k];
    J.vars[kept] = J.vars[k];
    J.vals[kept] = J.vals[k];
    J.kinds[kept] = kEntryLinear;
    if (lin->con_flags) lin->con_flags[J.cons[kept]] = 1;
    ++kept;
  }
  zql_free_long(&keys);
  const int64_t D = L_old - kept;

  // Counts after the removal.
  lin->con_nnz -= D;
  J.total -= D;

  // Quadratic Jacobian entries follow the kept linear ones.
  const int64_t Q = model->quad ? model->quad->jac_nnz : 0;
  for (int64_t q = 0; q < Q; ++q) {
    const int64_t from = L_old + q, to = kept + q;
    J.cons[to] = J.cons[from];
    J.vars[to] = J.vars[from];
    J.vals[to] = J.vals[from];
    J.kinds[to] = kEntryQuadratic;
  }

  // Callback elements, callback by callback, keep their list indices up
  // to date.
  for (int c = 0; c < model->n_cb; ++c) {
    ZQ_cb* cb = model->cbs[c];
    for (int64_t k = 0; k < cb->nnzJ; ++k) {
      const int64_t from = cb->jac_list_idx[k], to = from - D;
      J.cons[to] = J.cons[from];
      J.vars[to] = J.vars[from];
      J.vals[to] = J.vals[from];
      J.kinds[to] = kEntryCallback;
      cb->jac_list_idx[k] = to;
    }
  }

  // Linear entries added since the last solve.
  for (int64_t k = J.total_at_solve; k < total; ++k) {
    const int64_t to = k - D;
    J.cons[to] = J.cons[k];
    J.vars[to] = J.vars[k];
    J.vals[to] = J.vals[k];
    J.kinds[to] = kEntryLinear;
    if (lin->con_flags) lin->con_flags[J.cons[to]] = 1;
  }

  // A linear constraint left without linear terms has no structure.
  if (zq->con_types && lin->con_flags) {
    for (int i = 0; i < m; ++i) {
      if (zq->con_types[i] == 1 && lin->con_flags[i] == 0) zq->con_types[i] = -1;
    }
  }
}

void ZQLINinitJacRowPtrs(ZQ_context* zq, ZqLinear* lin) {
  if (!lin) return;
  const int m = zq->app_m;
  zql_malloc_nnzint(zq, &lin->row_ptr, int64_t(m) + 1);
  std::fill(lin->row_ptr, lin->row_ptr + m + 1, int64_t(0));
  for (int64_t k = 0; k < lin->con_nnz; ++k) ++lin->row_ptr[lin->con_cons[k] + 1];
  for (int i = 0; i < m; ++i) lin->row_ptr[i + 1] += lin->row_ptr[i];
}

void ZQLINevalFC(const ZqLinear* lin, const double* x, double* obj, double* c) {
  if (!lin) return;
  if (obj) {
    double sum = 0.0;
    for (int64_t k = 0; k < lin->obj_nnz; ++k) sum += lin->obj_coefs[k] * x[lin->obj_vars[k]];
    *obj += sum;
  }
  if (c) {
    for (int64_t k = 0; k < lin->con_nnz; ++k) {
      c[lin->con_cons[k]] += lin->con_vals[k] * x[lin->con_vars[k]];
    }
  }
}

void ZQLINevalGA(const ZqLinear* lin, const double*, double* objGrad, double* jac) {
  if (!lin) return;
  if (objGrad) {
    for (int64_t k = 0; k < lin->obj_nnz; ++k) objGrad[lin->obj_vars[k]] += lin->obj_coefs[k];
  }
  if (jac) {
    for (int64_t k = 0; k < lin->con_nnz; ++k) jac[lin->con_pos[k]] += lin->con_vals[k];
  }
}

void ZQLINevalR(const ZqLinear* lin, const double* x, double* rsd) {
  if (!lin || !rsd) return;
  for (int64_t k = 0; k < lin->rsd_nnz; ++k) {
    rsd[lin->rsd_rsds[k]] += lin->rsd_vals[k] * x[lin->rsd_vars[k]];
  }
}

void ZQLINevalRJ(const ZqLinear* lin, const double*, double* rsdJac) {
  if (!lin || !rsdJac) return;
  for (int64_t k = 0; k < lin->rsd_nnz; ++k) rsdJac[lin->rsd_pos[k]] += lin->rsd_vals[k];
}
