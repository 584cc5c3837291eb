// Termination tests and trust-region update of the active-set method.
#include "active/terminate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "active/active_block.h"
#include "active/as_eval.h"
#include "active/lambda_ls.h"
#include "active/lambda_transform.h"
#include "active/lp_multipliers.h"
#include "active/misqp_hooks.h"
#include "active/presolved_view.h"
#include "active/working_set.h"
#include "active/ws_systems.h"
#include "core/context.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "runtime/debug_files.h"
#include "eval/measures.h"
#include "eval/mpec.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;

// Constraint values at the current point from its row values.
void currentConValues(const ZQ_context* zq, double* out) {
  const ZqActiveSet* a = zq->act;
  const double* cLo = asCLo(zq);
  const double* cUp = asCUp(zq);
  for (int i = 0; i < a->m; ++i) {
    const int r = a->con2row[i] - 1;
    switch (a->conType[i]) {
      case 1:
      case 3:
      case 4: out[i] = a->c[r] + cLo[i]; break;
      case 2: out[i] = cUp[i] - a->c[r]; break;
      default: out[i] = a->pc[i];
    }
  }
}

// Optimality error of one multiplier estimate in the presolved form. With
// complementarity pairs the pairs' terms join the gradient of the
// Lagrangian, and their complementarity joins the complementarity error:
// the presolved multipliers hold no entry for the pair rows, so the pairs'
// multipliers start from the rows' current ones.
double optError(ZQ_context* zq, double* lambda, const double* cvals, double* work, double* dual, double* comp) {
  ZqActiveSet* a = zq->act;
  const double e = getOpterr(zq, 0, a->n, a->m, zq->pre_nnzJ, lambda, a->pjac, asJacVars(zq), asJacCons(zq), a->g,
                             a->conType, asCLo(zq), asCUp(zq), a->varType, asXLo(zq), asXUp(zq), a->x, cvals, work,
                             dual, comp);
  const int pairs = std::min(mpecPairCount(zq), a->num_cc);
  if (pairs <= 0) return e;
  double* nu = a->stop_nu;
  std::copy(a->lam + (a->rows - a->num_cc), a->lam + (a->rows - a->num_cc) + pairs, nu);
  *dual = mpecDualFeas(zq, a->x, nu, pairs, work);
  *comp = std::max(*comp, mpecCompError(zq, a->x, nu, pairs));
  return std::max(*dual, *comp);
}

bool timeUp(const ZQ_context* zq) {
  return cpuTimeReached(zq->profile, kZqCpuSolve, zq->opt.maxtimecpu) ||
         getElapsedTime(zq->profile, kZqWallSolve) >= zq->opt.maxtime_real;
}

int pick(bool feasible, int feasCode, int infeasCode) { return feasible ? feasCode : infeasCode; }

}  // namespace

void slqpTestStop(ZQ_context* zq, int call) {
  ZqActiveSet* a = zq->act;
  ZqDriverState& d = zq->drv;
  const int n = a->n, m = a->m;
  a->inc_penalty = 0;
  const double fApp = asObjToApp(zq, a->fcur);
  const bool accepted = a->step_accepted != 0;
  double* cvals = a->stop_c;
  double* work = a->stop_work;
  currentConValues(zq, cvals);
  if (accepted) {
    a->opt_scale = std::max(1.0, a->gnorm_inf);
    std::copy(a->x, a->x + n, a->px);
    std::copy(cvals, cvals + m, a->pc);
    // Feasibility is judged on the host's form: a row scaled down by the
    // presolve would otherwise hide a violation of the host's row.
    asToHost(zq, kAsPoint | kAsValues);
    d.feas_error = getFeaserr(zq, zq->app_n, std::max(zq->app_m, 0), zq->app_x, zq->app_xLoBnds, zq->app_xUpBnds,
                              zq->con_values, zq->con_lo_bnds, zq->con_up_bnds, nullptr, nullptr);
    // The pairs are no rows of the host's form: a point that breaks one
    // (both partners away from zero) is infeasible whatever the rows say.
    if (mpecPairCount(zq) > 0) d.feas_error = std::max(d.feas_error, mpecFeasError(zq, a->x));
  }
  double dual = 0.0, comp = 0.0;
  d.opt_error = optError(zq, a->plambda, cvals, work, &dual, &comp);
  a->opt_source = 0;
  if (zq->num_minor_iters > 0) {
    double* estimates[2] = {a->lamNoPen, a->lamLP};
    for (int k = 0; k < 2; ++k) {
      double dd = 0.0, cc = 0.0;
      const double e = optError(zq, estimates[k], cvals, work, &dd, &cc);
      if (e < d.opt_error) {
        std::copy(estimates[k], estimates[k] + m + n, a->plambda);
        d.opt_error = e;
        dual = dd;
        comp = cc;
        a->opt_source = 3 + k;
      }
    }
  }
  a->dual_feas = dual;
  a->comp_err = comp;
  if (zq->pclass.is_unconstrained) {
    a->opt_scale = std::max(1.0, std::min(std::fabs(a->fcur), a->gnorm_inf0));
    if (accepted) {
      d.feas_error = 0.0;
      d.opt_error = a->gnorm_inf;
    }
  }
  d.opt_divisor = a->opt_scale;
  // Feasibility.
  const double tolF = std::min(zq->opt.feastol * d.feas_divisor, zq->opt.feastolabs);
  d.feas_tol = tolF;
  a->prev_feasible = zq->feasible;
  if (accepted) {
    zq->feasible = isFeasible(zq, zq->app_n, std::max(zq->app_m, 0), zq->app_x, zq->app_xLoBnds, zq->app_xUpBnds,
                              d.feas_error, tolF, zq->con_values, zq->con_lo_bnds, zq->con_up_bnds);
  }
  // A feasibility problem is solved at its first feasible point.
  if (zq->obj_type == -1 && zq->pclass.pre_obj_type == -1 && zq->feasible && !zq->role[kZqRoleSqpQp] &&
      !zq->role[kZqRoleMipSub]) {
    std::fill(a->plambda, a->plambda + m + n, 0.0);
    d.opt_error = a->dual_feas = a->comp_err = 0.0;
    a->opt_source = 5;
  }
  if (a->misqp) misqpMarkBetterIncumbent(zq, fApp);
  // Infeasible stationary point.
  bool infeasStat = false;
  if (!zq->feasible && a->rows > 0 && zq->num_minor_iters > 0) {
    // Below this the linearised infeasibility is round-off: an LP that
    // cannot reduce it says nothing about the model's feasibility.
    const bool measurable = a->v_cur >= 1e-8 * std::max(1, a->rows);
    if (!a->lin_feasible && measurable &&
        a->best_red < std::max(1.0, a->v_cur) * zq->opt.infeastol * a->delta_lp && a->best_red < 0.01 &&
        a->lp_status == 0) {
      infeasStat = true;
    }
    if (a->dnorm < 1e-10 * (a->xnorm + 1) && !a->fixed_ws) {
      if (a->nu >= a->pen_ceiling) {
        if (a->lp_status == 0 && a->dnorm < 0.01 * zq->opt.infeastol * (a->xnorm + 1) && d.feas_error >= 1e-4)
          infeasStat = true;
      } else {
        a->inc_penalty = 1;
      }
    }
    if (a->no_feas_progress && measurable) infeasStat = true;
  }
  // Small-step and small-change counters.
  if (accepted && zq->num_iters > 0) {
    if (call == 1) {
      bool small = true;
      for (int j = 0; j < n && small; ++j) small = std::fabs(a->d[j]) < zq->opt.xtol * (std::fabs(a->x[j]) + 1);
      a->xtol_count = small ? a->xtol_count + 1 : 0;
    }
    const bool same = std::fabs(fApp - a->fapp_prev) < zq->opt.ftol * (std::fabs(fApp) + 1);
    a->ftol_count = (same && zq->feasible && a->prev_feasible) ? a->ftol_count + 1 : 0;
  }
  if (accepted) a->fapp_prev = fApp;
  const double stop = zq->opt.fstopval;
  const bool fstop = zq->feasible && std::fabs(stop) < zq->opt.objrange &&
                     (zq->obj_goal == 1 ? fApp >= stop : fApp <= stop);
  const double tolO = std::min(zq->opt.opttol * a->opt_scale, zq->opt.opttolabs);
  const bool converged = zq->feasible && d.opt_error < tolO;
  const bool beyondRange = zq->obj_goal == 1 ? fApp > zq->opt.objrange : fApp < -zq->opt.objrange;
  const bool feasible = zq->feasible != 0;
  const int maxit = zq->eff.maxit;
  int rc = 0;
  auto limits = [&]() {
    if (zq->num_iters >= maxit || (zq->drv.crossover && zq->drv.cross_iters >= zq->opt.bar_maxcrossit))
      return pick(feasible, ZQ_RC_ITER_LIMIT_FEAS, ZQ_RC_ITER_LIMIT_INFEAS);
    if (zq->opt.maxfevals > 0 && zq->num_fc_evals >= zq->opt.maxfevals)
      return pick(feasible, ZQ_RC_FEVAL_LIMIT_FEAS, ZQ_RC_FEVAL_LIMIT_INFEAS);
    if (timeUp(zq)) return pick(feasible, ZQ_RC_TIME_LIMIT_FEAS, ZQ_RC_TIME_LIMIT_INFEAS);
    return 0;
  };
  if (converged) {
    d.converged = 1;
  } else if (fstop) {
    d.converged = 1;
    d.fstop_reached = 1;
  } else if (zq->pclass.is_lp && a->num_lp > 0) {
    if (zq->num_minor_iters > 0) {
      // A failed or stopped LP ends the solve in every context.
      if (a->lp_status == 2) {
        const bool timeLimited = timeUp(zq) || getElapsedTimeCPU(zq->profile, kZqCpuSolve) + 0.01 >=
                                                   zq->opt.maxtimecpu;
        rc = timeLimited ? pick(feasible, ZQ_RC_TIME_LIMIT_FEAS, ZQ_RC_TIME_LIMIT_INFEAS)
                         : pick(feasible, ZQ_RC_ITER_LIMIT_FEAS, ZQ_RC_ITER_LIMIT_INFEAS);
      } else if (a->lp_status == 3) {
        rc = ZQ_RC_LP_SOLVER_ERR;
      } else if (feasible && beyondRange) {
        rc = ZQ_RC_UNBOUNDED;
      } else if (a->lp_status == 5) {
        rc = ZQ_RC_UNBOUNDED;
      } else if (feasible) {
        rc = a->lp_status == 1 && (d.feas_error < 1e-6 || a->unbounded_lp) ? ZQ_RC_UNBOUNDED
                                                                            : ZQ_RC_FEAS_NO_IMPROVE;
      } else {
        rc = (a->lp_status == 1 || a->lp_status == 4) ? ZQ_RC_INFEASIBLE : ZQ_RC_INFEAS_NO_IMPROVE;
      }
    }
    if (rc == 0) rc = limits();
  } else {
    if (zq->num_minor_iters > 0 && infeasStat) {
      rc = ZQ_RC_INFEASIBLE;
    } else if (zq->num_minor_iters > 0 && accepted && feasible && beyondRange) {
      rc = ZQ_RC_UNBOUNDED;
    } else if (zq->num_iters >= maxit || (zq->drv.crossover && zq->drv.cross_iters >= zq->opt.bar_maxcrossit)) {
      rc = pick(feasible, ZQ_RC_ITER_LIMIT_FEAS, ZQ_RC_ITER_LIMIT_INFEAS);
    } else if (zq->opt.maxfevals > 0 && zq->num_fc_evals >= zq->opt.maxfevals) {
      rc = pick(feasible, ZQ_RC_FEVAL_LIMIT_FEAS, ZQ_RC_FEVAL_LIMIT_INFEAS);
    } else if (zq->num_minor_iters > 0 && zq->opt.xtol_iters > 0 && a->xtol_count >= zq->opt.xtol_iters &&
               !a->inc_penalty && !a->fixed_ws) {
      rc = pick(feasible, ZQ_RC_FEAS_XTOL, ZQ_RC_INFEAS_XTOL);
    } else if (accepted && zq->num_iters > 0 && a->ftol_count >= zq->opt.ftol_iters) {
      rc = ZQ_RC_FEAS_FTOL;
    } else if (zq->num_minor_iters > 0 && (a->delta < kEps || a->dnorm < kEps) && !a->inc_penalty) {
      rc = pick(feasible, ZQ_RC_FEAS_NO_IMPROVE, ZQ_RC_INFEAS_NO_IMPROVE);
    } else if (timeUp(zq)) {
      rc = pick(feasible, ZQ_RC_TIME_LIMIT_FEAS, ZQ_RC_TIME_LIMIT_INFEAS);
    }
  }
  if (d.converged) rc = 0;
  if ((rc == ZQ_RC_FEAS_XTOL || rc == ZQ_RC_FEAS_NO_IMPROVE) && d.opt_error < 100 * tolO) {
    rc = ZQ_RC_FEAS_APPEARS_OPTIMAL;
  }
  if (rc != 0) zq->return_code = rc;
  if (d.converged) zq->return_code = 0;
  if (a->misqp) misqpStopHooks(zq, fApp, slqpDenseQuasiNewton(zq), a->gnorm_inf);
}

double* slqpDenseQuasiNewton(ZQ_context* zq) {
  const int h = zq->eff.hessopt;
  return h == optWord("hessopt", "bfgs") || h == optWord("hessopt", "sr1") ? zq->pre_hess : nullptr;
}

void slqpRestoreBestPoint(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  // The errors measured at the restored point come back with it: the
  // final report and the error getters describe the point returned.
  restoreBestSolution(zq, &zq->drv.feas_error, &zq->drv.opt_error, &zq->obj_value, zq->app_x, zq->lambda,
                      zq->con_values, zq->obj_grad, zq->jac);
  asFromHost(zq, kAsPoint | kAsValues | kAsLambda);
  std::copy(a->px, a->px + a->n, a->x);
  a->fcur = a->pobj;
}

// A stop at a small step (-100, -101, -102) may come from poor multipliers:
// once per pass the least-squares multipliers at fresh derivatives, once
// per iteration those of the multiplier LP (not in the first two
// iterations of a crossover). 1 when one of them ran and the
// tests must be repeated.
int slqpMultiplierRetry(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int rc = zq->return_code;
  if (rc != ZQ_RC_FEAS_APPEARS_OPTIMAL && rc != ZQ_RC_FEAS_XTOL && rc != ZQ_RC_FEAS_NO_IMPROVE) return 0;
  if (zq->pclass.is_unconstrained || zq->pclass.is_lp || zq->mip.skip_postsolve || zq->role[kZqRoleMipSub]) return 0;
  FILE* summary = zq->opt.debug == optWord("debug", "problem") && zq->opt.outlev > 0 && zq->drv.dbg_act
                      ? zq->drv.dbg_act->stream[0]
                      : nullptr;
  if (a->grad_retry) {
    if (summary) std::fputs("Trying updating gradients to get right multipliers...\n", summary);
    a->grad_retry = 0;
    updateAwork(zq);
    slqpAUGform(zq, 0);
    slqpAUGfactor(zq, 0);
    slqpForml1G(zq, a->nu, a->g, a->vmark, a->wr, a->l1g);
    a->lambda_inf = computeLambdaAS(zq, a->l1g, a->lam);
  } else if (a->final_lp_retry && !(zq->drv.crossover && zq->drv.cross_iters < 2)) {
    if (summary) std::fputs("Trying final LP solve to get right multipliers...\n", summary);
    a->final_lp_retry = 0;
    LPsolveForMultipliers2(zq);
  } else {
    return 0;
  }
  slqpLambdaTransformToPre(zq, a->x, 1);
  return 1;
}

void slqpCheckTerminate(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  for (int call = 1;; ++call) {
    slqpTestStop(zq, call);
    if (zq->drv.converged) {
      zq->request_code = 5;
      if (!a->step_accepted) {
        a->step_accepted = 1;
        a->dnorm = 0.0;
        if (a->misqp) a->mq_normdI = 0.0;
        zq->num_iters += 1;
        if (zq->drv.crossover) zq->drv.cross_iters += 1;
      }
      return;
    }
    if (zq->return_code < 0) {
      zq->request_code = 5;
      // Mixed-integer SQP keeps its incumbent and has no multiplier retries.
      if (a->misqp) return;
      if (!a->step_accepted && !zq->drv.crossover && zq->best_x) slqpRestoreBestPoint(zq);
    } else if (zq->request_code != 5 || a->misqp) {
      return;
    }
    if (slqpMultiplierRetry(zq)) continue;
    if (zq->drv.crossover && !a->cross_gave_up) crossoverFallback(zq);
    return;
  }
}

void crossoverFallback(ZQ_context* zq) {
  const ZqDriverState& d = zq->drv;
  // A MIP node's feasible point that the crossover could not improve stands
  // for the barrier's worse ending, but not for an unbounded one: the
  // barrier's iterates diverged, and that point says nothing of the bound.
  const bool unbounded = d.saved_bar_rc == ZQ_RC_UNBOUNDED || d.saved_bar_rc == ZQ_RC_UNBOUNDED_OR_INFEAS;
  const bool mipNode = zq->role[kZqRoleMipSub] && d.saved_bar_rc <= -200 && !unbounded && d.feas_error < 1e-6;
  if (mipNode) {
    zq->return_code = ZQ_RC_FEAS_NO_IMPROVE;
  } else {
    if (zq->best_x) slqpRestoreBestPoint(zq);
    zq->return_code = d.saved_bar_rc;
  }
  zq->act->cross_gave_up = 1;
}

void updatedelta(ZQ_context* zq, int accepted, double ratio, double dnorm, double dnormInf, double dCnorm,
                 double alphaC, double* deltaLP, double* delta) {
  ZqActiveSet* a = zq->act;
  const double oldLP = *deltaLP;
  double D = *delta;
  if (accepted == 0) {
    D = 0.5 * std::min(D, dnorm);
  } else if (accepted == 1) {
    if (a->sqp_step && !a->misqp) {
      D = 2.0 * dnorm;
    } else if (ratio >= 0.9) {
      D = std::max(D, 7.0 * dnorm);
    } else if (ratio >= 0.3) {
      D = std::max(D, 2.0 * dnorm);
    }
    D = std::min(D, DBL_MAX);
  } else if (zq->opt.debug == 1) {
    zql_printf(zq, "Bad value for stepAccept\n");
  }
  *delta = D;
  if (accepted == 0) {
    *deltaLP = std::max(std::min(oldLP, 0.5 * dnormInf), 0.1 * oldLP);
  } else if (accepted == 1) {
    const double t = std::max(1.2 * std::max(dnormInf, dCnorm), 0.1 * oldLP);
    *deltaLP = (alphaC < 1 && !a->fixed_ws) ? std::min(t, oldLP) : std::min(t, 7.0 * oldLP);
  }
}
