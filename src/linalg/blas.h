// Dense BLAS layer of the context. Every kernel dispatches on the working
// value of `blasoption` to the linked CBLAS, to a library loaded at run time
// or to the built-in loops. Level-1 kernels take sizes and strides by value;
// level-2 and level-3 kernels take every size, stride and scalar by address,
// with integer codes: transposition 1 none, 2 transpose (3 conjugate
// transpose, treated as 2); triangle 1 upper, 2 lower; diagonal 1 unit,
// 2 non-unit; side 1 left, 2 right.
//
// The built-in loops compute what the reference BLAS computes: negative
// increments walk a vector from its far end, column updates skip a multiplier
// that is exactly zero, beta = 0 clears the output. On the built-in path only,
// a level-2 or level-3 kernel checks its arguments after its quick return and
// reports the first bad one with "WARNING:  Bad parameter for dgemm: %d\n"
// (and its sisters), leaving its outputs untouched.
#pragma once

#include <cstdint>

struct ZQ_context;

// ---- level 1 -------------------------------------------------------------
// Sum of magnitudes; 0 when n <= 0 or incx <= 0.
double cdasum(ZQ_context* zq, int n, const double* x, int incx);
// y := alpha x + y; nothing when n <= 0 or alpha = 0.
void cdaxpy(ZQ_context* zq, int n, double alpha, const double* x, int incx, double* y, int incy);
void cdcopy(ZQ_context* zq, int n, const double* x, int incx, double* y, int incy);
double cddot(ZQ_context* zq, int n, const double* x, int incx, const double* y, int incy);
// Euclidean norm by scaled sums of squares; 0 when n <= 0 or incx <= 0. On the
// built-in path a NaN entry or two infinite entries give 1e100.
double cdnrm2(ZQ_context* zq, int n, const double* x, int incx);
void cdscal(ZQ_context* zq, int n, double alpha, double* x, int incx);
// cdscal for a vector whose length is a non-zero count (64-bit).
void cdscal_nnzint(ZQ_context* zq, int64_t n, double alpha, double* x, int incx);
void cdswap(ZQ_context* zq, int n, double* x, int incx, double* y, int incy);
// 0-based position of the first entry of largest modulus; 0 when n <= 1 or
// incx <= 0. Always the built-in loop.
int cidamax(ZQ_context* zq, int n, const double* x, int incx);

// ---- level 2 -------------------------------------------------------------
void cdgemv(ZQ_context* zq, const int* trans, const int* m, const int* n, const double* alpha,
            const double* a, const int* lda, const double* x, const int* incx, const double* beta,
            double* y, const int* incy);
// As cdgemv for A stored by rows: element (i, j) at a[i*lda + j]. rowBound
// must be at least max(1, m) and has no other use; lda is not checked.
void cdgemv_rowwise(ZQ_context* zq, int trans, int m, int n, double alpha, const double* a,
                    int rowBound, int lda, const double* x, int incx, double beta, double* y,
                    int incy);
void cdtpsv(ZQ_context* zq, const int* uplo, const int* trans, const int* diag, const int* n,
            const double* ap, double* x, const int* incx);
void cdtrmv(ZQ_context* zq, const int* uplo, const int* trans, const int* diag, const int* n,
            const double* a, const int* lda, double* x, const int* incx);
void cdger(ZQ_context* zq, const int* m, const int* n, const double* alpha, const double* x,
           const int* incx, const double* y, const int* incy, double* a, const int* lda);
void cdspmv(ZQ_context* zq, const int* uplo, const int* n, const double* alpha, const double* ap,
            const double* x, const int* incx, const double* beta, double* y, const int* incy);
void cdsbmv(ZQ_context* zq, const int* uplo, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* x, const int* incx, const double* beta,
            double* y, const int* incy);

// ---- level 3 -------------------------------------------------------------
void cdgemm(ZQ_context* zq, const int* transa, const int* transb, const int* m, const int* n,
            const int* k, const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc);
void cdtrmm(ZQ_context* zq, const int* side, const int* uplo, const int* transa, const int* diag,
            const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            double* b, const int* ldb);
void cdtrsm(ZQ_context* zq, const int* side, const int* uplo, const int* transa, const int* diag,
            const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            double* b, const int* ldb);
void cdsyrk(ZQ_context* zq, const int* uplo, const int* trans, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* beta, double* c,
            const int* ldc);
