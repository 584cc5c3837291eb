// The evaluation passes of the older interface's routines.
#include "model/older_routines.h"

#include <algorithm>

#include "core/context.h"
#include "model/model.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "zoquel.h"
#include "options/option_rows.h"

namespace {

// One slot of the older routines: its 32-bit and 64-bit forms and the name
// its messages use.
struct Slot {
  ZQL_callback fn;
  ZQL_callback64 fn64;
  const char* name;
};

// Slots are assembled from the context on each use, so a routine set later is seen by the next
// call.
Slot funcSlot(const ZQ_context* zq) { return {zq->func_fn, zq->func_fn64, "func_callback"}; }
Slot gradSlot(const ZQ_context* zq) { return {zq->grad_fn, zq->grad_fn64, "grad_callback"}; }
Slot hessSlot(const ZQ_context* zq) { return {zq->hess_fn, zq->hess_fn64, "hess_callback"}; }

// Either form is enough here. callRoutine can still refuse a slot that counts as set, when only
// the 32-bit form exists and a count does not fit it.
bool isSet(const Slot& s) { return s.fn || s.fn64; }

// One slot of the least-squares routines: the 32-bit, 64-bit and
// several-points forms.
struct LsqSlot {
  ZQL_lsq_callback fn;
  ZQL_lsq_callback64 fn64;
  ZQL_lsq_callback_nvec nvec;
  const char* name;
};

LsqSlot resSlot(const ZQ_context* zq) {
  return {zq->lsq_res_fn, zq->lsq_res_fn64, zq->lsq_res_nvec_fn, "res_callback"};
}
LsqSlot jacSlot(const ZQ_context* zq) {
  return {zq->lsq_jac_fn, zq->lsq_jac_fn64, zq->lsq_jac_nvec_fn, "jac_callback"};
}

// The several-points form alone also makes the slot usable, because callLsqRoutine can call it
// with one point.
bool isSet(const LsqSlot& s) { return s.fn || s.fn64 || s.nvec; }

bool anyRoutine(const ZQ_context* zq) {
  return isSet(funcSlot(zq)) || isSet(gradSlot(zq)) || isSet(hessSlot(zq)) || isSet(resSlot(zq)) ||
         isSet(jacSlot(zq));
}

// The routine's value as a pass result.
int fold(int rc) {
  // Termination and evaluation errors keep their own codes so that the caller can tell them apart.
  // Any other negative value becomes ZQ_RC_CALLBACK_ERR, and any remaining value, a positive one
  // included, counts as success.
  if (rc == ZQ_RC_USER_TERMINATION || rc == ZQ_RC_EVAL_ERR) return rc;
  return rc < 0 ? ZQ_RC_CALLBACK_ERR : 0;
}

// The one call of an older routine, with the problem's sizes and the
// host's user pointer; the 32-bit form when it is set and the counts fit
// it, else the 64-bit form. Returns the routine's own value, or -500 after
// the message when neither form can be called.
int callRoutine(ZQ_context* zq, const Slot& s, int code, const double* x, const double* lambda, double* obj,
                double* c, double* objGrad, double* jac, double* hess, double* hessVector) {
  const int n = zq->app_n, m = zq->app_m;
  const int64_t nnzJ = zq->app_nnzJ, nnzH = zq->app_nnzH;
  void* user = zqOlderUser(zq);
  // Both counts must fit, whichever arrays this pass fills, because the 32-bit form receives both
  // as int.
  const bool fits = nnzJ <= INT32_MAX && nnzH <= INT32_MAX;
  // This branch is also entered when the counts do not fit and there is no 64-bit form, so that
  // the message can name the setter needed. With nnzJ = 3000000000 and both forms set, the test
  // fails and the 64-bit form below is called; with fn alone the result is the error.
  if (s.fn && (fits || !s.fn64)) {
    if (!fits) {
      zql_printf(zq, "ERROR: User routine for %s takes int counts; the problem needs ZQL_set_%s64.\n", s.name,
                 s.name);
      return ZQ_RC_CALLBACK_ERR;
    }
    return s.fn(zq, code, n, m, int(nnzJ), int(nnzH), x, lambda, obj, c, objGrad, jac, hess, hessVector, user);
  }
  if (s.fn64) return s.fn64(zq, code, n, m, nnzJ, nnzH, x, lambda, obj, c, objGrad, jac, hess, hessVector, user);
  zql_printf(zq, "ERROR: User routine for %s undefined.\n", s.name);
  return ZQ_RC_CALLBACK_ERR;
}

// The same for a least-squares routine, at one point; the several-points
// form is called with one point.
int callLsqRoutine(ZQ_context* zq, const LsqSlot& s, int code, const double* x, double* rsd, double* rsdJac) {
  const int n = zq->app_n, r = zq->lsq_r;
  const int64_t nnzJ = zq->lsq_nnzJ;
  void* user = zqOlderUser(zq);
  const bool fits = nnzJ <= INT32_MAX;
  // The 64-bit form is taken when the count needs it or when it is the only form set. Otherwise
  // the order of preference is the 32-bit form, then the several-points form.
  if (s.fn64 && (!fits || (!s.fn && !s.nvec))) return s.fn64(zq, code, n, r, nnzJ, x, rsd, rsdJac, user);
  if ((s.fn || s.nvec) && !fits) {
    zql_printf(zq, "ERROR: User routine for %s takes int counts; the problem needs ZQL_lsq_set_%s64.\n", s.name,
               s.name);
    return ZQ_RC_CALLBACK_ERR;
  }
  if (s.fn) return s.fn(zq, code, n, r, int(nnzJ), x, rsd, rsdJac, user);
  if (s.nvec) return s.nvec(zq, code, n, r, int(nnzJ), 1, x, rsd, rsdJac, user);
  zql_printf(zq, "ERROR: User routine for %s undefined.\n", s.name);
  return ZQ_RC_CALLBACK_ERR;
}

// Adds to what the array already holds, so the caller decides the starting values. A NULL
// destination means that the caller does not want this part.
void addInto(double* dst, const double* src, int64_t count) {
  if (!dst) return;
  for (int64_t k = 0; k < count; ++k) dst[k] += src[k];
}

bool nonlinearObjective(const ZQ_context* zq) { return zq->obj_type == 0 || zq->obj_type == 2; }

bool nonlinearConstraint(const ZQ_context* zq) {
  // Without a type array nothing shows the constraints to be linear, so a problem that has
  // constraints counts as nonlinear.
  if (!zq->con_types) return zq->app_m > 0;
  for (int i = 0; i < zq->app_m; ++i) {
    if (zq->con_types[i] != ZQL_CONTYPE_LINEAR) return true;
  }
  return false;
}

// The value routines of the finite-difference record.
int finDiffValues(ZQ_context* zq, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  // The result arrays go straight to the routine, with no buffer and no adding, and its value is
  // returned without passing through fold.
  return callRoutine(zq, funcSlot(zq), EVALFC, req->x, nullptr, res->obj, res->c, nullptr, nullptr, nullptr,
                     nullptr);
}
int finDiffResiduals(ZQ_context* zq, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  return callLsqRoutine(zq, resSlot(zq), EVALR, req->x, res->rsd, nullptr);
}

}  // namespace

// A model record with callbacks rules the older passes out, even when older routines are set as
// well. Without such callbacks, one of the three conditions is enough.
bool zqOlderEvaluated(const ZQ_context* zq) {
  if (zq->model && zq->model->n_cb > 0) return false;
  return !zq->zq_initialized || zq->older_copy || anyRoutine(zq);
}

// A routine being set is not enough: with gradopt forward or central the derivatives count as not
// exact even though the routine exists.
bool zqOlderExactGrad(const ZQ_context* zq) {
  const int g = zq->opt.gradopt;
  const bool routine = zq->lsq ? isSet(jacSlot(zq)) : isSet(gradSlot(zq));
  return routine && g != optWord("gradopt", "forward") && g != optWord("gradopt", "central");
}

bool zqOlderHessian(const ZQ_context* zq) { return isSet(hessSlot(zq)); }

// The flag decides, not the pointer, so a user pointer set to NULL is handed on as NULL and does
// not fall back to user_params.
void* zqOlderUser(const ZQ_context* zq) { return zq->older_user_set ? zq->older_user : zq->user_params; }

int ZQOLDevalFC(ZQ_context* zq, const double* x, const double* lambda, double* obj, double* c) {
  const int m = zq->app_m;
  ZqWork<double> objCell(zq, 1), cbuf(zq, m);
  const int rc = callRoutine(zq, funcSlot(zq), EVALFC, x, lambda, objCell.get(), cbuf.get(), nullptr, nullptr,
                             nullptr, nullptr);
  // The sums are made before the return value is looked at, here and in the other passes, so the
  // caller's arrays may have changed even when an error is returned.
  if (obj) *obj += objCell[0];
  addInto(c, cbuf.get(), m);
  return fold(rc);
}

int ZQOLDevalGA(ZQ_context* zq, const double* x, const double* lambda, double* objGrad, double* jac) {
  // The gradient is dense, one entry per variable, while the Jacobian has one entry per solver
  // non-zero.
  const int n = zq->app_n;
  const int64_t nnzJ = zq->app_nnzJ;
  ZqWork<double> gbuf(zq, n), jbuf(zq, nnzJ);
  const int rc = callRoutine(zq, gradSlot(zq), EVALGA, x, lambda, nullptr, nullptr, gbuf.get(), jbuf.get(), nullptr,
                             nullptr);
  addInto(objGrad, gbuf.get(), n);
  addInto(jac, jbuf.get(), nnzJ);
  return fold(rc);
}

int ZQOLDevalR(ZQ_context* zq, const double* x, double* rsd) {
  const int r = zq->lsq_r;
  ZqWork<double> buf(zq, r);
  const int rc = callLsqRoutine(zq, resSlot(zq), EVALR, x, buf.get(), nullptr);
  addInto(rsd, buf.get(), r);
  return fold(rc);
}

int ZQOLDevalRJ(ZQ_context* zq, const double* x, double* rsdJac) {
  const int64_t nnz = zq->lsq_nnzJ;
  ZqWork<double> buf(zq, nnz);
  const int rc = callLsqRoutine(zq, jacSlot(zq), EVALRJ, x, nullptr, buf.get());
  addInto(rsdJac, buf.get(), nnz);
  return fold(rc);
}

int ZQOLDevalH(ZQ_context* zq, int type, const double* x, const double* lambda, const double* productVector,
               double* hess, double* hessVector) {
  // The product types return n entries and the matrix types app_nnzH entries; this flag picks the
  // buffer size, the argument slot and the destination. Any other type is refused before anything
  // is allocated or called.
  const bool product = type == EVALHV || type == EVALHV_NO_F;
  if (!product && type != EVALH && type != EVALH_NO_F) return ZQ_RC_CALLBACK_ERR;
  const int n = zq->app_n;
  // A product request hands the vector in the array that returns the
  // product.
  ZqWork<double> buf(zq, product ? int64_t(n) : zq->app_nnzH);
  // The routine works on this copy, so the caller's vector is not overwritten by the product.
  if (product && productVector) std::copy(productVector, productVector + n, buf.get());
  const int rc = callRoutine(zq, hessSlot(zq), type, x, lambda, nullptr, nullptr, nullptr, nullptr,
                             product ? nullptr : buf.get(), product ? buf.get() : nullptr);
  if (product) {
    addInto(hessVector, buf.get(), n);
  } else {
    addInto(hess, buf.get(), zq->app_nnzH);
  }
  return fold(rc);
}

int zqOlderMissingRoutine(ZQ_context* zq) {
  if (!zqOlderEvaluated(zq)) return 0;
  // Only the Hessian check below uses this: a problem with a linear objective and linear
  // constraints needs no second derivatives.
  const bool nonlinear = nonlinearObjective(zq) || nonlinearConstraint(zq);
  if (zq->lsq && !isSet(resSlot(zq))) {
    zql_printf(zq, "ERROR: User routine for res_callback undefined.\n");
    zql_printf(zq, "       The residuals cannot be evaluated: set one with\n");
    zql_printf(zq, "       ZQL_lsq_set_res_callback before ZQL_solve.\n");
    return ZQ_RC_CALLBACK_ERR;
  }
  // A missing gradient or Jacobian routine is not reported by this function; only the value and
  // Hessian routines are checked.
  if (!zq->lsq && !isSet(funcSlot(zq))) {
    zql_printf(zq, "ERROR: User routine for func_callback undefined.\n");
    zql_printf(zq, "       The objective and constraints cannot be evaluated: set one with\n");
    zql_printf(zq, "       ZQL_set_func_callback before ZQL_solve.\n");
    return ZQ_RC_CALLBACK_ERR;
  }
  // The effective hessopt is tested, not the user's setting.
  const int h = zq->eff.hessopt;
  if (nonlinear && !isSet(hessSlot(zq)) && (h == optWord("hessopt", "exact") || h == optWord("hessopt", "product"))) {
    zql_printf(zq, "ERROR: User routine for hess_callback undefined.\n");
    zql_printf(zq, "       hessopt=%d asks for second derivatives: set one with\n", h);
    zql_printf(zq, "       ZQL_set_hess_callback, or choose a quasi-Newton hessopt.\n");
    return ZQ_RC_CALLBACK_ERR;
  }
  return 0;
}

ZqOlderFinDiffRecord::ZqOlderFinDiffRecord(ZQ_context* zq) {
  const int n = zq->app_n, m = zq->app_m;
  const int64_t nnzJ = zq->app_nnzJ;
  const int g = zq->opt.gradopt;
  // Only central is kept; any other setting, such as exact, becomes forward.
  cb_.gradopt = g == optWord("gradopt", "central") ? g : optWord("gradopt", "forward");
  // One record stands for the whole problem, either all residuals or the objective with all
  // constraints. The sizes are copied now and allocate() reads them, so they must be set first;
  // later changes in the context are not followed.
  if (zq->lsq) {
    cb_.nR = zq->lsq_r;
    cb_.nnz_rsd_jac = zq->lsq_nnzJ;
    cb_.rsdCallback = finDiffResiduals;
  } else {
    cb_.func_callback = 1;
    cb_.evalObj = 1;
    cb_.nV = n;
    cb_.nC = m;
    cb_.nnzJ = nnzJ;
    cb_.funcCallback = finDiffValues;
  }
  // The destructor does not run for an object whose constructor throws, so the lists made so far
  // are freed here before the exception goes on.
  try {
    allocate(zq);
  } catch (...) {
    release();
    throw;
  }
}

void ZqOlderFinDiffRecord::allocate(ZQ_context* zq) {
  const int n = zq->app_n;
  zql_malloc_int(zq, &cb_.findiff_vars, std::max(n, 1));
  for (int j = 0; j < n; ++j) cb_.findiff_vars[j] = 1;
  // Every row in its own place and every Jacobian element at its position.
  auto identity = [&](int** list, int count) {
    // An empty list still gets one entry. For count 3 the list becomes 0, 1, 2.
    zql_malloc_int(zq, list, std::max(count, 1));
    for (int k = 0; k < count; ++k) (*list)[k] = k;
  };
  auto positions = [&](int64_t** list, int64_t count) {
    zql_malloc_nnzint(zq, list, std::max<int64_t>(count, 1));
    for (int64_t k = 0; k < count; ++k) (*list)[k] = k;
  };
  // Only the lists of the chosen kind are made; those of the other kind are left alone.
  if (zq->lsq) {
    identity(&cb_.indexRsds, cb_.nR);
    positions(&cb_.rsd_jac_pos, cb_.nnz_rsd_jac);
  } else {
    identity(&cb_.objGradIndexVars, n);
    identity(&cb_.indexCons, cb_.nC);
    positions(&cb_.jac_pos, cb_.nnzJ);
  }
}

ZqOlderFinDiffRecord::~ZqOlderFinDiffRecord() { release(); }

// Goes through the lists of both kinds, since it does not know which were made or how far
// allocate() came.
void ZqOlderFinDiffRecord::release() {
  zql_free_int(&cb_.objGradIndexVars);
  zql_free_int(&cb_.findiff_vars);
  zql_free_int(&cb_.indexCons);
  zql_free_nnzint(&cb_.jac_pos);
  zql_free_int(&cb_.indexRsds);
  zql_free_nnzint(&cb_.rsd_jac_pos);
}
