// The second outside LP library's driver.
#include "active/dravix_driver.h"

#include <cstdio>

#include "active/active_block.h"
#include "active/clp_driver.h"
#include "active/lp_library.h"
#include "active/outside_lp.h"
#include "core/context.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/debug_files.h"
#include "runtime/profile.h"

namespace {

using SetCheckedFn = int (*)(int on);
using SetIntFn = int (*)(void* prob, int control, long long value);
using SetDblFn = int (*)(void* prob, int control, double value);
using LoadLpFn = int (*)(void* prob, const char* name, int ncols, int nrows, const char* rowtype, const double* rhs,
                         const double* range, const double* obj, const int64_t* start, const int* collen,
                         const int* rowind, const double* val, const double* lb, const double* ub);
using ChgObjFn = int (*)(void* prob, int cnt, const int* ind, const double* vals);
using ChgCoefFn = int (*)(void* prob, int64_t cnt, const int* rows, const int* cols, const double* vals);
using ChgRhsFn = int (*)(void* prob, int cnt, const int* ind, const double* rhs);
using ChgBdsFn = int (*)(void* prob, int cnt, const int* ind, const char* lu, const double* bd);
using OptimizeFn = int (*)(void* prob, const char* flag);
using GetIntAttrFn = int (*)(void* prob, int attrib, long long* value);
using GetDblAttrFn = int (*)(void* prob, int attrib, double* value);
using GetLpSolFn = int (*)(void* prob, double* x, double* slack, double* dual, double* dj);
using GetBasisFn = int (*)(void* prob, int* rstatus, int* cstatus);
using DelColsFn = int (*)(void* prob, int cnt, const int* ind);

constexpr int kCtlLog = 8035, kCtlPresolve = 8011, kCtlAlgorithm = 8023, kCtlItLimit = 8007, kCtlTimeLimit = 8020,
              kCtlFeasTol = 7003, kCtlOptTol = 7006;
constexpr int kAttrStatus = 1010, kAttrIterations = 1009, kAttrObjective = 2001;
// The library's LP statuses that the driver tells apart.
constexpr int kStOptimal = 1, kStInfeasible = 2, kStLimit = 4, kStUnbounded = 5;

// A view on the library's entry table and one problem handle, built on the stack for each call; it
// frees neither. The LP subproblem and the multiplier LP share the table, so the handle alone
// decides which LP a call touches.
struct Dravix {
  void* const* fns;
  void* prob;
  template <class F>
  F fn(int slot) const {
    // F must be the exact signature of the slot's function. The slot is a plain int, so the
    // compiler cannot catch a wrong pairing.
    return outsideEntry<F>(fns, slot);
  }
  int setInt(int control, long long v) const { return fn<SetIntFn>(kDrvSetIntControl64)(prob, control, v); }
  int setDbl(int control, double v) const { return fn<SetDblFn>(kDrvSetDblControl)(prob, control, v); }
  // The callables capture this, so the returned object must not outlive the Dravix it came from.
  // Both users pass it straight to outsideSetLimits while d is still alive.
  ZqOutsideLimits limits() const {
    return {[this](long long v) { return setInt(kCtlItLimit, v); }, [this](double v) { return setDbl(kCtlFeasTol, v); },
            [this](double v) { return setDbl(kCtlOptTol, v); }};
  }
};

// A status of 0 matches no case and gives kLpFailure. dravixdriver starts its status at 0, so a
// status query that fails without writing is reported as a failed LP.
int dravixStatusToLp(int status) {
  switch (status) {
    case kStOptimal: return kLpOptimal;
    case kStInfeasible: return kLpInfeasible;
    case kStUnbounded: return kLpUnbounded;
    case kStLimit: return kLpLimit;
    default: return kLpFailure;
  }
}

}  // namespace

// Runs in a fixed order: controls (mode 0 only), load or change, time limit, solve, then the
// queries. A library error is reported and the run goes on, so the caller learns the outcome from
// lpStatus; only a failed basis query returns early.
void dravixdriver(ZQ_context* zq, int ncols, int nrows, int neq, int* lpStatus, double* objValue, double* sol,
                  double* rowMult, double* redCost, int mode, const double* rowLo, const double* obj,
                  const int64_t* colStarts, const int* colCounts, const int* rowIdx, const double* values,
                  const double* colLo, const double* colUp, int64_t nnz, int* basis, int* iterations,
                  const int* colIdx, int n, double* rowSlack) {
  ZqActiveSet* a = zq->act;
  const Dravix d{zq->tail.dravix_fns, zq->tail.dravix_prob};
  int rc;
  // Controls of a full load.
  if (mode == 0) {
    // This call takes no problem handle, so unlike the controls below it is not tied to d.prob.
    if ((rc = d.fn<SetCheckedFn>(kDrvSetCheckedMode)(0)))
      outsideSay(zq, "Failure to turn off data checking, error %d.\n", rc);
    if ((rc = d.setInt(kCtlLog, 0))) outsideSay(zq, "Failure to turn on screen indicator, error %d.\n", rc);
    // Only option value 1 asks for presolve; every other value is sent as 0.
    const long long presolve = zq->opt.act_lppresolve == 1 ? 1 : 0;
    if ((rc = d.setInt(kCtlPresolve, presolve))) outsideSay(zq, "Failure to turn off presolve, error %d.\n", rc);
    if ((rc = d.setInt(kCtlAlgorithm, 2))) outsideSay(zq, "Failure to set LP algorithm %d.\n", rc);
    // These limits go out only with a full load; calls in other modes do not send them again. The
    // optimality tolerance is fixed at 1e-8, while the iteration limit is computed from ncols.
    outsideSetLimits(zq, d.limits(), outsideIterLimit(zq, ncols), outsideFeasTol(zq, false), 1e-8);
  }
  // Load, or change in place.
  const ZqOutsideChanges calls{
      [&](int cnt, const int* ind, const double* v) { return d.fn<ChgObjFn>(kDrvChgObj)(d.prob, cnt, ind, v); },
      [&](int64_t cnt, const int* r, const int* col, const double* v) {
        return d.fn<ChgCoefFn>(kDrvChgMcoef)(d.prob, cnt, r, col, v);
      },
      [&](int cnt, const int* ind, const double* v) { return d.fn<ChgRhsFn>(kDrvChgRhs)(d.prob, cnt, ind, v); },
      [&](int cnt, const int* ind, const char* lu, const double* v) {
        return d.fn<ChgBdsFn>(kDrvChgBounds)(d.prob, cnt, ind, lu, v);
      }};
  const auto load = [&](const char* rowtype) {
    // rowLo goes in as the right-hand side and the range pointer is null, so each row has a single
    // right-hand side and rowtype alone gives its sense.
    return d.fn<LoadLpFn>(kDrvLoadLp64)(d.prob, "lp", ncols, nrows, rowtype, rowLo, nullptr, obj, colStarts, colCounts,
                                        rowIdx, values, colLo, colUp);
  };
  // Only one side is used per call: the load in mode 0, the in-place changes otherwise. Both work
  // on d.prob, so the changes rely on an earlier load of the same problem.
  outsideLoadOrChange(zq, load, calls, mode, ncols, nrows, neq, n, obj, nnz, rowIdx, colIdx, values, rowLo, colLo,
                      colUp);
  // Time limit from the wall clock.
  const long long limit = dravixTimeControl(zq->opt.maxtime_real, getElapsedTime(zq->profile, kZqWallSolve));
  // Sent in every mode, unlike the controls above, because the elapsed time has grown since the
  // last LP and the limit has to be worked out again.
  if ((rc = d.setInt(kCtlTimeLimit, limit))) outsideSay(zq, "Failure to set max time limit, error %d.\n", rc);
  // Solve.
  const char method = outsideMethod(zq, mode);
  // The library wants a string, so the method letter needs its terminating null.
  const char flag[2] = {method, '\0'};
  // An error here does not return. The queries below still run, and the status they read decides
  // what the caller sees.
  if ((rc = d.fn<OptimizeFn>(kDrvLpOptimize)(d.prob, flag))) {
    outsideSay(zq, "Failed to setLP algorithm (status = %d).\n", rc);
    outsideSay(zq, "Failed to optimize LP (status = %d).\n", rc);
  }
  // Status, objective, solution.
  long long status = 0;
  if (d.fn<GetIntAttrFn>(kDrvGetIntAttrib64)(d.prob, kAttrStatus, &status)) {
    outsideSay(zq, "Failed to obtain LP solution status.\n");
  } else if (status != kStOptimal && zq->opt.debug == optWord("debug", "problem")) {
    zql_printf(zq, "DRVX LP/QP solution status = %d\n", int(status));
  }
  if (d.fn<GetDblAttrFn>(kDrvGetDblAttrib)(d.prob, kAttrObjective, objValue))
    outsideSay(zq, "Failed to obtain LP objective.\n");
  // The library's order is primal, slack, dual, reduced cost, which differs from this function's
  // own parameter order; swapping two of these pointers would still compile.
  if ((rc = d.fn<GetLpSolFn>(kDrvGetLpSol)(d.prob, sol, rowSlack, rowMult, redCost))) {
    outsideSay(zq, "Failed to obtain solution. (status=%d)\n", rc);
    if (outsideTalk(zq)) zql_printf(zq, "Failed to obtain solution. (status=%d)\n", rc);
  }
  // Status.
  *lpStatus = dravixStatusToLp(int(status));
  // An unbounded LP says something about the user's problem only when that problem is itself an
  // LP; for a nonlinear one it concerns just the local model. The flag is set here and not
  // cleared.
  if (*lpStatus == kLpUnbounded && zq->pclass.is_lp) a->unbounded_lp = 1;
  // Iterations and basis.
  long long its = 0;
  if (d.fn<GetIntAttrFn>(kDrvGetIntAttrib64)(d.prob, kAttrIterations, &its))
    outsideSay(zq, "Failed to obtain LP iteration count.\n");
  *iterations = int(its);
  // basis holds the ncols column statuses first and the row statuses after them, while the library
  // takes the row array first, hence the swapped pointers.
  if ((rc = d.fn<GetBasisFn>(kDrvGetBasis)(d.prob, basis + ncols, basis))) {
    outsideSay(zq, "Failed to obtain basis: status=%d\n", rc);
    // The two conversions below are skipped, so basis is then not in the caller's coding.
    return;
  }
  outsideColumnStatuses(basis, ncols);
  for (int k = 0; k < nrows; ++k) {
    // Row statuses are folded to two values: 0, 1, 2, 3 become 0, 3, 0, 3. With ncols = 5, row 0
    // sits at basis[5].
    const int s = basis[ncols + k];
    basis[ncols + k] = (s == 1 || s == 3) ? 3 : 0;
  }
}

void dravixMultiplierLP(ZQ_context* zq, int ncols, int nrows, const double* obj, const double* rhs,
                        const int64_t* colStarts, const int* colCounts, const int* rowIdx, const double* values,
                        const double* colLo, const double* colUp, int iterLimit, double* sol) {
  // The second handle keeps this LP apart from the one dravixdriver changes in place; loading it
  // into the first problem would destroy what the next nonzero mode builds on.
  const Dravix d{zq->tail.dravix_fns, zq->tail.dravix_prob2};
  int rc;
  if ((rc = d.fn<SetCheckedFn>(kDrvSetCheckedMode)(0)))
    outsideSay(zq, "Failure to turn off data checking, error %d.\n", rc);
  if ((rc = d.setInt(kCtlLog, 0))) outsideSay(zq, "Failure to turn on screen indicator, error %d.\n", rc);
  if ((rc = d.setInt(kCtlAlgorithm, 2))) outsideSay(zq, "Failure to set LP algorithm %d.\n", rc);
  // Both tolerances are 1e-10, tighter than the 1e-8 optimality tolerance of the subproblem LPs,
  // and the iteration limit is the caller's. There is no mode here, so the controls are sent on
  // every call.
  outsideSetLimits(zq, d.limits(), iterLimit, 1e-10, 1e-10);
  const ZqOutsideMultiplierLP lp{
      [&](const char* rowtype) {
        return d.fn<LoadLpFn>(kDrvLoadLp64)(d.prob, "lp2", ncols, nrows, rowtype, rhs, nullptr, obj, colStarts,
                                            colCounts, rowIdx, values, colLo, colUp);
      },
      [&] { return d.fn<OptimizeFn>(kDrvLpOptimize)(d.prob, ""); },
      [&](bool* optimal) {
        long long status = 0;
        // The query's own return code is not looked at. status starts at 0, which differs from
        // kStOptimal, so a query that writes nothing counts as not optimal.
        d.fn<GetIntAttrFn>(kDrvGetIntAttrib64)(d.prob, kAttrStatus, &status);
        *optimal = status == kStOptimal;
        return int(status);
      },
      [&] { return d.fn<GetLpSolFn>(kDrvGetLpSol)(d.prob, sol, nullptr, nullptr, nullptr); }};
  outsideRunMultiplierLP(zq, lp, nrows);
}

int dravixDeleteColumns(ZQ_context* zq, int count, const int* cols) {
  const Dravix d{zq->tail.dravix_fns, zq->tail.dravix_prob};
  // Acts on the problem that dravixdriver changes in place. Columns behind a deleted one move
  // down, so later calls must use the shortened numbering.
  return d.fn<DelColsFn>(kDrvDelCols)(d.prob, count, cols) ? -1 : 0;
}
