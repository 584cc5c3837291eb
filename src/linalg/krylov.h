// Krylov solvers for symmetric, possibly indefinite systems that work only
// through matrix-vector products: unpreconditioned symmetric QMR with
// restarts after breakdowns (CSR matrix, both triangles stored), and MINRES
// (one stored triangle in coordinate form, optional diagonal shift).
#pragma once

#include <cstdint>

struct ZQ_context;

// Controls and results of one sqmr_solve call (fields in this order).
struct SqmrRecord {
  int print_level;        // 0 silent; > 1 per-iteration lines; > 3 x; >= 5 r
  int max_iterations;     // stop when the iteration count exceeds it
  double residual_tol;    // > 0: stop when ||b - A x|| falls below it
  double quasi_tol;       // else: stop when the recurrence residual falls below it
  double sigma_tiny;      // sigma breakdown below this magnitude
  double rho_tiny;        // rho breakdown below this magnitude
  int sigma_limit;        // restarts while sigma breakdowns stay below this
  int rho_limit;          // the same for rho breakdowns
  int iterations;         // out: over all restarts
  int sigma_breakdowns;   // out
  int rho_breakdowns;     // out
  double residual_norm;   // out: last true residual norm (0 when not tested)
  double quasi_norm;      // out: last recurrence residual norm
};

void sqmr_set_defaults(SqmrRecord* rec);
// x: start point in, approximation out. Returns 0 converged, -1 iteration
// limit, -10 sigma breakdown, -11 rho breakdown.
int sqmr_solve(ZQ_context* zq, SqmrRecord* rec, int n, const double* values, const int* colIdx,
               const int64_t* rowPtr, const double* b, double* x);

// MINRES stop codes.
inline constexpr int kMinresEigenvector = -1;   // b is an eigenvector
inline constexpr int kMinresZeroRhs = 0;        // b = 0
inline constexpr int kMinresConverged = 1;      // residual <= tol ||A|| ||x||
inline constexpr int kMinresMachineTol = 2;     // residual <= eps ||A|| ||x||
inline constexpr int kMinresEigenConverged = 3; // beta1 <= eps ||A|| ||x||
inline constexpr int kMinresIllConditioned = 4; // cond(A) >= 0.1/eps
inline constexpr int kMinresIterationLimit = 5;
inline constexpr int kMinresNotSymmetric = 6;   // symmetry check failed or beta^2 < 0
inline constexpr int kMinresNoPreconditioner = 7;  // preconditioning asked for: not available
inline constexpr int kMinresIndefiniteM = 8;    // b^T b < 0

// Solves (H - shift I) x = b from x = 0; H symmetric, one triangle stored
// (0-based coordinates). r1, r2, v, w, w1, w2, y: work vectors of n.
// Every scalar by address; the ignored arguments may be NULL.
void minres_(const int* n, const double* b, double* r1, double* r2, double* v, double* w,
             double* w1, double* w2, double* x, double* y, const int64_t* nnz,
             const double* hValues, const int* hRows, const int* hCols, const void* unused1,
             const void* unused2, const void* unused3, const void* unused4, const int* checkA,
             const int* precon, const double* shift, const void* unused5, const int* itnlim,
             const double* rtol, int* istop, int* itn, double* anorm, double* acond,
             double* rnorm, double* ynorm, ZQ_context* zq);
