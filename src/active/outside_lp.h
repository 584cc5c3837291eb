// What the two outside LP drivers share: their settings derived from the
// options, the diagnostics they write to the standard error stream, the
// index list and row types they hand to the libraries, and the typed entry
// lookup of the context's tables.
#pragma once

#include <cstdint>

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

template <class F>
F outsideEntry(void* const* table, int slot) {
  return reinterpret_cast<F>(table[slot]);
}
