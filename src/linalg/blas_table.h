// Back end of the BLAS layer: the function table of a BLAS library loaded at
// run time (option `blasoption` 2, file `blasoptionlib`), its set-up at the
// start of a solve and its release with the context.
#pragma once

struct ZQ_context;

// Entries take the CBLAS argument lists with 32-bit integers; levels 2 and 3
// take the layout first and the CBLAS code values.
struct ZqBlasTable {
  void* handle;  // dynamic loader's handle; NULL when no library is open
  double (*dasum)(int n, const double* x, int incx);
  void (*daxpy)(int n, double alpha, const double* x, int incx, double* y, int incy);
  void (*dcopy)(int n, const double* x, int incx, double* y, int incy);
  double (*ddot)(int n, const double* x, int incx, const double* y, int incy);
  double (*dnrm2)(int n, const double* x, int incx);
  void (*dscal)(int n, double alpha, double* x, int incx);
  void (*dswap)(int n, double* x, int incx, double* y, int incy);
  void (*dgemv)(int layout, int trans, int m, int n, double alpha, const double* a, int lda,
                const double* x, int incx, double beta, double* y, int incy);
  void (*dtpsv)(int layout, int uplo, int trans, int diag, int n, const double* ap, double* x,
                int incx);
  void (*dtrmv)(int layout, int uplo, int trans, int diag, int n, const double* a, int lda,
                double* x, int incx);
  void (*dger)(int layout, int m, int n, double alpha, const double* x, int incx, const double* y,
               int incy, double* a, int lda);
  void (*dspmv)(int layout, int uplo, int n, double alpha, const double* ap, const double* x,
                int incx, double beta, double* y, int incy);
  void (*dsbmv)(int layout, int uplo, int n, int k, double alpha, const double* a, int lda,
                const double* x, int incx, double beta, double* y, int incy);
  void (*dgemm)(int layout, int transa, int transb, int m, int n, int k, double alpha,
                const double* a, int lda, const double* b, int ldb, double beta, double* c,
                int ldc);
  void (*dtrmm)(int layout, int side, int uplo, int transa, int diag, int m, int n, double alpha,
                const double* a, int lda, double* b, int ldb);
  void (*dtrsm)(int layout, int side, int uplo, int transa, int diag, int m, int n, double alpha,
                const double* a, int lda, double* b, int ldb);
  void (*dsyrk)(int layout, int uplo, int trans, int n, int k, double alpha, const double* a,
                int lda, double beta, double* c, int ldc);
};

// Set-up of the back end for a solve; does nothing while *ready is 1.
// Resolves choice 4 to 1 (with a warning), and for choice 2 loads the library
// named by libname, lowering *choice to 0 when no library can be opened.
// Sets zq->blas_mkl_in_use from the choice in force afterwards.
void initBlasLapack(ZQ_context* zq, int* choice, const char* libname, int* ready,
                    ZqBlasTable** table);
// Fills the entries from the open library in table order; 1 when every
// routine was found, else 0 (missing entries stay NULL).
int loadDynFnPtrs(ZQ_context* zq, const char* libname, ZqBlasTable* table);
// Closes the loaded library and frees the table; nothing when there is none.
void endBlasLapack(ZqBlasTable** table);
// The same for a context's pair (ready flag, table): also clears the flag,
// so that a later solve sets the back end up again.
void endBlasLapack(int* ready, ZqBlasTable** table);
