// One solve of a continuous model and its pass loop.
#include "solve/solve_internals.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "active/slqp.h"
#include "core/context.h"
#include "core/entry_checks.h"
#include "core/output.h"
#include "eval/dispatch.h"
#include "eval/findiff.h"
#include "cuts/postprocess.h"
#include "interior/barrier.h"
#include "model/model.h"
#include "options/option_rows.h"
#include "presolve/presolve_maps.h"
#include "runtime/solve_log.h"
#include "solve/auto_options.h"
#include "solve/driver_common.h"
#include "solve/release.h"
#include "solve/start_point.h"
#include "zoquel.h"

namespace {

// Runs one continuous solve from its start point to the copied result. zqlSolveInternals prepares
// the context, evaluates the start point, with perturbed retries when that fails, and ends early
// if the point is undefined, already good enough or uses up the evaluation budget. Otherwise
// zqlSolveProblem runs slqpMain or barrierMain between presolveTransform and presolveUntransform,
// and loops for a restart or a crossover. The steps share the ZQ_context: request_code is 4 when a
// pass begins and 5 once the solve has finished, and return_code tells how it finished.
constexpr int kDirect = optWord("algorithm", "direct");
constexpr int kCg = optWord("algorithm", "cg");
constexpr int kActive = optWord("algorithm", "active");
constexpr int kSqp = optWord("algorithm", "sqp");
constexpr int kMaxPerturbations = 10;

// Decides between slqpMain and barrierMain. It is asked again on each pass because crossover
// changes eff.algorithm to kActive in the middle of a solve.
bool activeAlg(int alg) { return alg == kActive || alg == kSqp; }

// Evaluation at the start point by what is known there: values and first
// derivatives, first derivatives only, or nothing.
int evaluateStart(ZQ_context* zq) {
  int request = 0;
  // The state must be 0 whenever app_x moved after its last evaluation, otherwise old values would
  // be paired with the new point.
  switch (zq->drv.eval_state) {
    case 0: return callbackEvalFCGAatX0(zq, &request, 1);
    case 1: return callbackEvalFCGAatX0(zq, &request, 0);
    default: return 0;
  }
}

void reportUndefinedStart(ZQ_context* zq) {
  zql_printf(zq, "ERROR: Could not evaluate objective or constraints at the initial point.\n");
  if (!std::isfinite(zq->obj_value)) {
    zql_printf(zq, "       Objective function undefined at the initial point.\n");
    // An undefined objective becomes the worst value for the goal, -DBL_MAX when maximizing
    // (obj_goal 1) and DBL_MAX when minimizing, so it cannot pass for a good one.
    zq->obj_value = zq->obj_goal == 1 ? -DBL_MAX : DBL_MAX;
  }
  const double* c = zqConValues(zq);
  // For least squares the array holds lsq_r residuals instead of app_m constraints. They have no
  // entries in con_names, so they are reported by index.
  const int m = zq->lsq ? zq->lsq_r : zq->app_m;
  for (int i = 0; c && i < m; ++i) {
    if (std::isfinite(c[i])) continue;
    if (!zq->lsq && zq->con_names && zq->con_names[i]) {
      zql_printf(zq, "       Constraint %s is undefined at the initial point.\n", zq->con_names[i]);
    } else {
      zql_printf(zq, "       Constraint c[%d] is undefined at the initial point.\n", i);
    }
    zq->drv.feas_error = DBL_MAX;
  }
  zql_printf(zq, "       Please try a different initial point.\n");
}

void printAlgorithmSentence(ZQ_context* zq) {
  if (zq->repeat_solve || zq->opt.outlev <= 0) return;
  const char* s;
  switch (zq->eff.algorithm) {
    case 1: s = "Interior-Point/Barrier Direct algorithm.\n"; break;
    case 2: s = "Interior-Point/Barrier Conjugate Gradient algorithm.\n"; break;
    case 3: s = "Active-Set Conjugate Gradient algorithm.\n"; break;
    case 4: s = "Sequential Quadratic Programming (SQP) algorithm.\n"; break;
    case 5: s = "Multi-Algorithm approach.\n"; break;
    default: s = "AUTO algorithm option.\n"; break;
  }
  zql_printf(zq, "\nZoquel using the %s", s);
}

}  // namespace

// x and *obj already hold the start point at the early returns, while lambda is written only by
// the final zqCopyResult.
int zqlSolveInternals(ZQ_context* zq, double* x, double* lambda, int /*status*/, double* obj, double* /*c*/,
                      double* /*objGrad*/, double* /*jac*/, double* /*hess*/, double* /*hessVector*/) {
  ZqDriverState& d = zq->drv;
  if (zq->warm_start == 0) {
    // A first solve starts from a clean per-solve state; the entry's
    // measures of the start point stay.
    const int feasible = zq->feasible;
    const double feasError = d.feas_error;
    zq->routines.zero_all_but_params(zq);
    zq->feasible = feasible;
    d.feas_error = feasError;
  }
  zqlInitialize(zq);

  zq->request_code = 4;
  const double mpecTol = activeAlg(zq->eff.algorithm) ? 0.0 : 1e-12;
  const int resetVars = presolveResetMPECSingletonVar(zq, zq->presolve, 1, 1, zq->con_lo_bnds, zq->con_up_bnds,
                                                      mpecTol, zq->obj_grad, zq->con_values, &zq->obj_value,
                                                      zq->app_x);
  // A variable moved by the reset makes values from an earlier evaluation stale, so evaluateStart
  // has to compute everything again.
  if (resetVars > 0) d.eval_state = 0;
  const bool someNotExact = zq->model && !zq->model->exact_grad;
  // The noise estimate serves difference approximations, so it is skipped when gradopt is exact
  // and the model does not mark its gradients as inexact.
  if (zq->opt.findiff_estnoise > 0 && (zq->opt.gradopt != optWord("gradopt", "exact") || someNotExact)) {
    int evals = 0;
    estimateNoiseLevel(zq, zq->app_x, &evals);
  }

  int result = evaluateStart(zq);
  // A result of -2 means the function values themselves failed. An evaluation error with another
  // result concerns the first derivatives.
  const bool valuesFailed = result == -2;
  if (valuesFailed || zq->return_code == ZQ_RC_EVAL_ERR) {
    zql_printf(zq, valuesFailed ? "WARNING: Could not evaluate objective or constraints at the initial point.\n"
                                : "WARNING: Could not evaluate first derivatives at the initial point.\n");
    zql_printf(zq, "         Trying perturbed initial points.\n");
    // Perturbed points respect the tightened bounds when they exist, else the original ones.
    const double* lo = zq->app_xLoTight ? zq->app_xLoTight : zq->app_xLoBnds;
    const double* up = zq->app_xUpTight ? zq->app_xUpTight : zq->app_xUpBnds;
    for (int k = 0; k < kMaxPerturbations && result != 0; ++k) {
      // With fresh 0 each try perturbs the point left by the try before, so the moves add up over
      // at most ten tries. keepWide 1 turns narrow mode off for the active-set algorithms too.
      chooseInitialX(zq, &zq->rand_state, 0, 1, 3, lo, up, zq->app_x);
      int request = 0;
      result = callbackEvalFCGAatX0(zq, &request, 1);
    }
  }
  // State 3 falls into the default case of evaluateStart and so means there is nothing left to
  // evaluate. A repair below moves the point and takes the state back to 0.
  d.eval_state = 3;
  const double repairTol = activeAlg(zq->eff.algorithm) ? 0.0 : 0.1;
  const int repaired = presolveRepairAppXC(zq, zq->presolve, 0, 0, 0, repairTol);
  if (repaired > 0) d.eval_state = 0;

  // Only missing function values end the solve here. Other negative results go on, so that the
  // point is still measured and copied before the result < 0 test.
  if (result == -2) {
    reportUndefinedStart(zq);
    zq->request_code = 5;
    zq->return_code = ZQ_RC_EVAL_ERR;
    zqCopyDoubles(x, zq->app_x, zq->app_n);
    *obj = zq->obj_value;
    return 0;
  }
  if (!zq->repeat_solve) {
    if (resetVars == 1) zql_printf(zq, "Zoquel reinitializing 1 variable from a complementarity constraint.\n\n");
    if (resetVars >= 2) {
      zql_printf(zq, "Zoquel reinitializing %d variables from complementarity constraints.\n", resetVars);
    }
    if (repaired == 1) {
      zql_printf(zq, "Zoquel reinitializing 1 variable eliminated from the presolve after evaluation.\n");
    }
    if (repaired >= 2) {
      zql_printf(zq, "Zoquel reinitializing %d variables eliminated from the presolve after evaluation.\n",
                 repaired);
    }
  }
  zqMeasurePoint(zq);
  zqCopyDoubles(x, zq->app_x, zq->app_n);
  *obj = zq->obj_value;

  const double fstop = zq->opt.fstopval;
  // fstopval counts only at a feasible point and only if its size is below objrange, so a huge
  // value switches the test off. Minimizing with fstopval -10 and an objective of -12 stops here
  // with code 0.
  if (zq->feasible && std::fabs(fstop) < zq->opt.objrange &&
      ((zq->obj_goal == 0 && zq->obj_value <= fstop) || (zq->obj_goal == 1 && zq->obj_value >= fstop))) {
    d.converged = 1;
    d.fstop_reached = 1;
    zq->request_code = 5;
    zq->return_code = 0;
    return 0;
  }
  // A stop of the host at the start point keeps its own code, also when it
  // was the last evaluation allowed.
  const bool hostStop = zq->return_code == ZQ_RC_USER_TERMINATION || zq->return_code == ZQ_RC_CALLBACK_ERR;
  if (!hostStop && zq->opt.maxfevals > 0 && zq->num_fc_evals >= zq->opt.maxfevals) {
    zq->return_code = zq->feasible ? ZQ_RC_FEVAL_LIMIT_FEAS : ZQ_RC_FEVAL_LIMIT_INFEAS;
    zq->request_code = 5;
    return 0;
  }
  if (result < 0) {
    zq->request_code = 5;
    // An evaluation error or a stop of the host ends this solve normally.
    return (zq->return_code == ZQ_RC_EVAL_ERR || zq->return_code == ZQ_RC_USER_TERMINATION) ? 0 : -1;
  }

  printHead(zq);
  printAlgorithmSentence(zq);
  // After a 0 the point was never mapped back from the presolved problem, so nothing is copied and
  // the context is given up.
  if (zqlSolveProblem(zq) == 0) return -1;

  const bool checksum = zq->opt.debug == optWord("debug", "execution");
  // Taken directly before the copy, so a changed sum points to writes beyond the end of the host's
  // x or lambda.
  const int before = checksum ? computeDebugCheckSum(zq) : 0;
  zqCopyResult(zq, x, lambda, obj);
  if (checksum && computeDebugCheckSum(zq) != before) {
    zql_printf(zq, "---   WARNING: ZQL_context corrupted by application!\n");
    zql_printf(zq, "---            Check the allocated length of x, lambda, and hessVector.\n");
  }
  if (zq->opt.debug == optWord("debug", "problem") && zq->eff.honorbnds == 1 && zq->var_honorbnds) {
    for (int j = 0; j < zq->app_n; ++j) {
      if (zq->var_honorbnds[j] != 1) continue;
      // The comparison is exact, without a tolerance. A NaN fails both tests and is reported as
      // well.
      if (x[j] >= zq->app_xLoBnds[j] && x[j] <= zq->app_xUpBnds[j]) continue;
      if (zq->var_names && zq->var_names[j]) {
        zql_printf(zq, "--- WARNING: new %s=%19.11e violates bound constraint\n", zq->var_names[j], x[j]);
      } else {
        zql_printf(zq, "--- WARNING: new x[%d]=%19.11e violates bound constraint\n", j, x[j]);
      }
    }
  }
  return 0;
}

// A barrier solve with crossover takes two passes: the first ends at the bottom of the loop with
// the algorithm set to kActive, the second leaves at the activeAlg test after its untransform.
int zqlSolveProblem(ZQ_context* zq) {
  ZqDriverState& d = zq->drv;
  const bool debugTrace = zq->opt.debug == optWord("debug", "execution");
  for (;;) {
    presolveTransform(zq, zq->presolve);
    if (activeAlg(zq->eff.algorithm)) {
      if (debugTrace) zql_printf(zq, "--- Debug: start active-set/SQP alg (status=%d)\n", zq->request_code);
      slqpMain(zq);
    } else {
      if (debugTrace) zql_printf(zq, "--- Debug: start barrier alg (status=%d)\n", zq->request_code);
      barrierMain(zq);
    }
    if (zq->request_code == 5 &&
        (zq->return_code == ZQ_RC_OUT_OF_MEMORY || zq->return_code == ZQ_RC_OPEN_FILE_ERR)) {
      return 0;
    }
    presolveUntransform(zq, zq->presolve);
    // A restart repeats the pass from the untransformed point with fresh barrier work memory and
    // with iteration counts from zero.
    if (d.restart) {
      zql_free_tempwork_barrier(zq);
      zq->request_code = 4;
      d.bar_outer_iters = 0;
      d.bar_inner_iters = 0;
      continue;
    }
    const int alg = zq->eff.algorithm;
    const bool barrier = alg == kDirect || alg == kCg;
    if (zq->role[kZqRoleMipSub]) {
      // A node that ended in the -200 range but is nearly feasible gets crossover iterations,
      // which also lets this very solve pass the bar_maxcrossit test below. A setting of 0 becomes
      // 5, while 8 stays 8.
      if (barrier && zq->request_code == 5 && zq->return_code >= -299 && zq->return_code <= -200 &&
          d.feas_error <= 0.01) {
        // The node sub-context's own slot, raised for good.
        zq->opt.bar_maxcrossit = std::max(zq->opt.bar_maxcrossit, 5);
      }
      // Cuts are made only from a successful direct barrier solve, and before the crossover branch
      // frees the barrier's work memory.
      if (alg == kDirect && zq->return_code == 0 && zq->request_code == 5) {
        ZqMipState& mip = zq->mip;
        if (mip.ggmi_request && !zq->pclass.is_lp) mip.ggmi_result = barrierPostprocess_GGMI(zq);
        if (mip.liftproject_request) mip.liftproject_result = postprocess_LiftProjectF(zq);
      }
    }
    if (activeAlg(alg) || zq->opt.bar_maxcrossit < 1) break;
    if (zq->request_code != 5) return 1;
    // A stop of the host or a failed routine never leads to a crossover.
    const bool stopped = zq->return_code == ZQ_RC_USER_TERMINATION || zq->return_code == ZQ_RC_CALLBACK_ERR;
    // Outside a MIP node only a successful barrier solve crosses over. A node also does so after
    // other endings, and both need at least one constraint.
    const bool cross = (zq->return_code == 0 || (zq->role[kZqRoleMipSub] && !stopped)) && d.bar_num_cons > 0;
    if (!cross) break;
    if (zq->opt.newpoint == optWord("newpoint", "saveone") || zq->opt.newpoint == optWord("newpoint", "saveall")) {
      writeNewPoint(zq, 0);
    }
    // The active-set pass overwrites return_code, so the barrier's own outcome is kept here.
    d.saved_bar_rc = zq->return_code;
    zql_free_tempwork_barrier(zq);
    // Only the effective algorithm changes. The option the host set stays as it was.
    zq->eff.algorithm = kActive;
    zq->request_code = 4;
    double largest = 0.0;
    const int k = zq->pre_n + zq->pre_m;
    // The presolved multipliers: a split range has two of them, so the
    // host's array is shorter.
    for (int i = 0; zq->pre_lambda && i < k; ++i) largest = std::max(largest, std::fabs(zq->pre_lambda[i]));
    // The penalty starts at ten times the largest multiplier, not below its present value and not
    // above 1e10. With a present value of 10, a largest multiplier of 250 gives 2500 and one of
    // 1e12 gives 1e10.
    zq->eff.initpenalty = std::min(1e10, std::max(zq->eff.initpenalty, 10.0 * largest));
    d.crossover = 1;
    // Convergence of the barrier pass must not count as convergence of the active-set pass.
    d.converged = 0;
    if (zq->opt.outlev > 1) zql_printf(zq, "Starting crossover mode...\n");
  }
  if (zq->request_code == 5 && zq->opt.presolve != optWord("presolve", "no")) {
    presolvePostProcess(zq, zq->presolve);
  }
  return 1;
}
