// The mixed-integer solve: checks and detours, the start of the solve that
// it shares with the continuous road, the resolution of the automatic MIP
// options, the MINLP driver, the result in the caller's arrays, the
// statistics history, the final report and the release.
#include "mip/mip_entry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>

#include <cjson/cJSON.h>

#include "active/misqp_check.h"
#include "core/context.h"
#include "core/entry_checks.h"
#include "core/output.h"
#include "eval/derivcheck.h"
#include "eval/dispatch.h"
#include "linalg/blas_table.h"
#include "mip/methods/rewrite.h"
#include "mip/minlp_options.h"
#include "mip/minlp_run.h"
#include "mip/mip_report.h"
#include "mip/record/minlp.h"
#include "model/callback.h"
#include "model/model.h"
#include "options/option_print.h"
#include "options/option_rows.h"
#include "presolve/analyze.h"
#include "presolve/tight_bounds.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "runtime/solve_log.h"
#include "solve/driver_common.h"
#include "solve/meta_solvers.h"
#include "solve/solve_entry.h"
#include "solve/start_point.h"
#include "solve/threads.h"
#include "treesearch/search/search_report.h"
#include "zoquel.h"

namespace {

constexpr const char* kFn = "ZQL_mip_solve";

bool isIntType(int t) { return t == 1 || t == 2; }

// Shifts x into its finite bounds; the number of moved components.
int shiftIntoBounds(const ZQ_context* zq, double* x) {
  // Bounds at or beyond bndrange in size count as infinite and move nothing.
  const double big = zq->opt.bndrange;
  int moved = 0;
  for (int j = 0; j < zq->app_n; ++j) {
    const double v = x[j];
    const double up = zq->app_xUpBnds[j];
    const double lo = zq->app_xLoBnds[j];
    if (up < big && up < x[j]) x[j] = up;
    // Applied after the upper bound and compared with the already shifted value, so the lower
    // bound wins if the two cross. With bounds 0 and 5, a start of 7 becomes 5 and counts as one
    // move.
    if (lo > -big && lo > x[j]) x[j] = lo;
    if (x[j] != v) ++moved;
  }
  return moved;
}

// Every callback supplies its first derivatives itself.
bool noFiniteDifferences(const ZqModel* model) {
  for (int k = 0; k < model->n_cb; ++k) {
    const ZQ_cb* cb = model->cbs[k];
    // A callback without func_callback is judged by its residual Jacobian routine instead of its
    // gradient routine. A routine alone is not enough: gradopt set to forward or central still
    // means finite differences. With no callbacks the result is true, so the caller tests n_cb
    // first.
    const bool routine = cb->func_callback ? cb->gradCallback != nullptr : cb->rsdJacCallback != nullptr;
    if (!routine || cb->gradopt == optWord("gradopt", "forward") || cb->gradopt == optWord("gradopt", "central")) {
      return false;
    }
  }
  return true;
}

// The derivative check of the start: 0 go on, else the code the solve ends with.
int derivativeCheck(ZQ_context* zq, void* user) {
  // The function and gradient routines must come from the same family: func_fn together with
  // grad_fn64 does not count as a pair.
  const bool olderPair = (zq->func_fn && zq->grad_fn) || (zq->func_fn64 && zq->grad_fn64);
  const ZqModel* model = zq->model;
  const bool callbacks = model && model->n_cb > 0;
  bool failed = false;
  if (olderPair || (callbacks && noFiniteDifferences(model))) {
    const double* x = zq->no_initpt ? nullptr : zq->app_x;
    const int r = checkDerivsByCallback(zq, x, zq->lambda, zq->opt.derivcheck_type, user, 1e-6, zq->opt.derivcheck_tol);
    // Either sign of failure counts, the check's own result or the code it left in the context.
    failed = r != 0 || zq->return_code == ZQ_RC_DERIV_CHECK_FAILED;
  } else if (callbacks) {
    zql_printf(zq, "WARNING: Zoquel derivative checker currently only works when ALL derivatives\n");
    zql_printf(zq, "         are user provided. Some derivatives are not user provided.\n");
    zql_printf(zq, "         Skipping the derivative check.\n");
  } else {
    zql_printf(zq, "WARNING: Zoquel derivative checker enabled, but no callback routine\n");
    const bool funcRoutine = zq->func_fn || zq->func_fn64;
    zql_printf(zq, funcRoutine ? "         was provided for gradient (first derivative) evaluations.\n"
                               : "         was provided for function evaluations.\n");
    zql_printf(zq, "         Skipping the derivative check.\n");
  }
  if (failed) {
    zql_printf(zq, "EXIT: Derivative check failed.\n");
    return ZQ_RC_DERIV_CHECK_FAILED;
  }
  // Reached after a passed check and after a skipped one alike, so the setting "always" ends the
  // solve in both cases.
  if (zq->opt.derivcheck_terminate == optWord("derivcheck_terminate", "always")) {
    zql_printf(zq, "EXIT: Derivative check finished.\n");
    return ZQ_RC_DERIV_CHECK_TERMINATE;
  }
  return 0;
}

// Sizes are at least 1, so a model without constraints or Jacobian entries still gets real arrays.
// The multipliers cover constraints and variables plus one extra slot, summed in 64 bits so that
// large counts cannot overflow an int: n = 3 and m = 0 give 4.
void allocBestStore(ZQ_context* zq) {
  const int64_t n = std::max(zq->app_n, 1);
  zqAlloc(zq, &zq->best_x, n);
  zqAlloc(zq, &zq->best_lambda, int64_t(zq->app_n) + zq->app_m + 1);
  zqAlloc(zq, &zq->best_c, std::max(zq->app_m, 1));
  zqAlloc(zq, &zq->best_obj_grad, n);
  zqAlloc(zq, &zq->best_jac, std::max<int64_t>(zq->app_nnzJ, 1));
}

// Starts the solve's clocks: the counters and accumulators of the last
// solve go, the MIP solve's CPU and wall-clock slots start.
void startMipClocks(ZQ_context* zq) {
  zq->num_iters = 0;
  zq->num_minor_iters = 0;
  zq->num_cg_iters = 0;
  zq->num_fc_evals = 0;
  zq->num_ga_evals = 0;
  zq->num_h_evals = 0;
  zq->num_hv_evals = 0;
  zq->mip.num_nodes = 0;
  zq->mip.num_solves = 0;
  ZqProfile* p = zq->profile;
  if (!p) return;
  for (int s = 0; s < kZqWallSlots; ++s) {
    // The accumulator of this one slot is carried over from solve to solve; the other wall-clock
    // slots restart at zero.
    if (s != kZqWallLsMultipliers) p->wall_total[s] = 0.0f;
  }
  std::fill(std::begin(p->cpu_total), std::end(p->cpu_total), 0.0f);
  // The timers start only after the totals are cleared, so that the fill cannot wipe anything they
  // have recorded. Without a profile just the counters above are reset.
  startTimerCPU(p, kZqCpuMip);
  startTimer(p, kZqWallMip);
}

// Takes ownership of value: it ends up inside the new entry, which doc then owns, or is deleted
// here when the entry cannot be created. Callers must not free it.
void addFinalEntry(cJSON* doc, const char* key, cJSON* value, double t) {
  cJSON* entry = cJSON_CreateObject();
  if (!entry) {
    cJSON_Delete(value);
    return;
  }
  cJSON_AddItemToObject(entry, "Value", value);
  cJSON_AddItemToObject(entry, "Time", cJSON_CreateNumber(t));
  cJSON_AddItemToObject(doc, key, entry);
}

// The rewritten-model detour under the host's lock and solving flag.
int rewriteDetour(ZQ_context* zq, double* x, double* lambda, double* obj, void* userParams) {
  return zqGuard(zq, kFn, [&] {
    ZqLock lock(zq);
    // Declared after the lock, so its destructor runs first and the cleanup still happens under
    // the lock, on a normal return as well as on an exception. MODELfree must come before
    // MODELdestruct, since it needs the record to reach the sub-context, the info and the marks.
    struct Release {
      ZQ_context* zq;
      ~Release() {
        MODELfree(zq->mip.rewrite);
        MODELdestruct(zq->mip.rewrite);
        zq->mip.rewrite = nullptr;
        zq->solving = 0;
      }
    } release{zq};
    zq->solving = 1;
    // Stored in the context before MODELinit fills it, so Release also finds a partly built record
    // when the setup fails.
    zq->mip.rewrite = MODELconstruct(zq);
    int rc = MODELinit(zq, zq->mip.rewrite);
    // Solves only after a successful setup; otherwise the code of MODELinit becomes the result and
    // the caller's arrays are not handed on.
    if (rc == 0) rc = MODELsolve(zq->mip.rewrite, x, lambda, obj, userParams);
    return rc;
  });
}

// The solve under the lock, from the option checks to the release of the
// record; finish() ends it early.
int solveLocked(ZQ_context* zq, double* x, double* lambda, int evalStatus, double* obj, double* c, double* objGrad,
                double* jac, double* hess, double* hessVector, void* userParams) {
  ZqOptions& o = zq->opt;
  // Meant for exits before the MINLP record exists, because it releases nothing. Request code 5
  // marks the solve as ended, and ZQL_mip_solve answers a later call in that state with 5 instead
  // of solving again.
  auto finish = [&](int r) {
    zq->return_code = r;
    zq->request_code = 5;
    zq->solving = 0;
    return r;
  };
  zq->solving = 1;
  // Cleared here because a set flag overrides the result code near the end; a stop from an earlier
  // solve would otherwise end this one too.
  zq->host_stopped = 0;
  if (o.outlev >= 1) printBanner(zq);
  startMipClocks(zq);

  // Integer variables get factor 1 and centre 0, so neighbouring integer values stay exactly one
  // unit apart in the scaled model. Continuous variables keep the scaling given.
  if (zq->var_scaling_given) {
    for (int j = 0; zq->var_types && j < zq->app_n; ++j) {
      if (!isIntType(zq->var_types[j])) continue;
      if (zq->var_scale_factors) zq->var_scale_factors[j] = 1.0;
      if (zq->var_scale_centers) zq->var_scale_centers[j] = 0.0;
    }
  }

  zq->mip.inc_abs_tol = o.opttolabs;
  zq->mip.inc_rel_tol = o.opttol;
  int linear = 0, convex = 0;
  mipProblemFlags(zq, &linear, &convex);
  // DBL_MAX stands for "nothing found yet" until the search supplies real gaps and an incumbent
  // objective.
  zq->mip.abs_gap = DBL_MAX;
  zq->mip.rel_gap = DBL_MAX;
  zq->mip.inc_obj = DBL_MAX;

  zq->routines.honor_bounds(zq);
  zq->fd_terminated = 0;
  zq->fd_noise = 2.220446049250313e-16;
  zq->fd_curv = 1.0;
  // These steps come before the start point, since chooseInitialX below takes the tight bounds as
  // its range.
  add_var_apptightbounds(zq);
  if (zq->model && zq->model->n_conic > 0) set_var_apptightbounds_conicRHS(zq);
  initThreading(zq, &zq->drv.thread_setup);
  zq->eff.blasoption = o.blasoption == optWord("blasoption", "auto") ? 1 : o.blasoption;
  initBlasLapack(zq, &zq->eff.blasoption, o.blasoptionlib, &zq->blas_initialized, &zq->blas_table);

  if (zq->no_initpt) {
    zql_printf(zq, "No start point provided -- Zoquel computing one.\n");
    zql_printf(zq, "\n");
    chooseInitialX(zq, &zq->rand_state, 1, 1, 3, zq->app_xLoTight, zq->app_xUpTight, zq->app_x);
    // The caller's array receives the computed point too, so x and app_x agree from here on. A
    // point that was supplied is shifted only when the effective honorbnds is nonzero.
    zqCopyDoubles(x, zq->app_x, zq->app_n);
  } else if (zq->eff.honorbnds != 0) {
    makeInitialXHonorBnds(zq);
  }
  // Both conditions are needed because the options are not resolved yet: non-relaxable integer
  // variables make chooseMinlpOptions switch to MISQP only later. The same pair guards the
  // evaluation below.
  if (o.mip_method == optWord("mip_method", "MISQP") || o.mip_relaxable == optWord("mip_relaxable", "none"))
    misqpInitialX(zq, zq->app_x);

  // Runs after all shifts of the start point, so a supplied point is checked where the solve will
  // really begin.
  if (o.derivcheck != optWord("derivcheck", "none")) {
    if (const int r = derivativeCheck(zq, userParams)) return finish(r);
  }

  if (o.mip_method == optWord("mip_method", "MISQP") || o.mip_relaxable == optWord("mip_relaxable", "none")) {
    int request = 0;
    if (callbackEvalFCGAatX0(zq, &request, 1) != 0) {
      // Reaching the evaluation limit ends the solve. Another failure only turns presolve off, and
      // since savedPresolve is read afterwards, that choice survives the restore below.
      if (zq->return_code == ZQ_RC_FEVAL_LIMIT_FEAS || zq->return_code == ZQ_RC_FEVAL_LIMIT_INFEAS) {
        return finish(zq->return_code);
      }
      zql_printf(zq, "WARNING: Evaluation error in Zoquel presolver.\n");
      zql_printf(zq, "         No presolve will be applied.\n");
      o.presolve = optWord("presolve", "no");
    }
  }

  allocBestStore(zq);

  {
    // Methods other than BB and MISQP run the analysis with presolve set to "no". The change is
    // temporary: the saved value returns on the normal path and, through the catch block, when
    // presolveAnalyze throws.
    const int savedPresolve = o.presolve;
    const bool keep = o.mip_method == optWord("mip_method", "BB") || o.mip_method == optWord("mip_method", "MISQP");
    if (!keep) o.presolve = optWord("presolve", "no");
    resolvePresolveSettings(zq);
    startTimer(zq->profile, kZqWallPresolve);
    int pre = 0;
    try {
      pre = presolveAnalyze(zq);
    } catch (...) {
      o.presolve = savedPresolve;
      throw;
    }
    stopTimer(zq->profile, kZqWallPresolve);
    o.presolve = savedPresolve;
    // Only 1 means go on; any other value becomes the return code of the whole solve.
    if (pre != 1) return finish(pre);
    // The analysis can raise the flag set by mipProblemFlags but not lower it. chooseMinlpOptions
    // and MINLPconstruct read the result, so this has to come before them.
    if (zq->pclass.isConvex == 1) convex = 1;
  }

  // Placed after the analysis because it reads the convexity verdict in pclass.
  printNonConvexWarning(zq);

  // The tuner replaces the ordinary solve and branches off before chooseMinlpOptions, so automatic
  // MIP options still hold their automatic values when it starts.
  if (o.tuner == optWord("tuner", "on")) {
    if (o.outlev >= 1 && !zq->mip.head_suppress) printOptions(zq);
    const int r = tunerSolve(zq, x, lambda, evalStatus, obj, c, objGrad, jac, hess, hessVector);
    zq->return_code = r;
    zqCopyResult(zq, x, lambda, obj);
    zq->solving = 0;
    return r;
  }

  // Nearly all targets are fields of o, so the options are resolved in place and the code below
  // can test o.mip_method and the cut settings as final. The node cut limit goes to the context
  // instead.
  chooseMinlpOptions(zq, linear, convex, &o.mip_method, &o.mip_branchrule, &o.mip_selectrule, &o.mip_rounding,
                     &o.mip_rootalg, &o.mip_lpalg, &o.mip_nodealg, &o.mip_heuristic, &o.mip_pseudoinit,
                     &o.mip_knapsack, &o.newpoint, &zq->mip.node_cut_limit, &o.mip_mir);

  // Valid only after the resolution above, when an automatic Gomory setting has been replaced.
  // Both "root" and "tree" raise the request; lift-and-project reacts to "root" alone.
  zq->mip.ggmi_request =
      (o.mip_gomory == optWord("mip_gomory", "root") || o.mip_gomory == optWord("mip_gomory", "tree")) ? 1 : 0;
  zq->mip.liftproject_request = o.mip_liftproject == optWord("mip_liftproject", "root") ? 1 : 0;
  // Turning on ms_enable also makes MINLPrun leave out the iteration heading, which it prints only
  // when multistart is off.
  if (o.mip_method == optWord("mip_method", "MISQP") && o.mip_multistart == optWord("mip_multistart", "on"))
    o.ms_enable = 1;

  ZqMinlp* rec = MINLPconstruct(zq, linear, convex);
  // Lives on this stack frame while the record holds a pointer to it, so the record must be
  // released before the function returns.
  zoquel::SearchTotals searchTotals;
  rec->search_totals = &searchTotals;
  // For a least-squares model the residuals and their Jacobian take the place of the constraint
  // values and the constraint Jacobian.
  const bool residuals = zq->lsq && zq->lsq_r > 0;
  int r = MINLPrun(rec, zq->app_x, zq->lambda, evalStatus, &zq->obj_value, residuals ? zq->lsq_res : zq->con_values,
                   zq->obj_grad, residuals ? zq->lsq_jac : zq->jac, zq->hess, zq->app_hessVector, userParams);

  *obj = zq->obj_value;
  // Copied whatever the result code is; after a failure the incumbent may replace these values
  // below.
  zqCopyDoubles(x, zq->app_x, zq->app_n);
  zqCopyDoubles(lambda, zq->lambda, int64_t(zq->app_n) + zq->app_m);

  // Must run while the record still exists, since the history brings its result fields up to date
  // from the tree.
  if (o.out_jsoninfo == optWord("out_jsoninfo", "yes")) mipFinalHistory(zq);

  const bool misqp = o.mip_method == optWord("mip_method", "MISQP");
  // A routine of the host that asked to stop, in whatever sub-solve, ends
  // the solve as a stop (the tree search derives its own code).
  if (o.mip_method != optWord("mip_method", "BB") && zq->host_stopped && r != ZQ_RC_OUT_OF_MEMORY) r = ZQ_RC_USER_TERMINATION;
  if (r == 0) {
    // MISQP reports 0 or -100 for an explored problem, and the incumbent flag decides between the
    // feasible and the infeasible code. A reached fstop keeps the 0.
    if (misqp && !zq->drv.fstop_reached) r = zq->mip.inc_found ? ZQ_RC_MIP_EXPLORED_FEAS : ZQ_RC_MIP_EXPLORED_INFEAS;
  } else {
    if (misqp && r == -100) r = zq->mip.inc_found ? ZQ_RC_MIP_EXPLORED_FEAS : ZQ_RC_MIP_EXPLORED_INFEAS;
    zq->return_code = r;
    zq->request_code = 5;
    // These two codes block the context: ZQL_mip_solve refuses every later call while sticky_error
    // is set.
    if (r == ZQ_RC_OUT_OF_MEMORY || r == -505) zq->sticky_error = 1;
    if (!misqp) {
      double incObj = 0.0;
      // A failed run can still have an incumbent. It goes straight into the caller's arrays and
      // con_values, then back into app_x and the context's multipliers, so both sides hold the
      // same point. Without one, the values copied earlier stay.
      if (MINLPBgetIncumbent(rec, &incObj, x, lambda, zq->con_values) == 1) {
        *obj = incObj;
        zq->obj_value = incObj;
        zqCopyDoubles(zq->app_x, x, zq->app_n);
        zqCopyDoubles(zq->lambda, lambda, int64_t(zq->app_n) + zq->app_m);
      }
    }
  }
  zq->return_code = r;
  zq->request_code = 5;

  // The tree search has a report once it ran: the steps before it (the
  // evaluations at the start point) end the solve with their own lines.
  if (o.mip_method != optWord("mip_method", "BB") || searchTotals.ended)
    printFinalStats(zq, r, x, lambda, zq->con_values, *obj);

  zq->solving = 0;
  MINLPdestruct(rec);
  if (o.debug == optWord("debug", "execution")) zq->debug_checksum = computeDebugCheckSum(zq);
  return r;
}

}  // namespace

int modelIsModified(ZQ_context* zq) {
  const int strategy = zq->opt.mip_intvar_strategy;
  // A rewritten copy is solved as it stands.
  if (zq->role[kZqRoleMipCopy]) return 0;
  // Variables marked one by one or a global strategy of 1 or 2 call for a rewrite; with none of
  // these the model is solved directly.
  if (zq->mip.num_relax_intvars == 0 && zq->mip.num_mpec_intvars == 0 && strategy != 1 && strategy != 2) return 0;
  // The option is written here, not just read, which is one reason the caller holds the lock.
  if (zq->lsq && strategy == 2) {
    zql_printf(zq, "WARNING: Option mip_intvar_strategy=%d is not valid when solving a least-squares model.\n",
               strategy);
    zql_printf(zq, "         This option setting will be ignored.\n");
    zq->opt.mip_intvar_strategy = 0;
    return 0;
  }
  return 1;
}

void makeInitialXHonorBnds(ZQ_context* zq) {
  const int k = shiftIntoBounds(zq, zq->app_x);
  if (k > 0) zql_printf(zq, "MINLP solver shifted start point to satisfy bounds (%d %s).\n", k, k == 1 ? "variable" : "variables");
}

void misqpInitialX(ZQ_context* zq, double* x) {
  const int k = shiftIntoBounds(zq, x);
  if (k > 0) zql_printf(zq, "MISQP solver shifted start point to satisfy bounds (%d %s).\n", k, k == 1 ? "variable" : "variables");
  // Checks the point after the shift, so it sees values within the finite bounds. If
  // makeInitialXHonorBnds has already moved the same point, the count above is 0 and no second
  // message appears.
  misqpCheckVars(zq, 1, zq->app_n, zq->var_types, zq->app_xLoBnds, zq->app_xUpBnds, x);
}

void printNonConvexWarning(ZQ_context* zq) {
  bool any = false;
  const ZqProblemClass& pc = zq->pclass;
  // The user's mark takes precedence: the checker's verdict is consulted only under "auto", and
  // only for quadratic problems.
  if (zq->opt.convex == optWord("convex", "no")) {
    zql_printf(zq, "WARNING: Problem marked as non-convex by user.\n");
    any = true;
  } else if (zq->opt.convex == optWord("convex", "auto") && (pc.is_qp || pc.is_qcqp) && pc.isConvex == -1) {
    zql_printf(zq, "WARNING: Zoquel convexity checker identified that the \n");
    zql_printf(zq, "%s", pc.is_qp ? "QP " : "QCQP ");
    zql_printf(zq, "appears to be non-convex.\n");
    any = true;
  }
  int nonlinearEq = 0;
  for (int i = 0; i < zq->app_m; ++i) {
    const bool equality = zq->con_bnd_types && zq->con_bnd_types[i] == 4;
    // An equality with a curved function generally has a non-convex feasible set, whatever the
    // curvature. Type 1 is linear and does not count; without the type arrays nothing is counted.
    if (equality && zq->con_types && zq->con_types[i] != 1) ++nonlinearEq;
  }
  if (nonlinearEq > 0) {
    zql_printf(zq, "WARNING: Problem appears to have nonlinear equalities and be non-convex.\n");
    any = true;
  }
  if (zq->num_compcons > 0) {
    zql_printf(zq, "WARNING: Problem has complementarity constraints and is non-convex.\n");
    any = true;
  }
  if (any) {
    zql_printf(zq, "         The Zoquel mixed integer solver is designed for convex problems.\n");
    zql_printf(zq, "         For non-convex problems it is only a heuristic, and the reported\n");
    zql_printf(zq, "         bounds and optimality claims cannot be verified.\n\n");
  }
}

void mipProblemFlags(const ZQ_context* zq, int* linear, int* convex) {
  auto linearType = [](int t) { return t == 1 || t == -1; };
  int lin = linearType(zq->obj_type) ? 1 : 0;
  int cvx = 1;
  if (!linearType(zq->obj_type)) {
    const int prop = zq->obj_func_type;
    // Property 0 means no known curvature. Goal 1 is maximisation, so maximising a function with
    // property 1 rules convexity out, while maximising one with property -1 keeps it.
    if (prop == 0 || (prop == 1 && zq->obj_goal == 1) || (prop == -1 && zq->obj_goal == 0)) cvx = 0;
  }
  for (int i = 0; i < zq->app_m; ++i) {
    const int t = zq->con_types ? zq->con_types[i] : 0;
    if (linearType(t)) continue;
    lin = 0;
    const int prop = zq->con_func_types ? zq->con_func_types[i] : 0;
    const int bt = zq->con_bnd_types ? zq->con_bnd_types[i] : 3;
    // Bound types 3 and 4 reject any nonlinear constraint, and 3 is also the fallback without the
    // array. Otherwise the curvature must match the side: property 1 with type 2 keeps the flag,
    // property 1 with type 1 clears it.
    if (prop == 0 || bt == 3 || bt == 4 || (prop == 1 && bt == 1) || (prop == -1 && bt == 2)) cvx = 0;
  }
  // Complementarity overrides everything found above, even when all functions are linear.
  if (zq->num_compcons > 0) {
    lin = 0;
    cvx = 0;
  } else if (lin) {
    cvx = 1;
  }
  *linear = lin;
  *convex = cvx;
}

void mipFinalHistory(ZQ_context* zq) {
  cJSON* doc = static_cast<cJSON*>(zq->drv.json_root);
  if (!doc) return;
  // The result fields are written when the record is released; a search
  // with a tree brings them up to date here (without the node callback).
  if (MINLPhasTree(zq->mip.minlp)) MINLPwriteResultFields(zq->mip.minlp);
  const double t = double(getElapsedTime(zq->profile, kZqWallSolve));
  const double bound = zq->mip.inc_bound;
  // JSON has no number for infinity, so an unlimited bound is written as text.
  cJSON* b = bound == DBL_MAX ? cJSON_CreateString("+inf")
             : bound == -DBL_MAX ? cJSON_CreateString("-inf")
                                 : cJSON_CreateNumber(bound);
  addFinalEntry(doc, "Bound", b, t);
  // Without an incumbent the worst possible objective is reported: "-inf" when maximising, "+inf"
  // when minimising.
  cJSON* s = zq->mip.inc_found ? cJSON_CreateNumber(zq->mip.inc_obj)
                               : cJSON_CreateString(zq->obj_goal == 1 ? "-inf" : "+inf");
  addFinalEntry(doc, "Solution", s, t);
}

int ZQL_mip_solve(ZQ_context_ptr zq, double* x, double* lambda, int evalStatus, double* obj, double* c,
                  double* objGrad, double* jac, double* hess, double* hessVector, void* userParams) {
  // Comes first because every later test reads fields of the context.
  if (zql_magic_check(zq, 0, kFn)) return ZQ_RC_BAD_CONTEXT;
  if (zq->sticky_error || !zq->problem_defined) return ZQ_RC_ILLEGAL_CALL;
  // Only these three are required; c and the derivative arrays are not tested.
  for (const auto& [ptr, name] : {std::pair<const void*, const char*>{x, "x"}, {lambda, "lambda"}, {obj, "obj"}}) {
    if (!ptr) return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: ZQL_mip_solve given a null pointer for '%s'.\n", name);
  }

  int modified = 0;
  {
    // The inner block releases this lock before rewriteDetour or the solve below takes its own.
    ZqLock lock(zq);
    modified = modelIsModified(zq);
  }
  // Decided before the tests on is_mip and request_code, so a rewritten model does not pass
  // through them here.
  if (modified) return rewriteDetour(zq, x, lambda, obj, userParams);

  // Without integer variables the call continues as an ordinary continuous solve with the same
  // arguments.
  if (!zq->mip.has_int_vars) {
    zq->mip.is_mip = 0;
    return ZQL_solve(zq, x, lambda, evalStatus, obj, c, objGrad, jac, hess, hessVector, userParams);
  }
  if (!zq->mip.is_mip) return ZQ_RC_ILLEGAL_CALL;
  // A finished solve is answered with 5 again; any other request still pending makes the call
  // illegal.
  if (zq->request_code == 5) return 5;
  if (zq->request_code != 0) return ZQ_RC_ILLEGAL_CALL;

  return zqGuard(zq, kFn, [&] {
    ZqLock lock(zq);
    // The recovery point's way out ends the solve like any other return:
    // request code 5, the solving flag cleared, the records released.
    ZqOnUnwind onUnwind{[&] {
      *obj = zq->obj_value;
      zq->request_code = 5;
      zq->solving = 0;
      // Released without writing the result fields (that could allocate).
      if (ZqMinlp* rec = zq->mip.minlp) {
        rec->tree = nullptr;
        rec->root_set = 0;
        MINLPdestruct(rec);
      }
    }};
    return solveLocked(zq, x, lambda, evalStatus, obj, c, objGrad, jac, hess, hessVector, userParams);
  });
}
