// The postsolve: its append-only tape, on which the reductions store the
// rows and columns they need later, and the driver that pops the operation
// stack last in first out so that every reduction recovers what it removed
// (values of eliminated variables, multipliers of removed constraints,
// bound multipliers of fixed variables).
#pragma once

#include <cstdint>

#include "runtime/zvalue.h"

struct ZQ_context;
struct ZqPresolve;

struct PostSolveStorage {
  int64_t length;    // entries on both tapes
  int64_t capacity;
  int* ints;         // integer tape
  ZValue* values;    // value tape: a double or an integer per slot
  int numOps;        // finished operations
  int opCapacity;
  int64_t* opStarts; // [numOps + 1] start of each finished operation
};

PostSolveStorage* PostSolveStorageConstruct(ZQ_context* zq);
void PostSolveStorageDestruct(PostSolveStorage** storage);

// Appends a linear row: ints [row, variables...], values [count, coefficients...]
// over the entries of the row store whose variable is not removed (and,
// with skipZeros, whose coefficient is not 0).
void postSolveStoreLinearRow(ZQ_context* zq, ZqPresolve* record, int row, bool skipZeros = false);
// Appends the column of a variable being fixed (header, counts, linear
// entries from the column store, nonlinear entries by Jacobian position).
void postSolveStoreCol(ZQ_context* zq, ZqPresolve* record, int var);
// Closes the operation being written and returns its index.
int postSolveFinalizeOp(ZQ_context* zq, PostSolveStorage* storage);
// Reads the stored column at *position (advanced past it) and returns the
// Lagrangian gradient component of var under the multipliers lambda.
double postsolveGetStoredColGradLag(ZQ_context* zq, ZqPresolve* record, int var, int64_t* position,
                                    const double* lambda);
// The same sum; sets the bound multiplier of var to minus it and work[var]
// to 0; returns the next tape position.
int64_t postsolveFixedVariable(ZQ_context* zq, ZqPresolve* record, int var, int64_t position, double* work,
                               double* lambda);
// Start of operation k on the tapes.
int64_t postSolveOpStart(const PostSolveStorage* storage, int k);

// The postsolve driver: once per solve, after the last pass.
void presolvePostProcess(ZQ_context* zq, ZqPresolve* record);
