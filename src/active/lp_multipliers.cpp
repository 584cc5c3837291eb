// The multiplier and projection LPs of the active-set method.
#include "active/lp_multipliers.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

#include "active/active_block.h"
#include "active/clp_driver.h"
#include "active/clp_layer.h"
#include "active/cplex_driver.h"
#include "active/dravix_driver.h"
#include "active/presolved_view.h"
#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/debug_files.h"
#include "zoquel.h"

namespace {

constexpr double kTiny = 5e-16;
constexpr double kLpInf = DBL_MAX;
constexpr double kOutsideInf = 1e20;

[[noreturn]] void memoryFailure(ZQ_context* zq) {
  if (zq->opt.outlev > 0) zql_printf(zq, "Not enough memory (LP solver).\n");
  zqFail(zq, ZQ_RC_OUT_OF_MEMORY);
}

// Stream k of the active-set debug files (0 summary, 2 LP), when open.
FILE* debugStream(ZQ_context* zq, int k) {
  if (zq->opt.debug != optWord("debug", "problem") || zq->opt.outlev < 1 || !zq->drv.dbg_act) return nullptr;
  return zq->drv.dbg_act->stream[k];
}

// An LP in compressed columns, built from entries (column, row, value)
// counted first and placed second.
struct ColumnLp {
  // nnz must be the total number of entries to be placed. The counting relies on start and fill
  // beginning at zero, so ZqWork has to hand out zeroed memory.
  ColumnLp(ZQ_context* zq, int ncols, int nrows, int64_t nnz)
      : cols(ncols), rows(nrows), start(zq, int64_t(ncols) + 1), fill(zq, ncols), rowIdx(zq, nnz), val(zq, nnz),
        obj(zq, ncols), colLo(zq, ncols), colUp(zq, ncols), rowLo(zq, nrows), rowUp(zq, nrows) {}
  // Call order is count for each entry, then close once, then place. Counting goes one slot ahead:
  // columns with 2, 0 and 1 entries give start = 0, 2, 0, 1, which close sums to 0, 2, 2, 3.
  void count(int col) { ++start[col + 1]; }
  void close() {
    for (int j = 0; j < cols; ++j) start[j + 1] += start[j];
  }
  // A column takes exactly as many entries as were counted for it; one more would overwrite the
  // next column. Entries stay in the order they are placed, not sorted by row.
  void place(int col, int row, double v) {
    const int k = start[col] + fill[col]++;
    rowIdx[k] = row;
    val[k] = v;
  }
  int cols, rows;
  ZqWork<int> start, fill, rowIdx;
  ZqWork<double> val, obj, colLo, colUp, rowLo, rowUp;
};

// Turns rounding noise below 5e-16 into exact zeros; the infinite bounds pass unchanged.
void clean(double* v, int count) {
  for (int k = 0; k < count; ++k)
    if (std::fabs(v[k]) < kTiny) v[k] = 0.0;
}

// Returns -99 when the model could not be loaded, which both callers treat as lack of memory, else
// the result of the solve. The callers read -100 as an exception and otherwise ask for the model's
// status.
int solveOn(ZQ_context* zq, ZqClpModel* model, const ColumnLp& lp, int iterLimit, double tol) {
  zqClpSetLogLevel(model, -1);
  zqClpSetMaxIterations(model, iterLimit);
  zqClpSetMaxSeconds(model, clpTimeLimit(zq));
  zqClpSetPrimalTolerance(model, tol);
  zqClpSetDualTolerance(model, tol);
  if (zqClpLoad(model, lp.cols, lp.rows, lp.start.get(), lp.rowIdx.get(), lp.val.get(), lp.colLo.get(),
                lp.colUp.get(), lp.obj.get(), lp.rowLo.get(), lp.rowUp.get()) != 0)
    return -99;
  return zq->opt.act_lpalg == optWord("act_lpalg", "primal") ? zqClpInitialPrimal(model) : zqClpInitialDual(model);
}

void solveOnClp(ZQ_context* zq, const ColumnLp& lp, int iterLimit, double* sol);
void solveOutside(ZQ_context* zq, const ColumnLp& lp, int iterLimit, double* sol);
void takeMultipliers(ZQ_context* zq, const double* sol);

}  // namespace

// Finds lam >= 0 on inequality rows and bound multipliers mu that minimise complementarity plus
// the l1 residual of J^T lam +- mu = g. The LP has one row per variable; its columns are R row
// multipliers, n bound multipliers and n pairs of residual parts. The bound marks are rewritten on
// the way, so the caller's marks are lost.
void LPsolveForMultipliers2(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int n = a->n, R = a->rows;
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  // Clp takes int column starts: a larger matrix is treated as lack of memory.
  if (a->lp_nnzJ + 3 * int64_t(n) > INT_MAX) memoryFailure(zq);
  ColumnLp lp(zq, R + 3 * n, n, a->lp_nnzJ + 3 * int64_t(n));
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) lp.count(a->jrow[e] - 1);
  for (int i = 0; i < n; ++i) {
    lp.count(R + i);
    lp.count(R + n + i);
    lp.count(R + 2 * n + i);
  }
  lp.close();
  // The Jacobian goes in transposed: its rows are the LP columns. jrow and jcol are 1-based.
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) lp.place(a->jrow[e] - 1, a->jcol[e] - 1, a->jval[e]);
  for (int j = 0; j < R; ++j) {
    const bool eq = j < a->mE;
    // An inequality multiplier costs its slack per unit: c = 3 costs 3, while an active or
    // violated row costs nothing. Equality multipliers are free in sign and cost.
    lp.obj[j] = eq ? 0.0 : std::max(a->c[j], 0.0);
    lp.colLo[j] = eq ? -kLpInf : 0.0;
    lp.colUp[j] = kLpInf;
  }
  for (int i = 0; i < n; ++i) {
    const double x = a->x[i];
    int mark = 0;
    double cost = 0.0, lo = 0.0, up = kLpInf;
    switch (a->varType[i]) {
      // Type 0 has no bound to push against, so its multiplier is held at zero.
      case 0: up = 0.0; break;
      case 2: mark = 1; break;
      case 1: mark = -1; break;
      // A fixed variable may have a multiplier of either sign at no cost; the mark -2 exempts it
      // from the sign test in takeMultipliers.
      case 4: mark = -2; lo = -kLpInf; break;
      // The nearer bound gets the multiplier, the lower one on a tie. Bounds 0 and 10 with x = 7
      // give 3 < 7, so mark 1 and cost 3.
      default: mark = xU[i] - x < x - xL[i] ? 1 : -1; break;
    }
    if (mark == 1) cost = std::max(0.0, xU[i] - x);
    if (mark == -1) cost = std::max(0.0, x - xL[i]);
    a->bnd_mark[i] = mark;
    const int mu = R + i;
    lp.obj[mu] = cost;
    lp.colLo[mu] = lo;
    lp.colUp[mu] = up;
    // The sign sits in the matrix, so that multipliers of lower and upper bounds are both
    // non-negative.
    lp.place(mu, i, mark < 0 ? 1.0 : -1.0);
    // The two residual parts can absorb any g, so the LP has a feasible point even when no
    // multipliers satisfy the equation.
    lp.place(R + n + i, i, 1.0);
    lp.place(R + 2 * n + i, i, -1.0);
    for (int c : {R + n + i, R + 2 * n + i}) {
      lp.obj[c] = 1.0;
      lp.colLo[c] = 0.0;
      lp.colUp[c] = kLpInf;
    }
    lp.rowLo[i] = lp.rowUp[i] = a->g[i];
  }
  clean(lp.obj.get(), lp.cols);
  clean(lp.colLo.get(), lp.cols);
  clean(lp.colUp.get(), lp.cols);
  clean(lp.rowLo.get(), lp.rows);
  clean(lp.rowUp.get(), lp.rows);
  // Keeps each pair of bounds ordered after the cleaning; a crossed pair would make the LP
  // infeasible.
  for (int j = 0; j < lp.cols; ++j) lp.colUp[j] = std::max(lp.colLo[j], lp.colUp[j]);
  for (int i = 0; i < lp.rows; ++i) lp.rowUp[i] = std::max(lp.rowLo[i], lp.rowUp[i]);

  // Without an option value the limit grows with the LP: n = 20 and R = 10 give 70 columns and
  // max(100, 140) = 140 iterations.
  const int iterLimit = zq->opt.simplex_maxit > 0 ? zq->opt.simplex_maxit : std::max(100, 2 * std::max(n, lp.cols));
  ZqWork<double> sol(zq, lp.cols);
  const int solver = zq->opt.act_lpsolver;
  if (solver == optWord("act_lpsolver", "cplex") || solver == optWord("act_lpsolver", "dravix")) {
    solveOutside(zq, lp, iterLimit, sol.get());
  } else {
    solveOnClp(zq, lp, iterLimit, sol.get());
  }
  // Must follow the loop above, whose marks decide which bound multipliers are sign-tested.
  takeMultipliers(zq, sol.get());
}

namespace {

void solveOnClp(ZQ_context* zq, const ColumnLp& lp, int iterLimit, double* sol) {
  ZqActiveSet* a = zq->act;
  // The second model is kept in the context between calls and freed by zqLpHandlesRelease.
  ZqClpModel* model = static_cast<ZqClpModel*>(zq->tail.clp_model2);
  if (!model) {
    model = zqClpNew();
    if (!model) memoryFailure(zq);
    zq->tail.clp_model2 = model;
  }
  const int result = solveOn(zq, model, lp, iterLimit, 1e-10);
  if (result == -99) memoryFailure(zq);
  if (result == -100) {
    // A fresh second model; the LP of the iteration is loaded anew too.
    zqClpDelete(model);
    zq->tail.clp_model2 = nullptr;
    model = zqClpNew();
    if (!model) memoryFailure(zq);
    zq->tail.clp_model2 = model;
    a->lp_reset = 1;
    if (FILE* f = debugStream(zq, 2)) std::fputs("ERROR: Exception in LP2 solve.\n", f);
  } else {
    // A nonzero status is only logged; the column values are still taken if the model has them.
    if (zqClpStatus(model) != 0)
      if (FILE* f = debugStream(zq, 2)) std::fprintf(f, "Error in LP2 solve: status=%d\n", zqClpStatus(model));
    const double* s = zqClpPrimalColumns(model);
    if (s) std::copy(s, s + lp.cols, sol);
  }
}

// The outside libraries take 64-bit column starts with per-column counts,
// 1e20 for an infinite bound, and (the first library) range values.
void solveOutside(ZQ_context* zq, const ColumnLp& lp, int iterLimit, double* sol) {
  const int n = lp.rows;
  ZqWork<int64_t> starts(zq, int64_t(lp.cols) + 1);
  ZqWork<int> counts(zq, lp.cols);
  for (int j = 0; j <= lp.cols; ++j) starts[j] = lp.start[j];
  for (int j = 0; j < lp.cols; ++j) counts[j] = lp.start[j + 1] - lp.start[j];
  ZqWork<double> colLo(zq, lp.cols), colUp(zq, lp.cols), ranges(zq, n);
  for (int j = 0; j < lp.cols; ++j) {
    // DBL_MAX bounds shrink to +-1e20; smaller finite ones pass unchanged.
    colLo[j] = std::max(lp.colLo[j], -kOutsideInf);
    colUp[j] = std::min(lp.colUp[j], kOutsideInf);
  }
  if (zq->opt.act_lpsolver == optWord("act_lpsolver", "cplex")) {
    // Only rowLo is passed, since each row of this LP is an equality with rowLo equal to rowUp.
    cplexMultiplierLP(zq, lp.cols, n, lp.obj.get(), lp.rowLo.get(), starts.get(), counts.get(), lp.rowIdx.get(),
                      lp.val.get(), colLo.get(), colUp.get(), ranges.get(), iterLimit, sol);
  } else {
    dravixMultiplierLP(zq, lp.cols, n, lp.obj.get(), lp.rowLo.get(), starts.get(), counts.get(), lp.rowIdx.get(),
                       lp.val.get(), colLo.get(), colUp.get(), iterLimit, sol);
  }
}

// Row multipliers (negative inequality ones below -opttol cleared), then
// the bound multipliers by the rewritten marks.
void takeMultipliers(ZQ_context* zq, const double* sol) {
  ZqActiveSet* a = zq->act;
  const int n = a->n, R = a->rows;
  const double tol = zq->opt.opttol;
  for (int j = 0; j < R; ++j) {
    double v = sol[j];
    if (j >= a->mE && v < -tol) {
      if (FILE* f = debugStream(zq, 0)) std::fprintf(f, "Negative lambda constraint!, lambdaCon[%d]=%e\n", j, v);
      v = 0.0;
    }
    a->lam[j] = v;
  }
  for (int i = 0; i < n; ++i) {
    // The column of a type 0 variable is ignored, whatever value the solver returned for it.
    double v = a->varType[i] == 0 ? 0.0 : sol[R + i];
    if (std::abs(a->bnd_mark[i]) != 2 && v < -tol) {
      if (FILE* f = debugStream(zq, 0)) std::fprintf(f, "Negative lambda bound!, lambdaBound[%d]=%e\n", i, v);
      v = 0.0;
    }
    a->lam[R + i] = v;
  }
}

}  // namespace

// Finds the d closest to q in the l1 norm that keeps p + d within the bounds and does not worsen
// the rows, whose values at p are r. Columns are d and two deviation parts per variable; the last
// n rows state d - s1 + s2 = q. Returns 0 with d in out, or -1 with out all zero.
int LPsolveProjection(ZQ_context* zq, const double* p, const double* r, const double* q, double* out) {
  ZqActiveSet* a = zq->act;
  const int n = a->n, R = a->rows;
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  const double range = zq->opt.bndrange;
  if (a->lp_nnzJ + 3 * int64_t(n) > INT_MAX) memoryFailure(zq);
  ColumnLp lp(zq, 3 * n, R + n, a->lp_nnzJ + 3 * int64_t(n));
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) lp.count(a->jcol[e] - 1);
  for (int i = 0; i < n; ++i) {
    lp.count(i);
    lp.count(n + i);
    lp.count(2 * n + i);
  }
  lp.close();
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) lp.place(a->jcol[e] - 1, a->jrow[e] - 1, a->jval[e]);
  for (int i = 0; i < n; ++i) {
    const int b = a->bnd_mark[i];
    // The bounds are shifted by p, since d is measured from there: bounds 0 and 5 with p = 2 give
    // -2 and 3. Bounds at or beyond bndrange count as infinite.
    double lo = xL[i] <= -range ? -kLpInf : xL[i] - p[i];
    double up = xU[i] >= range ? kLpInf : xU[i] - p[i];
    // A working bound pins d, so that p + d lands exactly on it.
    if (b < 0) lo = up = xL[i] - p[i];
    if (b > 0) lo = up = xU[i] - p[i];
    lp.colLo[i] = lo;
    lp.colUp[i] = up;
    lp.obj[i] = 0.0;
    lp.place(i, R + i, 1.0);
    lp.place(n + i, R + i, -1.0);
    lp.place(2 * n + i, R + i, 1.0);
    for (int c : {n + i, 2 * n + i}) {
      lp.obj[c] = 1.0;
      lp.colLo[c] = 0.0;
      lp.colUp[c] = kLpInf;
    }
    lp.rowLo[R + i] = lp.rowUp[R + i] = q[i];
  }
  for (int j = 0; j < R; ++j) {
    if (j < a->mE) {
      // Lets r + J d move only within [-|r|, |r|]: r = 2 gives -4 to 0 for J d, and r = -2 gives 0
      // to 4.
      lp.rowLo[j] = -r[j] - std::fabs(r[j]);
      lp.rowUp[j] = std::fabs(r[j]) - r[j];
    } else {
      // A satisfied row may fall to zero and a violated one may not get worse: r = 3 gives a lower
      // limit of -3, r = -1 gives 0.
      lp.rowLo[j] = std::min(r[j], 0.0) - r[j];
      lp.rowUp[j] = kLpInf;
    }
  }
  // A model of its own, deleted before each exit, so the two models kept in the context are not
  // disturbed.
  ZqClpModel* model = zqClpNew();
  if (!model) memoryFailure(zq);
  const int iterLimit =
      zq->opt.simplex_maxit > 0 ? zq->opt.simplex_maxit : std::max(100, 2 * std::max(R + n, 3 * n));
  const int result = solveOn(zq, model, lp, iterLimit, 1e-8);
  std::fill(out, out + n, 0.0);
  if (result == -99) {
    // Deleted here because memoryFailure does not return.
    zqClpDelete(model);
    memoryFailure(zq);
  }
  int rc = -1;
  if (result == -100) {
    // After an exception the LP of the iteration is marked to be loaded anew, as in solveOnClp.
    a->lp_reset = 1;
    if (FILE* f = debugStream(zq, 2)) std::fputs("ERROR: Exception in LP projection solve.\n", f);
  } else if (zqClpStatus(model) == 0) {
    const double* s = zqClpPrimalColumns(model);
    // The first n columns are d; the deviation parts behind them are dropped.
    std::copy(s, s + n, out);
    rc = 0;
  } else if (FILE* f = debugStream(zq, 2)) {
    std::fprintf(f, "Error in LP projection solve: status=%d\n", zqClpStatus(model));
  }
  zqClpDelete(model);
  return rc;
}
