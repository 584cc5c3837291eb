// Dense LAPACK- and LINPACK-style routines written over the BLAS layer.
//
// LAPACK-style routines: column-major, every size, leading dimension, scalar
// and work length by address in the reference order; the character options
// become integer codes by value (side 1 left, 2 right; trans 1 none,
// 2 transpose; uplo 1 upper, 2 lower; diag 1 unit, 2 non-unit; direct 1
// forward; storev 1 columnwise). `info` comes last: 0 success, -i for an
// illegal i-th argument (the context not counted), > 0 as the reference
// defines. A work length of -1 is a size query (optimal length in work[0]).
// Column-pivot arrays hold 1-based column numbers. Every reflector is made by
// cdlarfp, so the diagonal of R is never negative.
//
// LINPACK-style routines (cdpofa, cdtrsl, cdgefa, cdgesl): sizes and job by
// value, the matrix stored by rows (element (i, j) at a[i*lda + j]); pivots
// and info 1-based.
#pragma once

struct ZQ_context;

// ---- QR with column pivoting and its parts ---------------------------------
void cdgeqp3(ZQ_context* zq, const int* m, const int* n, double* a, const int* lda, int* jpvt,
             double* tau, double* work, const int* lwork, int* info);
void cdlaqps(ZQ_context* zq, const int* m, const int* n, const int* offset, const int* nb,
             int* kb, double* a, const int* lda, int* jpvt, double* tau, double* vn1, double* vn2,
             double* auxv, double* f, const int* ldf);
void cdlaqp2(ZQ_context* zq, const int* m, const int* n, const int* offset, double* a,
             const int* lda, int* jpvt, double* tau, double* vn1, double* vn2, double* work);
void cdgeqrf(ZQ_context* zq, const int* m, const int* n, double* a, const int* lda, double* tau,
             double* work, const int* lwork, int* info);
void cdlarfp(ZQ_context* zq, const int* n, double* alpha, double* x, const int* incx,
             double* tau);
void cdlarf(ZQ_context* zq, int side, const int* m, const int* n, const double* v,
            const int* incv, const double* tau, double* c, const int* ldc, double* work);
void cdlarfb(ZQ_context* zq, int side, int trans, int direct, int storev, const int* m,
             const int* n, const int* k, const double* v, const int* ldv, const double* t,
             const int* ldt, double* c, const int* ldc, double* work, const int* ldwork);
void cdlarft(ZQ_context* zq, int direct, int storev, const int* n, const int* k, const double* v,
             const int* ldv, const double* tau, double* t, const int* ldt);
// Last non-zero row (1-based; 0 when none or m = 0) and column.
int ciladlr(const int* m, const int* n, const double* a, const int* lda);
int ciladlc(const int* m, const int* n, const double* a, const int* lda);
void cdormqr(ZQ_context* zq, int side, int trans, const int* m, const int* n, const int* k,
             double* a, const int* lda, const double* tau, double* c, const int* ldc,
             double* work, const int* lwork, int* info);
void cdorm2r(ZQ_context* zq, int side, int trans, const int* m, const int* n, const int* k,
             double* a, const int* lda, const double* tau, double* c, const int* ldc,
             double* work, int* info);
void cdorgqr(ZQ_context* zq, const int* m, const int* n, const int* k, double* a, const int* lda,
             const double* tau, double* work, const int* lwork, int* info);
void cdorg2r(ZQ_context* zq, const int* m, const int* n, const int* k, double* a, const int* lda,
             const double* tau, double* work, int* info);

// ---- triangular and Cholesky -------------------------------------------------
void cdtrtrs(ZQ_context* zq, int uplo, int trans, int diag, const int* n, const int* nrhs,
             const double* a, const int* lda, double* b, const int* ldb, int* info);
// Cholesky A = U^T U (uplo 1) or L L^T (uplo 2), blocked by 64. info = j > 0
// when the j-th reduced pivot is not positive or not finite; it is left on
// the diagonal and the leading j-1 columns hold a valid factor.
void cdpotrf(ZQ_context* zq, int uplo, const int* n, double* a, const int* lda, int* info);
void cdpotf2(ZQ_context* zq, int uplo, const int* n, double* a, const int* lda, int* info);
void cdpotrs(ZQ_context* zq, int uplo, const int* n, const int* nrhs, const double* a,
             const int* lda, double* b, const int* ldb, int* info);

// ---- LINPACK-style (row-major) ---------------------------------------------
void cdpofa(ZQ_context* zq, double* a, int lda, int n, int* info);
void cdtrsl(ZQ_context* zq, const double* t, int ldt, int n, double* b, int job, int* info);
void cdgefa(ZQ_context* zq, double* a, int lda, int n, int* ipvt, int* info);
void cdgesl(ZQ_context* zq, const double* a, int lda, int n, const int* ipvt, double* b, int job);

// ---- Cholesky record (kept for the interface; factor and solve do nothing) --
struct ZqChol {
  ZQ_context* zq;
  int state;
};
ZqChol* CHOLconstruct(ZQ_context* zq);
void CHOLdestruct(ZqChol* chol);
int CHOLfactor(ZqChol* chol);
int CHOLsolve(ZqChol* chol);
