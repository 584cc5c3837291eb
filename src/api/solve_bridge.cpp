// ZQ_solve and ZQ_update: the checks of a model defined through the current
// interface, its loading into the solver's arrays and the hand-over to the
// continuous or the mixed-integer solve.
//
// The context mutex is held for the checks and the loading. It is released
// around the bridge's own calls of other interface functions (which take it
// themselves) and before the solve entries are called, which take it for
// the whole solve. Every way out of ZQ_solve releases it.
#include "api/solve_bridge.h"

#include "core/bounds.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <cstdint>

#include "model/callback.h"
#include "model/conic.h"
#include "core/context.h"
#include "core/entry_checks.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/model_load.h"
#include "api/older_problem.h"
#include "model/quadratic_structure.h"
#include "api/model_context.h"
#include "options/option_checks.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "runtime/profile.h"
#include "solve/json_stats.h"
#include "solve/solve_entry.h"
#include "zoquel.h"
#include "options/option_rows.h"

namespace {

// The conventional infinite bound of the current interface.

constexpr const char* kFn = "ZQ_solve";

// The context mutex as the bridge uses it: taken at construction, released
// and taken again around calls of other entries, released on every way out
// (unwinding from the recovery point included).
class BridgeLock {
 public:
  explicit BridgeLock(ZQ_context* zq) : zq_(zq) { lock(); }
  ~BridgeLock() { unlock(); }
  BridgeLock(const BridgeLock&) = delete;
  BridgeLock& operator=(const BridgeLock&) = delete;
  void lock() {
    if (held_) return;
    pthread_mutex_lock(&zq_->mutex);
    held_ = true;
  }
  void unlock() {
    if (!held_) return;
    pthread_mutex_unlock(&zq_->mutex);
    held_ = false;
  }

 private:
  ZQ_context* zq_;
  bool held_ = false;
};

bool isMipSubOrCopy(const ZQ_context* zq) {
  return zq->role[kZqRoleMipSub] != 0 || zq->role[kZqRoleMipCopy] != 0;
}

// A sub-solve of multistart, of the multi-algorithm mode or of the tuner:
// its context was copied from a loaded one.
bool isMetaSubSolve(const ZQ_context* zq) {
  return zq->role[kZqRoleMultistart] != 0 || zq->role[kZqRoleMultiAlg] != 0 || zq->role[kZqRoleTuner] != 0;
}

bool anyIntegerVariable(const ZQ_context* zq) {
  if (!zq->var_types) return false;
  for (int j = 0; j < zq->app_n; ++j) {
    if (zq->var_types[j] == 1 || zq->var_types[j] == 2) return true;
  }
  return false;
}

// Starts the timers of this solve (and of the run it begins) and, with the
// problem debug level, the load timer.
void startSolveTimers(ZQ_context* zq) {
  zqStartSolveTimers(zq);
  if (zq->profile && zq->opt.debug == optWord("debug", "problem")) startTimer(zq->profile, kZqWallLoad);
}

// The effective Hessian option of this solve, from the user's option.
void resolveHessopt(ZQ_context* zq, bool hasResiduals) {
  if (zq->warm_start != 2) zq->eff.hessopt = zq->opt.hessopt;
  int& h = zq->eff.hessopt;
  if (h > optWord("hessopt", "gauss_newton") || h < optWord("hessopt", "auto") || (h == optWord("hessopt", "gauss_newton") && !hasResiduals)) {
    zql_printf(zq, "%s", szWarnIllegalValue);
    zql_printf(zq, "          Changing 'hessopt' from %d to auto.\n", h);
    h = optWord("hessopt", "auto");
  }
  if (hasResiduals && (h == optWord("hessopt", "auto") || h == optWord("hessopt", "exact"))) h = optWord("hessopt", "gauss_newton");
}

// Warns about finite bounds that count as infinite (magnitude at least
// bndrange); `what` is "variable" or "constraint".
void warnWideBounds(ZQ_context* zq, const char* what, int count, const double* lo, const double* up) {
  if (!lo || !up) return;
  const double range = zq->opt.bndrange;
  int wide = 0;
  for (int k = 0; k < count; ++k) {
    if (lo[k] > -kZqInfBound && lo[k] <= -range) ++wide;
    if (up[k] < kZqInfBound && up[k] >= range) ++wide;
  }
  if (wide == 1) {
    zql_printf(zq, "WARNING: %d finite %s bound is >= bndrange in magnitude.\n", wide, what);
    zql_printf(zq, "         This bound will be treated as infinite in Zoquel.\n");
    zql_printf(zq, "         To impose as a finite bound, increase bndrange user option.\n");
  } else if (wide > 1) {
    zql_printf(zq, "WARNING: %d finite %s bounds are >= bndrange in magnitude.\n", wide, what);
    zql_printf(zq, "         These bounds will be treated as infinite in Zoquel.\n");
    zql_printf(zq, "         To impose as finite bounds, increase bndrange user option.\n");
  }
}

// An L2-norm term is admitted only on a one-sided inequality with a finite
// upper bound whose other structure is linear. 0, or -507 recorded.
int checkConicConstraints(ZQ_context* zq, const ZqModel* model) {
  const double range = zq->opt.bndrange;
  for (int k = 0; k < model->n_conic; ++k) {
    const int c = model->conics[k]->con;
    if (c < 0 || c >= zq->app_m) continue;
    const bool quadratic = model->quad && model->quad->con_flags && model->quad->con_flags[c];
    if (zq->con_types[c] == 0 || quadratic) {
      if (zq->con_names && zq->con_names[c]) {
        zql_printf(zq, "ERROR: Constraint %s has L2 norm structure, but also has\n", zq->con_names[c]);
      } else {
        zql_printf(zq, "ERROR: Constraint c[%d] has L2 norm structure, but also has\n", c);
      }
      zql_printf(zq, "       quadratic structure or is involved in a callback. Only additional\n");
      zql_printf(zq, "       linear structure is allowed in constraints with L2 norm structure.\n");
      return zqRecordError(zq, ZQ_RC_BAD_CONSTRAINT);
    }
    if (zq->con_lo_bnds[c] > -range || zq->con_up_bnds[c] >= range) {
      return zqRecordErrorf(zq, ZQ_RC_BAD_CONSTRAINT,
                            "ERROR: Currently L2 norm structure may only be added to one-sided\n"
                            "       inequality constraints with a finite upper bound.\n");
    }
  }
  return 0;
}

// Least-squares set-up. A model with residuals has no constraints and no
// objective of its own; its objective is formed from the residuals.
// 0, or -507 / -529 recorded.
int setUpLeastSquares(ZQ_context* zq, const ZqModel* model, bool hasResiduals) {
  if (!hasResiduals) {
    zq->lsq = 0;
    return 0;
  }
  zq->lsq = 1;
  if (zq->app_m > 0) {
    return zqRecordErrorf(zq, ZQ_RC_BAD_CONSTRAINT,
                          "ERROR: Both residuals and constraints have been added to the model.\n"
                          "       The current version of Zoquel does not support this.\n");
  }
  // After a solve the objective type is the 0 that this set-up gave it: a
  // re-solve is refused only when objective terms were added since.
  const bool ownType = zq->solve_state != 0 && zq->obj_type == 0 && model->lin->obj_nnz == 0;
  if (zq->obj_type != -1 && !isMipSubOrCopy(zq) && !ownType) {
    return zqRecordErrorf(zq, ZQ_RC_BAD_OBJECTIVE,
                          "ERROR: Both residuals and an objective function have been added to the model.\n"
                          "       The current version of Zoquel does not support this.\n");
  }
  zq->obj_type = 0;
  zq->lsq_n = zq->app_n;
  return 0;
}

// Without a Hessian routine in every callback an exact Hessian is not
// available: quasi-Newton updates take its place.
void hessianFallback(ZQ_context* zq, const ZqModel* model) {
  int& h = zq->eff.hessopt;
  if (zq->lsq || (h != optWord("hessopt", "auto") && h != optWord("hessopt", "exact"))) return;
  for (int c = 0; c < model->n_cb; ++c) {
    if (model->cbs[c]->hess_callback) continue;
    const bool small = zq->app_n <= 1000;
    if (h == optWord("hessopt", "exact")) {
      zql_printf(zq, "WARNING: Hessian option is hessopt=ZQ_HESSOPT_EXACT, but not all Hessian\n");
      zql_printf(zq, small ? "         callbacks have been set.  Switching to hessopt=ZQ_HESSOPT_BFGS.\n"
                           : "         callbacks have been set.  Switching to hessopt=ZQ_HESSOPT_LBFGS.\n");
    }
    h = small ? optWord("hessopt", "bfgs") : optWord("hessopt", "lbfgs");
    return;
  }
  if (h == optWord("hessopt", "auto")) h = optWord("hessopt", "exact");
}

// Callbacks that never declared their derivative pattern get a dense one.
// The registration calls take the mutex themselves: the caller releases it
// around this. Their results are not used, except that running out of
// memory ends the solve (-503): the callback would be left without its
// pattern.
int giveDensePatterns(ZQ_context* zq, const ZqModel* model) {
  const int count = model->n_cb;
  for (int c = 0; c < count; ++c) {
    ZQ_cb* cb = model->cbs[c];
    int rc = 0;
    if (zq->lsq) {
      if (!cb->rsd_jac_set) rc = ZQ_set_cb_rsd_jac(zq, cb, -2, nullptr, nullptr, nullptr);
    } else if (!cb->grad_set) {
      rc = ZQ_set_cb_grad(zq, cb, -1, nullptr, -2, nullptr, nullptr, nullptr);
    }
    if (rc == ZQ_RC_OUT_OF_MEMORY) return rc;
  }
  return 0;
}

// Loads what the solve state asks for (see the loaders). Returns nothing:
// the loaders only fail by unwinding.
void loadModel(ZQ_context* zq, ZqModel* model) {
  // A copy of an older-definition problem has a model record of its sizes
  // alone: its Jacobian pattern and sizes came with the copy, and loading
  // from the record would leave it without them.
  if (zq->older_copy) return;
  const bool subOrCopy = isMipSubOrCopy(zq);
  const int state = zq->solve_state;
  if (state == 0) {
    zq->drv.thread_setup = 0;  // a first load sets the threads up again
    if (!subOrCopy) zqLoadHessian(zq, model);
  } else {
    zqLoadConstants(zq, model);
  }
  if (state == 0 || state == 1) {
    zqLoadJacobian(zq, model, 0, subOrCopy ? 0 : 1);
    // Residual terms and residual patterns cannot change after a solve: the
    // residual Jacobian is built once, by the first load.
    if (zq->lsq && !subOrCopy && state == 0) zqLoadResJacobian(zq, model);
    if (!zq->lsq) zqLoadObjGrad(zq, model);
  }
}

// Gradient modes of the callbacks and the model's finite-difference set.
// 0, or -521 recorded.
int resolveGradientModes(ZQ_context* zq, ZqModel* model) {
  model->findiff_set = 0;
  model->exact_grad = model->n_cb == 0 ? 1 : 0;
  for (int c = 0; c < model->n_cb; ++c) {
    ZQ_cb* cb = model->cbs[c];
    const int g = zqResolveCallbackGradopt(zq, cb, zq->lsq);
    if (g < 0) {
      return zqRecordErrorf(zq, ZQ_RC_BAD_PARAM_INPUT,
                            "ERROR: A callback was added with gradopt=%d, but user routine %s is undefined.\n",
                            cb->gradopt, zq->lsq ? "rsdJacCallback" : "gradCallback");
    }
    cb->gradopt = g;
    if (g == optWord("gradopt", "forward")) {
      model->findiff_set |= 1;
    } else if (g == optWord("gradopt", "central")) {
      model->findiff_set |= 2;
    } else {
      model->exact_grad = 1;
    }
  }
  return 0;
}

// Bound types, range and linear counts, and the copies of the host's
// variable bounds that limit finite-difference steps.
void classifyBounds(ZQ_context* zq) {
  const int n = zq->app_n;
  const int m = zq->app_m;
  zql_malloc_int(zq, &zq->con_bnd_types, std::max(m, 1));
  zql_malloc_int(zq, &zq->var_bnd_types, std::max(n, 1));
  setConstraintBndType(zq, n, m, zq->app_xLoBnds, zq->app_xUpBnds, zq->con_lo_bnds, zq->con_up_bnds,
                       zq->con_bnd_types, zq->var_bnd_types);
  getRangeConsInfo(zq, m, zq->con_bnd_types, zq->app_nnzJ, zq->jac_index_cons, &zq->num_range_cons,
                   &zq->nnzJ_range);
  zq->num_linear_cons = getNumLinearCons(zq, m, zq->con_types);
  zql_malloc_double(zq, &zq->fd_lo_bnds, std::max(n, 1));
  zql_malloc_double(zq, &zq->fd_up_bnds, std::max(n, 1));
  std::copy(zq->app_xLoBnds, zq->app_xLoBnds + n, zq->fd_lo_bnds);
  std::copy(zq->app_xUpBnds, zq->app_xUpBnds + n, zq->fd_up_bnds);
}

// Work arrays of finite differences, and the variables each differenced
// callback's derivatives depend on.
void prepareFiniteDifferences(ZQ_context* zq, ZqModel* model) {
  if (model->findiff_set == 0) return;
  const int n = zq->app_n;
  if (zq->lsq) {
    zql_malloc_double(zq, &zq->fd_rsd_work, std::max(zq->lsq_r, 1));
    zql_malloc_int(zq, &zq->fd_rsd_iwork, std::max(zq->lsq_r, 1));
  } else {
    zql_malloc_double(zq, &zq->fd_con_work, std::max(zq->app_m, 1));
    zql_malloc_int(zq, &zq->fd_con_iwork, std::max(zq->app_m, 1));
  }
  for (int c = 0; c < model->n_cb; ++c) {
    ZQ_cb* cb = model->cbs[c];
    if (cb->gradopt != optWord("gradopt", "forward") && cb->gradopt != optWord("gradopt", "central")) continue;
    zql_malloc_int(zq, &cb->findiff_vars, std::max(n, 1));
    std::fill(cb->findiff_vars, cb->findiff_vars + std::max(n, 1), 0);
    if (zq->lsq) {
      for (int64_t k = 0; k < cb->nnz_rsd_jac; ++k) cb->findiff_vars[zq->lsq_jac_index_vars[cb->rsd_jac_pos[k]]] = 1;
    } else {
      for (int64_t k = 0; k < cb->nV; ++k) cb->findiff_vars[cb->objGradIndexVars[k]] = 1;
      for (int64_t k = 0; k < cb->nnzJ; ++k) cb->findiff_vars[zq->jac_index_vars[cb->jac_pos[k]]] = 1;
    }
  }
}

// The body of ZQ_solve from the mutex on (the recovery point is armed).
int solveLocked(ZQ_context* zq) {
  BridgeLock lock(zq);
  // A second ZQ_solve from another thread while this context solves: the
  // solve releases the mutex between its phases (load, solve entry, record),
  // so waiting for the mutex is not enough; it is refused and leaves the
  // running solve's fields alone.
  if (zq->host_solve_running) {
    zql_printf(zq, "ERROR: %s() called while a solve of this context is running.\n", kFn);
    return ZQ_RC_ILLEGAL_CALL;
  }
  zq->host_solve_running = 1;
  struct EndOfSolve {
    ZQ_context* zq;
    BridgeLock& lock;
    ~EndOfSolve() {
      lock.lock();
      zq->host_solve_running = 0;
    }
  } endOfSolve{zq, lock};
  ZqModel* model = zq->model;
  const int n = zq->app_n;
  const bool hasResiduals = model->nR > 0;

  // Per-solve status.
  zqClearSolveProgress(zq);
  zq->request_code = 0;
  if (zq->warm_start != 2) zq->warm_start = 1;

  // Mixed-integer model; a MIP search that starts from several points runs
  // under multistart.
  zq->mip.is_mip = anyIntegerVariable(zq) ? 1 : 0;
  zq->mip.has_int_vars = zq->mip.is_mip;
  if (zq->mip.is_mip &&
      (zq->opt.mip_method == optWord("mip_method", "MISQP") || (zq->opt.mip_method == optWord("mip_method", "auto") && zq->opt.mip_relaxable == optWord("mip_relaxable", "none"))) &&
      zq->opt.mip_multistart == optWord("mip_multistart", "on") && !zq->role[kZqRoleMultistart]) {
    // The host's slot: multistart stays on after this solve.
    zq->opt.ms_enable = 1;
  }

  startSolveTimers(zq);
  resolveHessopt(zq, hasResiduals);

  // A model that was loaded and is unchanged, or whose copy was loaded, is
  // only handed over. Once loaded, a model never goes through the first
  // load again: a failure after the load leaves it loaded and unchanged.
  bool loaded = false;
  auto failAfterLoad = [&](int rc) {
    if (loaded) zq->solve_state = -1;
    return rc;
  };
  // The same when a failure unwinds from after the load (out of memory).
  struct LoadedOnUnwind {
    ZQ_context* zq;
    const bool& loaded;
    ~LoadedOnUnwind() {
      if (loaded && std::uncaught_exceptions() > 0) zq->solve_state = -1;
    }
  } loadedOnUnwind{zq, loaded};
  const bool skipLoad = isMetaSubSolve(zq) || (zq->warm_start == 2 && zq->solve_state < 1);
  if (!skipLoad && model->load_interrupted) {
    // An earlier load ran out of memory while it reorganised the model's
    // lists: loading them again would read half-merged entries.
    zql_printf(zq, "ERROR: %s() cannot load the model: an earlier load ran out of memory.\n", kFn);
    zql_printf(zq, "       Release this context and define the model again.\n");
    zq->return_code = ZQ_RC_OUT_OF_MEMORY;
    zq->request_code = 5;
    return ZQ_RC_OUT_OF_MEMORY;
  }
  if (!skipLoad) {
    const int m = zq->app_m;
    // Variables or constraints added since the last solve change the
    // solver's per-variable and per-constraint arrays: the model counts as
    // changed and is loaded again.
    if (zq->solve_state == -1 && zq->last_solve_n > 0 && (n != zq->last_solve_n || m != zq->last_solve_m)) {
      zq->solve_state = 1;
    }
    if ((zq->solve_state == 0 || zq->solve_state == 1) && zq->lambda && zq->saved_bound_lambda) {
      std::copy(zq->saved_bound_lambda, zq->saved_bound_lambda + n, zq->lambda + m);
    }

    warnWideBounds(zq, "variable", n, zq->app_xLoBnds, zq->app_xUpBnds);
    warnWideBounds(zq, "constraint", m, zq->con_lo_bnds, zq->con_up_bnds);

    if (int rc = checkConicConstraints(zq, model)) return rc;
    if (int rc = setUpLeastSquares(zq, model, hasResiduals)) return rc;
    hessianFallback(zq, model);

    lock.unlock();
    const int patterns = giveDensePatterns(zq, model);
    lock.lock();
    if (patterns != 0) return patterns;

    model->load_interrupted = 1;  // cleared once the load and its reset are through
    loadModel(zq, model);
    // The pending changes are consumed by the load: clear them now, so that
    // a check failing below cannot apply them a second time.
    zqInitForResolve(zq, model);
    model->load_interrupted = 0;
    loaded = true;

    if (int rc = zqCheckConstantCons(zq)) return failAfterLoad(rc);
    if (int rc = resolveGradientModes(zq, model)) return failAfterLoad(rc);

    if (zq->opt.eval_fcga == optWord("eval_fcga", "yes") && !zq->lsq) {
      zql_malloc_double(zq, &zq->fcga_obj_grad, std::max(n, 1));
      zql_malloc_double(zq, &zq->fcga_jac, std::max<int64_t>(zq->app_nnzJ, 1));
    }
    chkspecs(zq);
    if (zq->eff.hessopt == optWord("hessopt", "product")) {
      if (zq->var_scale_factors) std::fill(zq->var_scale_factors, zq->var_scale_factors + n, 1.0);
      if (zq->var_scale_centers) std::fill(zq->var_scale_centers, zq->var_scale_centers + n, 0.0);
    }
    if (int rc = checkProblemDefinition(zq, zq->mip.is_mip)) {
      zq->return_code = rc;
      zq->request_code = 5;
      if (rc <= ZQ_RC_CALLBACK_ERR) zq->sticky_error = 1;
      return failAfterLoad(rc);
    }
    classifyBounds(zq);
    prepareFiniteDifferences(zq, model);

    zql_malloc_int(zq, &zq->con_status, std::max(m, 1));
    zql_malloc_int(zq, &zq->var_status, std::max(n, 1));
    std::fill(zq->con_status, zq->con_status + std::max(m, 1), 0);
    std::fill(zq->var_status, zq->var_status + std::max(n, 1), 0);

    if (zq->mip.is_mip) {
      zq->mip.inc_obj = kZqInfBound;
      zq->mip.inc_bound = kZqInfBound;
      zq->mip.inc_found = 0;
      zql_malloc_double(zq, &zq->mip.inc_x, std::max(n, 1));
    }
    if (zq->opt.debug == optWord("debug", "problem")) stopTimer(zq->profile, kZqWallLoad);
  }

  zq->rand_state = std::max(zq->opt.ms_seed, 0);
  // A sub-solve that skipped the load still starts with no pending changes.
  if (!loaded) zqInitForResolve(zq, model);
  lock.unlock();

  if (zq->opt.out_jsoninfo == optWord("out_jsoninfo", "yes")) zqCreateJSON(zq);
  if (zq->opt.debugoptionsname) zqLoadDebugOptions(zq);

  int rc = 0;
  if (!zq->update_mode) {
    if (zq->mip.is_mip) {
      rc = ZQL_mip_solve(zq, zq->app_x, zq->lambda, 0, &zq->obj_value, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr);
      stopTimer(zq->profile, kZqWallMip);
      stopTimerCPU(zq->profile, kZqCpuMip);
    } else {
      rc = ZQL_solve(zq, zq->app_x, zq->lambda, 0, &zq->obj_value, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    }
  }

  // The solve entries have released the mutex; the record of this solve is
  // written under it again.
  lock.lock();
  zq->solve_state = -1;
  zq->last_solve_n = zq->app_n;
  zq->last_solve_m = zq->app_m;
  zq->last_solve_nnzJ = zq->app_nnzJ;
  if (!zq->update_mode) {
    if (zq->lambda && zq->saved_bound_lambda) {
      std::copy(zq->lambda + zq->app_m, zq->lambda + zq->app_m + zq->app_n, zq->saved_bound_lambda);
    }
    if (zq->opt.out_jsoninfo == optWord("out_jsoninfo", "yes") &&
        !(zq->mip.is_mip && zq->opt.mip_intvar_strategy == optWord("mip_intvar_strategy", "relax"))) {
      zqWriteJSON(zq);
    }
  } else if (!zq->lsq) {
    // The host reads the linear parts of the refreshed derivatives.
    if (zq->obj_grad) std::fill(zq->obj_grad, zq->obj_grad + zq->app_n, 0.0);
    if (zq->jac) std::fill(zq->jac, zq->jac + zq->app_nnzJ, 0.0);
    ZQLINevalGA(model->lin, zq->app_x, zq->obj_grad, zq->app_nnzJ > 0 ? zq->jac : nullptr);
  } else if (zq->lsq_jac) {
    std::fill(zq->lsq_jac, zq->lsq_jac + zq->lsq_nnzJ, 0.0);
    ZQLINevalRJ(model->lin, zq->app_x, zq->lsq_jac);
  }
  // A document that was not written (update mode, a MIP relaxing its
  // integer variables) is freed here.
  zqDiscardJSON(zq);
  if (zq->opt.debugoptionsname) zqFreeDebugOptions(zq);
  return rc;
}

}  // namespace

int zqResolveCallbackGradopt(const ZQ_context* zq, const ZQ_cb* cb, int leastSquares) {
  const bool routine = leastSquares ? cb->rsdJacCallback != nullptr : cb->gradCallback != nullptr;
  switch (cb->gradopt) {
    case 0:  // the context's option decides
      if (zq->opt.gradopt == optWord("gradopt", "forward")) return optWord("gradopt", "forward");
      if (zq->opt.gradopt == optWord("gradopt", "central")) return optWord("gradopt", "central");
      if (routine) return optWord("gradopt", "exact");
      if (!leastSquares && cb->funcCallback && zq->opt.eval_fcga == optWord("eval_fcga", "yes")) return optWord("gradopt", "exact");
      return optWord("gradopt", "forward");
    case optWord("gradopt", "exact"):
    case optWord("gradopt", "user_forward"):
    case optWord("gradopt", "user_central"):
      if (routine || (!leastSquares && zq->opt.eval_fcga != optWord("eval_fcga", "no"))) return cb->gradopt;
      return -1;
    default:
      return cb->gradopt;
  }
}

int ZQ_solve(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, kFn)) return ZQ_RC_BAD_CONTEXT;
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  if (zq_api_check(zq, 1, 0, 0, 0, kFn)) return ZQ_RC_ILLEGAL_CALL;
  if (zq->app_n < 1) {
    return zqRecordErrorf(zq, ZQ_RC_ILLEGAL_CALL, "ERROR: Specify at least 1 variable before calling ZQ_solve.\n");
  }
  return zqGuard(zq, __func__, [&] { return solveLocked(zq); });
}

int ZQ_update(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQ_update")) return ZQ_RC_BAD_CONTEXT;
  zq->update_mode = 1;
  const int rc = ZQ_solve(zq);
  zq->update_mode = 0;
  return rc;
}
