// Function, gradient and new-point requests of the evaluation dispatch.
#include "eval/dispatch.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "model/callback.h"
#include "model/conic.h"
#include "core/context.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/older_routines.h"
#include "model/quadratic_structure.h"
#include "eval/eval_wrapper.h"
#include "eval/findiff.h"
#include "eval/sub_links.h"
#include "linalg/sparse_products.h"
#include "runtime/numeric.h"
#include "core/output.h"
#include "runtime/profile.h"
#include "zoquel.h"
#include "options/option_rows.h"

namespace {
bool fillsResiduals(const ZQ_context* zq) { return zq->lsq && zq->lsq_r > 0; }
}  // namespace

// The three accessors after this one use the same test, so buffer and count belong together:
// residual storage for a least-squares model with residuals, constraint storage otherwise.
double* evalValueBuffer(ZQ_context* zq) { return fillsResiduals(zq) ? zq->lsq_res : zq->con_values; }
double* evalJacobianBuffer(ZQ_context* zq) { return fillsResiduals(zq) ? zq->lsq_jac : zq->jac; }
// The larger of both counts, so that an array of this length can hold the residuals as well as the
// constraint values.
int evalValueCount(const ZQ_context* zq) { return fillsResiduals(zq) ? std::max(zq->lsq_r, zq->app_m) : zq->app_m; }
int64_t evalJacobianCount(const ZQ_context* zq) {
  return fillsResiduals(zq) ? std::max(zq->lsq_nnzJ, zq->app_nnzJ) : zq->app_nnzJ;
}

namespace {

// Flags and codes that the requests of a finite-difference team may write
// at once.
void storeShared(int* p, int v) { __atomic_store_n(p, v, __ATOMIC_RELAXED); }

// A context without a root pointer is its own root.
const ZQ_context* rootOf(const ZQ_context* zq) { return zq->root ? zq->root : zq; }

bool hasCallbacks(const ZQ_context* zq) { return zq->model && zq->model->n_cb > 0; }

// Residuals in a least-squares model, constraints otherwise.
int valueCount(const ZQ_context* zq) { return zq->lsq ? zq->lsq_r : zq->app_m; }
// Tests the least-squares flag alone, unlike fillsResiduals, so a least-squares model without
// residuals has its own count here and not that of the constraints.
int64_t jacCount(const ZQ_context* zq) { return zq->lsq ? zq->lsq_nnzJ : zq->app_nnzJ; }

// The meta-solver limits of a sub-context: 0 (go on) or the code that ends
// the request. Only the first test that applies is made.
int metaSolverLimits(ZQ_context* zq, void* user) {
  // The kind of sub-context decides which parent limit applies. Other kinds leave at once, before
  // user is touched.
  int (*test)(ZQ_context*) = nullptr;
  if (zq->sub_kind == kZqKindTuner) {
    test = checkTimeLimitTuner;
  } else if (zq->sub_kind == kZqKindMultistart) {
    test = checkTimeLimitMS;
  } else if (zq->sub_kind == kZqKindMultiAlg) {
    test = checkTimeLimitMA;
  } else {
    return 0;
  }
  if (!user) return ZQ_RC_CALLBACK_ERR;
  // For these kinds user must point to the link record of the sub-solve, since the cast is
  // unchecked. A null link or parent ends the request as a callback error.
  ZQ_context* parent = static_cast<ZqSubSolveLink*>(user)->parent;
  if (!parent) return ZQ_RC_CALLBACK_ERR;
  // A stop already flagged in the parent ends the request before the limit test is made.
  if (zqMetaFlag(&parent->meta_stop)) return ZQ_RC_USER_TERMINATION;
  return test(parent);
}

bool isMetaSubContext(const ZQ_context* zq) {
  return zq->sub_kind == kZqKindMultistart || zq->sub_kind == kZqKindMultiAlg || zq->sub_kind == kZqKindTuner;
}

// The evaluation limit is not tested in a context that is itself a
// meta-solver or a MIP parent; its sub-contexts test it.
bool evalLimitTested(const ZQ_context* zq) {
  // Must come first: a sub-context tests the limit whatever its own options say.
  if (isMetaSubContext(zq)) return true;
  const ZqOptions& o = zq->opt;
  if (o.algorithm == optWord("algorithm", "multi") || o.ms_enable != 0 || o.tuner != 0) return false;
  // With integer variables the limit is left to the sub-solves, except under MISQP, where this
  // context tests it itself.
  if (zqHasIntegerVars(zq) && o.mip_method != optWord("mip_method", "MISQP")) return false;
  return true;
}

// Either pointer may be null and is then left out of the test. Infinities count as well as NaN.
bool anyNonFinite(const double* obj, const double* c, int count) {
  if (obj && !std::isfinite(*obj)) return true;
  if (!c) return false;
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(c[i])) return true;
  }
  return false;
}

bool isBinary(const ZQ_context* zq, int i) {
  // Types of the parent problem take precedence over the context's own; with neither array nothing
  // counts as binary.
  const int* types = zq->mip.parent_var_types ? zq->mip.parent_var_types : zq->var_types;
  return types && types[i] == 2;
}

// Variables up to parentN are the original ones, those from parentN to subN are added slacks. The
// slack sum replaces the objective, and the distance of the binaries from xRef is then added to
// it.
void distanceValue(const ZQ_context* zq, const EvalWrapperType* w, const double* x, double* obj) {
  const int N = w->parentN;
  const int K = std::min(w->subN, zq->app_n);
  if (w->distance == 1 || w->slackObj == 1) {
    double s = 0.0;
    for (int i = N; i < K; ++i) s += x[i];
    *obj = s;
  }
  if (w->distance != 0) {
    for (int i = 0; i < N && i < zq->app_n; ++i) {
      if (!isBinary(zq, i)) continue;
      *obj += equalFloats(w->xRef[i], 0.0, 0x1p-52) ? x[i] : 1.0 - x[i];
    }
  }
}

void distanceGradient(const ZQ_context* zq, const EvalWrapperType* w, double* objGrad) {
  const int N = std::min(w->parentN, zq->app_n);
  const int K = std::min(w->subN, zq->app_n);
  const int D = w->distance, S = w->slackObj;
  if (D == 1 && S == 0) {
    for (int i = 0; i < N; ++i) {
      // The slope of that linear distance is +1 for a reference of 0 and -1 otherwise; variables
      // that are not binary do not enter.
      objGrad[i] = !isBinary(zq, i) ? 0.0 : equalFloats(w->xRef[i], 0.0, 0x1p-52) ? 1.0 : -1.0;
    }
  } else if ((D == 1 && S != 0) || (D != 1 && S == 1)) {
    for (int i = 0; i < N; ++i) objGrad[i] = 0.0;
  } else {
    return;
  }
  // The slacks enter the objective as a plain sum, so their derivative is 1.
  for (int i = std::max(N, 0); i < K; ++i) objGrad[i] = 1.0;
}

// The structured parts of a function request: the linear and quadratic
// objective) and the distance term of a wrapper.
// terms (or the residual constants, linear residuals and least-squares
void addValueStructures(ZQ_context* zq, const double* x, double* obj, double* c, void* user) {
  ZqModel* model = zq->model;
  // A least-squares problem of the older definition has no model record;
  // its objective is still formed from the residuals.
  if (!model && !zq->lsq) return;
  const double t0 = omp_get_wtime();
  // Constants and linear parts must be in the residuals before they are squared, as the objective
  // is half the sum of squares of the complete residuals. Residuals 3 and 4 give 12.5.
  if (zq->lsq) {
    const int r = zq->lsq_r;
    if (zq->lsq_rsd_constants) {
      for (int i = 0; i < r; ++i) c[i] += zq->lsq_rsd_constants[i];
    }
    if (model) ZQLINevalR(model->lin, x, c);
    double s = 0.0;
    for (int i = 0; i < r; ++i) s += c[i] * c[i];
    *obj = 0.5 * s;
  } else {
    addFCstructures(zq, x, obj, c);
  }
  // Comes last because the distance term may replace the objective instead of adding to it.
  if (const EvalWrapperType* w = zqDistanceWrapper(zq, user)) distanceValue(zq, w, x, obj);
  // Adds time to the internal slot but no evaluation, since the host was not called.
  zqCountEval(zq, kZqWallInternalEval, omp_get_wtime() - t0, 0, 0, 0, 0);
}

void reportFuncFailure(ZQ_context* zq, int rc, const char* name) {
  zql_printf(zq, "ERROR: User routine for %s returned %d.\n", name, rc);
  zql_printf(zq, "       Could not evaluate objective or constraints at the current point.\n");
}

// The effect of a negative result: a stop request, an evaluation error
// (the valid flag cleared), an evaluation limit, or a failed routine.
int finishFunctionResult(ZQ_context* zq, int rc, const char* name) {
  // Positive results are folded into 0, so callers have just negative codes to deal with.
  if (rc >= 0) return 0;
  if (rc == ZQ_RC_USER_TERMINATION) {
    storeShared(&zq->request_code, 5);
    storeShared(&zq->return_code, rc);
  } else if (rc == ZQ_RC_EVAL_ERR) {
    if (zq->opt.debug == 1) zql_printf(zq, "WARNING: Evaluation error occurred in user routine for %s.\n", name);
    // The request and return codes stay as they are, so an evaluation error does not by itself end
    // the solve. Callers needing a code must take it from the result.
    storeShared(&zq->eval_valid, 0);
  } else if (rc == ZQ_RC_FEVAL_LIMIT_FEAS || rc == ZQ_RC_FEVAL_LIMIT_INFEAS) {
    storeShared(&zq->return_code, rc);
  } else {
    reportFuncFailure(zq, rc, name);
    storeShared(&zq->request_code, 5);
    // The context stores the general callback error, while the printed message and the returned
    // value keep the host's own code.
    storeShared(&zq->return_code, ZQ_RC_CALLBACK_ERR);
  }
  return rc;
}

// After a host call: the evaluation limit and the non-finite test. A stop
// request or a fatal error stands; anything else becomes the limit code once
// the limit is reached (a -502 also clears the evaluation-valid flag). *limit tells the caller to complete the values
// before the limit code replaces the result.
int limitAndFiniteTest(ZQ_context* zq, int rc, const double* obj, const double* c, int count, bool* limit) {
  *limit = false;
  // The call just made is already counted, so with maxfevals = 100 the limit is met by the
  // hundredth evaluation and its values are still completed.
  if (evalLimitTested(zq) && zq->opt.maxfevals > 0 && zq->num_fc_evals >= zq->opt.maxfevals &&
      rc != ZQ_RC_USER_TERMINATION && (rc >= 0 || rc == ZQ_RC_EVAL_ERR)) {
    *limit = true;
  }
  if (rc >= 0 && anyNonFinite(obj, c, count)) rc = ZQ_RC_EVAL_ERR;
  return rc;
}

int limitCode(ZQ_context* zq, int rc) {
  // The limit code hides the evaluation error from finishFunctionResult, so the valid flag has to
  // be cleared here.
  if (rc == ZQ_RC_EVAL_ERR) storeShared(&zq->eval_valid, 0);
  return zq->feasible ? ZQ_RC_FEVAL_LIMIT_FEAS : ZQ_RC_FEVAL_LIMIT_INFEAS;
}

// objGrad := J^T r of the residual Jacobian values jac and residuals rsd.
void gradientLSQ(ZQ_context* zq, const double* jac, const double* rsd, double* objGrad) {
  if (!objGrad) return;
  // Missing arrays or an empty Jacobian give a zero gradient, so objGrad never keeps old values.
  if (!jac || !rsd || zq->lsq_nnzJ <= 0) {
    std::fill(objGrad, objGrad + zq->app_n, 0.0);
    return;
  }
  multiplyATv64(zq, 0, zq->app_n, zq->lsq_r, zq->lsq_nnzJ, jac, zq->lsq_jac_index_rsds, zq->lsq_jac_index_vars,
                rsd, objGrad);
}

}  // namespace

bool zqHasIntegerVars(const ZQ_context* zq) {
  if (zq->mip.is_mip) return true;
  if (!zq->var_types) return false;
  for (int j = 0; j < zq->app_n; ++j) {
    if (zq->var_types[j] == 1 || zq->var_types[j] == 2) return true;
  }
  return false;
}

// Decides whether host calls must be made one at a time: not when concurrent_evals is set,
// otherwise inside a parallel region, with several root threads or with integer variables. Thread
// count and integrality come from the root, so sub-contexts agree with it.
bool zqSerialiseHost(const ZQ_context* zq) {
  if (zq->opt.concurrent_evals != 0) return false;
  const ZQ_context* root = rootOf(zq);
  return omp_in_parallel() || root->num_threads > 1 || zqHasIntegerVars(root);
}

std::mutex& zqEvalsSection() {
  // A function-local static is initialised once even when threads arrive together, and the one
  // mutex is shared by all contexts of the process.
  static std::mutex section;
  return section;
}
std::mutex& zqCountsSection() {
  static std::mutex section;
  return section;
}
std::mutex& zqBestSection() {
  static std::mutex section;
  return section;
}

// Time and counters change under one lock, because requests running in parallel may share a
// context. The counters advance even when there is no profile.
void zqCountEval(ZQ_context* zq, int slot, double seconds, int fc, int ga, int h, int hv) {
  {
    std::lock_guard<std::mutex> section(zqCountsSection());
    ZqProfile* p = zq->profile;
    if (p) {
      p->wall_total[slot] += float(seconds);
      // Internal time is left out of the evaluation total, which is formed anew from its three
      // parts instead of being accumulated separately.
      if (slot != kZqWallInternalEval) {
        p->wall_total[kZqWallEvalTotal] =
            p->wall_total[kZqWallEvalFC] + p->wall_total[kZqWallEvalGA] + p->wall_total[kZqWallEvalH];
      }
    }
    zq->num_fc_evals += fc;
    zq->num_ga_evals += ga;
    zq->num_h_evals += h;
    zq->num_hv_evals += hv;
  }
}

const EvalWrapperType* zqDistanceWrapper(const ZQ_context* zq, const void* user) {
  // The role and kind tests must precede the cast: for other sub-contexts user points to something
  // else, such as the link record read in metaSolverLimits.
  if (!user || !zq->role[kZqRoleMipSub]) return nullptr;
  if (zq->sub_kind != kZqKindFeasPump && zq->sub_kind != kZqKindElastic) return nullptr;
  return static_cast<const EvalWrapperType*>(user);
}

// Adds to obj and c, so both must already hold the host's values or zeros. c needs app_m entries.
int addFCstructures(ZQ_context* zq, const double* x, double* obj, double* c) {
  ZqModel* model = zq->model;
  if (!model) return 0;
  if (model->obj_const) *obj += model->obj_const[0];
  if (zq->con_constants) {
    for (int i = 0; i < zq->app_m; ++i) c[i] += zq->con_constants[i];
  }
  ZQLINevalFC(model->lin, x, obj, c);
  ZQQUADevalFC(model->quad, x, obj, c);
  ZQCONICevalFC(zq, x, obj, c);
  return 0;
}

// Runs in a fixed order: limits of a parent, clearing, host call, model structures, evaluation
// limit, and last the effect on the context. The gradient arguments are ignored; with eval_fcga
// the gradients go to buffers of the context.
int callbackForFC(ZQ_context* zq, int addStructures, const double* x, const double* lambda, double* obj,
                  double* c, double* /*objGrad*/, double* /*jac*/, double* /*hess*/, double* /*hessVector*/,
                  void* user) {
  // A stop here returns before the outputs are cleared, so obj and c keep what they held.
  if (int stop = metaSolverLimits(zq, user)) {
    zq->request_code = 5;
    zq->return_code = stop;
    return stop;
  }
  const int count = valueCount(zq);
  const bool fcga = zq->opt.eval_fcga == 1;
  // Set before the host call; finishFunctionResult or limitCode clears it again on an evaluation
  // error.
  zq->eval_valid = 1;
  *obj = 0.0;
  if (c) std::fill(c, c + count, 0.0);
  double* fcgaGrad = fcga ? zq->fcga_obj_grad : nullptr;
  double* fcgaJac = fcga ? zq->fcga_jac : nullptr;
  if (fcgaGrad) std::fill(fcgaGrad, fcgaGrad + zq->app_n, 0.0);
  if (fcgaJac) std::fill(fcgaJac, fcgaJac + jacCount(zq), 0.0);

  int rc = 0;
  bool limit = false;
  const bool older = zqOlderEvaluated(zq);
  // A model without host routines skips this block: its values come from the structures alone and
  // no evaluation is counted.
  if (hasCallbacks(zq) || older) {
    if (zq->opt.debug == 2) zql_printf(zq, "--- Debug: calling back, requesting EVALFC\n");
    const double t0 = omp_get_wtime();
    rc = zqHostCall(zq, [&] {
      if (older) return zq->lsq ? ZQOLDevalR(zq, x, c) : ZQOLDevalFC(zq, x, lambda, obj, c);
      return zq->lsq ? ZQCBevalR(zq, zq->model, x, c) : ZQCBevalFC(zq, zq->model, x, obj, c, fcgaGrad, fcgaJac);
    });
    // The older routines take no part in eval_fcga: their gradients come
    // from the gradient routine.
    zqCountEval(zq, kZqWallEvalFC, omp_get_wtime() - t0, 1, fcga && !older ? 1 : 0, 0, 0);
    rc = limitAndFiniteTest(zq, rc, obj, c, count, &limit);
  }
  if (rc == 0 && addStructures) addValueStructures(zq, x, obj, c, user);
  // Applied after the structures, so that the values of the last permitted evaluation are complete
  // when the limit code replaces the result.
  if (limit) rc = limitCode(zq, rc);
  return finishFunctionResult(zq, rc, "func_callback");
}

int callbackForGA(ZQ_context* zq, const double* x, const double* lambda, double* /*obj*/, double* /*c*/,
                  double* objGrad, double* jac, double* /*hess*/, double* /*hessVector*/, void* user) {
  const int n = zq->app_n;
  const int64_t J = jacCount(zq);
  const bool fcga = zq->opt.eval_fcga == 1;
  // The preceding function request has left the gradients in these buffers, so they are valid just
  // for the point of that request. callbackForFC must therefore run first at the same x.
  if (fcga && !zq->lsq && zq->fcga_obj_grad) {
    std::copy(zq->fcga_obj_grad, zq->fcga_obj_grad + n, objGrad);
    if (jac && zq->fcga_jac) std::copy(zq->fcga_jac, zq->fcga_jac + J, jac);
  } else {
    std::fill(objGrad, objGrad + n, 0.0);
    if (jac) std::fill(jac, jac + J, 0.0);
  }
  ZqModel* model = zq->model;
  const bool older = zqOlderEvaluated(zq);
  // With eval_fcga the host's gradient routine is not called, as its values were copied above.
  // Problems of the older interface ask for it regardless.
  const bool hostGrad = older ? zqOlderExactGrad(zq) : hasCallbacks(zq) && model->exact_grad && !fcga;
  if (hostGrad) {
    if (zq->opt.debug == 2) zql_printf(zq, "--- Debug: calling back, requesting EVALGA\n");
    const double t0 = omp_get_wtime();
    const int rc = zqHostCall(zq, [&] {
      if (older) return zq->lsq ? ZQOLDevalRJ(zq, x, jac) : ZQOLDevalGA(zq, x, lambda, objGrad, jac);
      return zq->lsq ? ZQCBevalRJ(zq, model, x, jac) : ZQCBevalGA(zq, model, x, objGrad, jac);
    });
    const int g = zq->opt.gradopt;
    // Gradients that the user differences count as function evaluations: with n = 10, forward adds
    // 10 and central 20. Exact gradients count as one gradient evaluation.
    zqCountEval(zq, kZqWallEvalGA, omp_get_wtime() - t0, g == optWord("gradopt", "user_forward") ? n : g == optWord("gradopt", "user_central") ? 2 * n : 0, g == optWord("gradopt", "exact") ? 1 : 0, 0, 0);
    if (rc < 0) {
      zql_printf(zq, "ERROR: User routine for grad_callback returned %d.\n", rc);
      zql_printf(zq, "       Could not evaluate first derivatives at the current point.\n");
      // Unlike a function request, a failed gradient request sets the stop request even for an
      // evaluation error, whose code is kept while others become the callback error.
      zq->request_code = 5;
      zq->return_code = rc == ZQ_RC_EVAL_ERR ? ZQ_RC_EVAL_ERR : ZQ_RC_CALLBACK_ERR;
      return 0;
    }
    if (rc > 0) return 1;
  }
  if (!model) return 1;
  const double t0 = omp_get_wtime();
  if (zq->lsq) {
    // Only the Jacobian gets its linear part here. The gradient stays zero until gradientLSQ forms
    // it from the residuals, which this function does not receive.
    if (jac) ZQLINevalRJ(model->lin, x, jac);
  } else {
    ZQLINevalGA(model->lin, x, objGrad, jac);
    ZQQUADevalGA(model->quad, x, objGrad, jac);
    if (const EvalWrapperType* w = zqDistanceWrapper(zq, user)) distanceGradient(zq, w, objGrad);
  }
  zqCountEval(zq, kZqWallInternalEval, omp_get_wtime() - t0, 0, 0, 0, 0);
  return 1;
}

int callbackForFCGA(ZQ_context* zq, const double* x, const double* lambda, double* obj, double* c,
                    double* objGrad, double* jac, double* hess, double* hessVector, void* user) {
  // Any negative result ends the request, the evaluation limit included, although the values are
  // then complete.
  if (callbackForFC(zq, 1, x, lambda, obj, c, objGrad, jac, hess, hessVector, user) < 0) return 0;
  const int ok = callbackForGA(zq, x, lambda, obj, c, objGrad, jac, hess, hessVector, user);
  if (zq->lsq) gradientLSQ(zq, jac, c, objGrad);
  return ok;
}

// Takes the analytic parts first and then lets finite differences fill what the host does not
// supply. c must hold the values at x, because the least-squares gradient is formed from it.
int evaluateGA(ZQ_context* zq, double* x, double* obj, double* c, double* objGrad, double* jac, double* bestX,
               double* bestObj, double* bestC, void* user) {
  if (!callbackForGA(zq, x, nullptr, obj, c, objGrad, jac, nullptr, nullptr, user)) return -1;
  // Keeps the point and multipliers of this gradient in the context's base arrays when they exist.
  if (zq->fd_errest && zq->fd_base_x) {
    std::copy(x, x + zq->app_n, zq->fd_base_x);
    if (zq->fd_base_lambda && zq->lambda) std::copy(zq->lambda, zq->lambda + zq->app_m, zq->fd_base_lambda);
  }
  ZqModel* model = zq->model;
  if (zqOlderEvaluated(zq) && !zqOlderExactGrad(zq)) {
    // The library differentiates the older function routine.
    ZqOlderFinDiffRecord record(zq);
    if (!computeFinDiffGACallback(zq, record.get(), x, objGrad, jac, bestX, bestObj, bestC, user)) return -1;
  } else if (model && model->findiff_set != 0) {
    const int c0 = zq->num_fc_evals;
    int k = 0;
    for (int i = 0; i < model->n_cb; ++i) {
      ZQ_cb* cb = model->cbs[i];
      // Callbacks with another gradient option are not differenced by the library and do not enter
      // k.
      if (cb->gradopt != optWord("gradopt", "forward") && cb->gradopt != optWord("gradopt", "central")) continue;
      ++k;
      if (!computeFinDiffGACallback(zq, cb, x, objGrad, jac, bestX, bestObj, bestC, user)) return -1;
    }
    // Each differenced callback counted its own evaluations, so the increase is averaged to count
    // a sweep once. From 100, two callbacks with 10 evaluations each reach 120, which becomes 110.
    if (k > 1) zq->num_fc_evals = c0 + (zq->num_fc_evals - c0) / k;
  }
  // Has to follow the finite differences, which may still have changed the Jacobian.
  if (zq->lsq) gradientLSQ(zq, jac, c, objGrad);
  return 0;
}

int callbackEvalFCGAatX0(ZQ_context* zq, int* requestCode, int evalValues) {
  const bool lsq = zq->lsq && zq->lsq_r > 0;
  double* c = lsq ? zq->lsq_res : zq->con_values;
  double* jac = lsq ? zq->lsq_jac : zq->jac;
  void* user = zq->user_params;
  // With evalValues 0 the stored objective and constraint values are taken as those at app_x.
  if (evalValues) {
    const int rc =
        callbackForFC(zq, 1, zq->app_x, zq->lambda, &zq->obj_value, c, zq->obj_grad, jac, nullptr, nullptr, user);
    // -2 marks an evaluation error at the start point, -1 any other failure. In both cases
    // requestCode is left unset.
    if (rc < 0) return rc == ZQ_RC_EVAL_ERR ? -2 : -1;
  }
  if (evaluateGA(zq, zq->app_x, &zq->obj_value, c, zq->obj_grad, jac, nullptr, nullptr, nullptr, user) != 0)
    return -1;
  if (requestCode) *requestCode = 2;
  return 0;
}

// Returns 1 to go on and 0 to stop; having no routine counts as success. The user's routine
// receives hostZq, while stop and error codes are written to zq.
int callbackForNewPoint(ZQ_context* zq, ZQ_context* hostZq, const double* x, const double* lambda) {
  if (!zq->zq_newpt_fn) return 1;
  if (zq->opt.debug == 2) zql_printf(zq, "--- Debug: calling back, requesting user NEWPOINT routine\n");
  const int rc = zq->zq_newpt_fn(hostZq, x, lambda, zq->zq_newpt_user);
  if (rc >= 0) return 1;
  zq->request_code = 5;
  // A requested stop is not an error, so it is reported in debug mode alone.
  if (rc == ZQ_RC_USER_TERMINATION) {
    if (zq->opt.debug == 1) zql_printf(zq, "\nEXIT: User routine for newptCallback returned %d.\n", rc);
    zq->return_code = ZQ_RC_USER_TERMINATION;
  } else {
    zql_printf(zq, "ERROR: User routine for newptCallback returned %d.\n", rc);
    zql_printf(zq, "       User's newpoint operation failed.\n");
    zq->return_code = ZQ_RC_CALLBACK_ERR;
  }
  return 0;
}

int callbackForFinDiffFC(ZQ_context* zq, ZQ_cb* cb, int allCallbacks, const double* x, double* obj, double* c,
                         void* user) {
  // The complete request includes the model structures. The path below evaluates one callback
  // alone, leaving out the linear and quadratic parts, whose derivatives callbackForGA adds
  // itself.
  if (allCallbacks) return callbackForFC(zq, 1, x, nullptr, obj, c, nullptr, nullptr, nullptr, nullptr, user);
  const char* missing = !cb ? "ERROR: Callback structure undefined.\n"
                        : zq->lsq ? (cb->rsdCallback ? nullptr : "ERROR: User routine for rsdCallback undefined.\n")
                                  : (cb->funcCallback ? nullptr : "ERROR: User routine for funcCallback undefined.\n");
  if (missing) {
    zql_printf(zq, "%s", missing);
    storeShared(&zq->request_code, 5);
    storeShared(&zq->return_code, ZQ_RC_CALLBACK_ERR);
    return ZQ_RC_CALLBACK_ERR;
  }
  const int count = valueCount(zq);
  *obj = 0.0;
  std::fill(c, c + count, 0.0);
  // Stored atomically because several difference requests may run at once on this context.
  storeShared(&zq->eval_valid, 1);
  const double t0 = omp_get_wtime();
  int rc = zqHostCall(zq, [&] { return zq->lsq ? ZQCBevalR_one(zq, cb, x, c) : ZQCBevalFC_one(zq, cb, x, obj, c); });
  zqCountEval(zq, kZqWallEvalFC, omp_get_wtime() - t0, 1, 0, 0, 0);
  bool limit = false;
  // Same order as in callbackForFC: the limit is noted first, then the values are tested, and the
  // limit code replaces the result last.
  rc = limitAndFiniteTest(zq, rc, obj, c, count, &limit);
  if (limit) rc = limitCode(zq, rc);
  return finishFunctionResult(zq, rc, "funcCallback");
}

void zqNoteHostResult(const ZQ_context* zq, int rc) {
  if (rc != ZQ_RC_USER_TERMINATION) return;
  // The context is passed as const through the host call path, yet the flag must be recorded, so
  // the const is cast away and the write is atomic.
  auto* self = const_cast<ZQ_context*>(zq);
  __atomic_store_n(&self->host_stopped, 1, __ATOMIC_RELAXED);
  // The user's context hears of a stop inside any sub-solve of its solve.
  if (self->root && self->root != self) __atomic_store_n(&self->root->host_stopped, 1, __ATOMIC_RELAXED);
}
