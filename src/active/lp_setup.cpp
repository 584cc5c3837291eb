// The LP subproblem of the active-set method.
#include "active/lp_setup.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "active/active_block.h"
#include "active/as_eval.h"
#include "active/clp_layer.h"
#include "active/cplex_driver.h"
#include "active/dravix_driver.h"
#include "active/lp_library.h"
#include "active/lp_solve.h"
#include "active/outside_lp.h"
#include "active/presolved_view.h"
#include "core/context.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "runtime/debug_files.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// Builds the linear subproblem of an active-set iteration in the arrays of the active-set block.
// LPpenaltySizes comes first, because the column count and matrix size follow from the penalty
// mode and the bound, objective and matrix fills run over those sizes. LPinitialize takes this
// path for a new iterate, LPnoLinPenaltyInit later drops the slacks of linear rows, and
// LPmultipleSolveInit replaces the objective for another solve. Slack columns stand after the n
// variables: equality slacks with -1, equality slacks with +1, then inequality slacks with +1.
constexpr double kClpClip = 9.99e14;

bool clp(const ZQ_context* zq) { return zq->opt.act_lpsolver == optWord("act_lpsolver", "internal"); }

// A row is penalised in mode 2 when it has no linear constraint behind it
// (complementarity rows) or its constraint is not linear.
bool penalisedInMode2(const ZqActiveSet* a, int row) {
  const int con = a->row2con[row];
  return con < 0 || !a->conLinear[con];
}

void summary(ZQ_context* zq, const char* text) {
  if (zq->opt.debug != optWord("debug", "problem") || zq->opt.outlev < 1 || !zq->drv.dbg_act) return;
  FILE* f = zq->drv.dbg_act->stream[0];
  if (f) std::fputs(text, f);
}

}  // namespace

double lpInfinity(const ZQ_context* zq) { return clp(zq) ? DBL_MAX : 1e20; }

// An equality needs two slacks, one for each sign of its residual, an inequality one, and each
// slack adds a single matrix entry. With n = 4, mE = 2 and mI = 3, mode 1 gives 4 + 4 + 3 = 11
// columns and 7 entries beyond the Jacobian.
void LPpenaltySizes(ZQ_context* zq, int mode) {
  ZqActiveSet* a = zq->act;
  a->pen_mode = mode;
  if (mode == 0) {
    a->pen_eq = a->pen_ineq = 0;
  } else if (mode == 1) {
    a->pen_eq = a->mE;
    a->pen_ineq = a->mI;
  } else {
    int pe = 0, pi = 0;
    for (int r = 0; r < a->mE; ++r) pe += penalisedInMode2(a, r);
    for (int r = a->mE; r < a->rows; ++r) pi += penalisedInMode2(a, r);
    a->pen_eq = pe;
    a->pen_ineq = pi;
  }
  a->lp_cols = a->n + 2 * a->pen_eq + a->pen_ineq;
  a->lp_mat_nnz = a->lp_nnzJ + (mode != 0 ? 2 * a->pen_eq + a->pen_ineq : 0);
}

void LPsetColBounds(ZQ_context* zq, const double* x, double deltaLP, double* lo, double* up) {
  ZqActiveSet* a = zq->act;
  const double inf = lpInfinity(zq);
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  for (int i = 0; i < a->n; ++i) {
    double l, u;
    // For an LP model the columns are the variables themselves, so the bounds are absolute and no
    // trust radius applies.
    if (zq->pclass.is_lp) {
      const int t = a->varType[i];
      l = (t == 1 || t == 3 || t == 4) ? xL[i] : -inf;
      u = (t == 2 || t == 3 || t == 4) ? xU[i] : inf;
    } else {
      double radius = deltaLP;
      bool box = !a->sqp_step;
      if (a->sqp_step && a->misqp) {
        box = true;
        const int vt = zq->pre_var_types ? zq->pre_var_types[i] : 0;
        radius = (vt == 1 || vt == 2) ? a->delta_i : a->delta;
      }
      if (box) {
        // Step bounds are relative to x: with x = 3, bounds [0, 3.5] and radius 1 the step lies in
        // [-1, 0.5].
        l = std::max(xL[i] - x[i], -radius);
        u = std::min(xU[i] - x[i], radius);
      } else {
        const int t = a->varType[i];
        l = (t == 1 || t == 3 || t == 4) ? xL[i] - x[i] : -inf;
        u = (t == 2 || t == 3 || t == 4) ? xU[i] - x[i] : inf;
      }
      if (clp(zq)) {
        // Open sides become finite for Clp here, but only for step columns; LP models and slack
        // columns keep DBL_MAX.
        l = std::max(l, -kClpClip);
        u = std::min(u, kClpClip);
      }
    }
    lo[i] = l;
    // Keeps the interval non-empty when x lies outside its bounds. With x = 5, no lower bound,
    // upper bound 3 and radius 1, l = -1 and u = -2, so the step is fixed at -1.
    up[i] = std::max(l, u);
  }
  for (int j = a->n; j < a->lp_cols; ++j) {
    lo[j] = 0.0;
    up[j] = inf;
  }
}

void LPsetRowBounds(ZQ_context* zq, const double* c, double* lo, double* up) {
  ZqActiveSet* a = zq->act;
  const double inf = lpInfinity(zq);
  for (int k = 0; k < a->rows; ++k) lo[k] = -c[k];
  if (zq->pclass.is_lp) {
    // The row c + J(y - x) >= 0 in terms of the variables y reads Jy >= Jx - c. For x1 + x2 - 3 at
    // (1, 1), c is -1 and the bound becomes 1 + 2 = 3.
    for (int64_t e = 0; e < a->lp_nnzJ; ++e) lo[a->jrow[e] - 1] += a->jval[e] * a->x[a->jcol[e] - 1];
  }
  for (int k = 0; k < a->rows; ++k) {
    if (clp(zq)) lo[k] = std::max(lo[k], -kClpClip);
    up[k] = k < a->mE ? lo[k] : inf;
  }
}

void LPsetJacStructure(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  for (int j = 0; j < n; ++j) a->lp_colcnt[j] = int(a->colptr[j + 1] - a->colptr[j]);
  for (int j = n; j < a->lp_cols; ++j) a->lp_colcnt[j] = 1;
  a->lp_start[0] = 0;
  for (int j = 0; j < a->lp_cols; ++j) {
    a->lp_start[j + 1] = a->lp_start[j] + a->lp_colcnt[j];
    a->lp_fill[j] = 0;
  }
  // The triplets are 1-based and may come in any row order; lp_fill counts the entries already
  // placed in each column.
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) {
    const int j = a->jcol[e] - 1;
    const int64_t pos = a->lp_start[j] + a->lp_fill[j]++;
    a->lp_rowidx[pos] = a->jrow[e] - 1;
    a->lp_colidx[pos] = j;
  }
  if (a->pen_mode == 0) return;
  int col = n;
  // Writes the value along with the indices, because LPsetJacVals fills only the first n columns.
  // The order of the three loops below must agree with the column numbering in
  // LPlinearSlackColumns.
  auto slack = [&](int row, double v) {
    const int64_t pos = a->lp_start[col];
    a->lp_rowidx[pos] = row;
    a->lp_colidx[pos] = col;
    a->lp_val[pos] = v;
    ++col;
  };
  const bool all = a->pen_mode == 1;
  for (int k = 0; k < a->mE; ++k)
    if (all || penalisedInMode2(a, k)) slack(k, -1.0);
  for (int k = 0; k < a->mE; ++k)
    if (all || penalisedInMode2(a, k)) slack(k, 1.0);
  for (int k = 0; k < a->mI; ++k)
    if (all || penalisedInMode2(a, a->mE + k)) slack(a->mE + k, 1.0);
}

void LPsetJacVals(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  // Walking the triplets in the same order as LPsetJacStructure puts each value beside its own row
  // index; lp_start must already be set.
  std::fill(a->lp_fill, a->lp_fill + a->n, 0);
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) {
    const int j = a->jcol[e] - 1;
    a->lp_val[a->lp_start[j] + a->lp_fill[j]++] = a->jval[e];
  }
}

void LPparms(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  // Row statuses begin at lp_cols, which moves with the penalty mode, so the clearing spans the
  // allocated columns rather than those in use.
  std::fill(a->lp_basis, a->lp_basis + a->lp_alloc_cols + a->rows, 0);
  std::fill(a->lp_rowmult, a->lp_rowmult + a->rows + 1, 0.0);
}

void LPinitialize(ZQ_context* zq, int mode) {
  ZqActiveSet* a = zq->act;
  LPpenaltySizes(zq, mode);
  a->lp_solves = 0;
  a->lp_iters_it = a->lp_count_it = a->qp_count_it = 0;
  a->rs_count = 1;
  a->radius_ratio = 1.0;
  a->best_red = 1e20;
  a->steer_outcome = 0;
  a->steer_state = 1;
  a->no_feas_progress = 0;
  a->mult_lp = 1;
  a->another_lp = 1;
  a->qp_status = 0;
  a->v_cur = a->viol;
  // With a fixed working set only the sizes and counters above are renewed; the LP arrays keep
  // their contents.
  if (a->fixed_ws) return;
  LPsetColBounds(zq, a->x, a->delta_lp, a->lp_clo, a->lp_cup);
  LPsetRowBounds(zq, a->c, a->lp_rlo, a->lp_rup);
  std::copy(a->g, a->g + a->n, a->lp_obj);
  for (int j = a->n; j < a->lp_cols; ++j) a->lp_obj[j] = a->nu;
  LPsetJacStructure(zq);
  LPsetJacVals(zq);
  // Runs after the bounds are filled, since the crossover basis ranks variables by lp_clo and
  // lp_cup, and only before the first LP.
  if (zq->drv.crossover && a->num_lp == 0) warmStartBasisCrossover(zq);
  a->rs_continue = a->radius_flag;
}

// Numbers the columns as in mode 1 whatever the current mode, so it still works after
// LPpenaltySizes has switched to mode 2.
void LPlinearSlackColumns(const ZQ_context* zq, int* marks) {
  const ZqActiveSet* a = zq->act;
  const int n = a->n, E = a->mE, I = a->mI;
  for (int j = 0; j < n; ++j) marks[j] = 0;
  for (int k = 0; k < E; ++k) marks[n + k] = marks[n + E + k] = !penalisedInMode2(a, k);
  for (int k = 0; k < I; ++k) marks[n + 2 * E + k] = !penalisedInMode2(a, E + k);
}

int LPnoLinPenaltyInit(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  summary(zq, "Switch to no longer penalize linear constraints!\n");
  LPpenaltySizes(zq, 2);
  // The first n columns keep their starts, so the Jacobian values in lp_val stay valid and only
  // the slack entries are rewritten.
  LPsetJacStructure(zq);
  // LPsolveMode already returns 0 while lp_reset is set, so there is no need to trim the solver's
  // model.
  if (a->lp_reset) return 0;
  const bool talk = zq->opt.outlev > 0;
  const int solver = zq->opt.act_lpsolver;
  auto fail = [&](const char* stderrText, const char* summaryText) {
    if (stderrText && talk) std::fputs(stderrText, stderr);
    if (summaryText && talk) summary(zq, summaryText);
    zq->return_code = ZQ_RC_LP_SOLVER_ERR;
    zq->request_code = 5;
    return -1;
  };
  if (solver == optWord("act_lpsolver", "internal")) {
    a->lp_reset = 1;
    zqClpDelete(static_cast<ZqClpModel*>(zq->tail.clp_model));
    zq->tail.clp_model = zqClpNew();
    if (!zq->tail.clp_model) return fail(nullptr, "\nCould not create CLP model.\n");
    return 0;
  }
  if (solver == optWord("act_lpsolver", "cplex") && !zq->tail.cplex_prob) {
    return fail("Failed to create CPLEX model.\n", nullptr);
  }
  if (solver == optWord("act_lpsolver", "dravix") && !zq->tail.dravix_prob) {
    return fail("Failed to create DRAVIX model.\n", nullptr);
  }
  // The outside solver still holds the mode 1 model, hence the full column count and not the new
  // lp_cols.
  const int cols = a->n + 2 * a->mE + a->mI;
  ZqWork<int> marks(zq, cols);
  LPlinearSlackColumns(zq, marks.get());
  if (solver == optWord("act_lpsolver", "cplex")) {
    if (cplexDeleteColumns(zq, marks.get()) != 0) {
      outsideSay(zq, "Failed to delete columns in CPLEX model.\n");
      return fail(nullptr, nullptr);
    }
    return 0;
  }
  // This solver takes a list of indices instead of marks: marks 0, 0, 1, 0, 1 give the list 2, 4.
  ZqWork<int> list(zq, cols);
  int count = 0;
  for (int j = 0; j < cols; ++j)
    if (marks[j]) list[count++] = j;
  if (dravixDeleteColumns(zq, count, list.get()) != 0) {
    outsideSay(zq, "Failed to delete columns in DRAVIX model.\n");
    return fail(nullptr, nullptr);
  }
  return 0;
}

int LPmultipleSolveInit(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  if (slqpComputeHv(zq, 7, a->x, a->dC, a->wn1) != 0) return 1;
  // The gradient of the quadratic model at the step dC. Raising mult_lp to 2 or more stops
  // writeObjective from copying the plain gradient back over it.
  for (int j = 0; j < a->n; ++j) a->lp_obj[j] = a->g[j] + a->wn1[j];
  a->mult_lp += 1;
  a->steer_outcome = 0;
  a->steer_state = 1;
  a->lp_solves = 0;
  return 0;
}
