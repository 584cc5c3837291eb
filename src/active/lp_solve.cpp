// LP solve and warm starts of the active-set method.
#include "active/lp_solve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <vector>

#include "active/active_block.h"
#include "active/clp_driver.h"
#include "active/cplex_driver.h"
#include "active/dravix_driver.h"
#include "active/lp_dump.h"
#include "active/lp_setup.h"
#include "active/merit.h"
#include "active/presolved_view.h"
#include "active/sqp_qp.h"
#include "core/context.h"
#include "core/output.h"
#include "eval/measures.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

// The model has no two-sided constraint, the LP is plain and the step is an
// LP step: the context's status arrays are exchanged with the LP basis.
bool exchangeStatuses(const ZQ_context* zq) {
  const ZqActiveSet* a = zq->act;
  // The size tests keep the copies in LPsolve within the context's arrays, which have app_n and
  // app_m places.
  return a->num_ranged == 0 && a->pen_mode == 0 && !a->sqp_step && zq->var_status && zq->con_status &&
         a->lp_cols <= zq->app_n && a->rows <= std::max(zq->app_m, 0);
}

// Ratio of a variable without a working bound (crossover and rule 2).
double boundRatio(double r, double lo, double up) {
  // The bounds are distances from the current point, so this is the room on the side the sign of r
  // favours, divided by |r|. For r = -2 and up = 4 it is 2, for r = 4 and lo = -1 it is 0.25. A
  // zero r sorts last.
  if (r < 0) return -up / r;
  if (r > 0) return -lo / r;
  return DBL_MAX;
}

// Statuses of the variable columns from the bound marks (working lower 0,
// working upper 1, else basic); the number of nonbasic columns.
int variableStatuses(ZqActiveSet* a) {
  int nonbasic = 0;
  for (int i = 0; i < a->n; ++i) {
    const int b = a->bnd_mark[i];
    a->lp_basis[i] = b < 0 ? 0 : (b > 0 ? 1 : 3);
    nonbasic += a->lp_basis[i] < 2;
  }
  return nonbasic;
}

void writeObjective(ZqActiveSet* a) {
  // Steering state 2 minimises the sum of the slacks alone, ignoring the gradient; otherwise the
  // slacks cost nu each. From the second multiple solve on, the first n entries belong to
  // LPmultipleSolveInit and are left as they are.
  if (a->steer_state == 2) {
    std::fill(a->lp_obj, a->lp_obj + a->n, 0.0);
    std::fill(a->lp_obj + a->n, a->lp_obj + a->lp_cols, 1.0);
  } else {
    if (a->mult_lp < 2) std::copy(a->g, a->g + a->n, a->lp_obj);
    std::fill(a->lp_obj + a->n, a->lp_obj + a->lp_cols, a->nu);
  }
}

// The QP of an SQP iteration in place of the LP. True when its step is kept
// (a descent direction of the merit function, or mixed-integer SQP).
bool qpStep(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int n = a->n, cols = a->lp_cols;
  const bool feas = a->steer_state == 2;
  const bool dbg = zq->opt.debug == optWord("debug", "problem");
  const int slot = dbg ? 38 : 20;
  startTimer(zq->profile, slot);
  // Works on copies of the bounds, so the tightening below does not reach lp_clo and lp_cup, which
  // a following LP may read.
  ZqWork<double> lo(zq, std::max(cols, 1)), up(zq, std::max(cols, 1));
  std::copy(a->lp_clo, a->lp_clo + cols, lo.get());
  std::copy(a->lp_cup, a->lp_cup + cols, up.get());
  const int h = zq->eff.hessopt;
  const bool formH = !feas && (h == optWord("hessopt", "exact") || h == optWord("hessopt", "bfgs") ||
                               h == optWord("hessopt", "sr1") || h == optWord("hessopt", "gauss_newton"));
  // The feasibility problem has no Hessian to restrain the step, so each component is limited to
  // 1000 in size.
  if (feas) {
    for (int j = 0; j < n; ++j) {
      lo[j] = std::max(lo[j], -1000.0);
      up[j] = std::min(up[j], 1000.0);
    }
  }
  // Without a Hessian the arrays still get one place, so that QPsolve receives real pointers with
  // a count of zero.
  const int64_t cap = formH ? qpHessCapacity(zq, cols) : 1;
  ZqWork<int> hr(zq, cap), hc(zq, cap);
  ZqWork<double> hv(zq, cap);
  int64_t nnzH = 0, base = 0;
  if (formH) nnzH = QPformHess(zq, cols, hr.get(), hc.get(), hv.get(), &base);
  a->qp_nnzH = nnzH;
  a->qp_nnzH_base = base;
  int iters = 0;
  std::fill(a->lp_sol, a->lp_sol + cols, 0.0);
  a->qp_status = QPsolve(zq, 1, LPsolveMode(zq), cols, a->lp_obj, lo.get(), up.get(), a->rows, a->lp_rlo,
                         a->lp_rup, a->lp_mat_nnz, a->lp_colidx, a->lp_rowidx, a->lp_start, a->lp_val, nnzH,
                         hr.get(), hc.get(), hv.get(), base, a->lp_basis, &iters, a->lp_sol, a->lp_rowmult,
                         a->lp_redcost);
  stopTimer(zq->profile, slot);
  a->num_qp += 1;
  a->qp_iters += iters;
  a->qp_count_it += 1;
  a->model_loaded = 1;
  // The LP solver's copy of the rows was not brought to this point: the
  // next LP, even a re-solve at this same point, loads them afresh.
  a->data_refresh = 1;
  for (int j = 0; j < n; ++j) a->dLP[j] = a->lp_sol[j];
  // A feasibility step counts as descent without a test, since the merit derivative includes the
  // objective that this problem leaves out.
  const double D = feas ? -1.0 : meritDirectDeriv(zq, a->dLP, a->wr, a->nu);
  return D < 0 || a->misqp;
}

}  // namespace

// Chooses how much the solver must take over. With lp_solves, rs_count and mult_lp all 1, an
// accepted step gives 3 and a rejected one 1; mult_lp = 2 gives 2 instead, and rs_count = 2 gives
// 1. A third solve with rs_count 1 gives 2. lp_reset and then data_refresh override all of this.
int LPsolveMode(const ZQ_context* zq) {
  const ZqActiveSet* a = zq->act;
  const int S = a->lp_solves, K = a->rs_count, M = a->mult_lp;
  if (a->lp_reset) return 0;
  if (a->data_refresh) return 3;
  if (S == 1) {
    if ((a->step_accepted || M > 1) && K < 2) return M < 2 ? 3 : 2;
    return 1;
  }
  if (K < 2) {
    if (S < 2) return M < 2 ? 3 : 2;
    return 2;
  }
  return 1;
}

// Returns 0 on each path, so callers must read lp_status or qp_status for the outcome. An
// unconstrained problem without an SQP step leaves dLP untouched.
int LPsolve(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  if (zq->pclass.is_unconstrained && !a->sqp_step) return 0;
  int mode = LPsolveMode(zq);
  // Decided once, before the QP can fall back to an LP: an iteration that began as an SQP step
  // does not exchange statuses even after sqp_step is cleared.
  const bool exchange = exchangeStatuses(zq);
  if (exchange) {
    // lp_basis holds the column statuses first and the row statuses from lp_cols on; the copy back
    // after the solve uses the same layout.
    std::copy(zq->var_status, zq->var_status + a->lp_cols, a->lp_basis);
    std::copy(zq->con_status, zq->con_status + a->rows, a->lp_basis + a->lp_cols);
  }
  writeObjective(a);
  if (a->sqp_step) {
    if (qpStep(zq)) return 0;
    // The QP step is no descent direction: this iteration takes an LP step
    // with the penalty of its start.
    a->sqp_step = 0;
    a->direct_eqp = 0;
    a->nu = a->nu_iter;
    a->resolve = 1;
    // The whole LP is rebuilt because the column bounds depend on sqp_step: the step now gets its
    // trust radius box.
    LPinitialize(zq, zq->pclass.is_lp || a->qp_penalty ? a->pen_mode : 1);
    // LPinitialize has set the count to 0, while this LP is already the first solve of the
    // iteration.
    a->lp_solves = 1;
    // The solver has not seen the rebuilt data, so it must load them. With lp_reset set, mode is
    // already 0 and stays so.
    if (!a->lp_reset) mode = 3;
    // LPinitialize has put steer_state and mult_lp back to 1, so this restores the gradient and nu
    // even if the failed QP had another objective.
    writeObjective(a);
  }
  for (;;) {
    const int solver = zq->opt.act_lpsolver;
    int iters = 0;
    if (zq->opt.act_lpdumpmps == 1) dumpMPS(zq);
    if (solver == optWord("act_lpsolver", "cplex")) {
      std::fill(a->lp_work, a->lp_work + a->rows, 0.0);
      cplexdriver(zq, a->lp_cols, a->rows, a->mE, &a->lp_status, &a->lp_objval, a->lp_sol, a->lp_rowmult,
                  a->lp_redcost, mode, a->lp_rlo, a->lp_obj, a->lp_start, a->lp_colcnt, a->lp_rowidx, a->lp_val,
                  a->lp_clo, a->lp_cup, a->lp_work, a->lp_mat_nnz, a->lp_basis, &iters, a->lp_colidx, a->n,
                  a->drv_slack);
    } else if (solver == optWord("act_lpsolver", "dravix")) {
      dravixdriver(zq, a->lp_cols, a->rows, a->mE, &a->lp_status, &a->lp_objval, a->lp_sol, a->lp_rowmult,
                   a->lp_redcost, mode, a->lp_rlo, a->lp_obj, a->lp_start, a->lp_colcnt, a->lp_rowidx, a->lp_val,
                   a->lp_clo, a->lp_cup, a->lp_mat_nnz, a->lp_basis, &iters, a->lp_colidx, a->n, a->drv_slack);
    } else {
      // Only this driver is given lp_rup; the other two get the row bounds as lp_rlo and the
      // number of equalities, so a change to lp_rup alone would not reach them.
      clpdriver(zq, a->lp_cols, a->rows, a->mE, &a->lp_status, &a->lp_objval, a->lp_sol, a->lp_rowmult,
                a->lp_redcost, mode, a->lp_rlo, a->lp_obj, a->lp_start, a->lp_rowidx, a->lp_val, a->lp_clo, a->lp_cup,
                a->lp_rup, a->lp_mat_nnz, a->lp_basis, &iters);
    }
    // The first n LP columns are the step; for an LP model they are the
    // variables themselves.
    for (int j = 0; j < a->n; ++j) a->dLP[j] = zq->pclass.is_lp ? a->lp_sol[j] - a->x[j] : a->lp_sol[j];
    if (exchange) {
      std::copy(a->lp_basis, a->lp_basis + a->lp_cols, zq->var_status);
      std::copy(a->lp_basis + a->lp_cols, a->lp_basis + a->lp_cols + a->rows, zq->con_status);
    }
    a->lp_iters_it += iters;
    a->lp_count_it += 1;
    a->num_lp += 1;
    a->lp_iters += iters;
    a->model_loaded = 1;
    // Modes 1 and 2 leave the flag up, so that a later LPsolveMode still asks for a full load.
    if (mode == 0 || mode == 3) a->data_refresh = 0;
    if (a->lp_solves > 1) {
      a->pen_lp += 1;
      a->pen_lp_iters += iters;
    }
    if (a->rs_count > 1) {
      a->rs_lp += 1;
      a->rs_lp_iters += iters;
    }
    const bool linearRows = zq->pclass.pre_num_eq + zq->pclass.pre_num_ineq > 0;
    // Linear rows have no slack in mode 2, so a small box can leave them without a solution. The
    // radius then grows a thousandfold, to at least 1, and the LP is solved again: 0.5 goes
    // through 500, 5e5, 5e8 and 5e11 to 5e14, where the limit ends the loop.
    if (a->pen_mode == 2 && a->lp_status == 4 && linearRows && a->delta_lp < 1e12) {
      a->delta_lp = std::max(1000.0 * a->delta_lp, 1.0);
      LPsetColBounds(zq, a->x, a->delta_lp, a->lp_clo, a->lp_cup);
      a->steer_state = 1;
      // The matrix and rows are unchanged by the larger radius, so no reload is asked for.
      mode = 1;
      continue;
    }
    return 0;
  }
}

// Starts from the working set and adds variables resting on the trust radius until lp_cols
// statuses are nonbasic, which leaves one basic entry per row. With three columns, one equality
// and two inequalities of which one is working, two rows are nonbasic and one variable is still
// needed. The count can stay short when too few variables qualify.
void warmStartBasisCrossover(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  int* st = a->lp_basis;
  int nonbasic = variableStatuses(a);
  int slack = n;
  for (int k = 0; k < a->mE; ++k) {
    st[a->lp_cols + k] = 0;
    ++nonbasic;
    if (a->pen_mode != 0) {
      st[n + k] = st[n + a->mE + k] = 0;
      nonbasic += 2;
    }
  }
  slack = n + 2 * (a->pen_mode != 0 ? a->mE : 0);
  for (int k = 0; k < a->mI; ++k) {
    // The test against lp_cols keeps slack statuses from running into the row statuses stored
    // behind them.
    if (a->pen_mode != 0 && slack < a->lp_cols) {
      st[slack++] = 0;
      ++nonbasic;
    }
    const bool working = a->wmark[a->mE + k] != 0;
    st[a->lp_cols + a->mE + k] = working ? 0 : 3;
    nonbasic += working;
  }
  if (nonbasic >= a->lp_cols || zq->pclass.is_lp) return;
  ZqWork<double> r(zq, n);
  ZqWork<double> ratio(zq, n);
  const double* xLo = asXLo(zq);
  const double* xUp = asXUp(zq);
  // getDualFeas reads the point, derivatives and multipliers through host pointers, so they are
  // brought over first.
  asToHost(zq, kAsPoint | kAsDerivs | kAsLambda);
  getDualFeas(zq, n, a->m, zq->pre_nnzJ, asJacCons(zq), asJacVars(zq), a->pjac, a->pgrad, a->plambda, nullptr,
              r.get());
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  for (int i = 0; i < n; ++i) {
    ratio[i] = a->bnd_mark[i] != 0 ? DBL_MAX : boundRatio(r[i], a->lp_clo[i], a->lp_cup[i]);
  }
  // Variables with the least room per unit of reduced cost come first; the stable sort keeps ties
  // in index order.
  std::stable_sort(order.begin(), order.end(), [&](int p, int q) { return ratio[p] < ratio[q]; });
  for (int i : order) {
    if (nonbasic >= a->lp_cols) break;
    if (a->bnd_mark[i] != 0) continue;
    // Only a variable stopped by the radius rather than by its own bound is moved: with x = 2,
    // upper bound 10 and delta_lp = 1 the room of 8 exceeds 1, so it rests on the upper side of
    // the box.
    if (r[i] < 0 && xUp[i] - a->x[i] + 1e-8 > a->delta_lp) {
      st[i] = 1;
      ++nonbasic;
    } else if (r[i] > 0 && xLo[i] - a->x[i] + 1e-8 < -a->delta_lp) {
      st[i] = 0;
      ++nonbasic;
    }
  }
}

// Guesses a working set of at most n members from the current point, equalities first, then nearly
// active or violated inequalities, then bounds, and derives lp_basis from it. Marks of rows are
// their 1-based order of entry. The returned nonbasic count is not adjusted, so it may differ from
// the lp_cols that a square basis needs.
int warmStartLP(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  constexpr double tol = 1e-4;
  std::fill(a->wmark, a->wmark + a->rows, 0);
  std::fill(a->bnd_mark, a->bnd_mark + n, 0);
  int members = 0, eq = 0, ineq = 0, bnds = 0;
  for (int r = 0; r < a->mE && members < n; ++r) {
    a->wmark[r] = ++members;
    ++eq;
  }
  for (int i = 0; i < a->m && members < n; ++i) {
    const int t = a->conType[i];
    if (t == 4 || t == 0) continue;
    int r = a->con2row[i] - 1;
    // A two-sided constraint owns two neighbouring rows, and only the one with the smaller value
    // may enter; a tie goes to the first.
    if (t == 3) {
      if (a->c[r + 1] < a->c[r]) {
        a->wmark[r] = 0;
        ++r;
      } else {
        a->wmark[r + 1] = 0;
      }
    }
    // There is no lower limit, so a violated row enters as well as one within the tolerance.
    if (a->c[r] <= tol) {
      a->wmark[r] = ++members;
      ++ineq;
    }
  }
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  for (int i = 0; i < n && members < n; ++i) {
    const double x = a->x[i];
    int mark = 0;
    switch (a->varType[i]) {
      case 4: mark = -1; break;
      case 1: mark = x - xL[i] <= tol ? -1 : 0; break;
      case 2: mark = xU[i] - x <= tol ? 1 : 0; break;
      case 3: {
        const double dl = x - xL[i], du = xU[i] - x;
        // The nearer bound wins and a tie goes to the lower one: distances 5e-5 below and 2e-5
        // above give mark 1.
        if (std::min(dl, du) <= tol) mark = du < dl ? 1 : -1;
        break;
      }
      default: break;
    }
    if (mark) {
      a->bnd_mark[i] = mark;
      ++members;
      ++bnds;
    }
  }
  a->nwork = members;
  a->neqw = eq;
  a->nineqw = ineq;
  a->nbnds = bnds;
  int* st = a->lp_basis;
  int nonbasic = variableStatuses(a);
  for (int j = n; j < a->lp_cols; ++j) {
    st[j] = 0;
    ++nonbasic;
  }
  for (int r = 0; r < a->rows; ++r) {
    // Equalities are nonbasic even when the limit of n members kept them out of the working set.
    const bool nb = r < a->mE || a->wmark[r] != 0;
    st[a->lp_cols + r] = nb ? 0 : 3;
    nonbasic += nb;
  }
  return nonbasic;
}

// Rule 1 only swaps sides; the other rule also changes which variables are nonbasic. Both keep the
// number of nonbasic entries and leave fixed ones alone.
void warmStartBasis(ZQ_context* zq, int* status, const double* redCost, const double* lo, const double* up,
                    const int* fixed, int count, int rule) {
  if (rule == 1) {
    for (int i = 0; i < count; ++i) {
      if (fixed[i] || status[i] > 1) continue;
      // A negative reduced cost favours the upper bound, a positive one the lower; zero keeps the
      // present side.
      if (redCost[i] < 0) status[i] = 1;
      if (redCost[i] > 0) status[i] = 0;
    }
    return;
  }
  ZqWork<double> ratio(zq, count);
  std::vector<int> order;
  int N = 0;
  for (int i = 0; i < count; ++i) {
    if (fixed[i]) continue;
    // N is counted before any status changes, so the same number can be handed out again below.
    N += status[i] <= 1;
    ratio[i] = boundRatio(redCost[i], lo[i], up[i]);
    order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](int p, int q) { return ratio[p] < ratio[q]; });
  for (size_t k = 0; k < order.size(); ++k) {
    const int i = order[k];
    // The N smallest ratios become nonbasic and the rest basic. Statuses 0, 3, 1 give N = 2; with
    // ratios 5, 1, 3 the second and third become nonbasic and the first gets 3.
    if (int(k) < N) {
      status[i] = redCost[i] < 0 ? 1 : 0;
    } else {
      status[i] = 3;
    }
  }
}
