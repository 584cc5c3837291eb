// The Clp driver of the LP subproblem: loads or changes the context's Clp
// model by the LP solve mode, applies warm starts, limits and tolerances,
// solves and maps status, solution, multipliers and basis back.
#pragma once

#include <cstdint>

struct ZQ_context;

// LP status codes shared by the drivers.
enum ZqLpStatus : int {
  kLpOptimal = 0, kLpDualInfeasible = 1, kLpLimit = 2, kLpFailure = 3, kLpInfeasible = 4, kLpUnbounded = 5
};

// Solves one LP. Arrays as the LP set-up keeps them (column starts 0-based,
// 64-bit); bounds and values may be cleaned in place. Lack of memory unwinds
// with -503 ("Not enough memory (LP solver).").
void clpdriver(ZQ_context* zq, int ncols, int nrows, int neq, int* lpStatus, double* objValue, double* sol,
               double* rowMult, double* redCost, int mode, double* rowLo, double* obj, const int64_t* colStarts,
               const int* rowIdx, double* values, double* colLo, double* colUp, double* rowUp, int64_t nnz,
               int* basis, int* iterations);
// Iteration and time limits the driver gives Clp.
int clpIterationLimit(const ZQ_context* zq, int ncols);
double clpTimeLimit(const ZQ_context* zq);
