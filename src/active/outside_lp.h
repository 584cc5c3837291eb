// What the two outside LP drivers share: their settings derived from the
// options, the diagnostics they write to the standard error stream, the
// index list and row types they hand to the libraries, and the typed entry
// lookup of the context's tables.
#pragma once

#include <cstdint>
#include <functional>

struct ZQ_context;

// Diagnostics of the outside drivers go to standard error, only with
// debug 1 and outlev > 0.
bool outsideTalk(const ZQ_context* zq);
void outsideSay(const ZQ_context* zq, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The simplex iteration limit of the LP subproblem.
int outsideIterLimit(const ZQ_context* zq, int ncols);
// act_lpfeastol, reduced to at most 1e-10 on a MIP node sub-problem; the
// first library then clamps it to [1e-9, 1e-4], the second does not.
double outsideFeasTol(const ZQ_context* zq, bool clamp);
// The LP method of act_lpalg in the LP solve mode: 'p' primal, 'd' dual,
// 'b' barrier (act_lpalg 0: primal in mode 2, else dual).
char outsideMethod(const ZQ_context* zq, int mode);
// The second library's time-limit control: -max(1, t), t the seconds left of
// maxtime_real (+0.5, truncated) after `elapsed` wall-clock seconds.
long long dravixTimeControl(double maxtimeReal, double elapsed);
// Fills the driver's index list 0, 1, ... up to max(nrows, ncols) - 1 and
// the row types ('E' for the first neq rows, 'G' after).
void outsideIndexAndTypes(ZQ_context* zq, int ncols, int nrows, int neq);

// The library's calls that change a loaded LP in place, each answering 0 on
// success.
struct ZqOutsideChanges {
  std::function<int(int cnt, const int* ind, const double* vals)> objective;
  std::function<int(int64_t cnt, const int* rows, const int* cols, const double* vals)> coefficients;
  std::function<int(int cnt, const int* ind, const double* rhs)> rhs;
  std::function<int(int cnt, const int* ind, const char* lu, const double* bd)> bounds;
};
// The changes of LP solve modes 1 to 3, each failure reported: objective
// (modes 1-3); matrix values and right-hand sides (mode 3); bounds of the
// first n columns, 'L' then 'U' (modes 1 and 3). Needs the index list.
void outsideChangeInPlace(ZQ_context* zq, const ZqOutsideChanges& calls, int mode, int ncols, int nrows, int n,
                          const double* obj, int64_t nnz, const int* rowIdx, const int* colIdx, const double* values,
                          const double* rowLo, const double* colLo, const double* colUp);
// Loads the LP (mode 0) or changes it in place (other modes) after filling
// the index list and row types: a failed load is reported with its code,
// a successful one clears lp_reset; the changes are as outsideChangeInPlace.
// `load` makes the library's load call with the driver's row types.
void outsideLoadOrChange(ZQ_context* zq, const std::function<int(const char* rowtype)>& load,
                         const ZqOutsideChanges& calls, int mode, int ncols, int nrows, int neq, int n,
                         const double* obj, int64_t nnz, const int* rowIdx, const int* colIdx, const double* values,
                         const double* rowLo, const double* colLo, const double* colUp);

// The library's controls of the simplex limits, each answering 0 on success.
struct ZqOutsideLimits {
  std::function<int(long long)> iterLimit;
  std::function<int(double)> feasTol;
  std::function<int(double)> optTol;
};
// Sets the iteration limit and the two tolerances, each failure reported.
void outsideSetLimits(const ZQ_context* zq, const ZqOutsideLimits& set, long long iterLimit, double feasTol,
                      double optTol);

// The multiplier LP on the second problem, as both libraries run it: every
// row an equality; `load` gets the row types, `optimize` runs the method,
// `status` answers the library's status (and whether it is optimal),
// `solution` fills the primal solution (0 on success).
struct ZqOutsideMultiplierLP {
  std::function<int(const char* rowtype)> load;
  std::function<int()> optimize;
  std::function<int(bool* optimal)> status;
  std::function<int()> solution;
};
void outsideRunMultiplierLP(ZQ_context* zq, const ZqOutsideMultiplierLP& lp, int nrows);

// The libraries' column statuses (0 lower, 1 basic, 2 upper, 3 free or
// superbasic) in the LP basis codes, in place.
void outsideColumnStatuses(int* basis, int ncols);

template <class F>
F outsideEntry(void* const* table, int slot) {
  return reinterpret_cast<F>(table[slot]);
}
