// Dense BLAS layer of the context. Every kernel dispatches on the working
// value of `blasoption` to the linked CBLAS, to a library loaded at run time
// or to the built-in loops. Level-1 kernels take sizes and strides by value;
// level-2 and level-3 kernels take every size, stride and scalar by address,
// with integer codes: transposition 1 none, 2 transpose (3 conjugate
// transpose, treated as 2); triangle 1 upper, 2 lower; diagonal 1 unit,
// 2 non-unit; side 1 left, 2 right.
#pragma once

struct ZQ_context;

void cdaxpy(ZQ_context* zq, int n, double alpha, const double* x, int incx, double* y, int incy);
void cdcopy(ZQ_context* zq, int n, const double* x, int incx, double* y, int incy);
double cddot(ZQ_context* zq, int n, const double* x, int incx, const double* y, int incy);
double cdnrm2(ZQ_context* zq, int n, const double* x, int incx);
void cdscal(ZQ_context* zq, int n, double alpha, double* x, int incx);
// 0-based position of the first entry of largest modulus; 0 when n <= 1.
int cidamax(ZQ_context* zq, int n, const double* x, int incx);

void cdgemv(ZQ_context* zq, const int* trans, const int* m, const int* n, const double* alpha,
            const double* a, const int* lda, const double* x, const int* incx, const double* beta,
            double* y, const int* incy);
void cdsbmv(ZQ_context* zq, const int* uplo, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* x, const int* incx, const double* beta,
            double* y, const int* incy);
void cdtpsv(ZQ_context* zq, const int* uplo, const int* trans, const int* diag, const int* n,
            const double* ap, double* x, const int* incx);
void cdgemm(ZQ_context* zq, const int* transa, const int* transb, const int* m, const int* n,
            const int* k, const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc);
void cdtrsm(ZQ_context* zq, const int* side, const int* uplo, const int* transa, const int* diag,
            const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            double* b, const int* ldb);
