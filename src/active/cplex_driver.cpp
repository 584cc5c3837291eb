// The first outside LP library's driver.
#include "active/cplex_driver.h"

#include <cstdio>

#include "active/active_block.h"
#include "active/clp_driver.h"
#include "active/lp_library.h"
#include "active/outside_lp.h"
#include "core/context.h"
#include "runtime/alloc.h"
#include "runtime/debug_files.h"
#include "options/option_rows.h"

namespace {

// Entry types, from the arguments the driver passes.
using SetIntFn = int (*)(void* env, int which, long long value);
using SetDblFn = int (*)(void* env, int which, double value);
using CopyLpFn = int (*)(void* env, void* lp, int ncols, int nrows, int objsense, const double* obj,
                         const double* rhs, const char* sense, const int64_t* matbeg, const int* matcnt,
                         const int* matind, const double* matval, const double* lb, const double* ub,
                         const double* rngval);
using ChgObjFn = int (*)(void* env, void* lp, int cnt, const int* ind, const double* vals);
using ChgCoefFn = int (*)(void* env, void* lp, int64_t cnt, const int* rows, const int* cols, const double* vals);
using ChgRhsFn = int (*)(void* env, void* lp, int cnt, const int* ind, const double* rhs);
using ChgBdsFn = int (*)(void* env, void* lp, int cnt, const int* ind, const char* lu, const double* bd);
using LpOptFn = int (*)(void* env, void* lp);
using SolutionFn = int (*)(void* env, void* lp, int* status, double* obj, double* x, double* pi, double* slack,
                           double* dj);
using GetIntFn = int (*)(void* env, void* lp);
using GetBaseFn = int (*)(void* env, void* lp, int* cstat, int* rstat);
using GetXFn = int (*)(void* env, void* lp, double* x, int begin, int end);
using DelSetColsFn = int (*)(void* env, void* lp, int* delstat);

// These numbers go to the library as they stand, as the parameter argument of setInt and setDbl.
// kParItLimit and kParMethod must be set with setInt, the two tolerances with setDbl.
constexpr int kParDataCheck = 1056, kParPresolve = 1030, kParItLimit = 1020, kParFeasTol = 1016,
              kParOptTol = 1014, kParMethod = 1062;
// The library's solution statuses that the driver tells apart.
constexpr int kStOptimal = 1, kStUnbounded = 2, kStInfeasible = 3, kStInfOrUnbd = 4, kStItLimit = 10,
              kStTimeLimit = 11;

// Holds borrowed pointers to the entry table, one environment and one problem; it frees none of
// them. cplexdriver and cplexDeleteColumns pair it with the first problem, cplexMultiplierLP with
// the second.
struct Cplex {
  void* const* fns;
  void* env;
  void* lp;
  // The caller names the signature F itself, and no compiler check ties it to the slot. A slot
  // paired with the wrong type still builds and then calls the library with the wrong arguments.
  template <class F>
  F fn(int slot) const {
    return outsideEntry<F>(fns, slot);
  }
  int setInt(int which, long long v) const { return fn<SetIntFn>(kCpxSetIntParam)(env, which, v); }
  int setDbl(int which, double v) const { return fn<SetDblFn>(kCpxSetDblParam)(env, which, v); }
  // The three setters capture this, so the result must not outlive the Cplex object it came from.
  // Both callers use it within one call while their local c is alive.
  ZqOutsideLimits limits() const {
    return {[this](long long v) { return setInt(kParItLimit, v); }, [this](double v) { return setDbl(kParFeasTol, v); },
            [this](double v) { return setDbl(kParOptTol, v); }};
  }
};

// Any letter other than 'p' and 'b' falls back to 2, so an unexpected method letter still gives a
// usable code.
int methodCode(char m) { return m == 'p' ? 1 : m == 'b' ? 4 : 2; }

// The order of the tests matters: 1, 2 and 3 are taken first, so the test below 10 catches only
// what they leave, for example 4. Statuses 10 and 11 count as a limit, and 12 or more as a
// failure.
int cplexStatusToLp(int status) {
  if (status == kStOptimal) return kLpOptimal;
  if (status == kStInfeasible) return kLpInfeasible;
  if (status == kStUnbounded) return kLpUnbounded;
  if (status == kStItLimit || status == kStTimeLimit) return kLpLimit;
  if (status < 10) return kLpDualInfeasible;
  return kLpFailure;
}

}  // namespace

// Runs in a fixed order: parameters (mode 0 only), load or change, method, solve, status,
// iterations, basis. A failing parameter call is only reported and the solve goes on. basis needs
// ncols + nrows entries, columns first.
void cplexdriver(ZQ_context* zq, int ncols, int nrows, int neq, int* lpStatus, double* objValue, double* sol,
                 double* rowMult, double* redCost, int mode, const double* rowLo, const double* obj,
                 const int64_t* colStarts, const int* colCounts, const int* rowIdx, const double* values,
                 const double* colLo, const double* colUp, const double* ranges, int64_t nnz, int* basis,
                 int* iterations, const int* colIdx, int n, double* rowSlack) {
  ZqActiveSet* a = zq->act;
  const Cplex c{zq->tail.cplex_fns, zq->tail.cplex_env, zq->tail.cplex_prob};
  int rc;
  // Parameters of a full load.
  if (mode == 0) {
    // Parameters live in the environment, not in the LP, so setting them with the full load is
    // enough for the later calls that change the LP in place.
    if ((rc = c.setInt(kParDataCheck, 0))) outsideSay(zq, "Failure to turn on/off data checking, error %d.\n", rc);
    // Only option value 1 switches presolve on; every other value gives 0.
    const long long presolve = zq->opt.act_lppresolve == 1 ? 1 : 0;
    if ((rc = c.setInt(kParPresolve, presolve))) outsideSay(zq, "Failure to turn off presolve, error %d.\n", rc);
    outsideSetLimits(zq, c.limits(), outsideIterLimit(zq, ncols), outsideFeasTol(zq, true), 1e-8);
  }
  // Load, or change in place.
  const ZqOutsideChanges calls{
      [&](int cnt, const int* ind, const double* v) { return c.fn<ChgObjFn>(kCpxChgObj)(c.env, c.lp, cnt, ind, v); },
      [&](int64_t cnt, const int* r, const int* col, const double* v) {
        return c.fn<ChgCoefFn>(kCpxChgCoefList)(c.env, c.lp, cnt, r, col, v);
      },
      [&](int cnt, const int* ind, const double* v) { return c.fn<ChgRhsFn>(kCpxChgRhs)(c.env, c.lp, cnt, ind, v); },
      [&](int cnt, const int* ind, const char* lu, const double* v) {
        return c.fn<ChgBdsFn>(kCpxChgBds)(c.env, c.lp, cnt, ind, lu, v);
      }};
  // rowLo goes in as the right-hand side, with rowtype giving each row's sense and ranges its
  // range value.
  const auto load = [&](const char* rowtype) {
    return c.fn<CopyLpFn>(kCpxCopyLp)(c.env, c.lp, ncols, nrows, 1, obj, rowLo, rowtype, colStarts, colCounts, rowIdx,
                                      values, colLo, colUp, ranges);
  };
  // Both the loader and the four change calls are handed over, and mode decides which are used.
  // They capture this call's arguments by reference, so they are good only until cplexdriver
  // returns.
  outsideLoadOrChange(zq, load, calls, mode, ncols, nrows, neq, n, obj, nnz, rowIdx, colIdx, values, rowLo, colLo,
                      colUp);
  // Method.
  const int method = methodCode(outsideMethod(zq, mode));
  // Set on every call, not only on a full load: the method depends on mode, and the second solve
  // below leaves the primal simplex set in the environment.
  if ((rc = c.setInt(kParMethod, method))) outsideSay(zq, "Failure to set LP algorithm %d.\n", rc);
  // Solve, solution and status.
  auto solve = [&] {
    // A failed optimisation does not end the attempt; the solution is still asked for. The status
    // handed back comes from the separate status query, not from solStat, which only fills the
    // argument.
    if ((rc = c.fn<LpOptFn>(kCpxLpOpt)(c.env, c.lp))) outsideSay(zq, "Failed to optimize LP (status = %d).\n", rc);
    int solStat = 0;
    if ((rc = c.fn<SolutionFn>(kCpxSolution)(c.env, c.lp, &solStat, objValue, sol, rowMult, rowSlack, redCost)))
      outsideSay(zq, "CPLEX Failed to obtain solution: status=%d\n", rc);
    return c.fn<GetIntFn>(kCpxGetStat)(c.env, c.lp);
  };
  int status = solve();
  // The second solve is made only when the user's problem is itself an LP. For other classes
  // status 4 goes on to cplexStatusToLp and becomes kLpDualInfeasible.
  if (zq->pclass.is_lp && status == kStInfOrUnbd) {
    // Tell infeasible from unbounded with the primal simplex; the solution
    // is read again so that it belongs to the status reported.
    if ((rc = c.setInt(kParMethod, 1))) outsideSay(zq, "Failure to set LP algorithm %d.\n", rc);
    status = solve();
  }
  // Status.
  *lpStatus = cplexStatusToLp(status);
  // Only for an LP does an unbounded subproblem mean that the whole problem is unbounded;
  // elsewhere it is just one linear model.
  if (*lpStatus == kLpUnbounded && zq->pclass.is_lp) a->unbounded_lp = 1;
  // Iterations and basis.
  *iterations = c.fn<GetIntFn>(kCpxGetItCnt)(c.env, c.lp);
  // Without a basis the call returns early. Status, objective and iteration count are already
  // stored by then, but the entries of basis have not been translated.
  if (c.fn<GetBaseFn>(kCpxGetBase)(c.env, c.lp, basis, basis + ncols)) {
    outsideSay(zq, "Failed to obtain solution.\n");
    return;
  }
  // Column statuses fill the first ncols entries and row statuses follow: with ncols 4, row 2 is
  // basis[6].
  outsideColumnStatuses(basis, ncols);
  for (int k = 0; k < nrows; ++k)
    if (basis[ncols + k] == 1) basis[ncols + k] = 3;
}

// Works on the second environment and problem, so the LP that cplexdriver changes in place, with
// its parameters, stays as it was. Every call sets its parameters again and loads the LP in full.
void cplexMultiplierLP(ZQ_context* zq, int ncols, int nrows, const double* obj, const double* rhs,
                       const int64_t* colStarts, const int* colCounts, const int* rowIdx, const double* values,
                       const double* colLo, const double* colUp, const double* ranges, int iterLimit, double* sol) {
  const Cplex c{zq->tail.cplex_fns, zq->tail.cplex_env2, zq->tail.cplex_prob2};
  int rc;
  if ((rc = c.setInt(kParDataCheck, 1))) outsideSay(zq, "Failure to turn on data checking, error %d.\n", rc);
  if ((rc = c.setInt(kParMethod, 2))) outsideSay(zq, "Failure to set LP algorithm %d.\n", rc);
  outsideSetLimits(zq, c.limits(), iterLimit, 1e-9, 1e-9);
  // The four steps in order: load, solve, status, solution. With no columns the last index would
  // be -1, so the solution read is skipped and counts as a success.
  const ZqOutsideMultiplierLP lp{
      [&](const char* sense) {
        return c.fn<CopyLpFn>(kCpxCopyLp)(c.env, c.lp, ncols, nrows, 1, obj, rhs, sense, colStarts, colCounts, rowIdx,
                                          values, colLo, colUp, ranges);
      },
      [&] { return c.fn<LpOptFn>(kCpxLpOpt)(c.env, c.lp); },
      [&](bool* optimal) {
        // The raw library status is returned unmapped; the flag alone tells the runner whether the
        // solve ended optimal.
        const int status = c.fn<GetIntFn>(kCpxGetStat)(c.env, c.lp);
        *optimal = status == kStOptimal;
        return status;
      },
      [&] { return ncols > 0 ? c.fn<GetXFn>(kCpxGetX)(c.env, c.lp, sol, 0, ncols - 1) : 0; }};
  outsideRunMultiplierLP(zq, lp, nrows);
}

// marks is handed to the library as writable memory, so the caller should not count on the marks
// being unchanged afterwards.
int cplexDeleteColumns(ZQ_context* zq, int* marks) {
  const Cplex c{zq->tail.cplex_fns, zq->tail.cplex_env, zq->tail.cplex_prob};
  return c.fn<DelSetColsFn>(kCpxDelSetCols)(c.env, c.lp, marks) ? -1 : 0;
}
