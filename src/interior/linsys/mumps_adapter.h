// One adapter over the sequential sparse direct solver that serves the
// outside-solver codes 6, 7 and 8 (one back-end file each). A matrix is one
// triangle of a symmetric indefinite matrix in compressed columns (1-based
// starts and row indices); the adapter builds its coordinate arrays once per
// analysis and hands the system's value array over as it stands at every
// factorisation.
//
// Sequence: mumpsAnalyse once per pattern (with the ordering trial when the
// ordering is 0), mumpsFactor for every new set of values, mumpsSolve any
// number of times, mumpsRelease at the end of the pass (or a form switch).
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqMumpsAdapter;

// Orderings, from the linsolver_ordering values: -1 and 2 nested dissection
// (given to the solver as a computed order), 1 approximate minimum degree,
// 0 both analysed and the one with the smaller operation forecast kept
// (nested dissection on a tie).
inline constexpr int kMumpsOrderBest = 0;
inline constexpr int kMumpsOrderAmd = 1;
inline constexpr int kMumpsOrderMetis = 2;

struct ZqMumpsSettings {
  int ordering;   // kMumpsOrder*
  int scaling;    // 0 none, else the solver's automatic scaling
  int outOfCore;  // 1 factors out of core
};

// The pattern: n columns, column starts (n + 1, 1-based) and row indices
// (1-based), 64-bit or 32-bit as the back end stores them.
struct ZqMumpsPattern {
  int n;
  const int64_t* colStart64;
  const int* colStart32;     // used when colStart64 is NULL
  const int64_t* rowIdx64;
  const int* rowIdx32;       // used when rowIdx64 is NULL
};

// Outcome of a call. status: 0 success, else the solver's negative code
// after the adapter's own cures (a shortage of working space is cured
// inside by a larger relaxation; -13 never comes back: it unwinds as out of
// memory through throwAllocError).
struct ZqMumpsResult {
  int status;
  int64_t negative;   // negative eigenvalues (factorisation)
  int64_t nullPivots; // null pivots found (factorisation); > 0 singular
  double forecast;    // operation forecast of the kept analysis
  int ordering;       // ordering kept by the analysis (kMumpsOrderAmd / Metis)
};

// Creates the adapter if *ad is NULL (typed allocators).
void mumpsEnsure(ZQ_context* zq, ZqMumpsAdapter** ad);
ZqMumpsResult mumpsAnalyse(ZQ_context* zq, ZqMumpsAdapter* ad, const ZqMumpsPattern& p,
                           const ZqMumpsSettings& s);
ZqMumpsResult mumpsFactor(ZQ_context* zq, ZqMumpsAdapter* ad, const double* values);
// Overwrites rhs (n entries) with the solution.
ZqMumpsResult mumpsSolve(ZQ_context* zq, ZqMumpsAdapter* ad, double* rhs);
// Releases the solver instance, its arrays and the adapter; *ad becomes NULL.
void mumpsRelease(ZqMumpsAdapter** ad);

// Counters of the adapter (analyses and factorisations since its creation,
// relaxation of the working space in force).
int mumpsAnalyses(const ZqMumpsAdapter* ad);
int mumpsOrder(const ZqMumpsAdapter* ad);  // n of the analysed matrix
int mumpsFactorisations(const ZqMumpsAdapter* ad);
int mumpsWorkspaceRelaxation(const ZqMumpsAdapter* ad);
// Test seam: the next factorisation reports a working-space shortage once.
void mumpsForceShortage(ZqMumpsAdapter* ad);
