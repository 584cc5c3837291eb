// The model record: construction, release, deep copy and the growth of its
// lists and per-variable and per-constraint arrays.
#include "model/model.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "model/callback.h"
#include "model/conic.h"
#include "core/context.h"
#include "model/linear_structure.h"
#include "model/model_arrays.h"
#include "model/quadratic_structure.h"
#include "runtime/alloc.h"

namespace {

constexpr const char* kNoMemoryLine = "ERROR: Out of memory -- cannot create Zoquel model instance.";

template <class T>
T* callocOne() {
  return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// Grows an array of record pointers by one slot.
template <class T>
void growSlots(ZQ_context* zq, T*** slots, int count) {
  void* p = *slots;
  zql_malloc(zq, &p, int64_t(count + 1) * int64_t(sizeof(T*)));
  *slots = static_cast<T**>(p);
}

// Grows *p to `size` entries; a failure leaves the block as it was, so a list
// whose growth fails half-way keeps every entry it had.
template <class T>
void growKeeping(ZQ_context* zq, T** p, int64_t size) {
  void* v = *p;
  zql_malloc_keep(zq, &v, size * int64_t(sizeof(T)));
  *p = static_cast<T*>(v);
}

// Room for count more entries behind the `total` ones of an entry list
// (row and variable index, value, solver position, kind, and the owners of
// Hessian entries); nothing when count <= 0. Running out of memory leaves
// every entry in place (some arrays may already be larger).
void reserveEntries(ZQ_context* zq, int64_t total, int64_t count, int** rows, int** vars, double** vals,
                    int64_t** pos, int** kinds, int** owners = nullptr) {
  if (count <= 0) return;
  const int64_t size = total + count;
  growKeeping(zq, rows, size);
  growKeeping(zq, vars, size);
  growKeeping(zq, vals, size);
  growKeeping(zq, pos, size);
  growKeeping(zq, kinds, size);
  if (owners) growKeeping(zq, owners, size);
}

}  // namespace

ZqModel* ZQMODconstruct(ZQ_context* zq, ZQL_puts puts_fn, void* puts_user) {
  auto* model = callocOne<ZqModel>();
  bool ok = model != nullptr;
  if (ok) {
    model->zq = zq;
    if (zq) zq->model = model;
    model->obj_const = callocOne<double>();
    model->obj_const_pending = callocOne<double>();
    model->obj_const_deleted = callocOne<int>();
    ok = model->obj_const && model->obj_const_pending && model->obj_const_deleted &&
         ZQLINconstruct(zq, model) && ZQQUADconstruct(zq, model);
  }
  if (!ok) {
    ZQMODdestruct(model);
    if (puts_fn) {
      puts_fn("ERROR: Out of memory -- cannot create Zoquel model instance.\n", puts_user);
    } else {
      std::puts(kNoMemoryLine);
    }
    return nullptr;
  }
  return model;
}

void ZQMODdestruct(ZqModel* model) {
  if (!model) return;
  ZQLINdestruct(model->lin);
  ZQQUADdestruct(model->quad);
  for (int k = 0; k < model->n_conic; ++k) ZQCONICdestruct(model->conics[k]);
  std::free(model->conics);
  for (int k = 0; k < model->n_cb; ++k) ZQCBdestruct(model->cbs[k]);
  std::free(model->cbs);

  zql_free_double(&model->obj_const);
  zql_free_double(&model->obj_const_pending);
  zql_free_int(&model->obj_const_deleted);
  zql_free_char(&model->obj_grad_kind);
  zql_free_double(&model->con_const_pending);
  zql_free_int(&model->con_const_deleted);
  zql_free_double(&model->con_const_added);

  ZqJacList& J = model->jac;
  zql_free_int(&J.cons);
  zql_free_int(&J.vars);
  zql_free_double(&J.vals);
  zql_free_nnzint(&J.pos);
  zql_free_int(&J.kinds);
  ZqRsdJacList& R = model->rjac;
  zql_free_int(&R.rsds);
  zql_free_int(&R.vars);
  zql_free_double(&R.vals);
  zql_free_nnzint(&R.pos);
  zql_free_int(&R.kinds);
  ZqHessList& H = model->hess;
  zql_free_int(&H.rows);
  zql_free_int(&H.cols);
  zql_free_double(&H.vals);
  zql_free_nnzint(&H.pos);
  zql_free_int(&H.kinds);
  zql_free_int(&H.owners);

  if (model->zq && model->zq->model == model) model->zq->model = nullptr;
  std::free(model);
}

int ZQMODcopy(ZQ_context* zq, const ZqModel* src, ZqModel* dst) {
  if (!src) return 0;
  if (!dst || !dst->lin || !dst->quad || !dst->obj_const) return 1;
  const int n = zq->app_n;

  // Definition flags and counts. The callback and L2-norm counts grow
  // below as the records are appended in source order.
  dst->vars_added = src->vars_added;
  dst->cons_added = src->cons_added;
  dst->obj_added = src->obj_added;
  dst->rsds_added = src->rsds_added;
  dst->n = src->n;
  dst->m = src->m;
  dst->nR = src->nR;
  dst->findiff_set = src->findiff_set;
  dst->exact_grad = src->exact_grad;
  dst->con_linear_added = src->con_linear_added;
  dst->obj_linear_added = src->obj_linear_added;
  dst->con_quad_added = src->con_quad_added;
  dst->obj_quad_added = src->obj_quad_added;

  // Objective constant and gradient kinds; pending constraint changes
  // belong to the source's next solve and are not copied.
  dst->obj_const[0] = src->obj_const ? src->obj_const[0] : 0.0;
  dst->obj_const_pending[0] = src->obj_const_pending ? src->obj_const_pending[0] : 0.0;
  dst->obj_const_deleted[0] = src->obj_const_deleted ? src->obj_const_deleted[0] : 0;
  dst->obj_grad_nnz = src->obj_grad_nnz;
  zqModelCopy(zq, &dst->obj_grad_kind, src->obj_grad_kind, n);

  // Jacobian list: the structured entries a load left at its front
  // (linear, then quadratic); the callback elements live on in the callback
  // records' solver positions. Lists are made even when empty.
  const int64_t L = src->lin ? src->lin->con_nnz : 0;
  const int64_t Q = src->quad ? src->quad->jac_nnz : 0;
  dst->jac.total = src->jac.total;
  dst->jac.total_at_solve = src->jac.total_at_solve;
  const int64_t jcap = std::max(src->jac.total, L + Q);
  zqModelCopyList(zq, &dst->jac.vals, src->jac.vals, L, jcap);
  zqModelCopyList(zq, &dst->jac.cons, src->jac.cons, L + Q, jcap);
  zqModelCopyList(zq, &dst->jac.vars, src->jac.vars, L + Q, jcap);
  zqModelCopyList(zq, &dst->jac.pos, src->jac.pos, L + Q, jcap);

  // Residual-Jacobian list of a least-squares model.
  if (zq->lsq) {
    const int64_t R = src->lin ? src->lin->rsd_nnz : 0;
    const int64_t rcap = std::max(src->rjac.total, R);
    dst->rjac.total = src->rjac.total;
    zqModelCopyList(zq, &dst->rjac.rsds, src->rjac.rsds, R, rcap);
    zqModelCopyList(zq, &dst->rjac.vars, src->rjac.vars, R, rcap);
    zqModelCopyList(zq, &dst->rjac.vals, src->rjac.vals, R, rcap);
    zqModelCopyList(zq, &dst->rjac.pos, src->rjac.pos, R, rcap);
  }

  // Hessian list: the quadratic terms.
  const int64_t T = src->quad ? src->quad->nnz : 0;
  const int64_t hcap = std::max(src->hess.total, T);
  dst->hess.total = src->hess.total;
  zqModelCopyList(zq, &dst->hess.rows, src->hess.rows, T, hcap);
  zqModelCopyList(zq, &dst->hess.cols, src->hess.cols, T, hcap);
  zqModelCopyList(zq, &dst->hess.vals, src->hess.vals, T, hcap);
  zqModelCopyList(zq, &dst->hess.pos, src->hess.pos, T, hcap);
  zqModelCopyList(zq, &dst->hess.owners, src->hess.owners, T, hcap);

  // Structure records, pointed at the destination's lists.
  ZQLINcopy(zq, dst, src->lin, dst->lin);
  ZQQUADcopy(zq, dst, src->quad, dst->quad);

  // L2-norm and callback records, in source order.
  for (int k = 0; k < src->n_conic; ++k) {
    ZqConic* rec = ZQMODaddConic(zq, dst, 0, 0);
    if (!rec) return 1;
    ZQCONICcopy(zq, src->conics[k], rec);
  }
  for (int k = 0; k < src->n_cb; ++k) {
    ZQ_cb* cb = ZQMODaddCallback(zq, dst);
    if (!cb) return 1;
    ZQCBcopy(zq, src->cbs[k], cb);
  }
  return 0;
}

int64_t ZQMODreserveJac(ZQ_context* zq, ZqModel* model, int64_t count) {
  ZqJacList& J = model->jac;
  reserveEntries(zq, J.total, count, &J.cons, &J.vars, &J.vals, &J.pos, &J.kinds);
  return J.total;
}

int64_t ZQMODreserveRsdJac(ZQ_context* zq, ZqModel* model, int64_t count) {
  ZqRsdJacList& R = model->rjac;
  reserveEntries(zq, R.total, count, &R.rsds, &R.vars, &R.vals, &R.pos, &R.kinds);
  return R.total;
}

int64_t ZQMODreserveHess(ZQ_context* zq, ZqModel* model, int64_t count) {
  ZqHessList& H = model->hess;
  reserveEntries(zq, H.total, count, &H.rows, &H.cols, &H.vals, &H.pos, &H.kinds, &H.owners);
  return H.total;
}

void ZQMODsetJacEntry(ZqModel* model, int64_t at, int con, int var, double val, int kind) {
  ZqJacList& J = model->jac;
  J.cons[at] = con;
  J.vars[at] = var;
  J.vals[at] = val;
  J.pos[at] = 0;
  J.kinds[at] = kind;
}

void ZQMODsetRsdJacEntry(ZqModel* model, int64_t at, int rsd, int var, double val, int kind) {
  ZqRsdJacList& R = model->rjac;
  R.rsds[at] = rsd;
  R.vars[at] = var;
  R.vals[at] = val;
  R.pos[at] = 0;
  R.kinds[at] = kind;
}

void ZQMODsetHessEntry(ZqModel* model, int64_t at, int owner, int i, int j, double val, int kind) {
  ZqHessList& H = model->hess;
  H.rows[at] = std::min(i, j);
  H.cols[at] = std::max(i, j);
  H.vals[at] = val;
  H.pos[at] = 0;
  H.kinds[at] = kind;
  H.owners[at] = owner;
}

ZQ_cb* ZQMODaddCallback(ZQ_context* zq, ZqModel* model) {
  if (!model) return nullptr;
  growSlots(zq, &model->cbs, model->n_cb);
  ZQ_cb* cb = ZQCBconstruct(zq, model);
  if (!cb) return nullptr;
  model->cbs[model->n_cb++] = cb;
  return cb;
}

ZqConic* ZQMODaddConic(ZQ_context* zq, ZqModel* model, int nCoords, int64_t nnz) {
  if (!model) return nullptr;
  growSlots(zq, &model->conics, model->n_conic);
  ZqConic* rec = ZQCONICconstruct(zq, model, nCoords, nnz);
  if (!rec) return nullptr;
  // The record belongs to the model's context even when a copy made it with
  // the source context's allocators.
  rec->zq = model->zq;
  model->conics[model->n_conic++] = rec;
  return rec;
}

void ZQMODgrowVars(ZQ_context* zq, ZqModel* model, int n_old, int n_new) {
  if (!model || n_new <= n_old) return;
  for (int k = 0; k < model->n_cb; ++k) {
    ZQ_cb* cb = model->cbs[k];
    if (cb->findiff_vars) zqModelGrow(zq, &cb->findiff_vars, n_old, n_new, 1);
    if (cb->rel_step_sizes) zqModelGrow(zq, &cb->rel_step_sizes, n_old, n_new, 0.0);
  }
  // The gradient kinds are remade by every objective-gradient load; growing
  // them keeps a copy made before the next load within bounds.
  if (model->obj_grad_kind) zqModelGrow(zq, &model->obj_grad_kind, n_old, n_new, kGradAbsent);
}

void ZQMODgrowCons(ZQ_context* zq, ZqModel* model, int count) {
  if (!model || count < 1) return;
  const int m_old = zq->app_m;
  const int m_new = m_old + count;
  ZQLINupdate(model->lin, count);
  ZQQUADupdate(model->quad, count);
  if (model->con_const_pending) zqModelGrow(zq, &model->con_const_pending, m_old, m_new, 0.0);
  if (model->con_const_deleted) zqModelGrow(zq, &model->con_const_deleted, m_old, m_new, 0);
}

void ZQMODpointViews(ZqModel* model) {
  if (!model) return;
  ZQLINpointViews(model->lin);
  ZQQUADpointViews(model->quad);
}
