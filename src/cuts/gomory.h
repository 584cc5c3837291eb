// Gomory mixed-integer cuts from one row of a simplex tableau: the choice of
// candidate variables, the row transformation (bounds shifted or
// complemented, the mixed-integer rounding of the row, slacks substituted
// back through the LP rows), the removal of tiny coefficients, the mapping
// to the application variables, and the acceptance test of buffered cuts.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqCutBuffer;
struct ZqCutPool;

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
  // The point the row was read at (simplex variant), or none: a variable
  // at its finite upper bound there is complemented whatever its lower
  // bound, so that the nonbasic variables are 0 in the transformed row and
  // the cut is violated at that point.
  const double* at = nullptr;         // [n]
  // Interior-point rows (variant 2): `rows` rows in coordinate form, the
  // first neq of them equalities; row i >= neq has the slack unknown
  // n + i - neq, whose column carries -1. A row with slack s reads
  // J z = bound, h + s its distance from the bound at the iterate.
  int slacks = 0;                     // slack unknowns (rows - neq)
  int64_t ipNnz = 0;
  const int* ipRow = nullptr;         // [ipNnz]
  const int* ipCol = nullptr;         // [ipNnz] variable, or n + slack
  const double* ipVal = nullptr;      // [ipNnz]
  const double* z = nullptr;          // [n + slacks] the iterate
  const double* h = nullptr;          // [neq + slacks] residuals
};

// Variants of the row transformation: how slacks are substituted back.
inline constexpr int kGgmiSimplex = 1;
inline constexpr int kGgmiInterior = 2;

// 1 when a variable of the type at value x is a candidate: integer or
// binary and more than 0.01 away from both neighbouring integers.
int ggmiCandidate(int type, double x);

// Turns the row (n presolved entries then one entry per slack, a.z = b on
// the feasible set) into the cut g.x <= *r over the presolved variables.
// Slacks: the m LP rows (kGgmiSimplex, substituted through the LP rows)
// or the interior-point slacks (kGgmiInterior, substituted by their
// linearisation at the iterate). Returns 0 when a cut was produced, 1 when
// the row yields none (a doubly free variable, no integer entry, an
// unknown variant).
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

// Types of the presolved variables: those of the application variables the
// presolve kept, in order (the saved model types of a search's node
// context when it has them). types has pre_n entries.
void ggmiPresolvedTypes(const ZQ_context* zq, int* types);

// Cut buffers of a context. Resize makes room for `slots` cuts of app_n
// coefficients and empties the buffer; NextSlot gives the coefficient row
// of slot `count` (zeroed), Commit stores its rhs and raises the count.
void cutBufferResize(ZQ_context* zq, ZqCutBuffer* buf, int slots);
double* cutBufferNextSlot(ZqCutBuffer* buf);
void cutBufferCommit(ZqCutBuffer* buf, double rhs);
// One tableau row (value b) through the row transformation of the variant,
// the removal of tiny coefficients and the mapping to the application
// variables into the next free slot of buf. 0 when a cut was stored, 1
// when the row gave none (the slot stays free).
int ggmiStoreCut(const ZQ_context* zq, const GgmiProblem& p, const double* row, double b, int variant,
                 double* work, ZqCutBuffer* buf);

// Gomory cuts from the simplex tableau of the active-set LP, after an
// optimal Clp solve that kept its factorisation: fills the context's
// Gomory buffer and returns the Gomory status (0 ran, 2 not applicable,
// -1 no candidate).
int simplexPostprocess_GGMI(ZQ_context* zq);

// Separators: the buffered cuts of the node context that pass isCutSafe at
// the node point go into the pool (global, family 4 or 7); the options
// context's statistics count the call and the cuts; the node's status
// becomes 1.
void ZQ_cuts_callback_GGMI(ZQ_context* opts, ZQ_context* node, ZqCutPool* pool);
void ZQ_cuts_callback_LiftProjectF(ZQ_context* opts, ZQ_context* node, ZqCutPool* pool);
