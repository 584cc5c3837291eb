// Quasi-Newton approximations of the Hessian of the Lagrangian: dense BFGS
// and SR1 matrices (packed upper triangle by rows) and the compact
// limited-memory BFGS form B = theta*I - W M W^T with W = [Y theta*S], with
// its product with a vector and the Woodbury correction that lets a KKT
// system holding theta*I solve as if it held the whole matrix. Everything
// works on the presolved problem.
//
// Storage of the limited-memory form: S and Y hold n x lmsize values, the
// pair index fastest (variable k of ring slot c, 1-based, at
// k*lmsize + c - 1); the middle factor is a column-major array of order a
// (element (i, j) at i + j*a) holding the upper-triangular factor R of order
// 2*col.
#pragma once

struct ZQ_context;

inline constexpr int kZqLmMaxPairs = 100;

// Ring bookkeeping and the small matrices of the held pairs (oldest first).
struct ZqQuasiNewton {
  int col;                  // pairs held
  int head;                 // ring slot of the oldest pair (1-based)
  int tail;                 // and of the newest
  double D[kZqLmMaxPairs];                  // s_i^T y_i
  double SS[kZqLmMaxPairs * kZqLmMaxPairs]; // [i][j] = s_i^T s_j (i <= j used)
  double SY[kZqLmMaxPairs * kZqLmMaxPairs]; // [i][j] = s_i^T y_j (i > j used)
};

// The record of zq->qn, made zero-filled on first use.
ZqQuasiNewton* zqQuasiNewton(ZQ_context* zq);
void zqQuasiNewtonFree(ZQ_context* zq);

// One update per iteration from the step s and the change of the gradient
// of the Lagrangian (formed here from the context's presolved gradients,
// Jacobians and multipliers).
void formQN(ZQ_context* zq, int n, double* gradNew, double* gradOld, const double* s, double* B, int* iter,
            double* y, double* Bs, double* r, int lmsize, double* S, double* Y, double* M, int a, int choice,
            double* theta, int* nupdates);
// 0 after an update; else the Cholesky failure index, everything unchanged.
int updateb(ZQ_context* zq, int n, int lmsize, int a, const double* s, double sty, double yty, double sts,
            const double* y, double* S, double* Y, double* M, double* theta, int* nupdates, int* col, int* head,
            int* tail, double* D, double* SS, double* SY);
// out := B v.
void getbv(ZQ_context* zq, int n, int lmsize, int a, const double* v, const double* S, const double* Y,
           const double* M, double* out, const double* theta, int col, int head);
// p (2 col) := M p.
void mmv(ZQ_context* zq, const double* M, int a, double* p, int col);
// Woodbury correction of a KKT matrix K of order N whose Hessian block holds
// theta*I: A (2col x 2col, by rows, leading dimension ld) := I + V K^-1 U,
// KiU (N x 2col, column c at KiU + c*N) := K^-1 U, V (2col x N, row i at
// V + i*N) := -M U^T. The pivots of A stay in the context.
void lmKKTupdate(ZQ_context* zq, const int* n, const int* lmsize, const int* a, const int* ld, const int* N,
                 const double* S, const double* Y, const double* M, double* A, double* KiU, double* V, double* work,
                 const double* theta, int col, int head);
// z := (K - U M U^T)^-1 b, given z = K^-1 b.
void lmKKTsolve(ZQ_context* zq, const int* ld, const int* N, const double* A, const double* KiU, const double* V,
                double* z, int col);
