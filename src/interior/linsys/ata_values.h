// Values of A'A on a fixed pattern, for the products the barrier's systems
// form on every iterate (form 3's A_E' D A_E, the preconditioner's
// A_I' D A_I). The pattern comes from the sparse product at set-up; the
// plan keeps A by columns so that every later product needs no memory, and
// sums in the order of that product, so the values are the ones it gives.
#pragma once

#include <cstdint>

struct ZQ_context;

// A by columns (rows ascending within a column) and the accumulator of one
// product row; plain data in the owning record.
struct ZqAtaPlan {
  int n;              // columns of A; 0 while no plan is made
  int64_t* colStart;  // [n + 1]
  int64_t* row;       // [nnz] row of each entry
  int64_t* pos;       // [nnz] its position in the compressed rows
  double* acc;        // [n]
};

// A: m rows in compressed form (0-based starts, 0-based columns of n).
void ataPlanBuild(ZQ_context* zq, ZqAtaPlan* plan, int m, int n, const int64_t* rowStart,
                  const int64_t* colIdx);
void ataPlanFree(ZqAtaPlan* plan);
// out[e] = (A'A)(ataRow[e], ataCol[e]) for the upper-triangle pattern the
// set-up's product gave (rows ascending, columns ascending within a row).
// Writes nothing when A has no entry, as the sparse product does.
void ataPlanValues(ZqAtaPlan& plan, int m, int64_t nnz, const int64_t* rowStart, const int64_t* colIdx,
                   const double* val, int64_t ataNnz, const int* ataRow, const int* ataCol, double* out);
