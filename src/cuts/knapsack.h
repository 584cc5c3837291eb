// Knapsack covers: the canonical knapsack form of a linear row (binary
// terms, complemented where their coefficient must be made positive, sorted
// by coefficient, against a capacity) and the derivation of fixings, an
// extended cover and dependent-set covers from the model's rows into the
// root-cut store.
#pragma once

#include <cstdio>

struct ZQ_context;
struct MipLc;

// The canonical knapsack of the row (count terms over variables of any type,
// bounds rowLower and rowUpper): sum coef_k x~_k <= *rhs over its free
// binaries, x~ = 1 - x for the complemented ones, sorted by coef ascending.
// Returns 1 when the row is a knapsack (*rhs -1.0 when it cannot be
// satisfied), 0 when not. The out arrays and the work arrays (iwork,
// dwork) need room for count entries.
int makeCanonicalKnapsack(ZQ_context* zq, int count, const int* vars, const double* coefs,
                          const int* varTypes, const double* lowerBounds, double rowLower,
                          double rowUpper, const double* upperBounds, double* rhs, int* length,
                          int* outVars, double* outCoefs, int* outComplemented, int* iwork,
                          double* dwork);

// Derives knapsack fixings and covers from the model's linear rows into the
// store (family 2). jacobianValues: one value per Jacobian nonzero in the
// context's coordinate order. With debugFlag 1 the per-row lines go to
// debugFile. *candidates: rows examined; *derived: rows added (also the
// knapsack record's root cuts). Stops on the MIP time limits, and with a
// warning on a row that cannot be satisfied.
void CUTSaddKnapsack(ZQ_context* zq, const double* jacobianValues, int debugFlag, FILE* debugFile,
                     MipLc* store, int* candidates, int* derived);
