// Mixed-integer SQP hooks of the active-set loop.
#include "active/misqp_hooks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "active/active_block.h"
#include "active/presolved_view.h"
#include "active/terminate.h"
#include "core/context.h"
#include "core/output.h"
#include "eval/measures.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

bool maximising(const ZQ_context* zq) { return zq->obj_goal == 1; }

// f worse than ref by more than tol.
bool worse(const ZQ_context* zq, double f, double ref, double tol) {
  return maximising(zq) ? f < ref - tol : f > ref + tol;
}

// misqpInit sets the best objective to the worst possible value, and that value means that nothing
// has been found.
bool hasBest(const ZQ_context* zq) {
  const double b = zq->act->mq_best_obj;
  return maximising(zq) ? b > -DBL_MAX : b < DBL_MAX;
}

// The current point is feasible and no worse than the incumbent.
bool keepsUp(const ZQ_context* zq, double fApp) {
  // The slack is relative: at fApp 99 the point may be worse than the incumbent by 0.01.
  return zq->feasible && !worse(zq, fApp, zq->mip.inc_obj, 1e-4 * (std::fabs(fApp) + 1.0));
}

bool hasIntegers(const ZQ_context* zq) {
  const int* types = zq->pre_var_types;
  if (!types) return false;
  for (int i = 0; i < zq->act->n; ++i)
    if (types[i] == 1 || types[i] == 2) return true;
  return false;
}

void restoreIncumbent(ZQ_context* zq, bool announce) {
  if (announce) zql_printf(zq, "MISQP restoring best incumbent point.\n");
  slqpRestoreBestPoint(zq);
}

}  // namespace

// Must run before the other hooks that use the incumbent: the starting value of mq_best_obj both
// marks it as missing and lets the first feasible point win. Lengths of at least 1 cover a model
// without rows.
void misqpInit(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  a->mq_best_obj = maximising(zq) ? -DBL_MAX : DBL_MAX;
  zqAlloc(zq, &a->mq_best_x, std::max(zq->app_n, 1));
  zqAlloc(zq, &a->mq_best_c, std::max(zq->app_m, 1));
  if (!zq->mip.inc_x) zqAlloc(zq, &zq->mip.inc_x, std::max(zq->app_n, 1));
  a->mq_normdI = 0.0;
  a->mq_better_inc = 0;
  a->restart_flag = a->restart_count = 0;
  a->mq_rescale_flag = a->mq_rescale_count = 0;
  a->mq_relax_flag = a->mq_relax_count = 0;
  a->mq_obj_before_relax = a->mq_best_obj;
}

// The largest change among integer and binary variables. It is 0 when there are no types, and
// continuous variables don't count.
double misqpGetNormdI(const ZQ_context* zq, const double* d) {
  const int* types = zq->pre_var_types;
  if (!types) return 0.0;
  double norm = 0.0;
  for (int i = 0; i < zq->act->n; ++i)
    if (types[i] == 1 || types[i] == 2) norm = std::max(norm, std::fabs(d[i]));
  return norm;
}

// Works on host-space values and keeps its own copy of the best point in mq_best_x and mq_best_c.
void misqpCheckIncumbent(ZQ_context* zq, const double* xHost, const double* cHost, double fHost) {
  ZqActiveSet* a = zq->act;
  const int n = zq->app_n, m = std::max(zq->app_m, 0);
  // The stricter of the absolute and the scaled relative tolerance decides.
  const double tol = std::min(zq->opt.feastolabs, zq->drv.feas_divisor * zq->opt.feastol);
  const double err = getFeaserr(zq, n, m, xHost, zq->app_xLoBnds, zq->app_xUpBnds, cHost, zq->con_lo_bnds,
                                zq->con_up_bnds, nullptr, nullptr);
  const bool feasible = isFeasible(zq, n, m, xHost, zq->app_xLoBnds, zq->app_xUpBnds, err, tol, cHost,
                                   zq->con_lo_bnds, zq->con_up_bnds) != 0;
  // A strict comparison, so on a tie the earlier point stays.
  const bool better = maximising(zq) ? fHost > a->mq_best_obj : fHost < a->mq_best_obj;
  if (feasible && better) {
    a->mq_best_obj = fHost;
    std::copy(xHost, xHost + n, a->mq_best_x);
    std::copy(cHost, cHost + m, a->mq_best_c);
    storeBestSolution(zq, xHost, zq->lambda, cHost, zq->obj_grad, zq->jac, err, zq->drv.opt_error, fHost);
  }
  // Runs even if this point brought no improvement, so the mip fields always follow the stored
  // best.
  if (hasBest(zq)) {
    zq->mip.inc_found = 1;
    zq->mip.inc_obj = a->mq_best_obj;
    std::copy(a->mq_best_x, a->mq_best_x + n, zq->mip.inc_x);
  }
}

void misqpPrintIter(ZQ_context* zq) {
  const ZqActiveSet* a = zq->act;
  if (zq->opt.mip_outlevel == 0) return;
  const int every = zq->opt.mip_outinterval;
  // An interval of 0 logs every iteration.
  const bool onInterval = every <= 0 || zq->num_iters % every == 0;
  // Between intervals a line still appears when the point is feasible or the pass is ending.
  if (!onInterval && !zq->feasible && zq->request_code != 5) return;
  if (!a->step_accepted) return;
  zql_printf(zq, "%8u  %8u  %10.2e  %9.2e", unsigned(zq->num_iters), unsigned(zq->num_fc_evals),
             asObjToApp(zq, a->fcur), zq->drv.feas_error);
  if (zq->mip.inc_found) {
    zql_printf(zq, "  %10.2e", zq->mip.inc_obj);
  } else {
    zql_printf(zq, "            ");
  }
  if (zq->num_iters > 0) {
    zql_printf(zq, " %9.1e %9.1e\n", a->dnorm, a->mq_normdI);
  } else {
    zql_printf(zq, "\n");
  }
}

// Shrinks a packed triangle B in place when its largest entry exceeds the gradient norm per
// variable. With n 2, gNorm 4 and a largest entry of 8, t is 2 and the factor 0.25, so the largest
// entry becomes 2. Without a rescale the second result is t, not a factor.
ZqRescale misqpRescaleB(const ZQ_context* zq, int n, double* B, double gNorm) {
  const int h = zq->eff.hessopt;
  const double t = n > 0 ? gNorm / n : 0.0;
  if (h != optWord("hessopt", "bfgs") && h != optWord("hessopt", "sr1")) return {0, t};
  const int64_t len = int64_t(n) * (n + 1) / 2;
  double b = 0.0;
  for (int64_t k = 0; k < len; ++k) b = std::max(b, std::fabs(B[k]));
  // Written as a negation so that a NaN in t also leaves B alone.
  if (!(b > t && t > 1e-8)) return {0, t};
  const double f = t / b;
  for (int64_t k = 0; k < len; ++k) B[k] *= f;
  return {1, f};
}

// Resets all radii from the option value: with n 4 and opt.delta 1, delta and delta_i become 2 and
// delta_lp 0.8. The LP radius drops the root factor because it bounds single columns.
void misqpRestart(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const double root = std::sqrt(double(std::max(a->n, 1)));
  a->delta = root * zq->opt.delta;
  a->delta_i = a->delta_i_saved = std::floor(a->delta);
  a->delta_lp = 0.8 * a->delta / root;
}

// After a rejection the radius is half of the smaller of deltaI and normdI, rounded down: 10 and 5
// give 2, and a normdI of 1 gives 0. After acceptance it is at least 1 and can only grow: ratio
// 0.95 with normdI 2 lifts 10 to 14.
double misqpUpdateDeltaI(int accepted, double ratio, double normdI, double deltaI) {
  if (!accepted) return std::floor(0.5 * std::min(deltaI, normdI));
  if (ratio >= 0.9) {
    deltaI = std::max(deltaI, 7.0 * normdI);
  } else if (ratio >= 0.3) {
    deltaI = std::max(deltaI, 2.0 * normdI);
  }
  return std::max(1.0, std::min(DBL_MAX, std::floor(deltaI)));
}

void misqpMarkBetterIncumbent(ZQ_context* zq, double fApp) {
  ZqActiveSet* a = zq->act;
  // The first check after a restart stores the point the loop restarted from and clears the flag.
  if (a->restart_flag) {
    storeBestSolution(zq, zq->app_x, zq->lambda, zq->con_values, zq->obj_grad, zq->jac, zq->drv.feas_error,
                      zq->drv.opt_error, fApp);
    a->restart_flag = 0;
  }
  a->mq_better_inc = 0;
  if (zq->opt.mip_relaxable != 0 || !hasBest(zq)) return;
  const double best = a->mq_best_obj;
  // Set when the incumbent beats the current point clearly, or when the current point is
  // infeasible while an incumbent exists. misqpStopHooks reads it to decide on a restart.
  a->mq_better_inc = worse(zq, fApp, best, 1e-4 * (std::fabs(fApp) + 1.0)) || (!zq->feasible && std::isfinite(best));
}

// Gives a stopping loop up to three ways to go on, tried in order: restart because of a better
// incumbent, rescale B, restart with a relaxed phase. The first that applies clears the return
// code and returns; each has its own limit, so the loop can't be kept going forever.
void misqpStopHooks(ZQ_context* zq, double fApp, double* B, double gNorm) {
  ZqActiveSet* a = zq->act;
  ZqDriverState& d = zq->drv;
  const int rc = zq->return_code;
  const bool inRange = rc >= -300 && rc <= -1;
  auto goOn = [&] {
    zq->return_code = 0;
    d.converged = 0;
  };
  if (inRange || d.converged) {
    if (a->mq_better_inc && a->restart_count < kMisqpMaxRestarts) {
      goOn();
      zq->request_code = 1;
      a->restart_flag = 1;
      a->restart_count += 1;
      return;
    }
    if (B && a->mq_rescale_count < kMisqpMaxRescales && misqpRescaleB(zq, a->n, B, gNorm).rescaled) {
      goOn();
      a->mq_rescale_flag = 1;
      a->mq_rescale_count += 1;
      return;
    }
    // Only for negative codes, not for a plain converged stop.
    if (rc < 0 && a->mq_relax_count < kMisqpMaxRelaxations) {
      const double gain = maximising(zq) ? fApp - a->mq_obj_before_relax : a->mq_obj_before_relax - fApp;
      // The first relaxation needs no gain. Later ones need a feasible point that beats the
      // reference by over 1 percent: at fApp 100 the gain must exceed 1.01.
      if (a->mq_relax_count == 0 || (zq->feasible && gain > 0.01 * (std::fabs(fApp) + 1.0))) {
        if (zq->mip.inc_found) a->mq_obj_before_relax = zq->mip.inc_obj;
        if (B) misqpRescaleB(zq, a->n, B, gNorm);
        goOn();
        a->mq_relax_flag = 1;
        a->mq_relax_count += 1;
        misqpRestart(zq);
        return;
      }
    }
  }
  // Reached with negative codes outside -300 to -1, such as the limit codes handled below. If the
  // current point is infeasible or clearly worse, the incumbent replaces it, and the code must
  // change to its feasible twin to match.
  if (zq->return_code < 0 && !inRange && zq->mip.inc_found) {
    if (!keepsUp(zq, fApp)) {
      restoreIncumbent(zq, true);
      zq->feasible = 1;
      switch (zq->return_code) {
        case ZQ_RC_ITER_LIMIT_INFEAS: zq->return_code = ZQ_RC_ITER_LIMIT_FEAS; break;
        case ZQ_RC_FEVAL_LIMIT_INFEAS: zq->return_code = ZQ_RC_FEVAL_LIMIT_FEAS; break;
        case ZQ_RC_TIME_LIMIT_INFEAS: zq->return_code = ZQ_RC_TIME_LIMIT_FEAS; break;
        default: break;
      }
    }
  }
}

// Maps infeasible outcomes to feasible ones, and is meant for use once an incumbent exists.
// Remaining codes from -299 to -200 become the explored-feasible code; others pass unchanged.
int misqpFinishedCode(int rc) {
  switch (rc) {
    case ZQ_RC_ITER_LIMIT_INFEAS: return ZQ_RC_ITER_LIMIT_FEAS;
    case ZQ_RC_FEVAL_LIMIT_INFEAS: return ZQ_RC_FEVAL_LIMIT_FEAS;
    case ZQ_RC_TIME_LIMIT_INFEAS: return ZQ_RC_TIME_LIMIT_FEAS;
    case ZQ_RC_INFEAS_XTOL: return ZQ_RC_FEAS_XTOL;
    case ZQ_RC_INFEAS_NO_IMPROVE: return ZQ_RC_FEAS_NO_IMPROVE;
    case ZQ_RC_MIP_EXPLORED_INFEAS:
    case ZQ_RC_MIP_SOLVE_LIMIT_INFEAS:
    case ZQ_RC_MIP_NODE_LIMIT_INFEAS: return ZQ_RC_MIP_EXPLORED_FEAS;
    default: return rc <= -200 && rc >= -299 ? ZQ_RC_MIP_EXPLORED_FEAS : rc;
  }
}

void misqpFinish(ZQ_context* zq) {
  if (!zq->mip.inc_found) {
    // With integer variables the loop's infeasible stationary point is one
    // of the continuous part at the integer values its steps could reach
    // from where it stood: other assignments may be feasible, so the pass
    // ends as a search that found no integer point, not as a proof that the
    // model has none.
    if (zq->return_code == ZQ_RC_INFEASIBLE && hasIntegers(zq)) zq->return_code = ZQ_RC_MIP_EXPLORED_INFEAS;
    return;
  }
  ZqActiveSet* a = zq->act;
  // The incumbent is restored in both cases; the comparison, made before the restore, only decides
  // whether the message is printed.
  restoreIncumbent(zq, !keepsUp(zq, asObjToApp(zq, a->fcur)));
  zq->return_code = misqpFinishedCode(zq->return_code);
}
