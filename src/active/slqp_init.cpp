// Initialisation of one pass of the active-set method: sizes of the row
// form, LP models, work arrays, constants, the start point and its first
// termination test.
#include "active/slqp_init.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "active/active_block.h"
#include "active/as_eval.h"
#include "active/clp_layer.h"
#include "active/crossover_start.h"
#include "active/debug_as.h"
#include "active/lp_library.h"
#include "active/lp_setup.h"
#include "active/merit.h"
#include "active/misqp_hooks.h"
#include "active/presolved_view.h"
#include "active/terminate.h"
#include "active/ws_linsolver.h"
#include "core/context.h"
#include "core/output.h"
#include "eval/measures.h"
#include "options/mip_values.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/debug_files.h"
#include "runtime/profile.h"
#include "runtime/solve_log.h"
#include "zoquel.h"

namespace {

// A zero rc leaves the return code as it stands, for callees such as createModels that have
// already set their own. The result is always 0, so a caller can return this call directly.
int fail(ZQ_context* zq, int rc) {
  if (rc) zq->return_code = rc;
  zq->request_code = 5;
  closeSlqpDebugFiles(zq);
  return 0;
}

void summaryLine(ZQ_context* zq, const char* text) {
  if (zq->opt.debug != optWord("debug", "problem") || zq->opt.outlev < 1 || !zq->drv.dbg_act) return;
  if (FILE* f = zq->drv.dbg_act->stream[0]) std::fputs(text, f);
}

// Counts the rows the method works with, as opposed to the m constraints. A type 3 constraint
// enters ineq and again ranged, so it takes two rows. With types 4, 1, 3 and no complementarity
// pairs, eq is 1, ineq 2 and ranged 1, which gives mE = 1, mI = 3 and rows = 4. conType must be
// filled before the call.
void sizes(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int n = zq->pre_n, m = zq->pre_m;
  a->n = n;
  a->m = m;
  // The presolved count wins when it is positive; otherwise an MPEC falls back to the context's
  // own count, and other problems get 0.
  a->num_cc = zq->pre_num_compcons > 0 ? zq->pre_num_compcons : (zq->pclass.is_mpec ? zq->num_compcons : 0);
  int eq = 0, ranged = 0, ineq = 0;
  for (int i = 0; i < m; ++i) {
    const int t = a->conType[i];
    eq += t == 4;
    ranged += t == 3;
    ineq += t == 1 || t == 2 || t == 3;
  }
  a->num_ranged = ranged;
  a->mE = eq;
  a->mI = ineq + ranged + a->num_cc;
  a->rows = a->mE + a->mI;
  a->nnzJ = zq->pre_nnzJ;
  int64_t two = 0;
  const int* cons = asJacCons(zq);
  // Entries of type 3 constraints are counted apart because they appear once more in the second
  // row.
  for (int64_t k = 0; k < a->nnzJ; ++k) two += a->conType[cons[k]] == 3;
  a->nnzJ_two = two;
  // Each complementarity pair adds two entries. With 10 Jacobian entries, 2 pairs and 3 entries in
  // ranged constraints this is 10 + 4 + 3 = 17. The casts here and below make the products 64-bit,
  // so large problems do not overflow an int.
  a->lp_nnzJ = a->nnzJ + 2 * int64_t(a->num_cc) + two;
  a->aw_cap = a->lp_nnzJ + n;
  a->aug_nnz = a->lp_nnzJ + 3 * int64_t(n);
  a->kkt_nnz = a->lp_nnzJ + zq->pre_nnzH + a->miss_diag + 2 * int64_t(n);
  a->sys_order = int64_t(a->rows) + 2 * int64_t(n);
  a->dense_work = 66 * int64_t(std::max(a->rows, n)) + 64;
}

void penaltyMode(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const bool sqp = zq->eff.algorithm == optWord("algorithm", "sqp");
  a->qp_penalty = 1;
  // Only a plain SQP pass can lose the penalty: by the option none, or by auto from 1000
  // constraints on. The active-set algorithm and mixed-integer SQP keep it at 1.
  if (sqp && !a->misqp) {
    const int q = zq->opt.act_qppenalty;
    if (q == optWord("act_qppenalty", "none") || (q == optWord("act_qppenalty", "auto") && a->m >= 1000))
      a->qp_penalty = 0;
  }
  int mode = 0;
  if (a->qp_penalty) {
    if (zq->pclass.is_lp) {
      mode = 0;
    } else if (zq->opt.act_lppenalty == optWord("act_lppenalty", "nonlinear")) {
      mode = 2;
    } else {
      mode = 1;
    }
  }
  // Comes last because it overrides whatever was chosen above, including mode 0 of an LP or of a
  // pass without penalty.
  if (zq->drv.crossover) mode = 1;
  // Row maps are needed for the mode-2 counts.
  LPpenaltySizes(zq, mode);
}

int createModels(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int solver = zq->opt.act_lpsolver;
  if (solver == optWord("act_lpsolver", "internal")) {
    // A model is reused only in warm mode 2 and when one is there; in all other cases the old one
    // is deleted first, so that replacing the pointer leaks nothing.
    if (!(a->warm_mode == 2 && zq->tail.clp_model)) {
      zqClpDelete(static_cast<ZqClpModel*>(zq->tail.clp_model));
      zq->tail.clp_model = zqClpNew();
    }
    // The second model serves the multiplier LP of a termination test; it is
    // made when that LP is first solved (most passes never solve it, and a
    // model costs its whole message table).
    zqClpDelete(static_cast<ZqClpModel*>(zq->tail.clp_model2));
    zq->tail.clp_model2 = nullptr;
    // Reached with a null pointer only if zqClpNew gave none. The return code is set here, which
    // is why slqpInitialize calls fail with 0.
    if (!zq->tail.clp_model) {
      zq->return_code = ZQ_RC_LP_SOLVER_ERR;
      if (zq->opt.outlev > 0) summaryLine(zq, "\nCould not create CLP model.\n");
      return 0;
    }
    return 1;
  }
  if (solver == optWord("act_lpsolver", "cplex")) return cplexCreateModels(zq);
  return dravixCreateModels(zq);
}

double norm2(const double* v, int n) {
  double s = 0.0;
  for (int j = 0; j < n; ++j) s += v[j] * v[j];
  return std::sqrt(s);
}

}  // namespace

int slqpInitialize(ZQ_context* zq, int /*flag*/) {
  ZqActiveSet* a = zqActiveBlock(zq);
  ZqDriverState& d = zq->drv;
  zq->request_code = 4;
  // The context's warm mode: 2 on a MIP node re-solve, whose copy carries
  // the LP model of the context it was copied from.
  a->warm_mode = zq->warm_start;
  // Mixed-integer SQP: a mixed-integer solve's own pass under the SQP
  // algorithm; under the active-set algorithm the same hooks run on LP+EQP
  // iterations.
  a->misqp = zq->mip.is_mip && (zq->eff.algorithm == optWord("algorithm", "sqp") ||
                         zq->eff.algorithm == optWord("algorithm", "active")) &&
             !zq->drv.crossover;
  if (!openSlqpDebugFiles(zq)) {
    zq->request_code = 5;
    return 0;
  }
  if (a->misqp) misqpInit(zq);
  // Working-set linear solver.
  const int ls = zq->eff.linsolver;
  // Must precede the choice of aug_solver, so that these two also take the hybrid branch: 4 below
  // 10000 presolved variables, 5 from 10000 on.
  if (ls == optWord("linsolver", "ma97") || ls == optWord("linsolver", "ma86")) {
    zq->eff.linsolver = optWord("linsolver", "hybrid");
  }
  a->aug_solver = zq->eff.linsolver == optWord("linsolver", "hybrid") ? (zq->pre_n < 10000 ? 4 : 5)
                                                                        : zq->eff.linsolver;
  // Has to be evaluated before warm_mode is set to 1 further down. When true, the sizes, arrays,
  // row maps and LP models of the earlier pass stay in use.
  const bool keep = a->warm_mode == 2 && zq->opt.mip_method == kZqMethodSeqBnb && a->x;
  asViewBuild(zq);
  if (!keep) {
    // The order matters: sizes sets n, m and mE, which the allocation and the row permutation take
    // as arguments.
    sizes(zq);
    zqlMallocForActive(zq, a->n, a->m);
    slqpPermuteC(zq, a->m, a->mE, a->conType, a->con2row, a->row2con);
    penaltyMode(zq);
    if (!zq->pclass.is_unconstrained && !createModels(zq)) return fail(zq, 0);
  }
  // Constants.
  a->pen_ceiling = 1e20;
  a->ws_tol = 1e-8;
  a->ls_factor = 0.1;
  a->suff_frac = 0.1;
  a->mult_pen_limit = 3;
  a->rs_limit = 5;
  a->lp_count_limit = 10;
  a->rs_dir = -1;
  a->rs_continue = 0;
  a->radius_ratio = 1.0;
  a->min_radius = 1e-6;
  a->lp_reset = 1;
  a->data_refresh = 0;
  a->lp_kept_basis = 0;
  // The value 2 has served its purpose by now: both keep and createModels have read it.
  a->warm_mode = 1;
  a->lp_first_solve = 1;
  a->inc_penalty = a->large_pen_count = a->mult_pen_count = 0;
  a->dsoc_norm = 0.0;
  // A crossover keeps the step norm and the errors it finds here; other passes start from the
  // largest errors.
  if (!d.crossover) {
    a->dnorm = 0.0;
    d.feas_error = d.opt_error = DBL_MAX;
  }
  a->dual_feas = a->comp_err = DBL_MAX;
  a->grad_retry = 1;
  a->final_lp_retry = 1;
  a->rs_count = 1;
  const int par = zq->opt.act_parametric;
  a->radius_flag = par == optWord("act_parametric", "yes") ||
                   (par == optWord("act_parametric", "maybe") && zq->pclass.is_bound_constrained &&
                    !zq->pclass.is_unconstrained);
  a->sqp_allowed = zq->eff.algorithm == optWord("algorithm", "sqp") && !zq->pclass.is_lp && !zq->role[kZqRoleSqpQp];
  a->lp_count_it = 0;
  a->step_accepted = 1;
  a->ill_count = 0;
  a->nu = a->nu_iter = zq->eff.initpenalty;
  const int n = a->n;
  // The radius grows with the dimension: n = 100 and an option value of 1 give 10. For an LP it is
  // so large that it hardly restricts a step.
  a->delta = zq->pclass.is_lp ? 1e100 : std::sqrt(double(n)) * zq->opt.delta;
  a->lp_factor = 0.8;
  a->alpha_c_max = a->alpha_eqp_max = a->alpha_eqp = 1.0;
  a->fixed_ws = 0;
  a->factor09 = 0.9;
  a->direct_eqp = 0;
  a->last_kind = 1;
  a->delta_i = a->delta_i_saved = std::floor(std::min(a->delta, 1e300));
  a->restart_count = a->restart_flag = 0;
  a->small_ratio_count = a->tiny_count = 0;
  a->xtol_count = a->ftol_count = 0;
  // Controls of the working-set linear solvers (an LP never factors).
  slqpSolverControls(zq);
  if (!zq->pclass.is_unconstrained) {
    LPparms(zq);
    // The square root cancels the one in delta: for a non-LP with n = 100 and delta = 10 the
    // result is 0.8 * 10 / 10 = 0.8. The max avoids dividing by zero when there are no variables.
    a->delta_lp = a->lp_factor * a->delta / std::sqrt(double(std::max(n, 1)));
  }
  if (zq->opt.debug == optWord("debug", "problem")) stopTimer(zq->profile, kZqWallSetup);
  // Start point.
  std::copy(a->px, a->px + n, a->x);
  std::copy(a->px, a->px + n, a->x0);
  a->fcur = a->pobj;
  a->point_defined = 1;
  // An undefined objective does not end the pass at once; the constraints are evaluated too, so
  // both messages can appear before the common exit below.
  if (!std::isfinite(a->fcur)) {
    a->point_defined = 0;
    zql_printf(zq, "ERROR: Objective function undefined at the initial point.\n");
    zql_printf(zq, "       Please choose an initial point where the objective is defined.\n");
  }
  const int bad = slqpFormC(zq, a->m, a->mE, a->pc, asCLo(zq), asCUp(zq), a->conType, a->x, a->c);
  // A negative result means that every constraint is defined; otherwise it is the index used for
  // the message.
  if (bad >= 0) {
    a->point_defined = 0;
    if (zq->con_names && zq->con_names[bad]) {
      zql_printf(zq, "\nERROR: Constraint %s is undefined at the initial point.\n", zq->con_names[bad]);
    } else {
      zql_printf(zq, "\nERROR: Constraint c[%d] is undefined at the initial point.\n", bad);
    }
    zql_printf(zq, "       Please choose an initial point where all functions are defined.\n");
  }
  if (!a->point_defined) return fail(zq, ZQ_RC_EVAL_ERR);
  slqpGetAptrs(zq, n, a->nnzJ, asJacVars(zq), asJacCons(zq), a->conType, a->col_cnt);
  const int rc = slqpFormGA(zq, n, a->nnzJ, a->pjac, asJacVars(zq), asJacCons(zq), a->pgrad, a->x, zq->opt.outlev);
  // Only a negative code ends the pass. A positive one is stored and iteration setup goes on;
  // outside a crossover it is cleared to 0 if the stop test does not converge.
  zq->return_code = rc;
  if (rc < 0) return fail(zq, rc);
  a->gnorm_inf0 = a->gnorm_inf;
  if (!zq->pclass.is_unconstrained) LPsetJacStructure(zq);
  a->xnorm = norm2(a->x, n);
  a->viol = slqpGetFeasErr1(zq, a->c);
  // On the host's form, as the stop test measures it.
  asToHost(zq, kAsPoint | kAsValues);
  // Reads the host's arrays, so asToHost has to run first. A negative app_m counts as no
  // constraints.
  d.feas_error = getFeaserr(zq, zq->app_n, std::max(zq->app_m, 0), zq->app_x, zq->app_xLoBnds, zq->app_xUpBnds,
                            zq->con_values, zq->con_lo_bnds, zq->con_up_bnds, nullptr, nullptr);
  // Never below 1: an initial error of 250 gives 250, one of 0.02 gives 1. A crossover keeps the
  // divisor it already has.
  if (!d.crossover) d.feas_divisor = std::max(1.0, d.feas_error);
  a->lambda_inf = 0.0;
  if (zq->opt.outlev > 1 && !d.crossover && !a->misqp) {
    printIterHead(zq, zq->opt.outlev, zq->num_iters, a->fcur, d.feas_error);
  }
  if (zq->opt.outlev > 1) printDebugHeadAS(zq, asObjToApp(zq, a->fcur), a->viol, a->nu);
  if (!d.crossover) {
    checkLambdaSign(zq, a->m, a->conType, asCLo(zq), asCUp(zq), a->pc, n, a->varType, asXLo(zq), asXUp(zq), a->x,
                    a->plambda);
    slqpTestStop(zq, 1);
    if (d.converged) {
      // An LP gets no warning, since for it the first-order conditions are sufficient for
      // optimality.
      if (!zq->pclass.is_lp) {
        zql_printf(zq, "\nWARNING: The initial point is a stationary point and only the first order\n");
        zql_printf(zq, "         optimality conditions have been verified.\n");
      }
      a->opt_source = 1;
      // Convergence at the start still returns 1; the caller tells it from a pass that can iterate
      // by request code 5. The return code is not reset on this branch, unlike on the other.
      zq->request_code = 5;
      closeSlqpDebugFiles(zq);
    } else {
      zq->return_code = 0;
    }
  } else {
    crossoverStart(zq);
  }
  d.alg_init_done = 1;  // the final report prints its statistics
  return 1;
}
