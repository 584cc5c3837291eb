// Settings and diagnostics shared by the outside LP drivers.
#include "active/outside_lp.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "active/active_block.h"
#include "active/clp_driver.h"
#include "core/context.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/debug_files.h"

// Runs the outside LP libraries through callables passed in by each driver, so this code holds
// only the order of calls, the settings and the reporting. A load or change first refills the
// index list and row types kept in the active-set block, because the in-place changes hand that
// same index list to the library. A call that answers nonzero is reported, if diagnostics are on,
// and the steps after it still run. Callers therefore learn of a failed load only through
// lp_reset, which stays as it was.
bool outsideTalk(const ZQ_context* zq) {
  return zq->opt.debug == optWord("debug", "problem") && zq->opt.outlev > 0;
}

void outsideSay(const ZQ_context* zq, const char* fmt, ...) {
  if (!outsideTalk(zq)) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fflush(stderr);
}

int outsideIterLimit(const ZQ_context* zq, int ncols) { return clpIterationLimit(zq, ncols); }

double outsideFeasTol(const ZQ_context* zq, bool clamp) {
  double tol = zq->opt.act_lpfeastol;
  // The reduction comes before the clamp, so on a MIP sub-problem a tolerance of 1e-6 becomes
  // 1e-10, and then 1e-9 when clamping is asked for.
  if (zq->role[kZqRoleMipSub]) tol = std::min(tol, 1e-10);
  return clamp ? std::clamp(tol, 1e-9, 1e-4) : tol;
}

char outsideMethod(const ZQ_context* zq, int mode) {
  const int alg = zq->opt.act_lpalg;
  if (alg == optWord("act_lpalg", "primal")) return 'p';
  if (alg == optWord("act_lpalg", "dual")) return 'd';
  if (alg == optWord("act_lpalg", "barrier")) return 'b';
  // Mode 2 changes only the objective, which leaves the previous basis primal feasible, so the
  // primal method can start from it.
  return mode == 2 ? 'p' : 'd';
}

long long dravixTimeControl(double maxtimeReal, double elapsed) {
  // Adding 0.5 before the truncation rounds to the nearest second: a limit of 10 with 3.2 elapsed
  // gives 7.3 and returns -7.
  const double t = maxtimeReal - elapsed + 0.5;
  // The cap keeps the cast within the range of long long, and the floor of 1 keeps a spent limit
  // from becoming 0.
  const double whole = t >= 9.0e18 ? 9.0e18 : (t <= 1.0 ? 1.0 : t);
  return -std::max(1LL, static_cast<long long>(whole));
}

void outsideIndexAndTypes(ZQ_context* zq, int ncols, int nrows, int neq) {
  ZqActiveSet* a = zq->act;
  // One list serves both rows and columns, so it must cover the larger count.
  const int big = std::max(nrows, ncols);
  for (int k = 0; k < big; ++k) a->drv_index[k] = k;
  for (int k = 0; k < nrows; ++k) a->drv_rowtype[k] = k < neq ? 'E' : 'G';
}

void outsideChangeInPlace(ZQ_context* zq, const ZqOutsideChanges& calls, int mode, int ncols, int nrows, int n,
                          const double* obj, int64_t nnz, const int* rowIdx, const int* colIdx, const double* values,
                          const double* rowLo, const double* colLo, const double* colUp) {
  ZqActiveSet* a = zq->act;
  const int* idx = a->drv_index;
  if (mode >= 1 && mode <= 3 && calls.objective(ncols, idx, obj)) outsideSay(zq, "Failed to change problem objective.\n");
  if (mode == 3) {
    if (calls.coefficients(nnz, rowIdx, colIdx, values)) outsideSay(zq, "Failed to change matrix coefficients.\n");
    // Rows are only 'E' or 'G', so the lower side alone is the right-hand side.
    if (calls.rhs(nrows, idx, rowLo)) outsideSay(zq, "Failed to change rhs.\n");
  }
  if (mode == 1 || mode == 3) {
    char* lu = a->drv_bndtype;
    // The same type buffer is filled twice, so the lower bounds must be handed over before it is
    // overwritten with 'U'.
    std::fill(lu, lu + n, 'L');
    if (calls.bounds(n, idx, lu, colLo)) outsideSay(zq, "Failed to change lower bound.\n");
    std::fill(lu, lu + n, 'U');
    if (calls.bounds(n, idx, lu, colUp)) outsideSay(zq, "Failed to change upper bound.\n");
  }
}

void outsideLoadOrChange(ZQ_context* zq, const std::function<int(const char* rowtype)>& load,
                         const ZqOutsideChanges& calls, int mode, int ncols, int nrows, int neq, int n,
                         const double* obj, int64_t nnz, const int* rowIdx, const int* colIdx, const double* values,
                         const double* rowLo, const double* colLo, const double* colUp) {
  ZqActiveSet* a = zq->act;
  outsideIndexAndTypes(zq, ncols, nrows, neq);
  if (mode != 0) {
    outsideChangeInPlace(zq, calls, mode, ncols, nrows, n, obj, nnz, rowIdx, colIdx, values, rowLo, colLo, colUp);
    return;
  }
  if (const int rc = load(a->drv_rowtype))
    outsideSay(zq, "Failed to copy problem. %d\n", rc);
  else
    a->lp_reset = 0;
}

void outsideSetLimits(const ZQ_context* zq, const ZqOutsideLimits& set, long long iterLimit, double feasTol,
                      double optTol) {
  int rc;
  if ((rc = set.iterLimit(iterLimit))) outsideSay(zq, "Failure to set simplex iteration limit: %d.\n", rc);
  if ((rc = set.feasTol(feasTol))) outsideSay(zq, "Failure to set feasibility tolerance: %d.\n", rc);
  if ((rc = set.optTol(optTol))) outsideSay(zq, "Failure to set optimality tolerance:  %d.\n", rc);
}

void outsideRunMultiplierLP(ZQ_context* zq, const ZqOutsideMultiplierLP& lp, int nrows) {
  // A separate buffer leaves the main LP's row types in drv_rowtype untouched.
  ZqWork<char> rowtype(zq, nrows, 'E');
  if (const int rc = lp.load(rowtype.get())) outsideSay(zq, "Failed to copy problem. %d\n", rc);
  if (lp.optimize()) outsideSay(zq, "Failed to optimize LP.\n");
  bool optimal = false;
  const int status = lp.status(&optimal);
  if (!optimal && outsideTalk(zq) && zq->drv.dbg_act && zq->drv.dbg_act->stream[2])
    std::fprintf(zq->drv.dbg_act->stream[2], "Error in LP2 solve: status=%d\n", status);
  if (lp.solution()) outsideSay(zq, "Failed to obtain solution.\n");
}

void outsideColumnStatuses(int* basis, int ncols) {
  for (int j = 0; j < ncols; ++j) {
    const int s = basis[j];
    // The codes are permuted from the saved value, so 0, 1, 2, 3 become 0, 3, 1, 2; successive
    // in-place replacements would map 1 to 3 and then on to 2.
    basis[j] = s == 1 ? 3 : s == 2 ? 1 : s == 3 ? 2 : s;
  }
}
