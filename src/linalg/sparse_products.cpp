// Sparse products, J^T J, symmetric sums and triangle extraction.
#include "linalg/sparse_products.h"

#include <omp.h>

#include <algorithm>
#include <cstdint>

#include "core/context.h"
#include "linalg/kernel_timer.h"
#include "linalg/sparse_handle.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "linalg/vector.h"
#include "options/option_rows.h"

namespace {

// Symmetric products on the parallel back end need this many stored entries.
constexpr int64_t kHvParallelEntries = 1000000;


// y := A^T x from coordinate triples, in any order. An entry whose row falls outside 0..m-1 after
// removing base is skipped, while columns are used unchecked and must lie within the n elements of
// y. Duplicates add up.
template <class Index>
void coordATv(int base, int n, int m, int64_t nnz, const double* values, const Index* rows,
              const Index* cols, const double* x, double* y) {
  for (int i = 0; i < n; ++i) y[i] = 0.0;
  for (int64_t k = 0; k < nnz; ++k) {
    const int64_t i = int64_t(rows[k]) - base;
    if (i < 0 || i >= m) continue;
    y[int64_t(cols[k]) - base] += values[k] * x[i];
  }
}

// Adds H x to y for a symmetric H of which one triangle is stored. An off-diagonal entry acts
// twice: with base 1, the entry (1, 2) of value 3 adds 3*x[1] to y[0] and 3*x[0] to y[1]. Storing
// both triangles would double those terms. y must be initialised by the caller.
void coordHvAdd(int base, int64_t nnz, const double* values, const int* rows, const int* cols,
                const double* x, double* y) {
  for (int64_t k = 0; k < nnz; ++k) {
    const int64_t i = rows[k] - base, j = cols[k] - base;
    y[i] += values[k] * x[j];
    if (i != j) y[j] += values[k] * x[i];
  }
}

// y := A x, one dot product per row. The row pointers count from base just like the column
// indices, so both are shifted before use. y is assigned, so its old contents do not matter.
template <class Index>
void csrAv(int base, int rows, const double* v, const int64_t* ptr, const Index* col,
           const double* x, double* y) {
  for (int64_t i = 0; i < rows; ++i) {
    double s = 0.0;
    for (int64_t p = ptr[i] - base; p < ptr[i + 1] - base; ++p) s += v[p] * x[int64_t(col[p]) - base];
    y[i] = s;
  }
}

// y := A^T x by scattering each row into y, which therefore has to be cleared first.
template <class Index>
void csrATv(int base, int cols, int rows, const double* v, const int64_t* ptr, const Index* col,
            const double* x, double* y) {
  for (int64_t j = 0; j < cols; ++j) y[j] = 0.0;
  for (int64_t i = 0; i < rows; ++i)
    for (int64_t p = ptr[i] - base; p < ptr[i + 1] - base; ++p) y[int64_t(col[p]) - base] += x[i] * v[p];
}

// y := H x from one stored triangle in CSR form. Either triangle works, because each off-diagonal
// entry is applied in both directions.
template <class Index>
void csrHv(int base, int n, const double* v, const int64_t* ptr, const Index* col, const double* x,
           double* y) {
  for (int64_t i = 0; i < n; ++i) y[i] = 0.0;
  for (int64_t i = 0; i < n; ++i)
    for (int64_t p = ptr[i] - base; p < ptr[i + 1] - base; ++p) {
      const int64_t j = int64_t(col[p]) - base;
      y[i] += v[p] * x[j];
      if (j != i) y[j] += v[p] * x[i];
    }
}

// Product on the sparse back end; false when it failed (y then recomputed by
// the caller's loop).
bool backendMv(int base, int createHandle, int cols, int rows, ZqSparseMatrix** handle,
               const double* values, const int64_t* ptr, const int64_t* col, const double* x,
               double* y, ZqSparseOperation op, ZqSparseDescr descr, bool hint) {
  // With createHandle set, a temporary handle wraps the arrays for this one call. Otherwise the
  // caller's *handle is used and values, ptr and col are not looked at.
  ZqSparseMatrix* a = nullptr;
  int st = 0;
  if (createHandle) {
    st = zqSparseCreateCsr(&a, base, rows, cols, ptr, ptr + 1, col, values);
    if (st == 0 && hint) {
      // The call count of 1 is below the two that zqSparseOptimize requires, so no transposed copy
      // is built for a single product.
      st = zqSparseSetMvHint(a, op, descr, 1);
      if (st == 0) st = zqSparseOptimize(a);
    }
  } else {
    // A missing handle becomes an error status, which sends the caller to its own loop.
    a = handle ? *handle : nullptr;
    if (!a) st = kZqSparseStatusInvalidValue;
  }
  // With alpha 1 and beta 0, y is overwritten rather than added to.
  if (st == 0) st = zqSparseMv(op, 1.0, a, descr, x, 0.0, y);
  // Only a handle created here is destroyed; the caller's stays alive for later products. A
  // failing destroy also counts as a failed product.
  if (createHandle && a && zqSparseDestroy(a) != 0) st = -1;
  return st == 0;
}

// Prints only when the debug option is set to "problem"; the message does not alter the result.
void debugLine(ZQ_context* zq, const char* text) {
  if (zq->opt.debug == optWord("debug", "problem")) zql_printf(zq, "%s", text);
}

// Status of a failing back-end step as the J^T J kernels report it.
int stepStatus(int st) { return st == kZqSparseStatusAllocFailed ? 1 : -1; }

}  // namespace

// y := A x from coordinate triples in any order. Entries whose row is outside 0..m-1 are skipped,
// as in coordATv, and columns must be valid for x.
void multiplyAv(ZQ_context* zq, int base, int, int m, int64_t nnz, const double* values,
                const int* rows, const int* cols, const double* x, double* y) {
  ZqKernelTimer timer(zq, kSlotAv);
  for (int i = 0; i < m; ++i) y[i] = 0.0;
  for (int64_t k = 0; k < nnz; ++k) {
    const int64_t i = int64_t(rows[k]) - base;
    if (i < 0 || i >= m) continue;
    y[i] += values[k] * x[int64_t(cols[k]) - base];
  }
}

void multiplyATv(ZQ_context* zq, int base, int n, int m, int64_t nnz, const double* values,
                 const int* rows, const int* cols, const double* x, double* y) {
  ZqKernelTimer timer(zq, kSlotATv);
  coordATv(base, n, m, nnz, values, rows, cols, x, y);
}

// Same product as multiplyATv with 64-bit indices; both instantiate coordATv, so their skipping
// rules stay alike.
void multiplyATv64(ZQ_context* zq, int base, int n, int m, int64_t nnz, const double* values,
                   const int64_t* rows, const int64_t* cols, const double* x, double* y) {
  ZqKernelTimer timer(zq, kSlotATv);
  coordATv(base, n, m, nnz, values, rows, cols, x, y);
}

// Clears y and then adds, while multiplyHvAdd leaves out the clearing so that several matrices can
// accumulate in one vector.
void multiplyHv(ZQ_context* zq, int base, int n, int64_t nnz, const double* values,
                const int* rows, const int* cols, const double* x, double* y) {
  ZqKernelTimer timer(zq, kSlotHv);
  for (int i = 0; i < n; ++i) y[i] = 0.0;
  coordHvAdd(base, nnz, values, rows, cols, x, y);
}

void multiplyHvAdd(ZQ_context* zq, int base, int, int64_t nnz, const double* values,
                   const int* rows, const int* cols, const double* x, double* y) {
  ZqKernelTimer timer(zq, kSlotHv);
  coordHvAdd(base, nnz, values, rows, cols, x, y);
}

void multiplyAv_csr(ZQ_context* zq, int base, int, int rows, int64_t, const double* values,
                    const int64_t* rowPtr, const int* colIdx, const double* x, double* y) {
  ZqKernelTimer timer(zq, kSlotAv);
  csrAv(base, rows, values, rowPtr, colIdx, x, y);
}

void multiplyATv_csr(ZQ_context* zq, int base, int cols, int rows, int64_t, const double* values,
                     const int64_t* rowPtr, const int* colIdx, const double* x, double* y) {
  ZqKernelTimer timer(zq, kSlotATv);
  csrATv(base, cols, rows, values, rowPtr, colIdx, x, y);
}

void multiplyHv_csr(ZQ_context* zq, int base, int n, const double* values, const int64_t* rowPtr,
                    const int* colIdx, const double* x, double* y) {
  ZqKernelTimer timer(zq, kSlotHv);
  csrHv(base, n, values, rowPtr, colIdx, x, y);
}

// Tries the back end when the blasoption setting is "intel" and otherwise, or after a failure,
// runs the serial loop. Both routes overwrite y.
void multiplyAv_csr64(ZQ_context* zq, int base, int createHandle, int cols, int rows, int64_t nnz,
                      ZqSparseMatrix** handle, const double* values, const int64_t* rowPtr,
                      const int64_t* colIdx, const double* x, double* y) {
  ZqKernelTimer timer(zq, kSlotAv);
  // Done before the early return, so an empty matrix yields a zero vector instead of leaving y
  // untouched.
  for (int i = 0; i < rows; ++i) y[i] = 0.0;
  if (cols == 0 || rows == 0 || nnz == 0) return;
  if (zq->eff.blasoption == optWord("blasoption", "intel")) {
    const ZqSparseDescr general{kZqSparseGeneral, kZqSparseUpper, kZqSparseNonUnit};
    if (backendMv(base, createHandle, cols, rows, handle, values, rowPtr, colIdx, x, y,
                  kZqSparseOpNoTrans, general, true))
      return;
    debugLine(zq, " ERROR: mkl_sparse_d_mv (Av)\n");
  }
  // Assigns every y[i], so whatever a failed back-end attempt left behind is replaced.
  csrAv(base, rows, values, rowPtr, colIdx, x, y);
}

// Like multiplyAv_csr64 but y has cols elements and x has rows. csrATv clears y again, so partial
// results from a failed attempt are not added in.
void multiplyATv_csr64(ZQ_context* zq, int base, int createHandle, int cols, int rows,
                       int64_t nnz, ZqSparseMatrix** handle, const double* values,
                       const int64_t* rowPtr, const int64_t* colIdx, const double* x, double* y) {
  ZqKernelTimer timer(zq, kSlotATv);
  for (int j = 0; j < cols; ++j) y[j] = 0.0;
  if (cols == 0 || rows == 0 || nnz == 0) return;
  if (zq->eff.blasoption == optWord("blasoption", "intel")) {
    const ZqSparseDescr general{kZqSparseGeneral, kZqSparseUpper, kZqSparseNonUnit};
    if (backendMv(base, createHandle, cols, rows, handle, values, rowPtr, colIdx, x, y,
                  kZqSparseOpTrans, general, true))
      return;
    debugLine(zq, " ERROR: mkl_sparse_d_mv (ATv)\n");
  }
  csrATv(base, cols, rows, values, rowPtr, colIdx, x, y);
}

// Uses the back end under three conditions: the "intel" setting, at least kHvParallelEntries
// stored entries and more than one thread. In the other cases the serial loop over the stored
// triangle does the work.
void multiplyHv_csr64(ZQ_context* zq, int base, int createHandle, int n, ZqSparseMatrix** handle,
                      const double* values, const int64_t* rowPtr, const int64_t* colIdx,
                      const double* x, double* y) {
  ZqKernelTimer timer(zq, kSlotHv);
  for (int i = 0; i < n; ++i) y[i] = 0.0;
  // The last row pointer less base is the entry count, e.g. 8 - 1 = 7 for 1-based pointers ending
  // in 8. rowPtr must hold n + 1 elements.
  const int64_t stored = rowPtr[n] - base;
  if (stored == 0) return;
  if (zq->eff.blasoption == optWord("blasoption", "intel") && stored >= kHvParallelEntries) {
    // The team size can be asked only inside a parallel region, since omp_get_num_threads returns
    // 1 outside one. A single thread stores it in the shared variable.
    int threads = 1;
#pragma omp parallel
    {
#pragma omp single
      threads = omp_get_num_threads();
    }
    if (threads > 1) {
      const ZqSparseDescr sym{kZqSparseSymmetric, kZqSparseUpper, kZqSparseNonUnit};
      if (backendMv(base, createHandle, n, n, handle, values, rowPtr, colIdx, x, y,
                    kZqSparseOpNoTrans, sym, false))
        return;
      debugLine(zq, " ERROR: mkl_sparse_d_mv (Hv)\n");
      for (int i = 0; i < n; ++i) y[i] = 0.0;
    }
  }
  csrHv(base, n, values, rowPtr, colIdx, x, y);
}

// g := J^T r, with the Jacobian held as 0-based triples in the context. The residual indices act
// as rows and the variable indices as columns; g needs lsq_n elements.
void computeGradLSQ(ZQ_context* zq, double* g) {
  ZqKernelTimer timer(zq, kSlotATv);
  coordATv(0, zq->lsq_n, zq->lsq_r, zq->lsq_nnzJ, zq->lsq_jac, zq->lsq_jac_index_rsds,
           zq->lsq_jac_index_vars, zq->lsq_res, g);
}

// Counts the upper-triangle entries of A^T A through the count stage, which needs no values, hence
// the null pointer. rowPtr and colIdx are 0-based. *count is written on success and for an empty
// matrix, but stays as it was on failure.
int getNnzATA_CSR(ZQ_context* zq, int m, int n, int64_t nnz, const int64_t* rowPtr, const int*,
                  const int64_t* colIdx, int64_t* count) {
  if (m == 0 || n == 0 || nnz == 0) {
    *count = 0;
    return 0;
  }
  ZqKernelTimer timer(zq, kSlotATAPattern);
  int result = 0;
  ZqSparseMatrix* a = nullptr;
  ZqSparseMatrix* p = nullptr;
  int st = zqSparseCreateCsr(&a, 0, m, n, rowPtr, rowPtr + 1, colIdx, nullptr);
  if (st != 0) {
    result = stepStatus(st);
    debugLine(zq, " ERROR: mkl_sparse_d_create_csr A (nnz)\n");
  } else {
    const ZqSparseDescr identity{kZqSparseDiagonal, kZqSparseUpper, kZqSparseUnit};
    st = zqSparseSypr(kZqSparseOpTrans, a, nullptr, identity, &p, kZqSparseStageCount);
    if (st != 0) {
      result = stepStatus(st);
      debugLine(zq, " ERROR: mkl_sparse_syrk\n");
    } else {
      int pbase = 0;
      int64_t prow = 0, pcol = 0;
      const int64_t *ps = nullptr, *pe = nullptr, *pc = nullptr;
      const double* pv = nullptr;
      st = zqSparseExportCsr(p, &pbase, &prow, &pcol, &ps, &pe, &pc, &pv);
      // The end of the last row is the total, because the rows of the product lie back to back.
      // The count stage leaves pc and pv null, so they are not read.
      if (st != 0) result = st;
      else *count = pe[n - 1] - pbase;
    }
  }
  // Both success and failure arrive here, so each handle that was created is released. A failing
  // destroy replaces an earlier result.
  if (a && zqSparseDestroy(a) != 0) {
    result = -1;
    debugLine(zq, " ERROR: mkl_sparse_destroy A\n");
  }
  if (p && zqSparseDestroy(p) != 0) {
    result = -1;
    debugLine(zq, " ERROR: mkl_sparse_destroy ATA\n");
  }
  return result;
}

// Upper triangle of A^T A, or of A^T D A when d is given, from a 0-based CSR matrix. Mode 0 writes
// the pattern, plus the values if outValues is not null; mode 1 writes the values alone. values is
// required in both, since the product runs the full stage. An empty matrix returns 0 with the
// outputs untouched.
int multiplyATA_CSR(ZQ_context* zq, int mode, int m, int n, int64_t nnz, const double* values,
                    const int64_t* rowPtr, const int*, const int64_t* colIdx, const double* d,
                    int64_t, int* outRows, int* outCols, double* outValues) {
  if (m == 0 || n == 0 || nnz == 0) return 0;
  ZqKernelTimer timer(zq, mode == 0 ? kSlotATAPattern : kSlotATA);
  int result = 0;
  ZqSparseMatrix *a = nullptr, *b = nullptr, *p = nullptr;
  // These arrays describe D as a CSR matrix and stay empty when d is null. Handle b points into
  // them, so they must outlive it.
  ZqWork<int64_t> bptr(zq, d ? m + 1 : 0, 0), bcol(zq, d ? m : 0, 0);
  int st = zqSparseCreateCsr(&a, 0, m, n, rowPtr, rowPtr + 1, colIdx, values);
  if (st != 0) {
    result = stepStatus(st);
    debugLine(zq, " ERROR: mkl_sparse_d_create_csr A (multiply)\n");
  }
  ZqSparseDescr descrB{kZqSparseDiagonal, kZqSparseUpper, kZqSparseUnit};
  if (st == 0 && d) {
    // One entry per row on the diagonal: row i spans i to i + 1 and its column is i. For m = 3 the
    // pointers are 0, 1, 2, 3.
    for (int i = 0; i <= m; ++i) bptr[i] = i;
    for (int i = 0; i < m; ++i) bcol[i] = i;
    // Tells zqSparseSypr to read the weights from b; the unit setting above ignores b.
    descrB.diag = kZqSparseNonUnit;
    st = zqSparseCreateCsr(&b, 0, m, m, bptr.get(), bptr.get() + 1, bcol.get(), d);
    if (st != 0) {
      result = stepStatus(st);
      debugLine(zq, " ERROR: mkl_sparse_d_create_csr B (multiply)\n");
    }
  }
  if (st == 0) {
    st = zqSparseSypr(kZqSparseOpTrans, a, b, descrB, &p, kZqSparseStageFull);
    if (st != 0) {
      result = stepStatus(st);
      if (zq->opt.debug == optWord("debug", "problem")) {
        const char* why = st == 1 ? "not initialized\n" : st == 2 ? "alloc failed\n"
                        : st == 3 ? "invalid value\n" : st == 4 ? "execution failed\n"
                        : st == 5 ? "internal error\n" : st == 6 ? "not supported\n" : "\n";
        zql_printf(zq, " ERROR: mkl_sparse_syrk (%d) %s", st, why);
      }
    } else {
      int pbase = 0;
      int64_t prow = 0, pcol = 0;
      const int64_t *ps = nullptr, *pe = nullptr, *pc = nullptr;
      const double* pv = nullptr;
      st = zqSparseExportCsr(p, &pbase, &prow, &pcol, &ps, &pe, &pc, &pv);
      if (st != 0) {
        result = st;
      } else if (mode == 0 || mode == 1) {
        // Entries are copied in the product's own order, rows ascending and columns ascending
        // within a row. Since q indexes all outputs, values from mode 1 match a pattern written
        // earlier by mode 0 for the same matrix.
        for (int64_t i = 0; i < prow; ++i)
          for (int64_t q = ps[i] - pbase; q < pe[i] - pbase; ++q) {
            if (mode == 0) {
              outRows[q] = static_cast<int>(i);
              outCols[q] = static_cast<int>(pc[q] - pbase);
            }
            // outValues is optional in mode 0 but must be given in mode 1.
            if (mode == 1 || outValues) outValues[q] = pv[q];
          }
      }
    }
  }
  if (a && zqSparseDestroy(a) != 0) {
    result = -1;
    debugLine(zq, " ERROR: mkl_sparse_destroy A\n");
  }
  if (b && zqSparseDestroy(b) != 0) {
    result = -1;
    debugLine(zq, " ERROR: mkl_sparse_destroy B\n");
  }
  if (p && zqSparseDestroy(p) != 0) {
    result = -1;
    debugLine(zq, " ERROR: mkl_sparse_destroy ATA\n");
  }
  return result;
}

namespace {

// True when the ascending row lists of columns i and j share a row.
bool columnsMeet(const int* rowIdx, const int64_t* colPtr, int i, int j) {
  // Merges the two lists, advancing whichever has the smaller row. Lists 0, 3 and 1, 3 step past 0
  // and 1 and meet at 3. An unsorted list could make it step over a shared row.
  int64_t p = colPtr[i], q = colPtr[j];
  while (p < colPtr[i + 1] && q < colPtr[j + 1]) {
    if (rowIdx[p] == rowIdx[q]) return true;
    if (rowIdx[p] < rowIdx[q]) ++p;
    else ++q;
  }
  return false;
}

}  // namespace

// Counts the pairs i >= j whose columns share a row, plus every diagonal position even for an
// empty column. colPtr is 0-based and each column's rows must ascend. All pairs are compared, so
// the cost grows with the square of n.
int getNnzATA_CSC(ZQ_context* zq, int, int n, int64_t, const int* rowIdx, const int64_t* colPtr,
                  int64_t* count) {
  ZqKernelTimer timer(zq, kSlotATAPattern);
  int64_t c = 0;
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i)
      if (i == j || columnsMeet(rowIdx, colPtr, i, j)) ++c;
  *count = c;
  return 0;
}

// Applies the same test as getNnzATA_CSC, so the outputs need room for the count it returns.
// Within a row the columns come out ascending.
int getATAstructure_CSC(ZQ_context* zq, int, int n, int64_t, const int* rowIdx,
                        const int64_t* colPtr, int64_t* count, int* outRows, int* outCols) {
  ZqKernelTimer timer(zq, kSlotATAPattern);
  int64_t c = 0;
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i)
      if (i == j || columnsMeet(rowIdx, colPtr, i, j)) {
        outRows[c] = j;
        outCols[c] = i;
        ++c;
      }
  *count = c;
  return 0;
}

// Upper triangle of A^T A from 0-based CSC. Mode 0 writes the pattern and mode 1 the values, and
// both make the same walk, so position q means the same entry in each. Columns within a row follow
// discovery order, unlike the ascending order of getATAstructure_CSC. Mode 0 reads values as well,
// for the row-wise copy.
int multiplyATA_CSC(ZQ_context* zq, int mode, int m, int n, int64_t nnz, const double* values,
                    const int* rowIdx, const int64_t* colPtr, int64_t count, int* outRows,
                    int* outCols, double* outValues) {
  ZqKernelTimer timer(zq, mode == 0 ? kSlotATAPattern : kSlotATA);
  // Row-wise copy of A: for each row r the columns holding it, in column order.
  ZqWork<int64_t> rp(zq, int64_t(m) + 1, 0), rc(zq, nnz, 0);
  ZqWork<double> rv(zq, nnz, 0.0);
  // Counts are stored one slot up, so the prefix sum below leaves rp[r] as the start of row r.
  for (int64_t p = 0; p < nnz; ++p) ++rp[rowIdx[p] + 1];
  for (int r = 0; r < m; ++r) rp[r + 1] += rp[r];
  {
    ZqWork<int64_t> cursor(zq, m, 0);
    for (int j = 0; j < n; ++j)
      for (int64_t p = colPtr[j]; p < colPtr[j + 1]; ++p) {
        const int r = rowIdx[p];
        const int64_t q = rp[r] + cursor[r]++;
        rc[q] = j;
        rv[q] = values[p];
      }
  }
  // Values are accumulated with +=, so the output has to start at zero. count must cover all
  // positions the walk creates.
  if (mode == 1)
    for (int64_t q = 0; q < count; ++q) outValues[q] = 0.0;
  ZqWork<int64_t> marker(zq, n, -1);
  int64_t next = 0;
  for (int j = 0; j < n; ++j) {
    // First output position of row j, which doubles as the test for stale markers.
    const int64_t rowStart = next;
    for (int64_t p = colPtr[j]; p < colPtr[j + 1]; ++p) {
      const int r = rowIdx[p];
      for (int64_t q = rp[r]; q < rp[r + 1]; ++q) {
        const int64_t i = rc[q];
        // Skips the lower triangle; the pair was already handled when i was the outer column.
        if (i < j) continue;
        // marker[i] holds the output position of (j, i). A position from an earlier row is below
        // rowStart, so it counts as unset without any clearing. If row 0 used positions 0 to 2,
        // rowStart is 3 and a marker of 2 is stale.
        if (marker[i] < rowStart) {
          marker[i] = next;
          if (mode == 0) {
            outRows[next] = j;
            outCols[next] = static_cast<int>(i);
          }
          ++next;
        }
        // Runs for new and known positions alike, so each shared row adds its product to the
        // entry.
        if (mode == 1) outValues[marker[i]] += values[p] * rv[q];
      }
    }
    // Keeps the diagonal present in every row, in agreement with getNnzATA_CSC. In mode 1 its
    // value is the zero set above.
    if (next == rowStart) {  // an empty column still yields (j, j)
      if (mode == 0) {
        outRows[next] = j;
        outCols[next] = j;
      }
      ++next;
    }
  }
  return 0;
}

void getNNZ_ATA_MKL() {}
int multiplyATA_MKL() { return 0; }

namespace {

// Row starts of a coordinate matrix grouped by ascending row.
void rowStarts(int n, int64_t nnz, const int* rows, int64_t* start) {
  // Only counts entries, so the ranges fit the input arrays just when the triples are grouped by
  // ascending row. Rows 0, 0, 2 with n = 3 give 0, 2, 2, 3, row 1 being empty.
  for (int i = 0; i <= n; ++i) start[i] = 0;
  for (int64_t k = 0; k < nnz; ++k) ++start[rows[k] + 1];
  for (int i = 0; i < n; ++i) start[i + 1] += start[i];
}

// Walks the sum row by row; emit(row, column, position, isNew) for each new
// position, and the accumulated values once per row through flush.
template <class Emit, class Flush>
int64_t sumWalk(ZQ_context* zq, int n, int64_t nnzA, const int* rowA, const int* colA,
                const double* valA, int64_t nnzB, const int* rowB, const int* colB,
                const double* valB, bool values, Emit&& emitPattern, Flush&& flush) {
  // Entries of A come before new columns from B in each row, in input order. Both inputs must be
  // 0-based and grouped by row, since sa and sb are used as ranges into the triples. Duplicates
  // within a matrix share one position and their values are summed.
  ZqWork<int64_t> sa(zq, int64_t(n) + 1, 0), sb(zq, int64_t(n) + 1, 0);
  rowStarts(n, nnzA, rowA, sa.get());
  rowStarts(n, nnzB, rowB, sb.get());
  ZqWork<int> mark(zq, n, 0);
  ZqWork<double> acc(zq, values ? n : 0, 0.0);
  ZqWork<int> list(zq, n, 0);
  int64_t pos = 0;
  for (int j = 0; j < n; ++j) {
    int len = 0;
    auto visit = [&](int c, double v) {
      // The stamp is j + 1 rather than j, because the marks start at 0 and row 0 would otherwise
      // look visited.
      if (mark[c] != j + 1) {
        mark[c] = j + 1;
        list[len++] = c;
        // pos advances once per distinct column, so positions run without gaps across rows.
        emitPattern(j, c, pos++);
      }
      if (values) acc[c] += v;
    };
    // The null value arrays of a pattern walk are not touched, as 0.0 is passed instead.
    for (int64_t k = sa[j]; k < sa[j + 1]; ++k) visit(colA[k], values ? valA[k] : 0.0);
    for (int64_t k = sb[j]; k < sb[j + 1]; ++k) visit(colB[k], values ? valB[k] : 0.0);
    if (values) {
      // The row's len columns occupy the positions just before pos. If pos is 7 after a row with 3
      // columns, its values go to 4, 5 and 6.
      flush(pos - len, list.get(), len, acc.get());
      // Must follow flush, which reads the sums; resetting the listed columns leaves the
      // accumulator zero for the next row.
      for (int t = 0; t < len; ++t) acc[list[t]] = 0.0;
    }
  }
  return pos;
}

}  // namespace

// Runs the walk with empty callbacks and keeps just the number of distinct positions, the size
// addAplusBsym needs for its outputs.
int getNnzAplusBsym(ZQ_context* zq, int n, int64_t nnzA, const int* rowA, const int* colA,
                    int64_t nnzB, const int* rowB, const int* colB, int64_t* count) {
  *count = sumWalk(zq, n, nnzA, rowA, colA, nullptr, nnzB, rowB, colB, nullptr, false,
                   [](int, int, int64_t) {}, [](int64_t, const int*, int, const double*) {});
  return 0;
}

// C := A + B on matching triangles. Mode 0 writes the pattern, mode 1 the values and mode 2 both.
// The order depends on the input patterns alone, so values from mode 1 fit a pattern from an
// earlier mode 0 call with the same patterns.
int addAplusBsym(ZQ_context* zq, int mode, int n, int64_t nnzA, const int* rowA, const int* colA,
                 const double* valA, int64_t nnzB, const int* rowB, const int* colB,
                 const double* valB, int64_t nnzC, int* outRows, int* outCols, double* outVals) {
  const bool pattern = mode == 0 || mode == 2, values = mode == 1 || mode == 2;
  if (values)
    for (int64_t k = 0; k < nnzC; ++k) outVals[k] = 0.0;
  sumWalk(
      zq, n, nnzA, rowA, colA, valA, nnzB, rowB, colB, valB, values,
      [&](int r, int c, int64_t p) {
        if (pattern) {
          outRows[p] = r;
          outCols[p] = c;
        }
      },
      [&](int64_t first, const int* list, int len, const double* acc) {
        for (int t = 0; t < len; ++t) outVals[first + t] = acc[list[t]];
      });
  return 0;
}

// Same sum and modes as addAplusBsym, but with 0-based row pointers and 64-bit columns in place of
// row indices. Columns keep the order in which the walk finds them.
int addAplusBsymPARD(ZQ_context* zq, int mode, int n, int64_t nnzA, const int* rowA,
                     const int* colA, const double* valA, int64_t nnzB, const int* rowB,
                     const int* colB, const double* valB, int64_t nnzC, int64_t* outPtr,
                     int64_t* outCols, double* outVals) {
  const bool pattern = mode == 0 || mode == 2, values = mode == 1 || mode == 2;
  if (values)
    for (int64_t k = 0; k < nnzC; ++k) outVals[k] = 0.0;
  // -1 marks a row whose start is not known yet, as positions are never negative.
  if (pattern)
    for (int i = 0; i <= n; ++i) outPtr[i] = -1;
  const int64_t total = sumWalk(
      zq, n, nnzA, rowA, colA, valA, nnzB, rowB, colB, valB, values,
      [&](int r, int c, int64_t p) {
        if (pattern) {
          // The first position reported for a row is its start; later ones leave it alone.
          if (outPtr[r] < 0) outPtr[r] = p;
          outCols[p] = c;
        }
      },
      [&](int64_t first, const int* list, int len, const double* acc) {
        for (int t = 0; t < len; ++t) outVals[first + t] = acc[list[t]];
      });
  if (pattern) {
    // Rows without entries start where the next row starts.
    outPtr[n] = total;
    // Goes backwards so that the following start is already final, which also resolves runs of
    // empty rows. With starts 0, -1, 2 and a total of 3, row 1 takes 2 and the result is 0, 2, 2,
    // 3.
    for (int i = n - 1; i >= 0; --i)
      if (outPtr[i] < 0) outPtr[i] = outPtr[i + 1];
  }
  return 0;
}

// Keeps entries with second >= first, diagonal included, in input order. The indices are compared
// with each other and copied unshifted, so either base works. The outputs may need room for all
// count entries.
void extractUpperTriangleCoo(ZQ_context*, const double* values, const int64_t* first,
                             const int64_t* second, double* outValues, int* outFirst,
                             int* outSecond, int64_t count, int64_t* outCount) {
  int64_t c = 0;
  for (int64_t k = 0; k < count; ++k) {
    if (second[k] < first[k]) continue;
    outValues[c] = values[k];
    outFirst[c] = static_cast<int>(first[k]);
    outSecond[c] = static_cast<int>(second[k]);
    ++c;
  }
  *outCount = c;
}

// Takes 1-based column pointers and row indices. As j is 0-based, rowIdx[p] > j means row >=
// column: in the first column j = 0, so row 1, the diagonal, is kept.
void extractLowerTriangleCcsValues(ZQ_context*, int n, int64_t, const int64_t* colPtr,
                                   const int* rowIdx, const double* values, double* outValues) {
  int64_t c = 0;
  for (int j = 0; j < n; ++j)
    for (int64_t p = colPtr[j] - 1; p < colPtr[j + 1] - 1; ++p)
      if (rowIdx[p] > j) outValues[c++] = values[p];
}

// Uses the same test and order as extractLowerTriangleCcsValues, so the two outputs line up entry
// by entry. The new pointers are 1-based, like the input.
int64_t extractLowerTriangleCcsPattern(ZQ_context*, int n, int64_t, const int64_t* colPtr,
                                       const int* rowIdx, int64_t* outColPtr, int* outRowIdx,
                                       int64_t* outCount) {
  int64_t c = 0;
  outColPtr[0] = 1;
  for (int j = 0; j < n; ++j) {
    for (int64_t p = colPtr[j] - 1; p < colPtr[j + 1] - 1; ++p)
      if (rowIdx[p] > j) outRowIdx[c++] = rowIdx[p];
    // Written even when a column keeps nothing, so an empty column has equal start and end.
    outColPtr[j + 1] = c + 1;
  }
  *outCount = c + 1;
  // Returns the closing column pointer, one more than the number of entries kept: 5 entries give
  // 6.
  return c + 1;
}

// Prints the indices exactly as stored, without removing a base.
void displayCooMat(ZQ_context* zq, int64_t nnz, const double* values, const int* rows,
                   const int* cols) {
  zql_printf(zq, "========================================\n");
  for (int64_t k = 0; k < nnz; ++k)
    zql_printf(zq, "row=%d, col=%d, val=%1.6f\n", rows[k], cols[k], values[k]);
  zql_printf(zq, "========================================\n");
}

// Breaks the line after each rowLength values: with 3, after k = 2, 5 and so on. Testing rowLength
// > 0 first avoids a division by zero and prints everything on one line.
void displayCooMatBis(ZQ_context* zq, int64_t total, int rowLength, const double* values) {
  zql_printf(zq, "========================================\n");
  for (int64_t k = 0; k < total; ++k) {
    zql_printf(zq, "%1.6f ", values[k]);
    if (rowLength > 0 && (k + 1) % rowLength == 0) zql_printf(zq, "\n");
  }
  zql_printf(zq, "========================================\n");
}
