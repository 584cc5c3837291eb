// Sparse format conversions: coordinate triples to compressed rows (CSR) or
// columns (CSC), one stored triangle of a symmetric matrix to both triangles,
// and row norms of a coordinate matrix. Values never pass through the
// coordinate conversions: each returns a position map from which the caller
// places them. All indices and pointers are 0-based unless stated; duplicate
// entries stay separate entries.
#pragma once

#include <cstdint>

struct ZQ_context;

// CSR pattern with map[p] = input entry stored at output position p. Each row
// lists its entries in input order; with sortRows rows not already ascending
// are sorted (stable), the map permuted alike. checkDuplicates prints
// "TBD: Handle Duplicate entry!\n" for each pair of equal neighbours.
void coordinateToCRSLowMem(ZQ_context* zq, int sortRows, int checkDuplicates, int nrows, int ncols,
                           int64_t nnz, const int64_t* rows, const int64_t* cols, int64_t* outNnz,
                           int64_t* rowPtr, int* colIdx, int64_t* map);
// The same by columns: row indices out, column pointers, map output -> input.
void coordinateToCCSLowMem(ZQ_context* zq, int sortColumns, int checkDuplicates, int nrows,
                           int ncols, int64_t nnz, const int64_t* rows, const int64_t* cols,
                           int64_t* outNnz, int* rowIdx, int64_t* colPtr, int64_t* map);
// CSR with sorted rows through a global stable sort; map[k] = output position
// of input entry k. checkDuplicates prints
// "TBD: Add handling for duplicate entries (%d/%d)\n" per equal pair.
void coordinateToCRS(ZQ_context* zq, int unused, int checkDuplicates, int nrows, int ncols,
                     int64_t nnz, const int* rows, const int* cols, int64_t* outNnz,
                     int64_t* rowPtr, int* colIdx, int64_t* map);
void coordinateToCCS(ZQ_context* zq, int unused, int checkDuplicates, int nrows, int ncols,
                     int64_t nnz, const int* rows, const int* cols, int64_t* outNnz,
                     int64_t* colPtr, int* rowIdx, int64_t* map);
// Pattern of both triangles from one triangle stored by rows; every row must
// hold its diagonal entry.
void triToFullStructure(ZQ_context* zq, int n, const int* triCounts, const int64_t* triPtr,
                        const int* triIdx, int* fullCounts, int64_t* fullPtr, int* fullIdx);
void triToFullValues(ZQ_context* zq, int n, const int64_t* triPtr, const int* triIdx,
                     const double* triVal, const int64_t* fullPtr, double* fullVal);
// norms[i] = sum of |value| over row i+1 (1-based row indices).
void computeMatrixRowNorms1(ZQ_context* zq, int nrows, int64_t nnz, const double* values,
                            const int* rows, const int* cols, double* norms);
// norms[i] = Euclidean norm of row i (row index - 1 when oneBased != 0).
void computeMatrixRowNorms2(ZQ_context* zq, int oneBased, int nrows, int64_t nnz,
                            const double* values, const int* rows, const int* cols, double* norms);
