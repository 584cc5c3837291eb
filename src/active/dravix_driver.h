// The driver of the second outside LP library (act_lpsolver 3): loads or
// changes its LP by the LP solve mode, sets controls and the time limit,
// solves and maps status, solution and basis back; its branch of the
// multiplier LP; and the removal of the linear rows' penalty columns.
#pragma once

#include <cstdint>

struct ZQ_context;

// One LP subproblem on the first problem. Arguments as for the first
// library's driver, without range values. The LP is loaded in mode 0 and
// changed in place otherwise, whatever the method: the library is never
// given the Hessian.
void dravixdriver(ZQ_context* zq, int ncols, int nrows, int neq, int* lpStatus, double* objValue, double* sol,
                  double* rowMult, double* redCost, int mode, const double* rowLo, const double* obj,
                  const int64_t* colStarts, const int* colCounts, const int* rowIdx, const double* values,
                  const double* colLo, const double* colUp, int64_t nnz, int* basis, int* iterations,
                  const int* colIdx, int n, double* rowSlack);

// The multiplier LP on the second problem: every row an equality with
// right-hand side rhs; the primal solution into sol (ncols).
void dravixMultiplierLP(ZQ_context* zq, int ncols, int nrows, const double* obj, const double* rhs,
                        const int64_t* colStarts, const int* colCounts, const int* rowIdx, const double* values,
                        const double* colLo, const double* colUp, int iterLimit, double* sol);

// Deletes `count` columns listed in increasing order; 0, or -1 when the
// library refused.
int dravixDeleteColumns(ZQ_context* zq, int count, const int* cols);
