// The driver of the first outside LP library (act_lpsolver 2): loads or
// changes its LP by the LP solve mode, sets parameters, solves and maps
// status, solution and basis back; its branch of the multiplier LP; and the
// removal of the linear rows' penalty columns from its problem.
#pragma once

#include <cstdint>

struct ZQ_context;

// One LP subproblem on the first problem ("cplexlp"). Column starts are
// 0-based and 64-bit with per-column counts; `ranges` are the range values
// of a full load (zeroed by the caller); `colIdx` holds the column of every
// entry for the matrix change of mode 3; only the first n columns change
// their bounds in place. Failures come back through the LP status.
void cplexdriver(ZQ_context* zq, int ncols, int nrows, int neq, int* lpStatus, double* objValue, double* sol,
                 double* rowMult, double* redCost, int mode, const double* rowLo, const double* obj,
                 const int64_t* colStarts, const int* colCounts, const int* rowIdx, const double* values,
                 const double* colLo, const double* colUp, const double* ranges, int64_t nnz, int* basis,
                 int* iterations, const int* colIdx, int n, double* rowSlack);

// The multiplier LP on the second problem ("cplexlp2"): every row an
// equality with right-hand side rhs; the primal solution into sol (ncols).
void cplexMultiplierLP(ZQ_context* zq, int ncols, int nrows, const double* obj, const double* rhs,
                       const int64_t* colStarts, const int* colCounts, const int* rowIdx, const double* values,
                       const double* colLo, const double* colUp, const double* ranges, int iterLimit, double* sol);

// Deletes the columns marked 1 in `marks` (one per column of the problem);
// 0, or -1 when the library refused.
int cplexDeleteColumns(ZQ_context* zq, int* marks);
