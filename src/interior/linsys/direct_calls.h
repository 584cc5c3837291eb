// The calling sequences shared by the barrier's KKT and AUG systems over
// their solver workspace: analysis, factorisation and solve with the
// library's MA27/MA57 routines (with the array growth and MA57's space
// ladder), the outside sparse solvers (codes 6, 7, 8) and the host routine.
// The matrix is one triangle in compressed form: 1-based starts, 1-based
// indices (64-bit for code 6), and for MA27/MA57 the coordinate pair
// (rowIdx, colIdx).
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqLinSysWork;

struct ZqSysMatrix {
  int n;
  int64_t nz;
  int64_t* start;      // [n + 1] 1-based
  int* idx;            // [nz] 1-based (codes other than 6)
  int64_t* idx64;      // [nz] 1-based (code 6)
  int* coordRow;       // [nz] MA27/MA57 coordinate pair
  int* coordCol;
  const double* values;
  int linsysID;        // id given to the host routine
  int n11;             // rows of its leading block
  int kind;            // workspace kind (MA27's array growth)
};

// Outcome of a factorisation in the terms of the inertia test.
struct ZqFactorOutcome {
  int status;          // solver status (0 success)
  bool singular;
  bool pivotTrouble;
  int64_t negEig;      // negative eigenvalues (or the count at an early stop)
};

// Analysis; returns the status (negative: failed). MA27/MA57 factor arrays
// are regrown to the forecast need plus a quarter.
int directAnalyse(ZQ_context* zq, ZqLinSysWork* w, int code, const ZqSysMatrix& a);
// Factorisation; the negative-pivot limit of MA57 is read from the context.
ZqFactorOutcome directFactor(ZQ_context* zq, ZqLinSysWork* w, int code, const ZqSysMatrix& a,
                             int kktSystem);
// Solve in place (n entries). Returns the solver status.
int directSolve(ZQ_context* zq, ZqLinSysWork* w, int code, const ZqSysMatrix& a, double* rhs);

// One step of MA57's space ladder after a factorisation that returned
// INFO(1) = -3, -4, 10 or 11: counts real-space stops, lowers the pivot
// threshold, switches to static pivoting, grows FACT or IFACT and moves the
// factors. Returns 1 when the factorisation must run again, 0 for any other
// status.
int ma57SpaceLadder(ZQ_context* zq, ZqLinSysWork* w, int64_t n);

// Residual r := rhs - K x for the stored triangle (entries off the diagonal
// act on both sides).
void symResidual(const ZqSysMatrix& a, const double* rhs, const double* x, double* r);
