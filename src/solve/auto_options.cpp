// Initialisation of one continuous solve and its automatic options.
#include "solve/auto_options.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "core/context.h"
#include "core/output.h"
#include "model/model.h"
#include "model/model_facts.h"
#include "options/option_checks.h"
#include "options/option_print.h"
#include "options/option_rows.h"
#include "presolve/presolve_maps.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "runtime/profile.h"
#include "runtime/solve_log.h"
#include "solve/driver_common.h"
#include "solve/meta_solvers.h"
#include "eval/measures.h"
#include "eval/scaling.h"
#include "interior/bar_init.h"

namespace {

constexpr double kEqualTol = 4.440892098500626e-16;  // 2^-51

// Algorithm numbers (the option's words).
constexpr int kDirect = optWord("algorithm", "direct");
constexpr int kCg = optWord("algorithm", "cg");
constexpr int kActive = optWord("algorithm", "active");
constexpr int kSqp = optWord("algorithm", "sqp");

// With the automatic value 0 both this test and activeAlg are false, so neither means anything
// until determineAutoOptions has settled the algorithm.
bool barrierAlg(int alg) { return alg == kDirect || alg == kCg; }
bool activeAlg(int alg) { return alg == kActive || alg == kSqp; }
bool mipSub(const ZQ_context* zq) { return zq->role[kZqRoleMipSub] != 0; }
bool repeat(const ZQ_context* zq) { return zq->repeat_solve != 0; }
int numConic(const ZQ_context* zq) { return zq->model ? zq->model->n_conic : 0; }

// The facts of the presolved problem that the rules read.
struct Facts {
  bool lp, qp, qcqp, mpec, bndOnly, unconstrained, convex;
  int ineqItems;     // presolved inequalities + finite variable bounds
  bool moreEq;       // more equalities and fixed variables than variables
  int numIneq;
  int finiteBnds;
  int fixed;
};

Facts factsOf(const ZQ_context* zq) {
  const ZqProblemClass& p = zq->pclass;
  Facts f{};
  f.lp = p.is_lp;
  f.qp = p.is_qp;
  f.qcqp = p.is_qcqp;
  f.mpec = p.is_mpec;
  f.bndOnly = p.is_bound_constrained;
  f.unconstrained = p.is_unconstrained;
  // False covers both a problem known to be non-convex (-1) and one whose convexity is undecided;
  // the rules for convex problems need a definite 1.
  f.convex = p.isConvex == 1;
  f.numIneq = p.pre_num_ineq;
  f.finiteBnds = p.pre_num_finite_bnds;
  f.fixed = p.pre_num_fixed;
  f.ineqItems = p.pre_num_ineq + p.pre_num_finite_bnds;
  f.moreEq = p.pre_more_eq_than_vars != 0;
  return f;
}

void resetSolveState(ZQ_context* zq) {
  zq->return_code = 0;
  ZqDriverState& d = zq->drv;
  d.converged = 0;
  d.fstop_reached = 0;
  d.crossover = 0;
  d.restart = 0;
  d.bar_outer_iters = 0;
  d.bar_inner_iters = 0;
  zq->fd_terminated = 0;
  zq->num_iters = 0;
  zq->num_minor_iters = 0;
  zq->num_cg_iters = 0;
  // The largest double stands for "not measured yet", so a real error compares as smaller.
  d.opt_error = DBL_MAX;
  d.opt_error2 = DBL_MAX;
  d.opt_divisor = 1.0;
  if (zq->profile) {
    // Phase slots of the algorithms; the whole-solve and evaluation slots
    // keep running.
    for (int s = kZqWallSetup; s <= kZqWallLineSearch; ++s) zq->profile->wall_total[s] = 0.0f;
    for (int s : {int(kZqWallAv), int(kZqWallATv), int(kZqWallHv), int(kZqWallIqp), int(kZqWallATAProduct),
                  int(kZqWallAugForm), int(kZqWallKktForm)}) {
      zq->profile->wall_total[s] = 0.0f;
    }
  }
}

// The automatic rules write into these copies, and the host's options keep their automatic marks.
// Later code depends on that split: printAutoOptions and the correctors rule look at zq->opt to
// see whether a value was chosen by the host. hessopt and honorbnds are read from eff as well but
// are not filled here.
void fillEffectiveCopies(ZQ_context* zq) {
  ZqEffectiveOptions& e = zq->eff;
  const ZqOptions& o = zq->opt;
  e.initpenalty = o.initpenalty;
  e.algorithm = o.algorithm;
  e.blasoption = o.blasoption;
  e.act_qpalg = o.act_qpalg;
  e.bar_initpt = o.bar_initpt;
  e.bar_feasible = o.bar_feasible;
  e.bar_murule = o.bar_murule;
  e.bar_initmu = o.bar_initmu;
  e.bar_penaltyrule = o.bar_penaltyrule;
  e.bar_penaltycons = o.bar_penaltycons;
  // "equalities" needs equality constraints, "all" needs constraints.
  if (e.bar_penaltycons == optWord("bar_penaltycons", "equalities") && zq->pclass.pre_num_eq == 0) {
    e.bar_penaltycons = 0;
  } else if (e.bar_penaltycons == optWord("bar_penaltycons", "all") && zq->pre_m == 0) {
    e.bar_penaltycons = 0;
  }
  e.linesearch = o.linesearch;
  e.bar_switchrule = o.bar_switchrule;
  e.linsolver = o.linsolver;
  e.maxit = o.maxit;
  e.bar_maxcorrectors = o.bar_maxcorrectors;
  e.bar_directinterval = o.bar_directinterval;
  e.bar_slackboundpush = o.bar_slackboundpush;
  e.bar_linsys = o.bar_linsys;
  e.restarts = o.restarts;
  e.ncvx_qcqp_init = o.ncvx_qcqp_init;
}

// Honour-bounds values of every variable and their presolved copies.
void settleHonourBounds(ZQ_context* zq) {
  // Entries of -1 mean that the variable has no setting of its own and takes the general mode:
  // with mode 1, the entries {-1, 0, 2} become {1, 0, 2}. The resolved values stay in
  // var_honorbnds, so a filled entry is no longer -1 on a later call.
  const int n = zq->app_n;
  int mode = zq->eff.honorbnds;
  if (!zq->var_honorbnds) {
    zql_malloc_int(zq, &zq->var_honorbnds, std::max(n, 1));
    for (int j = 0; j < n; ++j) zq->var_honorbnds[j] = -1;
  }
  for (int j = 0; j < n; ++j) {
    if (zq->var_honorbnds[j] == -1) zq->var_honorbnds[j] = mode;
  }
  const int pn = zq->pre_n;
  zqAlloc(zq, &zq->drv.pre_honorbnds, std::max(pn, 1));
  for (int k = 0; k < pn; ++k) {
    // A missing map means that presolved and original indices are the same.
    const int j = zq->pre_to_app_var ? zq->pre_to_app_var[k] : k;
    int v = zq->var_honorbnds[j];
    // Variables in a complementarity pair are forced to 1 in the presolved copy only.
    // var_honorbnds keeps its own value, which is why startInsideBounds tests cc_partner again for
    // itself.
    if (zq->cc_partner && zq->cc_partner[j] >= 0) v = 1;
    zq->drv.pre_honorbnds[k] = v;
  }
  if (zq->con_honorbnds_given && zq->con_honorbnds) {
    const int pm = zq->pre_m;
    zqAlloc(zq, &zq->drv.pre_con_honorbnds, std::max(pm, 1));
    for (int k = 0; k < pm; ++k) {
      const int i = zq->pre_to_app_con ? zq->pre_to_app_con[k] : k;
      zq->drv.pre_con_honorbnds[k] = zq->con_honorbnds[i];
    }
  }
}

// The presolved copies are rebuilt from these by settleHonourBounds.
void zeroHonourBounds(ZQ_context* zq) {
  // Overwrites individual settings too, so settleHonourBounds finds no -1 to replace. If the array
  // does not exist yet, the zero mode alone has the same effect, because the new array is filled
  // from it.
  zq->eff.honorbnds = 0;
  for (int j = 0; zq->var_honorbnds && j < zq->app_n; ++j) zq->var_honorbnds[j] = 0;
}

// Sizes the quasi-Newton storage from the presolved problem. With lmsize 10 and 1000 presolved
// variables, lbfgs gets two arrays of 10000 entries and one of 400; bfgs and sr1 get only the four
// vectors. The products are formed in 64 bits because both factors are int64_t.
void allocQuasiNewton(ZQ_context* zq) {
  ZqDriverState& d = zq->drv;
  const int h = zq->eff.hessopt;
  const bool qn = h == optWord("hessopt", "bfgs") || h == optWord("hessopt", "sr1") || h == optWord("hessopt", "lbfgs");
  d.qn_flag = qn ? 1 : 0;
  // The flag above is refreshed even on this path; dimensions and arrays stay as the earlier solve
  // left them.
  if (zq->warm_start == 2) return;  // a MIP node re-solve reuses its storage
  d.qn_dims[0] = 1;
  d.qn_dims[1] = 1;
  if (!qn) return;
  const int64_t pn = std::max(zq->pre_n, 1);
  const int64_t L = zq->opt.lmsize;
  if (h == optWord("hessopt", "lbfgs")) {
    d.qn_dims[0] = zq->pre_n;
    d.qn_dims[1] = int(2 * L);
  }
  for (int k = 0; k < 3; ++k) zqAlloc(zq, &d.qn_vecs[k], pn);
  zqAlloc(zq, &d.qn_vecs[3], std::max<int64_t>(zq->pre_nnzJ, 1));
  if (h == optWord("hessopt", "lbfgs")) {
    zqAlloc(zq, &d.qn_lm[0], L * pn);
    zqAlloc(zq, &d.qn_lm[1], L * pn);
    zqAlloc(zq, &d.qn_lm[2], 4 * L * L);
  }
}

// Needs both a forward-difference gradient choice and termination by error estimate; otherwise
// nothing is allocated. The two tables exist only for "forward", so code serving "user_forward"
// must not expect them. For 100 variables and 2 callbacks they hold 202 and 200 entries.
void allocErrorEstimation(ZQ_context* zq) {
  const int g = zq->opt.gradopt;
  const bool forward = g == optWord("gradopt", "forward");
  if (!(forward || g == optWord("gradopt", "user_forward")) ||
      zq->opt.findiff_terminate != optWord("findiff_terminate", "errest")) {
    return;
  }
  zq->fd_errest = 1;
  const int64_t n = std::max(zq->app_n, 1);
  // Without a model or callbacks the count is raised to 1, so the table sizes never become zero.
  const int64_t cbs = std::max(zq->model ? zq->model->n_cb : 0, 1);
  zqAlloc(zq, &zq->fd_base_x, n);
  zqAlloc(zq, &zq->fd_base_lambda, std::max(zq->app_m, 1));
  if (forward) {
    zqAlloc(zq, &zq->fd_lag_table, (n + 1) * cbs);
    zqAlloc(zq, &zq->fd_step_table, n * cbs);
  }
  zqAlloc(zq, &zq->fd_err_bounds, n);
}

// The QCQP relaxation start point.
void relaxationStart(ZQ_context* zq) {
  const bool relaxCtx = zq->sub_kind == kZqKindQcqpRelax;
  const int v = zq->eff.ncvx_qcqp_init;
  // The relaxCtx test keeps a relaxation solve that carries a positive ncvx_qcqp_init from
  // starting another relaxation inside itself.
  if (!((zq->drv.nonconvex_quad && v == -1) || (!relaxCtx && v > 0))) return;
  if (!ncvxqp_solveRelaxation(zq, zq->app_x)) return;
  // The point has changed, so the old function values no longer belong to it. Evaluating,
  // measuring and storing it here makes it the point that startPointWithinBounds works from and
  // falls back to.
  zq->drv.eval_state = 0;
  zq->drv.first_eval_code = zqEvalFunctions(zq);
  zqMeasurePoint(zq);
  zqStoreBest(zq);
  if (zq->opt.outlev > 0) zql_printf(zq, "Zoquel set start point with the strategy specified by ncvx_qcqp_init.\n");
}

// Silent for repeated solves and when nothing moved. "Further inside" is used when the point
// already satisfied the original bounds before the shift.
void printShift(ZQ_context* zq, int k, bool inside, bool presolved) {
  if (k <= 0 || repeat(zq)) return;
  const char* where = inside ? (presolved ? "further inside presolved bounds" : "further inside bounds")
                             : (presolved ? "to satisfy presolved bounds" : "to satisfy bounds");
  if (k == 1) {
    zql_printf(zq, "Zoquel shifted start point %s (1 variable).\n", where);
  } else {
    zql_printf(zq, "Zoquel shifted start point %s (%d variables).\n", where, k);
  }
}

// Compares with the original bounds, not the tightened ones; a point lying exactly on a bound
// counts as inside.
bool pointInside(const ZQ_context* zq) {
  for (int j = 0; j < zq->app_n; ++j) {
    if (zq->app_x[j] < zq->app_xLoBnds[j] || zq->app_x[j] > zq->app_xUpBnds[j]) return false;
  }
  return true;
}

// The start point within the bounds.
void startPointWithinBounds(ZQ_context* zq) {
  const int n = zq->app_n;
  double* x = zq->app_x;
  const bool presolveOn = zq->opt.presolve != optWord("presolve", "no");
  // Without tightened arrays the original bounds serve in their place, so tLo and tUp can be read
  // in every case.
  const double* tLo = zq->app_xLoTight ? zq->app_xLoTight : zq->app_xLoBnds;
  const double* tUp = zq->app_xUpTight ? zq->app_xUpTight : zq->app_xUpBnds;
  // Taken before x is changed, because the message at the end describes the point as it came in.
  const bool inside = pointInside(zq);
  ZqDriverState& d = zq->drv;

  // The active-set algorithms only need the point on or within the bounds, so x is projected: 5
  // with bounds [0, 3] becomes 3. The honour-bounds settings play no part here, unlike in the push
  // of the other branch.
  if (activeAlg(zq->eff.algorithm)) {
    const double* lo = presolveOn ? tLo : zq->app_xLoBnds;
    const double* up = presolveOn ? tUp : zq->app_xUpBnds;
    int k = 0;
    for (int j = 0; j < n; ++j) {
      if (x[j] < lo[j]) {
        x[j] = lo[j];
        ++k;
      }
      if (x[j] > up[j]) {
        x[j] = up[j];
        ++k;
      }
    }
    printShift(zq, k, false, presolveOn);
    // Function values of the unprojected point must not be reused.
    if (k > 0) d.eval_state = 0;
  } else {
    const int mode = zq->eff.honorbnds;
    const bool autoHonour = zq->opt.honorbnds == -1;  // automatic
    // With honorbnds automatic and zq->feasible set, the point is left alone unless the settled
    // mode is 1 or 2 or there are complementarity constraints.
    const bool run = (autoHonour && !zq->feasible) || mode == 1 || mode == 2 || zq->num_compcons > 0;
    if (run) {
      // The second push below must start from the same point as the first, not from its result.
      std::vector<double> saved(x, x + n);
      double eBest = d.feas_error;
      bool firstAcceptance = true;
      int moved = 0;
      // One push and its acceptance test; returns the components kept moved.
      auto pushAndDecide = [&](const double* lo, const double* up) {
        int k = startInsideBounds(zq, n, x, lo, up, zq->var_honorbnds);
        if (k > 0) {
          d.eval_state = 0;
          // Only an automatic choice is put on trial. With complementarity constraints or mode 1
          // the move is kept whatever it does to feasibility, and eval_state stays 0.
          if (zq->num_compcons == 0 && autoHonour && mode != 1) {
            d.first_eval_code = zqEvalFunctions(zq);
            const double e = zqFeasError(zq);
            // The first accepted push may worsen feasibility slightly, later ones must improve it.
            // With eBest 2 the allowance is 0.002, so an error of 2.0015 passes; a second push
            // then has to come in below 2.0015. For eBest under 1 the allowance is a flat 0.001.
            const double threshold = firstAcceptance ? 0.001 * std::max(1.0, eBest) : 0.0;
            if (e - eBest < threshold) {
              eBest = e;
              firstAcceptance = false;
              d.eval_state = 1;
            } else {
              double fe = 0, oe = 0;
              // A rejected push brings back the point together with its multipliers, function
              // values and derivatives, so they stay consistent with one another, and it counts as
              // no move.
              restoreBestSolution(zq, &fe, &oe, &zq->obj_value, x, zq->lambda, zq->con_values, zq->obj_grad,
                                  zq->jac);
              k = 0;
            }
          }
        }
        d.feas_error = eBest;
        zqStoreBest(zq);
        zqMeasurePoint(zq);
        return k;
      };
      moved = pushAndDecide(tLo, tUp);
      // If presolve tightened bounds, the start is also tried against the original ones. Since the
      // first trial may already have updated eBest, the second competes with its result. The
      // restore after it fetches the stored best point, and the reported count is that of the
      // second push whenever it kept a move.
      if (!zq->no_initpt && d.num_tightened > 0) {
        std::copy(saved.begin(), saved.end(), x);
        const int k2 = pushAndDecide(zq->app_xLoBnds, zq->app_xUpBnds);
        double fe = 0, oe = 0;
        restoreBestSolution(zq, &fe, &oe, &zq->obj_value, x, zq->lambda, zq->con_values, zq->obj_grad, zq->jac);
        if (k2 > 0) moved = k2;
      }
      printShift(zq, moved, inside, presolveOn);
    }
  }

  if (presolveOn) {
    // f counts all variables the presolve eliminated, g those whose value had to change. With
    // three eliminated and one already at its value, the message says 3, while g is 2 and forces a
    // new evaluation.
    int f = 0, g = 0;
    for (int j = 0; j < n; ++j) {
      if (!presolveVarFixedByOperation(zq, j)) continue;
      ++f;
      if (x[j] != tLo[j]) {
        // The tightened lower bound serves as the value of a variable fixed by the presolve.
        x[j] = tLo[j];
        ++g;
      }
    }
    if (!repeat(zq)) {
      if (f == 1) zql_printf(zq, "Zoquel fixing 1 variable eliminated from the presolve.\n");
      if (f >= 2) zql_printf(zq, "Zoquel fixing %d variables eliminated from the presolve.\n", f);
    }
    if (g > 0) d.eval_state = 0;
  }
}

}  // namespace

int appHasLinearVariables(const ZQ_context* zq) {
  for (int j = 0; j < zq->app_n; ++j) {
    if (appIsLinearVariable(zq, j)) return 1;
  }
  return 0;
}

// A missing array or an index outside the problem gives 0 rather than an error, so callers need
// not test either.
int appIsLinearVariable(const ZQ_context* zq, int i) {
  return zq->linear_vars && i >= 0 && i < zq->app_n && zq->linear_vars[i] == 1 ? 1 : 0;
}

// Type codes 1 and 2 both count as integer; any other code, a missing type array or an index out
// of range gives 0.
int appIsIntegerVariable(const ZQ_context* zq, int i) {
  return zq->var_types && i >= 0 && i < zq->app_n && (zq->var_types[i] == 1 || zq->var_types[i] == 2) ? 1 : 0;
}

void printContinuousProbType(ZQ_context* zq) {
  if (repeat(zq)) return;
  const ZqProblemClass& p = zq->pclass;
  // The order is plain, convex, non-convex, whereas byConvexity takes convex, non-convex, plain;
  // the call for QPs reorders the entries accordingly.
  const char* conv3[] = {"The problem is identified as a QP.\n", "The problem is identified as a convex QP.\n",
                         "The problem is identified as a non-convex QP.\n"};
  auto byConvexity = [&p](const char* convex, const char* nonconvex, const char* plain) {
    // Only 1 and -1 lead to a statement about convexity; any other value prints the plain class.
    return p.isConvex == 1 ? convex : p.isConvex == -1 ? nonconvex : plain;
  };
  // Printed only when no narrower linearly constrained class applies, so an LP or QP is not
  // announced twice.
  if (p.is_lin_constrained && !p.is_lp && !p.is_qp && !p.is_bound_constrained && !p.is_unconstrained) {
    zql_printf(zq, "The problem is linearly constrained.\n");
  }
  if (p.is_lp) zql_printf(zq, "The problem is identified as an LP.\n");
  if (p.is_qp) zql_printf(zq, "%s", byConvexity(conv3[1], conv3[2], conv3[0]));
  if (p.is_qcqp) {
    zql_printf(zq, "%s",
               byConvexity("The problem is identified as a convex QCQP.\n",
                           "The problem is identified as a non-convex QCQP.\n", "The problem is identified as a QCQP.\n"));
  }
  if (p.is_mpec) zql_printf(zq, "The problem is identified as an MPEC.\n");
  if (p.is_bound_constrained) {
    zql_printf(zq, !zq->lsq         ? "The problem is identified as bound constrained only.\n"
                   : p.is_linear_lsq ? "The problem is identified as bound constrained linear least-squares.\n"
                                     : "The problem is identified as bound constrained least-squares.\n");
  }
  if (p.is_unconstrained) {
    zql_printf(zq, !zq->lsq         ? "The problem is identified as unconstrained.\n"
                   : p.is_linear_lsq ? "The problem is identified as unconstrained linear least-squares.\n"
                                     : "The problem is identified as unconstrained least-squares.\n");
  }
}

// Each argument comes in with its option value and is replaced only while it holds its automatic
// mark: 0, -1 or, for some, any negative or non-positive value. The blocks run from special to
// general and the first to fill a slot wins, so moving a block changes the defaults. zqlInitialize
// passes fields of zq->eff, which therefore change as the arguments do.
void determineAutoOptions(ZQ_context* zq, int /*flag*/, int* alg, int* murule, int* initpt, int* penrule,
                          int* pencons, int* maxit, int* linsolver, int* switchrule, int* qpalg, int* linesearch,
                          int* xtolIters, double* initmu, int* maxcorr, int* directint, double* slackpush) {
  ZqEffectiveOptions& e = zq->eff;
  // Nothing is automatic, so the host's complete choice is left untouched.
  if (*alg != 0 && *initpt != 0 && *murule != 0 && *penrule != 0 && *qpalg != 0 && *maxit != 0 && *linsolver != 0 &&
      *linesearch != 0 && *xtolIters != 0 && *pencons != -1 && *switchrule != -1 && e.bar_linsys != -1 &&
      *initmu > 0 && *slackpush > 0 && *maxcorr >= 0 && *directint >= 0 && e.restarts >= 0 &&
      e.ncvx_qcqp_init >= 0 && e.blasoption >= 0) {
    return;
  }
  const Facts f = factsOf(zq);
  const int h = e.hessopt;
  const int defaultAlg = (h == optWord("hessopt", "product_findiff") || h == optWord("hessopt", "product")) ? kCg : kDirect;
  const bool sub = mipSub(zq);
  const bool root = zq->mip.root_node != 0;

  if (e.blasoption == -1) e.blasoption = 1;  // the library's own loops
  // Stands ahead of the other algorithm rules so that a conic model gets Direct even with a
  // product Hessian, where defaultAlg would be CG. zqlInitialize enables the conic handling
  // automatically only with Direct.
  if (numConic(zq) > 0 && *alg == 0) *alg = kDirect;
  if (*xtolIters == 0) *xtolIters = zq->mip.is_mip ? 1 : 3;

  // A MIP subproblem settles its algorithm here, so defaultAlg no longer matters for it. The root
  // node gets switch rule 2, later nodes 3, and 0 applies without constraints or with a penalty
  // setting above 1.
  if (sub) {
    if (*maxit == 0) *maxit = 3000;
    if (*alg == 0) *alg = kDirect;
    if (*switchrule == -1) *switchrule = (f.unconstrained || *pencons > 1) ? 0 : root ? 2 : 3;
  } else {
    if (*maxit == 0) *maxit = 10000;
    if (*switchrule == -1) {
      // Excess equalities rule out switching only while bar_penaltycons is automatic; a host that
      // set it to 0 still gets rule 2.
      const bool never = f.unconstrained || f.ineqItems == 0 || f.bndOnly || (f.moreEq && *pencons == -1) ||
                         e.bar_feasible == 2 || e.bar_feasible == 3 || *pencons == 2 || *pencons == 3;
      *switchrule = never ? 0 : 2;
    }
  }
  // Runs before the class blocks, so its values win over theirs. A convex QP with three finite
  // bounds and no inequalities has ineqItems 3 and, with all of them automatic, gets initpt 1,
  // murule 4, directinterval 0 and 5 correctors. A convex QCQP gets initpt 3 instead.
  if (f.convex) {
    if (*alg == 0) *alg = defaultAlg;
    if (*alg == kDirect) {
      if (*initpt == 0) *initpt = ((f.lp || f.qp) && f.ineqItems > 0) ? 1 : 3;
      if (*murule == 0) *murule = 4;
      if ((f.lp || f.qp) && *directint < 0) *directint = 0;
      if (*maxcorr < 0 && f.ineqItems > 0) *maxcorr = 5;
      if (*switchrule == -1) *switchrule = 3;
    }
  }
  if (f.bndOnly) {
    if (*alg == 0) *alg = defaultAlg;
    if (*alg == kDirect && f.ineqItems > 0 && *maxcorr < 0) *maxcorr = 5;
  }
  // The classes form one chain, so at most one branch applies. A general nonlinear problem passes
  // through with its algorithm still open and is completed by the rules at the end.
  if (f.lp || f.qp) {
    if (*alg == 0) *alg = defaultAlg;
    if (barrierAlg(*alg)) {
      if (*murule == 0) *murule = *alg == kDirect ? 4 : 1;
      if (*initpt == 0) *initpt = (*alg == kDirect && f.ineqItems > 0 && f.convex) ? 1 : 3;
      // Excluding the QPs of kind kZqKindSqpQp matters for those not known to be convex; for a
      // convex one solved by Direct the block above has already set the correctors.
      if (*alg == kDirect && zq->sub_kind != kZqKindSqpQp && *maxcorr < 0 && f.ineqItems > 0) *maxcorr = 5;
    }
  } else if (f.qcqp) {
    if (*alg == 0) *alg = defaultAlg;
    if (*alg == kDirect && *maxcorr < 0 && f.ineqItems > 0) *maxcorr = 5;
  } else if (f.mpec) {
    if (*alg == 0) *alg = defaultAlg;
    if (barrierAlg(*alg)) {
      if (*murule == 0) *murule = *alg == kDirect ? 4 : 1;
      if (*initpt == 0) *initpt = 3;
    }
  }
  if (*initmu <= 0) *initmu = 0.1;
  if (*slackpush <= 0) *slackpush = 0.1;
  if (*directint < 0) *directint = 10;
  if (e.bar_linsys == -1) e.bar_linsys = 1;
  // Convex problems and MIP nodes below the root get no restarts; the others get 2.
  if (e.restarts < 0) e.restarts = ((sub && !root) || f.convex) ? 0 : 2;
  if (e.ncvx_qcqp_init < 0) e.ncvx_qcqp_init = 0;

  if (*alg == 0) {
    *alg = defaultAlg;
  } else if (*initpt != 0 && *murule != 0 && *penrule != 0 && *qpalg != 0 && *maxit != 0 && *linsolver != 0 &&
             *pencons != -1 && *switchrule != -1 && *initmu > 0) {
    return;
  }
  if (barrierAlg(*alg)) {
    if (*murule == 0) *murule = *alg == kDirect ? 4 : 1;
    if (*initpt == 0) *initpt = 3;
    if (*penrule == 0) *penrule = 2;
    if (*pencons == -1) {
      *pencons = (e.bar_feasible == 2 || e.bar_feasible == 3 || f.moreEq) ? 2 : 0;
      // An automatic penalty setting gives way to a switch rule of 2 or 3. With more equalities
      // than variables and both options automatic, the main solve has picked switch rule 0, so 2
      // stands; if the host asked for switch rule 2, the result is 0.
      if (*switchrule == 2 || *switchrule == 3) *pencons = 0;
    }
  }
  // Looks at the host's option because *maxcorr may already hold a 5 from a block above. For an LP
  // with bar_murule set to 1 and automatic correctors, that 5 is taken back to 0 here. An explicit
  // host value is never changed.
  if (zq->opt.bar_maxcorrectors < 0 && (*murule == 1 || *murule == 2 || *murule == 6 || *murule == 7)) {
    *maxcorr = 0;
  } else if (*maxcorr < 0) {
    *maxcorr = 1;
  }
  if (zq->zq_linsolver_fn && !barrierAlg(*alg)) {
    zql_printf(zq, "WARNING: linear solver callback option not yet available for this algorithm choice.\n");
    zql_printf(zq, "         Using internal linear solver.\n");
  }
  if (*linsolver == 0 || *linsolver == 1) {
    // The choice follows the presolved variables plus constraints, summed in 64 bits. With Direct,
    // 3000 + 1500 = 4500 gives solver 2 and 3000 + 2500 = 5500 gives 5; a MIP subproblem of 1200 +
    // 500 = 1700 gets 4.
    const int64_t size = int64_t(zq->pre_n) + zq->pre_m;
    if (*alg == kDirect) {
      *linsolver = (sub && size < 2000) ? 4 : size < 5000 ? 2 : 5;
    } else if (*alg == kCg || activeAlg(*alg)) {
      *linsolver = 4;
    } else {
      *linsolver = 5;
    }
  }
  // Limited-memory and BFGS Hessians take 3 below 2000 presolved variables; from 2000 on they take
  // 2 and 1 respectively. Every other Hessian choice takes 1 at any size.
  if (*qpalg == 0) {
    if (h == optWord("hessopt", "lbfgs")) {
      *qpalg = zq->pre_n < 2000 ? 3 : 2;
    } else if (h == optWord("hessopt", "bfgs")) {
      *qpalg = zq->pre_n < 2000 ? 3 : 1;
    } else {
      *qpalg = 1;
    }
  }
  if (*linesearch == 0) *linesearch = (f.unconstrained || f.bndOnly) ? 2 : 1;
}

void printAutoOptions(ZQ_context* zq, int alg, int murule, int initpt, int penrule, int pencons, int /*maxit*/,
                      int linsolver, int switchrule, int qpalg, int linesearch, int /*xtolIters*/) {
  // Works by comparison: an option still at its automatic mark in zq->opt was settled by the
  // solver and is reported with the value now in force. Options that the chosen algorithm does not
  // use are left out.
  if (repeat(zq) || zq->opt.outlev < 4) return;
  const ZqOptions& o = zq->opt;
  auto changed = [zq](const char* name, int v) { zql_printf(zq, "Zoquel changing %s from AUTO to %d.\n", name, v); };
  if (o.algorithm == 0) changed("algorithm", alg);
  if (activeAlg(alg) && o.act_qpalg == 0) changed("act_qpalg", qpalg);
  if (o.blasoption == -1) changed("blasoption", zq->eff.blasoption);
  if (barrierAlg(alg)) {
    if (o.bar_initpt == 0) changed("bar_initpt", initpt);
    if (o.bar_murule == 0) changed("bar_murule", murule);
    if (o.bar_penaltycons == -1) changed("bar_penaltycons", pencons);
    if (o.bar_penaltyrule == 0) changed("bar_penaltyrule", penrule);
    if (o.bar_switchrule == -1) changed("bar_switchrule", switchrule);
  }
  if (o.hessopt == 0) changed("hessopt", zq->eff.hessopt);
  if (o.honorbnds == -1) changed("honorbnds", zq->eff.honorbnds);
  if (o.linesearch == 0) changed("linesearch", linesearch);
  if (o.linsolver == 0) changed("linsolver", linsolver);
  if (o.linsolver == 1) zql_printf(zq, "Zoquel changing linsolver from INTERNAL to %d.\n", linsolver);
}

// Moves variables away from nearby bounds and returns how many changed. The work is done in scaled
// variables, so the distances are scaled ones: x is scaled in place and unscaled at the end, while
// the bounds are scaled in copies and the caller's arrays stay intact.
int startInsideBounds(ZQ_context* zq, int n, double* x, const double* lo, const double* up, const int* honour) {
  const double big = zq->opt.bndrange;
  const bool warm = zq->opt.strat_warm_start == optWord("strat_warm_start", "yes");
  const double t = zq->opt.bar_initshifttol;
  // t is how close to a bound counts as too close, d how far inside the variable then goes. A warm
  // start uses a small d to stay near the given point; a cold start moves almost a full unit.
  const double d = warm ? std::max(t, 1e-4) : 0.99;
  const double* factors = zqVarScaleFactors(zq);
  const double* centres = zqVarScaleCentres(zq);
  std::vector<double> L(lo, lo + n), U(up, up + n);
  scaleX(zq, n, factors, centres, L.data());
  scaleX(zq, n, factors, centres, U.data());
  scaleX(zq, n, factors, centres, x);
  int moved = 0;
  for (int j = 0; j < n; ++j) {
    // honour may be null, in which case only complementarity partners are eligible. Values 1 and 2
    // are treated alike.
    const bool eligible = (honour && (honour[j] == 1 || honour[j] == 2)) ||
                          (zq->cc_partner && zq->cc_partner[j] >= 0);
    // Infinite bounds are recognised on the unscaled values, since bndrange refers to the host's
    // units.
    const bool hasLo = lo[j] > -big;
    const bool hasUp = up[j] < big;
    const double l = L[size_t(j)], u = U[size_t(j)];
    double v = x[j];
    if (hasLo && !hasUp) {
      // With l = 0 and t = 0.01 in a cold start, 0.005 becomes 0.99, while 0.02 stays where it is.
      if (eligible && v <= l + t) v = l + d;
    } else if (hasUp && !hasLo) {
      if (eligible && v >= u - t) v = u - d;
    } else if (hasLo && hasUp) {
      const double w = u - l;
      const double mid = 0.5 * (l + u);
      // A fixed variable is set to its value whether or not it is eligible, and counts as moved if
      // it was elsewhere. The second test also catches bounds that coincide only after scaling.
      if (equalFloats(lo[j], up[j], kEqualTol) || l == u) {
        v = l;
      } else if (eligible && v <= l + t) {
        if (w > 2 || warm) {
          // In [0, 10] a cold start goes to 0.99. The fallback of a tenth of the width is reached
          // only by warm starts, as a cold one comes here with w > 2 and 2 * 0.99 is below that; a
          // warm start with w = 1e-4 and d = 1e-4 moves by 1e-5.
          v = 2 * d < w ? l + d : l + 0.1 * w;
        } else {
          // For a narrow range in a cold start the point lands just on its own side of the middle:
          // 0.45 in [0, 1], or 0.55 when it came from the upper bound.
          v = mid - 0.1 * (u - mid);
        }
      } else if (eligible && v >= u - t) {
        if (w > 2 || warm) {
          v = 2 * d < w ? u - d : u - 0.1 * w;
        } else {
          v = mid + 0.1 * (u - mid);
        }
      }
    }
    if (v != x[j]) {
      x[j] = v;
      ++moved;
    }
  }
  // Must run even when nothing moved, because x was scaled in place.
  unscaleX(zq, n, factors, centres, x);
  return moved;
}

// Prepares one solve in a fixed order: reset, option checks, effective copies, automatic choices,
// corrections of incompatible choices, honour-bounds settings, storage and finally the start
// point. Each stage reads what the earlier ones settled, so they cannot be swapped freely. The
// return value is always 0.
int zqlInitialize(ZQ_context* zq) {
  ZqDriverState& d = zq->drv;
  resetSolveState(zq);
  if (zq->opt.debug == optWord("debug", "problem")) startTimer(zq->profile, kZqWallSetup);

  chkspecs(zq);
  if (!repeat(zq) && zq->opt.outlev > 0) printOptions(zq);
  // Comes after chkspecs so that the copies take the options as that call leaves them.
  fillEffectiveCopies(zq);
  ZqModelFacts facts{};
  zqModelFacts(zq, &facts);
  chkspecdependencies(zq, &facts);
  printContinuousProbType(zq);

  const Facts f = factsOf(zq);
  // A linear problem has a zero Hessian of the Lagrangian, hence no nonzeros. This has to precede
  // determineAutoOptions, which would otherwise choose CG for an LP whose hessopt is a product
  // form.
  if (f.lp && zq->eff.hessopt != optWord("hessopt", "exact")) {
    zq->eff.hessopt = optWord("hessopt", "exact");
    zq->pre_nnzH = 0;
    if (!repeat(zq)) zql_printf(zq, "Zoquel changing hessopt to exact (because the problem is an LP).\n");
  }
  // Undecided convexity counts as non-convex here. The relaxation solve itself is excluded.
  d.nonconvex_quad = (f.qp || f.qcqp) && zq->pclass.isConvex != 1 && zq->sub_kind != kZqKindQcqpRelax;

  ZqEffectiveOptions& e = zq->eff;
  // xtol_iters has no effective copy: 0 is resolved in the host's slot and
  // keeps the value (later solves, the getters and the saved options see it).
  determineAutoOptions(zq, d.nonconvex_quad, &e.algorithm, &e.bar_murule, &e.bar_initpt, &e.bar_penaltyrule,
                       &e.bar_penaltycons, &e.maxit, &e.linsolver, &e.bar_switchrule, &e.act_qpalg, &e.linesearch,
                       &zq->opt.xtol_iters, &e.bar_initmu, &e.bar_maxcorrectors, &e.bar_directinterval,
                       &e.bar_slackboundpush);
  printAutoOptions(zq, e.algorithm, e.bar_murule, e.bar_initpt, e.bar_penaltyrule, e.bar_penaltycons, e.maxit,
                   e.linsolver, e.bar_switchrule, e.act_qpalg, e.linesearch, zq->opt.xtol_iters);

  // Without inequalities or finite bounds there is nothing for a barrier term to act on, so rule 1
  // is used whatever was chosen.
  if (e.bar_murule != 1 && f.numIneq == 0 && f.finiteBnds == 0) {
    e.bar_murule = 1;
  } else if (e.algorithm == kCg && e.bar_murule > 2) {
    if (!repeat(zq)) {
      zql_printf(zq, "WARNING: Option bar_murule=%d not valid for Interior/CG algorithm.\n", e.bar_murule);
      zql_printf(zq, "         Switching to bar_murule=%d.\n", 1);
    }
    e.bar_murule = 1;
  }
  constexpr int kWeakWolfe = optWord("linesearch", "weakwolfe");
  if (e.linesearch == kWeakWolfe && !f.unconstrained) {
    zql_printf(zq, "WARNING:  The weak Wolfe linesearch option is currently only available for\n");
    zql_printf(zq, "          unconstrained models. Changing 'linesearch' from %d to AUTO.\n", zq->opt.linesearch);
    e.linesearch = 0;
  }
  // If the constrained case above has already reset linesearch to 0, this test fails and no second
  // warning appears.
  if (e.algorithm != kDirect && e.linesearch == kWeakWolfe) {
    zql_printf(zq, "WARNING:  The weak Wolfe linesearch option is currently only available for\n");
    zql_printf(zq, "          the Interior/Direct algorithm. Changing 'linesearch' from %d to AUTO.\n",
               zq->opt.linesearch);
    e.linesearch = 0;
  }
  // bar_conic_enable has no effective copy: it is resolved (and withdrawn)
  // in the host's slot and keeps the value.
  if (zq->opt.bar_conic_enable == -1) {
    zq->opt.bar_conic_enable = (numConic(zq) > 0 && e.algorithm == kDirect) ? 1 : 0;
  } else if (zq->opt.bar_conic_enable == 1 && e.algorithm != kDirect) {
    if (!repeat(zq)) {
      zql_printf(zq, "WARNING: Option bar_conic_enable=1 not valid for algorithm=%d.\n"
                     "         Switching to bar_conic_enable=0.\n",
                 e.algorithm);
    }
    zq->opt.bar_conic_enable = 0;
  }

  bool skipHonourRules = false;
  if (zq->opt.strat_warm_start == optWord("strat_warm_start", "yes") && barrierAlg(e.algorithm)) {
    // Replaces whatever determineAutoOptions chose, but only where the host left the option
    // automatic.
    if (zq->opt.bar_initpt == 0) e.bar_initpt = 2;
    barrierStartFromPoint(zq, d.feas_error, 0.0, true);
    // A value of 1 already settled in the effective copy survives, even though the host's own
    // option is automatic.
    if (zq->opt.honorbnds == -1 && e.honorbnds != 1) {
      e.honorbnds = 0;
      skipHonourRules = true;
    }
  }
  if (!skipHonourRules) {
    if (barrierAlg(e.algorithm) && e.bar_penaltycons == 4 && e.honorbnds != 0 && mipSub(zq) && !zq->mip.root_node) {
      zeroHonourBounds(zq);
      if (!repeat(zq)) {
        zql_printf(zq, "Zoquel changing honorbnds to %d (because bar_penaltycons=%d in MIP subproblem).\n", 0, 4);
      }
    }
    // With no fixed variables, finite bounds or penalised constraints there is nothing to honour,
    // so individual settings are cleared as well.
    if (e.honorbnds != 0 && f.fixed == 0 && f.finiteBnds == 0 && e.bar_penaltycons == 0) zeroHonourBounds(zq);
    if (e.honorbnds == -1) e.honorbnds = zq->feasible ? 0 : 2;
  }
  // Has to follow all changes of e.honorbnds and come before startPointWithinBounds, which reads
  // the values per variable.
  settleHonourBounds(zq);

  if (zq->opt.cg_precond != 0 && !barrierAlg(e.algorithm)) {
    if (!repeat(zq)) {
      zql_printf(zq, "WARNING: Preconditioner only available for Interior-Point algorithms.\n");
      zql_printf(zq, "         Turning off preconditioner (precond=0).\n");
    }
    // The host's slot is switched off and stays off after the solve.
    zq->opt.cg_precond = 0;
  }
  if (zq->opt.newpoint == optWord("newpoint", "saveone") || zq->opt.newpoint == optWord("newpoint", "saveall")) {
    // Written before the relaxation and the shift into the bounds can change x, so the record
    // shows the point as it was supplied to this stage.
    writeNewPoint(zq, 0);
  }
  allocQuasiNewton(zq);
  relaxationStart(zq);
  // Follows relaxationStart so that a point coming from the relaxation is also brought within the
  // bounds.
  startPointWithinBounds(zq);
  if (e.algorithm == kDirect || e.algorithm == kCg || e.algorithm == kActive) d.ichol_mem = zq->opt.cg_pmem;
  allocErrorEstimation(zq);
  return 0;
}
