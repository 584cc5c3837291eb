// The active-set method's main loop. A model that the presolve classifies
// as an LP takes the LP's solution as the trial point and its duals as
// multipliers; every other model takes the LP+EQP step: working set from
// the LP, normal, Cauchy and EQP steps, merit test and second-order
// correction. Under the SQP algorithm the QP of a nested context replaces
// the LP. A mixed-integer solve runs the same loop with the MISQP hooks
// (rounded points, integer radius, incumbent, its log and the restarts of
// the termination test).
#include "active/slqp.h"

#include <algorithm>
#include <cmath>

#include "active/active_block.h"
#include "active/as_eval.h"
#include "active/debug_as.h"
#include "active/lambda_transform.h"
#include "active/lp_setup.h"
#include "active/lp_step.h"
#include "active/merit.h"
#include "active/misqp_check.h"
#include "active/misqp_hooks.h"
#include "active/presolved_view.h"
#include "active/slqp_init.h"
#include "active/sqp_qp.h"
#include "active/terminate.h"
#include "active/working_set.h"
#include "active/eqp.h"
#include "active/lambda_ls.h"
#include "active/steps.h"
#include "active/ws_systems.h"
#include "interior/linsys/kkt_system.h"
#include "linalg/linsys_work.h"
#include "interior/projected_cg.h"
#include "runtime/alloc.h"
#include "runtime/debug_files.h"
#include "core/context.h"
#include "core/output.h"
#include "eval/dispatch.h"
#include "eval/measures.h"
#include "options/option_rows.h"
#include "runtime/solve_log.h"
#include "zoquel.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr double kTiny = 2.220446049250313e-15;
constexpr int kEvalH = 3;

double norm2(const double* v, int n) {
  double s = 0.0;
  for (int j = 0; j < n; ++j) s += v[j] * v[j];
  return std::sqrt(s);
}

double normInf(const double* v, int n) {
  double s = 0.0;
  for (int j = 0; j < n; ++j) s = std::max(s, std::fabs(v[j]));
  return s;
}

void copyOutputs(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  std::copy(a->x, a->x + a->n, a->px);
  a->pobj = a->fcur;
  // Constraint values at the current point, from the row residuals.
  const double* cLo = asCLo(zq);
  const double* cUp = asCUp(zq);
  for (int i = 0; i < a->m; ++i) {
    const int r = a->con2row[i] - 1;
    if (r < 0) continue;
    const int t = a->conType[i];
    if (t == 1 || t == 3 || t == 4) a->pc[i] = a->c[r] + cLo[i];
    if (t == 2) a->pc[i] = cUp[i] - a->c[r];
  }
  asToHost(zq, kAsPoint | kAsValues | kAsLambda);
}

}  // namespace

int slqpNewpoint(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  std::copy(a->x, a->x + a->n, a->px);
  asToHost(zq, kAsPoint | kAsLambda);
  int stop = 0;
  if (zq->opt.newpoint == optWord("newpoint", "user") || zq->zq_newpt_fn) {
    if (!callbackForNewPoint(zq, zq, zq->app_x, zq->lambda)) stop = 1;
  }
  if (zq->opt.newpoint == optWord("newpoint", "saveone") || zq->opt.newpoint == optWord("newpoint", "saveall")) {
    writeNewPoint(zq, 0);
  }
  asFromHost(zq, kAsPoint);
  return stop;
}

double getLinearFeasErrInf(ZQ_context* zq, const double* c) {
  ZqActiveSet* a = zq->act;
  double v = 0.0;
  for (int r = 0; r < a->rows; ++r) {
    const int con = a->row2con[r];
    if (con < 0 || !a->conLinear[con]) continue;
    v = std::max(v, r < a->mE ? std::fabs(c[r]) : std::max(0.0, -c[r]));
  }
  return v;
}

int determineNewViolations(ZQ_context* zq, const double* d, const double* dRef, int* newMarks, double* maxViol,
                           double* distViol) {
  ZqActiveSet* a = zq->act;
  std::copy(a->c, a->c + a->rows, a->cl);
  std::fill(a->wr, a->wr + a->rows, 0.0);
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) {
    a->cl[a->jrow[e] - 1] += a->jval[e] * d[a->jcol[e] - 1];
    a->wr[a->jrow[e] - 1] += a->jval[e] * dRef[a->jcol[e] - 1];
  }
  int count = 0;
  *maxViol = 0.0;
  *distViol = 1.0;
  for (int r = 0; r < a->rows; ++r) {
    if (a->wmark[r] || newMarks[r]) continue;
    const double v = a->cl[r];
    bool viol = false;
    if (r < a->mE) {
      viol = std::fabs(v) > a->ws_tol;
      if (viol) *maxViol = std::max(*maxViol, std::fabs(v));
    } else {
      viol = v < -a->ws_tol;
      if (viol) {
        *maxViol = std::max(*maxViol, -v);
        if (a->wr[r] < 0) *distViol = a->c[r] > 0 ? std::min(*distViol, -a->c[r] / a->wr[r]) : 0.0;
      }
    }
    if (viol) {
      newMarks[r] = 1;
      ++count;
    }
  }
  *distViol = std::min(1.0, std::max(0.0, *distViol));
  return count;
}

void restartInitialize(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  a->restart_count += 1;
  a->restart_flag = 1;
  if (zq->opt.outlev > 1 && zq->opt.debug == optWord("debug", "problem")) {
    zql_printf(zq, "Performing restart %d of %d...\n", a->restart_count, zq->eff.restarts);
  }
  a->nu = a->nu_iter = zq->eff.initpenalty;
  a->delta = std::sqrt(double(a->n)) * zq->opt.delta;
  a->delta_lp = 0.8 * a->delta / std::sqrt(double(a->n));
  a->inc_penalty = 0;
  a->large_pen_count = 0;
}

void slqpFinished(ZQ_context* zq) {
  if (zq->act->misqp) misqpFinish(zq);
  closeSlqpDebugFiles(zq);
  zq->request_code = 5;
}

namespace {

// With honorbnds 1, d is cut so that x + d stays within the bounds (first
// raised to the lower bound, then lowered to the upper bound).
void cutStepToBounds(ZQ_context* zq, const double* x, double* d) {
  if (zq->eff.honorbnds != 1) return;
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  for (int j = 0; j < zq->act->n; ++j) {
    if (x[j] + d[j] < xL[j]) d[j] = xL[j] - x[j];
    if (x[j] + d[j] > xU[j]) d[j] = xU[j] - x[j];
  }
}

// ||d||_2, ||d||_inf and (mixed-integer SQP) the integer step norm.
void setStepNorms(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  a->dnorm = norm2(a->d, a->n);
  a->dnorm_inf = normInf(a->d, a->n);
  if (a->misqp) a->mq_normdI = misqpGetNormdI(zq, a->d);
}

// The EQP part of an LP+EQP iteration: the augmented system, normal and
// Cauchy steps, the EQP and its line search, the total step. 0; 1 when an
// evaluation or the EQP ended the pass; 2 when the LP radius search goes on
// with a further LP step.
int eqpPhase(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  const bool unconstrained = zq->pclass.is_unconstrained != 0;
  const bool dbg = zq->opt.debug == optWord("debug", "problem");
  const bool sqpAlg = zq->eff.algorithm == optWord("algorithm", "sqp");
  slqpAUGform(zq, 0);
  slqpAUGfactor(zq, 0);
  // One LP projection of a short EQP step per iteration.
  a->proj_allowed = 1;
  a->proj_saved = 0;
stepLoop:
  // Normal step; the QP step itself when the EQP is direct under SQP.
  if (unconstrained && !a->sqp_step) {
    std::fill(a->dN, a->dN + n, 0.0);
    a->dN_norm = 0.0;
  } else if (!sqpAlg || !a->direct_eqp) {
    slqpNormalStep(zq, 0.8, a->delta, a->fixed_ws);
  } else {
    std::copy(a->dLP, a->dLP + n, a->dN);
    a->dN_norm = norm2(a->dN, n);
  }
  // Rows violated at dN.
  std::copy(a->c, a->c + a->rows, a->cl);
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) a->cl[a->jrow[e] - 1] += a->jval[e] * a->dN[a->jcol[e] - 1];
  violatedSetCompute(zq, a->cl, 1e-8, a->vmark);
  // Multipliers and the Hessian with them.
  slqpForml1G(zq, a->nu, a->g, a->vmark, a->wr, a->l1g);
  a->lambda_inf = computeLambdaAS(zq, a->l1g, a->lam);
  if (slqpComputeH(zq, 0, kEvalH, a->x) != 0) return 1;
  // Cauchy step. After the first LP of an iteration the LP radius search
  // may start: its further LP solves come before any EQP work; when it stops
  // at once the Cauchy step is taken again along the LP step.
  if (slqpCauchyStep(zq) != 0) return 1;
  if (a->radius_flag && a->rs_continue && a->rs_count == 1) {
    LPparametricInit(zq);
    if (a->rs_continue) return 2;
    if (slqpCauchyStep(zq) != 0) return 1;
  }
  // Violations at the Cauchy point and the EQP gradient.
  if (!unconstrained) {
    std::copy(a->c, a->c + a->rows, a->cl);
    for (int64_t e = 0; e < a->lp_nnzJ; ++e) a->cl[a->jrow[e] - 1] += a->jval[e] * a->dC[a->jcol[e] - 1];
    a->new_viol = violatedSetDiff(zq, a->vmark, a->cl);
    slqpForml1G(zq, a->nu, a->g, a->vmark, a->wr, a->l1g);
  }
  if (slqpFormGeqp(zq, a->dN, a->l1g, a->geqp) != 0) return 1;
  // Degenerate SQP: no EQP over a working set with degenerate rows.
  const bool degenerate = a->sqp_step && a->deg_eq + a->deg_in > 0;
  // Tangential radius.
  if (sqpAlg && a->direct_eqp) {
    // The QP step sets the radius.
  } else if (a->dN_norm <= a->delta) {
    a->rho = std::sqrt(std::max(0.0, a->delta * a->delta - a->dN_norm * a->dN_norm));
    a->delta_eqp = a->rho;
  } else if (dbg) {
    zql_printf(zq, "Error: normdN > Delta. normdN=%e, Delta=%e\n", a->dN_norm, a->delta);
  }
  // The EQP.
  a->eqp_count_it += 1;
  if ((a->sqp_step && a->qp_shift <= 0) || degenerate) {
    a->eqp_computed = 0;
    std::fill(a->dEQP, a->dEQP + n, 0.0);
    a->dEQP_norm = 0.0;
  } else {
    if (EQPsolve(zq) != 0) return 1;
    a->eqp_computed = 1;
    for (int j = 0; j < n; ++j)
      if (!std::isfinite(a->dEQP[j])) a->dEQP[j] = 0.0;
    if (a->direct_eqp && (a->kkt_failed || a->dEQP_norm < 1e-6)) {
      // The direct EQP failed or is negligible: the QP step stands alone,
      // or the LP+EQP step is taken from the same working set.
      a->eqp_computed = 0;
      if (!a->sqp_step) {
        a->direct_eqp = 0;
        goto stepLoop;
      }
      std::fill(a->dEQP, a->dEQP + n, 0.0);
      a->dEQP_norm = 0.0;
    }
  }
  // Ill-conditioning and CG counts.
  if (a->aug_solver != 3 && !a->direct_eqp) {
    ZqWsMatrix* aug = slqpAugSystem(zq);
    if (a->ill_flag) {
      aug->regCount += 1;
      a->ill_count += 1;
      FILE* summary = dbg && zq->opt.outlev > 0 && zq->drv.dbg_act ? zq->drv.dbg_act->stream[0] : nullptr;
      if (summary) {
        std::fprintf(summary, "*** Ill-conditioned: pivot = %e, regularize_aug = %d\n",
                     barrierLinsysWorkspace(zq, kLinsysAugActive)->cntl[0], aug->regCount);
      }
    } else {
      aug->regCount = 0;
    }
  }
  if (a->cg_status != kPcgContinue && !a->direct_eqp) {
    a->cg_it += a->eqp_cg;
    a->cg_since_acc += a->eqp_cg;
    zq->num_cg_iters += a->eqp_cg;
  }
  // Segment from the Cauchy point to the EQP point and its length.
  for (int j = 0; j < n; ++j) {
    if (!a->eqp_computed) {
      a->seg[j] = 0.0;
    } else {
      a->seg[j] = a->fixed_ws || a->sqp_step ? a->dEQP[j] : a->dN[j] + a->dEQP[j] - a->dC[j];
    }
  }
  EQPtruncateStep(zq, a->dC, a->seg, a->x);
  if (a->sqp_step && a->eqp_computed && a->rows > 0) {
    // A QP step keeps its EQP part only while no further row becomes
    // violated along it.
    bool drop = a->tau_eqp <= 0;
    if (!drop) {
      int* marks = a->viol_work;
      std::copy(a->vmark, a->vmark + a->rows, marks);
      double maxViol = 0.0, dist = 1.0;
      double* full = a->step_work;
      for (int j = 0; j < n; ++j) full[j] = a->dC[j] + a->seg[j];
      drop = determineNewViolations(zq, full, a->dC, marks, &maxViol, &dist) > 0;
    }
    if (drop) {
      a->eqp_computed = 0;
      std::fill(a->dEQP, a->dEQP + n, 0.0);
      std::fill(a->seg, a->seg + n, 0.0);
    }
  }
  a->alpha_eqp_max = a->fixed_ws ? 1.0 : a->tau_eqp;
  if (!sqpAlg || !a->direct_eqp) {
    if (EQPlineSearch(zq) != 0) return 1;
    // An EQP that ran to its radius (no or negative curvature in the null
    // space of the working set) and was then cut short by a bound outside
    // the working set: its step is replaced by its LP projection onto the
    // linearised rows and bounds and searched again, and kept only when it
    // adds a tenth to the truncated step's model decrease. Without it such
    // a problem advances by a tiny fraction of the EQP step per iteration.
    // EQPs that converged inside the radius keep their step.
    const bool toRadius = !a->direct_eqp && (a->cg_status == kPcgNegCurvature || a->cg_status == kPcgBoundary);
    if (!a->sqp_step && !a->fixed_ws && toRadius) {
      if (EQPprojectStep(zq)) {
        if (EQPlineSearch(zq) != 0) return 1;
        EQPkeepUsefulProjection(zq);
      }
    }
  } else {
    a->alpha_eqp = a->alpha_eqp_max;
  }
  // Total step.
  slqpTotalStep(zq, a->x, a->dEQP, a->d, a->dN, a->alpha_eqp, a->dC, a->seg, a->fixed_ws);
  for (int j = 0; j < n; ++j)
    if (!std::isfinite(a->d[j])) a->d[j] = 0.0;
  cutStepToBounds(zq, a->x, a->d);
  setStepNorms(zq);
  // Trial set-up.
  a->trial_pending = 1;
  a->ls_trials = 0;
  a->dsoc_norm = 0.0;
  bool nonlinear = false;
  for (int i = 0; i < a->m; ++i) nonlinear = nonlinear || !a->conLinear[i];
  a->soc_pending = a->rows > 0 && nonlinear ? 1 : 0;
  a->step_type = std::fabs(a->alpha_eqp - 1.0) <= 1e-15 ? 1 : (std::fabs(a->alpha_eqp) <= 1e-15 ? 2 : 4);
  return 0;
}

// d := alpha times the QP step, its norms and the trial point.
void setStep(ZQ_context* zq, double alpha) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  for (int j = 0; j < n; ++j) {
    a->d[j] = alpha * a->dLP[j];
    a->xt[j] = a->x[j] + a->d[j];
  }
  setStepNorms(zq);
}

// Predicted reduction of the step and the trial point x + d. In an SQP
// iteration a negative prediction abandons the QP step: the iteration is
// taken again as an LP+EQP iteration with the penalty of its start.
int predictedReduction(ZQ_context* zq, bool* abandon) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  *abandon = false;
  if (a->sqp_step) {
    double* copy = a->step_work;
    std::copy(a->d, a->d + n, copy);
    if (slqpMeritPred(zq, copy, a->nu, &a->pred) != 0) return 1;
    if (a->pred < -1e-8 && !a->misqp) {
      a->nu = a->nu_iter;
      a->step_accepted = 0;
      a->trial_pending = 0;
      *abandon = true;
      return 0;
    }
  } else if (slqpMeritPred(zq, a->d, a->nu, &a->pred) != 0) {
    return 1;
  }
  for (int j = 0; j < n; ++j) a->xt[j] = a->x[j] + a->d[j];
  return 0;
}

// Offers the current point, in the host's form, as incumbent and writes the
// MISQP log line.
void misqpOfferCurrent(ZQ_context* zq) {
  copyOutputs(zq);
  misqpCheckIncumbent(zq, zq->app_x, zq->con_values, asObjToApp(zq, zq->act->fcur));
  misqpPrintIter(zq);
}

// Integer variables to integers and the point into its bounds; 1 when the
// point moved.
bool misqpRound(ZQ_context* zq, double* x) {
  return misqpCheckVars(zq, 1, zq->act->n, zq->pre_var_types, asXLo(zq), asXUp(zq), x) != 0;
}

bool smallRatioAccept(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const ZqDriverState& dr = zq->drv;
  const double e = std::max(dr.feas_error, dr.opt_error);
  const bool ok = (e < 1e-4 || e < 1e-6 * (a->opt_scale + 1.0)) && a->dnorm < 1e-4 * (a->xnorm + 1.0) &&
                  a->merit_trial < a->merit + 1e-8 * std::fabs(a->merit) && a->small_ratio_count < 5;
  if (ok) a->small_ratio_count += 1;
  return ok;
}

bool infeasibleStop(const ZQ_context* zq) {
  const int rc = zq->return_code;
  return rc == ZQ_RC_INFEASIBLE || rc == ZQ_RC_INFEAS_XTOL || rc == ZQ_RC_INFEAS_NO_IMPROVE;
}

}  // namespace

void slqpMain(ZQ_context* zq) {
  const bool sqpAlg = zq->eff.algorithm == optWord("algorithm", "sqp");
  if (quasiNewton(zq)) {
    zqAlloc(zq, &zq->pre_obj_grad_prev, std::max(zq->pre_n, 1));
    zqAlloc(zq, &zq->pre_jac_prev, std::max<int64_t>(zq->pre_nnzJ, 1));
  }
  if (!slqpInitialize(zq, 0)) return;
  if (zq->request_code == 5) {
    // Mixed-integer SQP from a stationary start: the rounded start is still
    // the first incumbent candidate, so that a start at an integer optimum
    // ends with that point rather than with no integer point at all.
    ZqActiveSet* a = zq->act;
    if (a->misqp && zq->drv.converged) {
      if (misqpRound(zq, a->x) && slqpComputeFC(zq, a->x, &a->fcur, a->c) != 0) return;
      misqpOfferCurrent(zq);
      misqpFinish(zq);
    }
    return;
  }
  ZqActiveSet* a = zq->act;
  ZqDriverState& dr = zq->drv;
  const int n = a->n;
  const int outlev = zq->opt.outlev;
  const bool lpModel = zq->pclass.is_lp != 0;
  bool prevSqp = false;
  bool abandon = false;
  double lsAlpha = 1.0, lsFirstCut = 1.0, dphi0 = 0.0, phi0 = 0.0;
  const bool misqp = a->misqp != 0;
  const bool stopAtFirst = zq->opt.mip_terminate == optWord("mip_terminate", "feasible");
  // Mixed-integer SQP: the rounded start point is the first incumbent
  // candidate.
  if (misqp) {
    if (misqpRound(zq, a->x) && slqpComputeFC(zq, a->x, &a->fcur, a->c) != 0) goto done;
    misqpOfferCurrent(zq);
    if (stopAtFirst && zq->mip.inc_found) {
      zq->return_code = ZQ_RC_MIP_FIRST_FEAS;
      goto done;
    }
  }
  // A restart of mixed-integer SQP evaluates the best incumbent as the next
  // trial point and accepts it.
  bool restartTrial;
  restartTrial = false;
  for (;;) {
    if (restartTrial) goto trial;
    // Head of the iteration.
    a->nu_iter = a->nu;
    a->eqp_count_it = 0;
    a->final_lp_retry = 1;
    a->eqp_computed = 0;
    // An SQP iteration at a new point; after a rejected SQP step an
    // LP+EQP iteration.
    if (sqpAlg && a->sqp_allowed && (a->step_accepted || a->misqp)) {
      a->slqp_fallback = 0;
      a->sqp_step = 1;
      a->direct_eqp = 1;
    } else {
      a->slqp_fallback = a->sqp_allowed && prevSqp ? 1 : 0;
      if (a->slqp_fallback && (lpModel || !a->qp_penalty)) a->pen_mode = 1;
      a->sqp_step = 0;
      a->direct_eqp = 0;
    }
    prevSqp = a->sqp_step != 0;
    // New point of an SQP iteration: the Hessian, and no elastic columns
    // unless the QP is penalised.
    if (a->sqp_allowed && a->step_accepted) {
      if (zq->num_iters == 0) slqpLambdaTransformFromPre(zq, a->plambda, a->lam);
      if (slqpComputeH(zq, 1, kEvalH, a->x) != 0) goto done;
      a->qp_shift = 0.0;
      if (lpModel || !a->qp_penalty) a->pen_mode = 0;
    }
    // Dynamic penalty: drop the elastic columns of satisfied linear rows.
    if (zq->opt.act_lppenalty == optWord("act_lppenalty", "dynamic") && a->pen_mode == 1) {
      bool linear = false;
      for (int i = 0; i < a->m; ++i) linear = linear || a->conLinear[i];
      if (linear && getLinearFeasErrInf(zq, a->c) < zq->opt.act_lpfeastol && LPnoLinPenaltyInit(zq) != 0) break;
    }
    // LP phase.
    // A started LP radius search re-enters at the LP step: the LP set-up
    // would reset its count and it would start over (and, with the radius
    // moving back and forth, never end).
    bool restartLp;
    abandon = false;
    LPinitialize(zq, a->pen_mode);
    do {
      restartLp = false;
      if (!a->fixed_ws) {
        if (LPstepModule(zq) != 0) goto done;
      } else {
        std::fill(a->dLP, a->dLP + n, 0.0);
        a->lp_dnorm = a->lp_dnorm_inf = 0.0;
      }
      if (zq->pclass.is_unconstrained && !a->sqp_step) {
        a->nwork = a->neqw = a->nineqw = a->nbnds = 0;
        std::fill(a->bnd_mark, a->bnd_mark + n, 0);
        std::fill(a->dLP, a->dLP + n, 0.0);
        a->aw_cnt = 0;
      } else {
        workingset(zq);
      }
      if (lpModel && !a->fixed_ws) {
        // The step is the LP step; a failed LP never moves the point.
        if (a->lp_status == 3) std::fill(a->dLP, a->dLP + n, 0.0);
        setStep(zq, 1.0);
        slqpLambdaTransformToPre(zq, a->xt, 1);
        std::copy(a->lamLP, a->lamLP + a->m + n, a->plambda);
        a->pred = 1.0;
        a->step_type = 2;
        a->alpha_c = 1.0;
        a->trial_pending = 1;
        a->dsoc_norm = 0.0;
        a->soc_pending = 0;
      } else {
        const int eqp = eqpPhase(zq);
        if (eqp == 1) goto done;
        restartLp = eqp == 2;
        // Predicted reduction.
        if (!restartLp && predictedReduction(zq, &abandon) != 0) goto done;
      }
    } while (restartLp);
    if (abandon) continue;
  trial:
    restartTrial = false;
    bool accepted;
    accepted = false;
    lsAlpha = lsFirstCut = 1.0;
    dphi0 = phi0 = 0.0;
    for (;;) {
      // Trial point.
      if (zq->eff.honorbnds == 1) {
        const double* xL = asXLo(zq);
        const double* xU = asXUp(zq);
        for (int j = 0; j < n; ++j) a->xt[j] = std::min(std::max(a->xt[j], xL[j]), xU[j]);
      }
      if (misqp) misqpRound(zq, a->xt);
      if (slqpComputeFC(zq, a->xt, &a->ftrial, a->ct) != 0) goto done;
      if (misqp) {
        for (int r = 0; r < a->rows; ++r)
          if (a->ct[r] <= -zq->opt.bndrange) a->point_defined = 0;
      }
      // Merit test.
      a->ratio = -1.0;
      a->ared = -1.0;
      bool smallRatio = false;
      if (a->point_defined) {
        a->viol_trial = slqpGetFeasErr1(zq, a->ct);
        a->merit = a->nu * a->viol + a->fcur;
        a->merit_trial = a->nu * a->viol_trial + a->ftrial;
        if (a->ls_trials == 0 && a->step_type != 3) {
          dphi0 = meritDirectDeriv(zq, a->dLP, a->wr, a->nu);
          phi0 = a->merit;
        }
        a->ared = slqpMeritAred(zq, a->nu, a->fcur, a->ftrial, a->c, a->ct);
        if (std::fabs(a->pred) < kTiny && std::fabs(a->ared) < kTiny && a->tiny_count <= 4) {
          a->ratio = 1.0;
          a->tiny_count += 1;
        } else {
          a->ratio = a->pred > 0 ? a->ared / a->pred : -1.0;
        }
        if (a->ratio < 1e-8 && !lpModel) smallRatio = smallRatioAccept(zq);
      }
      // Acceptance.
      const bool crossAll = dr.crossover && zq->opt.bar_maxcrossit < 2;
      const bool misqpForced = misqp && (a->restart_flag || a->mq_relax_flag);
      if (a->point_defined && (a->ratio >= 1e-8 || smallRatio || misqpForced || a->dnorm < 2 * kEps ||
                               (lpModel && !a->fixed_ws) || crossAll)) {
        zq->return_code = 0;
        slqpSaveDerivsForQN(zq);
        if (slqpComputeGA(zq, a->xt) != 0) goto done;
        if (zq->return_code >= 0) {
          slqpStepAccept(zq);
          a->qn_pending = 1;
          a->step_norm_log = a->dnorm;
          a->cg_log = a->cg_since_acc;
          accepted = true;
          break;
        }
        a->point_defined = 0;
        a->ratio = -1.0;
        if (dr.crossover) a->cross_gave_up = 1;
      }
      // Rejection.
      if (zq->opt.maxfevals > 0 && zq->num_fc_evals >= zq->opt.maxfevals) {
        zq->return_code = zq->feasible ? ZQ_RC_FEVAL_LIMIT_FEAS : ZQ_RC_FEVAL_LIMIT_INFEAS;
        copyOutputs(zq);
        goto done;
      }
      if (a->sqp_step && a->eqp_computed && norm2(a->dLP, n) > 1e-16) {
        // The QP step alone.
        a->alpha_eqp = 0.0;
        a->eqp_computed = 0;
        std::fill(a->dEQP, a->dEQP + n, 0.0);
        std::fill(a->seg, a->seg + n, 0.0);
        setStep(zq, 1.0);
        a->step_type = 5;
        continue;
      }
      if (a->soc_pending && a->point_defined && a->ared < 0 && a->ftrial <= a->fcur) {
        a->soc_pending = 0;
        if (slqpSOCstep(zq, a->xt, a->ct, a->dSOC) == 0) {
          cutStepToBounds(zq, a->xt, a->dSOC);
          a->dsoc_norm = norm2(a->dSOC, n);
          for (int j = 0; j < n; ++j) a->xt[j] += a->dSOC[j];
          a->step_type = 3;
          continue;
        }
      }
      a->soc_pending = 0;
      if (sqpAlg && !a->misqp && a->direct_eqp && a->ls_trials < zq->opt.linesearch_maxtrials) {
        // Merit line search along the QP step.
        slqpLSalpha(zq, zq->eff.linesearch, a->last_kind, a->delta, a->dnorm, dphi0, phi0, a->merit_trial,
                    &lsFirstCut, &lsAlpha);
        a->alpha_c = lsAlpha;
        setStep(zq, lsAlpha);
        a->step_type = 6;
        if (predictedReduction(zq, &abandon) != 0) goto done;
        if (!abandon) continue;
        break;
      }
      a->nu = a->nu_iter;
      a->step_accepted = 0;
      a->trial_pending = 0;
      if (a->sqp_step && !a->misqp) abandon = true;
      else a->direct_eqp = 0;
      break;
    }
    if (abandon) continue;
    // End of the iteration.
    a->dbg_delta_lp = a->delta_lp;
    a->dbg_delta_eqp = a->delta_eqp;
    a->dbg_delta = a->delta;
    a->dbg_delta_i = a->delta_i;
    // Mixed-integer SQP measures the step in the infinity norm.
    updatedelta(zq, accepted ? 1 : 0, a->ratio, misqp ? a->dnorm_inf : a->dnorm, a->dnorm_inf, a->dC_norm,
                a->alpha_c, &a->delta_lp, &a->delta);
    if (misqp) a->delta_i = misqpUpdateDeltaI(accepted ? 1 : 0, a->ratio, a->mq_normdI, a->delta_i);
    if (accepted) {
      zq->num_iters += 1;
      if (dr.crossover) dr.cross_iters += 1;
      a->iters_since_restart += 1;
      a->mq_relax_flag = 0;
    }
    zq->num_minor_iters += 1;
    slqpCheckTerminate(zq);
    if (misqp) {
      misqpOfferCurrent(zq);
      if (stopAtFirst && zq->mip.inc_found) {
        zq->return_code = ZQ_RC_MIP_FIRST_FEAS;
        zq->request_code = 5;
      }
    } else if (outlev >= 3 || (outlev == 2 && zq->num_iters % 10 == 0)) {
      const unsigned counters[2] = {unsigned(zq->num_iters), unsigned(zq->num_fc_evals)};
      printIter(zq, outlev, counters, unsigned(a->cg_log), a->step_accepted ? 1 : 2, a->fcur,
                dr.feas_error, dr.opt_error, a->step_norm_log);
    }
    printDebugIterAS(zq);
    a->cg_it = 0;
    if (accepted) a->cg_since_acc = 0;
    if (accepted && !misqp) {
      copyOutputs(zq);
      if (!dr.crossover)
        storeBestSolution(zq, zq->app_x, zq->lambda, zq->con_values, zq->obj_grad, zq->jac, dr.feas_error,
                        dr.opt_error, zq->obj_value);
    }
    if (accepted && (zq->opt.newpoint != optWord("newpoint", "none") || zq->zq_newpt_fn)) {
      const int saved = zq->request_code;
      zq->request_code = 6;
      if (slqpNewpoint(zq) != 0) break;
      zq->request_code = saved;
    }
    if (misqp && zq->request_code == 5) break;
    if (misqp && a->restart_flag) {
      // Restart from the best incumbent.
      if (double* B = slqpDenseQuasiNewton(zq)) misqpRescaleB(zq, n, B, a->gnorm_inf);
      std::copy(a->mq_best_x, a->mq_best_x + zq->app_n, zq->app_x);
      asFromHost(zq, kAsPoint);
      std::copy(a->px, a->px + n, a->xt);
      for (int j = 0; j < n; ++j) a->d[j] = a->xt[j] - a->x[j];
      setStepNorms(zq);
      a->trial_pending = 1;
      a->soc_pending = 0;
      misqpRestart(zq);
      restartTrial = true;
      continue;
    }
    if (misqp) a->mq_rescale_flag = 0;
    if (zq->request_code == 5 && !misqp) {
      const bool hasCons = zq->app_m > 0;
      if (!dr.crossover && a->restart_count < zq->eff.restarts && infeasibleStop(zq) && dr.feas_error > 1e-4 && hasCons &&
          zq->pclass.isConvex != 1) {
        a->restart_flag = 0;
        zq->return_code = 0;
        dr.converged = 0;
        zq->request_code = 1;
        restartInitialize(zq);
        a->iters_since_restart = 0;
        continue;
      }
      break;
    }
    if (penaltyUpdate(zq)) {
      a->delta = 1.0;
      a->delta_lp = 0.8 / std::sqrt(double(n));
      a->inc_penalty = 0;
    }
    if (accepted && !misqp && !dr.crossover && a->restart_count < zq->eff.restarts && zq->app_m > 0) {
      const bool stuck = !zq->feasible && !a->lin_feasible && dr.feas_error > 0.1 &&
                         (a->best_red < 1e-5 * (a->v_cur + 1.0) || a->delta_lp < 1e-5);
      const bool tooLong = zq->opt.restarts_maxit > 0 && a->iters_since_restart >= zq->opt.restarts_maxit;
      if (stuck || tooLong) {
        restartInitialize(zq);
        a->iters_since_restart = 0;
      }
    }
    LPskipCheck(zq);
  }
done:
  // End of the pass (mixed-integer SQP ends at its incumbent).
  if (zq->num_iters > 0 && !(a->misqp && zq->mip.inc_found)) {
    if (outlev == 2 && zq->num_iters % 10 != 0) {
      const unsigned counters[2] = {unsigned(zq->num_iters), unsigned(zq->num_fc_evals)};
      printIter(zq, outlev, counters, unsigned(a->cg_log), 1, a->fcur, dr.feas_error, dr.opt_error,
                a->step_norm_log);
    }
    if (!a->cross_gave_up) {
      copyOutputs(zq);
    } else if (outlev > 1) {
      // The barrier's result stands.
      const int k = zq->opt.bar_maxcrossit;
      if (dr.cross_iters < k) {
        zql_printf(zq, "Crossover mode unable to improve solution.\n");
      } else {
        zql_printf(zq, "Crossover mode unable to improve solution within %d iteration%s", k, k < 2 ? ".\n" : "s.\n");
      }
    }
  }
  asToPre(zq);
  slqpFinished(zq);
  qpReleaseKept(zq);
}
