// Dense QR with column pivoting of an m x n matrix (the transposed constraint
// Jacobian: one row per variable, one column per constraint), A P = Q R, with
// numerical rank, and the solves the algorithms use with the factors.
//
// Factors (caller's arrays, leading dimension m everywhere):
//   a       [m*n]  R in the upper trapezoid, reflectors below the diagonal
//   q       [m*m]  the full orthogonal factor Q
//   jpvt    [n]    column k (1-based) of A P is column jpvt[k-1] of A
//   invperm [n]    invperm[jpvt[k]-1] = k (0-based)
//   tau     [min(m,n)], work/lwork: lwork at least max(3n+1, m)
#pragma once

struct ZQ_context;

// Factorises a, forms q and decides the rank: the count of leading diagonal
// entries of R whose magnitude exceeds rankTol (it stops at the first that
// does not). Returns the status of forming Q (0 or a negative info).
int QRfactor(ZQ_context* zq, int m, int n, double* a, double* q, int lda, double rankTol,
             int* jpvt, int* invperm, double* tau, int* rank, double* work, int lwork);
// Basic least-squares solution of min ||A x - b|| within the rank; x in the
// caller's column order. Returns 0, or the negative status of applying Q^T
// (x then untouched).
int QRleastSquaresSolve(ZQ_context* zq, int m, int n, int rank, double* a, int lda,
                        const int* jpvt, const double* tau, double* work, int lwork,
                        const double* b, double* x);
// Minimum-norm solution of A^T x = d within the rank (d in the caller's
// order, x of length m). Returns 0.
int QRminNormSolve(ZQ_context* zq, int m, int n, int rank, const double* a, const double* q,
                   int lda, const int* invperm, const double* tau, double* work, int lwork,
                   const double* d, double* x);
// out := projection of v (m entries) onto the orthogonal complement of the
// range of the first `rank` pivoted columns.
void QRprojection(ZQ_context* zq, int m, int n, int rank, const double* a, const double* q,
                  int lda, const int* jpvt, const double* tau, double* work, int lwork,
                  const double* v, double* out);
// out := (R11^T R11)^{-1} rhs on the first `rank` entries, 0 beyond; works in
// the pivoted order (no permutation of rhs or out).
void QRATASolve(ZQ_context* zq, int m, int n, int rank, const double* a, int lda,
                const double* rhs, double* out);

// Record kept for the interface (nothing uses it).
struct ZqQr {
  ZQ_context* zq;
  int state;
};
ZqQr* QRconstruct(ZQ_context* zq);
void QRdestruct(ZqQr* qr);
