// Sparse matrix-vector products, the upper triangle of J^T J and J^T D J,
// sums of two symmetric coordinate matrices, triangle extraction and
// display. Every product kernel except multiplyHvAdd clears its output
// first. "base" is the one-based flag: with 1 every index and pointer counts
// from 1. The `_csr64` kernels and the J^T J kernels run on the library's
// parallel sparse back end where the working `blasoption` is 1 (the J^T J
// kernels always); the others are plain loops.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqSparseMatrix;

// ---- coordinate products (32-bit indices unless noted) ---------------------
// y (m) := J x; entries whose row lies outside 0 .. m-1 are skipped.
void multiplyAv(ZQ_context* zq, int base, int n, int m, int64_t nnz, const double* values,
                const int* rows, const int* cols, const double* x, double* y);
// y (n) := J^T x; same skipping rule.
void multiplyATv(ZQ_context* zq, int base, int n, int m, int64_t nnz, const double* values,
                 const int* rows, const int* cols, const double* x, double* y);
void multiplyATv64(ZQ_context* zq, int base, int n, int m, int64_t nnz, const double* values,
                   const int64_t* rows, const int64_t* cols, const double* x, double* y);
// y (n) := H x for a symmetric H given by one triangle.
void multiplyHv(ZQ_context* zq, int base, int n, int64_t nnz, const double* values,
                const int* rows, const int* cols, const double* x, double* y);
// y := y + H x.
void multiplyHvAdd(ZQ_context* zq, int base, int n, int64_t nnz, const double* values,
                   const int* rows, const int* cols, const double* x, double* y);

// ---- CSR products -------------------------------------------------------------
void multiplyAv_csr(ZQ_context* zq, int base, int cols, int rows, int64_t nnz,
                    const double* values, const int64_t* rowPtr, const int* colIdx,
                    const double* x, double* y);
void multiplyATv_csr(ZQ_context* zq, int base, int cols, int rows, int64_t nnz,
                     const double* values, const int64_t* rowPtr, const int* colIdx,
                     const double* x, double* y);
void multiplyHv_csr(ZQ_context* zq, int base, int n, const double* values, const int64_t* rowPtr,
                    const int* colIdx, const double* x, double* y);
// With createHandle 1 a temporary handle is made for the call; with 0 the
// prepared handle *handle is used (it stays the caller's).
void multiplyAv_csr64(ZQ_context* zq, int base, int createHandle, int cols, int rows, int64_t nnz,
                      ZqSparseMatrix** handle, const double* values, const int64_t* rowPtr,
                      const int64_t* colIdx, const double* x, double* y);
void multiplyATv_csr64(ZQ_context* zq, int base, int createHandle, int cols, int rows,
                       int64_t nnz, ZqSparseMatrix** handle, const double* values,
                       const int64_t* rowPtr, const int64_t* colIdx, const double* x, double* y);
// Upper triangle stored (column >= row) for the parallel path; the loop
// accepts either triangle.
void multiplyHv_csr64(ZQ_context* zq, int base, int createHandle, int n, ZqSparseMatrix** handle,
                      const double* values, const int64_t* rowPtr, const int64_t* colIdx,
                      const double* x, double* y);
// g := J^T r with the context's residual Jacobian and residuals.
void computeGradLSQ(ZQ_context* zq, double* g);

// ---- J^T J --------------------------------------------------------------------
// Entries of the upper triangle (diagonal included) of A^T A for a 0-based
// CSR matrix A (m x n). Returns 0, 1 on an allocation failure of the sparse
// back end, -1 on another failure.
int getNnzATA_CSR(ZQ_context* zq, int m, int n, int64_t nnz, const int64_t* rowPtr,
                  const int* colIdx32, const int64_t* colIdx, int64_t* count);
// Upper triangle of A^T D A (A^T A when d is NULL) as 0-based coordinates,
// rows ascending and columns ascending within a row. Mode 0 writes the
// pattern (and the values when outValues is given), mode 1 the values only,
// in the same order; other modes write nothing. Status as getNnzATA_CSR.
int multiplyATA_CSR(ZQ_context* zq, int mode, int m, int n, int64_t nnz, const double* values,
                    const int64_t* rowPtr, const int* colIdx32, const int64_t* colIdx,
                    const double* d, int64_t count, int* outRows, int* outCols,
                    double* outValues);
int getNnzATA_CSC(ZQ_context* zq, int m, int n, int64_t nnz, const int* rowIdx,
                  const int64_t* colPtr, int64_t* count);
int getATAstructure_CSC(ZQ_context* zq, int m, int n, int64_t nnz, const int* rowIdx,
                        const int64_t* colPtr, int64_t* count, int* outRows, int* outCols);
int multiplyATA_CSC(ZQ_context* zq, int mode, int m, int n, int64_t nnz, const double* values,
                    const int* rowIdx, const int64_t* colPtr, int64_t count, int* outRows,
                    int* outCols, double* outValues);
void getNNZ_ATA_MKL();
int multiplyATA_MKL();

// ---- sums of symmetric coordinate matrices (entries grouped by ascending row) -
int getNnzAplusBsym(ZQ_context* zq, int n, int64_t nnzA, const int* rowA, const int* colA,
                    int64_t nnzB, const int* rowB, const int* colB, int64_t* count);
// Mode 0 pattern, 1 values (cleared first), 2 both. Within a row, columns in
// order of first appearance (A's entries first); repeated positions summed.
int addAplusBsym(ZQ_context* zq, int mode, int n, int64_t nnzA, const int* rowA, const int* colA,
                 const double* valA, int64_t nnzB, const int* rowB, const int* colB,
                 const double* valB, int64_t nnzC, int* outRows, int* outCols, double* outVals);
// The same sum as 0-based CSR with 64-bit row pointers (n + 1) and columns.
int addAplusBsymPARD(ZQ_context* zq, int mode, int n, int64_t nnzA, const int* rowA,
                     const int* colA, const double* valA, int64_t nnzB, const int* rowB,
                     const int* colB, const double* valB, int64_t nnzC, int64_t* outPtr,
                     int64_t* outCols, double* outVals);

// ---- triangles and display --------------------------------------------------------
// Keeps entries with second >= first, in input order, narrowing to 32 bits.
void extractUpperTriangleCoo(ZQ_context* zq, const double* values, const int64_t* first,
                             const int64_t* second, double* outValues, int* outFirst,
                             int* outSecond, int64_t count, int64_t* outCount);
// One-based CSC: keep per column the entries on or below the diagonal.
void extractLowerTriangleCcsValues(ZQ_context* zq, int n, int64_t nnz, const int64_t* colPtr,
                                   const int* rowIdx, const double* values, double* outValues);
// Writes one-based pointers starting at 1; stores and returns count + 1.
int64_t extractLowerTriangleCcsPattern(ZQ_context* zq, int n, int64_t nnz, const int64_t* colPtr,
                                       const int* rowIdx, int64_t* outColPtr, int* outRowIdx,
                                       int64_t* outCount);
void displayCooMat(ZQ_context* zq, int64_t nnz, const double* values, const int* rows,
                   const int* cols);
void displayCooMatBis(ZQ_context* zq, int64_t total, int rowLength, const double* values);
