// Incomplete Cholesky factorisation with limited memory (Lin and More): each
// column of L keeps the entries of A's column plus at most p fill-ins, the
// largest in magnitude, and a diagonal shift alpha is searched so that the
// factorisation of A + alpha*D exists (D the diagonal of column norms).
//
// Storage (one-based, every argument by address): the strict lower triangle
// by columns (64-bit column pointers, 32-bit row indices) and the diagonal
// apart. L needs room for nnz + n*p entries; nnz + n*p must stay below 2^31.
#pragma once

#include <cstdint>

// L with L L^T ~ A + alpha D; alpha in: initial guess (<= 0: none), out: the
// shift used. A is left unchanged. Work: iwa 3n ints, wa1 and wa2 n doubles.
// A matrix with a non-finite entry (or one whose shift search overflows)
// gets the unit factor L = I and alpha = +infinity.
void dicfs_(const int* n, const int64_t* nnz, const double* a, const double* adiag,
            const int64_t* acolPtr, const int* arowInd, double* l, double* ldiag,
            int64_t* lcolPtr, int* lrowInd, const int* p, double* alpha, int* iwa, double* wa1,
            double* wa2);
// In-place incomplete factorisation of a matrix already scaled and shifted;
// info = 0, or -j when the j-th pivot is not positive (NaN included).
void dicf_(const int* n, const int64_t* nnz, double* a, double* diag, int64_t* colPtr,
           int* rowInd, const int* p, int* info, int* indr, int* indf, int* list, double* w);
// Permutes keys so that position k holds the k-th smallest |x(keys(i))|
// (one-based keys and k); NaN magnitudes count as the largest.
void dsel2_(const int* n, const double* x, int* keys, const int* k);
void insort_(const int* n, int* keys);
void ihsort_(const int* n, int* keys);
// Solves L x = r (task 1) or L^T x = r (task 2) in place; other tasks do nothing.
void dstrsol_(const int* n, const double* l, const double* ldiag, const int64_t* colPtr,
              const int* rowInd, double* r, const int* task);
