// The continuous solve of the older interface: checks, the start point, the
// derivative check, the first evaluation, the presolve, and the hand-over
// to the tuner, the multi-algorithm mode, multistart or one solve.
#include "solve/solve_entry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>

#include "core/context.h"
#include "core/entry_checks.h"
#include "core/output.h"
#include "eval/derivcheck.h"
#include "eval/dispatch.h"
#include "eval/measures.h"
#include "eval/mpec.h"
#include "linalg/blas_table.h"
#include "linalg/lsq_structure.h"
#include "model/callback.h"
#include "model/model.h"
#include "model/older_routines.h"
#include "options/option_print.h"
#include "options/option_rows.h"
#include "presolve/presolve_maps.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "runtime/solve_log.h"
#include "solve/auto_options.h"
#include "solve/csv_report.h"
#include "solve/driver_common.h"
#include "solve/final_report.h"
#include "solve/meta_solvers.h"
#include "solve/release.h"
#include "solve/solve_internals.h"
#include "solve/start_point.h"
#include "solve/threads.h"
#include "options/option_checks.h"
#include "zoquel.h"

namespace {

constexpr const char* kFn = "ZQL_solve";

// Presolve counts as on for every setting other than "no", so an automatic value also passes this
// test; resolvePresolveSettings relies on that when it picks a level.
bool presolveOn(const ZQ_context* zq) { return zq->opt.presolve != optWord("presolve", "no"); }
bool isMipSub(const ZQ_context* zq) { return zq->role[kZqRoleMipSub] != 0; }

// The final errors the getters report after this solve, with their scales:
// those its final report prints (the largest double while unknown).
void recordFinalErrors(ZQ_context* zq, double feasError, double feasScale, double optError, double optScale) {
  zq->tail.abs_feas_error = feasError;
  zq->tail.feas_error_scale = feasScale;
  zq->tail.abs_opt_error = optError;
  zq->tail.opt_error_scale = optScale;
}

// The driver's measures as the final errors.
void recordDriverErrors(ZQ_context* zq) {
  const ZqDriverState& d = zq->drv;
  recordFinalErrors(zq, d.feas_error, d.feas_divisor, d.opt_error, d.opt_divisor);
}

// Ends the solve at one of the entry's early steps.
int endEarly(ZQ_context* zq, int rc) {
  // While the request code is 5, ZQL_solve and zqSolveHoldingLock refuse the context with
  // ZQ_RC_ILLEGAL_CALL; it has to be set back to 0 before another solve can start.
  zq->request_code = 5;
  zq->solving = 0;
  recordDriverErrors(zq);
  return rc;
}

// A context of the older interface is solved by ZQL_solve alone, without
// ZQ_solve to start the timers of the solve: they start here, so that the
// reports and time limits count this solve only.
void startOlderSolveTimers(ZQ_context* zq) {
  // zqStartSolveTimers clears the accumulated totals, so it must not run again for a solve whose
  // timers an outer call has already started. The last two tests keep out a context of the newer
  // interface and a MIP run.
  if (!zq->profile || zq->zq_initialized || zq->mip.is_mip) return;
  zqStartSolveTimers(zq);
}

// The evaluation limit in checkObjFuncTermination compares maxfevals with num_fc_evals, so zeroing
// here makes that limit count per solve. An inner solve started through zqSolveHoldingLock
// restarts the counts of its host context too.
void zeroCounters(ZQ_context* zq) {
  zq->num_iters = 0;
  zq->num_minor_iters = 0;
  zq->num_cg_iters = 0;
  zq->num_fc_evals = 0;
  zq->num_ga_evals = 0;
  zq->num_h_evals = 0;
  zq->num_hv_evals = 0;
}

// Only a tolerance of exactly 0.0 triggers the warning. Each zero tolerance prints its own pair of
// lines, so feastol=0 together with opttol=0 gives the heading line twice.
void zeroToleranceWarnings(ZQ_context* zq) {
  const struct {
    double value;
    const char* line;
  } tols[] = {
      {zq->opt.feastol, "         Setting feastol=0, enforces a zero feasibility error tolerance.\n\n"},
      {zq->opt.feastolabs, "         Setting feastol_abs=0, enforces a zero feasibility error tolerance.\n\n"},
      {zq->opt.opttol, "         Setting opttol=0, enforces a zero optimality error tolerance.\n\n"},
      {zq->opt.opttolabs, "         Setting opttol_abs=0, enforces a zero optimality error tolerance.\n\n"},
  };
  for (const auto& t : tols) {
    if (t.value != 0.0) continue;
    zql_printf(zq, "WARNING: Zoquel termination test changed in version 9.0.\n");
    zql_printf(zq, "%s", t.line);
  }
}

// Every callback of the model record supplies exact first derivatives.
bool allCallbacksExact(const ZqModel* model) {
  for (int k = 0; k < model->n_cb; ++k) {
    const ZQ_cb* cb = model->cbs[k];
    // A callback with func_callback needs a gradCallback; one without is taken as a residual
    // callback and needs rsdJacCallback. A single callback that lacks the routine, or whose
    // gradopt is not "exact", rules out the check for the whole model.
    const bool routine = cb->func_callback ? cb->gradCallback != nullptr : cb->rsdJacCallback != nullptr;
    if (!routine || cb->gradopt != optWord("gradopt", "exact")) return false;
  }
  return true;
}

// The derivative check before the first evaluation: 0 go on, else the code
// that ends the solve.
int derivativeCheck(ZQ_context* zq) {
  // Both halves of a pair must belong to the same interface: func_fn with grad_fn qualifies,
  // func_fn with only grad_fn64 does not. One complete pair is enough to run the check, whatever
  // the model's callbacks supply.
  const bool olderPair = (zq->func_fn && zq->grad_fn) || (zq->func_fn64 && zq->grad_fn64) ||
                         (zq->lsq_res_nvec_fn && zq->lsq_jac_nvec_fn) || (zq->lsq_res_fn && zq->lsq_jac_fn) ||
                         (zq->lsq_res_fn64 && zq->lsq_jac_fn64);
  const ZqModel* model = zq->model;
  const bool callbacks = model && model->n_cb > 0;
  int failed = 0;
  if (olderPair || (callbacks && allCallbacksExact(model))) {
    // When the caller gave no start point the check receives null instead of app_x, although
    // solveLocked may already have put a generated point there.
    const double* x = zq->no_initpt ? nullptr : zq->app_x;
    const int r = checkDerivsByCallback(zq, x, zq->lambda, zq->opt.derivcheck_type, zq->user_params, 1e-6,
                                        zq->opt.derivcheck_tol);
    // A discrepancy (> 0) and a check that could not evaluate (< 0) fail alike.
    failed = r != 0 || zq->return_code == ZQ_RC_DERIV_CHECK_FAILED;
  } else if (callbacks) {
    zql_printf(zq, "WARNING: Zoquel derivative checker currently only works when ALL derivatives\n");
    zql_printf(zq, "         are user provided. Some derivatives are not user provided.\n");
    zql_printf(zq, "         Skipping the derivative check.\n");
  } else {
    zql_printf(zq, "WARNING: Zoquel derivative checker enabled, but no callback routine\n");
    const bool funcRoutine = zq->func_fn || zq->func_fn64 || zq->lsq_res_nvec_fn || zq->lsq_res_fn || zq->lsq_res_fn64;
    zql_printf(zq, funcRoutine ? "         was provided for gradient (first derivative) evaluations.\n"
                               : "         was provided for function evaluations.\n");
    zql_printf(zq, "         Skipping the derivative check.\n");
  }
  if (failed) {
    zql_printf(zq, "EXIT: Derivative check failed.\n");
    zq->return_code = ZQ_RC_DERIV_CHECK_FAILED;
    return ZQ_RC_DERIV_CHECK_FAILED;
  }
  // This is reached after a passed check and also after a skipped one, because both leave failed
  // at 0. With "always" the solve therefore ends here even when nothing was compared.
  if (zq->opt.derivcheck_terminate == optWord("derivcheck_terminate", "always")) {
    zql_printf(zq, "EXIT: Derivative check finished.\n");
    zq->return_code = ZQ_RC_DERIV_CHECK_TERMINATE;
    return ZQ_RC_DERIV_CHECK_TERMINATE;
  }
  return 0;
}

// Each size is at least 1, so a model without constraints or Jacobian entries still requests an
// array. The multiplier length is summed in 64 bits, which keeps a large n + m + 1 from
// overflowing int. It must run before the first zqStoreBest of the solve.
void allocBestStore(ZQ_context* zq) {
  const int64_t n = std::max(zq->app_n, 1);
  const int64_t m = std::max(zq->app_m, 1);
  zqAlloc(zq, &zq->best_x, n);
  zqAlloc(zq, &zq->best_lambda, int64_t(zq->app_n) + zq->app_m + 1);
  zqAlloc(zq, &zq->best_c, m);
  zqAlloc(zq, &zq->best_obj_grad, n);
  zqAlloc(zq, &zq->best_jac, std::max<int64_t>(zq->app_nnzJ, 1));
}

// Lower is better for both goals, since a maximised objective enters with a minus sign. The weight
// makes feasibility dominate: when minimising, an error of 1e-3 with objective 5 gives 1000 + 5 =
// 1005 and loses to a feasible point with objective 900.
double merit(const ZQ_context* zq, double feasError, double obj) {
  return zq->obj_goal == 1 ? 1e6 * feasError - obj : 1e6 * feasError + obj;
}

// A second generated start point against the first: it is kept when its
// merit of feasibility and objective is no worse (always for an LP or QP,
// for bar_initpt 1 and 2, or after a failed first evaluation). Returns 0;
// the caller tests the objective stop.
int secondStartPoint(ZQ_context* zq) {
  ZqDriverState& d = zq->drv;
  const bool lpqp = zq->pclass.is_lp || zq->pclass.is_qp;
  const bool initpt12 = zq->opt.bar_initpt == 1 || zq->opt.bar_initpt == 2;
  const int strategy = (lpqp || initpt12) ? 1 : 2;
  // The point to beat is the first start point, through the measures solveLocked stored in
  // x0_feas_error and x0_obj right after its evaluation. Those fields must be set before this
  // function is called.
  double best = merit(zq, d.x0_feas_error, d.x0_obj);
  // A second attempt is made only when some bounds were tightened and the problem is not an LP or
  // QP. The first attempt draws from the tightened box, the second from the original one.
  const int attempts = (!lpqp && d.num_tightened > 0) ? 2 : 1;
  for (int k = 0; k < attempts; ++k) {
    // The seed is reset on each attempt, so the two attempts differ through their boxes and not
    // through the state left by the previous draw. A negative ms_seed is used as 0.
    d.start_seed = std::max(0, zq->opt.ms_seed);
    const double* lo = k == 0 ? zq->app_xLoTight : zq->app_xLoBnds;
    const double* up = k == 0 ? zq->app_xUpTight : zq->app_xUpBnds;
    chooseInitialX(zq, &d.start_seed, 1, 1, strategy, lo, up, zq->app_x);
    d.second_eval_code = zqEvalFunctions(zq);
    if (d.second_eval_code == 0) d.eval_state = 1;
    const double e = zqFeasError(zq);
    const double mk = merit(zq, e, zq->obj_value);
    // The first three conditions accept the new point without comparing merits, even if its own
    // evaluation failed. Only the last one demands a successful evaluation and a merit no worse
    // than the best; a tie goes to the newer point.
    if (d.first_eval_code != 0 || lpqp || initpt12 || (mk <= best && d.second_eval_code == 0)) {
      d.feas_error = e;
      zqStoreBest(zq);
      best = mk;
    } else {
      // A rejected point has already overwritten app_x and the evaluated values, so the stored
      // best is copied back over all of them, including both error measures. Without this the
      // solve would continue from the rejected point.
      restoreBestSolution(zq, &d.feas_error, &d.opt_error, &zq->obj_value, zq->app_x, zq->lambda, zq->con_values,
                          zq->obj_grad, zq->jac);
      d.eval_state = 0;
    }
  }
  // The loop computed only the feasibility error of its candidates, so the surviving point is
  // stored and measured once more here before the caller tests the objective stop.
  zqStoreBest(zq);
  zqMeasurePoint(zq);
  return 0;
}

// One solve and its final report.
int runOneSolve(ZQ_context* zq, double* x, double* lambda, int status, double* obj, double* c, double* objGrad,
                double* jac, double* hess, double* hessVector) {
  const int r = zqlSolveInternals(zq, x, lambda, status, obj, c, objGrad, jac, hess, hessVector);
  zq->request_code = 5;
  // A negative result marks the context with sticky_error, and both solve entries then refuse
  // further solves. The caller receives zq->return_code, not r.
  if (r < 0) zq->sticky_error = 1;
  *obj = zq->obj_value;
  stopTimer(zq->profile, kZqWallSolve);
  stopTimerCPU(zq->profile, kZqCpuSolve);
  // The errors are recorded before the report is printed and also for a MIP, whose continuous
  // solves print no report here.
  recordDriverErrors(zq);
  if (!zq->mip.is_mip) {
    printFinal(zq, 1, zq->return_code, zq->app_n, zq->app_m, zq->app_x, zq->obj_value, zq->drv.feas_error,
               zq->drv.feas_divisor, zq->drv.opt_error, zq->drv.opt_divisor, zq->con_values, zq->lambda,
               zq->drv.alg_init_done);
  }
  closeCSVfile(zq);
  return zq->return_code;
}

// Options and problem type are left out on a repeated solve or at outlev 0, while the head is
// printed regardless. The single-solve path does not call this function.
void printMetaIntro(ZQ_context* zq) {
  if (!zq->repeat_solve && zq->opt.outlev > 0) {
    printOptions(zq);
    printContinuousProbType(zq);
  }
  printHead(zq);
}

// The meta-solver branches call this after zqCopyResult, so that the errors and the report
// describe the result chosen by the meta-solver and not its last local solve.
void finalMetaReport(ZQ_context* zq) {
  recordDriverErrors(zq);
  if (!zq->mip.is_mip) {
    printFinal(zq, 0, zq->return_code, zq->app_n, zq->app_m, zq->app_x, zq->obj_value, zq->drv.feas_error,
               zq->drv.feas_divisor, zq->drv.opt_error, zq->drv.opt_divisor, zq->con_values, zq->lambda, 1);
  }
  closeCSVfile(zq);
}

void storeChecksum(ZQ_context* zq) {
  if (zq->opt.debug == optWord("debug", "execution")) zq->debug_checksum = computeDebugCheckSum(zq);
}

// Body shared by ZQL_solve and zqSolveHoldingLock; the context lock must already be held. Control
// runs from checks and bound tightening through the start point, derivative check and first
// evaluation to the presolve, and then to exactly one of tuner, multi-algorithm, single solve or
// multistart. Steps that stop early go through endEarly, except the stop after the presolve, which
// writes its own report.
int solveLocked(ZQ_context* zq, double* x, double* lambda, int status, double* obj, double* c, double* objGrad,
                double* jac, double* hess, double* hessVector) {
  ZqDriverState& d = zq->drv;
  // This has to test solving before it is set to 1 below. With solving at 0 the barrier record is
  // released as well, while warm_start 1 makes the release keep the CSV and log files open.
  if (zq->warm_start == 1 && zq->solving == 0) zql_free_tempwork_locked(zq);
  startOlderSolveTimers(zq);
  zq->solving = 1;
  d.alg_init_done = 0;
  // Nothing is measured yet: an end before the first evaluation reports
  // both errors as unknown.
  d.feas_error = DBL_MAX;
  d.feas_divisor = 1.0;
  d.opt_error = DBL_MAX;
  d.opt_divisor = 1.0;
  d.fstop_reached = 0;
  d.converged = 0;
  zq->return_code = 0;
  // The solve works on app_x, not on the caller's array. Without a start point the contents of x
  // are ignored and app_x is generated further down.
  if (!zq->no_initpt) zqCopyDoubles(zq->app_x, x, zq->app_n);

  if (zq->lsq) {
    int flag = 0;
    const int r = LSQinitialize(zq, &flag);
    if (r == 1) zqFail(zq, ZQ_RC_OUT_OF_MEMORY);
    if (r != 0) {
      zq->return_code = ZQ_RC_INTERNAL_ERROR;
      return endEarly(zq, ZQ_RC_INTERNAL_ERROR);
    }
  }
  if (zq->opt.outlev >= 1 && !zq->mip.is_mip && !isMipSub(zq)) printBanner(zq);
  zeroCounters(zq);

  if (!checkVarConBounds(zq, zq->app_xLoBnds, zq->app_xUpBnds, zq->con_lo_bnds, zq->con_up_bnds)) {
    // For a MIP subproblem unusable bounds are an ordinary infeasible result, so the context stays
    // usable. Elsewhere they are an error in the model, and sticky_error blocks later solves.
    if (isMipSub(zq)) {
      zq->return_code = ZQ_RC_INFEASIBLE;
    } else {
      zq->sticky_error = 1;
    }
    return endEarly(zq, zq->return_code);
  }
  if (const int r = zqOlderMissingRoutine(zq)) {
    zq->return_code = r;
    zq->sticky_error = 1;
    return endEarly(zq, r);
  }
  zeroToleranceWarnings(zq);
  zq->routines.honor_bounds(zq);
  zq->fd_errest = 0;
  // The noise level starts at the double machine epsilon and the curvature at 1 on each solve, so
  // estimates from an earlier solve do not carry over.
  zq->fd_noise = 2.220446049250313e-16;
  zq->fd_curv = 1.0;

  // A MIP node re-solve keeps the tightened bounds of its model, as long as
  // they were made for its variables.
  const bool keepTight = zq->warm_start == 2 && zq->app_xLoTight && zq->app_xUpTight && d.tight_n == zq->app_n;
  if (!keepTight) add_var_apptightbounds(zq);
  if (zq->model && zq->model->n_conic > 0) set_var_apptightbounds_conicRHS(zq);

  initThreading(zq, &d.thread_setup);
  // The automatic value -1 becomes 1 in the effective options only, so the host's own setting
  // stays as it was. The initialisation gets the address of the effective value and may change it.
  zq->eff.blasoption = zq->opt.blasoption == -1 ? 1 : zq->opt.blasoption;
  initBlasLapack(zq, &zq->eff.blasoption, zq->opt.blasoptionlib, &zq->blas_initialized, &zq->blas_table);

  if (zq->no_initpt && !zq->mip.is_mip) {
    if (zq->opt.outlev >= 2) {
      zql_printf(zq, "No start point provided -- Zoquel computing one.\n");
      zql_printf(zq, "\n");
    }
    // The generated point is drawn inside the tightened box, which is why the tightening comes
    // first. This draw advances rand_state, whereas secondStartPoint uses its own seed taken from
    // ms_seed.
    const int strategy = (zq->opt.bar_initpt == 1 || zq->opt.bar_initpt == 2) ? 1 : 3;
    chooseInitialX(zq, &zq->rand_state, 1, 1, strategy, zq->app_xLoTight, zq->app_xUpTight, zq->app_x);
  }
  // Both given and generated points are clipped, and this comes before the derivative check and
  // the first evaluation so that neither sees such a variable outside its bounds. With bounds [0,
  // 1] a start value of 1.7 becomes 1. A null var_honorbnds skips the loop.
  for (int j = 0; zq->var_honorbnds && j < zq->app_n; ++j) {
    if (zq->var_honorbnds[j] == 1) {
      zq->app_x[j] = std::max(zq->app_xLoBnds[j], std::min(zq->app_x[j], zq->app_xUpBnds[j]));
    }
  }

  if (zq->opt.derivcheck != 0) {
    if (const int r = derivativeCheck(zq)) return endEarly(zq, r);
  }

  d.eval_state = 0;
  d.first_eval_code = zqEvalFunctions(zq);
  if (d.first_eval_code == 0) d.eval_state = 1;
  // Kept as the objective of the first start point, because a generated second point overwrites
  // obj_value and secondStartPoint compares the two.
  d.x0_obj = zq->obj_value;
  zqMeasurePoint(zq);
  // The feasibility scale of this solve (per-item feasibility tolerances).
  zq->tail.feas_error_scale = d.feas_divisor;
  *obj = zq->obj_value;
  // A start point that already meets fstopval, or an evaluation limit already used up, ends the
  // solve before any presolve work.
  if (checkObjFuncTermination(zq, 0)) return endEarly(zq, zq->return_code);

  d.x0_feas_error = d.feas_error;
  resolvePresolveSettings(zq);
  // Derivatives at the start point are needed for a presolve of level 2 or more, and for a model
  // with both complementarity and linear constraints even when presolve is off. The level must be
  // resolved first, since an automatic -1 would fail the comparison.
  const bool presolveEval = !zq->mip.is_mip && ((presolveOn(zq) && d.presolve_level >= 2) ||
                                         (zq->num_compcons > 0 && zq->num_linear_cons > 0));
  if (presolveEval) {
    zq->entry_stage = 2;
    int request = 0;
    const int r = callbackEvalFCGAatX0(zq, &request, 0);
    if (r == 0) {
      // Only values already known become values and derivatives.
      if (d.eval_state == 1) d.eval_state = 3;
    } else if (zq->return_code == ZQ_RC_FEVAL_LIMIT_FEAS || zq->return_code == ZQ_RC_FEVAL_LIMIT_INFEAS) {
      return endEarly(zq, zq->return_code);
    } else {
      zql_printf(zq, "WARNING: Evaluation error in Zoquel presolver.\n");
      zql_printf(zq, "         No presolve will be applied.\n");
      // The host's slot: presolve stays off after this solve.
      zq->opt.presolve = optWord("presolve", "no");
      zq->eff.honorbnds = optWord("honorbnds", "always");
      d.presolve_eval_failed = 1;
    }
    zq->entry_stage = 4;
  }

  allocBestStore(zq);
  zqStoreBest(zq);

  startTimer(zq->profile, kZqWallPresolve);
  const int pre = presolveAnalyze(zq);
  stopTimer(zq->profile, kZqWallPresolve);
  // Variables of types 1 and 2 are clipped again, this time to the tightened box; the earlier clip
  // used the original bounds.
  for (int j = 0; zq->var_types && zq->var_honorbnds && j < zq->app_n; ++j) {
    if ((zq->var_types[j] == 1 || zq->var_types[j] == 2) && zq->var_honorbnds[j] == 1) {
      zq->app_x[j] = std::max(zq->app_xLoTight[j], std::min(zq->app_x[j], zq->app_xUpTight[j]));
    }
  }
  if (zq->opt.presolve_dbg > 0) {
    zql_printf(zq, "Presolve time: %f seconds\n", double(zq->profile ? zq->profile->wall_total[kZqWallPresolve] : 0.0f));
  }

  // Only a presolve result of 1 goes on to an algorithm. A negative result becomes the return
  // code; any other result, or a stop requested by algorithm -1, returns 0.
  if (pre != 1 || zq->opt.algorithm == -1) {  // -1: stop after the presolve
    zq->request_code = 5;
    d.feas_error = zqFeasError(zq);
    zq->solving = 0;
    zq->return_code = pre < 0 ? pre : 0;
    // The regular opening of the CSV file comes later and is not reached on this path, so the file
    // is opened and closed here for the report.
    const bool opened = zq->opt.out_csvinfo != 0;
    if (opened) {
      openCSVfile(zq);
      printCSVheader(zq);
    }
    countHeadClasses(zq);
    const double feasScale = std::max(1.0, d.feas_divisor);
    // No algorithm has run, so the optimality error is reported as unknown through DBL_MAX, and
    // the feasibility scale is kept at 1 or more.
    recordFinalErrors(zq, d.feas_error, feasScale, DBL_MAX, 1.0);
    if (!zq->mip.is_mip) {
      // The test names the same modes as the dispatch below, so the report gets the same first
      // argument as after a full run: 0 for the meta-solvers, 1 for a single solve.
      const bool meta = zq->opt.tuner == optWord("tuner", "on") || zq->opt.algorithm == optWord("algorithm", "multi") ||
                        (zq->opt.ms_enable == optWord("ms_enable", "yes") && !zq->role[kZqRoleMultistart]);
      printFinal(zq, meta ? 0 : 1, zq->return_code, zq->app_n, zq->app_m, zq->app_x, zq->obj_value, d.feas_error,
                 feasScale, DBL_MAX, 1.0, zq->con_values, zq->lambda, 1);
    }
    if (opened) closeCSVfile(zq);
    return zq->return_code;
  }

  zq->entry_stage = 5;
  if (zq->no_initpt && !zq->mip.is_mip) {
    secondStartPoint(zq);
    // The caller's x receives the surviving start point before the stop test, so an early end
    // returns the point that belongs to the reported objective.
    zqCopyDoubles(x, zq->app_x, zq->app_n);
    *obj = zq->obj_value;
    if (checkObjFuncTermination(zq, 0)) return endEarly(zq, zq->return_code);
  }

  zq->entry_stage = 7;
  zq->request_code = 0;
  if (zq->opt.out_csvinfo != 0) {
    openCSVfile(zq);
    printCSVheader(zq);
  }

  int rc;
  // The order sets the priority: the tuner wins over multi-algorithm mode, which wins over
  // multistart. A context in the multistart role takes the single-solve branch, which keeps a
  // local solve from starting another multistart.
  if (zq->opt.tuner == optWord("tuner", "on")) {
    printMetaIntro(zq);
    rc = tunerSolve(zq, x, lambda, status, obj, c, objGrad, jac, hess, hessVector);
    zq->return_code = rc;
    // The result is copied from the context to the caller's arrays after the return code is
    // stored. The tuner branch then records the errors but prints no final report.
    zqCopyResult(zq, x, lambda, obj);
    recordDriverErrors(zq);
    closeCSVfile(zq);
  } else if (zq->opt.algorithm == optWord("algorithm", "multi")) {
    zq->eff.algorithm = optWord("algorithm", "multi");
    printMetaIntro(zq);
    if (zq->opt.ms_enable == optWord("ms_enable", "yes")) {
      zql_printf(zq, "WARNING: Option mutistart not valid when algorithm=%d (multi algorithms).\n", zq->eff.algorithm);
      zql_printf(zq, "         Turning off multistart.\n");
      // The host's slot: multistart stays off after this solve.
      zq->opt.ms_enable = 0;
    }
    rc = multiAlgSolve(zq, x, lambda, status, obj, c, objGrad, jac, hess, hessVector);
    zq->return_code = rc;
    zqCopyResult(zq, x, lambda, obj);
    finalMetaReport(zq);
  } else if (zq->opt.ms_enable != optWord("ms_enable", "yes") || zq->role[kZqRoleMultistart]) {
    rc = runOneSolve(zq, x, lambda, status, obj, c, objGrad, jac, hess, hessVector);
  } else {
    if (!zq->repeat_solve && zq->opt.outlev > 0) chkMSspecdependencies(zq);
    printMetaIntro(zq);
    rc = parallelMultiStart(zq, x, lambda, status, obj, c, objGrad, jac, hess, hessVector);
    zq->return_code = rc;
    zqCopyResult(zq, x, lambda, obj);
    finalMetaReport(zq);
  }
  zq->solving = 0;
  storeChecksum(zq);
  return zq->return_code;
}

}  // namespace

// Settings are read from the host's options and written to the driver state, so an automatic -1
// stays in the options and is resolved afresh for the next solve. The level comes first because
// the tightening choice depends on it.
void resolvePresolveSettings(ZQ_context* zq) {
  ZqDriverState& d = zq->drv;
  const ZqOptions& o = zq->opt;
  d.presolve_level = o.presolve_level;
  d.presolveop_tighten = o.presolveop_tighten;
  d.presolveop_substitution = o.presolveop_substitution;
  d.presolve_initpt = o.presolve_initpt;
  if (d.presolve_level == -1) d.presolve_level = presolveOn(zq) ? 2 : 0;
  if (d.presolve_initpt == -1) d.presolve_initpt = 2;
  const bool active = o.algorithm == optWord("algorithm", "active") || o.algorithm == optWord("algorithm", "sqp");
  if (d.presolveop_tighten == -1) {
    // Automatic tightening is left off for a subproblem of a MIP whose lift-and-project option is
    // nonzero. An explicit presolveop_tighten is not affected by this test.
    const bool liftProjectNode = o.mip_liftproject != 0 && zq->root && zq->root->mip.is_mip && isMipSub(zq);
    d.presolveop_tighten = (!active && o.presolve == 1 && d.presolve_level >= 2 && !liftProjectNode) ? 1 : 0;
  }
  // One constraint of type 0 or 3 is enough to turn automatic substitution off. Without such a
  // constraint, or without a type array, the value becomes 2.
  if (d.presolveop_substitution == -1) {
    bool general = false;
    for (int i = 0; zq->con_types && i < zq->app_m; ++i) {
      if (zq->con_types[i] == 0 || zq->con_types[i] == 3) general = true;
    }
    d.presolveop_substitution = general ? 0 : 2;
  }
  // This overrides an explicit setting too: the "active" and "sqp" algorithms run without
  // substitution.
  if (active) d.presolveop_substitution = 0;
  // With presolve "no" an explicit level or tightening choice is also overruled, for example level
  // 3 becomes 0. The substitution value is left as resolved above.
  if (!presolveOn(zq)) {
    d.presolve_level = 0;
    d.presolveop_tighten = 0;
  }
}

int checkVarConBounds(ZQ_context* zq, const double* xLo, const double* xUp, const double* cLo, const double* cUp) {
  // Complementarity bounds are examined first, and a failure there is stored as a variable-bound
  // error without a message from this function.
  if (zq->num_compcons > 0 && !mpecCheckBounds(zq, const_cast<double*>(xLo))) {
    zq->return_code = ZQ_RC_BAD_VAR_BOUND;
    return 0;
  }
  const double big = zq->opt.bndrange;
  // The lambda stores the code and returns 0, so a caller can report and leave in one statement.
  // The item is shown by name when it has one, otherwise by symbol and zero-based index, as in
  // x[3].
  auto fail = [zq](int code, const char* what, const char* kind, char** names, int idx, const char* sym, double v,
                   const char* rel) {
    zql_printf(zq, "ERROR: Infeasible problem specification.\n");
    if (names && names[idx]) {
      zql_printf(zq, "       %s bound on %s %s=%e, which is %s.\n", what, kind, names[idx], v, rel);
    } else {
      zql_printf(zq, "       %s bound on %s %s[%d]=%e, which is %s.\n", what, kind, sym, idx, v, rel);
    }
    zq->return_code = code;
    return 0;
  };
  for (int j = 0; j < zq->app_n; ++j) {
    // Bounds at or beyond bndrange count as infinite, so a lower bound of plus infinity or an
    // upper bound of minus infinity leaves no finite value. With bndrange 1e20 a lower bound of
    // 1e20 is rejected, while an upper bound of 1e20 just means unbounded. The loops do not
    // compare lower with upper bounds.
    if (xLo[j] >= big) return fail(ZQ_RC_BAD_VAR_BOUND, "Lower", "variable", zq->var_names, j, "x", xLo[j], ">= bndrange");
    if (xUp[j] <= -big) {
      return fail(ZQ_RC_BAD_VAR_BOUND, "Upper", "variable", zq->var_names, j, "x", xUp[j], "<= -bndrange");
    }
  }
  for (int i = 0; i < zq->app_m; ++i) {
    if (cLo[i] >= big) {
      return fail(ZQ_RC_BAD_CON_BOUND, "Lower", "constraint", zq->con_names, i, "c", cLo[i], ">= bndrange");
    }
    if (cUp[i] <= -big) {
      return fail(ZQ_RC_BAD_CON_BOUND, "Upper", "constraint", zq->con_names, i, "c", cUp[i], "<= -bndrange");
    }
  }
  return 1;
}

int checkObjFuncTermination(ZQ_context* zq, int /*flag*/) {
  const double fstop = zq->opt.fstopval;
  // A target whose magnitude is objrange or more switches this stop off. Otherwise the point must
  // be feasible and on the right side: with fstopval 10, an objective of 9.5 ends a minimisation
  // but not a maximisation. This test runs before the evaluation limit, so a point meeting both is
  // reported as a solution.
  if (zq->feasible && std::fabs(fstop) < zq->opt.objrange &&
      ((zq->obj_goal == 0 && zq->obj_value <= fstop) || (zq->obj_goal == 1 && zq->obj_value >= fstop))) {
    zq->drv.converged = 1;
    zq->drv.fstop_reached = 1;
    zq->request_code = 5;
    zq->return_code = 0;
    zql_printf(zq, "EXIT: Satisfactory solution found.\n");
    zql_printf(zq, zq->obj_goal == 1 ? "      The solution estimate is feasible with objective >= %e\n"
                                     : "      The solution estimate is feasible with objective <= %e\n",
               fstop);
    return 1;
  }
  // A stop or failure of the host at this point keeps its own code.
  const bool hostStop = zq->return_code == ZQ_RC_USER_TERMINATION || zq->return_code == ZQ_RC_CALLBACK_ERR;
  // A maxfevals of 0 or less means no limit. The two return codes tell the caller whether the
  // point held at the stop is feasible.
  if (!hostStop && zq->opt.maxfevals > 0 && zq->num_fc_evals >= zq->opt.maxfevals) {
    if (zq->feasible) {
      zq->return_code = ZQ_RC_FEVAL_LIMIT_FEAS;
      zql_printf(zq, "EXIT: Function evaluation limit reached. Current point is feasible.\n");
    } else {
      zq->return_code = ZQ_RC_FEVAL_LIMIT_INFEAS;
      zql_printf(zq, "EXIT: Function evaluation limit reached. Current point is infeasible.\n");
    }
    zq->request_code = 5;
    return 1;
  }
  return 0;
}

int ZQL_solve(ZQ_context_ptr zq, double* x, double* lambda, int evalStatus, double* obj, double* c,
              double* objGrad, double* jac, double* hess, double* hessVector, void* /*userParams*/) {
  // The handle is checked before any field is used; a bad one gives only the return value, since
  // there is no valid context to store a code in.
  if (zql_magic_check(zq, 0, kFn)) return ZQ_RC_BAD_CONTEXT;
  if (zq->sticky_error || !zq->problem_defined || zq->request_code != 0) {
    zq->return_code = ZQ_RC_ILLEGAL_CALL;
    return ZQ_RC_ILLEGAL_CALL;
  }
  // The arrays the solve writes must exist before anything reads them.
  for (const auto& [ptr, name] : {std::pair<const void*, const char*>{x, "x"}, {lambda, "lambda"}, {obj, "obj"}}) {
    if (!ptr) return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: ZQL_solve given a null pointer for '%s'.\n", name);
  }
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    // The recovery point's way out: the objective reaches the caller and the
    // solving flag is cleared.
    ZqOnUnwind onUnwind{[&] {
      *obj = zq->obj_value;
      zq->solving = 0;
      recordDriverErrors(zq);
    }};
    return solveLocked(zq, x, lambda, evalStatus, obj, c, objGrad, jac, hess, hessVector);
  });
}

int zqSolveHoldingLock(ZQ_context* zq, double* x, double* lambda, double* obj) {
  // These are the state checks of ZQL_solve without its handle and null-pointer checks, so the
  // caller must pass a valid context and arrays.
  if (zq->sticky_error || !zq->problem_defined || zq->request_code != 0) {
    zq->return_code = ZQ_RC_ILLEGAL_CALL;
    return ZQ_RC_ILLEGAL_CALL;
  }
  // The evaluation status is 0 and the optional arrays are null. No guard or unwind handler is set
  // up here, so an exception passes on to the caller.
  return solveLocked(zq, x, lambda, 0, obj, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void zqStartSolveTimers(ZQ_context* zq) {
  ZqProfile* p = zq->profile;
  if (!p) return;
  // The totals are cleared before any timer starts, so calling this in the middle of a solve would
  // lose the time counted so far.
  std::fill(std::begin(p->cpu_total), std::end(p->cpu_total), 0.0f);
  std::fill(std::begin(p->wall_total), std::end(p->wall_total), 0.0f);
  startTimerCPU(p, kZqCpuSolve);
  startTimer(p, kZqWallSolve);
  // The timers below run alongside the overall solve timers and do not replace them, so their
  // times overlap and must not be added up.
  if (zq->mip.is_mip) {
    startTimerCPU(p, kZqCpuMip);
    startTimer(p, kZqWallMip);
  }
  if (zq->opt.tuner == optWord("tuner", "on")) {
    startTimerCPU(p, kZqCpuTuner);
    startTimer(p, kZqWallTuner);
  }
  if (zq->opt.algorithm == optWord("algorithm", "multi")) {
    startTimerCPU(p, kZqCpuMultiAlgorithm);
    startTimer(p, kZqWallMultiAlgorithm);
  }
  if (zq->opt.ms_enable == optWord("ms_enable", "yes") && !zq->role[kZqRoleMultistart]) {
    startTimerCPU(p, kZqCpuMultistart);
    startTimer(p, kZqWallMultistart);
  }
}
