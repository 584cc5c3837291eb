// Set-up of the rows eliminated by storage form 3.
#include "interior/eliminated_rows.h"

#include <algorithm>

#include "core/context.h"
#include "interior/barrier.h"
#include "linalg/sparse_convert.h"
#include "linalg/sparse_products.h"
#include "runtime/alloc.h"

// Collects the bound rows and the sparse inequality rows into one compressed matrix and finds the
// pattern of its product with its transpose. The Jacobian triples must be ordered as equality,
// inequality, then bound entries, because rows are selected by position. The product's values are
// not computed here. A non-zero status is returned with the arrays still allocated, and
// barrierAgTAgFree releases them.
int barrierAgTAgInit(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const int m = b->numCons, nx = b->numBarVars;
  const int ineqBegin = b->numEqRows, ineqEnd = b->numEqRows + b->numIneqRows;
  const int64_t first = b->eqJacNnz, ineqEndPos = b->eqJacNnz + b->ineqJacNnz;
  // Entries per inequality row and their average.
  ZqWork<int64_t> count(zq, m);
  for (int64_t e = first; e < ineqEndPos; ++e) ++count[b->jacRowB[e]];
  // An average of 200 over 5000 variables gives the threshold max(100.1, min(500, 240)) = 240; in
  // small problems it stays at 100.1, so rows of up to 100 entries qualify.
  const double avg = b->numIneqRows > 0 && b->ineqJacNnz > 0
                         ? double(b->ineqJacNnz) / double(b->numIneqRows)
                         : 0.0;
  // The threshold of entries under which a row is eliminated.
  const double t = std::max(100.1, std::min(0.1 * double(nx), 1.2 * avg));
  // Marks of the eliminated rows (sparse inequality rows and every bound row)
  // and their running positions.
  zql_malloc_int(zq, &b->agElimRow, std::max(m, 1));
  zql_malloc_int(zq, &b->agElimPos, std::max(m, 1));
  std::fill(b->agElimRow, b->agElimRow + m, 0);
  // Each bound row adds one row and one entry.
  b->agNumRows = b->numBndRows;
  b->agNnz = b->numBndRows;
  for (int i = ineqBegin; i < ineqEnd; ++i)
    if (double(count[i]) <= t) {
      b->agElimRow[i] = 1;
      ++b->agNumRows;
      b->agNnz += count[i];
    }
  for (int i = ineqEnd; i < ineqEnd + b->numBndRows; ++i) b->agElimRow[i] = 1;
  int run = 0;
  for (int i = 0; i < m; ++i) {
    // Positions count from 1: marks 0, 1, 0, 1 give 0, 1, 1, 2. The new index of a marked row is
    // therefore its position minus 1.
    run += b->agElimRow[i];
    b->agElimPos[i] = run;
  }
  // The eliminated rows in compressed form over the barrier variables.
  const int64_t last = ineqEndPos + b->numBndRows;
  ZqWork<int64_t> rows(zq, b->agNnz), cols(zq, b->agNnz);
  int64_t q = 0;
  for (int64_t e = first; e < last; ++e) {
    const int row = b->jacRowB[e];
    // Equality entries lie before first, so this test only drops the denser inequality rows.
    if (!b->agElimRow[row]) continue;
    rows[q] = b->agElimPos[row] - 1;
    cols[q++] = b->jacColB[e];
  }
  const int64_t nnz = q;
  b->agNnz = nnz;
  zql_malloc_nnzint(zq, &b->agRowStart, int64_t(b->agNumRows) + 1);
  zql_malloc_nnzint(zq, &b->agColIdx, std::max<int64_t>(nnz, 1));
  zql_malloc_nnzint(zq, &b->agPos, std::max<int64_t>(nnz, 1));
  zql_malloc_double(zq, &b->agVal, std::max<int64_t>(nnz, 1));
  int64_t outNnz = 0;
  ZqWork<int> col32(zq, nnz);
  coordinateToCRSLowMem(zq, 0, 0, b->agNumRows, nx, nnz, rows.get(), cols.get(), &outNnz,
                        b->agRowStart, col32.get(), b->agPos);
  for (int64_t k = 0; k < nnz; ++k) b->agColIdx[k] = col32[k];
  // Pattern of A_E^T A_E.
  int64_t ata = 0;
  // Counts the entries first, so that the pattern arrays below get their size.
  int st = getNnzATA_CSR(zq, b->agNumRows, nx, nnz, b->agRowStart, nullptr, b->agColIdx, &ata);
  if (st != 0) return st;
  b->ataNnz = ata;
  zql_malloc_int(zq, &b->ataRow, std::max<int64_t>(ata, 1));
  zql_malloc_int(zq, &b->ataCol, std::max<int64_t>(ata, 1));
  zql_malloc_double(zq, &b->ataVal, std::max<int64_t>(ata, 1));
  st = multiplyATA_CSR(zq, 0, b->agNumRows, nx, nnz, b->agVal, b->agRowStart, nullptr,
                       b->agColIdx, nullptr, ata, b->ataRow, b->ataCol, nullptr);
  return st;
}

// Resets the counts along with the arrays, so that no stale size outlives the memory.
void barrierAgTAgFree(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  zql_free_int(&b->agElimRow);
  zql_free_int(&b->agElimPos);
  zql_free_nnzint(&b->agRowStart);
  zql_free_nnzint(&b->agColIdx);
  zql_free_nnzint(&b->agPos);
  zql_free_double(&b->agVal);
  zql_free_int(&b->ataRow);
  zql_free_int(&b->ataCol);
  zql_free_double(&b->ataVal);
  b->agNumRows = 0;
  b->agNnz = 0;
  b->ataNnz = 0;
}
