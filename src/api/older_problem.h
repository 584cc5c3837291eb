// Problem definition of the older interface and the operations on a defined
// problem that the current interface shares: bound-type classification, the
// counts of range and linear constraints, the checks of bounds and of sparse
// patterns, and the choice of an initial point.
#pragma once

#include <cstdint>

#include "core/bounds.h"
#include "solve/start_point.h"  // chooseInitialX

struct ZQ_context;

// Bound types of variables and constraints.
inline constexpr int kZqBndFree = 0;
inline constexpr int kZqBndLower = 1;
inline constexpr int kZqBndUpper = 2;
inline constexpr int kZqBndBoth = 3;
inline constexpr int kZqBndEqual = 4;

// Defines the whole problem (the MIP definition passes mip = 1 with variable
// types, the objective function type and constraint function types; the
// others pass mip = 0 and NULL for those). The caller holds the context
// mutex. Returns 0 or the negative code, recorded in the context as the error
// convention says; out of memory returns -503.
int zql_init_problem(ZQ_context* zq, int mip, int n, int objGoal, int objType, int objFnType,
                     const int* varTypes, const double* xLoBnds, const double* xUpBnds, int m,
                     const int* cType, const int* cFnType, const double* cLoBnds,
                     const double* cUpBnds, int64_t nnzJ, const int* jacIndexVars,
                     const int* jacIndexCons, int64_t nnzH, const int* hessIndexRows,
                     const int* hessIndexCols, const double* xInitial,
                     const double* lambdaInitial);

// Checks the stored bounds: -205 for the first variable whose lower bound
// lies above its upper bound, -204 for the first such constraint (with their
// messages; nothing is recorded). For a MIP (mip = 1) the bounds of integer
// and binary variables are rounded inwards to integers; binary variables
// whose bounds are not 0/1 become integer and integer ones with bounds
// exactly [0, 1] become binary. Returns 0 otherwise.
int checkProblemDefinition(ZQ_context* zq, int mip);

// Classifies every variable and then every constraint against `bndrange`:
// 0 free, 1 lower only, 2 upper only, 3 both, 4 equal (within 2^-51
// relative). cBndType [m] and xBndType [n] are written.
void setConstraintBndType(ZQ_context* zq, int n, int m, const double* xLoBnds,
                          const double* xUpBnds, const double* cLoBnds, const double* cUpBnds,
                          int* cBndType, int* xBndType);

// Number of range constraints (bound type 3) and of Jacobian entries in them.
void getRangeConsInfo(ZQ_context* zq, int m, const int* cBndType, int64_t nnzJ,
                      const int* jacIndexCons, int* numRangeCons, int64_t* nnzJRange);

// Number of constraints of type 1 (linear).
int getNumLinearCons(ZQ_context* zq, int m, const int* cType);

// -511 (with its two message lines) at the first entry whose variable index
// lies outside [0, n) or whose constraint index lies outside [0, m); else 0.
int checkSparseJacobianRange(ZQ_context* zq, int n, int m, int64_t nnz, const int* jacIndexCons,
                             const int* jacIndexVars);

// -512 (with its two message lines) at the first entry whose row or column
// lies outside [0, n) or that lies in the lower triangle; else 0.
int checkSparseHessianRange(ZQ_context* zq, int n, int64_t nnz, const int* hessIndexRows,
                            const int* hessIndexCols);

// Looks for a (row, column) pair given twice. Rows lie in [0, nrows) and
// columns in [0, ncols). Entries are bucketed by row keeping their order and
// each row is scanned with one marker per column. On the first duplicate
// *dupRow and *dupCol name it and the result is -1; without one both are -1
// and the result is 0. work [nnz] may be NULL (the routine then allocates
// its own); other work arrays are allocated and released inside.
int checkForDuplicateEntries(ZQ_context* zq, int ncols, int nrows, int64_t nnz, const int* rows,
                             const int* cols, int64_t* work, int* dupRow, int* dupCol);

