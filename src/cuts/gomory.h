// Gomory mixed-integer cuts from one row of a simplex tableau: the choice of
// candidate variables, the row transformation (bounds shifted or
// complemented, the mixed-integer rounding of the row, slacks substituted
// back through the LP rows), the removal of tiny coefficients, the mapping
// to the application variables, and the acceptance test of buffered cuts.
#pragma once

#include <cstdint>

// The presolved problem and its LP as the row transformation reads them:
// one LP column per presolved variable; LP row i reads
// L_i <= (A x)_i <= U_i, equality rows first, and its slack is
// s_i = (A x)_i - L_i >= 0.
struct GgmiProblem {
  int n = 0;                       // presolved variables
  const double* lo = nullptr;      // [n]
  const double* up = nullptr;      // [n]
  const int* types = nullptr;      // [n] 0 continuous, 1 integer, 2 binary
  double bndrange = 1e20;
  int m = 0;                       // LP rows
  int neq = 0;                     // equality rows (the first ones)
  const int64_t* colStart = nullptr;  // [n + 1]
  const int* rowIndex = nullptr;      // [nnz]
  const double* value = nullptr;      // [nnz]
  const double* rowLo = nullptr;      // [m]
  const double* rowUp = nullptr;      // [m]
};

// 1 when a variable of the type at value x is a candidate: integer or
// binary and more than 0.01 away from both neighbouring integers.
int ggmiCandidate(int type, double x);

// Turns the row (n presolved entries then m slack entries, a.z = b on the
// feasible set) into the cut g.x <= *r over the presolved variables.
// Returns 0 when a cut was produced, 1 when the row yields none. Only the
// simplex variant (slacks of LP rows) is implemented: variant 1.
int generateCutPre_GGMI(const GgmiProblem& p, const double* row, double b, double* g, double* r, int variant);

// Drops coefficients between 2^-52 and 1e-8 that a finite bound makes
// harmless (a negative one with finite upper bound, a positive one with
// finite lower bound); 1 when another tiny coefficient remains (the cut is
// not used), else 0.
int sparsify_GGMI(const GgmiProblem& p, double* g);

// Maps a vector over the presolved variables to the application
// variables: removed ones get 0, the others the next presolved entry.
void preToApp_GGMI(int appN, const int* removed, const double* pre, double* app);

// Acceptance of a cut q.x <= d at x: level 1 asks a violation above
// max(1, |d|) * tol, level 2 also a dynamism below 1e6, level 3 also (with
// n >= 10) at most 0.35 n nonzeros. 1 safe, 0 not; *nonzeros in any case.
int isCutSafe(int n, const double* q, const double* x, int* nonzeros, int level, double d, double tol);
