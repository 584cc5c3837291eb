// Callback records and the evaluation passes that call the host's routines.
#include "model/callback.h"

#include <omp.h>

#include <algorithm>

#include "core/context.h"
#include "model/model.h"
#include "model/model_arrays.h"
#include "runtime/alloc.h"
#include "core/output.h"

namespace {

// Folds the results of the routines of one pass: a stop request wins over a
// fatal error, which wins over an evaluation error.
class ResultFold {
 public:
  // Sets flags only, so the order in which routines report does not matter and a later success
  // cannot erase an earlier failure. Zero and positive codes set no flag. Any negative code other
  // than the two named ones counts as fatal: the results 0, ZQ_RC_EVAL_ERR and -7 fold to
  // ZQ_RC_CALLBACK_ERR.
  void add(int rc) {
    if (rc == ZQ_RC_USER_TERMINATION) {
      stop_ = true;
    } else if (rc == ZQ_RC_EVAL_ERR) {
      eval_error_ = true;
    } else if (rc < 0) {
      fatal_ = true;
    }
  }
  void missing() { fatal_ = true; }
  int result() const {
    if (stop_) return ZQ_RC_USER_TERMINATION;
    if (fatal_) return ZQ_RC_CALLBACK_ERR;
    if (eval_error_) return ZQ_RC_EVAL_ERR;
    return 0;
  }

 private:
  bool stop_ = false;
  bool fatal_ = false;
  bool eval_error_ = false;
};

// A missing routine is folded like a fatal error instead of ending the pass, so the other
// callbacks are still evaluated.
void reportMissing(ZQ_context* zq, const char* name, ResultFold& fold) {
  zql_printf(zq, "ERROR: User routine for %s undefined.\n", name);
  fold.missing();
}

// Calls one routine, or reports it missing. Returns true when it was called.
bool callRoutine(ZQ_context* zq, ZQ_cb* cb, ZQ_eval_callback routine, const char* name,
                 const ZQ_eval_request& req, ZQ_eval_result& res, ResultFold& fold) {
  // True means only that the routine ran, not that it succeeded. Callers add its buffers even
  // after an error code, so the output arrays may be partly filled whenever the pass returns
  // nonzero.
  if (!routine) {
    reportMissing(zq, name, fold);
    return false;
  }
  fold.add(routine(zq, cb, &req, &res, cb->userParams));
  return true;
}

ZQ_eval_request newRequest(int type, const double* x) {
  // Value-initialised, so the fields a request type does not use, such as lambda or productVector,
  // stay null.
  ZQ_eval_request req{};
  req.type = type;
  // Taken on the calling thread, so a pass run inside an OpenMP parallel region hands the host
  // that thread's number; outside one it is 0.
  req.threadNumber = omp_get_thread_num();
  req.x = x;
  return req;
}

// Values of one callback (EVALFC, or EVALFCGA with gradients when asked).
// objCell is the pass's objective cell.
void evalValues(ZQ_context* zq, ZQ_cb* cb, const double* x, bool withGrad, double* objCell,
                double* obj, double* c, double* objGrad, double* jac, ResultFold& fold) {
  if (!cb->funcCallback) {
    reportMissing(zq, "funcCallback", fold);
    return;
  }
  // The same funcCallback serves both request types; the type tells it whether gradient buffers
  // are supplied.
  const ZQ_eval_request req = newRequest(withGrad ? EVALFCGA : EVALFC, x);
  // Each routine starts from a clear objective cell, so that a routine that
  // leaves it untouched adds nothing and one that adds into it adds only
  // its own value.
  *objCell = 0.0;
  // The routine fills this in the callback's own numbering, 0 to nC-1, and never sees the solver's
  // array.
  ZqWork<double> cbuf(zq, cb->nC);
  ZQ_eval_result res{};
  res.obj = objCell;
  res.c = cbuf.get();
  if (!withGrad) {
    callRoutine(zq, cb, cb->funcCallback, "funcCallback", req, res, fold);
  } else {
    // These buffers end with this block, so their contents must be scattered before it closes.
    ZqWork<double> gbuf(zq, cb->nV), jbuf(zq, cb->nnzJ);
    res.objGrad = gbuf.get();
    res.jac = jbuf.get();
    callRoutine(zq, cb, cb->funcCallback, "funcCallback", req, res, fold);
    if (objGrad) {
      // Added rather than assigned, because several callbacks may contribute to the gradient of
      // the same variable.
      for (int64_t k = 0; k < cb->nV; ++k) objGrad[cb->objGradIndexVars[k]] += gbuf.get()[k];
    }
    if (jac) {
      // jac_pos must already hold solver positions here, which it does only after a load.
      for (int64_t k = 0; k < cb->nnzJ; ++k) jac[cb->jac_pos[k]] += jbuf.get()[k];
    }
  }
  // A value written by a callback that does not own the objective is dropped here.
  if (cb->evalObj && obj) *obj += *objCell;
  if (c) {
    // Maps local to model numbering: with indexCons = {4, 1}, the routine's first value is added
    // to c[4] and its second to c[1].
    for (int k = 0; k < cb->nC; ++k) c[cb->indexCons[k]] += cbuf.get()[k];
  }
}

void evalResiduals(ZQ_context* zq, ZQ_cb* cb, const double* x, double* rsd, ResultFold& fold) {
  ZQ_eval_request req = newRequest(EVALR, x);
  ZqWork<double> rbuf(zq, cb->nR);
  ZQ_eval_result res{};
  res.rsd = rbuf.get();
  if (!callRoutine(zq, cb, cb->rsdCallback, "rsdCallback", req, res, fold)) return;
  // Checked after the call, so the routine still runs and its code is still folded when the caller
  // wants no residuals.
  if (!rsd) return;
  for (int k = 0; k < cb->nR; ++k) rsd[cb->indexRsds[k]] += rbuf.get()[k];
}

}  // namespace

ZQ_cb* ZQCBconstruct(ZQ_context* zq, ZqModel* model) {
  void* p = nullptr;
  zql_malloc(zq, &p, sizeof(ZQ_cb));
  auto* cb = static_cast<ZQ_cb*>(p);
  // The index is read from the count and the count is not advanced here, so two records built
  // before either is stored would get the same index.
  cb->index = model ? model->n_cb : 0;
  return cb;
}

void ZQCBdestruct(ZQ_cb* cb) {
  // userParams is not released below: it is the host's pointer, and copies of the record share it.
  if (!cb) return;
  zql_free_int(&cb->objGradIndexVars);
  zql_free_int(&cb->indexCons);
  zql_free_nnzint(&cb->jac_list_idx);
  zql_free_nnzint(&cb->jac_pos);
  zql_free_int(&cb->indexRsds);
  zql_free_nnzint(&cb->rsd_jac_pos);
  zql_free_nnzint(&cb->hess_pos);
  zql_free_int(&cb->findiff_vars);
  zql_free_double(&cb->rel_step_sizes);
  for (double*& w : cb->work) zql_free_double(&w);
  // zql_free takes the address of a void pointer, hence the local copy of cb.
  void* p = cb;
  zql_free(&p);
}

void ZQCBcopy(ZQ_context* zq, const ZQ_cb* src, ZQ_cb* dst) {
  if (!src || !dst) return;
  // The per-variable arrays findiff_vars and rel_step_sizes have this length; the others are sized
  // by the counts of src.
  const int n = zq->app_n;
  // index is left out on purpose of the list below: dst keeps the position it was given at
  // construction.
  dst->gradopt = src->gradopt;
  dst->func_callback = src->func_callback;
  dst->evalObj = src->evalObj;
  dst->grad_set = src->grad_set;
  dst->nV = src->nV;
  dst->cons_set = src->cons_set;
  dst->nC = src->nC;
  dst->nnzJ = src->nnzJ;
  dst->rsds_set = src->rsds_set;
  dst->nR = src->nR;
  dst->rsd_jac_set = src->rsd_jac_set;
  dst->nnz_rsd_jac = src->nnz_rsd_jac;
  dst->hess_set = src->hess_set;
  dst->nnzH = src->nnzH;
  zqModelCopy(zq, &dst->objGradIndexVars, src->objGradIndexVars, src->nV);
  zqModelCopy(zq, &dst->indexCons, src->indexCons, src->nC);
  zqModelCopy(zq, &dst->jac_list_idx, src->jac_list_idx, src->nnzJ);
  zqModelCopy(zq, &dst->jac_pos, src->jac_pos, src->nnzJ);
  zqModelCopy(zq, &dst->indexRsds, src->indexRsds, src->nR);
  zqModelCopy(zq, &dst->rsd_jac_pos, src->rsd_jac_pos, src->nnz_rsd_jac);
  zqModelCopy(zq, &dst->hess_pos, src->hess_pos, src->nnzH);
  zqModelCopy(zq, &dst->findiff_vars, src->findiff_vars, n);
  zqModelCopy(zq, &dst->rel_step_sizes, src->rel_step_sizes, n);
  dst->funcCallback = src->funcCallback;
  dst->gradCallback = src->gradCallback;
  dst->hess_callback = src->hess_callback;
  dst->rsdCallback = src->rsdCallback;
  dst->rsdJacCallback = src->rsdJacCallback;
  // Only the pointer is copied, so both records hand the host the same object.
  dst->userParams = src->userParams;
}

int ZQCBevalFC(ZQ_context* zq, ZqModel* model, const double* x, double* obj, double* c,
               double* objGrad, double* jac) {
  if (!model || model->n_cb == 0) return 0;
  ResultFold fold;
  // One cell serves the whole pass, since evalValues clears it before each routine.
  ZqWork<double> objCell(zq, 1);
  for (int k = 0; k < model->n_cb; ++k) {
    ZQ_cb* cb = model->cbs[k];
    // With eval_fcga set, callbacks without exact gradients still get a plain EVALFC, so they add
    // nothing to objGrad or jac.
    const bool withGrad = zq->opt.eval_fcga && zqCbHasExactGrad(cb);
    // The loop does not stop on an error or a stop request; the remaining routines still run and
    // the folded code is returned at the end.
    evalValues(zq, cb, x, withGrad, objCell.get(), obj, c, objGrad, jac, fold);
  }
  return fold.result();
}

int ZQCBevalFC_one(ZQ_context* zq, ZQ_cb* cb, const double* x, double* obj, double* c) {
  if (!cb) return 0;
  ResultFold fold;
  ZqWork<double> objCell(zq, 1);
  evalValues(zq, cb, x, false, objCell.get(), obj, c, nullptr, nullptr, fold);
  return fold.result();
}

int ZQCBevalGA(ZQ_context* zq, ZqModel* model, const double* x, double* objGrad, double* jac) {
  if (!model || model->n_cb == 0) return 0;
  ResultFold fold;
  // Type and point are the same for each callback, so one request is built and passed as const.
  const ZQ_eval_request req = newRequest(EVALGA, x);
  for (int k = 0; k < model->n_cb; ++k) {
    ZQ_cb* cb = model->cbs[k];
    if (!zqCbHasExactGrad(cb)) continue;  // differentiated by the library
    ZqWork<double> gbuf(zq, cb->nV), jbuf(zq, cb->nnzJ);
    ZQ_eval_result res{};
    res.objGrad = gbuf.get();
    res.jac = jbuf.get();
    // The missing routine is already folded; skipping its scatter keeps the unfilled buffers out
    // of the sums.
    if (!callRoutine(zq, cb, cb->gradCallback, "gradCallback", req, res, fold)) continue;
    if (objGrad) {
      for (int64_t e = 0; e < cb->nV; ++e) objGrad[cb->objGradIndexVars[e]] += gbuf.get()[e];
    }
    if (jac) {
      for (int64_t e = 0; e < cb->nnzJ; ++e) jac[cb->jac_pos[e]] += jbuf.get()[e];
    }
  }
  return fold.result();
}

int ZQCBevalH(ZQ_context* zq, ZqModel* model, int type, const double* x, const double* lambda,
              const double* objFactor, const double* productVector, double* hess,
              double* hessVector) {
  if (!model || model->n_cb == 0) return 0;
  // The product types return a dense vector over the variables, the other two a list of Hessian
  // elements; this choice decides the buffer size and the scatter below.
  const bool product = type == EVALHV || type == EVALHV_NO_F;
  if (!product && type != EVALH && type != EVALH_NO_F) return ZQ_RC_CALLBACK_ERR;
  ResultFold fold;
  ZQ_eval_request req = newRequest(type, x);
  req.lambda = lambda;
  req.objFactor = objFactor;
  if (product) req.productVector = productVector;
  const int n = zq->app_n;
  for (int k = 0; k < model->n_cb; ++k) {
    ZQ_cb* cb = model->cbs[k];
    ZqWork<double> buf(zq, product ? int64_t(n) : cb->nnzH);
    ZQ_eval_result res{};
    if (product) {
      res.hessVector = buf.get();
    } else {
      res.hess = buf.get();
    }
    // There is no gradopt test as in ZQCBevalGA: each callback of the model needs a hess_callback,
    // or the pass reports an error.
    if (!callRoutine(zq, cb, cb->hess_callback, "hess_callback", req, res, fold)) continue;
    if (product) {
      if (hessVector) {
        // Dense, so it is added index by index without a position map.
        for (int j = 0; j < n; ++j) hessVector[j] += buf.get()[j];
      }
    } else if (hess) {
      for (int64_t e = 0; e < cb->nnzH; ++e) hess[cb->hess_pos[e]] += buf.get()[e];
    }
  }
  return fold.result();
}

int ZQCBevalR(ZQ_context* zq, ZqModel* model, const double* x, double* rsd) {
  if (!model || model->n_cb == 0) return 0;
  ResultFold fold;
  // Each callback of the model must have an rsdCallback, as a missing one is folded as fatal.
  for (int k = 0; k < model->n_cb; ++k) evalResiduals(zq, model->cbs[k], x, rsd, fold);
  return fold.result();
}

int ZQCBevalR_one(ZQ_context* zq, ZQ_cb* cb, const double* x, double* rsd) {
  if (!cb) return 0;
  ResultFold fold;
  evalResiduals(zq, cb, x, rsd, fold);
  return fold.result();
}

int ZQCBevalRJ(ZQ_context* zq, ZqModel* model, const double* x, double* rsdJac) {
  if (!model || model->n_cb == 0) return 0;
  ResultFold fold;
  const ZQ_eval_request req = newRequest(EVALRJ, x);
  for (int k = 0; k < model->n_cb; ++k) {
    ZQ_cb* cb = model->cbs[k];
    // As in ZQCBevalGA, callbacks without exact gradients are passed over without an error, even
    // when they have no rsdJacCallback.
    if (!zqCbHasExactGrad(cb)) continue;
    ZqWork<double> buf(zq, cb->nnz_rsd_jac);
    ZQ_eval_result res{};
    res.rsdJac = buf.get();
    if (!callRoutine(zq, cb, cb->rsdJacCallback, "rsdJacCallback", req, res, fold)) continue;
    if (!rsdJac) continue;
    for (int64_t e = 0; e < cb->nnz_rsd_jac; ++e) rsdJac[cb->rsd_jac_pos[e]] += buf.get()[e];
  }
  return fold.result();
}
